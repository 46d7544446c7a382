// The scanner, driven the way the interpreter drives it: lines go through
// the command queue (or the pending lines) and readInputLine, and tokens
// are taken with davavelex up to an exit word.
#include <gtest/gtest.h>
#include "test_dir.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "Fits.h"
#include "builtinRegistry.h"
#include "builtinServices.h"
#include "console_sink.h"
#include "davaveTokens.h"
#include "davave_thread.h"
#include "definitionStore.h"
#include "interp_fixture.h"
#include "interpreterMain.h"
#include "parseNodes.h"
#include "temporaries.h"
#include "txComplex.h"
#include "userFunctions.h"
#include "variables.h"

namespace {

// Gives null for a code with no name here, which tells describe to print the code as a character.
// EXIT needs no case because scanQueued leaves its loop before describing that token.
const char *tokenName(int code) {
    switch (code) {
    case IF:
        return "IF";
    case ELSE:
        return "ELSE";
    case FOR:
        return "FOR";
    case WHILE:
        return "WHILE";
    case GE:
        return "GE";
    case LE:
        return "LE";
    case EQ:
        return "EQ";
    case NE:
        return "NE";
    case AND:
        return "AND";
    case OR:
        return "OR";
    case PLUSASSIGN:
        return "PLUSASSIGN";
    case MINUSASSIGN:
        return "MINUSASSIGN";
    case TIMESASSIGN:
        return "TIMESASSIGN";
    case DIVIDEASSIGN:
        return "DIVIDEASSIGN";
    case INCREMENT:
        return "INCREMENT";
    case DECREMENT:
        return "DECREMENT";
    case RETURN:
        return "RETURN";
    case ROUTINEBODY:
        return "ROUTINEBODY";
    case DEBUGCOUNTS:
        return "DEBUG";
    default:
        return nullptr;
    }
}

// One token as text: "VARIABLE:x", "INTEGER:3", "STRING:abc", "(", "GE", ...
std::string describe(int code, const davaveTokenValue &value) {
    // The stream keeps its default precision of six digits, so the literal 2147483648, scanned as
    // a real, is written 2.14748e+09 in the expected strings.
    std::ostringstream out;
    switch (code) {
    case INTEGER:
        out << "INTEGER:" << value.ival;
        break;
    case REAL:
        out << "REAL:" << value.dval;
        break;
    case IMAGINARY:
        // A real part is added only when it is not zero. "2i" gives "IMAGINARY:2", while a stray
        // real part would add "(re ...)" and fail the comparison.
        out << "IMAGINARY:" << value.complex->imag();
        if (value.complex->real() != 0.0) out << "(re " << value.complex->real() << ")";
        break;
    case FUNCTION:
        // Ids are printed as numbers, so the expected strings depend on the registry: print
        // appears as PROCEDURE:132 and sin as FUNCTION:1.
        out << "FUNCTION:" << value.ival;
        break;
    case PROCEDURE:
        out << "PROCEDURE:" << value.ival;
        break;
    case VARIABLE:
        // A row that names no variable comes out as a bare "VARIABLE:". The tests expect this
        // where a failed or dropped call stands in an expression.
        out << "VARIABLE:" << variableName(value.ival);
        break;
    case STRING:
        // The text is only read here. scanQueued frees it afterwards, so a new kind of token that
        // carries text needs a case here and a place in the list there.
        out << "STRING:" << value.text;
        break;
    case FITSFILE:
        out << "FITSFILE:" << value.text;
        break;
    case HELPTOPIC:
        out << "HELPTOPIC:" << value.text;
        break;
    case OPTION:
        out << "OPTION:" << value.text;
        break;
    case BADWORD:
        out << "BADWORD:" << value.text;
        break;
    default:
        // The name must be looked up first. The cast below fits codes that are themselves a
        // character, such as '(' or ';', and would cut a larger code down to an unrelated one.
        if (const char *name = tokenName(code))
            out << name;
        else
            out << static_cast<char>(code);
    }
    return out.str();
}

// The process id keeps two test processes running at the same time from sharing a file, and the
// stem tells apart the files of one process.
std::string tempPath(const char *stem) {
    return zz::testPath("zzscan_") + stem + "_" + std::to_string(getpid());
}

// Binary mode writes line ends exactly as given. The temporary stream is closed at the end of the
// statement, so the file is complete when the function returns.
void writeFile(const std::string &path, const std::string &text) {
    std::ofstream(path, std::ios::binary) << text;
}

} // namespace

