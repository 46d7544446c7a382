// Loops over plain numbers in translated Davave scripts.
//
// The grammar writes each loop as C++ text on the value class. Here that
// text is read once more: when the condition, the step and every statement
// of the body are built only from variables, numeric constants, + - * /,
// comparisons, && || ! and single-subscript element reads, the loop gets a
// second form in front of the general one, in which every variable is a
// C++ number (davaveNative.h). At run time each variable the loop reads or
// writes is taken as an integer or a real (one instantiation per
// combination), the form checks that no assignment changes a variable's
// kind, and runs; it writes the variables back when it ends. When it cannot
// run (a variable holds something else than a number, a kind would change,
// an array is not a plain numeric array) the general form runs from the
// condition; when an element read falls outside its array or an interrupt
// arrives, the variables are written back and the general form goes on at
// the statement reached (it jumps into the general loop's body), so that
// what is printed and left is the general form's.
#include "nativeLoop.h"

#include <cctype>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "codeGenerator.h"

namespace {

// The most variables one loop dispatches on (2^n instantiations).
constexpr size_t maxDispatched = 5;

struct Token {
    bool name;
    std::string text;
};

// The tokens of a C++ text of the grammar: names and the operators of
// plain-number code; false for anything else (digits, strings, brackets,
// braces, dots, ...).
bool tokenize(const std::string &s, std::vector<Token> &out) {
    static const char *const operators[] = {"<=", ">=", "==", "!=", "&&", "||", "+=", "-=",
                                            "*=", "/=", "++", "--", "<",  ">",  "+",  "-",
                                            "*",  "/",  "(",  ")",  ",",  "=",  "!",  ";"};
    size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (std::isspace(c)) {
            ++i;
            continue;
        }
        if (std::isalpha(c) || c == '_') {
            size_t j = i;
            while (j < s.size() &&
                   (std::isalnum(static_cast<unsigned char>(s[j])) || s[j] == '_'))
                ++j;
            out.push_back({true, s.substr(i, j - i)});
            i = j;
            continue;
        }
        bool matched = false;
        for (const char *op : operators) {
            const size_t n = std::char_traits<char>::length(op);
            if (s.compare(i, n, op) == 0) {
                out.push_back({false, op});
                i += n;
                matched = true;
                break;
            }
        }
        if (!matched) return false;
    }
    return true;
}

// A numeric constant of the routine: its literal read as an integer or a
// real, as the value class's constructors read it.
struct Constant {
    bool integer;
};

// What the routine's names are: variables, parameters and numeric constants.
struct Names {
    std::map<std::string, Constant> constants;
    bool isVariable(const std::string &n) const { return isKnownName(n); }
};

