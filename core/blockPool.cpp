// Large data blocks: 2 MiB-aligned anonymous mappings, and the bounded pool
// of recently freed ones that new arrays take before mapping fresh memory.
#include "blockPool.h"

#include <sys/mman.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#if defined(__SANITIZE_ADDRESS__) || defined(ZZ_SANITIZE)
// Compilers announce the address sanitizer in two ways, by a predefined macro or through
// __has_feature, so two branches set the same switch. Pool's constructor turns it into `off`.
#define ZZ_POOL_OFF 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZZ_POOL_OFF 1
#endif
#endif

namespace blockPool {

namespace {

// The advice is optional: its result is ignored, and a mapping that gets no huge pages works the
// same with ordinary ones.
void adviseHuge(void *p, txint64 len) {
#ifdef MADV_HUGEPAGE
    madvise(p, static_cast<size_t>(len), MADV_HUGEPAGE);
#else
    (void)p;
    (void)len;
#endif
}

// A fresh zero-filled mapping of `len` bytes (a multiple of 2 MiB) whose
// start is 2 MiB-aligned, or nullptr.
void *mapAligned(txint64 len) {
    // mmap promises page alignment only. One spare granule guarantees that an aligned run of len
    // bytes lies somewhere inside the range.
    const size_t total = static_cast<size_t>(len + kPoolGranule);
    void *raw = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
    // Rounds up to the next granule boundary. With len 4 MiB and raw at 3 MiB, total is 6 MiB and
    // aligned is 4 MiB, so head and tail are 1 MiB each.
    const uintptr_t aligned = (start + kPoolGranule - 1) & ~uintptr_t(kPoolGranule - 1);
    const size_t head = aligned - start;
    const size_t tail = total - head - static_cast<size_t>(len);
    // Cutting off both ends leaves exactly len bytes, so a later munmap needs just the block and
    // its length. Empty ends are skipped because munmap rejects a length of zero.
    if (head) munmap(raw, head);
    if (tail) munmap(reinterpret_cast<void *>(aligned + static_cast<size_t>(len)), tail);
    void *p = reinterpret_cast<void *>(aligned);
    adviseHuge(p, len);
    return p;
}

// length is both the key that take() matches and the size passed to munmap, so it must be the
// block's full mapped length.
struct Entry {
    void *block;
    txint64 length;
};

struct Pool {
    // Guards all the fields below. Mapping and unmapping happen after it is released, so a slow
    // system call does not hold up other threads.
    std::mutex mutex;
    std::vector<Entry> entries; // oldest first
    txint64 bytes = 0;
    int maxBlocks = kDefaultPoolBlocks;
    txint64 maxBytes = kDefaultPoolBytes;
    bool off = false;    // keeps nothing, ever (sanitizer builds, ZZ_BLOCK_POOL=0)
    bool closed = false; // the process is exiting
    Stats counts;
    // Bytes of the blocks taken and not given back, and the most of them
    // since the last settle().
    txint64 outstanding = 0;
    txint64 peakOutstanding = 0;

    // The caller holds the mutex. Taking 4 MiB and then 6 MiB raises the peak to 10 MiB; giving 6
    // back lowers outstanding to 4 but leaves the peak.
    void noteTaken(txint64 length) {
        outstanding += length;
        if (outstanding > peakOutstanding) peakOutstanding = outstanding;
    }

    Pool() {
#ifdef ZZ_POOL_OFF
        off = true;
#endif
        const char *env = std::getenv("ZZ_BLOCK_POOL");
        if (env && std::strcmp(env, "0") == 0) off = true;
        if (off) {
            // With both bounds at zero, give() unmaps every block without having to look at `off`,
            // and setBounds() refuses to raise them again.
            maxBlocks = 0;
            maxBytes = 0;
        }
        // Room for more than the default number of blocks, so under those bounds adding an entry
        // does not allocate while the lock is held.
        entries.reserve(16);
    }

