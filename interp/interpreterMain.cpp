// Interpreter start, the input lines, script files and the interrupt flags.
#include "interpreterMain.h"

#include <QThread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include <gsl/gsl_errno.h>

#include "blockPool.h"
#include "builtinServices.h"
#include "davaveTokens.h"
#include "davave_thread.h"
#include "evaluator.h"
#include "parseNodes.h"
#include "temporaries.h"
#include "safeFile.h"
#include "txOutput.h"
#include "userFunctions.h"
#include "variables.h"

std::atomic<int> breakFlag{0};
std::atomic<int> statementFailedFlag{0};
std::atomic<int> echoOffFlag{1};
std::atomic<int> interruptSeenFlag{0};
std::atomic<int> queueReaderIdleIndex{-1};

pendingLineList pendingLines;
int currentRunDepth = 0;
gsl_rng *randomGenerator = nullptr;
XPA ds9XpaHandle = nullptr;

const char *const davaveRevisionText = "Rev. 1118 ";
const char *const davaveVersionText = "3.2 RC1";

namespace {

// One entry per banner line, up to the first empty one.
const char *const bannerLines[] = {
    " ____      _    __     __    _    __     __ _____",
    "|  _ \\    / \\   \\ \\   / /   / \\   \\ \\   / /| ____|",
    "| | | |  / _ \\   \\ \\ / /   / _ \\   \\ \\ / / |  _|",
    "| |_| | / ___ \\   \\ V /   / ___ \\   \\ V /  | |___",
    "|____/ /_/   \\_\\   \\_/   /_/   \\_\\   \\_/   |_____|  Zizuziv edition, version 3.2 RC1",
    davaveRevisionText,
    "Davave is the array language of Zizuziv, the viewer for astronomical FITS data:",
    "spectra, images, cubes and tables, read, processed, fitted and plotted.",
    " ",
    "For basic information, type \"help\" at the DAVAVE> prompt.",
    "Documentation: the help pages below the documentation path set in the preferences.",
    "",
};

// The statement that runs startup.davave from $DAVAVE (else $HOME) at start.
const char *const startupStatement =
    "{startup_=getenv(\"DAVAVE\");if startup_==\"\" "
    "startup_=getenv(\"HOME\");if(startup_!=\"\"){if startup_[strlen(startup_)]!=\"/\" "
    "startup_+=\"/\";}startup_+=\"startup.davave\";if fileexists(startup_)==1 run startup_}";

// An open script file, with its name and the number of lines read from it.
struct scriptFile {
    FILE *file;
    std::string name;
    int linesRead;
};
// Where the last line taken from the pending lines came from.
pendingLineList::origin lastPendingOrigin;
// Open script files, the current (innermost) one last.
std::vector<scriptFile> scripts;
// Lines of the command queue taken so far.
int queueReadIndex = 0;
// The normalized line (with its newline) being handed to the scanner, and
// how much of it has been handed over.
std::string inputLine;
// For each character of inputLine, the column (from 1) of the typed
// character it stands for; 0 for a character the normalization put in.
std::vector<int> typedColumns;

// Lines up the normalized line with the typed one: the normalization only
// puts characters in (";" before a "}" and at the end), except for a line
// "@name", whose rewritten start keeps no columns.
void mapTypedColumns(const txString &typed, const std::string &normalized) {
    typedColumns.assign(normalized.size(), 0);
    size_t i = 0;
    for (size_t j = 0; j < normalized.size(); ++j) {
        char c = i < typed.size() ? typed[i] : '\0';
        if (c == '\n') c = ' ';
        if (i < typed.size() && c == normalized[j]) typedColumns[j] = static_cast<int>(++i);
    }
}
size_t inputLinePos = 0;

void storePredefined(const char *name, const conValue &value) {
    storeVariable(createVariable(name), value);
}

void createPredefinedVariables() {
    storePredefined("c", makeRealValue(299792458.0));
    storePredefined("pi", makeRealValue(3.141592653589793));
    storePredefined("e", makeRealValue(2.718281828459045));
    storePredefined("naxis1", makeIntegerValue(256));
    storePredefined("naxis2", makeIntegerValue(256));
    conValue device{};
    device.type = typeStr;
    device.svalue = newTempStringFromChars("/WINDOWS");
    storePredefined("plotdevice", device);
    storePredefined("method", makeIntegerValue(0));
    storePredefined("tmpmem", makeIntegerValue(defaultMemoryBudget));
    globalVariableCount = 8;
}

// Whether any open script has a character left to read.
bool scriptLinesLeft() {
    for (const scriptFile &script : scripts) {
        const int c = getc(script.file);
        if (c != EOF) {
            ungetc(c, script.file);
            return true;
        }
    }
    return false;
}

enum class rawLine { taken, scriptEnded, inputEnded };

// A raw line from the current script or, with none open, from the queue.
// While waiting for the queue, interrupts are reported; when the waiting
// reader is the line input itself, a reported interrupt also counts as
// handled (nothing runs that it could stop). A closed queue with no unread
// line ends the input.
rawLine readRawLine(txString *line, bool forInputLine) {
    line->clear();
    if (!scripts.empty()) {
        scriptFile &script = scripts.back();
        FILE *file = script.file;
        bool any = false;
        for (int c; (c = getc(file)) != EOF;) {
            any = true;
            if (c == '\n') {
                script.linesRead++;
                // Script files are text: a CR before the LF belongs to the line end.
                if (!line->empty() && line->back() == '\r') line->pop_back();
                if (!echoOffFlag.load()) tx_print("%s\n", line->c_str());
                return rawLine::taken;
            }
            *line += static_cast<char>(c);
        }
        if (any) script.linesRead++; // a last line without its newline
        return any ? rawLine::taken : rawLine::scriptEnded;
    }
    QString queued;
    int idlePasses = 0;
    while (!takeCommand(&queueReadIndex, &queued)) {
        // Closing follows the last append: seen closed, a second look finds
        // every line there is.
        if (commandQueueClosed()) {
            if (takeCommand(&queueReadIndex, &queued)) break;
            return rawLine::inputEnded;
        }
        if (reportInterrupt() && forInputLine) breakFlag.store(0);
        queueReaderIdleIndex.store(queueReadIndex);
        // Idle for half a second: the blocks kept for reuse go back to the
        // system.
        if (++idlePasses == 10) blockPool::trim();
        QThread::msleep(50);
    }
    queueReaderIdleIndex.store(-1);
    *line = queued.toStdString();
    return rawLine::taken;
}

// Takes the next line for the scanner (steps of the flags first); false
// when the input has ended.
bool takeNextInputLine() {
    // The line before has run: the pool keeps at most its working set.
    blockPool::settle();
    reportInterrupt();
    if (statementFailedFlag.load() && !scripts.empty()) {
        tx_output("parse error executing script.\n");
        // The failing line came from the innermost script (when a line of
        // it was read at all): when lines are left unread, say where the
        // run ended, so that they are not taken for done.
        if (scripts.back().linesRead > 0 && scriptLinesLeft())
            tx_output("script stopped at line %d of %s: the lines after it were not run.\n",
                      scripts.back().linesRead, scripts.back().name.c_str());
        closeAllScripts();
    }
    if (breakFlag.load()) {
        if (!scripts.empty()) {
            closeAllScripts();
            tx_output("script aborted.\n");
        }
        pendingLines.clear();
    } else if (statementFailedFlag.load()) {
        // A line of a script that run put in front failed: the rest of the
        // script is dropped; say where, so that it is not taken for done.
        if (lastPendingOrigin.file && pendingLines.holdsScriptLines())
            tx_output("script stopped at line %d of %s: the lines after it were not run.\n",
                      lastPendingOrigin.line, lastPendingOrigin.file->c_str());
        pendingLines.clear();
    }
    lastPendingOrigin = {};
    breakFlag.store(0);

    txString line;
    currentRunDepth = 0;
    if (!pendingLines.empty()) {
        currentRunDepth = pendingLines.firstDepth();
        lastPendingOrigin = pendingLines.firstOrigin();
        line = pendingLines.first();
        pendingLines.removeFirst();
        while (!line.empty() && line.back() == '\\' && !pendingLines.empty()) {
            line.back() = ' ';
            line += pendingLines.first();
            pendingLines.removeFirst();
        }
        if (!echoOffFlag.load()) tx_print("%s\n", line.c_str());
    } else {
        switch (readRawLine(&line, true)) {
        case rawLine::taken:
            break;
        case rawLine::scriptEnded:
            // The scanner closes the script on this word.
            inputLine = "EOF\n";
            inputLinePos = 0;
            return true;
        case rawLine::inputEnded:
            discardCurrentInputLine();
            return false;
        }
    }
    inputLine = normalizeStatement(line);
    mapTypedColumns(line, inputLine);
    inputLine += '\n';
    inputLinePos = 0;
    return true;
}

// The statements run through the grammar (davave.y).
int runStatements() { return runStatementParser(); }

} // namespace

