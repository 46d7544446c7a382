#pragma once
// Large data blocks and a small pool of recently freed ones.
//
// Every block of kPoolGranule (2 MiB) bytes or more is an anonymous mapping
// whose start is 2 MiB-aligned and whose length is a multiple of 2 MiB
// (backed by transparent huge pages where the kernel has them). Mapping a
// fresh block costs a page fault and a kernel clear of every page on first
// touch, and unmapping it a TLB flush: for an operation that only streams
// through its data that is most of the time. So a freed block is kept for
// the next request of the same rounded length, within bounds (at most
// kDefaultPoolBlocks blocks and kDefaultPoolBytes bytes; the oldest leave
// first). After each line of statements the interpreter lets the pool keep
// no more than the working set of that line; it empties the pool when it
// has been idle a moment and before an operation that works within the
// tmpmem budget; the rest is unmapped at exit.
//
// A block taken is the caller's alone until it gives it back; the pool
// never hands one block out twice. All functions may be called from any
// thread.
//
// Under AddressSanitizer the pool keeps nothing (every give unmaps), so a
// use after free is still caught. The environment variable ZZ_BLOCK_POOL=0
// turns it off as well (for measurements).
//
// Use for a large temporary of an operation:
//     PoolBuffer work(bytes);                 // contents unspecified
//     if (!work.data()) { ...out of memory... }
//     double *acc = work.as<double>();
// The Fits storage (create, copy, copyLayout, the readers) takes its large
// blocks here by itself.
#include <cstddef>

#include "txTypes.h"

namespace blockPool {

constexpr txint64 kPoolGranule = txint64(2) << 20;
constexpr int kDefaultPoolBlocks = 4;
constexpr txint64 kDefaultPoolBytes = txint64(512) << 20;

// bytes rounded up to a whole number of granules.
inline txint64 roundedLength(txint64 bytes) {
    return (bytes + kPoolGranule - 1) & ~(kPoolGranule - 1);
}

// A block of `length` bytes (a multiple of kPoolGranule). From the pool
// when one of that length waits there, its bytes then as its last owner
// left them and *zeroed false; else a fresh zero-filled mapping and
// *zeroed true. When the mapping fails the pool is emptied and it is tried
// once more; nullptr then.
void *take(txint64 length, bool *zeroed = nullptr);

// Hands back a block of `length` bytes that take() or resize() returned.
// The caller must not touch it afterwards.
void give(void *block, txint64 length);

// A block of oldLength bytes resized to newLength (both multiples of
// kPoolGranule), its contents kept up to the smaller length: in place when
// possible, otherwise its pages move (nothing is copied). nullptr on
// failure, the old block then intact.
void *resize(void *block, txint64 oldLength, txint64 newLength);

// Unmaps pooled blocks, the oldest first, until at most keepBytes stay.
void trim(txint64 keepBytes = 0);

// The end of a statement: the pool keeps no more bytes than were taken
// and not yet given back at the most during the time since the last call
// (the working set of that statement), the oldest blocks going first; the
// count starts again from what is taken now.
void settle();

// New bounds (0 blocks: the pool keeps nothing); the pool is trimmed to
// them at once. Returns false and changes nothing while the pool is off.
bool setBounds(int maxBlocks, txint64 maxBytes);

struct Stats {
    int blocks = 0;          // blocks waiting in the pool
    txint64 bytes = 0;       // their bytes
    txint64 peakBytes = 0;   // the most bytes the pool ever held
    txint64 reused = 0;      // takes served from the pool
    txint64 mapped = 0;      // takes served by a fresh mapping
    txint64 outstanding = 0; // bytes of the blocks taken and not given back
    int maxBlocks = 0;       // the bounds in force
    txint64 maxBytes = 0;
};
Stats stats();

} // namespace blockPool

// A temporary buffer of an operation, released (to the pool) when it goes
// out of scope. Below kPoolGranule bytes it is plain heap memory. Its
// contents start unspecified; data() is nullptr when memory ran out.
class PoolBuffer {
public:
    PoolBuffer() = default;
    explicit PoolBuffer(txint64 bytes) { reset(bytes); }
    ~PoolBuffer() { reset(0); }
    PoolBuffer(const PoolBuffer &) = delete;
    PoolBuffer &operator=(const PoolBuffer &) = delete;
    PoolBuffer(PoolBuffer &&other) noexcept;
    PoolBuffer &operator=(PoolBuffer &&other) noexcept;

    // Drops the current block and takes one of `bytes` bytes (none for 0).
    // False when memory ran out.
    bool reset(txint64 bytes);
    void *data() const { return data_; }
    template <typename T> T *as() const { return static_cast<T *>(data_); }
    txint64 size() const { return bytes_; }

private:
    void *data_ = nullptr;
    txint64 bytes_ = 0;
    txint64 mapped_ = 0; // length of the pooled block, 0 for heap memory
};
