// The pool of large data blocks: a block given back and taken again is never
// shared by two live arrays, arrays made from pooled blocks read as they
// must (zeros after create, kept contents after growing), the pool stays
// within its bounds under a loop of mixed sizes, and two threads may make
// and drop arrays at the same time.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "Fits.h"
#include "blockPool.h"

namespace {

constexpr txint64 MiB = txint64(1) << 20;

// The pool keeps nothing in sanitizer builds (and with ZZ_BLOCK_POOL=0).
bool poolOn() { return blockPool::stats().maxBlocks > 0; }

// Restores the default bounds (and an empty pool) when a test ends.
struct PoolScope {
    PoolScope() { blockPool::trim(); }
    ~PoolScope() {
        blockPool::setBounds(blockPool::kDefaultPoolBlocks, blockPool::kDefaultPoolBytes);
        blockPool::trim();
    }
};

void fill(Fits &f, float v) {
    for (txint64 i = 0; i < f.elementCount; ++i) f.r4data[i] = v + static_cast<float>(i % 7);
}

// Index of the first element that differs from fill(f, v), -1 when none.
txint64 firstDifference(const Fits &f, float v) {
    for (txint64 i = 0; i < f.elementCount; ++i)
        if (f.r4data[i] != v + static_cast<float>(i % 7)) return i;
    return -1;
}

bool allZero(const Fits &f) {
    const unsigned char *p = static_cast<const unsigned char *>(f.dataBuffer);
    for (txint64 i = 0; i < f.elementCount * f.bytesPerPixel; ++i)
        if (p[i]) return false;
    return true;
}

TEST(BlockPool, DefaultBoundsAndSanitizerBuilds) {
    const blockPool::Stats s = blockPool::stats();
#if defined(__SANITIZE_ADDRESS__)
    EXPECT_EQ(s.maxBlocks, 0);
    EXPECT_EQ(s.maxBytes, 0);
#else
    if (!poolOn()) GTEST_SKIP() << "pool switched off by ZZ_BLOCK_POOL=0";
    EXPECT_EQ(s.maxBlocks, 4);
    EXPECT_EQ(s.maxBytes, 512 * MiB);
#endif
}

// A block dropped by one array goes to the next array of its size; two
// arrays alive at once never get the same block, and each keeps what it was
// written through every way an array takes a large block.
TEST(BlockPool, ReusedBlockIsNeverShared) {
    PoolScope scope;
    const txint64 n1 = 1024, n2 = 768; // 3 MiB of R4, a 4 MiB block
    struct Way {
        const char *name;
        bool (*make)(Fits &made, const Fits &model);
        bool zeroed; // the new array must read 0 everywhere
    };
    const Way ways[] = {
        {"create", [](Fits &f, const Fits &m) { return f.create(m.naxis[1], m.naxis[2], Fits::R4); },
         true},
        {"copy", [](Fits &f, const Fits &m) { return f.copy(m); }, false},
        {"copyLayout", [](Fits &f, const Fits &m) { return f.copyLayout(m); }, false},
        {"setFromScalarOp",
         [](Fits &f, const Fits &m) { return f.setFromScalarOp(m, '*', 1.0f / 3.0f); }, false},
    };
    Fits model;
    ASSERT_TRUE(model.create(n1, n2, Fits::R4));
    fill(model, 5.0f);
    for (const Way &way : ways) {
        SCOPED_TRACE(way.name);
        blockPool::trim();
        void *dropped = nullptr;
        {
            auto old = std::make_unique<Fits>();
            ASSERT_TRUE(old->create(n1, n2, Fits::R4));
            fill(*old, -1.0f);
            dropped = old->dataBuffer;
        }
        const blockPool::Stats before = blockPool::stats();
        if (poolOn()) {
            EXPECT_EQ(before.blocks, 1);
        }
        Fits first, second;
        ASSERT_TRUE(way.make(first, model));
        ASSERT_TRUE(way.make(second, model));
        const blockPool::Stats after = blockPool::stats();
        if (poolOn()) {
            // One of the two took the dropped block, the other a new one.
            EXPECT_EQ(first.dataBuffer, dropped);
            EXPECT_EQ(after.reused, before.reused + 1);
            EXPECT_EQ(after.blocks, 0);
        }
        ASSERT_NE(first.dataBuffer, second.dataBuffer);
        const char *a = static_cast<const char *>(first.dataBuffer);
        const char *b = static_cast<const char *>(second.dataBuffer);
        const txint64 bytes = first.elementCount * 4;
        EXPECT_TRUE(a + bytes <= b || b + bytes <= a) << "the two blocks overlap";
        if (way.zeroed) {
            EXPECT_TRUE(allZero(first));
            EXPECT_TRUE(allZero(second));
        } else if (std::strcmp(way.name, "copy") == 0) {
            EXPECT_EQ(firstDifference(first, 5.0f), -1);
            EXPECT_EQ(firstDifference(second, 5.0f), -1);
        } else if (std::strcmp(way.name, "setFromScalarOp") == 0) {
            for (txint64 i = 0; i < first.elementCount; i += 4099)
                ASSERT_EQ(first.r4data[i], model.r4data[i] * (1.0f / 3.0f)) << i;
        }
        fill(first, 100.0f);
        fill(second, 200.0f);
        EXPECT_EQ(firstDifference(first, 100.0f), -1);
        EXPECT_EQ(firstDifference(second, 200.0f), -1);
    }
}

// Growing an array into a pooled block keeps its elements and clears the
// added bytes, whatever the block held before.
TEST(BlockPool, GrowingIntoPooledBlockKeepsAndClears) {
    PoolScope scope;
    {
        Fits dirty;
        ASSERT_TRUE(dirty.create(1024, 1000, Fits::R4)); // a 4 MiB block
        std::memset(dirty.dataBuffer, 0xFF, static_cast<size_t>(dirty.allocatedBytes));
    }
    Fits f;
    ASSERT_TRUE(f.create(256, 256, Fits::R4)); // 256 KiB from the heap
    fill(f, 3.0f);
    const txint64 small = f.elementCount;
    ASSERT_TRUE(f.reshape(1024, 900)); // 3.5 MiB
    for (txint64 i = 0; i < small; ++i)
        ASSERT_EQ(f.r4data[i], 3.0f + static_cast<float>(i % 7)) << i;
    for (txint64 i = small; i < f.elementCount; ++i) ASSERT_EQ(f.r4data[i], 0.0f) << i;
}

// A buffer of an operation's temporaries: pooled from the granule on, never
// the block of a live array, back to the pool when it goes out of scope.
TEST(BlockPool, PoolBufferTakesAndGivesBack) {
    PoolScope scope;
    Fits live;
    ASSERT_TRUE(live.create(1024, 1024, Fits::R4));
    fill(live, 9.0f);
    {
        Fits gone;
        ASSERT_TRUE(gone.create(1024, 1024, Fits::R4));
    }
    {
        PoolBuffer work(4 * MiB);
        ASSERT_NE(work.data(), nullptr);
        EXPECT_NE(work.data(), live.dataBuffer);
        std::memset(work.data(), 0x55, 4 * MiB);
        PoolBuffer moved = std::move(work);
        EXPECT_EQ(work.data(), nullptr);
        EXPECT_EQ(moved.size(), 4 * MiB);
        PoolBuffer small(1000);
        ASSERT_NE(small.data(), nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(small.data()) % 64, 0u);
    }
    EXPECT_EQ(firstDifference(live, 9.0f), -1);
    if (poolOn()) {
        EXPECT_EQ(blockPool::stats().blocks, 1);
    }
}

// Arrays of mixed sizes made and dropped in a loop, several alive at once:
// the pool never holds more blocks or bytes than its bounds, and every live
// array keeps its own contents.
TEST(BlockPool, StaysWithinBoundsUnderMixedSizes) {
    PoolScope scope;
    if (!poolOn()) GTEST_SKIP() << "the pool keeps nothing in this build";
    const int maxBlocks = 3;
    const txint64 maxBytes = 24 * MiB;
    ASSERT_TRUE(blockPool::setBounds(maxBlocks, maxBytes));
    std::mt19937 random(96);
    std::uniform_int_distribution<int> rows(512, 4096); // 2 .. 16 MiB of R4 at 1024 columns
    std::vector<std::unique_ptr<Fits>> live;
    std::vector<float> marks;
    txint64 reusedBefore = blockPool::stats().reused;
    for (int step = 0; step < 200; ++step) {
        if (live.size() < 4 && (live.empty() || random() % 2)) {
            auto f = std::make_unique<Fits>();
            ASSERT_TRUE(f->create(1024, rows(random), Fits::R4));
            ASSERT_TRUE(allZero(*f));
            fill(*f, static_cast<float>(step));
            live.push_back(std::move(f));
            marks.push_back(static_cast<float>(step));
        } else {
            const size_t k = random() % live.size();
            ASSERT_EQ(firstDifference(*live[k], marks[k]), -1) << "step " << step;
            live.erase(live.begin() + static_cast<std::ptrdiff_t>(k));
            marks.erase(marks.begin() + static_cast<std::ptrdiff_t>(k));
        }
        const blockPool::Stats s = blockPool::stats();
        ASSERT_LE(s.blocks, maxBlocks) << "step " << step;
        ASSERT_LE(s.bytes, maxBytes) << "step " << step;
    }
    const blockPool::Stats s = blockPool::stats();
    EXPECT_LE(s.peakBytes, blockPool::kDefaultPoolBytes);
    EXPECT_GT(s.reused, reusedBefore) << "no block was ever reused";
    // A block larger than the whole bound is never kept.
    {
        Fits big;
        ASSERT_TRUE(big.create(1024, 8192, Fits::R4)); // 32 MiB
    }
    EXPECT_LE(blockPool::stats().bytes, maxBytes);
    blockPool::trim();
    EXPECT_EQ(blockPool::stats().blocks, 0);
    EXPECT_EQ(blockPool::stats().bytes, 0);
}

// The GUI thread makes arrays too: two threads making, writing, checking and
// dropping arrays of a few sizes at once never see each other's elements.
TEST(BlockPool, TwoThreadsNeverShareABlock) {
    PoolScope scope;
    std::atomic<int> failures{0};
    auto work = [&failures](float mark) {
        std::mt19937 random(static_cast<unsigned>(mark));
        for (int i = 0; i < 60; ++i) {
            Fits a, b;
            const txint64 n2 = 512 * (1 + random() % 3);
            if (!a.create(1024, n2, Fits::R4) || !b.copyLayout(a)) {
                ++failures;
                return;
            }
            fill(a, mark);
            fill(b, mark + 0.5f);
            std::this_thread::yield();
            if (firstDifference(a, mark) != -1 || firstDifference(b, mark + 0.5f) != -1)
                ++failures;
        }
    };
    std::thread one(work, 1000.0f), two(work, 2000.0f);
    one.join();
    two.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_LE(blockPool::stats().blocks, blockPool::kDefaultPoolBlocks);
}

} // namespace

