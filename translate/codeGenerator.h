#pragma once
// The generated C++ file of one compiled user routine and the generator
// state that the translators share: the per-routine name lists, the line
// emitter, the mapping of built-in names to entry points, temporaries, the
// marked subscript text and its conversions, and the file writer.
//
// Subscript text: items joined by ", ", a range lo:hi as "#lo, hi#", a
// single index i as "%i%", a whole axis as "-1, -1".
#include <cstddef>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "txString.h"
#include "txStringList.h"

// What a translation leaves for compile, one record per generated file.
struct translatedRoutine {
    int32_t nargs = 0;
    txString name;
    int32_t kind = 0; // 1 a function, 2 a procedure
    txString declaration;
    // Translated from IDL (parameters a call leaves out are undefined).
    bool idl = false;
    // Where the routine's statements came from, for compile's messages: the
    // source file, and for each statement written with a known source line
    // the line of the generated file where it starts and that source line.
    txString sourceFile;
    std::vector<std::pair<int, int>> sourceLines;
};
// The source line of a line of the routine's generated file: that of the
// last statement starting at or before it; 0 when none is known.
int sourceLineOf(const translatedRoutine &routine, int generatedLine);

// Consumed from the front by compile.
extern std::deque<translatedRoutine> translatedRoutines;

// Names in the order they were listed (repeats kept), with a hash index so
// that the scanners' look-up of every name they read costs the same however
// many names a routine has.
class nameList {
public:
    void append(const txString &name) {
        names_.append(name);
        index_.insert(name);
    }
    void clear() {
        names_.clear();
        index_.clear();
    }
    bool contains(const txString &name) const { return index_.count(name) != 0; }
    bool empty() const { return names_.empty(); }
    size_t size() const { return names_.size(); }
    const txString &operator[](size_t i) const { return names_[i]; }
    txStringList::const_iterator begin() const { return names_.begin(); }
    txStringList::const_iterator end() const { return names_.end(); }

private:
    txStringList names_;
    std::unordered_set<std::string> index_;
};

struct codeGeneratorState {
    int blockDepth = 0;
    bool idlFlag = false;
    int32_t temporaryCounter = 0;
    // Loops given a plain-number form, numbering their generated names.
    int32_t loopCounter = 0;
    nameList knownNames;
    nameList parameterNames;
    txStringList constantDeclarations;
    txStringList codeLines;
    // The source line of each code line (0 when unknown).
    std::vector<int> codeLineSources;
    // The file being translated, given to the routines' records.
    txString sourceFile;
};
extern codeGeneratorState generator;

// Clears the per-routine parts (names, parameters, constants, code lines,
// temporary and loop counters).
void clearRoutineState();

// The code text indented by one tab per block depth, appended to the lines.
void emitLine(const txString &code);
// emitLine, noting the source line the statement starts on.
void emitSourceLine(const txString &code, int sourceLine);
void addTranslatedRoutine(int kind, int nargs, const txString &name, const txString &declaration);
// "davaveFunction_" + name for a built-in function, else the name.
txString mapFunctionName(const txString &name);
// "davaveProcedure_" + name for a built-in procedure, else the name.
txString mapProcedureName(const txString &name);
// Whether an entry point of the library takes a call of the built-in
// function (procedure) `name` with this many values and option texts: a
// call that none takes is refused by the translators, never left to the
// C++ compiler.
bool entryTakesCall(bool procedure, const txString &name, int values, int options);
// "_c0", "_c1", ...
txString newTemporaryName();
bool isKnownName(const txString &name);
// A name as C++ and the translators write one: a letter or "_", then
// letters, digits and "_".
bool isPlainName(const txString &text);
// A variable the interpreter predefines (pi, c, e, ...), global to every
// routine.
bool isPredefinedVariable(const txString &name);
// The subscript text as index pairs of the range operations.
txString rangeArguments(const txString &subscript);
// The text of a bracketed list as a CREATE call.
txString buildCreateCall(const txString &subscript);

// The exported symbol, beside the routine, that calls it with argument
// slots: void (davaveType *slots, davaveType *result, int count).
txString slotCallerName(const txString &name);
// The exported symbol of a compiled routine, and its name in generated
// C++: a space of its own, so that no routine name meets a name of the C
// or C++ library, of the fixed header or a word of C++. Every routine
// takes its parameters by reference and, last, the count of arguments the
// call passed.
txString routineSymbolName(const txString &name);
// The routine's C++ declaration without parameter names, for the files
// compiled after it: "davaveType davaveRoutine__f(davaveType &, int)".
txString routineSymbolDeclaration(int kind, int nargs, const txString &name);
// A variable of a routine translated from a Davave script (a parameter, a
// local, the function's result, nparams) in the generated C++: prefixed,
// so that it cannot meet a macro, a library name, a name of the fixed
// header or of the generated code, or a word of C++.
txString scriptVariableName(const txString &name);
// A local of a function translated from a Davave script that an assignment
// to the function's result sets (before the value is known: one that fails
// has said so already).
extern const char *const resultAssignedName;
// The return statement of such a function: a function that never assigned
// its result says so, as the interpreter does, and gives no value.
txString scriptFunctionReturn(const txString &routineName);

