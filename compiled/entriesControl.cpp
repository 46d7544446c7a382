// Procedure entry points of the environment and of interpreter control.
#include "entriesControl.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "Fits.h"
#include "argumentCheckers.h"
#include "dataLock.h"
#include "entryResults.h"
#include "evaluator.h"
#include "interpreterMain.h"
#include "procedureDispatcher.h"
#include "subscripts.h"
#include "safeFile.h"
#include "txOutput.h"
#include "txStringList.h"
#include "variables.h"

using namespace entry;

// Acts on the process and on the state the interpreter shares between statements: the queue of
// pending lines, the break and echo flags, the scope number, the index base and the variable
// table. Procedures with arguments check them first, then call the operating system or change that
// state. Running a script or breaking a loop only leaves a request here, which the interpreter
// acts on later.
void davaveProcedure_exec(davaveType command) {
    checkProcedureArguments(txString("exec"), command);
    // The console texts so far come before the command's own output.
    std::fflush(stdout);
    // The call returns when the command has ended. Its status is dropped, so a failing command
    // raises no error here.
    const int status = std::system(command.toString().c_str());
    static_cast<void>(status);
}

void davaveProcedure_sleep(davaveType seconds) {
    checkProcedureArguments(txString("sleep"), seconds);
    // The count passes through toInt, so only whole seconds can be waited for.
    if (seconds.toInt() > 0) std::this_thread::sleep_for(std::chrono::seconds(seconds.toInt()));
}

void davaveProcedure_cd(davaveType directory) {
    checkProcedureArguments(txString("cd"), directory);
    const txString path = directory.toString();
    // The directory belongs to the whole process: relative file names used later, on any thread,
    // start from the new one.
    if (chdir(path.c_str()) != 0)
        throw davaveTypeException((path + ": no such directory").c_str());
}

void davaveProcedure_pwd() { tx_output("%s\n", currentDirectory().c_str()); }

void davaveProcedure_setenv(davaveType name, davaveType value) {
    checkProcedureArguments(txString("setenv"), name, value);
    // setenv copies both texts: nothing has to stay allocated here.
    const txString n = name.toString();
    // The 1 replaces a value that is already set. An empty name is passed over without a message.
    if (!n.empty()) ::setenv(n.c_str(), value.toString().c_str(), 1);
}

void davaveProcedure_run(davaveType script) {
    checkProcedureArguments(txString("run"), script);
    const txString fileName = script.toString();
    txStringList lines;
    // The lines as the built-in run reads them (a last line without a line
    // feed is a statement too).
    if (!readScriptLines(fileName.c_str(), lines))
        throw davaveTypeException(("Could not open file " + fileName + " for reading" +
                                   notRegularFileNote(fileName.c_str()) + "\n")
                                      .c_str());
    // The lines carry a depth one above the current one: a run met at depth 1 queues its lines as
    // depth 2, ahead of what is left of the outer script.
    pendingLines.insertFront(lines, currentRunDepth + 1, fileName);
}

void davaveProcedure_break() { breakFlag.store(davaveBreakRequested); }

void davaveProcedure_echo(davaveType on) {
    checkProcedureArguments(txString("echo"), on);
    // The flag has the opposite sense of the argument: echo 0 stores 1, echo 1 or echo 5 stores 0.
    echoOffFlag.store(on.toInt() == 0 ? 1 : 0);
}

void davaveProcedure_newbuffer(davaveType file) {
    checkProcedureArguments(txString("newbuffer"), file);
    davaveProcedure_newbuffer(file, davaveType(0));
}

void davaveProcedure_newbuffer(davaveType file, davaveType extension) {
    checkProcedureArguments(txString("newbuffer"), file, extension);
    const txString fileName = file.toString();
    const int32_t ext = extension.toInt();
    // A buffer variable is global, also inside a user procedure.
    const int32_t scope = scopeNumber;
    // Scope 0 is set only while the variable is created and is put back before the early return
    // below, or the calling procedure would go on in the global scope.
    scopeNumber = 0;
    const int32_t index = createVariable(newBufferName());
    scopeNumber = scope;
    if (index < 0) return;
    conValue value{};
    value.type = typeFits;
    value.fvalue = newTempFits();
    // An extension of 2 reads extension 2; 0 or a negative number takes the plain read of the
    // file.
    const bool read = ext > 0 ? value.fvalue->ReadFits(fileName.c_str(), ext, 0, 0, 0, 0, 0, 0)
                              : value.fvalue->ReadFits(fileName.c_str());
    if (!read) {
        // The row already exists, so a failed read has to undo it. Removal and clearing happen
        // under one write lock, so that a reader holding the lock meets no half-removed row.
        DataWriteLocker lock(&dataLock());
        removeVariable(index);
        variableRow(index) = conValue{};
        return;
    }
    storeVariable(index, value);
    // The notice comes after the store, so whoever reacts to it finds the array in the row.
    notifyVariableChanged(index);
}

void davaveProcedure_view(davaveType variable) {
    checkProcedureArguments(txString("view"), variable);
    const int32_t index = variable.toInt();
    // The range test must precede variableRow. A number outside 0 to count - 1 is ignored without
    // a message.
    if (index < 0 || index >= variableSlotCount()) return;
    if (variableRow(index).type == typeFits && variableRow(index).fvalue) notifyVariableChanged(index);
}

void davaveProcedure_setindexbase(davaveType base) {
    checkProcedureArguments(txString("setindexbase"), base);
    indexBase = base.toInt();
}

void davaveProcedure_fortrannotation() { indexBase = 1; }
void davaveProcedure_cnotation() { indexBase = 0; }
void davaveProcedure_mem() { listVariables(); }
