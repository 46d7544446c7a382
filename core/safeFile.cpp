// Opening files for reading without blocking, replacing files by a rename,
// and appends that roll back (see safeFile.h).
#ifndef _GNU_SOURCE
#define _GNU_SOURCE 1
#endif
#include "safeFile.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

namespace {

const char *kindOf(mode_t mode) {
    if (S_ISREG(mode)) return "";
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a named pipe";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    return "not a regular file";
}

// Takes O_NONBLOCK off again: it only served the open, and a regular file
// on a network file system is read as usual.
void clearNonBlocking(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0 && (flags & O_NONBLOCK)) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

std::string directoryOf(const std::string &path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string baseOf(const std::string &path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a name finally stands for: symbolic links are followed, so that
// the link stays a link and the file it points to is the one replaced. A
// link whose target is missing gives the name of that target.
std::string followLinks(const std::string &name) {
    std::string path = name;
    for (int depth = 0; depth < 40; ++depth) {
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        char target[PATH_MAX];
        const ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
        if (n <= 0) return path;
        target[n] = '\0';
        if (target[0] == '/')
            path = target;
        else
            path = directoryOf(path) + "/" + target;
    }
    return path;
}

// A name for a new file beside `path`: hidden, in the same directory, and
// different on every call.
std::string besideName(const std::string &path) {
    static std::atomic<unsigned long> counter{0};
    std::string base = baseOf(path);
    // Room for the prefix and the suffix within a file name's 255 bytes.
    if (base.size() > 200) base.resize(200);
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    unsigned long long x = (static_cast<unsigned long long>(getpid()) << 32) ^
                           static_cast<unsigned long long>(now.tv_nsec) ^
                           (static_cast<unsigned long long>(counter.fetch_add(1)) * 0x9E3779B97F4A7C15ull);
    static const char digits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string tag;
    for (int i = 0; i < 8; ++i) {
        tag += digits[x % 36];
        x /= 36;
    }
    return directoryOf(path) + "/." + base + "." + tag + ".part";
}

// Whether a descriptor can be named again through /proc, which linking an
// unnamed file into its directory needs.
bool canNameDescriptors() {
    static const bool can = access("/proc/self/fd", X_OK) == 0;
    return can;
}

} // namespace

// ---- Reading -------------------------------------------------------------------------

const char *notRegularFileKind(const char *path) {
    struct stat st;
    if (!path || stat(path, &st) != 0) return "";
    return kindOf(st.st_mode);
}

std::string notRegularFileNote(const char *path) {
    const char *kind = notRegularFileKind(path);
    return *kind ? std::string(" (") + kind + ")" : std::string();
}

std::string readFailureReason(int error) {
    switch (error) {
    case ENOENT: return "no such file";
    case EACCES: return "permission denied";
    case ENOTDIR: return "a part of the path is not a directory";
    default: return std::strerror(error);
    }
}

int openFileForReading(const char *path, std::string *why) {
    std::string reason;
    int fd = -1;
    struct stat st;
    if (!path || !*path) {
        reason = "no file name";
        errno = ENOENT;
    } else if (stat(path, &st) != 0) {
        reason = readFailureReason(errno);
    } else if (!S_ISREG(st.st_mode)) {
        // Refused at the first look: opening a pipe or a device could wait.
        reason = kindOf(st.st_mode);
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    } else if ((fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC)) < 0) {
        reason = readFailureReason(errno);
    } else if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        // The name changed between the look and the open.
        const int error = errno;
        reason = S_ISREG(st.st_mode) ? std::strerror(error) : kindOf(st.st_mode);
        ::close(fd);
        fd = -1;
        errno = EINVAL;
    } else {
        clearNonBlocking(fd);
    }
    if (fd < 0 && why) *why = reason;
    return fd;
}

FILE *openStreamForReading(const char *path, std::string *why) {
    const int fd = openFileForReading(path, why);
    if (fd < 0) return nullptr;
    FILE *f = fdopen(fd, "rb");
    if (!f) {
        if (why) *why = std::strerror(errno);
        ::close(fd);
    }
    return f;
}

// ---- Replacing -------------------------------------------------------------------------

const char *previousFileNote(bool existed) {
    return existed ? "; the previous file is unchanged" : "";
}

namespace {
thread_local std::string lastFailure;
}

const std::string &lastWriteFailure() { return lastFailure; }

void setLastWriteFailure(const std::string &line) { lastFailure = line; }

replacingFile::replacingFile(const char *target) {
    if (!target || !*target) {
        setReason(ENOENT);
        return;
    }
    target_ = followLinks(target);
    struct stat st;
    if (stat(target_.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            setReason(EISDIR);
            return;
        }
        if (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode)) {
            // Nothing on a device or in a pipe can be lost: written
            // straight, with an open that does not wait for a reader.
            const int fd = ::open(target_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0) {
                if (errno == ENXIO && S_ISFIFO(st.st_mode))
                    reason_ = "a named pipe that nobody reads";
                else
                    setReason(errno);
                return;
            }
            clearNonBlocking(fd);
            stream_ = fdopen(fd, "wb");
            if (!stream_) {
                setReason(errno);
                ::close(fd);
                return;
            }
            direct_ = true;
            return;
        }
        if (!S_ISREG(st.st_mode)) {
            reason_ = kindOf(st.st_mode);
            return;
        }
        existed_ = true;
        targetStat_ = st;
        // A file the user may not write is not replaced behind its back.
        if (faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0) {
            setReason(errno);
            return;
        }
    } else if (errno != ENOENT) {
        setReason(errno);
        return;
    }

    const std::string directory = directoryOf(target_);
    int fd = -1;