int commandQueueReadIndex() { return queueReadIndex; }

void closeDs9Connection() {
    if (ds9XpaHandle) {
        XPAClose(ds9XpaHandle);
        ds9XpaHandle = nullptr;
    }
}

void interruptHandler(int) {
    operationInterruptFlag.store(1);
    breakFlag.store(1);
    interruptSeenFlag.store(1);
}

void installInterruptHandler() {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = interruptHandler;
    sigemptyset(&action.sa_mask);
    // Restart interrupted system calls: the console tool keeps reading its input.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
}

bool reportInterrupt() {
    // A plain load first: the exchange is a locked operation, and this runs
    // after every pass of every loop.
    if (!interruptSeenFlag.load(std::memory_order_relaxed) || !interruptSeenFlag.exchange(0))
        return false;
    tx_output("Interrupt encountered.\n");
    return true;
}

void ignoreGslError(const char *, const char *, int, int) {}

int interpreterMain() {
    builtins().registerFunctions();
    builtins().registerProcedures();
    gsl_set_error_handler(&ignoreGslError);

    for (const char *const *line = bannerLines; **line; ++line) tx_output("%s\n", *line);

    {
        // The GUI may already read the table (under the read side).
        DataWriteLocker lock(&dataLock());
        scopeNumber = 0;
        expansionCounter = 0;
        initVariableTable();
        initProtectedTemporaries(100);
    }
    createPredefinedVariables();

    tx_output("%i functions registered.\n", static_cast<int>(builtins().functionCount()));
    tx_output("%i procedures registered.\n",
              static_cast<int>(builtins().procedureCount() - builtins().pgplotProcedureCount()));
    tx_output("%i pgplot procedures registered.\n",
              static_cast<int>(builtins().pgplotProcedureCount()));

    installInterruptHandler();

    gsl_rng_env_setup();
    gsl_rng_default_seed = static_cast<unsigned long>(time(nullptr));
    if (randomGenerator) gsl_rng_free(randomGenerator);
    randomGenerator = gsl_rng_alloc(gsl_rng_default);

    echoOffFlag.store(1);
    pendingLines.clear();
    pendingLines.append(startupStatement);
    pendingLines.append("echo 1");

    // A statement the scanner has to give up on is dropped here and the
    // statements go on with the next line.
    for (;;) {
        try {
            runStatements();
            break;
        } catch (const scannerRecovery &error) {
            recoverFromScannerError(error);
        }
    }

    // The input may have ended inside a definition body or a comment: what
    // was read of it goes.
    const txString definition = openDefinitionTitle();
    if (!definition.empty())
        tx_output("Unterminated definition of %s: '{' left open at the end of the input\n",
                  definition.c_str());
    closeDs9Connection();
    discardCurrentInputLine();
    resetScanner();
    abandonDefinition();
    return 0;
}

