// The code of IDL calls, subscripts and bracketed lists for the IDL
// grammar, and the refusal of what the translator does not take.
//
// The IDL names that the translator takes map to entry points that give
// IDL's meaning; a name outside this map is refused, not handed to a
// built-in of the same name whose meaning may differ.
#include <cctype>
#include <cstring>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "compiledEntry.h"
#include "davaveType.h"
#include "idl2c.h"
#include "idlTranslator.h"
#include "txOutput.h"
#include "txStringList.h"

namespace {

std::vector<txString> sourceLines;
std::set<std::string> fileFunctions, fileProcedures;
// The constant temporaries that hold string literals.
std::set<std::string> stringConstants;

// One IDL function of the subset: the C++ text the arguments follow (an
// open call) and the argument counts it takes.
struct idlFunction {
    const char *call;
    int fewest, most;
};

const std::unordered_map<std::string, idlFunction> &functionMap() {
    static const std::unordered_map<std::string, idlFunction> map = {
        {"sin", {"davaveFunction_idlmath(\"sin\", ", 1, 1}},
        {"cos", {"davaveFunction_idlmath(\"cos\", ", 1, 1}},
        {"tan", {"davaveFunction_idlmath(\"tan\", ", 1, 1}},
        {"asin", {"davaveFunction_idlmath(\"asin\", ", 1, 1}},
        {"acos", {"davaveFunction_idlmath(\"acos\", ", 1, 1}},
        {"atan", {"davaveFunction_idlmath(\"atan\", ", 1, 1}},
        {"sinh", {"davaveFunction_idlmath(\"sinh\", ", 1, 1}},
        {"cosh", {"davaveFunction_idlmath(\"cosh\", ", 1, 1}},
        {"tanh", {"davaveFunction_idlmath(\"tanh\", ", 1, 1}},
        {"exp", {"davaveFunction_idlmath(\"exp\", ", 1, 1}},
        {"sqrt", {"davaveFunction_idlmath(\"sqrt\", ", 1, 1}},
        {"abs", {"davaveFunction_idlmath(\"abs\", ", 1, 1}},
        {"alog", {"davaveFunction_idlmath(\"alog\", ", 1, 1}},
        {"alog10", {"davaveFunction_idlmath(\"alog10\", ", 1, 1}},
        {"total", {"davaveFunction_idltotal(", 1, 1}},
        {"min", {"davaveFunction_idlextreme(0, ", 1, 1}},
        {"max", {"davaveFunction_idlextreme(1, ", 1, 1}},
        {"n_elements", {"davaveFunction_idlnelements(", 1, 1}},
        {"size", {"davaveFunction_idlsize(", 1, 1}},
        {"keyword_set", {"davaveFunction_idlkeywordset(", 1, 1}},
        {"double", {"davaveFunction_idldouble(", 1, 1}},
        {"float", {"davaveFunction_idlfloat(", 1, 1}},
        {"fix", {"davaveFunction_idlfix(", 1, 1}},
        {"long", {"davaveFunction_idlfix(", 1, 1}},
        {"floor", {"davaveFunction_idlfloor(", 1, 1}},
        {"ceil", {"davaveFunction_idlceil(", 1, 1}},
        {"round", {"davaveFunction_idlround(", 1, 1}},
        {"dblarr", {"davaveFunction_idlarray(-64, ", 1, 3}},
        {"fltarr", {"davaveFunction_idlarray(-32, ", 1, 3}},
        {"lonarr", {"davaveFunction_idlarray(32, ", 1, 3}},
        {"intarr", {"davaveFunction_idlarray(32, ", 1, 3}},
        {"dindgen", {"davaveFunction_idlindgen(-64, ", 1, 1}},
        {"findgen", {"davaveFunction_idlindgen(-32, ", 1, 1}},
        {"lindgen", {"davaveFunction_idlindgen(32, ", 1, 1}},
        {"indgen", {"davaveFunction_idlindgen(32, ", 1, 1}},
    };
    return map;
}

txString trimmed(const txString &s) {
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == ';')) ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == ';')) --b;
    return s.substr(a, b - a);
}

