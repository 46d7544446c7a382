#include "txRegExp.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "txOutput.h"

// Program format: a sequence of nodes, each one byte of node code, a 32-bit
// offset to the next node (0 = none; counted backwards for BACK, forwards
// otherwise) and an operand. EXACTLY, ANYOF and ANYBUT carry a NUL-terminated
// string; BRANCH, STAR and PLUS have the node(s) that follow as operand.

namespace {

enum : unsigned char {
    END = 0,     // end of program: success
    BOL = 1,     // start of the text
    EOL = 2,     // end of the text
    ANY = 3,     // any one character
    ANYOF = 4,   // one character of the operand
    ANYBUT = 5,  // one character not in the operand
    BRANCH = 6,  // alternative: the operand, or else the next branch
    BACK = 7,    // closes a loop, points backwards
    EXACTLY = 8, // the operand string
    NOTHING = 9, // the empty text
    STAR = 10,   // the single-character operand node, 0 or more times
    PLUS = 11,   // the single-character operand node, 1 or more times
    OPEN = 20,   // OPEN + n: group n starts here
    CLOSE = 30,  // CLOSE + n: group n ends here
};

constexpr long kHeader = 1 + sizeof(std::int32_t);
// Offsets are 32-bit; a larger program is refused.
constexpr long kMaxProgram = INT32_MAX;
// The backtracking stack and the group marks live on the heap; beyond this
// many entries a match is abandoned with a message rather than exhausting
// memory.
constexpr std::size_t kMaxBacktrack = std::size_t(1) << 22;

// Flags of a parsed piece.
constexpr int WORST = 0;    // nothing known
constexpr int HASWIDTH = 1; // never matches the empty text
constexpr int SIMPLE = 2;   // one character: usable as STAR/PLUS operand
constexpr int SPSTART = 4;  // starts with a * or + piece

const char kMeta[] = "^$.[()|?+*\\";

inline bool isMult(char c) { return c == '*' || c == '+' || c == '?'; }

// Engine messages go to standard output, one per line.
void engineMessage(const char *text) {
    std::fputs(text, stdout);
    std::size_t n = std::strlen(text);
    if (n == 0 || text[n - 1] != '\n') std::fputc('\n', stdout);
    std::fflush(stdout);
}

// The largest count c with min <= c <= from after which nextch follows
// (any count when nextch is 0).
bool pickCount(const char *base, std::size_t from, std::size_t min, char nextch, std::size_t *out) {
    for (std::size_t c = from;; --c) {
        if (c < min) return false;
        if (nextch == '\0' || base[c] == nextch) {
            *out = c;
            return true;
        }
        if (c == 0) return false;
    }
}

} // namespace

txRegExp::txRegExp() = default;

txRegExp::txRegExp(const char *pattern) : patternText_(pattern ? pattern : "") {}

txRegExp::txRegExp(const txString &pattern) : patternText_(pattern) {}

txRegExp::~txRegExp() = default;

bool txRegExp::setPattern(const char *pattern) {
    if (!pattern) {
        compiled_ = false;
        return false;
    }
    patternText_ = pattern;
    return compile(pattern);
}

bool txRegExp::fail(const char *message) {
    engineMessage(message);
    failed_ = true;
    return false;
}

