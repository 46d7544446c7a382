/*
 * Runs a job on a detached thread while the caller sleeps in short waits, checking an atomic flag
 * between them.
 */
#include "workerWait.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

extern std::atomic<int> operationInterruptFlag;

namespace {

bool interrupted() { return operationInterruptFlag.load(std::memory_order_relaxed) != 0; }

struct workerState {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
};

} // namespace

bool runWhileWaitingForInterrupt(std::function<void()> work) {
    // Shared ownership keeps the mutex and condition alive for the worker after an interrupted
    // caller has returned.
    auto state = std::make_shared<workerState>();
    try {
        std::thread([state, work] {
            work();
            std::lock_guard<std::mutex> lock(state->mutex);
            state->finished = true;
            state->done.notify_all();
        }).detach();
    } catch (const std::system_error &) {
        work();
        return !interrupted();
    }
    std::unique_lock<std::mutex> lock(state->mutex);
    while (!state->finished) {
        if (interrupted()) return false;
        // Waiting releases the mutex so the worker can set finished; the timeout bounds how long
        // an interrupt goes unnoticed.
        state->done.wait_for(lock, std::chrono::milliseconds(20));
    }
    return !interrupted();
}
