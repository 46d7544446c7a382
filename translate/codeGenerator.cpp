#include "codeGenerator.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <unordered_set>
#include <sys/stat.h>

#include "builtinRegistry.h"
#include "compiledEntry.h"
#include "davaveType.h"
#include "interpreterMain.h"
#include "txOutput.h"
#include "variables.h"

// Newest last. A name can occur more than once, so the searches by name walk from the back and the
// latest record wins.
std::deque<translatedRoutine> translatedRoutines;
codeGeneratorState generator;

// Leaves blockDepth, idlFlag and sourceFile alone; endRoutineBody and abandonRoutine set the depth
// back themselves. Restarting temporaryCounter makes the next routine's temporaries begin at _c0
// again.
void clearRoutineState() {
    generator.knownNames.clear();
    generator.parameterNames.clear();
    generator.constantDeclarations.clear();
    generator.codeLines.clear();
    generator.codeLineSources.clear();
    generator.temporaryCounter = 0;
    generator.loopCounter = 0;
}

// codeLineSources grows in step with codeLines, one entry per line, where 0 means that no source
// line is known.
void emitLine(const txString &code) {
    txString line;
    for (int i = 0; i < generator.blockDepth; ++i) line += '\t';
    line += code;
    generator.codeLines.append(line);
    generator.codeLineSources.push_back(0);
}

// Overwrites the 0 that emitLine has just pushed, so the two lists keep the same length.
void emitSourceLine(const txString &code, int sourceLine) {
    emitLine(code);
    generator.codeLineSources.back() = sourceLine;
}

int sourceLineOf(const translatedRoutine &routine, int generatedLine) {
    int line = 0;
    for (const auto &s : routine.sourceLines)
        if (s.first <= generatedLine) line = s.second;
    return line;
}

// The IDL flag and the source file are taken from the generator as it stands at this call, so both
// must be set before the routine is recorded.
void addTranslatedRoutine(int kind, int nargs, const txString &name, const txString &declaration) {
    translatedRoutine r;
    r.kind = kind;
    r.nargs = nargs;
    r.name = name;
    r.declaration = declaration;
    r.idl = generator.idlFlag;
    r.sourceFile = generator.sourceFile;
    translatedRoutines.push_back(r);
}

