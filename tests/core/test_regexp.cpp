/*
 * Exercises the txRegExp engine directly and through txString::replace. setPattern compiles, match
 * returns the offset of the leftmost match or -1, and startp, endp, matchedText and substitute
 * then read the state that match left in the object, so they follow a match. Engine messages are
 * caught from standard output with StdoutCapture, while a CapturedConsole confirms that none of
 * them reach the console signal. The last tests push pattern and text length, where either a
 * correct match or a reported failure is accepted.
 */
#include <gtest/gtest.h>

#include <pthread.h>

#include <cstring>
#include <string>
#include <vector>

#include "console_sink.h"
#include "txRegExp.h"
#include "txString.h"

namespace {

// The engine writes its messages to file descriptor 1.
struct StdoutCapture {
    // GoogleTest permits a single stdout capture at a time, so two of these objects must not be
    // alive together.
    StdoutCapture() { testing::internal::CaptureStdout(); }
    std::string take() {
        // The destructor calls take() again after an explicit call. GetCapturedStdout may run only
        // once per capture, so later calls return the stored text.
        if (done_) return text_;
        done_ = true;
        return text_ = testing::internal::GetCapturedStdout();
    }
    // Ends the capture even when a failed ASSERT leaves the test early; otherwise the next capture
    // could not start.
    ~StdoutCapture() { take(); }

private:
    bool done_ = false;
    std::string text_;
};

std::string group(const txRegExp &re, int i) {
    if (!re.startp(i) || !re.endp(i)) return "<none>";
    return std::string(re.startp(i), re.endp(i));
}

struct MatchCase {
    const char *pattern;
    const char *text;
    // Byte offset that match must return, or -1 for no match.
    long pos;
    const char *matched; // the whole match when pos >= 0
};

} // namespace

TEST(RegExp, MatchTable) {
    // Alternatives are tried from left to right and the first success wins, so "a|ab" on "ab"
    // yields "a", not the longest match. "(a|ab)c" on "abc" shows the way back: "a" succeeds, "c"
    // fails at b, and the second alternative is then tried. A backslash makes the next character
    // literal, so "\\n" means the letter n and not a newline. A "]" directly after "[" and a "-"
    // directly before "]" are ordinary members of the set.
    const MatchCase cases[] = {
        {"a*b", "xxaab", 2, "aab"},
        {"a*b", "xx", -1, nullptr},
        {"^abc", "abcabc", 0, "abc"},
        {"^abc", "xabc", -1, nullptr},
        {"abc$", "abcabc", 3, "abc"},
        {"x*", "", 0, ""},
        {"x*", "abc", 0, ""},
        {"(a|ab)c", "abc", 0, "abc"},
        {"a|ab", "ab", 0, "a"},
        {"[]a]", "]", 0, "]"},
        {"[]a]", "a", 0, "a"},
        {"[]a]", "b", -1, nullptr},
        {"[a-]", "a", 0, "a"},
        {"[a-]", "-", 0, "-"},
        {"[a-]", "b", -1, nullptr},
        {"\\n", "n", 0, "n"},
        {"\\n", "x\n", -1, nullptr},
        {"a\\.b", "axb a.b", 4, "a.b"},
        {"\\*", "a*", 1, "*"},
        {"[^a-c]+", "abcdef", 3, "def"},
        {"[0-9]+", "abc123x", 3, "123"},
        {"[a-c-e]+", "xe-ca", 1, "e"}, // c-e is a second range,
        {"ab*", "abbbc", 0, "abbb"},
        {"ab+", "a", -1, nullptr},
        {"ab?c", "ac abc", 0, "ac"},
        {"(ab)+", "xababa", 1, "abab"},
        {"(ab)*c", "ababc", 0, "ababc"},
        {".*b", "abab", 0, "abab"},
        {"a.c", "abc", 0, "abc"},
        {"a.c", "ac", -1, nullptr},
        {"b|", "a", 0, ""},
        {"a+$", "baaa", 1, "aaa"},
        {"$", "abc", 3, ""},
        {"(a|b)*c", "abbac", 0, "abbac"},
        {"x(a|b)*y", "zxaby", 1, "xaby"},
        {"^(a|b)+$", "abba", 0, "abba"},
        {"^(a|b)+$", "abca", -1, nullptr},
        {"a*a*a*b", "aaaab", 0, "aaaab"},
        {"(a*)b", "b", 0, "b"},
    };
    CapturedConsole console;
    for (const MatchCase &c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " on \"" + c.text + "\"");
        txRegExp re;
        ASSERT_TRUE(re.setPattern(c.pattern));
        EXPECT_EQ(re.match(c.text), c.pos);
        if (c.pos >= 0) {
            EXPECT_EQ(group(re, 0), c.matched);
            ASSERT_NE(re.matchedText(), nullptr);
            EXPECT_STREQ(re.matchedText(), c.matched);
            // The pointers refer into the caller's text, so that text has to outlive any use of
            // startp and endp.
            EXPECT_EQ(re.startp(0), c.text + c.pos);
        } else {
            EXPECT_EQ(re.matchedText(), nullptr);
        }
    }
    EXPECT_TRUE(console.texts().isEmpty());
}

