#pragma once
// Opening files without losing data and without hanging.
//
// Reading: a name is looked at (stat, which never waits on the thing it
// names) before it is opened, and anything but a regular file -- a named
// pipe, a socket, a device, a directory -- is refused with the kind it is.
// The open itself never blocks either (O_NONBLOCK, checked again on the
// open descriptor), so a name that changes between the look and the open
// cannot make a reader wait for a writer that never comes.
//
// Writing: a file the user names is never written in place. replacingFile
// writes a new file beside the target (same directory, so the final rename
// stays on one file system) and renames it over the target only once every
// write and the close have succeeded; the target's permissions are kept.
// On any failure, or when the writer gives up, the new file is removed and
// the target is as it was. appendingFile notes a file's length before an
// append and, when the append does not finish, truncates the file back to
// it.
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdio>
#include <string>

// ---- Reading -------------------------------------------------------------------------

// What a name that is not a regular file is: "a directory", "a named pipe",
// "a socket" or "a device". Empty for a regular file (symbolic links
// followed) and for a name that cannot be looked at (errno then says why).
const char *notRegularFileKind(const char *path);

// " (a named pipe)" and the like for a name that is not a regular file,
// else empty: the tail of a reader's refusal.
std::string notRegularFileNote(const char *path);

// The readers' wording of errno for a name that cannot be opened.
std::string readFailureReason(int error);

// A descriptor for reading the regular file `path`, or -1 with `why` (when
// given) holding the kind of thing the name is or the system's reason.
int openFileForReading(const char *path, std::string *why = nullptr);

// The same as a stream in binary mode ("rb"), or null.
FILE *openStreamForReading(const char *path, std::string *why = nullptr);

// ---- Writing -------------------------------------------------------------------------

// The tail of a message about a write that failed: "; the previous file
// is unchanged" when the target existed, else empty.
const char *previousFileNote(bool existed);

// The line of the last failed write of a file on this thread (the file,
// the reason and whether the old file stands, without the caller's name),
// as the writers that print one leave it for a window to show.
const std::string &lastWriteFailure();
void setLastWriteFailure(const std::string &line);

// A file written beside `target` and moved over it when complete. A target
// that is a device (/dev/null, a terminal) or a named pipe with a reader is
// written straight, since there is nothing on it to lose; a directory, a
// socket or a named pipe without a reader is refused.
class replacingFile {
public:
    explicit replacingFile(const char *target);
    ~replacingFile(); // removes the new file unless it was committed
    replacingFile(const replacingFile &) = delete;
    replacingFile &operator=(const replacingFile &) = delete;

    // Whether the new file could be made; reason() says why not.
    bool isOpen() const { return stream_ != nullptr; }
    FILE *stream() const { return stream_; }
    // Whether the target existed when the writer started.
    bool targetExisted() const { return existed_; }
    // Notes a failed write: errno (or `error`, when not 0) becomes the
    // reason, and commit() will not move the file.
    void fail(int error = 0);
    bool failed() const { return failed_; }
    // Flushes, closes and moves the new file over the target, keeping the
    // target's permissions. False, with the reason, when any step fails;
    // the target is then untouched and the new file gone.
    bool commit();
    // Removes the new file; the target stays as it was.
    void abandon();
    // The system's reason of the failure ("No space left on device").
    const std::string &reason() const { return reason_; }

private:
    void setReason(int error);
    bool linkUnnamed();
    void removeNew();

    std::string target_;  // the file replaced (symbolic links followed)
    std::string newName_; // the new file's name, empty while it has none
    FILE *stream_ = nullptr;
    bool existed_ = false;
    bool direct_ = false;   // writing straight into a device or pipe
    bool unnamed_ = false;  // made with O_TMPFILE, named only at commit
    bool failed_ = false;
    bool finished_ = false; // committed or abandoned
    struct stat targetStat_ {};
    std::string reason_;
};

// An existing regular file opened for appending. Unless commit() succeeds
// the file is truncated back to the length it had when it was opened, so
// it holds exactly what it held before.
class appendingFile {
public:
    explicit appendingFile(const char *target);
    ~appendingFile(); // rolls back unless committed
    appendingFile(const appendingFile &) = delete;
    appendingFile &operator=(const appendingFile &) = delete;

    bool isOpen() const { return stream_ != nullptr; }
    FILE *stream() const { return stream_; }
    // The file's length before the append.
    off_t startLength() const { return start_; }
    void fail(int error = 0);
    bool failed() const { return failed_; }
    // Flushes and closes; false (and the file rolled back) on failure.
    bool commit();
    // Truncates the file back to its first length and closes it.
    void rollBack();
    const std::string &reason() const { return reason_; }

private:
    void setReason(int error);

    FILE *stream_ = nullptr;
    int keeper_ = -1; // a second descriptor, for the truncation after the close
    off_t start_ = 0;
    bool failed_ = false;
    bool finished_ = false;
    std::string reason_;
};
