#pragma once
#include <algorithm>
#include <deque>
#include <memory>
#include <vector>
// Interpreter start, the input lines and the scanner's interface.
//
// interpreterMain runs on the interpreter thread: it builds the registries,
// prints the banner, creates the predefined variables, installs the SIGINT
// handler, queues the start-up lines and then runs the statements until an
// exit statement. Everything the scanner reads comes through readInputLine,
// which takes lines from three sources in a fixed order: the pending lines,
// the innermost open script file and the command queue of the GUI.
#include <atomic>
#include <cstdint>
#include <stdexcept>

#include <gsl/gsl_rng.h>
#include <xpa.h>

#include "davave_thread.h"
#include "txString.h"
#include "txStringList.h"

class txComplex;
struct parseNode;

// ---- Flags -----------------------------------------------------------------
// Plain single stores of 1 (set) or 0 (clear); the SIGINT handler, the GUI
// thread and the interpreter thread all write them.

// Ends running while and for loops after their pass and aborts scripts at
// the next line read; set by interrupts and by the break procedure, cleared
// when the next input line is taken.
extern std::atomic<int> breakFlag;
// Stops long data operations; set by interrupts, cleared before each
// top-level statement. The data core defines it (Fits.h), since its long
// operations read it.
extern std::atomic<int> operationInterruptFlag;
// Set when a top-level statement's evaluation failed; cleared when the next
// top-level statement starts.
extern std::atomic<int> statementFailedFlag;
// While 0, lines taken from the pending lines or from a script are printed
// before they run; 1 at start, the echo procedure changes it.
extern std::atomic<int> echoOffFlag;
// Set by the SIGINT handler next to the two interrupt flags: an interrupt
// that the interpreter has not reported yet.
extern std::atomic<int> interruptSeenFlag;

// A test seam: while the queue reader waits on a queue without unread
// lines, the read index at which it waits; -1 while it is not waiting.
extern std::atomic<int> queueReaderIdleIndex;

// The number of command-queue lines the reader has taken (read it once the
// interpreter thread has finished, or while it waits on the queue).
int commandQueueReadIndex();

// Lines to run before anything else, taken from the front. Filled at start
// and by the run procedure, which inserts a script's lines at the front.
// Each line carries how many runs deep it stands (0 for lines queued
// directly), so that scripts that run scripts can be limited like nested
// includes. Taking a line from the front costs the same however many wait.
class pendingLineList {
public:
    // Where a line came from: the script file a run read it from and its
    // line number there (no file for lines queued directly).
    struct origin {
        std::shared_ptr<const txString> file;
        int line = 0;
    };

    bool empty() const { return lines_.empty(); }
    txint64 count() const { return static_cast<txint64>(lines_.size()); }
    void clear() { lines_.clear(); }
    void append(const txString &line, int depth = 0) { lines_.push_back({line, depth, {}}); }
    // Inserts the lines in front of the waiting ones, in their order; they
    // are the lines 1, 2, ... of the script file fileName.
    void insertFront(const txStringList &lines, int depth, const txString &fileName) {
        const auto file = std::make_shared<const txString>(fileName);
        std::vector<entry> front;
        front.reserve(lines.size());
        int number = 0;
        for (const txString &line : lines) front.push_back({line, depth, {file, ++number}});
        lines_.insert(lines_.begin(), front.begin(), front.end());
    }
    // The list must not be empty.
    const txString &first() const { return lines_.front().text; }
    int firstDepth() const { return lines_.front().depth; }
    const origin &firstOrigin() const { return lines_.front().from; }
    // Whether a waiting line was read from a script file.
    bool holdsScriptLines() const {
        return std::any_of(lines_.begin(), lines_.end(), [](const entry &e) { return e.from.file != nullptr; });
    }
    void removeFirst() { lines_.pop_front(); }
    txStringList lines() const {
        txStringList list;
        for (const entry &e : lines_) list.push_back(e.text);
        return list;
    }
    bool operator==(const txStringList &other) const {
        return lines_.size() == other.size() &&
               std::equal(lines_.begin(), lines_.end(), other.begin(),
                          [](const entry &e, const txString &text) { return e.text == text; });
    }

private:
    struct entry {
        txString text;
        int depth;
        origin from;
    };
    std::deque<entry> lines_;
};
extern pendingLineList pendingLines;

