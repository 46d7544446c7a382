/*
 * Checks txString's editing, searching and number conversion, mainly through one table of small
 * functions that each produce a string to compare. Lengths are forgiving, with negative or
 * oversized ones reaching to the end, whereas a start position beyond the end throws; separate
 * tests cover the two sides. The last test switches the numeric locale of the whole process and
 * sets it back, so it must not run alongside other code that formats numbers.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <functional>
#include <stdexcept>
#include <string>

#include "txString.h"

namespace {

struct StringCase {
    const char *what;
    // Called in the loop, not while the table is built, so each row creates and edits its own
    // string.
    std::function<std::string()> got;
    std::string expected;
};

} // namespace

TEST(TxString, EdgeCases) {
    const txString abcdef("abcdef"), abc("abc");
    // The first rows capture abc and abcdef by reference, so both must be declared before the
    // table and outlive the loop. A start equal to the length is valid and gives empty text. upper
    // changes ASCII letters only, leaving the two bytes of the accented letter as they are.
    const StringCase cases[] = {
        {"mid past end", [&] { return abcdef.mid(2, 100); }, "cdef"},
        {"mid at end", [&] { return abcdef.mid(6, 1); }, ""},
        {"mid negative length", [&] { return abcdef.mid(1, -1); }, "bcdef"},
        {"left long", [&] { return abc.left(10); }, "abc"},
        {"left 2", [&] { return abc.left(2); }, "ab"},
        {"left negative", [&] { return abc.left(-1); }, "abc"},
        {"right negative", [&] { return abc.right(-1); }, "abc"},
        {"right 2", [&] { return abc.right(2); }, "bc"},
        {"right 0", [&] { return abc.right(0); }, ""},
        {"upper", [&] { return txString("aB\xc3\xa5z1").upper(); }, "AB\xc3\xa5Z1"},
        {"lower", [&] { return txString("AbC").lower(); }, "abc"},
        {"strtrim 0",
         [] {
             // The mode selects the side: 0 trims the end, 1 the start, 2 both, and the value 3
             // changes nothing.
             txString s("  a  ");
             return std::string(s.strtrim(0));
         },
         "  a"},
        {"strtrim 1",
         [] {
             txString s("  a  ");
             return std::string(s.strtrim(1));
         },
         "a  "},
        {"strtrim 2",
         [] {
             txString s("  a  ");
             return std::string(s.strtrim(2));
         },
         "a"},
        {"strtrim 3",
         [] {
             txString s("  a  ");
             return std::string(s.strtrim(3));
         },
         "  a  "},
        {"strip", [] { return txString("\t\v a b\f\r\n").stripWhiteSpace(); }, "a b"},
        {"simplify", [] { return txString(" \t a \t\n b  \r").simplifyWhiteSpace(); }, "a b"},
        {"simplify blank", [] { return txString(" \t\n ").simplifyWhiteSpace(); }, ""},
        {"replace text",
         [] {
             txString s("ababab");
             return std::string(s.replace("ab", "x"));
         },
         "xxx"},
        {"replace not again",
         [] {
             // The replacement contains the searched dot. The search goes on behind the inserted
             // text; starting over within it would find the same dot again and again.
             txString s("a.b");
             return std::string(s.replace(".", "\\."));
         },
         "a\\.b"},
        {"replace grows",
         [] {
             txString s("aa");
             return std::string(s.replace("a", "aa"));
         },
         "aaaa"},
        {"replace empty",
         [] {
             // Empty search text counts as not found, so nothing is inserted.
             txString s("abc");
             return std::string(s.replace("", "x"));
         },
         "abc"},
        {"replace positional",
         [] {
             txString s("abcdef");
             return std::string(s.replace(1, 2, "XYZ"));
         },
         "aXYZdef"},
        {"replace positional past end",
         [] {
             // Only one character follows position 2, so the length 9 is cut to 1 and just the "c"
             // is replaced.
             txString s("abc");
             return std::string(s.replace(2, 9, "!"));
         },
         "ab!"},
        {"remove",
         [] {
             txString s("abcdef");
             return std::string(s.remove(1, 100));
         },
         "a"},
        {"truncate",
         [] {
             txString s("abcdef");
             s.truncate(2);
             return std::string(s);
         },
         "ab"},
        {"number", [] { return txString::number(-5); }, "-5"},
        {"setNum double",
         [] {
             txString s;
             s.setNum(0.1);
             return std::string(s);
         },
         "0.1"},
        {"setNum six digits",
         [] {
             txString s;
             // Six significant digits are kept: 1234567 becomes 1.23457e+06, so large values do
             // not survive a round trip through text.
             s.setNum(1234567.0);
             return std::string(s);
         },
         "1.23457e+06"},
        {"setNum long",
         [] {
             // The earlier content shows that setNum overwrites and does not append.
             txString s("x");
             s.setNum(42L);
             return std::string(s);
         },
         "42"},
        {"sprintf",
         [] {
             txString s("old");
             s.sprintf("%d-%s", 7, "x");
             return std::string(s);
         },
         "7-x"},
        {"append",
         [] {
             txString s("a");
             s += txString("b");
             s += "c";
             s += 'd';
             return std::string(s);
         },
         "abcd"},
    };
    for (const auto &c : cases) EXPECT_EQ(c.got(), c.expected) << c.what;
}

TEST(TxString, SearchAndNumbers) {
    txString abc("abc");
    // With true the search respects case, so "B" is not found; with false it is found at 1.
    EXPECT_EQ(abc.strpos(txString("B"), true), -1);
    EXPECT_EQ(abc.strpos(txString("B"), false), 1);
    // Empty text is found at 0, even in an empty string, whereas contains below counts it 0 times.
    EXPECT_EQ(abc.strpos(txString(""), true), 0);
    EXPECT_EQ(txString("").strpos(txString(""), true), 0);
    EXPECT_EQ(txString("").strpos(txString(""), false), 0);
    EXPECT_EQ(txString("").strpos(txString("a"), true), -1);
    // Matches do not overlap: they are taken at 0 and 2, where overlapping ones would make three.
    EXPECT_EQ(txString("aaaa").contains("aa"), 2);
    EXPECT_EQ(txString("aaaa").contains(""), 0);
    EXPECT_EQ(txString("a.b.c").contains('.'), 2);
    EXPECT_EQ(txString("").contains('.'), 0);

    bool ok = false;
    // Reading stops at the first character that does not fit, and the rest is ignored. ok reports
    // whether a number was found at all, and a failure has to overwrite the true left by this
    // call.
    EXPECT_FLOAT_EQ(txString("12abc").toFloat(&ok), 12.0f);
    EXPECT_TRUE(ok);
    EXPECT_FLOAT_EQ(txString("abc").toFloat(&ok), 0.0f);
    EXPECT_FALSE(ok);
    // The leading blank is skipped, the exponent is used and the x ends the number: 2.5 * 10 = 25.
    EXPECT_DOUBLE_EQ(txString(" 2.5e1x").toDouble(), 25.0);
    EXPECT_DOUBLE_EQ(txString("none").toDouble(), 0.0);
    EXPECT_TRUE(txString().isEmpty());
    EXPECT_STREQ(txString("zz").to_c_str(), "zz");
}

TEST(TxString, PositionsPastTheEndThrow) {
    txString s("abc");
    // Position 3, the length itself, would still be accepted; 4 is the first that throws.
    EXPECT_THROW(s.mid(4, 1), std::out_of_range);
    EXPECT_THROW(s.remove(4, 1), std::out_of_range);
    EXPECT_THROW(s.replace(4, 1, "x"), std::out_of_range);
}

TEST(TxString, NumbersIgnoreTheProcessLocale) {
    // setlocale returns null when the locale is not installed, and the test is then skipped.
    // German uses a decimal comma, so locale-dependent routines would write "0,5" and read "2.5"
    // as 2.
    if (!setlocale(LC_NUMERIC, "de_DE.UTF-8")) GTEST_SKIP() << "de_DE.UTF-8 locale not installed";
    txString s;
    s.setNum(0.5);
    EXPECT_EQ(s, "0.5");
    EXPECT_DOUBLE_EQ(txString("2.5").toDouble(), 2.5);
    EXPECT_FLOAT_EQ(txString("2.5").toFloat(), 2.5f);
    // The checks above use EXPECT, which carries on after a failure, so this reset is still
    // reached and later tests see the C locale.
    setlocale(LC_NUMERIC, "C");
}
