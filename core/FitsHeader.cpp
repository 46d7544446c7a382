// FITS header cards of Fits arrays: the fresh header, keyword lookup, the
// getters and setters of integer, real and text cards, card insertion and
// deletion, the world-coordinate key getters and the synchronisation of the
// structural cards with the array.
//
// Numbers are printed and parsed with std::to_chars / std::from_chars, so
// the cards never depend on the process's numeric locale.
#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Fits.h"
#include "txNumeric.h"
#include "txOutput.h"

namespace {

constexpr int kCard = Fits::cardBytes;
const char kEndCard[] = "END     ";
const char kNoEndMessage[] = "The FITS header does not contain the END keyword.\n";

// A keyword to look for, measured once, so that a scan of the header does
// not take the key's length and search it for "=" again on every card.
// A key longer than a card or holding "=" is carried by no card.
struct CardKey {
    const char *key;
    size_t len;
    bool usable;
    // A key of up to 8 characters as the first bytes of an 8-byte word and
    // the mask of those bytes: the keyword field of a card is compared in
    // one step (a header scan asks this of every card).
    uint64_t word = 0, mask = 0;
    explicit CardKey(const char *k)
        : key(k), len(std::strlen(k)),
          usable(len <= size_t(kCard) && !std::memchr(k, '=', len)) {
        if (len <= 8) {
            unsigned char bytes[8] = {}, ones[8] = {};
            std::memcpy(bytes, k, len);
            std::memset(ones, 0xff, len);
            std::memcpy(&word, bytes, 8);
            std::memcpy(&mask, ones, 8);
        }
    }
    // The card starts with the full key and only blanks stand between it
    // and an "=" (usable keys only).
    bool on(const char *card) const {
        if (len <= 8) {
            uint64_t field;
            std::memcpy(&field, card, 8);
            if ((field & mask) != word) return false;
        } else if (std::memcmp(card, key, len) != 0) {
            return false;
        }
        for (size_t i = len; i < size_t(kCard); ++i) {
            if (card[i] == '=') return true;
            if (card[i] != ' ') return false;
        }
        return false;
    }
};

bool isBlankCard(const char *card) {
    for (int i = 0; i < kCard; ++i)
        if (card[i] != ' ') return false;
    return true;
}

// A card that FITS wants ahead of the others of its kind: BITPIX, NAXIS,
// NAXISn, PCOUNT, GCOUNT and WCSAXES.
bool leadingCard(const char *card) {
    static const CardKey bitpix("BITPIX"), naxis("NAXIS"), pcount("PCOUNT"), gcount("GCOUNT"),
        wcsaxes("WCSAXES");
    if (card[0] == 'N' && std::memcmp(card, "NAXIS", 5) == 0) {
        size_t i = 5;
        while (i < 8 && card[i] >= '0' && card[i] <= '9') ++i;
        while (i < 8 && card[i] == ' ') ++i;
        return i == 8 && card[8] == '=';
    }
    return bitpix.on(card) || naxis.on(card) || pcount.on(card) || gcount.on(card) ||
           wcsaxes.on(card);
}

// Position just after the card's first "=", or -1.
int valueStart(const char *card) {
    const void *eq = std::memchr(card, '=', kCard);
    return eq ? int(static_cast<const char *>(eq) - card) + 1 : -1;
}

int skipBlanks(const char *card, int pos) {
    while (pos < kCard && card[pos] == ' ') ++pos;
    return pos;
}

// Decimal integer at card[pos...]: optional sign, digits up to the first
// non-digit, clamped to 32 bits. False when no digit follows.
bool parseInt(const char *card, int pos, int &value) {
    pos = skipBlanks(card, pos);
    bool negative = false;
    if (pos < kCard && (card[pos] == '+' || card[pos] == '-')) {
        negative = card[pos] == '-';
        ++pos;
    }
    long long magnitude = 0;
    bool digits = false;
    while (pos < kCard && card[pos] >= '0' && card[pos] <= '9') {
        digits = true;
        if (magnitude <= 1LL << 32) magnitude = magnitude * 10 + (card[pos] - '0');
        ++pos;
    }
    long long v = negative ? -magnitude : magnitude;
    v = std::min<long long>(std::max<long long>(v, INT_MIN), INT_MAX);
    value = digits ? static_cast<int>(v) : 0;
    return digits;
}

// Decimal real at card[pos...]; an exponent letter other than E (such as
// the Fortran D) ends the number. False when no number could be read.
bool parseFloat(const char *card, int pos, double &value) {
    pos = skipBlanks(card, pos);
    const char *first = card + pos;
    const char *last = card + kCard;
    if (first < last && *first == '+') {
        ++first;
        if (first < last && (*first == '-' || *first == '+')) {
            value = 0.0;
            return false;
        }
    }
    // FITS reals may write their exponent with D (Fortran style, as AIPS
    // does): the number is read from a copy with E in its place.
    char number[kCard + 1];
    int length = 0;
    for (const char *c = first; c < last && length < kCard; ++c) {
        const char ch = *c;
        if (!((ch >= '0' && ch <= '9') || ch == '+' || ch == '-' || ch == '.' || ch == 'e' ||
              ch == 'E' || ch == 'd' || ch == 'D'))
            break;
        number[length++] = ch == 'd' || ch == 'D' ? 'E' : ch;
    }
    number[length] = '\0';
    first = number;
    last = number + length;
    double v = 0.0;
    const std::from_chars_result r = std::from_chars(first, last, v, std::chars_format::general);
    if (r.ec == std::errc()) {
        value = v;
        return true;
    }
    if (r.ec == std::errc::result_out_of_range) {
        // Too large or too small for a double: infinity or zero.
        const char *e = first;
        while (e < r.ptr && *e != 'e' && *e != 'E') ++e;
        const bool tiny = e + 1 < r.ptr && e[1] == '-';
        const bool negative = *first == '-';
        value = tiny ? (negative ? -0.0 : 0.0) : (negative ? -HUGE_VAL : HUGE_VAL);
        return true;
    }
    value = 0.0;
    return false;
}

// The text between the quote at card[quote] and the next single quote; a
// doubled quote inside the text stands for one quote. False (and an empty
// value) when the card has no closing quote.
bool quotedText(const char *card, int quote, txString &value) {
    value.clear();
    for (int i = quote + 1; i < kCard; ++i) {
        if (card[i] != '\'') {
            value += card[i];
        } else if (i + 1 < kCard && card[i + 1] == '\'') {
            value += '\'';
            ++i;
        } else {
            return true;
        }
    }
    value.clear();
    return false;
}

// Text value of a card that carries a keyword (see Fits::getStringKey).
bool parseString(const char *card, txString &value) {
    value.clear();
    const void *q = std::memchr(card, '\'', kCard);
    const int quote = q ? int(static_cast<const char *>(q) - card) : -1;
    if (quote >= 0 && quote < 70) return quotedText(card, quote, value);
    int pos = valueStart(card);
    if (pos < 0) return false;
    pos = skipBlanks(card, pos);
    while (pos < kCard && card[pos] != ' ' && card[pos] != '/') value += card[pos++];
    return true;
}

// The quoted text of a CONTINUE card (its quote in columns 11 to 80);
// false when the card holds none.
bool continuedText(const char *card, txString &value) {
    value.clear();
    const int quote = skipBlanks(card, 10);
    return quote < kCard && card[quote] == '\'' && quotedText(card, quote, value);
}

// The keyword padded with blanks to 8 characters.
std::string keywordField(const char *key) {
    std::string s(key);
    s.resize(8, ' ');
    return s;
}

// Appends "/ " and at most 47 characters of the comment, then pads or cuts
// the card to 80 characters.
void finishCard(std::string &card, const char *comment) {
    if (comment) {
        card += "/ ";
        card.append(comment, strnlen(comment, 47));
    }
    card.resize(kCard, ' ');
}

std::string rightAligned(const char *first, const char *last, size_t width) {
    const size_t n = size_t(last - first);
    std::string s(n < width ? width - n : 0, ' ');
    s.append(first, n);
    return s;
}

// "=%21i " for a 64-bit value.
std::string integerField(long long value) {
    char buf[32];
    const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, value);
    return "=" + rightAligned(buf, r.ptr, 21) + " ";
}

