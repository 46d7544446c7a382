#pragma once
// Writes that fail half way, as on a full disk or a reached quota: the
// file-size limit (RLIMIT_FSIZE) with SIGXFSZ ignored, so that a write past
// the limit fails with "File too large" instead of ending the process.
// fileSizeLimit sets it for this process while it lives (for the window's
// writers, which run in the test process); runConsoleUnderFileLimit runs
// the console tool in a child process under it.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "test_paths.h"

namespace zz {

class fileSizeLimit {
public:
    explicit fileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGXFSZ, &ignore, &savedAction_);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        set_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~fileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        sigaction(SIGXFSZ, &savedAction_, nullptr);
    }
    fileSizeLimit(const fileSizeLimit &) = delete;
    fileSizeLimit &operator=(const fileSizeLimit &) = delete;
    bool isSet() const { return set_; }

private:
    rlimit saved_{};
    struct sigaction savedAction_ {};
    bool set_ = false;
};

// The whole file, or "" when it cannot be read.
inline std::string fileBytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void writeBytes(const std::string &path, const std::string &bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// The names in a directory, "." and ".." left out (hidden names kept: a
// new file beside a target would be one).
inline std::set<std::string> directoryNames(const std::string &dir) {
    std::set<std::string> names;
    if (DIR *d = opendir(dir.c_str())) {
        while (const dirent *e = readdir(d)) {
            const std::string n = e->d_name;
            if (n != "." && n != "..") names.insert(n);
        }
        closedir(d);
    }
    return names;
}

// The console tool run on `script` in `dir`, its files limited to `limit`
// bytes (0: no limit); the lines it printed after a line "--start--".
inline std::vector<std::string> runConsoleUnderFileLimit(const std::string &dir,
                                                         const std::string &script,
                                                         rlim_t limit) {
    std::vector<std::string> lines;
    const std::string scriptPath = dir + ".script";
    writeBytes(scriptPath, "print \"--start--\"\n" + script + "\n");
    // Everything the child needs is made before the fork.
    const std::string console = ZZ_BINARY_DIR + "/bin/davave-console";
    std::vector<std::string> environment;
    for (char **e = environ; *e; ++e) {
        const std::string entry = *e;
        if (entry.rfind("DAVAVE=", 0) != 0 && entry.rfind("HOME=", 0) != 0)
            environment.push_back(entry);
    }
    environment.push_back("HOME=/nonexistent-home");
    std::vector<char *> envp;
    for (std::string &entry : environment) envp.push_back(&entry[0]);
    envp.push_back(nullptr);
    const int input = open(scriptPath.c_str(), O_RDONLY | O_CLOEXEC);
    int out[2];
    if (input < 0 || pipe(out) != 0) return lines;
    const pid_t child = fork();
    if (child == 0) {
        dup2(input, 0);
        dup2(out[1], 1);
        dup2(out[1], 2);
        close(out[0]);
        if (chdir(dir.c_str()) != 0) _exit(126);
        if (limit > 0) {
            signal(SIGXFSZ, SIG_IGN);
            const rlimit l{limit, limit};
            if (setrlimit(RLIMIT_FSIZE, &l) != 0) _exit(125);
        }
        char *argv[] = {const_cast<char *>("davave-console"), nullptr};
        execve(console.c_str(), argv, envp.data());
        _exit(127);
    }
    close(input);
    close(out[1]);
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(out[0], buffer, sizeof buffer)) > 0) text.append(buffer, size_t(n));
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    unlink(scriptPath.c_str());
    bool started = false;
    size_t start = 0;
    while (start < text.size()) {
        size_t nl = text.find('\n', start);
        if (nl == std::string::npos) nl = text.size();
        const std::string line = text.substr(start, nl - start);
        if (started) lines.push_back(line);
        if (line == "--start--") started = true;
        start = nl + 1;
    }
    return lines;
}

} // namespace zz