// The scanner and its input at their start, over the state InterpState
// resets; no user definitions.
class ScannerTest : public InterpState {
protected:
    // Runs once before the first test of the suite. reset() does not register anything, so the
    // built-ins stay in place between tests and between the cases of one test.
    static void SetUpTestSuite() {
        registerFunctions();
        registerProcedures();
    }
    // The same reset runs before and after a test, so a test neither depends on what ran earlier
    // in the process nor leaves an open script or a raised flag behind.
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }

    // Hides the base class's reset and calls it first. It is static and cheap to repeat, and the
    // table tests call it between cases so that a variable made by one case is unknown again in
    // the next.
    static void reset() {
        InterpState::reset();
        resetScanner();
        discardCurrentInputLine();
        closeAllScripts();
        pendingLines.clear();
        // A break or failure flag left from an earlier statement would make the next read drop the
        // pending lines and close the scripts before the test's own input is seen.
        breakFlag = 0;
        statementFailedFlag = 0;
        // With echo on, pending lines and script lines would be written to the console and mix
        // with the scanner's messages, which the tests compare as a complete list.
        echoOffFlag = 1;
        interruptSeenFlag = 0;
        // Expected names such as x_1_ carry a number for the expansion, so the counter has to
        // start from the same value in each test.
        expansionCounter = 0;
        // Replacing the whole store drops all user functions and procedures at once, which lets a
        // test look for its own definition at index 0.
        definitionStore = userDefinitionStore();
    }

    // Queues the lines and "exit", and scans up to the exit word. Every
    // token is described; text values are freed. A statement the scanner
    // gives up on is recovered from as interpreterMain does.
    std::vector<std::string> scan(const std::vector<std::string> &lines) {
        // All lines are queued before the first token is taken. A comment, a body or an include
        // can thus run on into the following lines, as it does in the interpreter.
        for (const std::string &line : lines) appendCommand(QString::fromStdString(line));
        return scanQueued();
    }
    // Kept apart from scan() for tests that fill the pending lines themselves. The queued exit
    // gives the loop its end; without it the scanner would go on to wait for another command.
    std::vector<std::string> scanQueued() {
        appendCommand(QStringLiteral("exit"));
        std::vector<std::string> tokens;
        for (;;) {
            // Cleared for each token, so that a token without a value does not carry the text
            // pointer of the one before it.
            davaveTokenValue value{};
            int code;
            try {
                // After a recovery the loop goes on with the next token. Tokens gathered before
                // the throw stay in the list, which is why tests of abandoned statements compare
                // just the end of it.
                code = davavelex(&value);
            } catch (const scannerRecovery &error) {
                recoverFromScannerError(error);
                continue;
            }
            // Zero is the scanner's end of input. The exit word is not added to the list, so it
            // never shows up in the expected strings.
            if (code == EXIT || code == 0) break;
            tokens.push_back(describe(code, value));
            // These are the kinds whose text describe copied just above. The memory belongs to the
            // caller and has to be released with free, after the description has been made.
            if (code == STRING || code == FITSFILE || code == HELPTOPIC || code == OPTION || code == BADWORD)
                std::free(value.text);
        }
        // The interpreter ends at the exit word; the next scan starts afresh.
        resetScanner();
        // A queued line arrives with a semicolon and a newline added, so "exit" may leave ";"
        // behind, which would otherwise become the first token of the next scan.
        discardCurrentInputLine();
        return tokens;
    }
    // The blank is put before a token once there is text, so the result has none at either end.
    // Blanks inside a token are not marked.
    static std::string joined(const std::vector<std::string> &tokens) {
        std::string text;
        for (const std::string &t : tokens) text += (text.empty() ? "" : " ") + t;
        return text;
    }
    // Returns all that was captured since the last clear, including lines such as "Stored function
    // h". Tests that define something first therefore clear the console before the part they
    // check.
    std::vector<std::string> messages() const {
        std::vector<std::string> texts;
        for (const QString &t : console.texts()) texts.push_back(t.toStdString());
        return texts;
    }

    // The fixture object is built anew for each test, and so is this. Cases within one test share
    // it and have to clear it themselves.
    CapturedConsole console;
};

