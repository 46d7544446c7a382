#pragma once
// Work over the pixels of a cube, shared out among threads, with progress
// reports and the interrupt flag kept on the calling thread.
//
// The work is measured in units (elements of the cube visited) and its
// progress reported in `steps` steps of `unitsPerStep` units each (one
// column's worth of a cube: NAXIS2 x planes). The calling thread reports
// -steps with the opening text first; then, as the units are done, the step
// numbers 1 .. steps with "": after a step's units (reportAfter, the flag
// read before each report: set, it reports 0 and the work stops) or before
// them (no flag). The pixels [0, items) are split into contiguous ranges,
// one per thread; body(begin, end, tick) does a range and calls tick(units)
// as it goes; tick returns false when the work is to stop.
#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "davave_thread.h"
#include "txTypes.h"

class pacedWork {
public:
    enum class reports { none, before, after };

    pacedWork(txint64 steps, txint64 unitsPerStep, reports mode, const char *openingText,
              bool readsFlag)
        : steps_(steps), perStep_(unitsPerStep), mode_(mode), opening_(openingText),
          polls_(readsFlag) {}

    // Runs the work; false when the interrupt flag stopped it.
    template <typename Body> bool run(txint64 items, txint64 totalUnits, Body &&body) {
        if (mode_ != reports::none) notifyProgress(static_cast<int>(-steps_), opening_);
        if (!advance(0)) return false;
        const int threads = threadCount(items, totalUnits);
        if (threads <= 1) {
            txint64 done = 0;
            bool go = true;
            body(txint64(0), items, [&](txint64 units) {
                done += units;
                go = advance(done);
                return go;
            });
            return go && advance(totalUnits);
        }
        std::atomic<txint64> done{0};
        std::atomic<bool> stop{false};
        std::atomic<int> running{threads};
        std::mutex m;
        std::condition_variable cv;
        auto wake = [&] {
            std::lock_guard<std::mutex> lock(m);
            cv.notify_one();
        };
        std::vector<std::thread> pool;
        pool.reserve(static_cast<size_t>(threads));
        for (int t = 0; t < threads; ++t) {
            const txint64 begin = items * t / threads, end = items * (t + 1) / threads;
            pool.emplace_back([&, begin, end] {
                body(begin, end, [&](txint64 units) {
                    done.fetch_add(units, std::memory_order_relaxed);
                    wake();
                    return !stop.load(std::memory_order_relaxed);
                });
                running.fetch_sub(1);
                wake();
            });
        }
        bool go = true;
        txint64 seen = 0;
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(m);
                cv.wait(lock, [&] {
                    return running.load() == 0 || done.load(std::memory_order_relaxed) != seen;
                });
            }
            seen = done.load(std::memory_order_relaxed);
            if (running.load() == 0) break;
            if (go && !advance(seen)) {
                go = false;
                stop = true;
            }
        }
        for (std::thread &t : pool) t.join();
        return go && advance(totalUnits);
    }

private:
    // Issues the reports due at `done` units; false once the flag stopped
    // the work.
    bool advance(txint64 done) {
        if (stopped_) return false;
        if (mode_ == reports::none) {
            // Only the flag, read once per step.
            while (reported_ < steps_ && done >= (reported_ + 1) * perStep_) {
                if (flagSet()) return stopAt();
                ++reported_;
            }
            return true;
        }
        if (mode_ == reports::after) {
            while (reported_ < steps_ && done >= (reported_ + 1) * perStep_) {
                if (flagSet()) {
                    notifyProgress(0, "");
                    return stopAt();
                }
                notifyProgress(static_cast<int>(++reported_), "");
            }
            return true;
        }
        while (reported_ < steps_ && done >= reported_ * perStep_)
            notifyProgress(static_cast<int>(++reported_), "");
        return true;
    }
    bool flagSet() const {
        return polls_ && operationInterruptFlag.load(std::memory_order_relaxed) != 0;
    }
    bool stopAt() {
        stopped_ = true;
        return false;
    }
    // Threads pay off only on large cubes.
    static int threadCount(txint64 items, txint64 units) {
        if (units < (txint64(1) << 22) || items < 4096) return 1;
        const unsigned hw = std::thread::hardware_concurrency();
        return static_cast<int>(std::min<unsigned>(hw == 0 ? 1 : hw, 8));
    }

    txint64 steps_, perStep_;
    reports mode_;
    const char *opening_;
    bool polls_;
    txint64 reported_ = 0;
    bool stopped_ = false;
};