// "= %20.15G " in the "C" numeric locale: FITS allows only an upper-case E
// to introduce an exponent.
std::string realField(double value) {
    char buf[64];
    const std::to_chars_result r =
        std::to_chars(buf, buf + sizeof buf, realForText(value), std::chars_format::general, 15);
    for (char *c = buf; c < r.ptr; ++c)
        if (*c == 'e') *c = 'E';
    // "= " is the value indicator (columns 9 and 10); the value ends in
    // column 30, and a text longer than 20 characters runs on past it.
    return "= " + rightAligned(buf, r.ptr, 20) + " ";
}

bool printableAscii(const char *text) {
    for (const char *p = text; *p; ++p)
        if (*p < ' ' || *p > '~') return false;
    return true;
}

// The text as it can stand in a message: characters outside printable
// ASCII shown as "?".
std::string shown(const char *text) {
    std::string s(text);
    for (char &c : s)
        if (c < ' ' || c > '~') c = '?';
    return s;
}

bool validSetterKey(const char *key, const char *comment = nullptr) {
    return Fits::cardRefusal(key, nullptr, comment).empty();
}

// Stores a finished card for `key`: a key the header holds keeps the place
// of its first card (after card 1) and its later cards are blanked; a new
// key is inserted. A header without END is left unchanged.
bool storeCard(Fits &f, const char *key, const std::string &card) {
    const txint64 end = f.findEndCard();
    if (end < 0) {
        tx_output("%s", kNoEndMessage);
        return false;
    }
    const CardKey k(key);
    for (txint64 c = 1; c < end; ++c) {
        char *slot = f.headerText + c * kCard;
        if (!k.on(slot)) continue;
        std::memcpy(slot, card.data(), kCard);
        for (txint64 d = c + 1; d < end; ++d) {
            char *later = f.headerText + d * kCard;
            if (k.on(later)) std::memset(later, ' ', kCard);
        }
        if (k.on(f.headerText)) std::memset(f.headerText, ' ', kCard);
        return true;
    }
    f.deleteKey(key);
    return f.insertCard(card.c_str());
}