namespace {

bool inRegistry(const std::vector<builtinEntry> &registry, const txString &name) {
    for (const builtinEntry &e : registry)
        if (e.name == name) return true;
    return false;
}

bool isCompiledName(const txString &name) {
    for (const compiledEntry &e : compiledFunctions)
        if (e.name == name) return true;
    for (const compiledEntry &e : compiledProcedures)
        if (e.name == name) return true;
    return false;
}

// Each name once, in order of first appearance, leaving out the parameters.
txString localVariables() {
    std::unordered_set<std::string> seen;
    txString out;
    for (const txString &n : generator.knownNames) {
        // A second declaration of a local, or one that repeats a parameter in the routine's
        // outermost block, would not compile.
        if (generator.parameterNames.contains(n) || !seen.insert(n).second) continue;
        if (!out.empty()) out += ", ";
        out += n;
    }
    return out;
}

// Same search as routineNamed, but the record can be changed; writeCppFile stores the line pairs
// through it.
translatedRoutine *routineNamedForWriting(const txString &name) {
    for (auto it = translatedRoutines.rbegin(); it != translatedRoutines.rend(); ++it)
        if (it->name == name) return &*it;
    return nullptr;
}

const translatedRoutine *routineNamed(const txString &name) {
    for (auto it = translatedRoutines.rbegin(); it != translatedRoutines.rend(); ++it)
        if (it->name == name) return &*it;
    return nullptr;
}

// The caller of the routine with argument slots: compiled code runs with
// the platform's own calling convention, so the interpreter hands the slots
// and the count of arguments the call passed to this function, which
// passes each slot to the routine (a by-reference parameter gets the slot
// itself) and the count last (nparams, IDL's N_params). The parameters of
// a routine translated from IDL beyond the count are fresh undefined
// values.
txString slotCaller(const translatedRoutine &r) {
    txString text = "\n// the call with argument slots\n";
    text += "extern \"C\" void " + slotCallerName(r.name) + "(davaveType *s, davaveType *r, int n) {\n\t";
    // Without parameters the array is left out, since C++ has no arrays of length zero.
    if (r.idl && r.nargs > 0) text += "davaveType u[" + txString::number(r.nargs) + "];\n\t";
    text += r.kind == 1 ? "*r = " : "(void)r;\n\t";
    text += routineSymbolName(r.name) + "(";
    for (int k = 0; k < r.nargs; ++k) {
        const txString slot = "s[" + txString::number(k) + "]";
        const txString k1 = txString::number(k);
        // For an IDL function f with two parameters the call reads davaveRoutine__f((n > 0 ? s[0]
        // : u[0]), (n > 1 ? s[1] : u[1]), n). Both branches are lvalues of the same type, so the
        // result still binds to a davaveType & parameter.
        text += r.idl ? txString("(n > " + k1 + " ? " + slot + " : u[" + k1 + "])") : slot;
        text += ", ";
    }
    text += "n);\n}\n";
    return text;
}

// A routine imported as hand-written C++ keeps its own name and
// parameters; under its symbol it takes what every compiled routine takes.
txString importedRoutineAdapter(const translatedRoutine &r) {
    // For f with two parameters, head becomes davaveRoutine__f(davaveType &a0, davaveType &a1,
    // int) and call becomes f(a0, a1 with its parenthesis still open; the return lines below close
    // it. The argument count has no name because the imported routine does not take it.
    txString head = routineSymbolName(r.name) + "(", call = r.name + "(";
    for (int k = 0; k < r.nargs; ++k) {
        const txString a = "a" + txString::number(k);
        head += "davaveType &" + a + ", ";
        call += txString(k > 0 ? ", " : "") + a;
    }
    head += "int)";
    txString text = "\n// the routine under its symbol\nextern \"C\" ";
    if (r.kind == 1) return text + "davaveType " + head + " {\n\treturn " + call + ");\n}\n";
    return text + "void " + head + " {\n\t" + call + ");\n}\n";
}

// The routine's frame (davaveFrame): the addresses of its parameters,
// locals and constants, so that what they hold counts as held while the
// routine runs.
txString frameLines() {
    txString list;
    int n = 0;
    const auto add = [&](const txString &name) {
        if (n++ > 0) list += ", ";
        list += "&" + name;
    };
    for (const txString &p : generator.parameterNames) add(p);
    std::unordered_set<std::string> seen;
    // The same filter as in localVariables, so a local whose address is listed here is also
    // declared there, and once.
    for (const txString &k : generator.knownNames)
        if (!generator.parameterNames.contains(k) && seen.insert(k).second) add(k);
    for (const txString &c : generator.constantDeclarations) {
        txString name, literal;
        if (splitConstantDeclaration(c, name, literal)) add(name);
    }
    // A routine of a Davave script says so: its statements fail as the
    // interpreter's do.
    const char *script = generator.idlFlag ? "" : ", true";
    // An array of unknown bound cannot have an empty initializer, so a routine without names
    // passes a null pointer and a zero count.
    if (n == 0) return txString("\tdavaveFrame _frame(nullptr, 0") + script + ");\n";
    return "\tdavaveType *const _frameValues[] = {" + list +
           "};\n\tdavaveFrame _frame(_frameValues, " + txString::number(n) + script + ");\n";
}

const char *const statementEndLine = "\tdavaveStatementEnd();\n";


} // namespace

// Ends in a comma so that it can stand in front of another expression as the left side of a comma
// operator.
const char *const loopPassEnd = "davaveStatementEnd(), ";

namespace {
// unguardedStatement finds a guard by these exact texts, so the wrapping and the unwrapping must
// go on sharing them.
const char *const guardOpen = "try { ";
const char *const guardClose = " } catch (const davaveTypeException &_e) { davaveReport(_e); }";
} // namespace

// A davaveTypeException is caught around this one statement and handed to davaveReport, before it
// can reach the catch around the whole routine.
txString guardedStatement(const txString &statement) {
    return guardOpen + statement + guardClose;
}