TEST(RegExp, Groups) {
    txRegExp re;
    ASSERT_TRUE(re.setPattern("(a)(b)(c)(d)(e)(f)(g)(h)(i)"));
    ASSERT_EQ(re.match("xabcdefghi"), 1);
    for (int i = 1; i <= 9; ++i) EXPECT_EQ(group(re, i), std::string(1, char('a' + i - 1)));

    // A group inside a loop holds its last pass.
    ASSERT_TRUE(re.setPattern("((a)|b)*c"));
    ASSERT_EQ(re.match("abc"), 0);
    EXPECT_EQ(group(re, 1), "b");
    // The second pass takes the b branch and never enters group 2, so the "a" from the first pass
    // stays.
    EXPECT_EQ(group(re, 2), "a");

    // Positions of a failed alternative do not leak into the result.
    ASSERT_TRUE(re.setPattern("(a)x|ay"));
    ASSERT_EQ(re.match("ay"), 0);
    EXPECT_EQ(re.startp(1), nullptr);

    ASSERT_TRUE(re.setPattern("(a)(b)?c"));
    ASSERT_EQ(re.match("ac"), 0);
    EXPECT_EQ(group(re, 1), "a");
    EXPECT_EQ(re.startp(2), nullptr);
    // Group 2 was skipped and inserts nothing, \1 gives "a", a bare & gives the whole match "ac",
    // and \& gives a plain ampersand.
    auto s = re.substitute("[\\2|\\1|&|\\&]");
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s.get(), "[|a|ac|&]");
}

TEST(RegExp, Substitute) {
    txRegExp re;
    EXPECT_EQ(re.substitute("&"), nullptr); // no match yet
    ASSERT_TRUE(re.setPattern("(b+)(c)"));
    const std::string text = "abbcd";
    ASSERT_EQ(re.match(text.c_str()), 1);
    // With the match "bbc", "\\2\\1" gives "c" then "bb". A backslash before any other character,
    // as in "\\x", is kept, and so is a lone one at the end. "\\9" names a group the pattern lacks
    // and inserts nothing.
    const struct {
        const char *tmpl;
        const char *result;
    } cases[] = {
        {"<&>", "<bbc>"}, {"\\0", "bbc"}, {"\\2\\1", "cbb"}, {"\\\\", "\\"}, {"\\x", "\\x"},
        {"\\9", ""},      {"", ""},       {"a\\&b", "a&b"},  {"\\", "\\"},   {"&&", "bbcbbc"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.tmpl);
        auto s = re.substitute(c.tmpl);
        ASSERT_NE(s, nullptr);
        EXPECT_STREQ(s.get(), c.result);
    }
    EXPECT_EQ(re.substitute(nullptr), nullptr);
    // After a failed match there is no matched text.
    EXPECT_EQ(re.match("xyz"), -1);
    EXPECT_EQ(re.substitute("&"), nullptr);
}