bool setInteger(Fits &f, const char *key, long long value, const char *comment) {
    if (!validSetterKey(key, comment)) return false;
    std::string card = keywordField(key) + integerField(value);
    finishCard(card, comment);
    return storeCard(f, key, card);
}

std::string numberedKey(const char *prefix, int i) {
    std::string key(prefix);
    key += char('0' + i);
    return key;
}

// prefix1 .. prefixN through set(key, index), prefix(N+1) .. prefix9
// deleted; false for N above 9 or at the first refused key.
template <typename Set> bool setNumbered(Fits &f, const char *prefix, int n, Set set) {
    if (n > 9) return false;
    for (int i = 1; i <= 9; ++i) {
        const std::string key = numberedKey(prefix, i);
        if (i <= n) {
            if (!set(key.c_str(), i - 1)) return false;
        } else {
            f.deleteKey(key.c_str());
        }
    }
    return true;
}

std::string axisKey(const char *prefix, int axis) {
    char buf[32];
    const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, axis);
    return std::string(prefix) + std::string(buf, r.ptr);
}

// The number that follows `prefix` in the keyword field of the card
// (1 to 999, as in NAXIS12 or PTYPE3), or 0 when the keyword is not the
// prefix followed by digits alone.
int numberAfter(const char *card, const char *prefix) {
    const size_t len = std::strlen(prefix);
    if (std::memcmp(card, prefix, len) != 0) return 0;
    int n = 0;
    size_t i = len;
    for (; i < 8 && card[i] >= '0' && card[i] <= '9'; ++i) n = n * 10 + (card[i] - '0');
    if (i == len) return 0;
    for (; i < 8; ++i)
        if (card[i] != ' ') return 0;
    return card[8] == '=' ? n : 0;
}

// Blanks the structural cards that no longer describe the array: NAXISn
// beyond the axis count (a 4-D file whose first cube was read), the
// random-groups keywords GROUPS, PTYPEn, PSCALn, PZEROn, and the PCOUNT and
// GCOUNT that came with GROUPS (the array is never random groups), and the
// CHECKSUM and DATASUM of the unit read. The first card becomes SIMPLE = T.
// (World-coordinate cards of axes beyond the axis count stay as they are;
// the writer declares those axes with WCSAXES.)
void dropStaleStructureCards(Fits &f, int axes) {
    const txint64 end = f.findEndCard();
    const bool groups = f.findCard("GROUPS") != nullptr;
    // The array's header describes a conforming primary array.
    txString simple;
    if (Fits::cardHasKey(f.headerText, "SIMPLE") && f.getStringKey("SIMPLE", simple) &&
        simple != "T") {
        std::memset(f.headerText, ' ', kCard);
        std::memcpy(f.headerText, "SIMPLE  =                    T", 30);
    }
    static const CardKey groupsKey("GROUPS"), checksumKey("CHECKSUM"), datasumKey("DATASUM"),
        pcountKey("PCOUNT"), gcountKey("GCOUNT");
    std::vector<txint64> stale;
    for (txint64 c = 1; c < end; ++c) {
        const char *card = f.headerText + c * kCard;
        if (numberAfter(card, "NAXIS") > axes || groupsKey.on(card) ||
            numberAfter(card, "PTYPE") > 0 || numberAfter(card, "PSCAL") > 0 ||
            numberAfter(card, "PZERO") > 0 ||
            // checksums of the unit read are no longer right
            checksumKey.on(card) || datasumKey.on(card) ||
            (groups && (pcountKey.on(card) || gcountKey.on(card))))
            stale.push_back(c);
    }
    // The header closes up over them.
    f.removeCards(std::move(stale));
}

// The first card carrying each of the `count` keys (all different;
// nullptr where none does), as findCard finds it for each key, in one pass
// over the header.
void firstCards(const Fits &f, const CardKey *keys, int count, const char **cards) {
    if (!f.headerText) return;
    // When every key starts with the same letter, a card starting with
    // another one carries none of them.
    char lead = count > 0 && keys[0].len > 0 ? keys[0].key[0] : '\0';
    for (int k = 1; k < count && lead; ++k)
        if (keys[k].len == 0 || keys[k].key[0] != lead) lead = '\0';
    const txint64 n = f.headerLength / kCard;
    int missing = count;
    for (txint64 c = 0; c < n && missing > 0; ++c) {
        const char *card = f.headerText + c * kCard;
        if (lead && card[0] != lead) continue;
        for (int k = 0; k < count; ++k)
            if (!cards[k] && keys[k].on(card)) {
                cards[k] = card;
                --missing;
                // A card carries one keyword only.
                break;
            }
    }
}

