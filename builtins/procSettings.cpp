// The environment, the current directory, the shell, the variable table,
// scripts and the global switches of the language.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "davaveType.h"
#include "davave_thread.h"
#include "directoryListing.h"
#include "evaluator.h"
#include "functionDispatcher.h"
#include "guiServices.h"
#include "subscripts.h"
#include "interpreterMain.h"
#include "procedureDispatcher.h"
#include "safeFile.h"
#include "txOutput.h"
#include "txStringList.h"
#include "variables.h"


namespace {

// Empties one variable slot. With a main window the variable first turns
// into an integer and is announced, so that the viewer drops its buffer.
void freeVariableSlot(int32_t index) {
    if (mainWindowExists()) {
        {
            DataWriteLocker lock(&dataLock());
            variableRow(index).type = typeCon;
        }
        notifyVariableChanged(index);
    }
    DataWriteLocker lock(&dataLock());
    removeVariable(index);
    variableRow(index) = conValue{};
}

// The last slot named buffer1, or -1.
int32_t lastBuffer1() {
    int32_t found = -1;
    const int32_t n = variableSlotCount();
    for (int32_t i = 0; i < n; ++i)
        if (variableName(i) == "buffer1") found = i;
    return found;
}

} // namespace

bool procedureExec(procedureArguments &args) {
    // The console texts emitted so far reach the console before the
    // command's own output does.
    std::fflush(stdout);
    const int status = std::system(args.S(1) ? args.S(1)->c_str() : "");
    static_cast<void>(status);
    return true;
}

bool procedureSleep(procedureArguments &args) {
    if (args.N(1) > 0) std::this_thread::sleep_for(std::chrono::seconds(args.N(1)));
    return true;
}

bool procedureMem(procedureArguments &) {
    listVariables();
    return true;
}

bool procedureFree(procedureArguments &args) {
    const int32_t buffer1 = lastBuffer1();
    if (args.count == 0) {
        const int32_t n = variableSlotCount();
        for (int32_t i = predefinedVariableCount; i < n; ++i) {
            if (i == buffer1 || variableName(i).empty()) continue;
            freeVariableSlot(i);
        }
        if (buffer1 >= 0) notifyVariableChanged(buffer1);
        return true;
    }
    const int32_t index = args.variableOf(1);
    if (index < predefinedVariableCount || variableName(index) == "buffer1") return true;
    freeVariableSlot(index);
    // The slot is free now: writing the old value back would keep it held.
    args.dropWriteBack(1);
    return true;
}

bool procedureCd(procedureArguments &args) {
    const txString directory = args.S(1) ? *args.S(1) : txString();
    if (chdir(directory.c_str()) != 0) {
        tx_output("%s: no such directory\n", directory.c_str());
        return false;
    }
    return true;
}

bool procedureSetenv(procedureArguments &args) {
    // setenv copies both texts, so nothing has to stay allocated here.
    const txString name = args.S(1) ? *args.S(1) : txString();
    const txString value = args.S(2) ? *args.S(2) : txString();
    if (!name.empty()) setenv(name.c_str(), value.c_str(), 1);
    return true;
}

bool procedureBreak(procedureArguments &) {
    breakFlag.store(davaveBreakRequested);
    return true;
}

bool readScriptLines(const char *fileName, txStringList &lines) {
    lines.clear();
    // A directory opens as a stream here, but it is no script.
    FILE *file = openRegularFile(fileName);
    if (!file) return false;
    txString line;
    bool open = false; // characters read since the last newline
    auto endLine = [&]() {
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
        lines.append(line);
        line.clear();
        open = false;
    };
    for (int c; (c = std::getc(file)) != EOF;) {
        if (c == '\n') {
            endLine();
        } else {
            line += static_cast<char>(c);
            open = true;
        }
    }
    // A last line without a newline is a statement too.
    if (open) endLine();
    std::fclose(file);
    return true;
}

bool procedureRun(procedureArguments &args) {
    const txString fileName = args.S(1) ? *args.S(1) : txString();
    if (currentRunDepth >= maxRunDepth) {
        tx_output("Includes nested too deeply\n");
        return false;
    }
    txStringList lines;
    if (!readScriptLines(fileName.c_str(), lines)) {
        tx_output("Could not open file %s for reading%s\n", fileName.c_str(),
                  notRegularFileNote(fileName.c_str()).c_str());
        return false;
    }
    pendingLines.insertFront(lines, currentRunDepth + 1, fileName);
    return true;
}

bool procedureEcho(procedureArguments &args) {
    echoOffFlag.store(args.N(1) == 0 ? 1 : 0);
    return true;
}

bool procedurePwd(procedureArguments &) {
    tx_output("%s\n", currentDirectory().c_str());
    return true;
}

bool procedureDir(procedureArguments &args) {
    const txString pattern = args.count >= 1 && args.S(1) ? *args.S(1) : txString("*");
    const txStringList names = directoryListing(pattern, false);
    for (const txString &name : names) tx_output("%s\n", name.c_str());
    return true;
}

bool procedureSetindexbase(procedureArguments &args) {
    indexBase = args.N(1);
    return true;
}

bool procedureFortrannotation(procedureArguments &) {
    indexBase = 1;
    return true;
}

bool procedureCnotation(procedureArguments &) {
    indexBase = 0;
    return true;
}

bool procedureDebug(procedureArguments &args) {
    debugFlag = args.N(1);
    return true;
}