// No parser runs here. Lines such as "a=1" still work as preparation because the scanner itself
// creates the variable when it meets the assignment.
TEST_F(ScannerTest, TokensAndMessages) {
    struct Case {
        // Scanned in one go; the last line is the one under test and labels a failure, while those
        // before it mostly set up variables.
        std::vector<std::string> lines;
        std::string tokens;
        // The complete list in order, so an empty list demands that the scanner say nothing.
        std::vector<std::string> messages;
    };
    const std::string noVar = ": no such variable; assuming filename.";
    // Each input line gets a closing semicolon on its way in, hence the ";" at the end of the
    // expected tokens. For example, "if (3 GT a)" is read as "if (3 GT a);", and GT with one blank
    // on each side becomes the character token ">".
    const std::vector<Case> cases = {
        {{"3.5d2"}, "REAL:350 ;", {}},
        {{"1.5E1 .5 2."}, "REAL:15 REAL:0.5 REAL:2 ;", {}},
        {{"2i"}, "IMAGINARY:2 ;", {}},
        {{"1.5d3i"}, "IMAGINARY:1.5 ;", {}},
        {{"2j"}, "INTEGER:2 FITSFILE:j ;", {"j" + noVar}},
        {{"x=1"}, "VARIABLE:x = INTEGER:1 ;", {}},
        {{"x = y"}, "VARIABLE:x = FITSFILE:y ;", {"y" + noVar}},
        {{"x == 1"}, "FITSFILE:x EQ INTEGER:1 ;", {"x" + noVar}},
        {{"a=1", "if (3 GT a)"}, "VARIABLE:a = INTEGER:1 ; IF ( INTEGER:3 > VARIABLE:a ) ;", {}},
        {{"a=1", "if (a GT 3)"}, "VARIABLE:a = INTEGER:1 ; IF ( VARIABLE:a > INTEGER:3 ) ;", {}},
        // Inside a statement a word that names nothing is the place of a
        // syntax error (not said by the scanner); a variable stays one.
        {{"a=1", "if (a  GT 3)"},
         "VARIABLE:a = INTEGER:1 ; IF ( VARIABLE:a BADWORD:GT INTEGER:3 ) ;",
         {}},
        {{"print 7 mod 3"}, "PROCEDURE:132 INTEGER:7 BADWORD:mod INTEGER:3 ;", {}},
        {{"while x < 3"}, "BADWORD:while FITSFILE:x < INTEGER:3 ;", {"x" + noVar}},
        // IDL's help "name" is help name; a new name before ++ or += is not
        // taken for a file (the parser says it has no value).
        {{"help \"sin\"", "help 'cos'"}, "HELPTOPIC:sin ; HELPTOPIC:cos ;", {}},
        {{"k++", "s += 1"}, "FITSFILE:k INCREMENT ; FITSFILE:s PLUSASSIGN INTEGER:1 ;", {}},
        {{"debug"}, "DEBUG ;", {}},
        {{"help sin"}, "HELPTOPIC:sin ;", {}},
        {{"help"}, "HELPTOPIC: ;", {}},
        {{"help, plot"}, "HELPTOPIC:plot ;", {}},
        {{"x=1", "print x", "print, x"},
         "VARIABLE:x = INTEGER:1 ; PROCEDURE:132 VARIABLE:x ; PROCEDURE:132 , VARIABLE:x ;",
         {}},
        {{"debug 1"}, "PROCEDURE:221 INTEGER:1 ;", {}},
        {{"sin(x, /deg)"}, "FUNCTION:1 ( FITSFILE:x OPTION:deg ) ;", {"x" + noVar}},
        // Integer literals beyond 32 bits are reals; within, integers.
        {{"2147483647 2147483648"}, "INTEGER:2147483647 REAL:2.14748e+09 ;", {}},
        {{"3000000000 99999999999999999999"}, "REAL:3e+09 REAL:1e+20 ;", {}},
        // A new name that is a whole output argument of a built-in is not
        // taken for a file name: the call makes it a variable. Elsewhere,
        // in the same call too, the line stays.
        {{"polyfit(y, 1, chi)"}, "FUNCTION:POLYFIT ( FITSFILE:y , INTEGER:1 , FITSFILE:chi ) ;",
         {"y" + noVar}},
        {{"polyfit(y, 1,  chi )"}, "FUNCTION:POLYFIT ( FITSFILE:y , INTEGER:1 , FITSFILE:chi ) ;",
         {"y" + noVar}},
        {{"polyfit(y, 1, chi + 1)"},
         "FUNCTION:POLYFIT ( FITSFILE:y , INTEGER:1 , FITSFILE:chi + INTEGER:1 ) ;",
         {"y" + noVar, "chi" + noVar}},
        {{"polyfit(y, chi)"}, "FUNCTION:POLYFIT ( FITSFILE:y , FITSFILE:chi ) ;",
         {"y" + noVar, "chi" + noVar}},
        {{"polyfit(sin(chi), 1, [chi])"},
         "FUNCTION:POLYFIT ( FUNCTION:1 ( FITSFILE:chi ) , INTEGER:1 , [ FITSFILE:chi ] ) ;",
         {"chi" + noVar, "chi" + noVar}},
        {{"print 1,   /values"}, "PROCEDURE:132 INTEGER:1 OPTION:values ;", {}},
        {{"a=1", "a // b"}, "VARIABLE:a = INTEGER:1 ; VARIABLE:a ;", {}},
        {{"a=1", "a /* one", "two */ + 1"},
         "VARIABLE:a = INTEGER:1 ; VARIABLE:a + INTEGER:1 ;",
         {}},
        // An unknown function's call, arguments and all, is a value that
        // fails in its place.
        {{"foo(1)"}, "VARIABLE: ;", {"foo: Unknown function"}},
        {{"foo(g(1), \")\") + 2"}, "VARIABLE: + INTEGER:2 ;", {"foo: Unknown function"}},
        {{"foo bar"}, "BADWORD:foo FITSFILE:bar ;", {"foo: Unknown procedure.", "bar" + noVar}},
        {{"$"}, ";", {"$: Unknown character"}},
        {{"\"abc"}, "STRING:abc ;", {"Warning: Unterminated string constant"}},
        {{"'abc"}, "FITSFILE:abc ;", {"Warning: Unterminated FITS file name"}},
        {{"'a\\'b.fits'"}, "FITSFILE:a'b.fits ;", {}},
        {{"s = \"a\\tb\\\"c\\\\\\q\""}, "VARIABLE:s = STRING:a\tb\"c\\\\q ;", {}},
        {{"s = \"}\" + '{'"}, "VARIABLE:s = STRING:} + FITSFILE:{ ;", {}},
        // Word operators need exactly one blank on each side.
        {{"a=1", "(a) GE 1", "(a) ge 1", "(a) LE 1", "(a) EQ 1", "(a) NE 1"},
         "VARIABLE:a = INTEGER:1 ; ( VARIABLE:a ) GE INTEGER:1 ; ( VARIABLE:a ) GE INTEGER:1 ; "
         "( VARIABLE:a ) LE INTEGER:1 ; ( VARIABLE:a ) EQ INTEGER:1 ; "
         "( VARIABLE:a ) NE INTEGER:1 ;",
         {}},
        {{"a=1", "(a) AND (a) or (a) && a || a"},
         "VARIABLE:a = INTEGER:1 ; ( VARIABLE:a ) AND ( VARIABLE:a ) OR ( VARIABLE:a ) AND "
         "VARIABLE:a OR VARIABLE:a ;",
         {}},
        {{"a=1", "(a)\tGE 1"},
         "VARIABLE:a = INTEGER:1 ; ( VARIABLE:a ) BADWORD:GE INTEGER:1 ;",
         {}},
        {{"a=1", "if (a) then a", "while (a) DO a"},
         "VARIABLE:a = INTEGER:1 ; IF ( VARIABLE:a ) VARIABLE:a ; WHILE ( VARIABLE:a ) VARIABLE:a "
         ";",
         {}},
        {{"begin", "end", "ENDFOR"}, "{ ; } ; } ;", {}},
        {{"a=1", "a += 1", "a -= 1", "a *= 2", "a /= 2", "a++", "a--"},
         "VARIABLE:a = INTEGER:1 ; VARIABLE:a PLUSASSIGN INTEGER:1 ; VARIABLE:a MINUSASSIGN "
         "INTEGER:1 ; VARIABLE:a TIMESASSIGN INTEGER:2 ; VARIABLE:a DIVIDEASSIGN INTEGER:2 ; "
         "VARIABLE:a INCREMENT ; VARIABLE:a DECREMENT ;",
         {}},
        {{"if(1) 2", "else 3", "for i=1,2"},
         "IF ( INTEGER:1 ) INTEGER:2 ; ELSE INTEGER:3 ; FOR VARIABLE:i = INTEGER:1 , INTEGER:2 ;",
         {}},
        {{"while(1)"}, "WHILE ( INTEGER:1 ) ;", {}},
        {{"a = [1:2, *] # 2 ^ 3 % 4 ? 5 : 6"},
         "VARIABLE:a = [ INTEGER:1 : INTEGER:2 , * ] # INTEGER:2 ^ INTEGER:3 % INTEGER:4 ? "
         "INTEGER:5 : INTEGER:6 ;",
         {}},
        // "!" in the middle of a line is the logical not, never a command.
        {{"x = 0", "if !x == 1 print 2"},
         "VARIABLE:x = INTEGER:0 ; IF ! VARIABLE:x EQ INTEGER:1 PROCEDURE:132 INTEGER:2 ;",
         {}},
    };
    // The table writes POLYFIT in place of the id, and the real number is looked up here, so those
    // rows do not depend on the order of registration.
    const std::string polyfit = "FUNCTION:" + std::to_string(builtins().lookupFunctionId("polyfit"));
    for (const Case &c : cases) {
        // Without this the order of the rows would matter: "x=1" makes x a variable, and the later
        // row "x == 1" expects x to be unknown.
        reset();
        console.clear();
        std::string tokens = c.tokens;
        // The placeholder is 16 characters long: 9 for "FUNCTION:" and 7 for "POLYFIT". The
        // replacement ends in a number and cannot match again, so the loop ends.
        for (size_t at; (at = tokens.find("FUNCTION:POLYFIT")) != std::string::npos;)
            tokens.replace(at, 16, polyfit);
        EXPECT_EQ(joined(scan(c.lines)), tokens) << c.lines.back();
        EXPECT_EQ(messages(), c.messages) << c.lines.back();
    }
}

