#pragma once
// The tree evaluator of the language, the statement action that runs each
// complete top-level statement, and the announcements of changed variables.
//
// executeNode walks one parse tree and yields one conValue. It stores
// assigned values into the variable table under the write side of the data
// lock (taken for the store alone) and announces every changed variable
// through notifyVariableChanged after the lock is released. While a loop
// runs, announcements are held back; the end of the outermost loop
// announces the current buffer once.
//
// Operator families that live elsewhere are reached through functions that
// this library defines weakly (binaryOperator, powerOperator,
// compareComplexOrArrays, evaluateSubsetNode): a strong definition in
// another file of this library replaces the fallback, which prints a
// message and fails. The built-in dispatchers live in another library and
// install themselves with installBuiltinDispatchers.
#include <atomic>
#include <cstdint>
#include <functional>

#include "davaveNodes.h"

class Fits;

// ---- Values -----------------------------------------------------------------

// The failure record: zero in every field, type typeUnknown.
inline conValue makeFailedValue() { return conValue{}; }
// The integer n (typeCon), all payload pointers null.
inline conValue makeIntegerValue(int32_t n) {
    conValue v{};
    v.type = typeCon;
    v.lvalue = n;
    return v;
}
// A value record of one type with one payload, all other fields zero.
inline conValue makeRealValue(double d) {
    conValue v{};
    v.type = typeDbl;
    v.dvalue = d;
    return v;
}
inline conValue makeFitsValue(Fits *f) {
    conValue v{};
    v.type = typeFits;
    v.fvalue = f;
    return v;
}
inline conValue makeStringValue(txString *s) {
    conValue v{};
    v.type = typeStr;
    v.svalue = s;
    return v;
}
inline conValue makeStringListValue(txStringList *l) {
    conValue v{};
    v.type = typeStrarr;
    v.arrvalue = l;
    return v;
}
inline conValue makeComplexValue(txComplex *c) {
    conValue v{};
    v.type = typeCom;
    v.cvalue = c;
    return v;
}
// The same written into v in place. "v = makeIntegerValue(n)" builds the
// record on the stack and copies it in pieces that straddle the stores
// just made, which stalls on store forwarding: hot paths use this.
inline void setIntegerValue(conValue &v, int32_t n) {
    v = conValue{};
    v.type = typeCon;
    v.lvalue = n;
}

// ---- State ------------------------------------------------------------------

// The number of while and for loops being executed; 0 between statements.
// While it is above 0 notifyVariableChanged emits nothing. The viewer reads it.
extern std::atomic<int> loopDepth;
// The memory budget (memoryBudget, davave_thread.h) mirrors the predefined
// variable tmpmem (row 7).
// Rows of the predefined variables the evaluator and the built-ins treat
// specially.
constexpr int32_t naxis1VariableRow = 3;
constexpr int32_t naxis2VariableRow = 4;
constexpr int32_t methodVariableRow = 6;
constexpr int32_t tmpmemVariableRow = 7;

// ---- Evaluation -------------------------------------------------------------

// The deepest nesting of evaluations (operators, calls, subscripts) a
// statement may reach; deeper, and also when the thread's stack is close
// to its end, the evaluation prints "Expression nested too deeply" (once
// per statement) and fails.
constexpr int maxEvaluationDepth = 30000;

// Evaluates the node into result and returns it. A null node gives the
// integer 0; a failure gives typeUnknown (its message already printed).
conValue &executeNode(conValue &result, parseNode *node);

// The statement action for one complete top-level statement: clears the
// statement-failed and operation-interrupt flags, evaluates the tree, sets
// the statement-failed flag when the result is typeUnknown, frees the tree,
// removes the locals, resets the scope and expansion counter and sweeps the
// temporaries. endsPreviousStatement marks the empty statement ";" that
// ends the statement just run (the ";" after a procedure call, read as its
// look-ahead): it keeps that statement's failure, so that a failing call at
// the end of a script line still stops the script.
void runTopLevelStatement(parseNode *tree, bool endsPreviousStatement = false);
// The two halves of the statement action, for the statements of one line,
// which run together once the whole line has been read: each statement is
// evaluated and freed by the first (flags as above), and the second, once
// after the last of them, removes the locals, resets the scope and the
// expansion counter and sweeps the temporaries (which the statements read
// later in the line may still hold).
void executeTopLevelStatement(parseNode *tree, bool endsPreviousStatement);
void endTopLevelStatements();

// Runs the parser over the input until an exit statement or the end of the
// input; returns 0 then. A parser stack overflow prints "yacc stack
// overflow", closes every open script, drops the pending lines, resets the
// scanner and the parser and goes on with the next line; a statement the
// scanner had to give up on is dropped the same way, without running it.
int runStatementParser();

// The parser's and evaluator's error routine: the text and a newline
// through tx_output.
void yyerror(const char *message);

// ---- Announcements ----------------------------------------------------------

