#pragma once
// The private directory of a test process: a new directory under $TMPDIR
// (or /tmp when it is unset), made on first use and removed when the
// process ends. Every file a test writes goes below it, so tests running
// at the same time, and earlier runs, never see each other's files. Child
// programs find it in the environment as ZZ_TEST_DIR.
#include <cstdio>
#include <cstdlib>
#include <ftw.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#ifdef QT_CORE_LIB
#include <QString>
#endif

namespace zz {

namespace detail {
struct privateDir {
    std::string path;
    pid_t owner = 0;
    privateDir() {
        const char *base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/zztest.XXXXXX";
        if (!mkdtemp(&pattern[0])) {
            std::perror(pattern.c_str());
            std::abort();
        }
        path = pattern;
        owner = getpid();
        setenv("ZZ_TEST_DIR", path.c_str(), 1);
    }
    ~privateDir() {
        // A forked child that exits must leave the directory to its parent.
        if (getpid() != owner) return;
        nftw(
            path.c_str(),
            [](const char *p, const struct stat *, int, struct FTW *) { return std::remove(p); },
            32, FTW_DEPTH | FTW_PHYS);
    }
};
} // namespace detail

// The directory itself.
inline const std::string &testDir() {
    static detail::privateDir dir;
    return dir.path;
}

// testDir()/relative.
inline std::string testPath(const std::string &relative) { return testDir() + "/" + relative; }

// A new directory testDir()/<stem>XXXXXX of its own, for a test that wants
// one apart from the others of its process.
inline std::string newTestDir(const std::string &stem) {
    std::string pattern = testPath(stem + "XXXXXX");
    return mkdtemp(&pattern[0]) ? pattern : std::string();
}

// `text` with every "{tmp}" replaced by testDir(): for scripts (Davave,
// Python) that name files of the test.
inline std::string inTestDir(std::string text) {
    for (size_t at = text.find("{tmp}"); at != std::string::npos; at = text.find("{tmp}", at))
        text.replace(at, 5, testDir());
    return text;
}

#ifdef QT_CORE_LIB
inline QString qTestDir() { return QString::fromStdString(testDir()); }
inline QString qTestPath(const QString &relative) { return qTestDir() + "/" + relative; }
inline QString qInTestDir(const QString &text) {
    return QString(text).replace(QStringLiteral("{tmp}"), qTestDir());
}
#endif

} // namespace zz