// Every output argument of every built-in procedure takes a new name as a
// function's does: the scanner makes the variable and says nothing, where
// the name stands alone between commas or at the end of the call. The
// rows are generated from the registry.
TEST_F(ScannerTest, ProcedureOutputArgumentsTakeNewNames) {
    // Counts the pairs tried. If the registry answered no to all questions, the loops would check
    // nothing and still pass; the lower bound after them prevents that.
    int positions = 0;
    for (int id = 0; id < builtins().procedureCount(); ++id) {
        // Positions count from 0, and the bound limits how far into an argument list the registry
        // is asked.
        for (int position = 0; position < 20; ++position) {
            if (!builtins().isProcedureOutputArgument(id, position)) continue;
            ++positions;
            const std::string name = builtins().procedureNameOfId(id).c_str();
            std::string line = name + " ";
            // Fills the places before the output argument with ones. For position 2 the line
            // becomes the procedure's name followed by "1, 1, zznew".
            for (int k = 0; k < position; ++k) line += "1, ";
            // The empty tail puts the name at the end of the call, the other puts it between
            // commas; both count as standing alone.
            for (const std::string &tail : {std::string(), std::string(", 1")}) {
                // The first tail has already made zznew a variable, so it must be forgotten before
                // the second can test a new name.
                reset();
                console.clear();
                const std::string text = line + "zznew" + tail;
                const std::string tokens = joined(scan({text}));
                EXPECT_NE(tokens.find("VARIABLE:zznew"), std::string::npos) << text << " -> " << tokens;
                EXPECT_EQ(messages(), std::vector<std::string>{}) << text;
            }
        }
    }
    // The PGPLOT queries, centroid, limits and the three-dimensional ones.
    EXPECT_GE(positions, 70);
    // A new name inside an expression at such a place is still a file name.
    reset();
    console.clear();
    // Here a is not at an output place, and zznew is part of a sum, so both fall back to file
    // names. The messages come in the order of the words.
    scan({"centroid a, zznew + 1"});
    EXPECT_EQ(messages(), (std::vector<std::string>{"a: no such variable; assuming filename.",
                                                   "zznew: no such variable; assuming filename."}));
}

