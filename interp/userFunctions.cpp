// User-defined functions and procedures: storing definitions and expanding
// calls into source text for the scanner.
#include "userFunctions.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "builtinServices.h"
#include "davaveNodes.h"
#include "definitionStore.h"
#include "interpreterMain.h"
#include "txOutput.h"
#include "variables.h"

int32_t expansionCounter = 0;

namespace {

// The definition whose body the scanner is reading.
struct openDefinition {
    definitionKind kind = definitionKind::function;
    int index = -1;
    int braceDepth = 0;
    bool sawOpeningBrace = false;
    quoteTracker quotes;
};
openDefinition current;

txStringList &namesOf(definitionKind kind) {
    return kind == definitionKind::function ? definitionStore.functionNames
                                            : definitionStore.procedureNames;
}
txStringList &parametersOf(definitionKind kind) {
    return kind == definitionKind::function ? definitionStore.functionParameters
                                            : definitionStore.procedureParameters;
}
txStringList &bodiesOf(definitionKind kind) {
    return kind == definitionKind::function ? definitionStore.functionBodies
                                            : definitionStore.procedureBodies;
}
const char *kindWord(definitionKind kind) {
    return kind == definitionKind::function ? "function" : "procedure";
}
const char *kindTitle(definitionKind kind) {
    return kind == definitionKind::function ? "Function" : "Procedure";
}

void removeDefinition(int index) {
    for (txStringList *list :
         {&definitionStore.functionNames, &definitionStore.procedureNames,
          &definitionStore.functionParameters, &definitionStore.procedureParameters,
          &definitionStore.functionBodies, &definitionStore.procedureBodies})
        if (index < list->count()) list->removeAt(index);
}

// Checks the completed definition against built-in and compiled names and
// stores or removes it.
void completeDefinition() {
    const definitionKind kind = current.kind;
    const int index = current.index;
    current.index = -1;
    const txString name = namesOf(kind)[static_cast<size_t>(index)];
    const int clash = kind == definitionKind::function ? builtins().checkUserFunctionName(name)
                                                       : builtins().checkUserProcedureName(name);
    if (clash == -1 || clash == -2) {
        tx_output(">>> \"%s\" exists already as %s %s!\n", name.c_str(),
                  clash == -1 ? "builtin" : "stored", kindWord(kind));
        removeDefinition(index);
        return;
    }
    tx_output("Stored %s %s\n", kindWord(kind), name.c_str());
    txString &parameters = parametersOf(kind)[static_cast<size_t>(index)];
    for (char &c : parameters)
        if (c == ',') c = ' ';
    parameters = parameters.simplifyWhiteSpace();
}

std::vector<txString> parameterNames(definitionKind kind, int index) {
    std::vector<txString> names;
    const txString &text = parametersOf(kind)[static_cast<size_t>(index)];
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t blank = text.find(' ', pos);
        const size_t end = blank == std::string::npos ? text.size() : blank;
        if (end > pos) names.emplace_back(text.substr(pos, end - pos));
        pos = end + 1;
    }
    return names;
}

bool isPlainName(const txString &text) {
    if (text.empty() || !(std::isalpha(static_cast<unsigned char>(text[0])) || text[0] == '_'))
        return false;
    for (char c : text)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    return true;
}

txString scopeSuffix(int scope) { return "_" + std::to_string(scope) + "_"; }

txString markerText(int scope) {
    txString marker;
    marker += scopeMarker;
    marker += std::to_string(scope);
    marker += ';';
    return marker;
}