// Undoes guardedStatement for a guard that begins exactly at the given position. On success end is
// the position just past the closing text; on failure neither output is touched. The first closing
// text found ends the guard, so the wrapped statement must not contain a guard itself.
bool unguardedStatement(const txString &text, size_t at, txString &statement, size_t &end) {
    const size_t open = std::char_traits<char>::length(guardOpen);
    if (text.compare(at, open, guardOpen) != 0) return false;
    const size_t close = text.find(guardClose, at + open);
    if (close == std::string::npos) return false;
    statement = text.substr(at + open, close - at - open);
    end = close + std::char_traits<char>::length(guardClose);
    return true;
}

// A name that is not built in comes back unchanged.
txString mapFunctionName(const txString &name) {
    return inRegistry(functionRegistry, name) ? txString("davaveFunction_" + name) : name;
}

txString mapProcedureName(const txString &name) {
    return inRegistry(procedureRegistry, name) ? txString("davaveProcedure_" + name) : name;
}

namespace {

// The overloads of the entry points as the fixed header declares them: per
// "f name" or "p name", each overload's count of value parameters and its
// least and most option texts. A name with an overload of other parameter
// kinds is one the translators write in a form of their own: any call of
// it counts as taken.
struct entryOverload {
    int values = 0;
    // Option texts without a default value; a call has to give at least these.
    int leastOptions = 0;
    int mostOptions = 0;
};
struct entryForms {
    // Set by a single overload that is not plain, and then the counts of the other overloads no
    // longer matter.
    bool anyCall = false;
    std::vector<entryOverload> overloads;
};

// Built once, on the first call, by reading the prototypes in fixedHeaderLines. A prototype counts
// only when it starts its line and has both parentheses on that line. For example, davaveType
// davaveFunction_foo(const davaveType &x, txString a, txString b = "") is stored under "f foo"
// with one value, at least one option and at most two.
const std::unordered_map<std::string, entryForms> &entryFormTable() {
    static const std::unordered_map<std::string, entryForms> table = [] {
        std::unordered_map<std::string, entryForms> out;
        for (const char *const *line = fixedHeaderLines; *line; ++line) {
            const std::string l = *line;
            const bool procedure = l.rfind("void davaveProcedure_", 0) == 0;
            if (!procedure && l.rfind("davaveType davaveFunction_", 0) != 0) continue;
            const size_t open = l.find('('), close = l.rfind(')'), at = l.find('_') + 1;
            if (open == std::string::npos || close == std::string::npos || close < open) continue;
            entryForms &forms = out[(procedure ? "p " : "f ") + l.substr(at, open - at)];
            entryOverload o;
            bool plain = true;
            size_t start = open + 1;
            while (start < close) {
                size_t comma = l.find(',', start);
                if (comma == std::string::npos || comma > close) comma = close;
                std::string p = l.substr(start, comma - start);
                start = comma + 1;
                p.erase(0, p.find_first_not_of(' '));
                if (p.empty()) continue;
                if (p.rfind("const ", 0) == 0) p.erase(0, 6);
                // Values have to precede the options: a davaveType after a txString falls through
                // to the last branch and makes the overload not plain.
                if (p.rfind("davaveType", 0) == 0 && o.mostOptions == 0) {
                    ++o.values;
                } else if (p.rfind("txString", 0) == 0) {
                    ++o.mostOptions;
                    // An option without a default raises the minimum to its own position among the
                    // options.
                    if (p.find('=') == std::string::npos) o.leastOptions = o.mostOptions;
                } else {
                    plain = false;
                }
            }
            if (plain)
                forms.overloads.push_back(o);
            else
                forms.anyCall = true;
        }
        return out;
    }();
    return table;
}

} // namespace

// With an overload of one value and one to two options, a call with one value and no option is
// refused, and one with two options is taken. A name that the fixed header does not declare takes
// no call.
bool entryTakesCall(bool procedure, const txString &name, int values, int options) {
    const auto &table = entryFormTable();
    const auto found = table.find((procedure ? "p " : "f ") + name);
    if (found == table.end()) return false;
    if (found->second.anyCall) return true;
    for (const entryOverload &o : found->second.overloads)
        if (o.values == values && options >= o.leastOptions && options <= o.mostOptions) return true;
    return false;
}