void recoverFromScannerError(const scannerRecovery &error) {
    tx_output("%s\n", error.what());
    if (error.what_kind() == scannerRecovery::recursion) {
        statementFailedFlag.store(1);
    } else {
        closeAllScripts();
        pendingLines.clear();
    }
    discardCurrentInputLine();
    resetScanner();
    abandonDefinition();
    scopeNumber = 0;
    expansionCounter = 0;
    clearLocalVariables();
    clearStatementVariables();
    collectTemporaries();
}

namespace {
void (*lineEndHandler)() = nullptr;
} // namespace

void setLineEndHandler(void (*handler)()) { lineEndHandler = handler; }

int typedColumn(int column) {
    if (column < 1 || static_cast<size_t>(column) > typedColumns.size()) return column;
    const int typed = typedColumns[static_cast<size_t>(column) - 1];
    return typed > 0 ? typed : column;
}

int readInputLine(char *buffer, int maximum) {
    if (maximum <= 0) return 0;
    if (inputLinePos >= inputLine.size()) {
        // The line has been read whole: what it completed runs before the
        // next line is taken (and before the flags of that take are read).
        if (!inputLine.empty() && lineEndHandler) lineEndHandler();
        if (!takeNextInputLine()) return 0;
    }
    const size_t n = std::min(inputLine.size() - inputLinePos, static_cast<size_t>(maximum));
    std::memcpy(buffer, inputLine.data() + inputLinePos, n);
    inputLinePos += n;
    if (n < static_cast<size_t>(maximum)) buffer[n] = '\0';
    return static_cast<int>(n);
}

void discardCurrentInputLine() {
    inputLine.clear();
    inputLinePos = 0;
}

bool readScriptLine(txString *line) { return readRawLine(line, false) == rawLine::taken; }

txString readUserInputLine() {
    txString line;
    if (!readScriptLine(&line)) line.clear();
    return line;
}

int scriptDepth() { return static_cast<int>(scripts.size()); }

bool openScript(const char *fileName) {
    if (scripts.size() >= static_cast<size_t>(maxScriptDepth)) return false;
    // Only regular files are scripts: opened without blocking (a FIFO would
    // wait for a writer), a device or pipe that never ends is refused.
    FILE *file = openStreamForReading(fileName);
    if (!file) return false;
    scripts.push_back({file, fileName, 0});
    return true;
}

void closeCurrentScript() {
    if (scripts.empty()) return;
    std::fclose(scripts.back().file);
    scripts.pop_back();
}

void closeAllScripts() {
    while (!scripts.empty()) closeCurrentScript();
}