bool txRegExp::compile(const char *pattern) {
    compiled_ = false;
    program_.clear();
    firstChar_ = 0;
    anchored_ = false;
    must_ = nullptr;
    mustLength_ = 0;

    // First pass: check the syntax and count the program size.
    int flags = 0;
    parse_ = pattern;
    groups_ = 1;
    code_ = 0;
    size_ = 0;
    emit_ = false;
    failed_ = false;
    if (reg(false, &flags) < 0 || failed_) return false;
    if (size_ > kMaxProgram) return fail("regular expression too big");

    // Second pass: emit the program.
    program_.assign(static_cast<std::size_t>(size_), 0);
    parse_ = pattern;
    groups_ = 1;
    code_ = 0;
    emit_ = true;
    if (reg(false, &flags) < 0 || failed_ || code_ != size_) {
        program_.clear();
        if (!failed_) engineMessage("internal error: program size");
        return false;
    }
    parse_ = nullptr;

    // Pre-checks, for a single top-level alternative.
    long scan = 0;
    if (op(next(scan)) == END) {
        scan += kHeader;
        if (op(scan) == EXACTLY)
            firstChar_ = *operand(scan);
        else if (op(scan) == BOL)
            anchored_ = true;
        // A match that may start with a repetition is costly to try
        // everywhere: record the longest literal every match contains.
        if (flags & SPSTART) {
            const char *longest = nullptr;
            std::size_t len = 0;
            for (; scan >= 0; scan = next(scan)) {
                if (op(scan) == EXACTLY && std::strlen(operand(scan)) >= len) {
                    longest = operand(scan);
                    len = std::strlen(longest);
                }
            }
            must_ = longest;
            mustLength_ = len;
        }
    }
    compiled_ = true;
    return true;
}

// An expression: alternatives, each a BRANCH node, closed by END or by the
// group's CLOSE node, to which the last node of every alternative links.
long txRegExp::reg(bool paren, int *flagp) {
    *flagp = HASWIDTH;
    long ret = -1;
    int parno = 0;
    if (paren) {
        if (groups_ >= NSUBEXP) {
            char buf[64];
            std::snprintf(buf, sizeof buf, "Too many (). NSUBEXP is set to %d\n", NSUBEXP);
            fail(buf);
            return -1;
        }
        parno = groups_++;
        ret = node(OPEN + parno);
    }

    int flags = 0;
    long br = branch(&flags);
    if (br < 0) return -1;
    if (ret >= 0)
        tail(ret, br);
    else
        ret = br;
    if (!(flags & HASWIDTH)) *flagp &= ~HASWIDTH;
    *flagp |= flags & SPSTART;
    while (*parse_ == '|') {
        ++parse_;
        br = branch(&flags);
        if (br < 0) return -1;
        tail(ret, br);
        if (!(flags & HASWIDTH)) *flagp &= ~HASWIDTH;
        *flagp |= flags & SPSTART;
    }

    long ender = node(paren ? CLOSE + parno : END);
    tail(ret, ender);
    if (emit_)
        for (long b = ret; b >= 0; b = next(b)) opTail(b, ender);

    if (paren) {
        if (*parse_ != ')') {
            fail("unterminated ()");
            return -1;
        }
        ++parse_;
    } else if (*parse_ != '\0') {
        fail(*parse_ == ')' ? "unmatched ()" : "internal error: junk on end");
        return -1;
    }
    return ret;
}

// One alternative: a BRANCH node followed by its pieces.
long txRegExp::branch(int *flagp) {
    *flagp = WORST;
    long ret = node(BRANCH);
    long chain = -1;
    while (*parse_ != '\0' && *parse_ != '|' && *parse_ != ')') {
        int flags = 0;
        long latest = piece(&flags);
        if (latest < 0) return -1;
        *flagp |= flags & HASWIDTH;
        if (chain < 0)
            *flagp |= flags & SPSTART;
        else
            tail(chain, latest);
        chain = latest;
    }
    if (chain < 0) node(NOTHING);
    return ret;
}

// An atom with an optional repetition. A one-character atom is wrapped in a
// STAR or PLUS node; anything else is built from branches and a loop back.
long txRegExp::piece(int *flagp) {
    int flags = 0;
    long ret = atom(&flags);
    if (ret < 0) return -1;
    char o = *parse_;
    if (!isMult(o)) {
        *flagp = flags;
        return ret;
    }
    if (!(flags & HASWIDTH) && o != '?') {
        fail("*+ operand could be empty");
        return -1;
    }
    *flagp = (o != '+') ? (WORST | SPSTART) : (WORST | HASWIDTH);

    if (o == '*' && (flags & SIMPLE)) {
        insert(STAR, ret);
    } else if (o == '*') {
        // (atom, back to the loop) or (nothing)
        insert(BRANCH, ret);
        opTail(ret, node(BACK));
        opTail(ret, ret);
        tail(ret, node(BRANCH));
        tail(ret, node(NOTHING));
    } else if (o == '+' && (flags & SIMPLE)) {
        insert(PLUS, ret);
    } else if (o == '+') {
        // atom, then (back to the atom) or (nothing)
        long nx = node(BRANCH);
        tail(ret, nx);
        tail(node(BACK), ret);
        tail(nx, node(BRANCH));
        tail(ret, node(NOTHING));
    } else {
        // (atom) or (nothing)
        insert(BRANCH, ret);
        tail(ret, node(BRANCH));
        long nx = node(NOTHING);
        tail(ret, nx);
        opTail(ret, nx);
    }
    ++parse_;
    if (isMult(*parse_)) {
        fail("nested *?+");
        return -1;
    }
    return ret;
}

