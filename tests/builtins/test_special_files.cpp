// Names that are not files: a named pipe, a directory, a device and a
// socket given to every reader of the language are refused at once, with
// one line naming the file and what it is, and the next statement runs (a
// pipe once made the interpreter wait for a writer for ever). Damaged gzip
// files are named as such.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "file_limits.h"
#include "test_dir.h"

namespace {

using Lines = std::vector<std::string>;

// The search goes on after the inserted text, so a replacement that itself contains `from` is not
// replaced again and the loop ends. `from` must not be empty, because an empty string is found at
// every position.
std::string replaced(std::string text, const std::string &from, const std::string &to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// A reader's statement and its lines; "{f}" stands for the name, "{k}" for
// its kind.
struct readerCase {
    const char *statement;
    // Compared exactly and in order, including the trailing blank of lines such as "readfits: ".
    Lines lines;
};

// The list is built once and returned by reference, so the script and the later comparison walk
// the same cases by index. A new case must list everything its statement prints, since all output
// up to the next marker is compared.
const std::vector<readerCase> &readerCases() {
    static const std::vector<readerCase> cases = {
        {"a = readfits(\"{f}\")",
         {"Could not open file for reading: {f} ({k})", "readfits: ", "Error processing function."}},
        {"a = readfits(\"{f}\", 1, 2, 1, 2)",
         {"Could not open file for reading: {f} ({k})", "readfits: ", "Error processing function."}},
        {"a = readfitsextension(\"{f}\", 1)",
         {"Could not open file for reading: {f} ({k})", "readfitsextension: ",
          "Error processing function."}},
        {"a = readfitsall(\"{f}\")",
         {"Could not open file for reading: {f} ({k})", "Unable to open file!", "readfitsall: ",
          "Error processing function."}},
        {"a = readfitsbintable(\"{f}\", 1)",
         {"Could not open file for reading: {f} ({k})", "readfitsbintable: Could not read extension",
          "readfitsbintable: ", "Error processing function."}},
        {"a = listfitsextensions(\"{f}\")", {"Could not open file for reading: {f} ({k})"}},
        {"a = listtablecolumns(\"{f}\", \"x\")",
         {"Could not open file for reading: {f} ({k})"}},
        {"a = header(\"{f}\")",
         {"Could not open file for reading: {f} ({k})", "header: ", "Error processing function."}},
        {"a = getfitskey(\"{f}\", \"NAXIS\")",
         {"Could not open file for reading: {f} ({k})", "getfitskey: ",
          "Error processing function."}},
        {"a = import(\"{f}\")",
         {"Could not open file {f} for reading ({k})", "import: ", "Error processing function."}},
        {"a = import(\"{f}\", /text)",
         {"Could not open file {f} for reading ({k})", "import: ", "Error processing function."}},
        {"run \"{f}\"", {"Could not open file {f} for reading ({k})"}},
        {"@{f}", {"Could not open file {f} for reading ({k})"}},
        {"compile \"{f}\"", {">>> Could not open file {f} for reading ({k})"}},
        {"compile \"{f}\", /idl", {">>> Could not open file {f} for reading ({k})"}},
        {"print fileexists(\"{f}\"), filesize(\"{f}\")", {"0", "-1"}},
        {"cubemerge \"merged.fits\", [\"{f}\"]", {"Could not open file for reading: {f} ({k})"}},
        {"a = cubeavg([\"{f}\", \"{f}\"])",
         {"Could not open file for reading: {f} ({k})", "cubeavg: ", "Error processing function."}},
    };
    return cases;
}

// A socket bound to `path` (the descriptor stays open).
bool makeSocket(const std::string &path) {
    const int s = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path and its closing zero must both fit into sun_path, hence >=; the strcpy below does
    // not check the length.
    if (s < 0 || path.size() >= sizeof address.sun_path) return false;
    std::strcpy(address.sun_path, path.c_str());
    // bind is the step that creates the name in the file system. Nothing has to listen on it, as
    // the readers only need to meet such a name.
    return bind(s, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
}

TEST(SpecialFiles, EveryReaderRefusesThemAtOnceAndTheSessionGoesOn) {
    const std::string dir = zz::newTestDir("special");
    ASSERT_FALSE(dir.empty());
    // No writer ever opens the pipe, so a plain blocking open for reading would not return.
    ASSERT_EQ(mkfifo((dir + "/pipe.fits").c_str(), 0644), 0);
    ASSERT_EQ(mkdir((dir + "/folder.fits").c_str(), 0755), 0);
    ASSERT_TRUE(makeSocket(dir + "/socket.fits"));
    // The second text is what "{k}" becomes in the expected lines. /dev/zero is not created here
    // and so does not appear in the directory check at the end.
    const std::pair<std::string, std::string> names[] = {
        {dir + "/pipe.fits", "a named pipe"},
        {dir + "/folder.fits", "a directory"},
        {"/dev/zero", "a device"},
        {dir + "/socket.fits", "a socket"},
    };
    for (const auto &name : names) {
        SCOPED_TRACE(name.first);
        // All readers in one console, each followed by a marker: a reader
        // that waited would hold up every line after it.
        std::string script;
        for (const readerCase &c : readerCases())
            script += replaced(c.statement, "{f}", name.first) + "\nprint \"--next--\"\n";
        script += "print \"--end--\"";
        const Lines lines = zz::runConsoleUnderFileLimit(dir, script, 0);
        // Collection starts with one open part and each marker opens the next: 18 statements give
        // 18 markers and 19 parts, the last holding only "--end--".
        std::vector<Lines> parts(1);
        for (const std::string &line : lines) {
            if (line == "--next--")
                parts.emplace_back();
            else
                parts.back().push_back(line);
        }
        // Must hold before parts[i] is indexed below; a marker lost or printed twice would also
        // pair statements with the wrong output.
        ASSERT_EQ(parts.size(), readerCases().size() + 1);
        EXPECT_EQ(parts.back(), Lines{"--end--"});
        for (size_t i = 0; i < readerCases().size(); ++i) {
            Lines expected;
            // For /dev/zero the first line of readfits becomes "Could not open file for reading:
            // /dev/zero (a device)".
            for (const std::string &l : readerCases()[i].lines)
                expected.push_back(replaced(replaced(l, "{f}", name.first), "{k}", name.second));
            EXPECT_EQ(parts[i], expected) << readerCases()[i].statement;
        }
    }
    // None of them was written to or removed.
    struct stat st;
    // stat looks at the name without opening it, so this check cannot wait on the pipe.
    ASSERT_EQ(stat((dir + "/pipe.fits").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    // The exact set also shows that the refused cubemerge left no merged.fits behind.
    EXPECT_EQ(zz::directoryNames(dir),
              (std::set<std::string>{"pipe.fits", "folder.fits", "socket.fits"}));
}

// The gzip stream of `bytes`.
std::string gzipped(const std::string &bytes) {
    // compressBound allows for the zlib wrapper; the extra 64 bytes cover the longer gzip header
    // and trailer.
    uLongf size = compressBound(static_cast<uLong>(bytes.size())) + 64;
    std::string out(size, '\0');
    z_stream s{};
    // 15 is the largest window, and adding 16 makes deflate write a gzip wrapper instead of a zlib
    // one.
    if (deflateInit2(&s, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
    s.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.data()));
    s.avail_in = static_cast<uInt>(bytes.size());
    s.next_out = reinterpret_cast<Bytef *>(&out[0]);
    s.avail_out = static_cast<uInt>(out.size());
    // One call has to take all the input and finish the stream, which works because the buffer
    // holds the worst case. Any result but Z_STREAM_END becomes an empty string, which the
    // caller's size check catches.
    const int r = deflate(&s, Z_FINISH);
    out.resize(s.total_out);
    deflateEnd(&s);
    return r == Z_STREAM_END ? out : std::string();
}

TEST(SpecialFiles, DamagedGzipFilesAreNamedAsSuch) {
    const std::string dir = zz::newTestDir("gzip");
    ASSERT_FALSE(dir.empty());
    zz::runConsoleUnderFileLimit(
        dir, "a = fits(256, 256)\nfor i = 1, 256 { a[i, *] = i * 3.7 }\nwritefits \"p.fits\", a", 0);
    const std::string plain = zz::fileBytes(dir + "/p.fits");
    // One header block of 2880 bytes, then 256 * 256 values of 4 bytes: 262144 bytes, padded to 92
    // blocks of 2880, or 264960.
    ASSERT_EQ(plain.size(), 2880u + 264960u);
    const std::string whole = gzipped(plain);
    // Catches an empty result from gzipped and makes sure that the half kept below is at least
    // 1000 bytes.
    ASSERT_GT(whole.size(), 2000u);
    // The first half keeps the gzip header, so the file still starts as a gzip stream but lacks
    // its end and trailer.
    const std::string half = whole.substr(0, whole.size() / 2);
    // Junk of a fixed seed after the cut, as a copy broken off and
    // overwritten leaves it.
    std::mt19937 random(7);
    std::string junk;
    for (int i = 0; i < 4000; ++i) junk += static_cast<char>(random() & 0xff);
    zz::writeBytes(dir + "/whole.fits.gz", whole);
    zz::writeBytes(dir + "/cut.fits.gz", half);
    zz::writeBytes(dir + "/junk.fits.gz", half + junk);
    const struct {
        const char *file;
        const char *line;
    } cases[] = {
        {"cut.fits.gz", "the compressed data are cut short"},
        {"junk.fits.gz", "the compressed data are corrupt"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        const Lines lines = zz::runConsoleUnderFileLimit(
            dir, std::string("a = readfits(\"") + c.file + "\")\nprint \"after\"", 0);
        // The four lines are the damage message, "readfits: ", one line that is not compared, and
        // the "after" that proves the next statement ran.
        ASSERT_EQ(lines.size(), 4u);
        // rfind with position 0 can match only at the start, so this tests a prefix and leaves the
        // text after the opening bracket free.
        EXPECT_EQ(lines[0].rfind(std::string("file ") + c.file + ": " + c.line + " (", 0), 0u)
            << lines[0];
        // zlib labels a stream opened from a descriptor "<fd:N>"; the message must carry the
        // file's name and not that label.
        EXPECT_EQ(lines[0].find("<fd:"), std::string::npos) << lines[0];
        EXPECT_EQ(lines[1], "readfits: ");
        EXPECT_EQ(lines[3], "after");
    }
    // The whole stream reads as the plain file.
    EXPECT_EQ(zz::runConsoleUnderFileLimit(dir, "a = readfits(\"whole.fits.gz\")\nprint a[10, 1]", 0),
              Lines{"    37"});
}

} // namespace