std::vector<txString> splitCall(const txString &call) {
    std::vector<txString> parts;
    size_t start = 0;
    for (;;) {
        const size_t mark = call.find('\x1f', start);
        parts.push_back(call.substr(start, mark == std::string::npos ? mark : mark - start));
        if (mark == std::string::npos) break;
        start = mark + 1;
    }
    return parts;
}

// A routine of the same file translated above the call, or a compiled
// one: its parameter count and whether it may be called with fewer
// arguments (a routine translated from IDL; every compiled routine takes
// the count of arguments passed last).
bool findRoutine(const txString &name, int kind, int &count, bool &counting) {
    for (auto it = translatedRoutines.rbegin(); it != translatedRoutines.rend(); ++it)
        if (it->name == name && it->kind == kind) {
            count = it->nargs;
            counting = it->idl;
            return true;
        }
    const std::vector<compiledEntry> &table = kind == 1 ? compiledFunctions : compiledProcedures;
    for (const compiledEntry &e : table)
        if (e.name == name) {
            count = e.argumentCount;
            counting = e.idl;
            return true;
        }
    return false;
}

// The argument list of a call of a routine translated from IDL or
// compiled (called by its own symbol name, which neither the result
// variable of a function that calls itself nor a library name can hide):
// its parameters are references, so an expression goes through a
// temporary of its own; missing arguments are fresh empty values, and
// the count of the arguments passed follows.
txString routineArguments(const txString &name, const std::vector<txString> &parts, int count,
                          bool counting) {
    const int given = static_cast<int>(parts.size()) - 1;
    if (given > count || (!counting && given != count))
        idlRefuse((name + " takes " + txString::number(count) + " arguments: a call with " +
                   txString::number(given) + " is not translated")
                      .c_str());
    txString out;
    for (int i = 1; i <= count; ++i) {
        if (i > 1) out += ", ";
        if (i > given) {
            out += "(" + localTemporary() + " = davaveType())";
        } else {
            const txString &a = parts[static_cast<size_t>(i)];
            out += isPlainName(a) && isKnownName(a)
                       ? a
                       : txString("(" + localTemporary() + " = " + a + ")");
        }
    }
    out += (count > 0 ? ", " : "") + txString::number(given);
    return out;
}

txString joinedArguments(const std::vector<txString> &parts) {
    txString out;
    for (size_t i = 1; i < parts.size(); ++i) {
        if (i > 1) out += ", ";
        out += parts[i];
    }
    return out;
}

// The items of marked subscript text ("%i%", "#lo, hi#", "-1, -1").
struct subscriptItem {
    char kind; // '%' single, '#' range, '*' whole axis
    txString text;
};

std::vector<subscriptItem> itemsOf(const txString &marked) {
    std::vector<subscriptItem> items;
    for (size_t i = 0; i < marked.size();) {
        const char c = marked[i];
        if (c == '%' || c == '#') {
            const size_t end = marked.find(c, i + 1);
            items.push_back({c, marked.substr(i + 1, end - i - 1)});
            i = end == std::string::npos ? marked.size() : end + 1;
        } else if (marked.compare(i, 6, "-1, -1") == 0) {
            items.push_back({'*', ""});
            i += 6;
        } else {
            ++i;
        }
    }
    return items;
}

// Whether a statement passes a keyword: ", /name", "(/name", or
// "name = value" after a comma or an opening parenthesis.
bool hasKeywordArgument(const txString &text) {
    char quote = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quote) {
            if (c == quote) quote = 0;
            continue;
        }
        if (c == '\'' || c == '"') {
            quote = c;
            continue;
        }
        if (c != ',' && c != '(') continue;
        size_t j = i + 1;
        while (j < text.size() && text[j] == ' ') ++j;
        if (j + 1 < text.size() && text[j] == '/' &&
            std::isalpha(static_cast<unsigned char>(text[j + 1])))
            return true;
        if (j >= text.size() ||
            !(std::isalpha(static_cast<unsigned char>(text[j])) || text[j] == '_'))
            continue;
        while (j < text.size() &&
               (std::isalnum(static_cast<unsigned char>(text[j])) || text[j] == '_'))
            ++j;
        while (j < text.size() && text[j] == ' ') ++j;
        if (j + 1 < text.size() && text[j] == '=' && text[j + 1] != '=') return true;
    }
    return false;
}