long txRegExp::atom(int *flagp) {
    *flagp = WORST;
    long ret = -1;
    switch (*parse_++) {
    case '^':
        ret = node(BOL);
        break;
    case '$':
        ret = node(EOL);
        break;
    case '.':
        ret = node(ANY);
        *flagp |= HASWIDTH | SIMPLE;
        break;
    case '[': {
        if (*parse_ == '^') {
            ret = node(ANYBUT);
            ++parse_;
        } else {
            ret = node(ANYOF);
        }
        if (*parse_ == ']' || *parse_ == '-') emitByte(static_cast<unsigned char>(*parse_++));
        while (*parse_ != '\0' && *parse_ != ']') {
            if (*parse_ == '-') {
                ++parse_;
                if (*parse_ == ']' || *parse_ == '\0') {
                    emitByte('-');
                } else {
                    // The character before the "-" is already a member.
                    int from = static_cast<unsigned char>(parse_[-2]) + 1;
                    int to = static_cast<unsigned char>(*parse_);
                    if (from > to + 1) {
                        fail("invalid [] range");
                        return -1;
                    }
                    for (; from <= to; ++from) emitByte(static_cast<unsigned char>(from));
                    ++parse_;
                }
            } else {
                emitByte(static_cast<unsigned char>(*parse_++));
            }
        }
        emitByte(0);
        if (*parse_ != ']') {
            fail("unmatched []");
            return -1;
        }
        ++parse_;
        *flagp |= HASWIDTH | SIMPLE;
        break;
    }
    case '(': {
        int flags = 0;
        ret = reg(true, &flags);
        if (ret < 0) return -1;
        *flagp |= flags & (HASWIDTH | SPSTART);
        break;
    }
    case '\0':
    case '|':
    case ')':
        // The callers stop at these characters.
        --parse_;
        fail("internal error: \\0|) unexpected");
        return -1;
    case '?':
    case '+':
    case '*':
        fail("?+* follows nothing");
        return -1;
    case '\\':
        if (*parse_ == '\0') {
            fail("trailing \\");
            return -1;
        }
        ret = node(EXACTLY);
        emitByte(static_cast<unsigned char>(*parse_++));
        emitByte(0);
        *flagp |= HASWIDTH | SIMPLE;
        break;
    default: {
        // A run of ordinary characters; before a repetition operator the
        // last one is left for the operator.
        --parse_;
        std::size_t len = std::strcspn(parse_, kMeta);
        if (len == 0) {
            fail("internal error: strcspn 0");
            return -1;
        }
        if (len > 1 && isMult(parse_[len])) --len;
        *flagp |= HASWIDTH;
        if (len == 1) *flagp |= SIMPLE;
        ret = node(EXACTLY);
        while (len--) emitByte(static_cast<unsigned char>(*parse_++));
        emitByte(0);
        break;
    }
    }
    return ret;
}

// In the counting pass the emitters only add to the size; node references
// are then 0 (and -1 still means failure).
long txRegExp::node(int code) {
    if (!emit_) {
        size_ += kHeader;
        return 0;
    }
    long ret = code_;
    if (code_ + kHeader > size_) {
        fail("internal error: program overflow");
        return -1;
    }
    program_[static_cast<std::size_t>(code_)] = static_cast<unsigned char>(code);
    std::memset(&program_[static_cast<std::size_t>(code_ + 1)], 0, kHeader - 1);
    code_ += kHeader;
    return ret;
}