// The real value of a card as getFloatKey reads it (0 when it is not a
// number), or `absent` without a card.
double cardReal(const char *card, double absent) {
    double v = absent;
    if (card) parseFloat(card, valueStart(card), v);
    return v;
}

// An axis's increment from its CDn_n and CDELTn cards: a numeric CDn_n,
// else CDELTn when present; else 0 after a non-numeric CDn_n, and 1.0
// without either.
double increment(const char *cd, const char *cdelt) {
    double v = 1.0;
    if (cd && parseFloat(cd, valueStart(cd), v)) return v;
    if (cdelt) parseFloat(cdelt, valueStart(cdelt), v);
    return v;
}

// The axis numbers of a world-coordinate keyword: the prefix, the axis (and
// for CD and PC the second axis, for PV and PS the parameter number) and
// the letter of an alternate description.
struct worldKey {
    const char *prefix = nullptr;
    int axis = 0, second = 0; // second: -1 when the keyword has none
    bool matrix = false;      // CD and PC: both numbers are axes
    char alternate = 0;
};

// Reads a card's keyword field as a world-coordinate keyword whose numbers
// have 1 to maxDigits digits: CTYPEn .. CSYERn, CDi_j, PCi_j, PVi_m, PSi_m,
// each with an optional letter of an alternate description. False for
// other keywords and for cards without a value. Every header cut or
// renumbered passes all its cards through here, so it works on the card's
// characters in place.
bool readWorldKeyword(const char *card, int maxDigits, worldKey &k) {
    if (card[8] != '=' || (card[0] != 'C' && card[0] != 'P')) return false;
    int len = 8;
    while (len > 0 && card[len - 1] == ' ') --len;
    k.alternate = 0;
    if (card[len - 1] >= 'A' && card[len - 1] <= 'Z') k.alternate = card[--len];
    auto number = [&](int from, int to, int &n) {
        if (from >= to || to - from > maxDigits) return false;
        n = 0;
        for (int i = from; i < to; ++i) {
            if (card[i] < '0' || card[i] > '9') return false;
            n = n * 10 + (card[i] - '0');
        }
        return true;
    };
    static const char *const single[] = {"CTYPE", "CUNIT", "CRVAL", "CDELT", "CRPIX",
                                         "CROTA", "CNAME", "CRDER", "CSYER"};
    if (len >= 5)
        for (const char *prefix : single)
            if (std::memcmp(card, prefix, 5) == 0 && number(5, len, k.axis)) {
                k.prefix = prefix;
                k.second = -1;
                k.matrix = false;
                return true;
            }
    if (len < 2) return false;
    for (const char *prefix : {"CD", "PC", "PV", "PS"}) {
        if (card[0] != prefix[0] || card[1] != prefix[1]) continue;
        int bar = 2;
        while (bar < len && card[bar] != '_') ++bar;
        if (bar == len || !number(2, bar, k.axis) || !number(bar + 1, len, k.second)) return false;
        k.prefix = prefix;
        k.matrix = prefix[1] == 'D' || prefix[1] == 'C';
        return true;
    }
    return false;
}

// A world keyword whose numbers are 1 or 2 digits and name real axes (a
// matrix card both of its numbers).
bool parseWorldKey(const char *card, worldKey &k) {
    return readWorldKeyword(card, 2, k) && k.axis > 0 && (k.second > 0 || !k.matrix);
}

} // namespace

// The axis index of a world-coordinate card (CTYPE3, CRPIX2A: the index; a
// matrix or parameter card CD1_3, PC2_1, PV3_1: the larger axis index, the
// parameter number of PV and PS not counted), or 0 for other cards.
int worldCardAxis(const char *card) {
    worldKey k;
    if (!readWorldKeyword(card, 8, k)) return 0;
    return k.matrix ? std::max(k.axis, k.second) : k.axis;
}