    // Removes the oldest entries until `fits` holds; their blocks are
    // appended to `victims` for unmapping outside the lock.
    template <typename F> void evictUntil(F fits, std::vector<Entry> &victims) {
        size_t drop = 0;
        while (drop < entries.size() && !fits()) {
            bytes -= entries[drop].length;
            victims.push_back(entries[drop]);
            ++drop;
        }
        entries.erase(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(drop));
    }
};

// The one pool; never destroyed, so that arrays freed late in the exit
// sequence still find it (closed by then: their blocks are unmapped).
Pool &pool() {
    // A local static is built on first use, once even when threads race, so a caller running
    // during static initialisation already finds it.
    static Pool *p = new Pool;
    return *p;
}

void unmapAll(const std::vector<Entry> &victims) {
    for (const Entry &e : victims) munmap(e.block, static_cast<size_t>(e.length));
}

// Empties the pool and closes it when the process exits.
struct ExitTrim {
    // Creates the pool during static initialisation if no earlier call did, which is also when
    // ZZ_BLOCK_POOL is read.
    ExitTrim() { pool(); }
    ~ExitTrim() {
        Pool &p = pool();
        std::vector<Entry> victims;
        {
            std::lock_guard<std::mutex> lock(p.mutex);
            // Set under the same lock that empties the list, so a concurrent give() either lands
            // before the swap or sees closed and unmaps its block itself.
            p.closed = true;
            victims.swap(p.entries);
            p.bytes = 0;
        }
        unmapAll(victims);
    }
} exitTrim;

} // namespace

void *take(txint64 length, bool *zeroed) {
    Pool &p = pool();
    {
        std::lock_guard<std::mutex> lock(p.mutex);
        // The newest block of the length: the one most likely still cached.
        for (size_t i = p.entries.size(); i-- > 0;) {
            // The length must match exactly. A longer block is not handed out, since the caller
            // will give it back under the length it asked for.
            if (p.entries[i].length != length) continue;
            void *block = p.entries[i].block;
            p.bytes -= length;
            p.entries.erase(p.entries.begin() + static_cast<std::ptrdiff_t>(i));
            ++p.counts.reused;
            p.noteTaken(length);
            if (zeroed) *zeroed = false;
            return block;
        }
        ++p.counts.mapped;
    }
    void *block = mapAligned(length);
    if (!block) {
        // Pooled blocks still occupy memory, so releasing them may let the second attempt succeed.
        // The mutex must be free here, because trim() locks it itself.
        trim(0);
        block = mapAligned(length);
    }
    // A failed take is not counted, so outstanding covers just the blocks that callers really
    // hold.
    if (block) {
        std::lock_guard<std::mutex> lock(p.mutex);
        p.noteTaken(length);
    }
    if (zeroed) *zeroed = true;
    return block;
}

void give(void *block, txint64 length) {
    if (!block) return;
    Pool &p = pool();
    std::vector<Entry> victims;
    bool kept = false;
    {
        std::lock_guard<std::mutex> lock(p.mutex);
        // Done before deciding whether to keep the block, since it has left its owner either way.
        // The length must equal the one it was taken or last resized with, or the count drifts.
        p.outstanding -= length;
        // A block larger than the whole byte bound could not fit even in an empty pool, so it is
        // turned away before anything is evicted for it.
        if (!p.closed && p.maxBlocks > 0 && length <= p.maxBytes) {
            p.evictUntil(
                [&] {
                    return static_cast<int>(p.entries.size()) < p.maxBlocks &&
                           p.bytes + length <= p.maxBytes;
                },
                victims);
            p.entries.push_back({block, length});
            p.bytes += length;
            if (p.bytes > p.counts.peakBytes) p.counts.peakBytes = p.bytes;
            kept = true;
        }
    }
    unmapAll(victims);
    if (!kept) munmap(block, static_cast<size_t>(length));
}

namespace {

void *resizeMapping(void *block, txint64 oldLength, txint64 newLength) {
    // Without MREMAP_MAYMOVE the start address stays, and with it the 2 MiB alignment. Shrinking
    // releases the tail; growing works only if the addresses behind are free.
    void *q = mremap(block, static_cast<size_t>(oldLength), static_cast<size_t>(newLength), 0);
    if (q != MAP_FAILED) {
        if (newLength > oldLength) adviseHuge(q, newLength);
        return q;
    }
    if (newLength < oldLength) return nullptr;
    // No room behind it: its pages move into a fresh aligned range.
    void *target = mapAligned(newLength);
    if (!target) return nullptr;
    // A plain MREMAP_MAYMOVE could land on an address that is not 2 MiB-aligned. MREMAP_FIXED puts
    // the pages over the aligned target, replacing the mapping reserved there.
    q = mremap(block, static_cast<size_t>(oldLength), static_cast<size_t>(newLength),
               MREMAP_MAYMOVE | MREMAP_FIXED, target);
    if (q == MAP_FAILED) {
        munmap(target, static_cast<size_t>(newLength));
        return nullptr;
    }
    adviseHuge(q, newLength);
    return q;
}

} // namespace

void *resize(void *block, txint64 oldLength, txint64 newLength) {
    if (newLength == oldLength) return block;
    void *q = resizeMapping(block, oldLength, newLength);
    // Booked as a give followed by a take. With 10 MiB outstanding, growing 4 to 6 MiB makes it
    // 12; adding before subtracting would record a false peak of 16. A failed resize changes no
    // counts.
    if (q) {
        Pool &p = pool();
        std::lock_guard<std::mutex> lock(p.mutex);
        p.outstanding -= oldLength;
        p.noteTaken(newLength);
    }
    return q;
}

void settle() {
    Pool &p = pool();
    std::vector<Entry> victims;
    {
        std::lock_guard<std::mutex> lock(p.mutex);
        // If the peak was 10 MiB and the pool holds 6, 4 and 8 MiB, oldest first, the 6 and the 4
        // go and the 8 stays.
        const txint64 keep = p.peakOutstanding;
        // Comes before the early return, so that a new measuring period starts even when the pool
        // is empty.
        p.peakOutstanding = p.outstanding;
        if (p.entries.empty()) return;
        p.evictUntil([&] { return p.bytes <= keep; }, victims);
    }
    unmapAll(victims);
}

void trim(txint64 keepBytes) {
    Pool &p = pool();
    std::vector<Entry> victims;
    {
        std::lock_guard<std::mutex> lock(p.mutex);
        if (p.entries.empty()) return;
        p.evictUntil([&] { return p.bytes <= keepBytes; }, victims);
    }
    unmapAll(victims);
}

bool setBounds(int maxBlocks, txint64 maxBytes) {
    Pool &p = pool();
    std::vector<Entry> victims;
    {
        std::lock_guard<std::mutex> lock(p.mutex);
        // `off` is fixed at construction, so this refusal holds for the whole run.
        if (p.off) return false;
        p.maxBlocks = maxBlocks > 0 ? maxBlocks : 0;
        p.maxBytes = maxBytes > 0 ? maxBytes : 0;
        p.evictUntil(
            [&] {
                return static_cast<int>(p.entries.size()) <= p.maxBlocks && p.bytes <= p.maxBytes;
            },
            victims);
    }
    unmapAll(victims);
    return true;
}

Stats stats() {
    Pool &p = pool();
    std::lock_guard<std::mutex> lock(p.mutex);
    // counts carries the running totals; the remaining fields are filled from the live state under
    // the same lock, so the snapshot is consistent.
    Stats s = p.counts;
    s.outstanding = p.outstanding;
    s.blocks = static_cast<int>(p.entries.size());
    s.bytes = p.bytes;
    s.maxBlocks = p.maxBlocks;
    s.maxBytes = p.maxBytes;
    return s;
}

} // namespace blockPool