void txRegExp::emitByte(unsigned char b) {
    if (!emit_) {
        ++size_;
        return;
    }
    if (code_ >= size_) {
        fail("internal error: program overflow");
        return;
    }
    program_[static_cast<std::size_t>(code_++)] = b;
}

// Inserts a node in front of the operand at opnd, moving it up.
void txRegExp::insert(int code, long opnd) {
    if (!emit_) {
        size_ += kHeader;
        return;
    }
    if (opnd < 0 || code_ + kHeader > size_) {
        fail("internal error: program overflow");
        return;
    }
    unsigned char *base = program_.data();
    std::memmove(base + opnd + kHeader, base + opnd, static_cast<std::size_t>(code_ - opnd));
    code_ += kHeader;
    base[opnd] = static_cast<unsigned char>(code);
    std::memset(base + opnd + 1, 0, kHeader - 1);
}

// Links the last node of the chain that starts at p to val.
void txRegExp::tail(long p, long val) {
    if (!emit_ || p < 0 || val < 0) return;
    long scan = p;
    for (long t = next(scan); t >= 0; t = next(scan)) scan = t;
    long offset = (op(scan) == BACK) ? scan - val : val - scan;
    std::int32_t off = static_cast<std::int32_t>(offset);
    std::memcpy(&program_[static_cast<std::size_t>(scan + 1)], &off, sizeof off);
}

// tail() on the operand of a BRANCH node; nothing for other nodes.
void txRegExp::opTail(long p, long val) {
    if (!emit_ || p < 0 || op(p) != BRANCH) return;
    tail(p + kHeader, val);
}

long txRegExp::next(long p) const {
    std::int32_t off;
    std::memcpy(&off, &program_[static_cast<std::size_t>(p + 1)], sizeof off);
    if (off == 0) return -1;
    return op(p) == BACK ? p - off : p + off;
}

const char *txRegExp::operand(long p) const {
    return reinterpret_cast<const char *>(program_.data() + p + kHeader);
}

// How many times the single-character node p matches in a row from at.
std::size_t txRegExp::repeatCount(long p, const char *at) const {
    long o = p + kHeader;
    const char *opnd = operand(o);
    const char *s = at;
    switch (op(o)) {
    case ANY:
        return std::strlen(at);
    case EXACTLY:
        while (*s == *opnd) ++s;
        break;
    case ANYOF:
        while (*s != '\0' && std::strchr(opnd, *s)) ++s;
        break;
    case ANYBUT:
        while (*s != '\0' && !std::strchr(opnd, *s)) ++s;
        break;
    default:
        engineMessage("internal error: bad call of regrepeat");
        return 0;
    }
    return static_cast<std::size_t>(s - at);
}