namespace {

// A celestial axis whose partner is gone becomes a linear axis (see
// renumberWorldAxes), description by description (the primary one and
// those of the letters A to Z).
void linearizeLoneCelestialAxes(Fits &f) {
    struct axisType {
        int axis;
        char alternate;
        int kind;
        std::string system;
    };
    std::vector<axisType> types;
    const txint64 end = f.findEndCard();
    worldKey k;
    for (txint64 c = 1; c < end; ++c) {
        const char *card = f.headerText + c * kCard;
        if (card[0] != 'C' || !parseWorldKey(card, k) || std::strcmp(k.prefix, "CTYPE") != 0)
            continue;
        const std::string key(card, 8);
        txString ctype;
        if (!f.getStringKey(key.substr(0, key.find(' ')).c_str(), ctype)) continue;
        axisType t{k.axis, k.alternate, 0, std::string()};
        t.kind = Fits::celestialAxisKind(ctype.c_str(), t.system);
        if (t.kind) types.push_back(t);
    }
    for (const axisType &t : types) {
        bool partner = false;
        for (const axisType &u : types)
            partner = partner || (u.alternate == t.alternate && u.system == t.system &&
                                  u.kind != t.kind);
        if (partner) continue;
        const std::string suffix = t.alternate ? std::string(1, t.alternate) : std::string();
        const std::string axis = std::to_string(t.axis);
        const std::string ctypeKey = "CTYPE" + axis + suffix, cunitKey = "CUNIT" + axis + suffix;
        txString ctype;
        f.getStringKey(ctypeKey.c_str(), ctype);
        std::string name(ctype.c_str(), std::min<size_t>(ctype.size(), 4));
        while (!name.empty() && (name.back() == '-' || name.back() == ' ')) name.pop_back();
        f.setStringKey(ctypeKey.c_str(), name.c_str());
        if (!f.findCard(cunitKey.c_str())) f.setStringKey(cunitKey.c_str(), "deg");
        f.removeKey(("CROTA" + axis + suffix).c_str());
        f.removeKey(("LONPOLE" + suffix).c_str());
        f.removeKey(("LATPOLE" + suffix).c_str());
        // The projection's parameters of the axis.
        std::vector<txint64> parameters;
        const txint64 last = f.findEndCard();
        for (txint64 c = 1; c < last; ++c) {
            const char *card = f.headerText + c * kCard;
            if (card[0] == 'P' && parseWorldKey(card, k) && !k.matrix && k.axis == t.axis &&
                k.alternate == t.alternate)
                parameters.push_back(c);
        }
        f.removeCards(std::move(parameters));
    }
}

} // namespace

void Fits::renumberWorldAxes(const int *newAxis, int n) {
    const txint64 end = findEndCard();
    if (end < 0 || n < 1) return;
    int removed = 0;
    for (int i = 0; i < n; ++i) removed += newAxis[i] == 0 ? 1 : 0;
    const auto renumbered = [&](int axis) {
        return axis <= n ? newAxis[axis - 1] : axis - removed;
    };
    worldKey k;
    bool wcsaxes = false;
    std::vector<txint64> gone;
    for (txint64 c = 1; c < end; ++c) {
        char *card = headerText + c * kCard;
        // Every world keyword starts with C or P.
        if (card[0] != 'C' && card[0] != 'P') {
            wcsaxes = wcsaxes || card[0] == 'W';
            continue;
        }
        if (!parseWorldKey(card, k)) continue;
        const int axis = renumbered(k.axis);
        const int second = k.matrix ? renumbered(k.second) : k.second;
        // prefix, axis [, "_" second] [, alternate]: the card goes when the
        // axis went or the keyword would not fit its 8 characters.
        char key[32];
        int length = 0;
        if (axis > 0 && (!k.matrix || second > 0)) {
            auto append = [&](int v) {
                char digits[12];
                int d = 0;
                do digits[d++] = static_cast<char>('0' + v % 10);
                while ((v /= 10) > 0);
                while (d > 0) key[length++] = digits[--d];
            };
            for (const char *p = k.prefix; *p; ++p) key[length++] = *p;
            append(axis);
            if (second >= 0) {
                key[length++] = '_';
                append(second);
            }
            if (k.alternate) key[length++] = k.alternate;
        }
        if (length == 0 || length > 8) {
            gone.push_back(c);
            continue;
        }
        std::memset(key + length, ' ', static_cast<size_t>(8 - length));
        std::memcpy(card, key, 8);
    }
    // The header closes up over the cards that went.
    removeCards(std::move(gone));
    const txint64 last = findEndCard();
    // WCSAXES (of every description) counts the axes that remain.
    for (txint64 c = 1; wcsaxes && c < last; ++c) {
        char *card = headerText + c * kCard;
        if (std::memcmp(card, "WCSAXES", 7) != 0 || card[8] != '=' ||
            !(card[7] == ' ' || (card[7] >= 'A' && card[7] <= 'Z')))
            continue;
        const std::string key(card, card[7] == ' ' ? 7 : 8);
        int declared = 0;
        if (!getIntKey(key.c_str(), declared) || declared < 1) continue;
        int gone = 0;
        for (int i = 1; i <= std::min(n, declared); ++i) gone += newAxis[i - 1] == 0 ? 1 : 0;
        if (gone > 0) setIntKey(key.c_str(), declared - gone);
    }
    if (removed > 0) linearizeLoneCelestialAxes(*this);
}

// ---- Header text --------------------------------------------------------------

void Fits::newHeader() {
    char *text =
        static_cast<char *>(std::realloc(headerText, static_cast<size_t>(headerBlockBytes + 1)));
    if (!text) {
        tx_output("%s\n", "Could not allocate enough memory");
        return;
    }
    headerText = text;
    headerLength = headerBlockBytes;
    std::memset(headerText, ' ', static_cast<size_t>(headerLength));
    std::memcpy(headerText, "SIMPLE  =                    T", 30);
    std::memcpy(headerText + 35 * kCard, "END", 3);
    headerText[headerLength] = '\0';
}

