#pragma once
// Watches the call in progress of a sweep (its marker line "<<...>>" came
// through the console sink): one still running after `bound` seconds gets
// the interrupt, as Ctrl-C sends it, and is listed; one the interrupt does
// not end within `grace` seconds more (at least 10, so that a loaded machine
// makes a run slower, not red) ends the program with its line, `who` first.
#include <QString>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "interpreterMain.h"

class CallWatch {
public:
    CallWatch(const char *who, double bound, double grace = 10.0)
        : who_(who), bound_(bound), grace_(grace < 10.0 ? 10.0 : grace),
          thread_([this] { run(); }) {}
    ~CallWatch() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    CallWatch(const CallWatch &) = delete;
    CallWatch &operator=(const CallWatch &) = delete;
    // A marker line: the call it names starts now, or with "<<after...>>"
    // the call in progress has ended; any other line changes nothing.
    void seen(const QString &text) {
        if (!text.startsWith(QStringLiteral("<<"))) return;
        std::lock_guard<std::mutex> lock(mutex_);
        if (text.startsWith(QStringLiteral("<<after"))) {
            call_.clear();
            return;
        }
        call_ = text.toStdString();
        start_ = std::chrono::steady_clock::now();
        interrupted_ = false;
    }
    // The call in progress has ended.
    void ended() {
        std::lock_guard<std::mutex> lock(mutex_);
        call_.clear();
    }
    std::vector<std::string> slowCalls() {
        std::lock_guard<std::mutex> lock(mutex_);
        return slow_;
    }

private:
    void run() {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!stop_) {
            wake_.wait_for(lock, std::chrono::milliseconds(100));
            if (call_.empty()) continue;
            const double running =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
            if (!interrupted_ && running > bound_) {
                slow_.push_back(call_);
                interrupted_ = true;
                // What the SIGINT handler does.
                interruptHandler(SIGINT);
            } else if (interrupted_ && running > bound_ + grace_) {
                std::fprintf(stderr, "%s: %s did not end within %.0f s of the interrupt\n", who_,
                             call_.c_str(), grace_);
                std::fflush(stderr);
                std::_Exit(3);
            }
        }
    }

    const char *who_;
    double bound_, grace_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::string call_;
    std::chrono::steady_clock::time_point start_;
    bool interrupted_ = false;
    std::vector<std::string> slow_;
    std::thread thread_;
};