// One try at position at. Backtracking uses an explicit stack of choice
// points instead of recursion, so that long texts cannot exhaust the
// thread's stack. Group positions follow the group marks of the successful
// path: the last time a group's open (close) node was passed.
bool txRegExp::tryAt(const char *at) {
    for (int i = 0; i < NSUBEXP; ++i) startp_[i] = endp_[i] = nullptr;
    choices_.clear();
    marks_.clear();

    const char *in = at;
    long scan = 0;
    for (;;) {
        if (scan < 0) {
            engineMessage("corrupted pointers");
            return false;
        }
        const int o = op(scan);
        const long nx = next(scan);
        bool ok = true;
        switch (o) {
        case END:
            for (std::size_t i = marks_.size(); i-- > 0;) {
                const GroupMark &m = marks_[i];
                if (m.code > OPEN && m.code < OPEN + NSUBEXP) {
                    if (!startp_[m.code - OPEN]) startp_[m.code - OPEN] = m.pos;
                } else if (!endp_[m.code - CLOSE]) {
                    endp_[m.code - CLOSE] = m.pos;
                }
            }
            startp_[0] = at;
            endp_[0] = in;
            return true;
        case BOL:
            ok = in == bol_;
            break;
        case EOL:
            ok = *in == '\0';
            break;
        case ANY:
            if (*in == '\0')
                ok = false;
            else
                ++in;
            break;
        case EXACTLY: {
            const char *s = operand(scan);
            if (*s != *in) {
                ok = false;
            } else {
                std::size_t len = std::strlen(s);
                if (len > 1 && std::strncmp(s, in, len) != 0)
                    ok = false;
                else
                    in += len;
            }
            break;
        }
        case ANYOF:
            if (*in == '\0' || !std::strchr(operand(scan), *in))
                ok = false;
            else
                ++in;
            break;
        case ANYBUT:
            if (*in == '\0' || std::strchr(operand(scan), *in))
                ok = false;
            else
                ++in;
            break;
        case NOTHING:
        case BACK:
            break;
        case BRANCH:
            // A lone alternative is simply followed; otherwise the next
            // alternative is kept to come back to.
            if (nx >= 0 && op(nx) == BRANCH) {
                if (choices_.size() >= kMaxBacktrack) {
                    engineMessage("regular expression too complex for this text");
                    aborted_ = true;
                    return false;
                }
                choices_.push_back({in, 0, static_cast<std::int32_t>(nx),
                                    static_cast<std::uint32_t>(marks_.size())});
            }
            scan += kHeader;
            continue;
        case STAR:
        case PLUS: {
            const char nextch = (nx >= 0 && op(nx) == EXACTLY) ? *operand(nx) : '\0';
            const std::size_t min = o == STAR ? 0 : 1;
            std::size_t c = 0;
            if (!pickCount(in, repeatCount(scan, in), min, nextch, &c)) {
                ok = false;
                break;
            }
            if (c > min) {
                if (choices_.size() >= kMaxBacktrack) {
                    engineMessage("regular expression too complex for this text");
                    aborted_ = true;
                    return false;
                }
                choices_.push_back({in, c, static_cast<std::int32_t>(scan),
                                    static_cast<std::uint32_t>(marks_.size())});
            }
            in += c;
            scan = nx;
            continue;
        }
        default:
            if ((o > OPEN && o < OPEN + NSUBEXP) || (o > CLOSE && o < CLOSE + NSUBEXP)) {
                if (marks_.size() >= kMaxBacktrack) {
                    engineMessage("regular expression too complex for this text");
                    aborted_ = true;
                    return false;
                }
                marks_.push_back({in, o});
                break;
            }
            engineMessage("regexp corruption");
            return false;
        }
        if (ok) {
            scan = nx;
            continue;
        }

        // Back to the latest choice point.
        for (;;) {
            if (choices_.empty()) return false;
            Choice &ch = choices_.back();
            marks_.resize(ch.logLength);
            const long at_node = ch.node;
            if (op(at_node) == BRANCH) {
                in = ch.pos;
                choices_.pop_back();
                const long alt = next(at_node);
                if (alt >= 0 && op(alt) == BRANCH)
                    choices_.push_back({in, 0, static_cast<std::int32_t>(alt),
                                        static_cast<std::uint32_t>(marks_.size())});
                scan = at_node + kHeader;
                break;
            }
            // A star or plus node: the next smaller usable count.
            const long rnx = next(at_node);
            const char nextch = (rnx >= 0 && op(rnx) == EXACTLY) ? *operand(rnx) : '\0';
            const std::size_t min = op(at_node) == STAR ? 0 : 1;
            std::size_t c = 0;
            const char *base = ch.pos;
            if (ch.count == 0 || !pickCount(base, ch.count - 1, min, nextch, &c)) {
                choices_.pop_back();
                continue;
            }
            if (c > min)
                ch.count = c;
            else
                choices_.pop_back();
            in = base + c;
            scan = rnx;
            break;
        }
    }
}