TEST(RegExp, CompileErrors) {
    // A star or plus is refused when its operand can match empty text, since such a loop could
    // repeat without advancing. The limit of 10 includes the whole match as group 0, so ten pairs
    // of parentheses are one too many.
    const struct {
        std::string pattern;
        const char *message;
    } cases[] = {
        {"((((((((((a))))))))))", "Too many (). NSUBEXP is set to 10\n"},
        {"(a", "unterminated ()\n"},
        {"a)", "unmatched ()\n"},
        {"[z-a]", "invalid [] range\n"},
        {"[ab", "unmatched []\n"},
        {"**", "?+* follows nothing\n"},
        {"a|*", "?+* follows nothing\n"},
        {"a**", "nested *?+\n"},
        {"a+?", "nested *?+\n"},
        {"(a*)*", "*+ operand could be empty\n"},
        {"^*", "*+ operand could be empty\n"},
        {"(a|)+", "*+ operand could be empty\n"},
        {"ab\\", "trailing \\\n"},
    };
    CapturedConsole console;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pattern);
        txRegExp re;
        StdoutCapture out;
        EXPECT_FALSE(re.setPattern(c.pattern.c_str()));
        EXPECT_FALSE(re.isCompiled());
        EXPECT_EQ(out.take(), c.message);
    }
    {
        txRegExp re;
        StdoutCapture out;
        EXPECT_FALSE(re.setPattern(nullptr));
        // The null pattern itself prints nothing; the single message expected below comes from
        // this call.
        EXPECT_EQ(re.match("abc"), -1);
        EXPECT_EQ(out.take(), "No regular expression provided yet.\n");
    }
    {
        // A failed compile leaves no expression behind.
        txRegExp re;
        ASSERT_TRUE(re.setPattern("a"));
        StdoutCapture out;
        // Both messages are expected in order: the first from this compile, the second from the
        // match that follows.
        EXPECT_FALSE(re.setPattern("("));
        EXPECT_EQ(re.match("a"), -1);
        EXPECT_EQ(out.take(), "unterminated ()\nNo regular expression provided yet.\n");
    }
    {
        txRegExp re;
        ASSERT_TRUE(re.setPattern("a"));
        StdoutCapture out;
        EXPECT_EQ(re.match(nullptr), -1);
        EXPECT_EQ(out.take(), "NULL argument to regexec\n");
    }
    {
        // The accepted borders of the same rules.
        StdoutCapture out;
        txRegExp re;
        // Nine groups plus the whole match fill the limit exactly. The ? rows pass although their
        // operands can be empty, because ? runs its operand at most once.
        EXPECT_TRUE(re.setPattern("(((((((((a)))))))))"));
        EXPECT_TRUE(re.setPattern("[a-a]"));
        EXPECT_TRUE(re.setPattern("(a*)?"));
        EXPECT_TRUE(re.setPattern("^?"));
        EXPECT_TRUE(re.setPattern(""));
        EXPECT_EQ(out.take(), "");
    }
    EXPECT_TRUE(console.texts().isEmpty());
}

TEST(RegExp, TextConstructorOnlyRecordsThePattern) {
    StdoutCapture out;
    // Construction only stores the text, so even the broken pattern below stays silent. Compile
    // messages come when the expression is put to use, as in the replace tests.
    txRegExp re("a+");
    EXPECT_EQ(re.patternText(), "a+");
    EXPECT_FALSE(re.isCompiled());
    txRegExp bad(txString("("));
    EXPECT_EQ(out.take(), ""); // nothing compiled, nothing said
}