// The number is unique only until clearRoutineState restarts the counter, which suffices for names
// local to one routine. The name is not declared here; localTemporary and constantTemporary see to
// that.
txString newTemporaryName() { return "_c" + txString::number(generator.temporaryCounter++); }

bool isKnownName(const txString &name) {
    return generator.knownNames.contains(name) || generator.parameterNames.contains(name);
}

bool isPlainName(const txString &s) {
    // The cast matters for bytes above 127: where char is signed, a negative value passed to
    // isalpha is undefined behaviour.
    if (s.empty() || !(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_')) return false;
    for (char c : s)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
    return true;
}

bool isPredefinedVariable(const txString &name) { return predefinedVariableRow(name) >= 0; }

// Turns marked subscripts into pairs of bounds: the # marks around a range are dropped, and a
// single value between % marks is doubled. So "#1, 3#, %i%" becomes "1, 3, i, i". A % without a
// partner takes the rest of the text as its item.
txString rangeArguments(const txString &text) {
    txString out;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '#') continue;
        if (c == '%') {
            const size_t end = text.find('%', i + 1);
            const txString item = text.substr(i + 1, end == std::string::npos ? end : end - i - 1);
            out += item + ", " + item;
            if (end == std::string::npos) break;
            i = end;
            continue;
        }
        out += c;
    }
    return out;
}

// The same marks as in rangeArguments, but each item becomes one address argument: "#1, 3#, %i%"
// gives CREATE(2, &createrange(1, 3), &(i)). The count comes first in the call yet is known only
// after the scan, so the call is put together at the end.
txString buildCreateCall(const txString &text) {
    txString out;
    int n = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '#' || c == '%') {
            const size_t end = text.find(c, i + 1);
            const txString item = text.substr(i + 1, end == std::string::npos ? end : end - i - 1);
            out += c == '#' ? "&createrange(" + item + ")" : "&(" + item + ")";
            ++n;
            if (end == std::string::npos) break;
            i = end;
            continue;
        }
        out += c;
    }
    return "CREATE(" + txString::number(n) + ", " + out + ")";
}

// The routine is recorded before its first statement is emitted. Its record keeps the declaration
// gathered in r.header, while the generated signature is built anew from parameterNames, which
// must be complete by now.
void endRoutineHeader(routineHeader &r) {
    r.header += ")";
    addTranslatedRoutine(r.kind, r.parameterCount, r.name, r.header);
    txString head = (r.kind == 1 ? "davaveType " : "void ") + routineSymbolName(r.name) + "(";
    for (const txString &p : generator.parameterNames) head += "davaveType &" + p + ", ";
    emitLine(head + "int _np) {");
    generator.blockDepth = 1;
    r.header.clear();
}

void endRoutineBody(routineHeader &r) {
    // The empty body tells writeCppFile to use the collected code lines, and to clear the routine
    // state afterwards.
    writeCppFile(r.name, "");
    r.open = false;
    generator.blockDepth = 0;
}

void abandonRoutine(routineHeader &r) {
    // The record exists only once endRoutineHeader has run, so the newest one is removed only if
    // it carries this routine's name. This has to happen before r is reset, which wipes the name.
    if (r.open && !translatedRoutines.empty() && translatedRoutines.back().name == r.name)
        translatedRoutines.pop_back();
    r = routineHeader();
    clearRoutineState();
    generator.blockDepth = 0;
}

namespace {

// A deque keeps the address of every text while more are added.
std::deque<txString> parserTexts;

} // namespace

// The pool owns the text; the pointer stays good until releaseParserTexts. The length is explicit,
// so the input needs no terminating zero.
parserText newParserText(const char *text, size_t n) {
    parserTexts.emplace_back(std::string(text, n));
    return &parserTexts.back();
}

parserText newParserText(const txString &text) { return newParserText(text.data(), text.size()); }

// Every parserText handed out before dangles after this call. Swapping with an empty deque gives
// the storage back as well, which clear alone need not do.
void releaseParserTexts() { std::deque<txString>().swap(parserTexts); }