namespace {

// A statement's end lets the pool keep what that statement had taken at
// the most, no more: blocks released during it wait for the next, and
// after a statement that took nothing they go.
TEST(BlockPool, SettleKeepsTheWorkingSetOfTheStatementBefore) {
    if (!poolOn()) GTEST_SKIP() << "the pool keeps nothing in this build";
    PoolScope scope;
    blockPool::settle();
    const txint64 before = blockPool::stats().outstanding;
    {
        // One statement: two arrays of 8 MiB made and dropped.
        Fits a, b;
        ASSERT_TRUE(a.create(2 * 1024, 1024, Fits::R4));
        ASSERT_TRUE(b.create(2 * 1024, 1024, Fits::R4));
        EXPECT_EQ(blockPool::stats().outstanding, before + 16 * MiB);
    }
    EXPECT_EQ(blockPool::stats().outstanding, before);
    EXPECT_EQ(blockPool::stats().bytes, 16 * MiB);
    blockPool::settle();
    EXPECT_EQ(blockPool::stats().bytes, 16 * MiB) << "the next statement finds both";
    {
        // A statement of one such array takes one from the pool.
        Fits c;
        ASSERT_TRUE(c.create(2 * 1024, 1024, Fits::R4));
        EXPECT_EQ(blockPool::stats().bytes, 8 * MiB);
    }
    blockPool::settle();
    EXPECT_EQ(blockPool::stats().bytes, 8 * MiB);
    // A statement that takes nothing: what waits goes back to the system.
    blockPool::settle();
    EXPECT_EQ(blockPool::stats().bytes, 0);
    // Growing and shrinking a block counts its new length.
    Fits g;
    ASSERT_TRUE(g.create(1024, 1024, Fits::R4));
    ASSERT_TRUE(g.allocateMemory(12 * MiB));
    EXPECT_EQ(blockPool::stats().outstanding, before + 12 * MiB);
    ASSERT_TRUE(g.allocateMemory(2 * MiB));
    EXPECT_EQ(blockPool::stats().outstanding, before + 2 * MiB);
}

} // namespace