// The text of a call's arguments after "name(": up to the ")" that closes
// the call (parentheses inside quoted literals do not count); the final
// ")" is dropped. A call's text ends with its line: when the line ends
// first, *closed is false and the text read (the newline included) is
// pushed back behind a "(", so that the parser reads the rest of the line
// as after a name and reports its error there, and the next line is read
// as a line of its own.
txString readCallArguments(bool *closed) {
    txString text;
    quoteTracker quotes;
    int depth = 0;
    *closed = false;
    for (int c; (c = scannerReadChar()) >= 0;) {
        const char ch = static_cast<char>(c);
        if (quotes.outside(ch)) {
            if (ch == '(') {
                ++depth;
            } else if (ch == ')' && depth-- == 0) {
                *closed = true;
                break;
            } else if (ch == '\n') {
                scannerPushText("(" + text + "\n", false);
                break;
            }
        }
        text += ch;
    }
    return text;
}

// The text of a procedure call's arguments: up to the next ";" outside
// quoted literals, which is consumed, or up to a "}" that closes a block
// around the call; *closesBlock tells which.
txString readProcedureArguments(bool *closesBlock) {
    txString text;
    quoteTracker quotes;
    int braces = 0;
    *closesBlock = false;
    for (int c; (c = scannerReadChar()) >= 0;) {
        const char ch = static_cast<char>(c);
        if (quotes.outside(ch)) {
            if (ch == ';') break;
            if (ch == '{') ++braces;
            if (ch == '}' && braces-- == 0) {
                *closesBlock = true;
                break;
            }
        }
        text += ch;
    }
    return text;
}

// Whether a raw argument piece that follows a comma is a "/name" option as
// the scanner reads one: blanks, the slash, a letter, letters and digits,
// trailing white space.
bool isOptionPiece(const txString &piece) {
    size_t i = 0;
    while (i < piece.size() && piece[i] == ' ') ++i;
    if (i + 1 >= piece.size() || piece[i] != '/' ||
        !std::isalpha(static_cast<unsigned char>(piece[i + 1])))
        return false;
    for (i += 2; i < piece.size() && std::isalnum(static_cast<unsigned char>(piece[i])); ++i) {
    }
    for (; i < piece.size(); ++i)
        if (!std::isspace(static_cast<unsigned char>(piece[i]))) return false;
    return true;
}

// A user routine takes no options: each "/name" after a comma gets the
// warning a built-in without options gives, and the call runs without it.
txString dropOptions(definitionKind kind, int index, const txString &argumentText) {
    const std::vector<txString> pieces = splitArgumentPieces(argumentText);
    txString kept;
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0 && isOptionPiece(pieces[i])) {
            parseNode call{};
            call.type = kind == definitionKind::function ? typeFnc : typePgplot;
            call.call.id = ~index;
            const txString option = pieces[i].stripWhiteSpace().substr(1);
            char *copy = static_cast<char *>(std::malloc(option.size() + 1));
            std::memcpy(copy, option.c_str(), option.size() + 1);
            if (kind == definitionKind::function)
                builtins().setFunctionOption(&call, copy);
            else
                builtins().setProcedureOption(&call, copy);
            continue;
        }
        if (!kept.empty()) kept += ',';
        kept += pieces[i];
    }
    return kept;
}