// Calls davavelex directly because scan() takes the exit word as its own end and would not show
// which word caused it.
TEST_F(ScannerTest, ExitWordsEndTheTokens) {
    for (const char *word : {"exit", "quit", "bye", "EOF"}) {
        reset();
        appendCommand(QString::fromLatin1(word));
        davaveTokenValue value{};
        EXPECT_EQ(davavelex(&value), EXIT) << word;
    }
}

// The first check makes sure that the scan, and not an earlier test, created x. The row is also
// marked as made in the current statement.
TEST_F(ScannerTest, AssignmentCreatesTheVariable) {
    ASSERT_EQ(lookupVariable("x"), -1);
    scan({"x=1"});
    const int row = lookupVariable("x");
    ASSERT_GE(row, 0);
    EXPECT_TRUE(createdInStatement(row));
}

// Double quotes give a STRING and single quotes a FITSFILE. A literal cut at any length below
// 20000 characters would fail the comparison.
TEST_F(ScannerTest, LiteralsKeepEveryCharacter) {
    const std::string text(300, 'q');
    const std::string huge(20000, 'w');
    EXPECT_EQ(joined(scan({"s = \"" + text + "\"", "t = '" + huge + "'"})),
              "VARIABLE:s = STRING:" + text + " ; VARIABLE:t = FITSFILE:" + huge + " ;");
}