// How many runs deep the line being run stands: 0 for a line from the
// console or a script file, n for a line that the n-th nested run put in
// front of the pending lines.
extern int currentRunDepth;
// The deepest nesting of runs inside running scripts (like includes).
constexpr int maxRunDepth = 10;

// The generator of the language's random built-ins (GSL's default type,
// seeded from the clock at start).
extern gsl_rng *randomGenerator;

// The ds9 link's XPA connection; null while none is open.
extern XPA ds9XpaHandle;
// Closes the ds9 connection if one is open and clears the handle.
void closeDs9Connection();

// The revision text of the banner.
extern const char *const davaveRevisionText;
// The version text at the end of the banner's art.
extern const char *const davaveVersionText;

// ---- Start ---------------------------------------------------------------

// Runs start-up, the statements and shutdown on the calling thread; returns
// 0 when the statements end with an exit statement or the input ends.
int interpreterMain();

// The SIGINT handler: only stores 1 into the break, operation-interrupt and
// interrupt-seen flags (nothing else is safe inside a signal handler).
void interruptHandler(int signalNumber);
// Installs interruptHandler for SIGINT (system calls restart).
void installInterruptHandler();
// Prints "Interrupt encountered." once for each interrupt the handler has
// flagged since the last report; returns whether it printed. Called when a
// line is read, while waiting for the queue and after each loop pass.
bool reportInterrupt();

// A GSL error handler that does nothing, so GSL errors never end the program.
void ignoreGslError(const char *reason, const char *file, int line, int gslErrno);

// ---- Input lines -----------------------------------------------------------

// The scanner's input routine: writes up to maximum characters of the next
// normalized line followed by a newline and returns their number. A line
// longer than maximum is handed over in pieces over several calls; the
// flags are handled only when a new line is taken. At the end of the
// current script the text is "EOF\n". Returns 0 when the input has ended:
// no pending line, no open script, and the command queue closed with every
// line taken (closeCommandQueue).
int readInputLine(char *buffer, int maximum);
// The next raw line: from the current script if one is open (printed unless
// echo is off; a final line without newline is returned unprinted), else
// from the command queue, waiting for one. False at the end of the current
// script when nothing was read, and when the closed queue has no more lines.
bool readScriptLine(txString *line);
// The next line for the read procedure; an empty line at the end of a script.
txString readUserInputLine();
// Drops the rest of the line that readInputLine is handing over.
void discardCurrentInputLine();

// Returns the line changed as the scanner expects it: newlines become
// blanks, trailing blanks and tabs go, a ";" is inserted before a "}" that
// does not follow ";" or "}" (outside quoted literals), a ";" is appended
// unless the line ends with "}", ";" or "{", and a line "@name" becomes
// run "name";.
txString normalizeStatement(const txString &line);

// Follows the quoting of a line from left to right as the scanner reads it:
// a double quote opens a string (backslash escapes the next character), a
// single quote a FITS file name (backslash escapes a single quote).
class quoteTracker {
public:
    // Feeds the next character; true when it stands outside any literal and
    // is no quote character itself.
    bool outside(char c) {
        if (state_ == 0) {
            if (c == '"')
                state_ = 1;
            else if (c == '\'')
                state_ = 2;
            else
                return true;
            return false;
        }
        if (escaped_) {
            escaped_ = false;
            if (state_ == 1 || c == '\'') return false;
        }
        if (c == '\\') {
            escaped_ = true;
        } else if ((state_ == 1 && c == '"') || (state_ == 2 && c == '\'')) {
            state_ = 0;
        }
        return false;
    }
    bool inLiteral() const { return state_ != 0; }
    void reset() {
        state_ = 0;
        escaped_ = false;
    }

private:
    int state_ = 0; // 0 outside, 1 string, 2 FITS file name
    bool escaped_ = false;
};