// Words of C++ that an IDL name may be but a C++ name may not.
const std::set<std::string> &cppWords() {
    static const std::set<std::string> words = {
        "alignas",       "alignof",      "asm",       "auto",
        "bitand",        "bitor",        "bool",      "catch",
        "char",          "char16_t",     "char32_t",  "class",
        "compl",         "const",        "constexpr", "const_cast",
        "decltype",      "default",      "delete",    "double",
        "dynamic_cast",  "enum",         "explicit",  "export",
        "extern",        "false",        "float",     "friend",
        "inline",        "int",          "long",      "mutable",
        "namespace",     "new",          "noexcept",  "not_eq",
        "nullptr",       "operator",     "or_eq",     "private",
        "protected",     "public",       "register",  "reinterpret_cast",
        "short",         "signed",       "sizeof",    "static",
        "static_assert", "static_cast",  "struct",    "template",
        "this",          "thread_local", "throw",     "true",
        "try",           "typedef",      "typeid",    "typename",
        "union",         "unsigned",     "using",     "virtual",
        "void",          "volatile",     "wchar_t",   "and_eq",
        "xor_eq",        "main",         "errno",     "NULL",
        "davaveType",    "txString",     "Fits",      "CREATE",
        "extractrange",  "createrange",  "tx_output",
    };
    return words;
}

// Functions of the C library that the generated file declares: a routine
// of that name would clash with them.
const std::set<std::string> &libraryNames() {
    static const std::set<std::string> names = {
        "abs",       "acos",      "asin",    "atan",     "atan2",   "atof",    "atoi",
        "atol",      "cbrt",      "ceil",    "copysign", "cos",     "cosh",    "div",
        "erf",       "erfc",      "exit",    "exp",      "exp2",    "expm1",   "fabs",
        "fdim",      "floor",     "fma",     "fmax",     "fmin",    "fmod",    "free",
        "frexp",     "gamma",     "getenv",  "hypot",    "ilogb",   "isalnum", "isalpha",
        "iscntrl",   "isdigit",   "isgraph", "isinf",    "islower", "isnan",   "isprint",
        "ispunct",   "isspace",   "isupper", "isxdigit", "j0",      "j1",      "jn",
        "labs",      "ldexp",     "lgamma",  "log",      "log10",   "log1p",   "log2",
        "logb",      "lround",    "malloc",  "memcpy",   "memset",  "modf",    "nan",
        "nearbyint", "nextafter", "pow",     "printf",   "qsort",   "rand",    "remainder",
        "remquo",    "rint",      "round",   "scalbn",   "sin",     "sinh",    "sprintf",
        "sqrt",      "srand",     "strcat",  "strchr",   "strcmp",  "strcpy",  "strlen",
        "strncmp",   "strstr",    "strtod",  "system",   "tan",     "tanh",    "tgamma",
        "time",      "tolower",   "toupper", "trunc",    "y0",      "y1",      "yn",
        "clock",     "calloc",    "realloc", "abort",    "signal",  "raise",
    };
    return names;
}

} // namespace

void idlCheckName(const txString &name, bool routine) {
    // A routine named as a built-in is refused by compile itself, with the
    // clash named.
    const bool builtin = mapFunctionName(name) != name || mapProcedureName(name) != name;
    if (cppWords().count(name) || (routine && !builtin && libraryNames().count(name)))
        idlRefuse(("the name " + name + " is not translated (it is a word of C++)").c_str());
}

namespace {
int refusedLine = 0;
}

int idlRefusedLine() { return refusedLine; }

void idlRefuseAt(int line, const txString &message) {
    refusedLine = line;
    idl2cEndEchoLine();
    tx_output("line %d: %s\n", line, message.c_str());
    throw davaveTypeException(message.c_str());
}

void idlRefuse(const char *message) {
    const int line = idl2clineno;
    if (message) idlRefuseAt(line, message);
    if (generator.blockDepth == 0)
        idlRefuseAt(line, "statements outside a routine are not translated");
    const txString text = line >= 1 && static_cast<size_t>(line) <= sourceLines.size()
                              ? trimmed(sourceLines[line - 1])
                              : "";
    if (hasKeywordArgument(text)) idlRefuseAt(line, "keyword arguments are not translated");
    idlRefuseAt(line, "\"" + text + "\" is not translated");
}