// Emits davaveVar(index) unless a loop holds announcements back or the
// index is negative; returns whether announcements are held back (a loop
// runs).
bool notifyVariableChanged(int index);

// The variable index of the viewer's current display buffer. The GUI
// installs the provider; without one (and when it gives -1) the end of a
// loop announces nothing. An empty function removes the provider.
void setCurrentBufferProvider(std::function<int()> provider);
int currentBufferIndex();

// Help requests of the statement "help topic": handed to the installed
// help handler (the built-ins' help listing); without one, davaveHelp is
// emitted with the topic.
void requestHelp(const char *topic);
using helpHandler = void (*)(const char *topic);
void installHelpHandler(helpHandler handler);

// ---- Built-in calls -----------------------------------------------------------

// The function dispatcher fills result from the function-call node
// (typeUnknown when the call failed). The procedure dispatcher runs the
// procedure-call node and returns false when the call failed (argument
// checks or an error printed by its body).
using builtinFunctionDispatcher = void (*)(conValue &result, parseNode *call);
using builtinProcedureDispatcher = bool (*)(parseNode *call);
// Installs the dispatchers (a null pointer puts the fallback back, which
// prints "%s: not available yet" with the built-in's name and fails).
void installBuiltinDispatchers(builtinFunctionDispatcher function,
                               builtinProcedureDispatcher procedure);
// The dispatchers installed now (the fallbacks when none is).
builtinFunctionDispatcher installedFunctionDispatcher();
builtinProcedureDispatcher installedProcedureDispatcher();

// A built-in function whose one number argument (integer or real, no
// option named) gives the real number function(x) and nothing else: while
// `owner` is the installed function dispatcher, calls of the id with such
// an argument are worked out without the dispatcher (the built-in library
// installs these rows after filling its registry, before statements run).
using scalarRealFunction = double (*)(double);
void installScalarFunction(builtinFunctionDispatcher owner, int32_t id,
                           scalarRealFunction function);
// Switches the shortcut of number expressions (arithmetic, number reads,
// the functions above) on or off; on by default. Results are the same
// either way: tests compare the two.
void setScalarShortcutsEnabled(bool enabled);

// ---- Operators defined elsewhere (weak fallbacks here) -------------------------

// + - * / % # on two evaluated operands, neither of them failed; sets
// result (typeUnknown on a refused pair) and returns it. The fallback
// prints "Invalid operator '%c'\n".
conValue &binaryOperator(conValue &result, conValue &left, int op, conValue &right);
// v + r for a string or string array v, made in v's own text: a string or
// the text of a number appended to a string, a string or the items of a
// string array appended to a string array. False, nothing changed, for any
// other pair.
bool appendText(conValue &v, const conValue &r);
// ^ on two evaluated operands, neither of them failed (FITS file names not
// read yet, not promoted). The fallback prints "Invalid operator '^'\n".
conValue &powerOperator(conValue &result, conValue &left, conValue &right);
// The relational operators (code 60, 62, EQ, NE, GE, LE) whose common type
// after promotion is typeCom or typeFits; FITS file names have been read.
conValue &compareComplexOrArrays(conValue &result, int32_t code, conValue &left, conValue &right,
                                 nodeEnum common);
// Whether two array operands agree in size: true when either is neither an
// array nor a FITS file name; a FITS file's header is read for its NAXIS
// keys (absent ones 0). Axis counts and NAXIS1..n must be equal; otherwise,
// and when a header cannot be read, "The two arrays do not match in
// size\n" is printed and the result is false. Defined in operators.cpp.
bool sameArraySize(const conValue &a, const conValue &b);
// The subscript read (SUBSET) and the subset statements (SUBSETASSIGN,
// SUBSETPLUSASSIGN .. SUBSETDIVIDEASSIGN, SUBSETINCREMENT, SUBSETDECREMENT).
conValue &evaluateSubsetNode(conValue &result, parseNode *node);

// ---- Relational operators and promotion (relational.cpp) -----------------------

// Brings the two records to a common type in place (texts and complex
// numbers made for the conversion are new temporaries) and returns it.
nodeEnum promoteTypes(conValue &a, conValue &b);
// A relational operator on two evaluated operands: FITS file names are read,
// the types promoted; integers, reals and strings compare here, complex
// numbers and arrays in compareComplexOrArrays. Result: the integer 1 or 0,
// a mask array, or typeUnknown.
conValue &relationalOperator(conValue &result, int32_t code, conValue &left, conValue &right);

// ---- FITS files named in expressions ------------------------------------------

// Reads the whole primary array of the file into target; false after the
// reader's message.
bool readFitsFile(Fits &target, const char *name);
// A typeFitsFile value becomes a new temporary array read from the file
// (typeFits); on a failed read it becomes typeUnknown and false is
// returned. Values of other types are left alone (true).
bool readFitsOperand(conValue &value);
