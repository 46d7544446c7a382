#pragma once
// The console tool as a child process whose input stays open: lines are
// sent one by one and its output read as it comes, so a test can act while
// a statement runs (send a signal, look at its children).
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>
#include "test_paths.h"

// The interpreter as a child process whose input stays open, so it idles
// in the queue poll.
class ConsoleProcess {
public:
    // In directory when one is given, else in the test's own.
    explicit ConsoleProcess(const std::string &directory = "") {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0) return;
        // Made before the fork: the child only calls what is safe there.
        const std::string console = ZZ_BINARY_DIR + "/bin/davave-console";
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            close(in[1]);
            close(out[0]);
            if (!directory.empty() && chdir(directory.c_str()) != 0) _exit(126);
            unsetenv("DAVAVE");
            setenv("HOME", "/nonexistent-home", 1);
            execl(console.c_str(), "davave-console",
                  static_cast<char *>(nullptr));
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        input_ = in[1];
        output_ = out[0];
    }
    ~ConsoleProcess() {
        closeInput();
        // A test that gave up early (a failed assertion) does not wait for
        // whatever the console still runs.
        if (pid_ > 0) kill(pid_, SIGKILL);
        if (pid_ > 0) waitpid(pid_, nullptr, 0);
        if (output_ >= 0) close(output_);
    }
    pid_t pid() const { return pid_; }
    void send(const std::string &line) {
        const std::string text = line + "\n";
        EXPECT_EQ(write(input_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    void closeInput() {
        if (input_ >= 0) close(input_);
        input_ = -1;
    }
    // Reads lines until one starts with prefix; false when the output ends
    // or nothing arrives for a long while (a hang, not a timing check). The
    // lines passed over are appended to *skipped when it is given; the
    // matching line is kept in matched().
    bool waitFor(const std::string &prefix, std::vector<std::string> *skipped = nullptr) {
        for (;;) {
            const size_t nl = buffer_.find('\n');
            if (nl != std::string::npos) {
                const std::string line = buffer_.substr(0, nl);
                buffer_.erase(0, nl + 1);
                if (line.rfind(prefix, 0) == 0) {
                    matched_ = line;
                    return true;
                }
                if (skipped) skipped->push_back(line);
                continue;
            }
            pollfd p{output_, POLLIN, 0};
            if (poll(&p, 1, 30000) <= 0) return false;
            char chunk[512];
            const ssize_t n = read(output_, chunk, sizeof chunk);
            if (n <= 0) return false;
            buffer_.append(chunk, static_cast<size_t>(n));
        }
    }
    const std::string &matched() const { return matched_; }
    int exitStatus() {
        closeInput();
        int status = 0;
        if (waitpid(pid_, &status, 0) != pid_) return -1;
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    std::string buffer_;
    std::string matched_;
};
