#pragma once
// txRegExp: a small regular-expression engine. A pattern is compiled into a
// program of nodes and matched against C strings by backtracking, with the
// whole match and up to nine parenthesised groups recorded.
//
// Syntax: alternatives separated by "|", pieces made of an atom and an
// optional "*", "+" or "?". Atoms: "^", "$", ".", "[set]", "[^set]",
// "(expression)", a backslash followed by any character (taken literally),
// and runs of ordinary characters. The characters ^$.[()|?+*\ are special.
//
// All messages of the engine (compile errors, matching without a pattern)
// go to the process's standard output, never to the console: callers learn
// of failures from the results.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "txString.h"
#include "txTypes.h"

class txRegExp {
public:
    // The whole match (0) and groups 1 to 9.
    static constexpr int NSUBEXP = 10;

    // An empty object: no pattern, not compiled.
    txRegExp();
    // Records the pattern text without compiling it. This lets a text stand
    // where a txRegExp is expected, as in the pattern form of
    // txString::replace, which compiles the text into an object of its own.
    txRegExp(const char *pattern);
    txRegExp(const txString &pattern);
    ~txRegExp();
    txRegExp(const txRegExp &) = delete;
    txRegExp &operator=(const txRegExp &) = delete;

    // Compiles the pattern and records its text. False for a null pattern
    // or a syntax error (message on standard output); a failed compile
    // leaves the object without a compiled expression.
    bool setPattern(const char *pattern);
    // The pattern text given to the constructor or the last setPattern.
    const txString &patternText() const { return patternText_; }
    bool isCompiled() const { return compiled_; }

    // 0-based position of the first match in text, or -1. On success the
    // group positions point into text and a copy of the matched text is kept.
    txint64 match(const char *text);

    // Group positions of the last successful match (index 0 to 9); null
    // when the group did not take part. Valid while the matched text lives.
    const char *startp(int i) const { return (i >= 0 && i < NSUBEXP) ? startp_[i] : nullptr; }
    const char *endp(int i) const { return (i >= 0 && i < NSUBEXP) ? endp_[i] : nullptr; }
    // The copy of the last matched text, or null.
    const char *matchedText() const { return matched_.get(); }

    // Builds a text from a template and the last match: "&" and "\0" stand
    // for the whole match, "\1" to "\9" for the groups, "\&" and "\\" for
    // the characters themselves. Null without a template or a last match.
    std::unique_ptr<char[]> substitute(const char *source) const;

private:
    friend class txString;

    // Searches text from position from on; "^" still means the start of
    // text. Sets the group positions but copies nothing. -1 when none.
    txint64 search(const char *text, std::size_t from);
    bool tryAt(const char *at);

    // Compiler.
    bool compile(const char *pattern);
    long reg(bool paren, int *flagp);
    long branch(int *flagp);
    long piece(int *flagp);
    long atom(int *flagp);
    long node(int op);
    void emitByte(unsigned char b);
    void insert(int op, long opnd);
    void tail(long p, long val);
    void opTail(long p, long val);
    bool fail(const char *message);

    // One point to come back to while matching: an untried alternative of a
    // branch, or a smaller count of a star or plus node.
    struct Choice {
        const char *pos;
        std::size_t count;
        std::int32_t node;
        std::uint32_t logLength;
    };
    // A group open or close node passed on the current path.
    struct GroupMark {
        const char *pos;
        int code;
    };

    // Program access.
    long next(long p) const;
    int op(long p) const { return program_[static_cast<std::size_t>(p)]; }
    const char *operand(long p) const;
    std::size_t repeatCount(long p, const char *at) const;

    bool compiled_ = false;
    txString patternText_;
    std::unique_ptr<char[]> matched_;
    const char *startp_[NSUBEXP] = {};
    const char *endp_[NSUBEXP] = {};
    char firstChar_ = 0;
    bool anchored_ = false;
    const char *must_ = nullptr;
    std::size_t mustLength_ = 0;
    std::vector<unsigned char> program_;

    // Compile state.
    const char *parse_ = nullptr;
    int groups_ = 0;
    long code_ = 0;
    long size_ = 0;
    bool emit_ = false;
    bool failed_ = false;

    // Match state: the start of the text, for "^"; the backtracking stack
    // and the group marks of the current path (kept to reuse their memory).
    const char *bol_ = nullptr;
    bool aborted_ = false;
    std::vector<Choice> choices_;
    std::vector<GroupMark> marks_;
};
