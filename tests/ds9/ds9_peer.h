#pragma once
// A real ds9 for the tests of the ds9 link: a virtual X server, an XPA name
// server and ds9 of their own, reached over local XPA sockets in a fresh
// folder (XPA_METHOD=local, XPA_TMPDIR), so that no other ds9 on the
// machine answers and none of these answers anyone else. The XPA settings
// go into this process's environment before its first XPA call; console
// runs inherit them. Every process started here is ended by its id.
#include <gtest/gtest.h>
#include "test_dir.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include "test_paths.h"

extern char **environ;

namespace ds9test {

inline bool onPath(const char *program) {
    return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

// Output of a fixed shell command (the tests' own texts only).
inline std::string shell(const std::string &command, int *status = nullptr) {
    std::string out;
    FILE *p = popen((command + " 2>&1").c_str(), "r");
    if (!p) return out;
    std::array<char, 4096> buffer;
    size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), p)) > 0) out.append(buffer.data(), n);
    const int st = pclose(p);
    if (status) *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return out;
}

inline void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Starts argv with stdin from /dev/null and stdout and stderr into log;
// keepFd, when given, becomes the child's descriptor 3. With ownGroup the
// child leads a process group of its own (its id is the child's).
inline pid_t spawn(const std::vector<std::string> &argv, const std::string &log, int keepFd = -1,
                   bool ownGroup = false) {
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    if (ownGroup) {
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (keepFd >= 0) posix_spawn_file_actions_adddup2(&actions, keepFd, 3);
    std::vector<char *> args;
    for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return pid;
}

// Ends a child (with group, its whole process group): SIGTERM, and
// SIGKILL when it has not ended after a second.
inline void stop(pid_t &pid, bool group = false) {
    if (pid <= 0) return;
    kill(group ? -pid : pid, SIGTERM);
    for (int i = 0; i < 50; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            if (group) kill(-pid, SIGKILL); // anything the leader left behind
            pid = -1;
            return;
        }
        sleepMs(20);
    }
    kill(group ? -pid : pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

// A line from a descriptor, waiting at most `milliseconds` in all; empty
// when none came in time or the writer closed first.
inline std::string readLineWithin(int fd, int milliseconds) {
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) return std::string();
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
        char c;
        if (read(fd, &c, 1) != 1) return std::string();
        if (c == '\n') return line;
        line += c;
    }
}

class Ds9Peer {
public:
    // Only the XPA environment and the folder; start() brings ds9 up.
    Ds9Peer() {
        std::string dirText = zz::testPath("zzds9XXXXXX");
        char *dir = &dirText[0];
        if (!mkdtemp(dir)) return;
        dir_ = dir;
        // The XPA library reads its folder once per process: every peer of
        // the process uses the same one, emptied of the last peer's sockets,
        // so that a test finds the link as the first test of a process does.
        xpaDir_ = zz::testPath("xpa");
        std::system(("rm -rf '" + xpaDir_ + "'").c_str());
        mkdir(xpaDir_.c_str(), 0700);
        mkdir((dir_ + "/home").c_str(), 0700);
        setenv("XPA_METHOD", "local", 1);
        setenv("XPA_TMPDIR", xpaDir_.c_str(), 1);
    }
    ~Ds9Peer() {
        shutdown();
        if (!dir_.empty()) std::system(("rm -rf " + dir_).c_str());
    }

    static bool toolsPresent() {
        return onPath("ds9") && onPath("xpaget") && onPath("xpaset") && onPath("xpans") &&
               onPath(ZZ_XVFB) && onPath(ZZ_XDOTOOL);
    }

    // Starts the X server, the name server and ds9 and waits until ds9
    // answers over XPA.
    bool start() {
        if (dir_.empty() || !startXServer()) return false;

        xpans_ = spawn({"xpans", "-l", xpaDir_ + "/ns.log"}, dir_ + "/xpans.log");
        for (int i = 0; i < 100 && access((xpaDir_ + "/xpans_unix").c_str(), F_OK) != 0; ++i)
            sleepMs(20);

        // ds9 keeps its preferences in a home of its own, and opens none of
        // its IRAF channels (a fixed socket in /tmp, a fixed TCP port, the
        // fifos), which ds9 peers of other runs would share.
        const std::string home = std::string("HOME=") + dir_ + "/home";
        ds9_ = spawn({"env", home, "ds9", "-geometry", "800x700", "-fifo", "none", "-port", "0",
                      "-unix", "none"},
                     dir_ + "/ds9.log");
        for (int i = 0; i < 300; ++i) {
            int status = -1;
            shell("xpaget ds9 version", &status);
            if (status == 0) return true;
            sleepMs(100);
        }
        return false;
    }