// The byte 0xA7, a number and a semicolon select a scope and give no token of their own; x is then
// stored as x_3_. The literal is split in two because the hex escape would otherwise take the
// digit 3 as part of itself.
TEST_F(ScannerTest, ScopeMarkerSetsTheScope) {
    // Raw bytes go through the pending lines, as the run procedure puts them.
    pendingLines.append("\xA7"
                        "3;x=1");
    EXPECT_EQ(joined(scanQueued()), "VARIABLE:x_3_ = INTEGER:1 ;");
    // The scope is expected to outlast the resetScanner call at the end of scanQueued.
    EXPECT_EQ(scopeNumber, 3);
}

TEST_F(ScannerTest, ShellCommandOnlyAtTheStartOfALine) {
    const std::string first = tempPath("shell1"), second = tempPath("shell2"),
                      never = tempPath("never");
    // A file left by an earlier run with the same process id would look as if the command had run.
    std::remove(never.c_str());
    // Blanks before the "!" still leave it at the start of the line. In the last line it follows
    // "if", so the touch must not be carried out.
    scan({"!echo hi > " + first, "   !echo there > " + second, "x = 0",
          "if !touch " + never + " == 1 print 2"});
    // The files are read straight after the scan, so both commands must have finished by the time
    // scan() returns.
    std::ifstream a(first), b(second);
    std::string line;
    ASSERT_TRUE(std::getline(a, line));
    EXPECT_EQ(line, "hi");
    ASSERT_TRUE(std::getline(b, line));
    EXPECT_EQ(line, "there");
    EXPECT_NE(access(never.c_str(), F_OK), 0) << "the logical not ran a command";
    std::remove(first.c_str());
    std::remove(second.c_str());
}