// Changes the text in place, 1.5d3 to 1.5e3. Every d is replaced, so only the text of a number may
// be passed.
parserText cExponents(parserText s) {
    for (char &c : *s) {
        if (c == 'd') c = 'e';
        else if (c == 'D') c = 'E';
    }
    return s;
}

// Joins the parts in order. If the first part brings a pool text of its own, the rest is appended
// to that text and the same pointer comes back, so a text that grows from the left is not copied
// at each step; the first operand is changed by this. Otherwise a new pool text is made.
parserText joinedText(std::initializer_list<textPart> parts) {
    size_t size = 0;
    for (const textPart &p : parts) size += p.view.size();
    const textPart *first = parts.begin();
    parserText out = first != parts.end() ? first->value : nullptr;
    if (out) {
        // Appending in place would move the text under a later part that
        // reads from it (the same value twice, or a view into it).
        const auto begin = reinterpret_cast<uintptr_t>(out->data());
        // The extra one covers the terminating zero, so an empty view at the end of a full buffer
        // counts as inside too. Integers are compared because ordering pointers into unrelated
        // objects is unspecified.
        const uintptr_t end = begin + out->capacity() + 1;
        for (const textPart *p = first + 1; p != parts.end() && out; ++p) {
            const auto at = reinterpret_cast<uintptr_t>(p->view.data());
            if (at >= begin && at < end) out = nullptr;
        }
    }
    if (out) {
        // append grows the capacity geometrically (an exact reserve here
        // could shrink it and copy on every join).
        for (const textPart *p = first + 1; p != parts.end(); ++p) out->append(p->view);
        return out;
    }
    txString all;
    all.reserve(size);
    for (const textPart &p : parts) all.append(p.view);
    parserTexts.push_back(std::move(all));
    return &parserTexts.back();
}

// Being in knownNames gets the temporary both declared by localVariables and listed in the frame.
txString localTemporary() {
    const txString t = newTemporaryName();
    generator.knownNames.append(t);
    return t;
}

// Kept out of knownNames, since the stored text is already a full declaration. Its form must
// remain one that splitConstantDeclaration can take apart, or the constant drops out of the frame;
// writeCppFile adds the semicolon.
parserText constantTemporary(const txString &literal) {
    const txString t = newTemporaryName();
    generator.constantDeclarations.append("davaveType " + t + " = " + literal);
    return newParserText(t);
}

// "davaveType _c3 = davaveType(1)" gives the name _c3 and the literal davaveType(1). Only the
// first " = " splits, so a literal may contain another.
bool splitConstantDeclaration(const txString &declaration, txString &name, txString &literal) {
    const size_t start = declaration.find(' ') + 1, end = declaration.find(" = ", start);
    // With no space in the text, find returns npos, and adding 1 wraps start round to 0.
    if (start == 0 || end == std::string::npos) return false;
    name = declaration.substr(start, end - start);
    literal = declaration.substr(end + 3);
    return true;
}

parserText imaginaryTemporary(const txString &value) {
    return constantTemporary("davaveFunction_complex(davaveType(0.0), davaveType(" + value + "))");
}

// Characters without a case here are copied as they are. The pointer must not be null, as it is
// read at once.
txString cppStringLiteral(const char *s) {
    txString out = "\"";
    for (; *s; ++s) {
        switch (*s) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        default: out += *s;
        }
    }
    out += "\"";
    return out;
}

txString slotCallerName(const txString &name) { return "davaveSlots__" + name; }

txString routineSymbolName(const txString &name) { return "davaveRoutine__" + name; }

// Has to agree with the signature endRoutineHeader emits: one reference per parameter, then the
// count. The symbols are extern "C" and carry no parameter types, so the linker would not notice a
// difference between files.
txString routineSymbolDeclaration(int kind, int nargs, const txString &name) {
    txString text = (kind == 1 ? "davaveType " : "void ") + routineSymbolName(name) + "(";
    for (int k = 0; k < nargs; ++k) text += "davaveType &, ";
    return text + "int)";
}

// The prefix also makes names usable that C++ reserves: a script variable int becomes dv_int.
txString scriptVariableName(const txString &name) { return "dv_" + name; }

const char *const resultAssignedName = "_assigned";