// The routine whose header a translator's scanner read last.
struct routineHeader {
    int kind = 0; // 1 function, 2 procedure
    int parameterCount = 0;
    txString name;
    txString header;   // the declaration under construction
    bool open = false; // header read, file not yet written
    // The first construct of the body that cannot be translated, as the line
    // that says so; the routine then gets no file.
    txString refusal;
};
// End of a routine header: the declaration gets its ")" and is listed; line
// 0 is the routine's C++ head under its symbol, with the generator's
// parameter names and the count of arguments passed (_np); the body starts
// at block depth 1.
void endRoutineHeader(routineHeader &routine);
// End of a routine body: its file is written from the collected lines and
// the block depth goes back to 0.
void endRoutineBody(routineHeader &routine);
// A translation that stopped inside a routine leaves no half routine
// behind: its entry is taken off the list (no file was written for it) and
// the per-routine state is cleared.
void abandonRoutine(routineHeader &routine);

// Parser values of the translators: texts owned by a pool that lives until
// the translation ends (releaseParserTexts), so that building a statement
// neither leaks nor copies what is already built.
using parserText = txString *;
parserText newParserText(const char *text, size_t n);
parserText newParserText(const txString &text);
// Drops every parser text; called when a translation ends.
void releaseParserTexts();
// The number text with exponents written with "d" or "D" as C exponents
// ("e", "E"), changed in place.
parserText cExponents(parserText number);

// One piece of a joined parser value: another parser value, a C string or a
// text. Only looked at while the join runs.
struct textPart {
    textPart(parserText t) : value(t), view(*t) {}
    textPart(const char *s) : view(s) {}
    textPart(const std::string &s) : view(s) {}
    parserText value = nullptr;
    std::string_view view;
};
// Parser values: the parts joined. When the first part is a parser value
// the others are appended to it in place and it is the result (its old
// text is consumed with it), so that a long left-recursive list or sum
// grows by its new pieces only, not by a copy of everything before them.
parserText joinedText(std::initializer_list<textPart> parts);
// A new temporary, declared as a local of the routine.
txString localTemporary();
// A new constant temporary initialised with the C++ text of a literal; the
// value is its name.
parserText constantTemporary(const txString &literal);
// The name and the literal of a constant declaration ("davaveType <name> =
// <literal>"); false for any other text.
bool splitConstantDeclaration(const txString &declaration, txString &name, txString &literal);
// A new constant temporary holding the complex number 0 + value i.
parserText imaginaryTemporary(const txString &value);

// A simple statement (text ending in ";") guarded as the interpreter runs
// statements: when it fails its text is printed and the routine goes on.
txString guardedStatement(const txString &statement);
// The statement inside a guarded text that begins at `at`, and the
// position after the guard; false when no guarded statement begins there.
bool unguardedStatement(const txString &text, size_t at, txString &statement, size_t &end);

// What a loop's emitted text calls at the end of each pass (before the
// condition, as the first item of a comma expression): a pass ends as a
// statement does, freeing what it made and nothing holds, and a pending
// interrupt ends the routine.
extern const char *const loopPassEnd;

// Thrown out of a translation that an interrupt stops (not a
// davaveTypeException: it is no syntax error).
struct translationInterrupted {};
// Whether an interrupt (SIGINT, the window's stop action) or the break
// procedure asks the running command to stop.
bool interruptRequested();
// Throws translationInterrupted when interruptRequested(); the scanners
// call it for every token.
void checkTranslationInterrupt();
// The characters of a string literal as a C++ string literal (backslash,
// double quote, line feed, tab and carriage return escaped).
txString cppStringLiteral(const char *text);

// Writes "<name>.cpp" in the generated-source directory: with an empty body
// the routine collected in the generator, else the body as the routine.
// Throws davaveTypeException when an old file cannot be deleted. When the
// file cannot be written, ">>> Error creating cpp-file." is printed and the
// routine's record is taken off the list of translated routines, so nothing
// builds it.
void writeCppFile(const txString &name, const txString &body);

// The directory the generated files go to: empty (the current directory)
// unless set; a set directory ends in "/". compile points it at its private
// build directory while it translates.
void setGeneratedSourceDirectory(const txString &directory);
const txString &generatedSourceDirectory();

// The fixed header, one line per entry, ended by a null pointer.
extern const char *const fixedHeaderLines[];
// Every generated file includes the fixed header under this name from its
// own directory, so that the compiler can take it precompiled.
extern const char *const fixedHeaderFileName;
// The fixed header's text, its lines each ended by a line feed.
const txString &fixedHeaderText();
// Writes the fixed header into the directory (empty: the current one,
// else ending in "/") unless this process wrote it there before; false,
// with errno set, when it cannot be written.
bool writeFixedHeader(const txString &directory);