bool Fits::resizeHeader(txint64 length) {
    if (length < headerBlockBytes) length = headerBlockBytes;
    length = (length + headerBlockBytes - 1) / headerBlockBytes * headerBlockBytes;
    char *text = static_cast<char *>(std::realloc(headerText, static_cast<size_t>(length + 1)));
    if (!text) {
        tx_output("%s\n", "Could not allocate enough memory");
        return false;
    }
    const txint64 old = headerText ? headerLength : 0;
    headerText = text;
    if (length > old) std::memset(headerText + old, ' ', static_cast<size_t>(length - old));
    headerLength = length;
    headerText[headerLength] = '\0';
    return true;
}

bool Fits::cardHasKey(const char *card, const char *key) {
    const CardKey k(key);
    return k.usable && k.on(card);
}

const char *Fits::findCard(const char *key) const {
    const CardKey k(key);
    if (!headerText || !k.usable) return nullptr;
    const txint64 cards = headerLength / kCard;
    for (txint64 c = 0; c < cards; ++c)
        if (k.on(headerText + c * kCard)) return headerText + c * kCard;
    return nullptr;
}

txint64 Fits::findEndCard() const {
    if (!headerText) return -1;
    const txint64 cards = headerLength / kCard;
    uint64_t end;
    std::memcpy(&end, kEndCard, 8);
    for (txint64 c = 1; c < cards; ++c) {
        uint64_t field;
        std::memcpy(&field, headerText + c * kCard, 8);
        if (field == end) return c;
    }
    return -1;
}

// ---- Getters ----------------------------------------------------------------------

bool Fits::getIntKey(const char *key, int &value) const {
    const char *card = findCard(key);
    if (!card) return false;
    return parseInt(card, valueStart(card), value);
}

bool Fits::getInt64Key(const char *key, txint64 &value) const {
    const char *card = findCard(key);
    if (!card) return false;
    int pos = skipBlanks(card, std::max(valueStart(card), 0));
    bool negative = false;
    if (pos < kCard && (card[pos] == '+' || card[pos] == '-')) negative = card[pos++] == '-';
    // The magnitude is clamped to the range of the sign: -2^63 (the usual
    // BLANK of 64-bit data) is read exactly.
    const uint64_t kMax =
        static_cast<uint64_t>(std::numeric_limits<txint64>::max()) + (negative ? 1u : 0u);
    uint64_t magnitude = 0;
    bool digits = false;
    for (; pos < kCard && card[pos] >= '0' && card[pos] <= '9'; ++pos) {
        digits = true;
        const unsigned d = static_cast<unsigned>(card[pos] - '0');
        magnitude = magnitude > (kMax - d) / 10 ? kMax : magnitude * 10 + d;
    }
    value = !digits    ? 0
            : negative ? static_cast<txint64>(0 - magnitude)
                       : static_cast<txint64>(magnitude);
    return digits;
}

bool Fits::getFloatKey(const char *key, double &value) const {
    const char *card = findCard(key);
    if (!card) return false;
    return parseFloat(card, valueStart(card), value);
}

bool Fits::getStringKey(const char *key, txString &value) const {
    value.clear();
    const char *card = findCard(key);
    if (!card || !parseString(card, value)) return false;
    // A long text goes on in CONTINUE cards (FITS 4.0, 4.2.1.2): while the
    // part read ends with "&" (blanks after it not counting) and the next
    // card is a CONTINUE card with a quoted text, the "&" is dropped and
    // that text appended.
    const char *last = headerText + headerLength - kCard;
    for (const char *next = card + kCard; next <= last; next += kCard) {
        size_t end = value.size();
        while (end > 0 && value[end - 1] == ' ') --end;
        if (end == 0 || value[end - 1] != '&' || std::memcmp(next, "CONTINUE  ", 10) != 0) break;
        txString part;
        if (!continuedText(next, part)) break;
        value.resize(end - 1);
        value += part;
    }
    return true;
}

bool Fits::getStringKey(const char *key, char *value) const {
    txString text;
    const bool ok = getStringKey(key, text);
    const size_t n = std::min<size_t>(text.size(), kCard - 1);
    std::memcpy(value, text.data(), n);
    value[n] = '\0';
    return ok;
}

bool Fits::getIntKeys(const char *prefix, int *values, int n) const {
    if (n > 9) return false;
    for (int i = 1; i <= n; ++i) {
        values[i - 1] = 0;
        getIntKey(numberedKey(prefix, i).c_str(), values[i - 1]);
    }
    return true;
}

bool Fits::getFloatKeys(const char *prefix, double *values, int n) const {
    if (n > 9) return false;
    for (int i = 1; i <= n; ++i) {
        values[i - 1] = 0.0;
        getFloatKey(numberedKey(prefix, i).c_str(), values[i - 1]);
    }
    return true;
}

bool Fits::getStringKeys(const char *prefix, txString *values, int n) const {
    if (n > 9) return false;
    for (int i = 1; i <= n; ++i)
        if (!getStringKey(numberedKey(prefix, i).c_str(), values[i - 1])) values[i - 1].clear();
    return true;
}