void idlSetSource(const std::vector<txString> &lines, const std::vector<txString> &functions,
                  const std::vector<txString> &procedures) {
    sourceLines = lines;
    fileFunctions.clear();
    fileProcedures.clear();
    stringConstants.clear();
    for (const txString &f : functions) fileFunctions.insert(f);
    for (const txString &p : procedures) fileProcedures.insert(p);
}

parserText idlStringConstant(const txString &text) {
    parserText t = constantTemporary(cppStringLiteral(text.c_str()));
    stringConstants.insert(*t);
    return t;
}

txString idlFunctionCall(const txString &call) {
    const std::vector<txString> parts = splitCall(call);
    const txString &name = parts[0];
    const int given = static_cast<int>(parts.size()) - 1;
    if (name == "atan" && given == 2)
        return "davaveFunction_idlatan2(" + joinedArguments(parts) + ")";
    if (name == "n_params") {
        if (given != 0) idlRefuse("N_params with arguments is not translated");
        return "davaveType(_np)";
    }
    const auto known = functionMap().find(name);
    if (known != functionMap().end()) {
        const idlFunction &f = known->second;
        if (given < f.fewest || given > f.most)
            idlRefuse((name + " with " + txString::number(given) + " arguments is not translated")
                          .c_str());
        return f.call + joinedArguments(parts) + ")";
    }
    int count = 0;
    bool counting = false;
    if (findRoutine(name, 1, count, counting))
        return routineSymbolName(name) + "(" + routineArguments(name, parts, count, counting) + ")";
    if (fileFunctions.count(name))
        idlRefuse(
            ("the function " + name + " is called above its definition: not translated").c_str());
    idlRefuse(("no built-in function " + name).c_str());
}

txString idlProcedureCall(const txString &call) {
    const std::vector<txString> parts = splitCall(call);
    const txString &name = parts[0];
    if (name == "print") {
        // The values one after another through the one print entry point,
        // as a compiled Davave print of several values does (each on a
        // line of its own, as the interpreter's print prints them).
        if (parts.size() == 1) return "tx_output(\"\\n\");";
        if (parts.size() == 2) return "davaveProcedure_print(" + parts[1] + ");";
        txString out = "{";
        for (size_t i = 1; i < parts.size(); ++i)
            out += " davaveProcedure_print(" + parts[i] + ");";
        return out + " }";
    }
    if (name == "message" && parts.size() == 2)
        return "davaveProcedure_idlmessage(" + parts[1] + ");";
    int count = 0;
    bool counting = false;
    if (findRoutine(name, 2, count, counting))
        return routineSymbolName(name) + "(" + routineArguments(name, parts, count, counting) + ");";
    if (fileProcedures.count(name))
        idlRefuse(
            ("the procedure " + name + " is called above its definition: not translated").c_str());
    idlRefuse(("no built-in procedure " + name).c_str());
}

namespace {

// The bounds of the range entry points for the items, each truncated as
// IDL truncates an index; a whole axis is -1, -1, which a negative bound
// of the program's own never reads as.
txString rangeBounds(const std::vector<subscriptItem> &items) {
    txString bounds;
    for (const subscriptItem &item : items) {
        if (!bounds.empty()) bounds += ", ";
        if (item.kind == '*') {
            bounds += "-1, -1";
            continue;
        }
        txString lo = item.text, hi = item.text;
        if (item.kind == '#') {
            // The two bounds split at the comma outside parentheses.
            int depth = 0;
            for (size_t k = 0; k + 1 < item.text.size(); ++k) {
                const char c = item.text[k];
                if (c == '(' || c == '[')
                    ++depth;
                else if (c == ')' || c == ']')
                    --depth;
                else if (depth == 0 && c == ',' && item.text[k + 1] == ' ') {
                    lo = item.text.substr(0, k);
                    hi = item.text.substr(k + 2);
                    break;
                }
            }
        }
        bounds += "davaveFunction_idlbound(" + lo + "), davaveFunction_idlbound(" + hi + ")";
    }
    return bounds;
}

} // namespace

