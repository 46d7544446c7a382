#pragma once
// A thread standing in for the interpreter: it calls the plot-window driver
// while the test's GUI thread runs the event loop.
#include <QDir>
#include <QImage>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "gui_harness.h"
#include "pgplotWindows.h"
#include "test_paths.h"
#include "artifacts.h"

namespace pgtest {

// One driver call: what went in and what came back.
struct call {
    int op = 0;
    float rbuf[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    int nbuf = -99; // "untouched" marker
    char chr[64];
    int lchr = 0;
    int lenchr = 40;
    std::string err; // what the call wrote on stderr

    std::string text() const { return std::string(chr, static_cast<size_t>(lchr)); }
};

inline call makeCall(int op, std::initializer_list<float> in = {}, int nbuf = -99) {
    call c;
    c.op = op;
    int i = 0;
    for (float v : in) c.rbuf[i++] = v;
    c.nbuf = nbuf;
    std::memset(c.chr, '#', sizeof c.chr);
    return c;
}

// Runs the call on the current thread, capturing stderr.
inline void perform(call &c) {
    testing::internal::CaptureStderr();
    WNDRIV(&c.op, c.rbuf, &c.nbuf, c.chr, &c.lchr, c.lenchr);
    c.err = testing::internal::GetCapturedStderr();
}

class worker {
public:
    worker() : thread([this] { loop(); }) {}
    ~worker() {
        {
            std::lock_guard<std::mutex> l(m);
            stop = true;
        }
        cv.notify_all();
        thread.join();
    }

    // Starts f on the worker; the flag turns true when it has returned.
    std::shared_ptr<std::atomic<bool>> start(std::function<void()> f) {
        auto done = std::make_shared<std::atomic<bool>>(false);
        {
            std::lock_guard<std::mutex> l(m);
            jobs.push_back([f, done] {
                f();
                done->store(true);
            });
        }
        cv.notify_all();
        return done;
    }

    // Runs f on the worker, delivering GUI events until it has returned.
    bool run(std::function<void()> f, int milliseconds = 10000) {
        auto done = start(std::move(f));
        return gui::waitFor([&] { return done->load(); }, milliseconds);
    }

    // One driver call on the worker.
    call driver(int op, std::initializer_list<float> in = {}, int nbuf = -99) {
        call c = makeCall(op, in, nbuf);
        EXPECT_TRUE(run([&c] { perform(c); })) << "opcode " << op << " did not return";
        return c;
    }

    // Opens a window: its number, 0 when the open failed.
    int open() {
        call c = makeCall(9);
        c.lchr = 0;
        EXPECT_TRUE(run([&c] { perform(c); }));
        return c.rbuf[1] == 1.0f ? static_cast<int>(c.rbuf[0]) : 0;
    }

private:
    void loop() {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock<std::mutex> l(m);
                cv.wait(l, [this] { return stop || !jobs.empty(); });
                if (jobs.empty()) return;
                job = std::move(jobs.front());
                jobs.pop_front();
            }
            job();
        }
    }

    std::mutex m;
    std::condition_variable cv;
    std::deque<std::function<void()>> jobs;
    bool stop = false;
    std::thread thread;
};

// The top-level widgets titled "PGPLOT Window n".
inline QList<QWidget *> plotWindows() {
    QList<QWidget *> list;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->windowTitle().startsWith(QLatin1String("PGPLOT Window")) && w->isVisible())
            list.append(w);
    return list;
}

// Saves a picture under build/test-artifacts/.
inline void saveArtifact(const QImage &image, const char *name) {
    image.save((gui::artifactDir() + QLatin1Char('/')) + QLatin1String(name));
}

inline bool allBlack(const QImage &image) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x)
            if ((rgb.pixel(x, y) & 0xffffffu) != 0) return false;
    return true;
}

} // namespace pgtest
