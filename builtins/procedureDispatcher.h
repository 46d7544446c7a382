#pragma once
// The built-in procedure dispatcher: checks a procedure call against its row
// of the procedure table (argument count, argument types, by-reference
// positions), runs the body of the row inside one handler, writes
// by-reference results back into their variables and announces them. It
// also runs procedures of compiled user code.
//
// Bodies see their arguments through procedureArguments. Positions count
// from 1 as in the messages: R(k) is the real view, N(k) the integer view
// (the variable index for a by-reference position), A(k), S(k), T(k), L(k)
// the array, string, string array and list of a value, V(k) the working
// copy of a by-reference position. A body returns false when the call
// failed (its message printed); a warning does not fail.
#include <cstdint>
#include <vector>

#include "davaveNodes.h"
#include "subscripts.h" // indexBase
#include "txString.h"

class builtinEntry;
class davaveType;
class davaveTypeList;

// Runs one procedure-call node (the evaluator installs it as its procedure
// dispatcher). False when the call failed: an argument check, a body that
// reported an error, an exception, or a row without a body.
bool callBuiltinProcedure(parseNode *call);
// Whether argument `position` (from 0) of built-in procedure `id` is an
// output argument, where the procedure stores a result into the variable
// named there (which the call makes when the name is new).
bool isProcedureOutputPosition(int id, int position);

constexpr int procedureMaxArguments = 20;

class procedureArguments {
public:
    int32_t id = 0;
    const builtinEntry *entry = nullptr;
    int32_t optionMask = 0;
    // Arguments counted (assignments among the argument nodes are not).
    int count = 0;

    // The procedure's name.
    const char *name() const;
    // Bit i of the call's option mask (option i of the row's option list).
    bool option(int i) const { return (optionMask >> i) & 1; }

    // The argument record at position k (1-based); for a by-reference
    // position the working copy.
    conValue &value(int k) { return values[k - 1]; }
    const conValue &value(int k) const { return values[k - 1]; }
    double R(int k) const { return reals[k - 1]; }
    int32_t N(int k) const { return integers[k - 1]; }
    Fits *A(int k) const { return values[k - 1].fvalue; }
    txString *S(int k) const { return values[k - 1].svalue; }
    txStringList *T(int k) const { return values[k - 1].arrvalue; }
    davaveTypeList *L(int k) const { return values[k - 1].txarrvalue; }
    conValue &V(int k) { return values[k - 1]; }
    // The variable bound to position k; -1 for a value position.
    int32_t variableOf(int k) const { return bound[k - 1]; }
    bool isByReference(int k) const { return bound[k - 1] >= 0; }

    // Store into the working copy of by-reference position k: a real as
    // typeDbl, an integer as typeCon, a text as a new temporary typeStr.
    void storeReal(int k, double x);
    void storeInteger(int k, long n);
    void storeString(int k, const txString &text);

    // Announces a changed variable: at once, or, while the frame holds the
    // write side of the data lock around the body, right after its release.
    void announce(int32_t variable);
    // The body has freed the variable of position k: nothing is written
    // back into that slot.
    void dropWriteBack(int k) { writeBack[k - 1] = false; }

    // ---- The frame's own state -------------------------------------------
    conValue values[procedureMaxArguments] = {};
    double reals[procedureMaxArguments] = {};
    int32_t integers[procedureMaxArguments] = {};
    // Variable index of a by-reference position, -1 otherwise.
    int32_t bound[procedureMaxArguments];
    // Element index for a position bound to a list element, -1 otherwise.
    int32_t element[procedureMaxArguments];
    bool writeBack[procedureMaxArguments];
    bool lockHeld = false;
    std::vector<int32_t> deferred;

    procedureArguments() {
        for (int i = 0; i < procedureMaxArguments; ++i) {
            bound[i] = -1;
            element[i] = -1;
            writeBack[i] = true;
        }
    }
};

using procedureBody = bool (*)(procedureArguments &args);

// The body of a row, or null when the row has none yet.
procedureBody procedureBodyOfRow(int row);

// ---- Printing and reading ---------------------------------------------------

// Prints one value: numbers, complex numbers and texts on one line, a
// list by its size, an array as its statistics block or, with bit 0 of the
// option mask (/values), element by element. A FITS file name is read first.
void printValue(const conValue &value, int32_t optionMask);

bool procedurePrint(procedureArguments &args);
bool procedurePrintf(procedureArguments &args);
bool procedureRead(procedureArguments &args);

// ---- Environment, files and interpreter settings ------------------------------


// The predefined variables occupy the first rows; free leaves them alone.
constexpr int32_t predefinedVariableCount = 8;

bool procedureExec(procedureArguments &args);
bool procedureSleep(procedureArguments &args);
bool procedureMem(procedureArguments &args);
bool procedureFree(procedureArguments &args);
bool procedureCd(procedureArguments &args);
bool procedureSetenv(procedureArguments &args);
bool procedureBreak(procedureArguments &args);
bool procedureRun(procedureArguments &args);
bool procedureEcho(procedureArguments &args);
bool procedurePwd(procedureArguments &args);
bool procedureDir(procedureArguments &args);
bool procedureSetindexbase(procedureArguments &args);
bool procedureFortrannotation(procedureArguments &args);
bool procedureCnotation(procedureArguments &args);
bool procedureDebug(procedureArguments &args);

// The lines of a script file, in order; a last line without a newline is
// kept, CR and LF at the end of each line are removed. False (nothing
// read) when the file cannot be opened or is a directory.
bool readScriptLines(const char *fileName, txStringList &lines);

// ---- Changes of a variable in place and measurements into variables -----------

bool procedureCentroid(procedureArguments &args);
bool procedureUpper(procedureArguments &args);
bool procedureLower(procedureArguments &args);
bool procedureNorm(procedureArguments &args);
bool procedureClip(procedureArguments &args);
bool procedureSetfitskey(procedureArguments &args);
bool procedureSetbitpix(procedureArguments &args);
bool procedureSetwcs(procedureArguments &args);
bool procedureLimits(procedureArguments &args);
bool procedureSwapbytes(procedureArguments &args);
bool procedureReplace(procedureArguments &args);
bool procedureCirrange(procedureArguments &args);
bool procedureCopyheader(procedureArguments &args);
bool procedureSetfitstype(procedureArguments &args);
bool procedurePrecess(procedureArguments &args);

// ---- Array transforms in place (procImageOps.cpp) ----------------------------

bool procedureFlip(procedureArguments &args);
bool procedureResize(procedureArguments &args);
bool procedureBoxcar(procedureArguments &args);

// ---- Viewer requests -----------------------------------------------------------

bool procedureView(procedureArguments &args);
bool procedureNewbuffer(procedureArguments &args);
bool procedureUserDialog(procedureArguments &args);

// ---- Help and the variable listing ---------------------------------------------

// The help statement: asks the viewer for the page of a built-in
// (davaveHelp) and describes the variables of that name.
void showHelp(const char *topic);
// Every variable with its type and size, then the user-defined and
// compiled functions and procedures.
void listVariables();

// ---- Compiled user code ----------------------------------------------------------

// Calls the compiled procedure of that name that takes exactly count
// arguments (slots args[0] .. args[count - 1]); nothing when there is none.
// Defined with the compiled-entry tables (compiledEntry.cpp).
void callCompiledProcedure(const txString &name, int count, davaveType *args);
// compile: translates, builds and loads user code (procCompile.cpp).
bool procedureCompile(procedureArguments &args);