// The script's last line has no newline and must still be read. The end of the script must not act
// as an exit word either: w=4, from the queue, follows it.
TEST_F(ScannerTest, IncludesReadTheScriptThenGoOn) {
    const std::string script = tempPath("inc.dav");
    writeFile(script, "y=2\nz=3");
    EXPECT_EQ(joined(scan({";@" + script, "w=4"})),
              "; ; VARIABLE:y = INTEGER:2 ; VARIABLE:z = INTEGER:3 ; VARIABLE:w = INTEGER:4 ;");
    EXPECT_EQ(scriptDepth(), 0);
    std::remove(script.c_str());

    console.clear();
    scan({";@/nonexistent.dav"});
    EXPECT_EQ(messages(), std::vector<std::string>{"Could not open file /nonexistent.dav"});
}

// The script includes itself until no further level can be opened. That ends the include with one
// message, and the queued lines after it are scanned as usual.
TEST_F(ScannerTest, TooDeepIncludesDropTheStatementOnly) {
    const std::string script = tempPath("self.dav");
    writeFile(script, ";@" + script + "\n");
    const std::vector<std::string> tokens = scan({";@" + script, "debug", "w=1"});
    // Guards the iterator arithmetic below. The six tokens are DEBUG, ";", VARIABLE:w, "=",
    // INTEGER:1 and ";"; how many come before them is left open.
    ASSERT_GE(tokens.size(), 6u);
    EXPECT_EQ(joined({tokens.end() - 6, tokens.end()}), "DEBUG ; VARIABLE:w = INTEGER:1 ;");
    const std::vector<std::string> texts = messages();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], "Includes nested too deeply");
    EXPECT_EQ(scriptDepth(), 0);
    std::remove(script.c_str());
}

// The scanner replaces the call by text and then scans that text. For f(3) it sets nparams_1_ to 1
// and x_1_ to 3, runs the body into f_1_, and copies the result to f_1_1_, which stands after the
// second "%" as the value given to y.
TEST_F(ScannerTest, UserFunctionCallIsReadAsItsExpansion) {
    const std::string indexbase = "FUNCTION:" + std::to_string(lookupFunctionId("indexbase"));
    scan({"function f, x { f = x*2; }"});
    EXPECT_EQ(
        joined(scan({"y = f(3)"})),
        "VARIABLE:y = % { VARIABLE:nparams_1_ = INTEGER:1 ; VARIABLE:x_1_ = INTEGER:3 ; "
        "VARIABLE:indexbasehere_1_ = " +
            indexbase +
            " ( ) ; PROCEDURE:216 ; ROUTINEBODY { VARIABLE:f_1_ = VARIABLE:x_1_ * INTEGER:2 ; } "
            "PROCEDURE:215 ( VARIABLE:indexbasehere_1_ ) ; VARIABLE:f_1_1_ = VARIABLE:f_1_ "
            "; } % VARIABLE:f_1_1_ ;");
    // Names inside the expansion belong to scope 1; once it has been read, scope and depth must be
    // back at 0, or later names would get a suffix.
    EXPECT_EQ(scopeNumber, 0);
    EXPECT_EQ(scannerExpansionDepth(), 0);
}