namespace {

// The items of a subscript of the value; a range up to "*" (marked
// "@end") ends at the last element of a vector.
std::vector<subscriptItem> subscriptItems(const txString &value, const txString &marked) {
    std::vector<subscriptItem> items = itemsOf(marked);
    for (subscriptItem &item : items) {
        const size_t end = item.text.find("@end");
        if (end == std::string::npos) continue;
        if (items.size() != 1)
            idlRefuse("a range up to * beside another subscript is not translated");
        const txString last =
            "davaveFunction_idlsubtract(davaveFunction_idlnelements(" + value + "), davaveType(1))";
        item.text = item.text.substr(0, end) + last + item.text.substr(end + 4);
    }
    return items;
}

// Whether every subscript names one element (v[i], v[i, j], v[i, j, k]).
bool allSingle(const std::vector<subscriptItem> &items) {
    for (const subscriptItem &item : items)
        if (item.kind != '%') return false;
    return true;
}

txString joinedItems(const std::vector<subscriptItem> &items) {
    txString out;
    for (const subscriptItem &item : items) out += (out.empty() ? "" : ", ") + item.text;
    return out;
}

} // namespace

txString idlSubscriptRead(const txString &value, const txString &marked) {
    const std::vector<subscriptItem> items = subscriptItems(value, marked);
    if (items.size() == 1 && items[0].kind == '%')
        return "davaveFunction_idlelement(" + value + ", " + items[0].text + ")";
    if (items.size() > 3) idlRefuse("more than three subscripts are not translated");
    if (allSingle(items)) return "davaveFunction_idlelement(" + value + ", " + joinedItems(items) + ")";
    return "davaveFunction_idlrange(" + value + ", " + rangeBounds(items) + ")";
}

txString idlSubscriptStore(const txString &variable, const txString &marked,
                           const txString &value) {
    const std::vector<subscriptItem> items = subscriptItems(variable, marked);
    if (items.size() == 1 && items[0].kind == '%')
        return "davaveProcedure_idlsetelement(" + variable + ", " + items[0].text + ", " + value +
               ")";
    if (items.size() > 3) idlRefuse("more than three subscripts are not translated");
    if (allSingle(items))
        return "davaveProcedure_idlsetelement(" + variable + ", " + joinedItems(items) + ", " +
               value + ")";
    return "davaveProcedure_idlsetrange(" + variable + ", " + rangeBounds(items) + ", " + value +
           ")";
}

namespace {

// Whether the name is a constant of the routine being translated that holds
// a string literal: the names of constants start again with every routine,
// so a name made for a string in an earlier routine of the file may hold a
// number here.
bool isStringConstantOfRoutine(const txString &name) {
    for (const txString &c : generator.constantDeclarations) {
        txString n, literal;
        if (splitConstantDeclaration(c, n, literal) && n == name) return literal.compare(0, 1, "\"") == 0;
    }
    return false;
}

} // namespace

txString idlConstructor(const txString &marked) {
    // A bracketed list is marked by a comment at its front: "/*[*/" for a
    // list, "/*[[*/" for a list of lists.
    static const txString list = "/*[*/", lists = "/*[[*/";
    const std::vector<subscriptItem> items = itemsOf(marked);
    bool rows = !items.empty(), strings = false;
    for (const subscriptItem &item : items) {
        if (item.kind != '%') idlRefuse("a range or * in a bracketed list is not translated");
        if (item.text.compare(0, lists.size(), lists) == 0)
            idlRefuse("bracketed lists nested three deep are not translated");
        if (item.text.compare(0, list.size(), list) != 0) rows = false;
        if (stringConstants.count(item.text) && isStringConstantOfRoutine(item.text)) strings = true;
    }
    // A list of strings is a string array, built row by row.
    if (strings) return list + buildCreateCall(marked);
    // IDL joins the items of a list along the first axis, and the lists
    // of a list of lists along the second.
    const char *const join = rows ? "davaveFunction_idlconcatrows(" : "davaveFunction_idlconcat(";
    txString out = items[0].text;
    if (items.size() == 1) return (rows ? lists : list) + "davaveFunction_idlconcat(" + out + ")";
    // Three or more items along the first axis: one call, one array made.
    if (!rows && items.size() > 2) {
        for (size_t i = 1; i < items.size(); ++i) out += ", " + items[i].text;
        return list + "davaveFunction_idlconcatlist({" + out + "})";
    }
    for (size_t i = 1; i < items.size(); ++i) out = join + out + ", " + items[i].text + ")";
    return (rows ? lists : list) + out;
}