// ---- PoolBuffer ---------------------------------------------------------------

PoolBuffer::PoolBuffer(PoolBuffer &&other) noexcept
    : data_(std::exchange(other.data_, nullptr)), bytes_(std::exchange(other.bytes_, 0)),
      mapped_(std::exchange(other.mapped_, 0)) {}

PoolBuffer &PoolBuffer::operator=(PoolBuffer &&other) noexcept {
    // On self-assignment, reset(0) would release the very block that is to be kept.
    if (this != &other) {
        reset(0);
        data_ = std::exchange(other.data_, nullptr);
        bytes_ = std::exchange(other.bytes_, 0);
        mapped_ = std::exchange(other.mapped_, 0);
    }
    return *this;
}

bool PoolBuffer::reset(txint64 bytes) {
    // The old block goes first, so a reset to the same rounded length may get it straight back
    // from the pool. mapped_ tells which allocator owns the memory.
    if (data_) {
        if (mapped_)
            blockPool::give(data_, mapped_);
        else
            std::free(data_);
    }
    // Cleared before the new allocation, so a failure leaves an empty buffer rather than a pointer
    // to released memory.
    data_ = nullptr;
    bytes_ = 0;
    mapped_ = 0;
    if (bytes <= 0) return true;
    if (bytes >= blockPool::kPoolGranule) {
        // For 3 MiB the block is 4 MiB long: mapped_ holds 4 MiB for give(), while size() reports
        // the 3 MiB asked for.
        const txint64 length = blockPool::roundedLength(bytes);
        data_ = blockPool::take(length);
        if (data_) mapped_ = length;
    } else {
        // 64-byte aligned, like the mappings, for vector loads.
        data_ = std::aligned_alloc(64, static_cast<size_t>((bytes + 63) & ~txint64(63)));
    }
    if (!data_) return false;
    bytes_ = bytes;
    return true;
}