// ---- Deleting and inserting cards -----------------------------------------------------

bool Fits::deleteKey(const char *key) {
    if (!headerText) return false;
    const CardKey k(key);
    if (!k.usable) return false;
    bool found = false;
    const txint64 cards = headerLength / kCard;
    for (txint64 c = 0; c < cards; ++c) {
        char *card = headerText + c * kCard;
        if (k.on(card)) {
            std::memset(card, ' ', kCard);
            found = true;
        }
    }
    return found;
}

bool Fits::removeKey(const char *key) {
    if (!headerText) return false;
    const CardKey k(key);
    if (!k.usable) return false;
    std::vector<txint64> gone;
    const txint64 cards = headerLength / kCard;
    for (txint64 c = 1; c < cards; ++c)
        if (k.on(headerText + c * kCard)) gone.push_back(c);
    if (gone.empty()) return false;
    removeCards(std::move(gone));
    return true;
}

void Fits::removeCards(std::vector<txint64> cards) {
    const txint64 end = findEndCard();
    if (end < 0 || cards.empty()) return;
    std::sort(cards.begin(), cards.end());
    // Cards move up over the removed ones, END with them; the cards freed at
    // the end become blanks.
    txint64 to = 1;
    size_t next = 0;
    for (txint64 c = 1; c <= end; ++c) {
        while (next < cards.size() && cards[next] < c) ++next;
        if (c < end && next < cards.size() && cards[next] == c) continue;
        if (to != c) std::memcpy(headerText + to * kCard, headerText + c * kCard, kCard);
        ++to;
    }
    std::memset(headerText + to * kCard, ' ', static_cast<size_t>((end + 1 - to) * kCard));
}

bool Fits::insertCard(const char *card) {
    const txint64 end = findEndCard();
    if (end < 0) {
        tx_output("%s", kNoEndMessage);
        return false;
    }
    char text[kCard];
    const size_t n = strnlen(card, kCard);
    std::memcpy(text, card, n);
    std::memset(text + n, ' ', kCard - n);

    // A new card goes after the structural cards and WCSAXES (FITS wants
    // WCSAXES before every other world-coordinate card): the first blank
    // card after the last of them receives it.
    txint64 from = 1;
    for (txint64 c = 1; c < end; ++c)
        if (leadingCard(headerText + c * kCard)) from = c + 1;
    for (txint64 c = from; c < end; ++c) {
        char *slot = headerText + c * kCard;
        if (isBlankCard(slot)) {
            std::memcpy(slot, text, kCard);
            return true;
        }
    }
    // The card takes END's place; END moves to the next card, or, when it
    // was the last card, to the last card of one more block.
    txint64 newEnd = end + 1;
    if (newEnd * kCard >= headerLength) {
        if (!resizeHeader(headerLength + headerBlockBytes)) return false;
        newEnd = headerLength / kCard - 1;
    }
    std::memcpy(headerText + end * kCard, text, kCard);
    std::memset(headerText + newEnd * kCard, ' ', kCard);
    std::memcpy(headerText + newEnd * kCard, kEndCard, 8);
    return true;
}

// ---- Setters ---------------------------------------------------------------------------