// The result is the variable named after the routine. The message is printed only if both it and
// _assigned are still undefined when the routine ends; the variable is returned either way.
txString scriptFunctionReturn(const txString &routineName) {
    const txString result = scriptVariableName(routineName);
    return "{ if (" + result + ".type == typeUnknown && " + resultAssignedName +
           ".type == typeUnknown) tx_output(\"%s: the function gave no result\\n\", " +
           cppStringLiteral(routineName.c_str()) + "); return " + result + "; }";
}

bool interruptRequested() { return operationInterruptFlag.load() != 0 || breakFlag.load() != 0; }

// Leaves by exception, so a caller deep in a translation needs no status to pass back.
void checkTranslationInterrupt() {
    if (interruptRequested()) throw translationInterrupted();
}

namespace {

// Joined directly to the file name, so it must be empty, for the current directory, or end in a
// slash.
txString sourceDirectory;

// Takes the newest record of the routine off the list of translated routines.
void dropTranslatedRoutine(const txString &name) {
    for (auto it = translatedRoutines.rbegin(); it != translatedRoutines.rend(); ++it)
        if (it->name == name) {
            // A reverse iterator's base lies one element further on, so the base of the next one
            // points at the record just found.
            translatedRoutines.erase(std::next(it).base());
            return;
        }
}

} // namespace

const char *const fixedHeaderFileName = "zizuziv-fixed.h";

const txString &fixedHeaderText() {
    static const txString text = [] {
        txString t;
        for (const char *const *line = fixedHeaderLines; *line; ++line) t += txString(*line) + "\n";
        return t;
    }();
    return text;
}

// On failure errno holds the reason, which writeCppFile prints. A directory is remembered only
// after a complete write, so a failed one is tried again next time.
bool writeFixedHeader(const txString &directory) {
    // Written once per directory and process: the text never changes while
    // the program runs.
    static std::unordered_set<std::string> written;
    if (written.count(directory)) return true;
    const txString path = directory + fixedHeaderFileName;
    const txString &text = fixedHeaderText();
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool whole = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // Saved now because fclose and remove may change errno. An error that shows only when fclose
    // flushes is reported as EIO.
    const int error = whole ? 0 : errno;
    if (std::fclose(f) != 0 || !whole) {
        std::remove(path.c_str());
        errno = error ? error : EIO;
        return false;
    }
    written.insert(directory);
    return true;
}

void setGeneratedSourceDirectory(const txString &directory) { sourceDirectory = directory; }

const txString &generatedSourceDirectory() { return sourceDirectory; }