bool integerLiteral(const std::string &s) {
    if (s.empty() || s.size() > 18) return false;
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

// digits [. digits] [e|E [+-] digits], with a point or an exponent.
bool realLiteral(const std::string &s) {
    size_t i = 0, digits = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
    bool point = false, exponent = false;
    if (i < s.size() && s[i] == '.') {
        point = true;
        ++i;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        exponent = true;
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        size_t e = 0;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++e;
        if (e == 0) return false;
    }
    return i == s.size() && (point || exponent);
}

Names routineNames() {
    Names names;
    for (const txString &c : generator.constantDeclarations) {
        txString name, literal;
        if (!splitConstantDeclaration(c, name, literal)) continue;
        if (integerLiteral(literal))
            names.constants[name] = {true};
        else if (realLiteral(literal))
            names.constants[name] = {false};
    }
    return names;
}

// Names in the native text are written as placeholders and given their
// final names once the loop's variables are classified: @v@ a scalar
// variable, #a# an array, $c$ a constant.
enum class Kind { number, truth };

// One parsed piece of plain-number code.
class Parser {
public:
    Parser(const std::vector<Token> &tokens, const Names &names) : t(tokens), names(names) {}

    bool ok = true;
    bool hasElement = false;
    std::set<std::string> reads, arrays, constants;

    bool atEnd() const { return p >= t.size(); }
    bool at(const char *op) const { return p < t.size() && !t[p].name && t[p].text == op; }
    size_t position() const { return p; }
    const Token &token() const { return t[p]; }
    void advance() { ++p; }

    std::string condition(Kind &kind) {
        std::string out = andCondition(kind);
        while (ok && at("||")) {
            ++p;
            Kind right;
            const std::string r = andCondition(right);
            if (kind != Kind::truth || right != Kind::truth) fail();
            out += "||" + r;
        }
        return out;
    }

private:
    const std::vector<Token> &t;
    const Names &names;
    size_t p = 0;

    void fail() { ok = false; }

    std::string andCondition(Kind &kind) {
        std::string out = relation(kind);
        while (ok && at("&&")) {
            ++p;
            Kind right;
            const std::string r = relation(right);
            if (kind != Kind::truth || right != Kind::truth) fail();
            out += "&&" + r;
        }
        return out;
    }

    bool atRelation() const {
        return at("<") || at(">") || at("<=") || at(">=") || at("==") || at("!=");
    }

    std::string relation(Kind &kind) {
        std::string out = sum(kind);
        if (ok && atRelation()) {
            const std::string op = t[p++].text;
            Kind right;
            const std::string r = sum(right);
            if (kind != Kind::number || right != Kind::number) fail();
            out += op + r;
            kind = Kind::truth;
            // a < b < c, a == b < c: read otherwise by C++ than by the
            // language; left to the general form.
            if (atRelation()) fail();
        }
        return out;
    }

    // A left-associated chain of number operands joined by op1 or op2.
    std::string numbers(Kind &kind, const char *op1, const char *op2,
                        std::string (Parser::*operand)(Kind &)) {
        std::string out = (this->*operand)(kind);
        while (ok && (at(op1) || at(op2))) {
            const std::string op = t[p++].text;
            Kind right;
            const std::string r = (this->*operand)(right);
            if (kind != Kind::number || right != Kind::number) fail();
            out += op + r;
        }
        return out;
    }
    std::string sum(Kind &kind) { return numbers(kind, "+", "-", &Parser::product); }
    std::string product(Kind &kind) { return numbers(kind, "*", "/", &Parser::unary); }

    std::string unary(Kind &kind) {
        if (at("-")) {
            ++p;
            const std::string r = unary(kind);
            if (kind != Kind::number) fail();
            return "-" + r;
        }
        if (at("!")) {
            ++p;
            const std::string r = unary(kind);
            if (kind != Kind::truth) fail();
            return "!" + r;
        }
        return primary(kind);
    }

    // The tokens of an index up to the next ',' or ')' outside parentheses.
    std::string tokenText(size_t from, size_t to) const {
        std::string s;
        for (size_t i = from; i < to; ++i) s += t[i].text + " ";
        return s;
    }

    std::string primary(Kind &kind) {
        kind = Kind::number;
        if (atEnd()) {
            fail();
            return std::string();
        }
        if (at("(")) {
            ++p;
            const std::string inner = condition(kind);
            if (!at(")")) {
                fail();
                return std::string();
            }
            ++p;
            return "(" + inner + ")";
        }
        if (!t[p].name) {
            fail();
            return std::string();
        }
        const std::string name = t[p++].text;
        if (name == "extractrange" && at("(")) return element();
        if ((name == "davaveAnd" || name == "davaveOr") && at("(")) {
            kind = Kind::truth;
            return logical(name == "davaveAnd" ? "&" : "|");
        }
        if (at("(")) {
            fail();
            return std::string();
        }
        if (names.constants.count(name)) {
            constants.insert(name);
            return "$" + name + "$";
        }
        if (names.isVariable(name)) {
            reads.insert(name);
            return "@" + name + "@";
        }
        fail();
        return std::string();
    }

    // One side of davaveAnd / davaveOr: DAVAVE_SIDE(condition).
    std::string side() {
        if (atEnd() || !t[p].name || t[p].text != "DAVAVE_SIDE") {
            fail();
            return std::string();
        }
        ++p;
        if (!at("(")) {
            fail();
            return std::string();
        }
        ++p;
        Kind kind;
        const std::string inner = condition(kind);
        if (!ok || kind != Kind::truth || !at(")")) {
            fail();
            return std::string();
        }
        ++p;
        return "(" + inner + ")";
    }

    // davaveAnd(DAVAVE_SIDE(a), DAVAVE_SIDE(b)): both sides evaluated, as the
    // general form evaluates them (so an element read on either side that
    // falls outside its array hands the condition over), joined by & or |.
    std::string logical(const char *op) {
        ++p; // (
        const std::string left = side();
        if (!ok || !at(",")) {
            fail();
            return std::string();
        }
        ++p;
        const std::string right = side();
        if (!ok || !at(")")) {
            fail();
            return std::string();
        }
        ++p;
        return "(" + left + " " + op + " " + right + ")";
    }

    // extractrange(a, i, i): one element of a, one subscript written once
    // (both bounds the same text).
    std::string element() {
        ++p; // (
        if (atEnd() || !t[p].name || !names.isVariable(t[p].text)) {
            fail();
            return std::string();
        }
        const std::string array = t[p++].text;
        if (!at(",")) {
            fail();
            return std::string();
        }
        ++p;
        const size_t firstStart = p;
        Kind k1;
        const std::string index = condition(k1);
        const size_t firstEnd = p;
        if (!ok || k1 != Kind::number || !at(",")) {
            fail();
            return std::string();
        }
        ++p;
        const size_t secondStart = p;
        Kind k2;
        condition(k2);
        const size_t secondEnd = p;
        if (!ok || k2 != Kind::number || !at(")") ||
            tokenText(firstStart, firstEnd) != tokenText(secondStart, secondEnd)) {
            fail();
            return std::string();
        }
        ++p;
        arrays.insert(array);
        hasElement = true;
        return "davaveNative::element(#" + array + "#, " + index + ", @bad@)";
    }
};

// One statement of the loop: target op value, or target ++ / --.
struct Statement {
    std::string source; // the general form's text
    std::string target;
    std::string op; // "=", "+=", ..., "++", "--"
    std::string value; // native text with placeholders
    std::set<std::string> reads, arrays, constants;
    bool hasElement = false;
};

bool parseStatement(const std::string &text, const Names &names, Statement &s) {
    std::vector<Token> tokens;
    if (!tokenize(text, tokens) || tokens.size() < 2 || !tokens[0].name) return false;
    s.source = text;
    s.target = tokens[0].text;
    if (!names.isVariable(s.target) || s.target == "extractrange") return false;
    const std::string op = tokens[1].name ? std::string() : tokens[1].text;
    if (op == "++" || op == "--") {
        s.op = op;
        return tokens.size() == 2;
    }
    if (op != "=" && op != "+=" && op != "-=" && op != "*=" && op != "/=") return false;
    s.op = op;
    std::vector<Token> rest(tokens.begin() + 2, tokens.end());
    Parser parser(rest, names);
    Kind kind;
    s.value = parser.condition(kind);
    if (!parser.ok || !parser.atEnd() || kind != Kind::number) return false;
    s.reads = parser.reads;
    s.arrays = parser.arrays;
    s.constants = parser.constants;
    s.hasElement = parser.hasElement;
    return true;
}

// The statements of a loop body: one guarded statement, or a block of
// them, each given with its guard (the general form's text) and without
// it; false when the body holds anything else.
bool bodyStatements(const txString &body, std::vector<std::string> &guarded,
                    std::vector<std::string> &plain) {
    std::string b = body.stripWhiteSpace();
    if (!b.empty() && b.front() == '{') {
        if (b.back() != '}') return false;
        b = b.substr(1, b.size() - 2);
    }
    const txString text(b);
    size_t at = 0;
    for (;;) {
        while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
        if (at >= text.size()) return true;
        txString statement;
        size_t end;
        if (!unguardedStatement(text, at, statement, end)) return false;
        statement = statement.stripWhiteSpace();
        if (statement.empty() || statement.back() != ';') return false;
        statement.pop_back();
        guarded.push_back(text.substr(at, end - at));
        plain.push_back(statement);
        at = end;
    }
}

void replaceAll(std::string &s, const std::string &from, const std::string &to) {
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
}

// The general loops, as the interpreter runs loops: a start that fails
// prints its text and the condition decides; a condition or step that fails
// prints its text and ends the loop; a body statement that fails prints its
// text and the pass goes on. A pass ends as a statement
// does (before the step, or before a while loop's condition).
//
// A counting loop (for v = start, limit; count names v, limit its limit)
// starts as the interpreter's does (davaveNative::countingStart: no pass
// unless start and limit are integers) and ends after the pass with v at
// the largest integer, where v + 1 would start over at the smallest.
struct counting {
    txString variable, limit;
};

// The start, ended by a line feed; for a counting loop an if that the loop
// follows.
std::string startText(const txString &init, const counting *count) {
    std::string out = "davaveTry([&]() { " + init + "; });\n";
    if (count)
        out += "if (davaveCondition([&]() -> bool { return davaveNative::countingStart(" +
               count->variable + ", " + count->limit + "); }))\n";
    return out;
}

// Each pass ends as an interpreted pass does: body, step, then the end of
// the pass, where the break flag (the break procedure, an interrupt) ends
// the loop; a step that fails ends it too.
std::string generalLoop(const txString &condition, const txString &step, const std::string &body,
                        bool isWhile, const counting *count) {
    const std::string test =
        "if (!davaveCondition([&]() -> bool { return " + condition + "; })) break;\n";
    if (isWhile)
        return "for (;;) {\ndavaveStatementEnd();\n" + test + body + "if (davavePassEnd()) break;\n}\n";
    const std::string stepped = "const bool _stepped = davaveTry([&]() { " + step + "; });\n";
    if (!count)
        return "for (;;) {\n" + test + body + "{ " + stepped +
               "if (davavePassEnd() || !_stepped) break; }\n}\n";
    return "for (;;) {\n" + test + body + "{ const bool _last = " + "davaveNative::lastCount(" +
           count->variable + ");\n" + stepped +
           "if (davavePassEnd() || !_stepped || _last) break; }\n}\n";
}

// The whole native form and the general form behind it. step is empty for
// a while loop, init is written before both.
txString loopText(const txString &init, const txString &conditionText, const txString &stepText,
                  const txString &body, bool isWhile, const counting *count,
                  const txString &general) {
    // Generated names begin with _n<K>_; a routine with names of that shape
    // keeps the general form.
    for (const txString &n : generator.knownNames)
        if (n.compare(0, 2, "_n") == 0) return general;
    for (const txString &n : generator.parameterNames)
        if (n.compare(0, 2, "_n") == 0) return general;

    const Names names = routineNames();

    std::vector<Token> conditionTokens;
    if (!tokenize(conditionText, conditionTokens)) return general;
    Parser conditionParser(conditionTokens, names);
    Kind conditionKind;
    std::string condition = conditionParser.condition(conditionKind);
    if (!conditionParser.ok || !conditionParser.atEnd() || conditionKind != Kind::truth)
        return general;

    std::vector<std::string> guardedPieces, pieces;
    if (!bodyStatements(body, guardedPieces, pieces)) return general;
    std::vector<Statement> statements(pieces.size());
    for (size_t k = 0; k < pieces.size(); ++k) {
        if (!parseStatement(pieces[k], names, statements[k])) return general;
        statements[k].source = guardedPieces[k];
    }
    Statement step;
    // The step cannot hand over to the general form halfway (it has no
    // statement of its own to resume at): no element reads, no /=.
    if (!isWhile &&
        (!parseStatement(stepText, names, step) || step.hasElement || step.op == "/="))
        return general;

    // Classify the names.
    std::set<std::string> assigned, scalars, arrays, constants;
    const auto note = [&](const Statement &s) {
        assigned.insert(s.target);
        scalars.insert(s.target);
        scalars.insert(s.reads.begin(), s.reads.end());
        arrays.insert(s.arrays.begin(), s.arrays.end());
        constants.insert(s.constants.begin(), s.constants.end());
    };
    scalars.insert(conditionParser.reads.begin(), conditionParser.reads.end());
    arrays.insert(conditionParser.arrays.begin(), conditionParser.arrays.end());
    constants.insert(conditionParser.constants.begin(), conditionParser.constants.end());
    for (const Statement &s : statements) note(s);
    if (!isWhile) note(step);
    for (const std::string &a : arrays)
        if (scalars.count(a)) return general;

    // Variables every pass sets before reading them (their first mention in
    // the body is a plain assignment that does not read them, and neither
    // the condition nor the step mention them): they need no value at the
    // start, and are written back once a pass has set them.
    std::vector<std::string> passDefined;
    std::map<std::string, size_t> definedAt;
    for (const std::string &v : assigned) {
        if (conditionParser.reads.count(v)) continue;
        if (!isWhile && (step.target == v || step.reads.count(v))) continue;
        for (size_t k = 0; k < statements.size(); ++k) {
            const Statement &s = statements[k];
            if (s.target != v && !s.reads.count(v)) continue;
            if (s.target == v && s.op == "=" && !s.reads.count(v)) definedAt[v] = k;
            break;
        }
    }
    for (size_t k = 0; k < statements.size(); ++k)
        if (definedAt.count(statements[k].target) && definedAt[statements[k].target] == k)
            passDefined.push_back(statements[k].target);
    std::vector<std::string> dispatched;
    for (const std::string &v : scalars)
        if (!definedAt.count(v)) dispatched.push_back(v);
    if (dispatched.empty() || dispatched.size() > maxDispatched) return general;

    const std::string K = "_n" + std::to_string(++generator.loopCounter) + "_";
    std::map<std::string, std::string> native;
    for (size_t j = 0; j < dispatched.size(); ++j) native[dispatched[j]] = K + "v" + std::to_string(j);
    for (size_t j = 0; j < passDefined.size(); ++j)
        native[passDefined[j]] = K + "p" + std::to_string(j);
    std::map<std::string, std::string> arrayNames, constantNames;
    {
        size_t j = 0;
        for (const std::string &a : arrays) arrayNames[a] = K + "a" + std::to_string(j++);
        j = 0;
        for (const std::string &c : constants) constantNames[c] = K + "k" + std::to_string(j++);
    }
    const auto resolve = [&](std::string s) {
        for (const auto &n : native) replaceAll(s, "@" + n.first + "@", n.second);
        for (const auto &a : arrayNames) replaceAll(s, "#" + a.first + "#", a.second);
        for (const auto &c : constantNames) replaceAll(s, "$" + c.first + "$", c.second);
        replaceAll(s, "@bad@", K + "bad");
        return s;
    };

    // The write-back of everything the loop assigns.
    std::string writeBack;
    for (const std::string &v : dispatched)
        if (assigned.count(v)) writeBack += v + " = davaveNative::value(" + native[v] + "); ";
    for (size_t j = 0; j < passDefined.size(); ++j)
        writeBack += "if (" + K + "f" + std::to_string(j) + ") " + passDefined[j] +
                     " = davaveNative::value(" + native[passDefined[j]] + "); ";

    // The value a statement assigns, and the test that it keeps the kind.
    const auto assignedValue = [&](const Statement &s) {
        const std::string value = "(" + resolve(s.value) + ")";
        if (s.op == "=") return value;
        if (s.op == "/=")
            return "davaveNative::quotient(" + native[s.target] + ", " + value + ", " + K + "bad)";
        return native[s.target] + " " + s.op.substr(0, 1) + " " + value;
    };
    std::string stable;
    const auto noteStable = [&](const Statement &s) {
        if (s.op == "++" || s.op == "--") return;
        if (!stable.empty()) stable += " && ";
        stable += "std::is_same_v<std::decay_t<decltype(" + assignedValue(s) +
                  ")>, std::decay_t<decltype(" + native[s.target] + ")>>";
    };
    for (const Statement &s : statements) noteStable(s);
    if (!isWhile) noteStable(step);
    if (stable.empty()) stable = "true";

    const auto statementCode = [&](const Statement &s, int resumeAt) {
        if (s.op == "++" || s.op == "--")
            return "davaveNative::step(" + native[s.target] + ", " + (s.op == "++" ? "1" : "-1") +
                   ");\n";
        std::string code = "{ const auto " + K + "x = " + assignedValue(s) + "; ";
        if (s.hasElement || s.op == "/=")
            code += "if (" + K + "bad) { " + writeBack + "return " + std::to_string(resumeAt) +
                    "; } ";
        code += native[s.target] + " = " + K + "x; ";
        for (size_t j = 0; j < passDefined.size(); ++j)
            if (passDefined[j] == s.target && definedAt[s.target] == static_cast<size_t>(resumeAt))
                code += K + "f" + std::to_string(j) + " = true; ";
        return code + "}\n";
    };

    const int passEnd = static_cast<int>(statements.size());
    std::string inner = "bool " + K + "bad = false;\n";
    for (size_t j = 0; j < passDefined.size(); ++j) {
        const Statement &s = statements[definedAt[passDefined[j]]];
        inner += "std::decay_t<decltype(" + assignedValue(s) + ")> " + native[s.target] +
                 "{}; bool " + K + "f" + std::to_string(j) + " = false;\n";
    }
    inner += "if constexpr (!(" + stable + ")) { return -1; } else {\nfor (;;) {\n";
    // An interrupt ends a while loop before its condition (where the general
    // form ends its pass, or runs its last pass when break set the flag) and
    // a for loop after the body, before the step.
    if (isWhile)
        inner += "if (davaveNative::interrupted()) { " + writeBack + "return -1; }\n";
    inner += "{ const bool " + K + "c = " + resolve(condition) + "; ";
    if (conditionParser.hasElement) inner += "if (" + K + "bad) { " + writeBack + "return -1; } ";
    inner += "if (!" + K + "c) { " + writeBack + "return -2; } }\n";
    for (size_t k = 0; k < statements.size(); ++k)
        inner += statementCode(statements[k], static_cast<int>(k));
    if (!isWhile) {
        inner += "if (davaveNative::interrupted()) { " + writeBack + "return " +
                 std::to_string(passEnd) + "; }\n";
        if (count && native.count(count->variable)) {
            inner += "{ const bool " + K + "last = davaveNative::lastCount(" +
                     native[count->variable] + ");\n" + statementCode(step, -1) + "if (" + K +
                     "last) { " + writeBack + "return -2; } }\n";
        } else {
            inner += statementCode(step, -1);
        }
    }
    inner += "}\n}\n";

    std::string outer = "[&]() -> int {\n";
    for (const auto &c : constantNames) {
        if (names.constants.at(c.first).integer)
            outer += "if (" + c.first + ".type != typeCon) return -1; const davaveNative::Int " +
                     c.second + "{" + c.first + ".lvalue};\n";
        else
            outer += "if (" + c.first + ".type != typeDbl) return -1; const double " + c.second +
                     " = " + c.first + ".dvalue;\n";
    }
    for (const auto &a : arrayNames)
        outer += "davaveNative::view " + a.second + "; if (!davaveNative::viewOf(" + a.first +
                 ", " + a.second + ")) return -1;\n";
    std::string call = inner;
    for (size_t j = dispatched.size(); j-- > 0;)
        call = "return davaveNative::with(" + dispatched[j] + ", [&](auto " + native[dispatched[j]] +
               ") {\n" + call + "});\n";
    outer += call + "}()";

    // The general form, entered at the statement the native form reached.
    std::string text = "{\n";
    if (!init.empty()) text += startText(init, count) + "{\n";
    text += "const int " + K + "r = " + outer + ";\n";
    for (size_t k = 0; k < statements.size(); ++k)
        text += "if (" + K + "r == " + std::to_string(k) + ") goto " + K + "s" + std::to_string(k) +
                ";\n";
    text += "if (" + K + "r == " + std::to_string(passEnd) + ") goto " + K + "send;\n";
    text += "if (" + K + "r != -2)\n";
    std::string inside;
    for (size_t k = 0; k < statements.size(); ++k)
        inside += K + "s" + std::to_string(k) + ": " + statements[k].source + "\n";
    inside += K + "send:;\n";
    text += generalLoop(conditionText, stepText, inside, isWhile, count);
    if (!init.empty()) text += "}\n";
    return text + "}\n";
}

} // namespace

txString forLoopText(const txString &init, const txString &condition, const txString &step,
                     const txString &body) {
    const txString general = startText(init, nullptr) + generalLoop(condition, step, body, false, nullptr);
    return loopText(init, condition, step, body, false, nullptr, general);
}

txString countingLoopText(const txString &init, const txString &variable, const txString &limit,
                          const txString &body) {
    const counting count{variable, limit};
    const txString condition = variable + "<=" + limit, step = variable + "++";
    const txString general =
        startText(init, &count) + generalLoop(condition, step, body, false, &count);
    return loopText(init, condition, step, body, false, &count, general);
}

txString whileLoopText(const txString &condition, const txString &body) {
    return loopText(txString(), condition, txString(), body, true, nullptr,
                    generalLoop(condition, txString(), body, true, nullptr));
}