#ifdef O_TMPFILE
    // An unnamed file leaves nothing behind when the program is killed
    // during the write; it gets its name only when it is complete.
    if (canNameDescriptors()) {
        fd = ::open(directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        unnamed_ = fd >= 0;
    }
#endif
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        const std::string name = besideName(target_);
        fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            newName_ = name;
        } else if (errno != EEXIST) {
            setReason(errno);
            return;
        }
    }
    if (fd < 0) {
        setReason(EEXIST);
        return;
    }
    stream_ = fdopen(fd, "wb");
    if (!stream_) {
        setReason(errno);
        ::close(fd);
        removeNew();
    }
}

replacingFile::~replacingFile() {
    if (!finished_) abandon();
}

void replacingFile::setReason(int error) {
    reason_ = std::strerror(error ? error : EIO);
}

void replacingFile::fail(int error) {
    if (!failed_) setReason(error ? error : errno);
    failed_ = true;
}

void replacingFile::removeNew() {
    if (!newName_.empty()) ::unlink(newName_.c_str());
    newName_.clear();
}

// Gives the complete unnamed file its name beside the target.
bool replacingFile::linkUnnamed() {
    const std::string self = "/proc/self/fd/" + std::to_string(fileno(stream_));
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = besideName(target_);
        if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            newName_ = name;
            return true;
        }
        if (errno != EEXIST) break;
    }
    setReason(errno);
    return false;
}

bool replacingFile::commit() {
    if (finished_) return false;
    if (!stream_ || failed_) {
        abandon();
        return false;
    }
    if (std::fflush(stream_) != 0) {
        setReason(errno);
        abandon();
        return false;
    }
    if (!direct_) {
        const int fd = fileno(stream_);
        if (existed_) {
            // The owner and permissions of the file replaced; an owner
            // this process may not give stays its own.
            if ((targetStat_.st_uid != geteuid() || targetStat_.st_gid != getegid()) &&
                fchown(fd, targetStat_.st_uid, targetStat_.st_gid) != 0) {
                // Kept as this process's own.
            }
            if (fchmod(fd, targetStat_.st_mode & 07777) != 0) {
                setReason(errno);
                abandon();
                return false;
            }
        }
        if (unnamed_ && !linkUnnamed()) {
            abandon();
            return false;
        }
    }
    FILE *stream = stream_;
    stream_ = nullptr;
    finished_ = true;
    // A full disk or a network file system may report only now.
    if (std::fclose(stream) != 0) {
        setReason(errno);
        removeNew();
        return false;
    }
    if (direct_) return true;
    if (std::rename(newName_.c_str(), target_.c_str()) != 0) {
        setReason(errno);
        removeNew();
        return false;
    }
    newName_.clear();
    return true;
}

void replacingFile::abandon() {
    if (stream_) std::fclose(stream_);
    stream_ = nullptr;
    removeNew();
    finished_ = true;
}

// ---- Appending ---------------------------------------------------------------------------

appendingFile::appendingFile(const char *target) {
    struct stat st;
    int fd = -1;
    if (!target || !*target) {
        setReason(ENOENT);
        return;
    }
    if (stat(target, &st) != 0) {
        setReason(errno);
        return;
    }
    if (!S_ISREG(st.st_mode)) {
        if (S_ISDIR(st.st_mode))
            setReason(EISDIR);
        else
            reason_ = kindOf(st.st_mode);
        return;
    }
    fd = ::open(target, O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        setReason(errno);
        return;
    }
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        reason_ = S_ISREG(st.st_mode) ? std::strerror(errno) : kindOf(st.st_mode);
        ::close(fd);
        return;
    }
    clearNonBlocking(fd);
    start_ = st.st_size;
    keeper_ = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    stream_ = keeper_ >= 0 ? fdopen(fd, "ab") : nullptr;
    if (!stream_) {
        setReason(errno);
        ::close(fd);
        if (keeper_ >= 0) ::close(keeper_);
        keeper_ = -1;
    }
}

appendingFile::~appendingFile() {
    if (!finished_) rollBack();
}

void appendingFile::setReason(int error) {
    reason_ = std::strerror(error ? error : EIO);
}

void appendingFile::fail(int error) {
    if (!failed_) setReason(error ? error : errno);
    failed_ = true;
}

bool appendingFile::commit() {
    if (finished_) return false;
    if (!stream_ || failed_) {
        rollBack();
        return false;
    }
    if (std::fflush(stream_) != 0) {
        setReason(errno);
        rollBack();
        return false;
    }
    FILE *stream = stream_;
    stream_ = nullptr;
    if (std::fclose(stream) != 0) {
        setReason(errno);
        rollBack();
        return false;
    }
    ::close(keeper_);
    keeper_ = -1;
    finished_ = true;
    return true;
}

void appendingFile::rollBack() {
    // The stream is closed first, so that nothing it still holds reaches
    // the file after the truncation.
    if (stream_) std::fclose(stream_);
    stream_ = nullptr;
    if (keeper_ >= 0) {
        while (ftruncate(keeper_, start_) != 0 && errno == EINTR) {
        }
        ::close(keeper_);
    }
    keeper_ = -1;
    finished_ = true;
}
