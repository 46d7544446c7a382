// Help requests and the variable listing.
#include "test_procedures_harness.h"

#include <QObject>

#include "compiledEntry.h"
#include "definitionStore.h"

namespace {

// Checks what a help request and the mem procedure show for variables, built-ins and user
// definitions. Help requests answer in two ways, a signal carrying a page name and text on the
// console, and the help method collects both for one topic. The listing test fills the variable
// table and the global definition stores by hand and then calls mem through the dispatcher. Those
// stores outlive a test, so they are emptied after each one.
class Help : public ProcedureTest {
protected:
    // The base class resets only variables and temporaries, so the definition stores are cleared
    // here. Its TearDown has to be called explicitly, because this override replaces it.
    void TearDown() override {
        definitionStore = userDefinitionStore();
        compiledFunctions.clear();
        compiledProcedures.clear();
        ProcedureTest::TearDown();
    }
    // The pages asked for and the console lines of one help request.
    static std::pair<QStringList, QStringList> help(const char *topic) {
        QStringList pages;
        // Lives on the calling thread, so a signal emitted there reaches the lambda before
        // showHelp returns. It is declared after pages and destroyed first, which ends the
        // connection while the list still exists.
        QObject receiver;
        QObject::connect(&davave_thread::instance(), &davave_thread::davaveHelp, &receiver,
                         [&pages](const QString &page) { pages.append(page); });
        CapturedConsole console;
        showHelp(topic);
        return {pages, consoleLines(console)};
    }
};

TEST_F(Help, TopicsAskForPagesAndDescribeVariables) {
    integerVariable("x", 5);
    realVariable("r", 2.5);
    stringVariable("s", "text %s");
    // A variable that shares its name with a built-in.
    integerVariable("sin", 1);
    Fits *f = newTempFits();
    ASSERT_TRUE(f->create(3, 2, Fits::R4));
    conValue array{};
    array.type = typeFits;
    array.fvalue = f;
    makeVariable("a", array);

    struct helpCase {
        const char *topic;
        QStringList pages;
        QStringList lines;
    };
    // A name can be a variable, a built-in or both: sin gives a page and a line, x only a line,
    // pgline only a page. A topic that is neither gets a message and no page. The %s in the value
    // of s must come out unchanged.
    const helpCase cases[] = {
        {"sin", {"function_sin.html"}, {"variable sin\tinteger\t= 1"}},
        {"pgline", {"procedure_pgline.html"}, {}},
        // The alias resolves to a built-in; the page keeps the name typed.
        {"double", {"function_double.html"}, {}},
        {"pgplot", {"pgplot"}, {}},
        {"functions", {"functions"}, {}},
        {"", {""}, {}},
        {"nosuch", {}, {"No help available for nosuch"}},
        {"x", {}, {"variable x\tinteger\t= 5"}},
        {"r", {}, {"variable r\tdouble\t=    2.5"}},
        {"s", {}, {"variable s\tstring\t= text %s"}},
        {"a", {}, {"variable a\tfits\t = 3 x 2, 24 bytes"}},
    };
    for (const helpCase &c : cases) {
        const auto result = help(c.topic);
        EXPECT_EQ(result.first, c.pages) << c.topic;
        EXPECT_EQ(result.second, c.lines) << c.topic;
    }
}

TEST_F(Help, TheListingShowsVariablesThenDefinitions) {
    // reset leaves eight placeholder rows; initialising the table once more drops them, so the
    // listing starts with pi.
    reset();
    initVariableTable();
    realVariable("pi", 3.141592653589793);
    stringVariable("plotdevice", "/WINDOWS");
    Fits *f = newTempFits();
    ASSERT_TRUE(f->create(3, 2, Fits::R4));
    conValue array{};
    array.type = typeFits;
    array.fvalue = f;
    makeVariable("a", array);
    Fits *cube = newTempFits();
    // Eight elements of one byte each, listed as 8 bytes; the 3 x 2 array of four-byte reals gives
    // 24.
    ASSERT_TRUE(cube->create(2, 2, 2, Fits::I1));
    array.fvalue = cube;
    makeVariable("cube", array);
    conValue strings{};
    strings.type = typeStrarr;
    strings.arrvalue = newTempStringList();
    strings.arrvalue->append("a");
    makeVariable("t", strings);
    listVariable("l", {davaveType(1), davaveType(2)});
    // Has the array type but a null array pointer. The expected listing has no line for it.
    conValue missing{};
    missing.type = typeFits;
    makeVariable("gone", missing);

    // Names and parameters are parallel lists, so each name is appended together with its
    // parameters. The empty names must leave no line in the listing, and the blanks between
    // parameters turn into commas.
    definitionStore.functionNames.append("f");
    definitionStore.functionParameters.append("a b");
    definitionStore.procedureNames.append("");
    definitionStore.procedureParameters.append("");
    definitionStore.functionNames.append("");
    definitionStore.functionParameters.append("");
    definitionStore.procedureNames.append("p");
    definitionStore.procedureParameters.append("x y z");
    appendCompiledFunctionForTest("cf");
    compiledFunctions.back().declaration = "davaveType cf(davaveType a)";

    CapturedConsole console;
    EXPECT_TRUE(call("mem", {}));
    // Nothing is registered as a compiled procedure, so that heading is followed only by an empty
    // text.
    const QStringList expected = {
        "pi:\tdouble\t= 3.141593",
        "plotdevice:\tstring\t= /WINDOWS",
        "a:\tfits\t= 3 x 2, 24 bytes",
        "cube:\tfits\t= 2 x 2 x 2, 8 bytes",
        "t:\tstring array with 1 elements",
        "l:\tList with 2 elements",
        "\nUser defined functions:",
        "f(a,b)",
        "\nUser defined procedures:",
        "p x,y,z",
        "\nCompiled functions:",
        "davaveType cf(davaveType a)",
        "\nCompiled procedures:",
        "",
    };
    EXPECT_EQ(consoleLines(console), expected);
}

} // namespace
