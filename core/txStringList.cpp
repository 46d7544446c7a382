#include "txStringList.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>

#include "safeFile.h"
#include "txOutput.h"
#include "txRegExp.h"

void txStringList::append(const txStringList &other) {
    if (&other == this) {
        const size_type n = size();
        reserve(2 * n);
        for (size_type i = 0; i < n; ++i) push_back((*this)[i]);
        return;
    }
    insert(end(), other.begin(), other.end());
}

namespace {

// The common loop of split and splitLines: findSep gives the position of
// the next separator at or after a position (npos when none) and sepEnd
// the position just after the separator found there.
template <class FindSep, class SepEnd>
txStringList splitText(const txString &text, FindSep findSep, SepEnd sepEnd) {
    txStringList list;
    std::size_t start = 0;
    const std::size_t len = text.size();
    while (start < len) {
        const std::size_t pos = findSep(start);
        if (pos == std::string::npos) {
            list.emplace_back(text.substr(start));
            debugOutput("last:         pushed %s\n", list.back().c_str());
            break;
        }
        if (pos > start) {
            list.emplace_back(text.substr(start, pos - start));
            debugOutput("pos > oldpos: pushed %s\n", list.back().c_str());
        } else {
            list.emplace_back();
            debugOutput("pos==oldpos:  pushed %s\n", list.back().c_str());
        }
        start = sepEnd(pos);
    }
    return list;
}

} // namespace

txStringList txStringList::split(char sep, const txString &text) {
    return splitText(
        text, [&](std::size_t from) { return text.find(sep, from); },
        [](std::size_t pos) { return pos + 1; });
}

txStringList txStringList::splitLines(const txString &text) {
    return splitText(
        text, [&](std::size_t from) { return text.find_first_of("\r\n", from); },
        [&](std::size_t pos) {
            // CR LF and LF CR are one line break; LF LF and CR CR are two.
            const char other = text[pos] == '\r' ? '\n' : '\r';
            return (pos + 1 < text.size() && text[pos + 1] == other) ? pos + 2 : pos + 1;
        });
}

bool txStringList::readFile(const txString &fileName) {
    // Only regular files are text files. Opened without blocking (a FIFO
    // would wait for a writer) and checked before anything is read: a
    // device, a pipe or a directory is refused, and no more than the size
    // the file has at the open is read, so a file that keeps growing (or
    // never ends) cannot take the memory.
    const int fd = openFileForReading(fileName.c_str());
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) {
        if (fd >= 0) ::close(fd);
        tx_output("Could not open file %s for reading%s\n", fileName.c_str(),
                  notRegularFileNote(fileName.c_str()).c_str());
        return false;
    }
    const std::size_t size = static_cast<std::size_t>(st.st_size);

    std::string data;
    bool readError = false;
    try {
        data.resize(size);
        std::size_t got = 0;
        while (got < size) {
            const ssize_t n = ::read(fd, &data[got], size - got);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) readError = true;
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        data.resize(got);
    } catch (const std::bad_alloc &) {
        ::close(fd);
        tx_output("Memory allocation error\n");
        return false;
    } catch (const std::length_error &) {
        ::close(fd);
        tx_output("Memory allocation error\n");
        return false;
    }
    ::close(fd);
    if (readError) {
        tx_output("Could not open file %s for reading\n", fileName.c_str());
        return false;
    }

    // The text ends at the first NUL byte; CR characters are dropped.
    const std::size_t nul = data.find('\0');
    if (nul != std::string::npos) data.resize(nul);
    data.erase(std::remove(data.begin(), data.end(), '\r'), data.end());

    txStringList lines = split('\n', txString(std::move(data)));
    swap(lines);
    columnName_.clear();
    fileName_.clear();
    return true;
}

txString currentDirectory() {
    std::string buf(1024, '\0');
    for (;;) {
        if (getcwd(&buf[0], buf.size())) return txString(buf.c_str());
        if (errno != ERANGE) return txString();
        buf.resize(buf.size() * 2);
    }
}

namespace {

// "^" + pattern + "$", with "." escaped, "?" as "." and "*" as ".*".
txString wildcardExpression(const txString &pattern) {
    txString expr(pattern);
    expr.replace(txString("."), txString("\\."));
    expr.replace(txString("?"), txString("."));
    expr.replace(txString("*"), txString(".*"));
    return txString("^" + expr + "$");
}

bool isDotOrDotDot(const char *name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// The names of a directory in the order readdir delivers them, without "."
// and "..". Read at once, so that a deep walk keeps one directory open.
bool readNames(const char *path, std::vector<std::string> &names) {
    DIR *dir = opendir(path);
    if (!dir) return false;
    while (const dirent *e = readdir(dir)) {
        if (!isDotOrDotDot(e->d_name)) names.emplace_back(e->d_name);
    }
    closedir(dir);
    return true;
}

bool isRealDirectory(const char *path) {
    struct stat st;
    return lstat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// Visits the directory at path (relative to the current directory; empty
// for the current directory itself): each matching entry is appended
// before the contents of a directory of that name.
void findFilesInDirectory(const std::string &path, txRegExp &re, txStringList &result) {
    std::vector<std::string> names;
    if (!readNames(path.empty() ? "." : path.c_str(), names)) return;
    for (const std::string &name : names) {
        const std::string entry = path.empty() ? name : path + "/" + name;
        if (re.match(name.c_str()) >= 0) result.emplace_back(entry);
        if (isRealDirectory(entry.c_str())) findFilesInDirectory(entry, re, result);
    }
}

} // namespace

txStringList listDirectory(const txString &pattern) {
    txStringList result;
    if (pattern.empty()) return result;
    txRegExp re;
    if (!re.setPattern(wildcardExpression(pattern).c_str())) return result;
    std::vector<std::string> names;
    if (!readNames(".", names)) return result;
    for (const std::string &name : names)
        if (re.match(name.c_str()) >= 0) result.emplace_back(name);
    return result;
}

txStringList findFilesRecursive(const txString &pattern) {
    txStringList result;
    if (pattern.empty()) return result;
    txRegExp re;
    if (!re.setPattern(wildcardExpression(pattern).c_str())) return result;
    findFilesInDirectory(std::string(), re, result);
    return result;
}
