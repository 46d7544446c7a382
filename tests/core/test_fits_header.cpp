// FITS header cards of Fits arrays: lookup, getters, setters, insertion,
// world-coordinate getters and the structural cards, checked also against
// astropy and fitsverify.
#include <gtest/gtest.h>

#include <unistd.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Fits.h"
#include "console_sink.h"

namespace {

// Gives exactly 80 characters: longer text is cut, shorter text is filled with blanks.
std::string pad80(const std::string &s) {
    std::string c = s.substr(0, 80);
    c.resize(80, ' ');
    return c;
}

// Cards lie back to back without separators, so card n starts at byte n * 80. The index counts
// from 0 and must stay below headerLength / 80.
std::string cardAt(const Fits &f, txint64 index) {
    return std::string(f.headerText + index * 80, 80);
}

// findCard returns a pointer into headerText, so its distance from the start divided by 80 is the
// card number, from 0; -1 means the key is absent.
txint64 cardIndexOf(const Fits &f, const char *key) {
    const char *card = f.findCard(key);
    return card ? (card - f.headerText) / 80 : -1;
}

// Keys in card order, END included as the last. Blank cards are skipped, so a gap between cards
// does not show here and needs a check with cardAt.
std::vector<std::string> headerKeys(const Fits &f) {
    std::vector<std::string> keys;
    for (txint64 c = 0; c < f.headerLength / 80; ++c) {
        std::string key = cardAt(f, c).substr(0, 8);
        // For an all-blank key find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole
        // string is erased and the card is skipped below.
        key.erase(key.find_last_not_of(' ') + 1);
        if (key.empty()) continue;
        keys.push_back(key);
        if (key == "END") break;
    }
    return keys;
}

std::string header(const Fits &f) { return std::string(f.headerText, size_t(f.headerLength)); }

std::string tempPath(const char *name) {
    // The process number keeps test programs running at the same time from overwriting each
    // other's files.
    return std::string(::testing::TempDir()) + "/zz_c_" + std::to_string(getpid()) + "_" + name;
}

// Runs the tests' Python on a script; returns its standard output.
std::string runPython(const std::string &script) {
    const std::string path = tempPath("script.py");
    // The unnamed stream is closed at the end of this statement, so the script is completely on
    // disk before Python starts.
    std::ofstream(path) << script;
    // Error output is merged in, so that a traceback appears in the returned text and shows up in
    // the failed comparison.
    FILE *p = popen((ZZ_PYTHON3 " " + path + " 2>&1").c_str(), "r");
    std::string out;
    char buf[256];
    while (p && fgets(buf, sizeof buf, p)) out += buf;
    if (p) pclose(p);
    std::remove(path.c_str());
    return out;
}

// A FITS file of the header and zero data (zeros need no byte swapping).
void writeZeroFile(const Fits &f, const std::string &path) {
    std::ofstream out(path, std::ios::binary);
    out.write(f.headerText, f.headerLength);
    // The size comes from the array, not from the cards, so the header must already describe the
    // array. Example: 3 x 2 elements of 2 bytes are 12 bytes, padded to 2880.
    const txint64 bytes = f.elementCount * f.bytesPerPixel;
    const txint64 padded = (bytes + 2879) / 2880 * 2880;
    out << std::string(size_t(padded), '\0');
}

// ---- The fresh header and insertion -----------------------------------------------------

TEST(FitsHeader, FreshHeader) {
    Fits f;
    EXPECT_EQ(f.headerLength, 2880);
    // A length of exactly 2880 shows that a terminating zero follows the last card and that no
    // zero stands among the cards.
    EXPECT_EQ(std::strlen(f.headerText), 2880u);
    EXPECT_EQ(cardAt(f, 0), pad80("SIMPLE  =                    T"));
    // A block holds 36 cards, 2880 / 80, numbered 0 to 35; END sits in the last one, leaving 34
    // blank cards between it and SIMPLE.
    EXPECT_EQ(cardAt(f, 35), pad80("END"));
    for (int c = 1; c < 35; ++c) EXPECT_EQ(cardAt(f, c), std::string(80, ' '));
    int v = 42;
    EXPECT_FALSE(f.getIntKey("NAXIS", v));
    // A getter that finds no card leaves the caller's variable as it was.
    EXPECT_EQ(v, 42);
    ASSERT_TRUE(f.insertCard(pad80("FIRST   =                    1").c_str()));
    // Insertion takes the first blank card, directly after SIMPLE, not the place before END.
    EXPECT_EQ(cardIndexOf(f, "FIRST"), 1);
}

TEST(FitsHeader, InsertionFillsThenGrows) {
    Fits f;
    // 34 cards fill the numbers 1 to 34, everything between SIMPLE and END, without growing the
    // header.
    for (int i = 0; i < 34; ++i) {
        const std::string card = pad80("KEY" + std::to_string(i) + "    = " + std::to_string(i));
        ASSERT_TRUE(f.insertCard(card.c_str()));
        EXPECT_EQ(cardIndexOf(f, ("KEY" + std::to_string(i)).c_str()), i + 1);
    }
    EXPECT_EQ(f.headerLength, 2880);
    // With no blank card left, the header grows by one block to 72 cards: the new card takes
    // number 35, where END stood, and END moves to the last card, 71.
    ASSERT_TRUE(f.insertCard(pad80("LAST    = 35").c_str()));
    EXPECT_EQ(f.headerLength, 5760);
    EXPECT_EQ(std::strlen(f.headerText), 5760u);
    EXPECT_EQ(cardIndexOf(f, "LAST"), 35);
    EXPECT_EQ(cardAt(f, 71), pad80("END"));
    for (int c = 36; c < 71; ++c) EXPECT_EQ(cardAt(f, c), std::string(80, ' ')) << "card " << c + 1;
    // A short text is taken as a card padded with blanks.
    ASSERT_TRUE(f.insertCard("SHORT   = 1"));
    EXPECT_EQ(cardAt(f, 36), pad80("SHORT   = 1"));
    EXPECT_EQ(cardAt(f, 71), pad80("END"));
}

TEST(FitsHeader, DeletedCardIsReused) {
    Fits f;
    ASSERT_TRUE(f.setIntKey("AAA", 1));
    ASSERT_TRUE(f.setIntKey("BBB", 2));
    ASSERT_TRUE(f.setIntKey("CCC", 3));
    EXPECT_TRUE(f.deleteKey("BBB"));
    // The second call finds nothing to delete and says so.
    EXPECT_FALSE(f.deleteKey("BBB"));
    ASSERT_TRUE(f.setIntKey("DDD", 4));
    // The freed slot between AAA and CCC is the first blank card, so DDD lands there and not
    // behind CCC.
    EXPECT_EQ(cardIndexOf(f, "DDD"), 2);
    // Replacing a key keeps its place.
    ASSERT_TRUE(f.setIntKey("AAA", 5));
    EXPECT_EQ(cardIndexOf(f, "AAA"), 1);
}

// A new key goes after the structural cards and WCSAXES, even where a
// deleted structural card left a slot before them; a key the header holds
// keeps its place.
TEST(FitsHeader, NewKeysFollowTheStructuralCardsAndWcsaxes) {
    Fits f;
    // The cards land in order of the calls: BITPIX 1, NAXIS 2, NAXIS1 to NAXIS3 3 to 5, WCSAXES 6,
    // CRPIX2 7, CRVAL2 8. The two deletions then leave blanks at 5 and 7.
    ASSERT_TRUE(f.setIntKey("BITPIX", -32));
    ASSERT_TRUE(f.setIntKey("NAXIS", 3));
    ASSERT_TRUE(f.setIntKey("NAXIS1", 4));
    ASSERT_TRUE(f.setIntKey("NAXIS2", 5));
    ASSERT_TRUE(f.setIntKey("NAXIS3", 6));
    ASSERT_TRUE(f.setIntKey("WCSAXES", 3));
    ASSERT_TRUE(f.setFloatKey("CRPIX2", 1.5));
    ASSERT_TRUE(f.setFloatKey("CRVAL2", 7.0));
    ASSERT_TRUE(f.deleteKey("NAXIS3"));
    ASSERT_TRUE(f.deleteKey("CRPIX2"));
    ASSERT_TRUE(f.setFloatKey("CRPIX1", 2.5));
    EXPECT_EQ(cardIndexOf(f, "CRPIX1"), 7); // the slot CRPIX2 left, not NAXIS3's
    ASSERT_TRUE(f.setFloatKey("CRVAL2", 8.0));
    EXPECT_EQ(cardIndexOf(f, "CRVAL2"), 8);
    ASSERT_TRUE(f.setIntKey("NAXIS2", 9));
    EXPECT_EQ(cardIndexOf(f, "NAXIS2"), 4);
    ASSERT_TRUE(f.setStringKey("CTYPE1", "RA---TAN"));
    // Slot 7 is taken by now and slot 5 is passed over, as it lies before WCSAXES; the next blank
    // card is 9.
    EXPECT_EQ(cardIndexOf(f, "CTYPE1"), 9);
}

// ---- Getters: one table of cards -------------------------------------------------------------

struct GetCase {
    const char *card;
    const char *key;
    bool intOk;
    // What the variable must hold after the call, also when the call fails: 0 if the card has a
    // value that is no number, the old content if no value was found.
    int intValue;
    bool floatOk;
    double floatValue;
    bool stringOk;
    // Must be the empty string where stringOk is false, as a failed text lookup clears its result.
    const char *stringValue;
};

TEST(FitsHeader, GettersByTable) {
    // A number no card holds, so that a variable left alone can be told from one set to 0.
    const int untouched = 777;
    // The first quote stands in column 76, beyond column 70.
    std::string lateQuote = pad80("LATEQ   = abc");
    // Index 75 is column 76, counted from 1. The value is then the bare word abc, and the late
    // quotes do not make it a quoted text.
    lateQuote[75] = '\'';
    lateQuote[77] = '\'';
    // The integer getter reads the leading digits and stops at the point, ignoring an exponent:
    // 2.5 gives 2, 1.5D3 gives 1. Beyond the int range it gives the nearest limit. Keys match
    // whole, so NAXIS does not find NAXIS1. Text in quotes is no number, and an unclosed quote is
    // no text either.
    const std::vector<GetCase> cases = {
        {"BITPIX  =                  -32 / bits per pixel", "BITPIX", true, -32, true, -32, true,
         "-32"},
        {"CTYPE1  = 'INTEGER '           / type", "CTYPE1", false, 0, false, 0, true, "INTEGER "},
        {"LONGKEYW=                    5", "LONGKEYW", true, 5, true, 5, true, "5"},
        {"NAXIS1  =                  100", "NAXIS", false, untouched, false, untouched, false, ""},
        {"HALF    =                  2.5", "HALF", true, 2, true, 2.5, true, "2.5"},
        {"BIG     =           3000000000", "BIG", true, 2147483647, true, 3e9, true, "3000000000"},
        {"SMALL   =          -3000000000", "SMALL", true, -2147483647 - 1, true, -3e9, true,
         "-3000000000"},
        {"PLUS    =                  +12", "PLUS", true, 12, true, 12, true, "+12"},
        // A D exponent (as AIPS writes them) is an exponent: 1.5D3 is 1500.
        {"DEXP    =                1.5D3", "DEXP", true, 1, true, 1500, true, "1.5D3"},
        {"DEXPS   =    1.3550135501355D-08", "DEXPS", true, 1, true, 1.3550135501355e-08, true,
         "1.3550135501355D-08"},
        {"EEXP    =              -1.5E-3", "EEXP", true, -1, true, -1.5e-3, true, "-1.5E-3"},
        {"LOGIC   =                    T / flag", "LOGIC", false, 0, false, 0, true, "T"},
        {"EMPTY   =          / only a comment", "EMPTY", false, 0, false, 0, true, ""},
        {"NOCLOSE = 'abc", "NOCLOSE", false, 0, false, 0, false, ""},
        {"IRISH   = 'O''Brien'", "IRISH", false, 0, false, 0, true, "O'Brien"},
        {"HIERARCH ESO DET DIT = 1.5", "HIERARCH ESO DET DIT", true, 1, true, 1.5, true, "1.5"},
        {"KEYX  5 = 3", "KEYX", false, untouched, false, untouched, false, ""},
        {"COMMENT this = that", "COMMENT", false, untouched, false, untouched, false, ""},
        {"HISTORY no equals sign", "HISTORY", false, untouched, false, untouched, false, ""},
        {lateQuote.c_str(), "LATEQ", false, 0, false, 0, true, "abc"},
        {"DUP     =                    1", "DUP", true, 1, true, 1, true, "1"},
    };
    Fits f;
    // All cards share one header, so each lookup must also pick its card from among the others.
    for (const GetCase &c : cases) ASSERT_TRUE(f.insertCard(pad80(c.card).c_str())) << c.card;
    // A second DUP card behind the first: the table expects 1, so the first card with a key wins.
    ASSERT_TRUE(f.insertCard(pad80("DUP     =                    2").c_str()));
    for (const GetCase &c : cases) {
        SCOPED_TRACE(c.card);
        int i = untouched;
        EXPECT_EQ(f.getIntKey(c.key, i), c.intOk);
        EXPECT_EQ(i, c.intValue);
        double d = untouched;
        EXPECT_EQ(f.getFloatKey(c.key, d), c.floatOk);
        EXPECT_EQ(d, c.floatValue);
        // Filled beforehand to show that a failing text getter empties the string, whereas the
        // number getters leave their variable alone when there is no value.
        txString s = "previous";
        EXPECT_EQ(f.getStringKey(c.key, s), c.stringOk);
        EXPECT_EQ(s, c.stringValue);
        char buf[80];
        // The overload for a character array must agree with the one for txString in result and
        // text.
        EXPECT_EQ(f.getStringKey(c.key, buf), c.stringOk);
        EXPECT_STREQ(buf, c.stringValue);
    }
}

TEST(FitsHeader, NumberedGetters) {
    Fits f;
    ASSERT_TRUE(f.setIntKey("AX1", 4));
    ASSERT_TRUE(f.setIntKey("AX3", 6));
    ASSERT_TRUE(f.setStringKey("CTYPE2", "DEC--TAN"));
    int ints[3] = {9, 9, 9};
    // The call succeeds although AX2 is missing; its element is set to 0, not left at 9. The text
    // getter below gives an empty string in the same way.
    ASSERT_TRUE(f.getIntKeys("AX", ints, 3));
    EXPECT_EQ(ints[0], 4);
    EXPECT_EQ(ints[1], 0);
    EXPECT_EQ(ints[2], 6);
    txString texts[2] = {"x", "y"};
    ASSERT_TRUE(f.getStringKeys("CTYPE", texts, 2));
    EXPECT_EQ(texts[0], "");
    EXPECT_EQ(texts[1], "DEC--TAN");
    double reals[10];
    for (double &r : reals) r = -5;
    // A count of 10 is refused as a whole: AX1 and AX3 exist, yet not one element is written.
    EXPECT_FALSE(f.getFloatKeys("AX", reals, 10));
    for (double r : reals) EXPECT_EQ(r, -5);
}

// ---- Setters ------------------------------------------------------------------------------------

TEST(FitsHeader, SetterCardLayouts) {
    Fits f;
    ASSERT_TRUE(f.setIntKey("NAXIS1", 100, "length of axis 1"));
    // The value is right-aligned to end in column 30, and the comment follows after " / ".
    EXPECT_EQ(std::string(f.findCard("NAXIS1"), 80),
              pad80("NAXIS1  =                  100 / length of axis 1"));
    ASSERT_TRUE(f.setFloatKey("ONE", 1.0));
    // A whole real is written without a decimal point, so its card looks like that of an integer.
    EXPECT_EQ(std::string(f.findCard("ONE"), 80), pad80("ONE     =                    1"));
    // 18 characters is the longest text a setter takes: with its two quotes it fills columns 11 to
    // 30.
    const std::string text18 = "abcdefghijklmnopqr";
    ASSERT_TRUE(f.setStringKey("OBJECT", text18.c_str()));
    EXPECT_EQ(std::string(f.findCard("OBJECT"), 80), pad80("OBJECT  = '" + text18 + "' "));
    const std::string before = header(f);
    EXPECT_FALSE(f.setStringKey("OBJECT", (text18 + "s").c_str()));
    EXPECT_FALSE(f.setIntKey("NINECHARS", 1));
    EXPECT_FALSE(f.setFloatKey("NINECHARS", 1));
    // Refusal comes before any change: OBJECT still has its earlier text, and no card was added
    // for the nine-character key.
    EXPECT_EQ(header(f), before);

    const std::string comment60(60, 'c');
    ASSERT_TRUE(f.setIntKey("LONGCOM", 7, comment60.c_str()));
    // Key and "= " take 10 columns, the value 20 and " / " 3, which leaves 80 - 33 = 47 of the 60
    // comment characters.
    EXPECT_EQ(std::string(f.findCard("LONGCOM"), 80),
              pad80("LONGCOM =                    7 / " + std::string(47, 'c')));
    // A 22-character real keeps the value indicator "= " and runs past
    // column 30; with a full comment the card is cut at 80 characters.
    ASSERT_TRUE(f.setFloatKey("WIDE", -1.23456789012345e-300, comment60.c_str()));
    // 10 + 22 + 3 columns come before the comment, so 45 characters of it fit. The 47 written here
    // are cut by substr.
    EXPECT_EQ(std::string(f.findCard("WIDE"), 80),
              ("WIDE    = -1.23456789012345E-300 / " + std::string(47, 'c')).substr(0, 80));
    // A 21-character real too (a negative mantissa of 15 digits with a
    // two-digit exponent, as a scaled CD matrix term has).
    ASSERT_TRUE(f.setFloatKey("CD1_1", -1.0 / 30000.0));
    // 10 columns, 21 characters of value and a blank make the 32 compared. Were the value set in
    // the 21 columns after "=", it would swallow the blank of the value indicator.
    EXPECT_EQ(std::string(f.findCard("CD1_1"), 32), "CD1_1   = -3.33333333333333E-05 ");
    double back = 0;
    ASSERT_TRUE(f.getFloatKey("CD1_1", back));
    // Compared with the 15 digits on the card, not with -1/30000, whose further digits are lost in
    // writing.
    EXPECT_DOUBLE_EQ(back, -3.33333333333333e-05);
}

// The setters make only cards FITS readers take: a key of the characters
// A-Z, 0-9, "-" and "_", a text and a comment of printable ASCII; anything
// else is refused, the header unchanged, and cardRefusal says why, naming
// the key and the rule.
TEST(FitsHeader, SettersRefuseCardsFitsCannotHold) {
    // Accepted cards first: a key with "-", one with "_" and digits, and a comment with "~", the
    // last printable ASCII character.
    Fits f;
    ASSERT_TRUE(f.setStringKey("DATE-OBS", "2024-01-02"));
    ASSERT_TRUE(f.setIntKey("A_B-9", 1, "ASCII ~ comment"));
    const std::string before = header(f);
    struct Case {
        // A null text marks a case about the key alone, and the loop then tries all three setters;
        // with a text it calls setStringKey only.
        const char *key, *text, *comment, *reason;
    };
    // The reasons are compared word for word, so a change of wording in cardRefusal must be made
    // here too. The line feed in a key is shown as "?", which keeps the message on one line; the
    // refused number text has 19 characters.
    const Case cases[] = {
        {"OBJ'ECT", nullptr, nullptr, "the key name \"OBJ'ECT\" holds characters other than the A-Z, 0-9, - and _ of FITS keys"},
        {"A=B", nullptr, nullptr, "the key name \"A=B\" holds characters other than the A-Z, 0-9, - and _ of FITS keys"},
        {"object", nullptr, nullptr, "the key name \"object\" holds characters other than the A-Z, 0-9, - and _ of FITS keys"},
        {"TWO WORD", nullptr, nullptr, "the key name \"TWO WORD\" holds characters other than the A-Z, 0-9, - and _ of FITS keys"},
        {"LF\nKEY", nullptr, nullptr, "the key name \"LF?KEY\" holds characters other than the A-Z, 0-9, - and _ of FITS keys"},
        {"NINECHARS", nullptr, nullptr, "the key name \"NINECHARS\" is longer than 8 characters"},
        {"", nullptr, nullptr, "a key name is 1 to 8 characters, not empty"},
        {"OBJECT", "two\nlines", nullptr, "the text of OBJECT holds characters outside printable ASCII, which a FITS card cannot hold"},
        {"OBJECT", "caf\xc3\xa9", nullptr, "the text of OBJECT holds characters outside printable ASCII, which a FITS card cannot hold"},
        {"OBJECT", "0123456789012345678", nullptr, "the text of OBJECT is longer than 18 characters"},
        {"OBJECT", "fine", "tab\there", "the comment of OBJECT holds characters outside printable ASCII, which a FITS card cannot hold"},
    };
    for (const Case &c : cases) {
        // Called without an array: the check depends on the three texts alone, not on what a
        // header holds.
        EXPECT_EQ(Fits::cardRefusal(c.key, c.text, c.comment), c.reason) << c.key;
        if (c.text) {
            EXPECT_FALSE(f.setStringKey(c.key, c.text, c.comment)) << c.key;
        } else {
            EXPECT_FALSE(f.setIntKey(c.key, 1, c.comment)) << c.key;
            EXPECT_FALSE(f.setFloatKey(c.key, 1.5, c.comment)) << c.key;
            EXPECT_FALSE(f.setStringKey(c.key, "a", c.comment)) << c.key;
        }
    }
    // Not one of the refused calls may have touched the header, not even those for OBJECT, a key
    // that could have been added.
    EXPECT_EQ(header(f), before);
    // An empty reason means the card is accepted. Blank, both kinds of quotes, "/" and the
    // backslash are all allowed in a comment.
    EXPECT_EQ(Fits::cardRefusal("X", nullptr, "~ all of  !\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}"), "");
}

// "%21.15G": FITS allows only an upper-case exponent letter (fitsverify
// reports "lower-case exponent d or e is illegal").
TEST(FitsHeader, RealsMatchPrintfInTheCLocale) {
    // Includes a number of 18 digits, which is rounded to 15, a negative zero, and sizes that need
    // an exponent. Each is at most 20 characters long, so the blank after "=" remains.
    const double values[] = {1.0,   0.5,  -2.25, 1e-5, 0.1, 1.0 / 3.0, 123456789012345678.0,
                             1e300, -0.0, 1e21};
    Fits f;
    for (double v : values) {
        ASSERT_TRUE(f.setFloatKey("VALUE", v));
        char expected[40];
        std::snprintf(expected, sizeof expected, "=%21.15G ", v);
        // From column 9 on: "=", the 21 columns of the number and a blank are 23 characters.
        EXPECT_EQ(std::string(f.findCard("VALUE") + 8, 23), expected) << v;
        double back = 0;
        ASSERT_TRUE(f.getFloatKey("VALUE", back));
        // The tolerance is relative, to allow for the rounding to 15 digits. For -0.0 it is 0, so
        // the value read back must compare equal to zero.
        EXPECT_NEAR(back, v, 1e-14 * std::fabs(v));
    }
}

TEST(FitsHeader, QuotesRoundTrip) {
    Fits f;
    ASSERT_TRUE(f.setStringKey("OBJECT", "Barnard's"));
    // The quote is doubled on the card, as a single one would end the text; the getter turns the
    // pair back into one.
    EXPECT_EQ(std::string(f.findCard("OBJECT"), 80), pad80("OBJECT  = 'Barnard''s' "));
    txString s;
    ASSERT_TRUE(f.getStringKey("OBJECT", s));
    EXPECT_EQ(s, "Barnard's");
    // The limit counts the text before doubling.
    EXPECT_TRUE(f.setStringKey("QUOTES", "''''''''''''''''''"));
    ASSERT_TRUE(f.getStringKey("QUOTES", s));
    EXPECT_EQ(s, std::string(18, '\''));
}

TEST(FitsHeader, EverySetterNeedsEnd) {
    Fits f;
    ASSERT_TRUE(f.setIntKey("KEEP", 1));
    // In a header of one block END is card 35. It is blanked directly in the text, leaving the
    // rest of the header as it was.
    std::memset(f.headerText + 35 * 80, ' ', 80); // remove END
    const std::string before = header(f);
    const int ints[1] = {1};
    const double reals[1] = {1};
    const txString texts[1] = {"a"};
    // Must exist before the calls below, as it collects the messages they print.
    CapturedConsole console;
    EXPECT_FALSE(f.setIntKey("KEEP", 2));
    EXPECT_FALSE(f.setFloatKey("KEEP", 2));
    EXPECT_FALSE(f.setStringKey("KEEP", "b"));
    EXPECT_FALSE(f.setIntKeys("K", ints, 1));
    EXPECT_FALSE(f.setFloatKeys("K", reals, 1));
    EXPECT_FALSE(f.setStringKeys("K", texts, 1));
    EXPECT_FALSE(f.insertCard(pad80("NEW     = 1").c_str()));
    EXPECT_FALSE(f.updateHeader());
    // Replacing KEEP needs no new card, yet it is refused too: the check for END comes before the
    // search for the key.
    EXPECT_EQ(header(f), before);
    const QStringList texts_ = console.texts();
    // One message for each of the eight calls; a numbered setter must not repeat it for its
    // elements.
    ASSERT_EQ(texts_.size(), 8);
    for (const QString &t : texts_)
        EXPECT_EQ(t, "The FITS header does not contain the END keyword.");
}

TEST(FitsHeader, NumberedSettersDeleteTheRest) {
    Fits f;
    const double many[5] = {1, 2, 3, 4, 5};
    ASSERT_TRUE(f.setFloatKeys("CDELT", many, 5));
    // Leaves a gap after CDELT5, so the deletion below cannot stop at the first missing number but
    // must look as far as 9.
    ASSERT_TRUE(f.setFloatKey("CDELT9", 9));
    const double two[2] = {0.5, 0.25};
    ASSERT_TRUE(f.setFloatKeys("CDELT", two, 2));
    double d = 0;
    EXPECT_TRUE(f.getFloatKey("CDELT1", d));
    EXPECT_EQ(d, 0.5);
    EXPECT_TRUE(f.getFloatKey("CDELT2", d));
    EXPECT_EQ(d, 0.25);
    for (int i = 3; i <= 9; ++i)
        EXPECT_EQ(f.findCard(("CDELT" + std::to_string(i)).c_str()), nullptr) << i;
    // The array has five elements, so the count must be refused before the values are read.
    EXPECT_FALSE(f.setFloatKeys("CDELT", many, 10));
    const txString bad[1] = {"far too long for a text card"};
    // The numbered setter keeps the 18-character limit of the single one.
    EXPECT_FALSE(f.setStringKeys("TTYPE", bad, 1));
}

TEST(FitsHeader, NumbersIgnoreTheProcessLocale) {
    // Copied into a string because the text setlocale returns may be overwritten by the next call.
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    // This locale writes a decimal comma; a number formatted or parsed through it would give 0,5
    // or stop at the point.
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    Fits f;
    const bool set = f.setFloatKey("HALF", 0.5);
    double back = 0;
    const bool got = f.getFloatKey("HALF", back);
    // Restored before the assertions: a failing ASSERT leaves the test at once and the comma would
    // stay in force for the tests after it.
    std::setlocale(LC_NUMERIC, saved.c_str());
    ASSERT_TRUE(set);
    EXPECT_EQ(std::string(f.findCard("HALF"), 30), "HALF    =                  0.5");
    EXPECT_TRUE(got);
    EXPECT_EQ(back, 0.5);
}

// ---- Peers: astropy reads what the setters write, and the other way round
// ------------------------

TEST(FitsHeader, AstropyAgreesOnCards) {
    // Cards written here, read by astropy.
    Fits f;
    // create also writes the structural cards, which astropy needs to open the file.
    ASSERT_TRUE(f.create(3, 2, Fits::I2));
    ASSERT_TRUE(f.setStringKey("OBJECT", "Barnard's", "a star"));
    ASSERT_TRUE(f.setFloatKey("EXPTIME", 0.1));
    ASSERT_TRUE(f.setFloatKey("TINY", 1e-300));
    ASSERT_TRUE(f.setIntKey("NCOMBINE", -12));
    const std::string ours = tempPath("ours.fits");
    writeZeroFile(f, ours);
    const std::string out =
        runPython("from astropy.io import fits\n"
                  "h = fits.getheader('" +
                  ours +
                  "')\n"
                  "print(repr(h['OBJECT']), repr(h['EXPTIME']), repr(h['TINY']),"
                  " h['NCOMBINE'], h.comments['OBJECT'])\n");
    // Python's repr puts the text in double quotes because it contains an apostrophe. The shortest
    // forms 0.1 and 1e-300 show that the 15 digits on the card give back the same doubles.
    EXPECT_EQ(out, "\"Barnard's\" 0.1 1e-300 -12 a star\n");

    // A header written by astropy, read here.
    const std::string theirs = tempPath("theirs.fits");
    // numpy lists the slowest axis first: shape (2, 3) means NAXIS1 = 3 and NAXIS2 = 2. The output
    // is not looked at; if the script fails, the size check below stops the test.
    runPython("import numpy as np\nfrom astropy.io import fits\n"
              "h = fits.PrimaryHDU(np.zeros((2, 3), np.float32))\n"
              "h.header['OBJECT'] = \"O'Brien\"\nh.header['CDELT1'] = 1.5e-7\n"
              "h.writeto('" +
              theirs + "', overwrite=True)\n");
    std::ifstream in(theirs, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GE(bytes.size(), 2880u);
    Fits g;
    // Makes sure that headerText has room for one block before the bytes are copied over it. The
    // few cards astropy writes here, with END, fit in that block.
    ASSERT_TRUE(g.resizeHeader(2880));
    std::memcpy(g.headerText, bytes.data(), 2880);
    txString object;
    ASSERT_TRUE(g.getStringKey("OBJECT", object));
    EXPECT_EQ(object, "O'Brien");
    EXPECT_EQ(g.getCDELT(1), 1.5e-7);
    int bitpix = 0;
    EXPECT_TRUE(g.getIntKey("BITPIX", bitpix));
    EXPECT_EQ(bitpix, -32);
    std::remove(ours.c_str());
    std::remove(theirs.c_str());
}

// ---- World-coordinate getters
// ---------------------------------------------------------------------

TEST(FitsWcsKeys, Getters) {
    {
        Fits f;
        ASSERT_TRUE(f.create(4, 4, Fits::R4));
        ASSERT_TRUE(f.setFloatKey("CD1_1", 0.5));
        ASSERT_TRUE(f.setFloatKey("CDELT1", 2));
        // CD1_1 takes precedence over CDELT1, which says 2 here; axis 2 has neither card and gets
        // the default 1.
        EXPECT_EQ(f.getCDELT(1), 0.5);
        EXPECT_EQ(f.getCDELT(2), 1.0);
    }
    {
        Fits f;
        ASSERT_TRUE(f.create(4, 4, Fits::R4));
        ASSERT_TRUE(f.setFloatKey("CDELT1", 2));
        ASSERT_TRUE(f.setStringKey("CRPIX1", "middle"));
        // A card that is present but not a number gives 0; the default 1 is for a missing card, as
        // the next block shows.
        EXPECT_EQ(f.getCRPIX(1), 0.0);
        EXPECT_EQ(f.getCDELT(1), 2.0);
        EXPECT_TRUE(f.hasWcs());
    }
    {
        Fits f;
        ASSERT_TRUE(f.create(4, 4, 4, Fits::R4));
        for (int axis = 1; axis <= 3; ++axis) {
            EXPECT_EQ(f.getCRPIX(axis), 1.0);
            EXPECT_EQ(f.getCRVAL(axis), 1.0);
            EXPECT_EQ(f.getCDELT(axis), 1.0);
        }
        // The default values of 1 do not count as coordinates; hasWcs wants a card in the header.
        EXPECT_FALSE(f.hasWcs());
        // A non-numeric CDn_n without CDELTn gives 0.
        ASSERT_TRUE(f.setStringKey("CD3_3", "none"));
        EXPECT_EQ(f.getCDELT(3), 0.0);
        // The card counts by being there, even though its value is not a number.
        EXPECT_TRUE(f.hasWcs());
    }
    {
        Fits f;
        ASSERT_TRUE(f.create(4, 1, Fits::R4));
        ASSERT_TRUE(f.setFloatKey("CRVAL2", 5));
        // An array of 4 x 1 has one axis, so a card for axis 2 does not count until the reshape to
        // 2 x 2 gives the array a second one.
        EXPECT_FALSE(f.hasWcs());
        ASSERT_TRUE(f.reshape(2, 2));
        EXPECT_TRUE(f.hasWcs());
        ASSERT_TRUE(f.setFloatKey("CRVAL4", 5));
        ASSERT_TRUE(f.deleteKey("CRVAL2"));
        ASSERT_TRUE(f.reshape(2, 1, 2));
        EXPECT_FALSE(f.hasWcs()); // axes beyond the third are never looked at
    }
}

// ---- Structural cards
// ----------------------------------------------------------------------------

TEST(FitsUpdateHeader, StructuralCardsComeFirst) {
    Fits f;
    ASSERT_TRUE(f.create(4, 3, Fits::R4));
    ASSERT_TRUE(f.setFloatKey("CRPIX1", 2));
    ASSERT_TRUE(f.setStringKey("OBJECT", "NGC 1068"));
    // create alone writes the structural cards for its two axes, and the setters add their cards
    // behind them.
    ASSERT_EQ(headerKeys(f), (std::vector<std::string>{"SIMPLE", "BITPIX", "NAXIS", "NAXIS1",
                                                       "NAXIS2", "CRPIX1", "OBJECT", "END"}));
    // 4 x 3 and 2 x 3 x 2 are both 12 elements, so the data can stay while the shape changes. The
    // header follows with updateHeader.
    ASSERT_TRUE(f.reshape(2, 3, 2));
    ASSERT_TRUE(f.updateHeader());
    EXPECT_EQ(headerKeys(f),
              (std::vector<std::string>{"SIMPLE", "BITPIX", "NAXIS", "NAXIS1", "NAXIS2", "NAXIS3",
                                        "CRPIX1", "OBJECT", "END"}));
    // headerKeys skips blank cards, so the absence of gaps among the first six cards is checked
    // separately.
    for (int c = 0; c < 6; ++c) EXPECT_NE(cardAt(f, c), std::string(80, ' ')) << "card " << c + 1;
    EXPECT_EQ(cardAt(f, 3), pad80("NAXIS1  =                    2"));
    EXPECT_EQ(cardAt(f, 5), pad80("NAXIS3  =                    2"));

    // fitsverify accepts the result.
    const std::string path = tempPath("cube.fits");
    writeZeroFile(f, path);
    // fitsverify ends with status 0 when it finds no errors. The zero data are enough for it, as
    // their size must match the structural cards.
    EXPECT_EQ(std::system((ZZ_FITSVERIFY " -e -q " + path + " > /dev/null 2>&1").c_str()), 0);

    ASSERT_TRUE(f.reshape(12, 1));
    ASSERT_TRUE(f.updateHeader());
    // 12 x 1 counts as one axis, so NAXIS2 and NAXIS3 both go, not just the last of them.
    EXPECT_EQ(headerKeys(f), (std::vector<std::string>{"SIMPLE", "BITPIX", "NAXIS", "NAXIS1",
                                                       "CRPIX1", "OBJECT", "END"}));
    writeZeroFile(f, path);
    EXPECT_EQ(std::system((ZZ_FITSVERIFY " -e -q " + path + " > /dev/null 2>&1").c_str()), 0);

    // Scale 2 and zero 100: a value v is stored as (v - 100) / 2, and the header must carry both
    // numbers for readers to undo this.
    ASSERT_TRUE(f.setType(Fits::I2, 2, 100));
    ASSERT_TRUE(f.updateHeader());
    double s = 0, z = 0;
    EXPECT_TRUE(f.getFloatKey("BSCALE", s));
    EXPECT_TRUE(f.getFloatKey("BZERO", z));
    EXPECT_EQ(s, 2);
    EXPECT_EQ(z, 100);
    int bitpix = 0;
    EXPECT_TRUE(f.getIntKey("BITPIX", bitpix));
    EXPECT_EQ(bitpix, 16);
    ASSERT_TRUE(f.setType(Fits::R4));
    ASSERT_TRUE(f.updateHeader());
    // Real data hold the values themselves, so BSCALE and BZERO must go; a reader would otherwise
    // apply them a second time.
    EXPECT_EQ(f.findCard("BSCALE"), nullptr);
    EXPECT_EQ(f.findCard("BZERO"), nullptr);
    writeZeroFile(f, path);
    EXPECT_EQ(std::system((ZZ_FITSVERIFY " -e -q " + path + " > /dev/null 2>&1").c_str()), 0);
    std::remove(path.c_str());
}

TEST(FitsUpdateHeader, NaxisCardsOfAHeaderFromElsewhere) {
    // Structural cards scattered and a NAXIS4 card: NAXIS4 no longer
    // describes the data and goes, the others are put in order.
    Fits f;
    ASSERT_TRUE(f.create(5, 5, Fits::R4));
    // Throws away the cards create wrote, so that the setters below can build a header out of
    // order that contradicts the 5 x 5 array.
    f.newHeader();
    ASSERT_TRUE(f.setStringKey("OBJECT", "x"));
    ASSERT_TRUE(f.setIntKey("NAXIS2", 9));
    ASSERT_TRUE(f.setIntKey("NAXIS4", 1));
    ASSERT_TRUE(f.setIntKey("NAXIS", 4));
    ASSERT_TRUE(f.setIntKey("BITPIX", 8));
    ASSERT_TRUE(f.updateHeader());
    // NAXIS1 was not set above and is added, and OBJECT, set first, ends up behind the structural
    // cards.
    EXPECT_EQ(headerKeys(f), (std::vector<std::string>{"SIMPLE", "BITPIX", "NAXIS", "NAXIS1",
                                                       "NAXIS2", "OBJECT", "END"}));
    int v = 0;
    EXPECT_TRUE(f.getIntKey("NAXIS2", v));
    // The array decides, not the old card: NAXIS2 goes from 9 to 5, and BITPIX below from 8 to
    // -32.
    EXPECT_EQ(v, 5);
    EXPECT_TRUE(f.getIntKey("BITPIX", v));
    EXPECT_EQ(v, -32);
}

} // namespace

// Texts continued over CONTINUE cards (FITS 4.0, 4.2.1.2) are read whole;
// reals without a leading digit are numbers (4.2.4).
TEST(FitsHeader, ContinuedTextsAndDigitlessReals) {
    struct Case {
        // Inserted in this order into an empty header, so they stand one directly after the other,
        // which a CONTINUE card depends on.
        std::vector<std::string> cards;
        const char *key;
        const char *text; // nullptr: no text
    } cases[] = {
        {{"TITLE   = 'Black Holes in Nearby&'", "CONTINUE  ' Dwarf Galaxies'"},
         "TITLE",
         "Black Holes in Nearby Dwarf Galaxies"},
        // Blanks after the "&" do not count; three cards in a row.
        {{"LONG    = 'one &  '", "CONTINUE  'two &'", "CONTINUE  'three' / comment"},
         "LONG",
         "one two three"},
        // Doubled quotes inside a continued part stand for one quote.
        {{"Q       = 'It''s &'", "CONTINUE  'Barnard''s'"}, "Q", "It's Barnard's"},
        // An "&" with no CONTINUE card after it is part of the text.
        {{"AMP     = 'R&D &'", "OTHER   = 'x'"}, "AMP", "R&D &"},
        // A CONTINUE card without a quoted text ends the value.
        {{"HALF    = 'part&'", "CONTINUE  no quote"}, "HALF", "part&"},
        {{"PLAIN   = 'INTEGER '"}, "PLAIN", "INTEGER "},
    };
    for (const Case &c : cases) {
        // A new header for each case keeps the CONTINUE cards of one text away from the next.
        Fits f;
        for (const std::string &card : c.cards) ASSERT_TRUE(f.insertCard(pad80(card).c_str()));
        txString text;
        ASSERT_TRUE(f.getStringKey(c.key, text)) << c.key;
        EXPECT_EQ(std::string(text), c.text) << c.key;
    }

    // The point may follow a sign or open the value, and both E and D exponents are covered: .5D1
    // is 0.5 * 10 = 5.
    const std::pair<const char *, double> reals[] = {
        {".1", 0.1}, {"-.5", -0.5}, {"+.5E3", 500.0}, {"-.25E-2", -0.0025}, {".5D1", 5.0}};
    for (auto [value, expected] : reals) {
        Fits f;
        ASSERT_TRUE(f.insertCard(pad80(std::string("CDELT1  = ") + value).c_str()));
        double v = 0;
        EXPECT_TRUE(f.getFloatKey("CDELT1", v)) << value;
        EXPECT_DOUBLE_EQ(v, expected) << value;
        int i = 7;
        // Bears on .1 and .5D1, which begin with the point: without a digit before it there is no
        // integer to read. For the signed values the second half is false, so the result of the
        // call does not matter.
        EXPECT_FALSE(f.getIntKey("CDELT1", i) && std::string(value)[0] == '.') << value;
    }
}
