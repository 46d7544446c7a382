// The text passes over scripts before translation and the word helpers.
#include <gtest/gtest.h>

#include "interpreterMain.h"
#include "scriptPreprocess.h"

namespace {

// stripComments edits the text in place, so the literal is copied into a txString first.
std::string stripped(const char *text, commentKind kind) {
    txString t(text);
    stripComments(t, kind);
    return t;
}

// Each expected text is as long as its input, so positions in the script stay valid after the
// pass. A line break inside a block comment is blanked too, while a line comment stops short of
// its line break. Quotes give no protection: the slashes in "a//b" start a comment.
TEST(Preprocess, CommentsAreBlankedInPlace) {
    struct Case {
        const char *in;
        commentKind kind;
        const char *out;
    } cases[] = {
        {"a /* x */ b", commentKind::block, "a         b"},
        {"/*/", commentKind::block, "   "},
        {"a/*1\n2*/b", commentKind::block, "a       b"},
        {"x = 1 // note\ny", commentKind::line, "x = 1        \ny"},
        {"s = \"a//b\"", commentKind::line, "s = \"a    "},
        {"x = 1 ; c\n; d", commentKind::semicolon, "x = 1    \n   "},
        // A comment left open blanks the rest.
        {"a /* open", commentKind::block, "a        "},
    };
    for (const Case &c : cases) EXPECT_EQ(stripped(c.in, c.kind), c.out) << c.in;
    stripComments(static_cast<char *>(nullptr), commentKind::line); // ignored
}

// aALOG1010(x) shows the repeated replacement: its inner ALOG10 becomes log, which leaves
// alog10(x), and that becomes log(x). In aalog10log(x) the first step gives aloglog(x), and the
// later alog pass turns this into lnlog(x).
TEST(Preprocess, IdlWordsIgnoreCaseAndBoundaries) {
    const std::pair<const char *, const char *> cases[] = {
        {"y = alog10(x) + alog(x)", "y = log(x) + ln(x)"},
        {"n = N_ELEMENTS(a)", "n = nelements(a)"},
        {"a = myfltarr(3) * !dpi * !RADEG", "a = myfloatarray(3) * pi() * (180/pi())"},
        {"on_error, 2 & k = n_params()", "print, 2 & k = nparams"},
        // A replacement that forms the word again with its neighbours is
        // replaced again, and the result is read by the next word.
        {"aALOG1010(x)", "log(x)"},
        {"aaalog101010", "log"},
        {"aalog10log(x)", "lnlog(x)"},
        {"alog", "ln"},
        {"xalo", "xalo"},
    };
    for (const auto &c : cases) {
        txString t(c.first);
        translateIdlWords(t);
        EXPECT_EQ(t, c.second) << c.first;
    }
}

// Two-character operators must come out whole, not as their first character with the rest left in
// the operand.
TEST(Preprocess, WordHelpers) {
    EXPECT_EQ(splitComparison("x>_c0"), "x, \">\", _c0");
    EXPECT_EQ(splitComparison("x<=y"), "x, \"<=\", y");
    EXPECT_EQ(splitComparison("a!=b"), "a, \"!=\", b");
    EXPECT_EQ(splitComparison("a==b"), "a, \"==\", b");
    EXPECT_EQ(extractWord(" \t i=1"), "i");
    EXPECT_EQ(extractWord("  =1"), "");
    EXPECT_EQ(leadingWord("i=1"), "i");
    EXPECT_EQ(leadingWord("abc def"), "abc");
}

// A block opener gets no semicolon, braces inside quotes are plain text, and a blank statement
// still yields a lone semicolon.
TEST(Preprocess, NormalizedStatements) {
    const std::pair<const char *, const char *> cases[] = {
        {"x = 1;  ", "x = 1;"},
        {"   ", ";"},
        {"for i=1, 3 {", "for i=1, 3 {"},
        {"if (a) {b = 1} else {c = 2}", "if (a) {b = 1;} else {c = 2;}"},
        {"a = 'x}y'", "a = 'x}y';"},
        {"  @setup  ", "run \"setup\";"},
        {"@a; x = 1", "run \"a\"; x = 1;"},
    };
    for (const auto &c : cases) EXPECT_EQ(normalizeStatement(c.first), c.second) << c.first;
}

} // namespace