    void shutdown() {
        stop(ds9_);
        stop(xpans_);
        stop(xvfb_, true);
    }
    // ds9 ends, as when its user closes it (while it waits for a key it
    // serves no XPA request, "exit" included).
    void quitDs9() { stop(ds9_); }

    std::string get(const std::string &request) const { return shell("xpaget ds9 " + request); }
    void set(const std::string &request) const { shell("xpaset -p ds9 " + request); }
    // The region lines of ds9's list in image coordinates, without the
    // header lines.
    std::vector<std::string> regions() const {
        std::vector<std::string> out;
        std::istringstream in(get("regions -system image"));
        for (std::string line; std::getline(in, line);) {
            if (line.empty() || line.rfind("# Region", 0) == 0 || line.rfind("global", 0) == 0 ||
                line == "image")
                continue;
            out.push_back(line);
        }
        return out;
    }
    // ds9's image as a FITS file in the peer's folder.
    std::string saveFits(const std::string &name) const {
        const std::string file = dir_ + "/" + name;
        shell("xpaget ds9 fits > " + file);
        return file;
    }

    // Screen pixel of the image pixel (x, y) at zoom 4: from the image
    // position under the window's middle, found with ds9's crosshair.
    bool calibrate() {
        set("zoom to 4");
        set("mode crosshair");
        middleX_ = 400;
        middleY_ = 400;
        click(middleX_, middleY_);
        std::istringstream in(get("crosshair image"));
        in >> crossX_ >> crossY_;
        set("mode none");
        return static_cast<bool>(in);
    }
    int screenX(double x) const { return middleX_ + static_cast<int>((x - crossX_) * 4); }
    int screenY(double y) const { return middleY_ - static_cast<int>((y - crossY_) * 4); }
    // The image position ds9's crosshair takes at a screen pixel.
    // A loaded ds9 may take a while to move the crosshair: the reading is
    // repeated until it leaves the place of the one before (for up to 2 s).
    std::pair<double, double> imageAt(int sx, int sy) {
        set("mode crosshair");
        const std::string before = get("crosshair image");
        click(sx, sy);
        std::string now = get("crosshair image");
        for (int i = 0; i < 20 && now == before; ++i) {
            sleepMs(100);
            now = get("crosshair image");
        }
        std::istringstream in(now);
        double x = 0, y = 0;
        in >> x >> y;
        set("mode none");
        return {x, y};
    }
    void click(int sx, int sy) const {
        shell(ZZ_XDOTOOL " mousemove " + std::to_string(sx) + " " + std::to_string(sy) + " click 1");
        sleepMs(150);
    }
    // A key pressed with the pointer over a screen pixel.
    void press(const std::string &key, int sx, int sy) const {
        shell(ZZ_XDOTOOL " mousemove " + std::to_string(sx) + " " + std::to_string(sy));
        sleepMs(50);
        shell(ZZ_XDOTOOL " key " + key);
    }

    const std::string &dir() const { return dir_; }

private:
    // The virtual X server, as tests/common/x-server starts it: a cookie of
    // its own in an authority file (-auth for the server, XAUTHORITY for
    // this process and its children), so that no client lands on another
    // server that takes the same display number; a bounded wait for the
    // display number; a round trip (xdpyinfo) within 10 s, else the server
    // is stopped and another one started, up to three in all, each retry
    // said on stderr. The server leads a process group of its own.
    bool startXServer() {
        const std::string auth = dir_ + "/xauthority";
        const std::string cookie = shell("od -An -N16 -tx1 /dev/urandom | tr -d ' \\n'");
        if (cookie.size() != 32) return false;
        int status = -1;
        shell(ZZ_XAUTH " -q -f '" + auth + "' add :0 MIT-MAGIC-COOKIE-1 " + cookie, &status);
        if (status != 0) return false;
        setenv("XAUTHORITY", auth.c_str(), 1);
        constexpr int tries = 3;
        for (int attempt = 1; attempt <= tries; ++attempt) {
            int fds[2];
            if (pipe(fds) != 0) return false;
            xvfb_ = spawn({ZZ_XVFB, "-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten",
                           "tcp", "-auth", auth},
                          dir_ + "/xvfb.log", fds[1], true);
            close(fds[1]);
            const std::string number = xvfb_ > 0 ? readLineWithin(fds[0], 30000) : std::string();
            close(fds[0]);
            std::string failure = "named no display within 30 s";
            if (!number.empty()) {
                display_ = ":" + number;
                setenv("DISPLAY", display_.c_str(), 1);
                shell(ZZ_XAUTH " -q -f '" + auth + "' add " + display_ + " MIT-MAGIC-COOKIE-1 " + cookie,
                      &status);
                if (status == 0) shell("timeout -k 2 10 " ZZ_XDPYINFO " >/dev/null", &status);
                if (status == 0) return true;
                failure = "on " + display_ + " did not answer a client within 10 s";
            }
            stop(xvfb_, true);
            std::fprintf(stderr, "ds9 peer: the X server %s (try %d of %d)%s\n", failure.c_str(),
                         attempt, tries, attempt < tries ? "; starting another" : "; giving up");
        }
        return false;
    }