std::string Fits::cardRefusal(const char *key, const char *text, const char *comment) {
    if (!key || !*key) return "a key name is 1 to 8 characters, not empty";
    const std::string name = "\"" + shown(key) + "\"";
    if (std::strlen(key) > 8) return "the key name " + name + " is longer than 8 characters";
    for (const char *p = key; *p; ++p)
        if (!((*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9') || *p == '-' || *p == '_'))
            return "the key name " + name +
                   " holds characters other than the A-Z, 0-9, - and _ of FITS keys";
    if (text && !printableAscii(text))
        return "the text of " + std::string(key) +
               " holds characters outside printable ASCII, which a FITS card cannot hold";
    if (text && std::strlen(text) > 18)
        return "the text of " + std::string(key) + " is longer than 18 characters";
    if (comment && !printableAscii(comment))
        return "the comment of " + std::string(key) +
               " holds characters outside printable ASCII, which a FITS card cannot hold";
    return std::string();
}

bool Fits::setIntKey(const char *key, int value, const char *comment) {
    return setInteger(*this, key, value, comment);
}

bool Fits::setFloatKey(const char *key, double value, const char *comment) {
    if (!validSetterKey(key, comment)) return false;
    std::string card = keywordField(key) + realField(value);
    finishCard(card, comment);
    return storeCard(*this, key, card);
}

bool Fits::setStringKey(const char *key, const char *value, const char *comment) {
    if (!value || !cardRefusal(key, value, comment).empty()) return false;
    // Quotes inside the text are doubled, as FITS requires.
    std::string card = keywordField(key) + "= '";
    for (const char *p = value; *p; ++p) {
        card += *p;
        if (*p == '\'') card += '\'';
    }
    card += "' ";
    finishCard(card, comment);
    return storeCard(*this, key, card);
}

bool Fits::setIntKeys(const char *prefix, const int *values, int n) {
    return setNumbered(*this, prefix, n,
                       [&](const char *key, int i) { return setIntKey(key, values[i]); });
}

bool Fits::setFloatKeys(const char *prefix, const double *values, int n) {
    return setNumbered(*this, prefix, n,
                       [&](const char *key, int i) { return setFloatKey(key, values[i]); });
}

bool Fits::setStringKeys(const char *prefix, const txString *values, int n) {
    return setNumbered(*this, prefix, n, [&](const char *key, int i) {
        return setStringKey(key, values[i].c_str());
    });
}

// ---- World-coordinate keys -----------------------------------------------------------

double Fits::getCRPIX(int axis) const {
    return cardReal(findCard(axisKey("CRPIX", axis).c_str()), 1.0);
}

double Fits::getCRVAL(int axis) const {
    return cardReal(findCard(axisKey("CRVAL", axis).c_str()), 1.0);
}

double Fits::getCDELT(int axis) const {
    const std::string n = axisKey("", axis);
    return increment(findCard(("CD" + n + "_" + n).c_str()), findCard(("CDELT" + n).c_str()));
}

bool Fits::hasWcs() const { return (wcsAxisMask() & countedAxesMask()) != 0; }

int Fits::countedAxesMask() const {
    const int axes = static_cast<int>(std::min<txint64>(std::max<txint64>(naxis[0], 1), 3));
    return (1 << axes) - 1;
}

int Fits::wcsAxisMask() const {
    // The four keys of each axis, axis by axis, looked up in one pass over
    // the header (every array cut out of another asks this).
    static const CardKey keys[12] = {
        CardKey("CRPIX1"), CardKey("CRVAL1"), CardKey("CD1_1"), CardKey("CDELT1"),
        CardKey("CRPIX2"), CardKey("CRVAL2"), CardKey("CD2_2"), CardKey("CDELT2"),
        CardKey("CRPIX3"), CardKey("CRVAL3"), CardKey("CD3_3"), CardKey("CDELT3")};
    const char *cards[12] = {};
    firstCards(*this, keys, 12, cards);
    int mask = 0;
    for (int axis = 0; axis < 3; ++axis) {
        const char *const *c = cards + 4 * axis;
        if (cardReal(c[0], 1.0) != 1.0 || cardReal(c[1], 1.0) != 1.0 ||
            increment(c[2], c[3]) != 1.0)
            mask |= 1 << axis;
    }
    return mask;
}

// ---- Structural cards ---------------------------------------------------------------------

bool Fits::updateHeader() {
    if (findEndCard() < 0) {
        tx_output("%s", kNoEndMessage);
        return false;
    }
    const int axes = static_cast<int>(std::min<txint64>(std::max<txint64>(naxis[0], 0), 3));
    bool ok = setIntKey("BITPIX", bitpix) && setIntKey("NAXIS", axes);
    for (int i = 1; i <= 3; ++i) {
        const std::string key = axisKey("NAXIS", i);
        if (i <= axes)
            ok = ok && setInteger(*this, key.c_str(), naxis[i], nullptr);
        else
            removeKey(key.c_str());
    }
    if (isIntegerType()) {
        ok = ok && setFloatKey("BSCALE", bscale) && setFloatKey("BZERO", bzero);
    } else {
        removeKey("BSCALE");
        removeKey("BZERO");
        // BLANK marks undefined integer elements; real data use NaN.
        removeKey("BLANK");
    }
    if (!ok) return false;
    dropStaleStructureCards(*this, axes);

    // FITS wants SIMPLE, BITPIX, NAXIS and NAXIS1..n as the first cards in
    // this order; the setters may have put them anywhere. Move them to the
    // front and keep every other card before END in its order.
    const txint64 end = findEndCard();
    std::vector<bool> used(static_cast<size_t>(end), false);
    std::vector<txint64> order;
    order.reserve(static_cast<size_t>(end));
    auto take = [&](const char *key) {
        const CardKey k(key);
        for (txint64 c = 0; c < end; ++c)
            if (!used[size_t(c)] && k.on(headerText + c * kCard)) {
                used[size_t(c)] = true;
                order.push_back(c);
                return;
            }
    };
    take("SIMPLE");
    if (order.empty()) {
        used[0] = true;
        order.push_back(0);
    }
    take("BITPIX");
    take("NAXIS");
    for (int i = 1; i <= axes; ++i) take(axisKey("NAXIS", i).c_str());
    // WCSAXES comes before every other world-coordinate card.
    take("WCSAXES");
    for (txint64 c = 0; c < end; ++c)
        if (!used[size_t(c)]) order.push_back(c);

    bool moved = false;
    for (size_t i = 0; i < order.size(); ++i) moved = moved || order[i] != txint64(i);
    if (moved) {
        std::string cards(headerText, static_cast<size_t>(end * kCard));
        for (size_t i = 0; i < order.size(); ++i)
            std::memcpy(headerText + i * kCard, cards.data() + order[i] * kCard, kCard);
    }
    return true;
}