// ---- Script files ----------------------------------------------------------

constexpr int maxScriptDepth = 10;
// Number of open scripts (0 = none); the innermost is the current script.
int scriptDepth();
// Opens a script for reading and makes it current; false when it cannot be
// opened (or maxScriptDepth are open).
bool openScript(const char *fileName);
// Closes the current script; the previous one becomes current.
void closeCurrentScript();
// Closes every open script, innermost first.
void closeAllScripts();

// ---- The scanner (davave.l) ------------------------------------------------

// The value that goes with a token. Texts (STRING, FITSFILE, HELPTOPIC,
// OPTION) are allocated with malloc and belong to the receiver; IMAGINARY
// carries a temporary txComplex. The grammar uses this type as its value
// type and adds the node member for its nonterminals.
union davaveTokenValue {
    int32_t ival;
    double dval;
    char *text;
    txComplex *complex;
    parseNode *node;
};

// The next token code (davaveTokens.h numbering, or a character code) and
// its value; EXIT on the exit words. 0 only if the input itself ended.
int davavelex(davaveTokenValue *value);

// Thrown by the scanner to the recovery point in interpreterMain when it
// must drop the statement it is reading: a fatal scanner condition, too
// deeply nested includes, or a refused recursive expansion. The message
// has not been printed yet.
class scannerRecovery : public std::runtime_error {
public:
    enum kind { fatal, includeDepth, recursion };
    scannerRecovery(kind k, const std::string &message) : std::runtime_error(message), k_(k) {}
    kind what_kind() const { return k_; }

private:
    kind k_;
};

// Where the last token handed to the parser stands: its text as typed
// ("end of line" for the ";" that ends a line) and its column in the line,
// counted from 1; column 0 when it came from no typed line (the expansion
// of a user routine).
struct tokenPlace {
    std::string text;
    int column = 0;
    int token = 0;                // its token code
    bool startsStatement = false; // it stands where a statement begins
    bool afterDebug = false;      // it follows the word debug
};
tokenPlace lastTokenPlace();
// An explanation that the scanner attaches to the syntax error it knows is
// coming (an IDL form, a name with no value); the parser's report takes it.
// The hint syntaxErrorAlreadySaid means that the scanner has printed the
// error's message itself (an unknown procedure): the parser adds nothing.
constexpr const char *syntaxErrorAlreadySaid = "\x01";
void setSyntaxHint(const std::string &hint);
std::string takeSyntaxHint();
// Whether a syntax error was met in the statements held for the lines read
// so far: none of them runs, and the scanner keeps to itself what it would
// say about the rest (unknown names, names taken for files).
bool syntaxErrorHeld();
// Called when the scanner has read the current line to its end, before the
// next line is taken (the parser runs the statements the line completed).
void setLineEndHandler(void (*handler)());
// The column of the typed line that a column of the line handed to the
// scanner stands for (they differ after a ";" the normalization put in).
int typedColumn(int column);

// Prints the message of a recovery and brings input back to a clean state:
// for fatal errors and too deep includes every script is closed and the
// pending lines are dropped; a refused recursion marks the statement as
// failed. In all cases the rest of the line, the pushed-back text, the
// scanner's mode and the scope go.
void recoverFromScannerError(const scannerRecovery &error);

// Character-level input for the definition and expansion code: the next
// character (pushed-back text first, then the current line, then further
// lines), -1 when the input ends.
int scannerReadChar();
// Puts text in front of the unread input, as a buffer of its own; an
// expansion buffer counts towards the expansion depth. `definition` names
// the definition expanded (any number the caller chooses, -1 for none).
void scannerPushText(const std::string &text, bool expansion, int definition = -1);
// Number of expansion buffers on the scanner's buffer stack.
int scannerExpansionDepth();
// Number of expansions of the definition still being read.
int scannerExpansionCount(int definition);
// Drops every pushed-back buffer and the scanner's mode; the next token
// starts afresh with the next input.
void resetScanner();