// False when the call is dropped.
bool expandCall(definitionKind kind, int index, const txString &argumentText) {
    const txString name = namesOf(kind)[static_cast<size_t>(index)];
    const std::vector<txString> arguments =
        splitArguments(dropOptions(kind, index, argumentText));
    const std::vector<txString> parameters = parameterNames(kind, index);
    if (arguments.size() > parameters.size()) {
        tx_output("%s: Too many arguments - must be at most %i: %s\n", name.c_str(),
                  static_cast<int>(parameters.size()),
                  parametersOf(kind)[static_cast<size_t>(index)].c_str());
        // A dropped procedure call leaves an empty statement in its place.
        if (kind == definitionKind::procedure) scannerPushText(";", false);
        return false;
    }
    // Expansion happens while the text is scanned, whatever conditions
    // surround the call, so a recursive definition would expand for ever.
    // A definition open in a few expansions at once (f(f(x)) opens two) is
    // taken as recursive before its nesting could exhaust the parser's
    // stack; so is any nesting beyond the limit.
    const int definition = kind == definitionKind::function ? index : -2 - index;
    if (scannerExpansionCount(definition) >= maxSameExpansionDepth ||
        scannerExpansionDepth() >= maxExpansionDepth) {
        throw scannerRecovery(scannerRecovery::recursion,
                              std::string(kindTitle(kind)) + " " + name +
                                  ": recursive calls are not supported");
    }
    // Each open call has locals of its own: a call made while another call
    // of the same definition is open (in its arguments, or in a routine
    // called there) takes a scope number of its own.
    int scope = index + 1;
    if (scannerExpansionCount(definition) > 0) scope = firstNestedScope + ++expansionCounter;
    txString text = buildExpansion(kind, index, arguments, scopeNumber, scope);
    if (text.size() > static_cast<size_t>(maxExpansionLength)) {
        tx_output("%s %s is too long - max size is %i bytes\n", kindTitle(kind), name.c_str(),
                  maxExpansionLength);
        if (kind == definitionKind::procedure) scannerPushText(";", false);
        return false;
    }
    if (kind == definitionKind::procedure) text += ';';
    scannerPushText(text, true, definition);
    return true;
}

} // namespace

void beginDefinition(definitionKind kind, const txString &name) {
    txStringList &names = namesOf(kind);
    int index = kind == definitionKind::function ? builtins().findUserFunction(name.c_str())
                                                 : builtins().findUserProcedure(name.c_str());
    if (index < 0) {
        const definitionKind other =
            kind == definitionKind::function ? definitionKind::procedure : definitionKind::function;
        index = static_cast<int>(names.count());
        names.append(name);
        parametersOf(kind).append("");
        bodiesOf(kind).append("");
        namesOf(other).append("");
        parametersOf(other).append("");
        bodiesOf(other).append("");
    } else {
        parametersOf(kind)[static_cast<size_t>(index)].clear();
        bodiesOf(kind)[static_cast<size_t>(index)].clear();
    }
    current = openDefinition();
    current.kind = kind;
    current.index = index;
}

void addDefinitionParameter(const txString &name) {
    if (current.index < 0) return;
    txString &parameters = parametersOf(current.kind)[static_cast<size_t>(current.index)];
    parameters += name;
    parameters += ' ';
}

bool addDefinitionBodyChar(char c) {
    if (current.index < 0) return true;
    bodiesOf(current.kind)[static_cast<size_t>(current.index)] += c;
    // Braces inside string literals and file names do not count.
    if (current.quotes.outside(c)) {
        if (c == '{') {
            ++current.braceDepth;
            current.sawOpeningBrace = true;
        } else if (c == '}') {
            --current.braceDepth;
        }
    }
    if (!current.sawOpeningBrace || current.braceDepth > 0) return false;
    completeDefinition();
    return true;
}

bool definitionInLiteral() { return current.quotes.inLiteral(); }

void abandonDefinition() { current = openDefinition(); }

txString openDefinitionTitle() {
    if (current.index < 0) return txString();
    const txStringList &names = namesOf(current.kind);
    if (static_cast<size_t>(current.index) >= names.size()) return txString();
    return txString(current.kind == definitionKind::function ? "function " : "procedure ") +
           names[static_cast<size_t>(current.index)];
}

std::vector<txString> splitArgumentPieces(const txString &text) {
    std::vector<txString> pieces;
    txString piece;
    quoteTracker quotes;
    int depth = 0;
    for (char c : text) {
        if (quotes.outside(c)) {
            if (c == '(' || c == '[') {
                ++depth;
            } else if (c == ')' || c == ']') {
                --depth;
            } else if (c == ',' && depth == 0) {
                pieces.push_back(piece);
                piece.clear();
                continue;
            }
        }
        piece += c;
    }
    pieces.push_back(piece);
    return pieces;
}