TEST(RegExp, ReplaceTable) {
    // An empty match inserts the replacement and then copies one character on. "b*" on "abc" goes:
    // empty at a, "b" itself, empty at c, empty at the end, giving "-a--c-". "^" matches only at
    // the start of the whole text, so "^a" changes one letter of "aaa". Inserted text is not
    // scanned again ("aab" ends as "ab"), and & or \1 in the replacement are plain characters
    // here.
    const struct {
        const char *text;
        const char *pattern;
        const char *after;
        const char *result;
    } cases[] = {
        {"a   b  c", " +", " ", "a b c"},
        {"a1b22c", "[0-9]+", "N", "aNbNc"},
        {"a1b22c", "[0-9]", "0", "a0b00c"},
        {"aaa", "a", "aa", "aaaaaa"},
        {"abc", "x*", "-", "-a-b-c-"},
        {"abc", "b*", "-", "-a--c-"},
        {"aaa", "a*", "-", "--"},
        {"", "x*", "-", "-"},
        {"", "a", "-", ""},
        {"aaa", "^a", "b", "baa"},
        {"abc", "^", ">", ">abc"},
        {"abc", "$", "!", "abc!"},
        {"aab", "ab", "b", "ab"},
        {"abc", "[", "x", "abc"},
        {"hello world", "o", "0", "hell0 w0rld"},
        {"x.y.z", "\\.", "::", "x::y::z"},
        {"abcabc", "(b)(c)", "&\\1", "a&\\1a&\\1"},
        {"nothing here", "q+", "Q", "nothing here"},
    };
    CapturedConsole console;
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " in \"" + c.text + "\"");
        txString s(c.text);
        StdoutCapture out;
        txString &r = s.replace(txRegExp(c.pattern), txString(c.after));
        EXPECT_EQ(&r, &s);
        EXPECT_EQ(s, c.result);
        // The "[" row prints a compile error and must leave its text unchanged; the message is
        // discarded here because another test checks it.
        out.take();
    }
    EXPECT_TRUE(console.texts().isEmpty());

    // A pattern held in a string, and text after a NUL byte left alone.
    txString pattern("b+");
    // The explicit lengths 7 and 6 keep the bytes after the embedded NUL, which a plain literal
    // would lose.
    txString s(std::string("abba\0bb", 7));
    s.replace(txRegExp(pattern), txString("B"));
    EXPECT_EQ(s, std::string("aBa\0bb", 6));
}

TEST(RegExp, ReplaceReportsCompileErrorsOnStdout) {
    CapturedConsole console;
    StdoutCapture out;
    txString s("abc");
    s.replace(txRegExp("[b"), txString("x"));
    EXPECT_EQ(s, "abc");
    EXPECT_EQ(out.take(), "unmatched []\n");
    EXPECT_TRUE(console.texts().isEmpty());
}

TEST(RegExp, LongPatternMatches) {
    const std::string text(40000, 'a');
    CapturedConsole console;
    StdoutCapture out;
    txRegExp re;
    // Both outcomes are allowed for a 40000-character pattern: it compiles and then matches
    // precisely, or it is refused with a message. A text one character shorter must not match.
    if (re.setPattern(text.c_str())) {
        EXPECT_EQ(re.match(text.c_str()), 0);
        EXPECT_EQ(std::strlen(re.matchedText()), text.size());
        EXPECT_EQ(re.match(text.substr(1).c_str()), -1);
    } else {
        EXPECT_FALSE(out.take().empty());
    }
    EXPECT_TRUE(console.texts().isEmpty());
}

namespace {

struct LongMatch {
    std::string text;
    // Starts at -2, which is neither accepted result, so a thread that fails to compile the
    // pattern makes the test fail.
    long pos = -2;
    std::size_t length = 0;
    std::string tail; // the last group
};

// Thread entry point. The results are copied into the LongMatch because the txRegExp that holds
// the positions ends with this function.
void *runLongMatch(void *arg) {
    auto *m = static_cast<LongMatch *>(arg);
    txRegExp re;
    if (!re.setPattern("(a|b)*c")) return nullptr;
    m->pos = re.match(m->text.c_str());
    if (m->pos >= 0) {
        m->length = static_cast<std::size_t>(re.endp(0) - re.startp(0));
        m->tail = group(re, 1);
    }
    return nullptr;
}

} // namespace

// The matcher must not recurse per character: a long text on a thread
// with an ordinary 8 MiB stack either matches or fails with a message.
TEST(RegExp, LongTextOnAnOrdinaryStack) {
    LongMatch m;
    m.text.assign(1000000, 'a');
    m.text += 'c';
    StdoutCapture out;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // Setting 8 MiB explicitly keeps the test independent of the stack limit of the shell that
    // starts it.
    pthread_attr_setstacksize(&attr, 8u << 20);
    pthread_t t;
    ASSERT_EQ(pthread_create(&t, &attr, runLongMatch, &m), 0);
    // Joining first makes it correct to read m and the captured output without a lock; the capture
    // covers the whole process, including this thread.
    pthread_join(t, nullptr);
    pthread_attr_destroy(&attr);
    const std::string said = out.take();
    if (m.pos == 0) {
        // 1000001 characters, with group 1 holding the last "a" before the c.
        EXPECT_EQ(m.length, m.text.size());
        EXPECT_EQ(m.tail, "a");
    } else {
        EXPECT_EQ(m.pos, -1);
        EXPECT_FALSE(said.empty());
    }
}