txint64 txRegExp::search(const char *text, std::size_t from) {
    aborted_ = false;
    if (must_ && !std::strstr(text + from, must_)) return -1;
    bol_ = text;
    const char *s = text + from;
    if (anchored_) return (from == 0 && tryAt(s)) ? 0 : -1;
    if (firstChar_ != '\0') {
        for (; (s = std::strchr(s, firstChar_)) != nullptr; ++s) {
            if (tryAt(s)) return s - text;
            if (aborted_) return -1;
        }
        return -1;
    }
    // Every position, the terminating NUL included.
    for (;; ++s) {
        if (tryAt(s)) return s - text;
        if (aborted_ || *s == '\0') return -1;
    }
}

txint64 txRegExp::match(const char *text) {
    matched_.reset();
    for (int i = 0; i < NSUBEXP; ++i) startp_[i] = endp_[i] = nullptr;
    if (!text) {
        engineMessage("NULL argument to regexec");
        return -1;
    }
    if (!compiled_) {
        engineMessage("No regular expression provided yet.");
        return -1;
    }
    txint64 pos = search(text, 0);
    if (pos < 0) {
        for (int i = 0; i < NSUBEXP; ++i) startp_[i] = endp_[i] = nullptr;
        return -1;
    }
    std::size_t len = static_cast<std::size_t>(endp_[0] - startp_[0]);
    matched_.reset(new char[len + 1]);
    std::memcpy(matched_.get(), startp_[0], len);
    matched_[len] = '\0';
    return pos;
}

std::unique_ptr<char[]> txRegExp::substitute(const char *source) const {
    if (!source || !matched_ || !startp_[0]) return nullptr;
    const std::size_t matchedLength = std::strlen(matched_.get());

    // Two passes over the template: count, then write.
    std::unique_ptr<char[]> result;
    char *dst = nullptr;
    std::size_t length = 0;
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1) {
            result.reset(new char[length + 1]);
            dst = result.get();
        }
        const char *src = source;
        while (char c = *src++) {
            int no = -1;
            if (c == '&') {
                no = 0;
            } else if (c == '\\' && *src >= '0' && *src <= '9') {
                no = *src++ - '0';
            }
            if (no < 0) {
                if (c == '\\' && (*src == '\\' || *src == '&')) c = *src++;
                if (pass == 0)
                    ++length;
                else
                    *dst++ = c;
                continue;
            }
            if (!startp_[no] || !endp_[no] || endp_[no] <= startp_[no]) continue;
            // Group texts come from the copy of the match.
            std::ptrdiff_t begin = startp_[no] - startp_[0];
            std::ptrdiff_t end = endp_[no] - startp_[0];
            if (begin < 0 || static_cast<std::size_t>(end) > matchedLength) continue;
            std::size_t n = static_cast<std::size_t>(end - begin);
            if (pass == 0) {
                length += n;
            } else {
                std::memcpy(dst, matched_.get() + begin, n);
                dst += n;
            }
        }
    }
    *dst = '\0';
    return result;
}

// Replaces the matches of a pattern from left to right. The search goes on
// after each inserted text and never rescans it, so a replacement that
// itself matches the pattern cannot loop; after an empty match one
// character of the text is kept before the next search. "^" matches only
// at the true start of the string. The output is built in one pass over the
// original text.
txString &txString::replace(const txRegExp &before, const txString &after) {
    txRegExp re;
    if (!re.setPattern(before.patternText().c_str())) return *this;
    try {
        const char *text = c_str();
        // Matching sees the text up to its first NUL byte.
        const std::size_t clen = std::strlen(text);
        txint64 pos = re.search(text, 0);
        if (pos < 0) return *this;
        std::string out;
        out.reserve(size() + after.size());
        std::size_t from = 0;
        while (pos >= 0) {
            const std::size_t p = static_cast<std::size_t>(pos);
            const std::size_t end = p + static_cast<std::size_t>(re.endp_[0] - re.startp_[0]);
            out.append(text + from, p - from);
            out.append(after);
            if (end == p) {
                if (p >= clen) {
                    from = p;
                    break;
                }
                out.push_back(text[p]);
                from = p + 1;
            } else {
                from = end;
            }
            pos = re.search(text, from);
        }
        out.append(data() + from, size() - from);
        assign(out);
    } catch (const std::exception &e) {
        tx_output(">>> %s\n", e.what());
        throw;
    }
    return *this;
}