// The call may use a blank, a comma or parentheses. The argument is copied into v_1_ before the
// body and back into a after it, so a has to exist first; an unknown name would be scanned as a
// file.
TEST_F(ScannerTest, UserProcedureCallsInAllThreeForms) {
    const std::string indexbase = "FUNCTION:" + std::to_string(lookupFunctionId("indexbase"));
    scan({"procedure inc, v { v = v + 1; }", "a = 1"});
    const std::string expansion =
        "{ VARIABLE:nparams_1_ = INTEGER:1 ; VARIABLE:v_1_ = VARIABLE:a ; "
        "VARIABLE:indexbasehere_1_ = " +
        indexbase +
        " ( ) ; PROCEDURE:216 ; ROUTINEBODY { VARIABLE:v_1_ = VARIABLE:v_1_ + INTEGER:1 ; } "
        "PROCEDURE:215 ( "
        "VARIABLE:indexbasehere_1_ ) ; VARIABLE:a = VARIABLE:v_1_ ; } ;";
    EXPECT_EQ(joined(scan({"inc a"})), expansion);
    EXPECT_EQ(joined(scan({"inc, a"})), expansion);
    // The form with parentheses leaves one more empty statement, hence the extra semicolon.
    EXPECT_EQ(joined(scan({"inc(a)"})), expansion + " ;");
}

// The body of r calls r again while it is being expanded. The scanner must refuse that with one
// message, leave the expansion and return to scope 0.
TEST_F(ScannerTest, RecursionIsRefusedOnceAndScanningGoesOn) {
    scan({"function r, n { r = r(n); }"});
    // Removes the message that the definition was stored, so that the count below covers the
    // refusal alone.
    console.clear();
    // The two later lines wait in the command queue, which a failed statement does not empty, so
    // they can show that scanning goes on.
    const std::vector<std::string> tokens = scan({"z = r(1)", "debug", "w = 2"});
    const std::vector<std::string> texts = messages();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], "Function r: recursive calls are not supported");
    EXPECT_NE(joined(tokens).find("DEBUG ;"), std::string::npos);
    EXPECT_EQ(scannerExpansionDepth(), 0);
    EXPECT_EQ(scopeNumber, 0);
    EXPECT_EQ(statementFailedFlag.load(), 1);
    ASSERT_GE(tokens.size(), 4u);
    EXPECT_EQ(joined({tokens.end() - 4, tokens.end()}), "VARIABLE:w = INTEGER:2 ;");
}

TEST_F(ScannerTest, TooLongExpansionDropsTheCall) {
    // The string alone, at 8200 characters, is over the limit of 8192, whatever the expansion adds
    // around it.
    scan({"function g, a { s = \"" + std::string(8200, 'x') + "\"; }"});
    console.clear();
    // The dropped call stands as a variable that names no row: the
    // statement fails there, as after a failed call.
    EXPECT_EQ(joined(scan({"z = g(1)"})), "VARIABLE:z = VARIABLE: ;");
    EXPECT_EQ(messages(),
              std::vector<std::string>{"Function g is too long - max size is 8192 bytes"});
}

// The opening line ends in "{" and gets no semicolon. The comment line leaves its two blanks and a
// semicolon, and the inner comment vanishes from between two blanks, which gives the spacing
// expected in the stored body.
TEST_F(ScannerTest, DefinitionsOverSeveralLines) {
    scan({"function h, a, b {", "  // a comment", "  h = a /* inner */ + b", "}"});
    // Has to hold before index 0 is used in the lines below.
    ASSERT_EQ(definitionStore.functionNames.count(), 1);
    EXPECT_EQ(definitionStore.functionParameters[0], "a b");
    EXPECT_EQ(definitionStore.functionBodies[0], "{  ;  h = a  + b;}");
    EXPECT_EQ(messages(), std::vector<std::string>{"Stored function h"});
}