    std::string dir_, xpaDir_, display_;
    pid_t xvfb_ = -1, xpans_ = -1, ds9_ = -1;
    int middleX_ = 400, middleY_ = 400;
    double crossX_ = 0, crossY_ = 0;
};

// The console tool on a script, its output read line by line while it
// runs, so that a test can answer what it prints (keys pressed in ds9).
class LiveConsole {
public:
    LiveConsole(const std::string &script, const std::string &dir) {
        scriptFile_ = dir + "/script.davave";
        std::ofstream(scriptFile_) << script;
        int fds[2];
        if (pipe(fds) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        const std::string exe = ZZ_BINARY_DIR + "/bin/davave-console";
        char *args[] = {const_cast<char *>(exe.c_str()), const_cast<char *>(scriptFile_.c_str()),
                        nullptr};
        if (posix_spawn(&pid_, exe.c_str(), &actions, nullptr, args, environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        reader_ = std::thread([this, fd = fds[0]] {
            std::string partial;
            char buffer[4096];
            ssize_t n;
            while ((n = read(fd, buffer, sizeof buffer)) > 0) {
                std::lock_guard<std::mutex> lock(mutex_);
                for (ssize_t i = 0; i < n; ++i) {
                    if (buffer[i] == '\n') {
                        lines_.push_back(partial);
                        partial.clear();
                    } else {
                        partial += buffer[i];
                    }
                }
            }
            close(fd);
            std::lock_guard<std::mutex> lock(mutex_);
            if (!partial.empty()) lines_.push_back(partial);
            ended_ = true;
        });
    }
    ~LiveConsole() {
        if (pid_ > 0) {
            if (waitpid(pid_, nullptr, WNOHANG) != pid_) stop(pid_);
        }
        if (reader_.joinable()) reader_.join();
    }
    // Waits until a line starting with prefix follows line `from`; its
    // index, or -1 after the time-out or the end of the output.
    int waitFor(const std::string &prefix, size_t from = 0, int timeoutMs = 20000) {
        for (int waited = 0; waited < timeoutMs; waited += 20) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                for (size_t i = from; i < lines_.size(); ++i)
                    if (lines_[i].rfind(prefix, 0) == 0) return static_cast<int>(i);
                if (ended_) return -1;
            }
            sleepMs(20);
        }
        return -1;
    }
    // Waits for the tool to end (false after the time-out) and gives all
    // lines after "--start--".
    bool finish(int timeoutMs = 20000) {
        for (int waited = 0; pid_ > 0 && waited < timeoutMs; waited += 20) {
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) pid_ = -1;
            else sleepMs(20);
        }
        if (pid_ > 0) return false;
        if (reader_.joinable()) reader_.join();
        return true;
    }
    std::vector<std::string> lines() {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<std::string> out;
        bool seen = false;
        for (const std::string &l : lines_) {
            if (seen) out.push_back(l);
            if (l == "--start--") seen = true;
        }
        return out;
    }
    std::string all() {
        std::lock_guard<std::mutex> lock(mutex_);
        std::string out;
        for (const std::string &l : lines_) out += l + "\n";
        return out;
    }

private:
    std::string scriptFile_;
    pid_t pid_ = -1;
    std::thread reader_;
    std::mutex mutex_;
    std::vector<std::string> lines_;
    bool ended_ = false;
};

} // namespace ds9test

// At the top of a test that needs the peer.
#define REQUIRE_DS9_TOOLS()                                                                        \
    if (!ds9test::Ds9Peer::toolsPresent())                                                         \
    GTEST_SKIP() << "ds9, the XPA tools (xpaget, xpaset, xpans), Xvfb or xdotool missing: "       \
                    "scripts/install-deps installs them"