// With an empty body the routine is built from the generator's code lines; otherwise body is the
// finished C++ of an imported routine and the generator state is neither used nor cleared.
void writeCppFile(const txString &name, const txString &body) {
    const txString fileName = sourceDirectory + name + ".cpp";
    if (generator.codeLines.empty() && body.empty()) return;

    struct stat st;
    if (stat(fileName.c_str(), &st) == 0 && std::remove(fileName.c_str()) != 0) {
        const txString message = ">>> Failed deleting file: " + fileName;
        throw davaveTypeException(message.c_str());
    }
    // If the fixed header cannot be written, the routine's file is not opened, and the message
    // below shows the errno which that attempt left.
    FILE *f = writeFixedHeader(sourceDirectory) ? std::fopen(fileName.c_str(), "wb") : nullptr;
    if (!f) {
        // The routine and the reason (a name too long for a file name, a
        // folder that cannot be written): the name alone says nothing.
        tx_output(">>> Error creating cpp-file of routine %s: %s.\n", name.c_str(),
                  std::strerror(errno));
        // Without its record, later files do not declare a routine that was never written.
        dropTranslatedRoutine(name);
        if (body.empty()) clearRoutineState();
        return;
    }
    txString text = txString("#include \"") + fixedHeaderFileName + "\"\n";

    text += "// function declarations\n";
    for (const compiledEntry &e : compiledFunctions)
        if (e.name != name)
            text += "extern \"C\" " + routineSymbolDeclaration(1, e.argumentCount, e.name) + " ;\n";
    text += "// procedure declarations\n";
    for (const compiledEntry &e : compiledProcedures)
        if (e.name != name)
            text += "extern \"C\" " + routineSymbolDeclaration(2, e.argumentCount, e.name) + " ;\n";
    text += "// function or procedure declarations of same file\n";
    // The routines translated before this one from the same source; one
    // compiled before is declared above already.
    if (translatedRoutines.size() >= 2)
        for (size_t i = 0; i + 1 < translatedRoutines.size(); ++i)
            if (!isCompiledName(translatedRoutines[i].name)) {
                const translatedRoutine &r = translatedRoutines[i];
                text += "extern \"C\" " + routineSymbolDeclaration(r.kind, r.nargs, r.name) + ";\n";
            }
    text += "// the function itself\n";

    const translatedRoutine *record = routineNamed(name);
    if (!body.empty()) {
        text += body + "\n";
        if (record && record->nargs <= 20 && (record->kind == 1 || record->kind == 2))
            text += importedRoutineAdapter(*record);
    } else {
        const txStringList &lines = generator.codeLines;
        text += "extern \"C\" " + lines[0] + "\n";
        const txString locals = localVariables();
        // Declared ahead of the try, because the return after the catch still names them.
        if (!locals.empty()) text += "\tdavaveType " + locals + ";\n\n";
        text += "// The constants!\n";
        for (const txString &c : generator.constantDeclarations) text += c + ";\n";
        // Follows the locals and constants, as it takes their addresses.
        text += frameLines();
        // The count of arguments the call passed is nparams, as in an
        // interpreted routine.
        const txString nparams = scriptVariableName("nparams");
        if (!generator.idlFlag && generator.knownNames.contains(nparams) &&
            !generator.parameterNames.contains(nparams))
            text += "\t" + nparams + " = _np;\n";
        if (generator.idlFlag) text += "\tdavaveProcedure_cnotation();\n";
        text += "try {\n";
        // Each statement at routine level ends as the interpreter's do:
        // what it made and nothing holds is freed.
        std::vector<std::pair<int, int>> sources;
        // The line the text has reached, counted on as the text grows.
        int newlines = 0;
        size_t counted = 0;
        for (size_t i = 1; i < lines.size(); ++i) {
            // Drops entries that are empty or hold just the indent tab of an empty statement.
            if (lines[i].size() <= 1) continue;
            const int at = generator.codeLineSources.size() > i ? generator.codeLineSources[i] : 0;
            if (at > 0) {
                newlines += static_cast<int>(std::count(text.begin() + static_cast<std::ptrdiff_t>(counted),
                                                        text.end(), '\n'));
                counted = text.size();
                sources.emplace_back(newlines + 1, at);
            }
            text += lines[i] + "\n" + statementEndLine;
        }
        // The record pointer above is const, so the record is looked up again for writing.
        // sourceLineOf reads these pairs.
        if (translatedRoutine *own = routineNamedForWriting(name)) own->sourceLines = sources;
        // After printing the reason, control falls through to the return, so a function that
        // failed still returns its result variable.
        text += "\n} catch (davaveTypeException e) {\n\ttx_output(\"%s\", e.reason());\n}\n";
        // A function's signature starts with its return type, a procedure's with void. Where
        // _assigned is not a known name, the first known name is returned, so the result variable
        // must have been entered before any other.
        if (lines[0].compare(0, 11, "davaveType ") == 0)
            text += "\t" +
                    (record && generator.knownNames.contains(resultAssignedName)
                         ? scriptFunctionReturn(record->name)
                         : "return " + generator.knownNames[0] + ";") +
                    "\n}\n";
        else
            text += "}\n";
    }
    if (record && record->nargs <= 20 && (record->kind == 1 || record->kind == 2))
        text += slotCaller(*record);

    const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // Taken before fclose, which may overwrite errno.
    const int writeError = written ? 0 : errno;
    std::fclose(f);
    if (!written) {
        tx_output(">>> Error creating cpp-file of routine %s: %s.\n", name.c_str(),
                  std::strerror(writeError));
        // A partly written file must not remain to be compiled, and its routine must not be
        // declared by later files.
        std::remove(fileName.c_str());
        dropTranslatedRoutine(name);
    }
    if (body.empty()) clearRoutineState();
}