std::vector<txString> splitArguments(const txString &text) {
    std::vector<txString> parts;
    for (const txString &piece : splitArgumentPieces(text)) {
        txString part;
        quoteTracker quotes;
        for (char c : piece)
            if (!quotes.outside(c) || !std::isspace(static_cast<unsigned char>(c))) part += c;
        if (!part.empty()) parts.push_back(part);
    }
    return parts;
}

txString renameArgument(const txString &text, int callerScope) {
    if (callerScope <= 0 || text.empty()) return text;
    // The scanner binds every name of the text while it stands in the
    // caller's scope, exactly as in a statement of the caller's body: its
    // locals, the predefined variables, calls and nested expansions alike.
    txString scoped = markerText(callerScope);
    scoped += text;
    scoped += markerText(0);
    return scoped;
}

txString buildExpansion(definitionKind kind, int index, const std::vector<txString> &arguments,
                        int callerScope, int scope) {
    const bool isFunction = kind == definitionKind::function;
    const txString &name = namesOf(kind)[static_cast<size_t>(index)];
    const std::vector<txString> parameters = parameterNames(kind, index);
    if (scope <= 0) scope = index + 1;
    const txString local = scopeSuffix(scope);

    txString text(isFunction ? "%{" : "{");
    text += markerText(0);
    text += "nparams" + local + "=" + std::to_string(arguments.size()) + ";";
    for (size_t i = 0; i < parameters.size(); ++i) {
        text += parameters[i] + local + "=";
        text += i < arguments.size() ? renameArgument(arguments[i], callerScope) : txString("0");
        text += ';';
    }
    text += markerText(scope);
    text += "indexbasehere = indexbase();fortrannotation;";
    // The body is a routine body: a return in it ends it here.
    text += routineBodyMarker;
    text += bodiesOf(kind)[static_cast<size_t>(index)];
    text += "setindexbase(indexbasehere);";
    text += markerText(0);
    txString result;
    if (isFunction) {
        // The result variable exists before the body is read, so a body
        // that never assigns it reads as a function without a result (the
        // evaluator says so), not as a file name.
        createStatementVariable(name + local);
        result = name + local + std::to_string(++expansionCounter) + "_";
        text += result + "=" + name + local + ";";
    }
    // Arguments that are plain variables of the caller get the parameter's
    // final value back: they are passed by reference. The copy is written
    // in scope 0 under the name the argument has in the caller's scope (a
    // local of the caller, or a global such as c).
    for (size_t j = 0; j < arguments.size() && j < parameters.size(); ++j) {
        if (!isPlainName(arguments[j])) continue;
        const int32_t row = lookupVariable(arguments[j]);
        if (row < 0) continue;
        text += variableName(row);
        text += "=" + parameters[j] + local + ";";
    }
    text += markerText(callerScope);
    if (isFunction) {
        text += "}%";
        text += result;
    } else {
        text += '}';
    }
    return text;
}

int32_t resultSourceRow(int32_t resultRow) {
    // NAME_K_C_ without its "C_".
    const txString source = userVariableName(variableName(resultRow)) + "_";
    return source.size() > 1 ? findVariableGlobal(source) : -1;
}

bool expandUserFunctionCall(int index) {
    bool closed = false;
    const txString arguments = readCallArguments(&closed);
    return closed && expandCall(definitionKind::function, index, arguments);
}

void skipUnknownCallArguments() {
    bool closed = false;
    readCallArguments(&closed);
}

void expandUserProcedure(int index, bool parenthesized) {
    if (parenthesized) {
        bool closed = false;
        const txString arguments = readCallArguments(&closed);
        if (closed) expandCall(definitionKind::procedure, index, arguments);
        return;
    }
    bool closesBlock = false;
    const txString arguments = readProcedureArguments(&closesBlock);
    // The closing brace is read after whatever the call leaves.
    if (closesBlock) scannerPushText("}", false);
    expandCall(definitionKind::procedure, index, arguments);
}
