// Davave script text in, generated C++ out: headers, statements and the
// fixed header the generated files compile against.
#include "translate_fixture.h"

#include <vector>

#include "console_sink.h"
#include "davaveType.h"
#include "scriptTranslator.h"

namespace {

using ScriptTranslation = TranslateTest;

TEST_F(ScriptTranslation, HeadersGiveDeclarationsAndNames) {
    writeFile("h.davave", "function f, a, &b {\n"
                          "  b = a\n"
                          "}\n"
                          "procedure show, img {\n"
                          "}\n"
                          "procedure none {\n"
                          "}\n");
    ASSERT_EQ(translateScriptFile("h.davave"), 0);
    ASSERT_EQ(translatedRoutines.size(), 3u);
    const translatedRoutine &f = translatedRoutines[0];
    EXPECT_EQ(f.kind, 1);
    EXPECT_EQ(f.nargs, 2);
    EXPECT_EQ(f.name, "f");
    // Every parameter is a reference, as in an interpreted routine ("&" is
    // allowed and changes nothing).
    EXPECT_EQ(f.declaration, "davaveType f(davaveType &a, davaveType &b)");
    EXPECT_EQ(translatedRoutines[1].declaration, "void show(davaveType &img)");
    EXPECT_EQ(translatedRoutines[2].declaration, "void none()");
    EXPECT_EQ(translatedRoutines[2].nargs, 0);
    // The function's own name holds its result; b is a parameter. The
    // routine and its variables have names of their own in C++, and the
    // routine takes the count of arguments passed last.
    const std::string text = readFile("f.cpp");
    EXPECT_NE(text.find("extern \"C\" davaveType davaveRoutine__f(davaveType &dv_a, davaveType "
                        "&dv_b, int _np) {\n\tdavaveType dv_f, dv_nparams, _assigned;\n"),
              std::string::npos);
    EXPECT_NE(text.find("\tdv_nparams = _np;\n"), std::string::npos);
    EXPECT_NE(text.find("tx_output(\"%s: the function gave no result\\n\", \"f\"); return dv_f; }\n}\n"),
              std::string::npos);
    // Later files declare the routines of the same source before them.
    EXPECT_NE(readFile("none.cpp")
                  .find("// function or procedure declarations of same file\n"
                        "extern \"C\" davaveType davaveRoutine__f(davaveType &, davaveType &, int);\n"
                        "extern \"C\" void davaveRoutine__show(davaveType &, int);\n"
                        "// the function itself\n"),
              std::string::npos);
}

// One statement per routine: the text it gives, and whether the generated
// file must compile against the fixed header (calls of built-ins the
// library has no entry point for yet cannot). G is a simple statement as
// written, guarded: when it fails the routine prints its text and goes on.
struct StatementCase {
    const char *kind; // "function" or "procedure"
    const char *line;
    const char *code; // null: not translated
    bool compiles;
};

#define G(text) "\ttry { " text " } catch (const davaveTypeException &_e) { davaveReport(_e); }\n"
const StatementCase statementCases[] = {
    {"procedure", "y = sin(x) + 1", G("dv_y=davaveFunction_sin(dv_x)+_c0;"), false},
    {"procedure", "a[2:5] = 0", G("dv_a.setrange(_c0, _c1, _c2);"), true},
    {"procedure", "print x, 2", G("{davaveProcedure_print(dv_x);davaveProcedure_print(_c1 = _c0);}"),
     true},
    {"procedure", "for i=1, 10 x = x + sin(i)",
     "\tdavaveTry([&]() { dv_i=_c0; });\n"
     "if (davaveCondition([&]() -> bool { return davaveNative::countingStart(dv_i, _c1); }))\n"
     "for (;;) {\n"
     "if (!davaveCondition([&]() -> bool { return dv_i<=_c1; })) break;\n"
     "try { dv_x=dv_x+davaveFunction_sin(dv_i); } catch (const davaveTypeException &_e) { "
     "davaveReport(_e); }\n"
     "{ const bool _last = davaveNative::lastCount(dv_i);\n"
     "const bool _stepped = davaveTry([&]() { dv_i++; });\n"
     "if (davavePassEnd() || !_stepped || _last) break; }\n}\n",
     false},
    {"procedure", "z = x^2 # a", G("dv_z=davaveMatrixProduct(davavePower(dv_x, _c0), dv_a);"), true},
    // The interpreter's return takes no value: the routine is not written.
    {"function", "return x", nullptr, false},
    {"function", "return 5", nullptr, false},
    {"function", "return", "\treturn r;", true},
    {"procedure", "x++", G("dv_x++;"), true},
    {"procedure", "a[3]++", G("dv_a.addrange(_c0, _c0, 1);"), true},
    {"procedure", "b = a[*, 2]", G("dv_b=extractrange(dv_a, -1, -1, _c0, _c0);"), true},
    {"procedure", "v = [1, 2:4]", G("dv_v=CREATE(2, &(_c0), &createrange(_c1, _c2));"), true},
    {"procedure", "w = where(a > 0)", G("dv_w=davaveFunction_where(dv_a, \">\", _c0);"), false},
    {"procedure", "f = 'img.fits'", G("dv_f=davaveFunction_readfits(\"img.fits\");"), false},
    {"procedure", "s = sort(x, /reverse)",
     G("dv_s=davaveFunction_sort(dv_x, txString(\"reverse\"));"), true},
    // A user routine is called through the dispatcher of compiled code,
    // a plain variable by its address.
    {"procedure", "show x, a", G("davaveCallProcedure(\"show\", {&dv_x, &dv_a});"), true},
    {"procedure", "cirrange x", G("davaveProcedure_cirrange(dv_x);"), true},
    // A condition that fails takes neither branch.
    {"procedure", "if (x > 0) { y = 1 } else { y = 2 }",
     "\t{ const int _if = davaveIf([&]() -> bool { return davaveTruth((dv_x>_c0)); });\n"
     "if (_if == 1) {\n{\ntry { dv_y=_c1; } catch (const davaveTypeException &_e) { "
     "davaveReport(_e); }\n}\n}\n"
     "else if (_if == 0) {\n{\ntry { dv_y=_c2; } catch (const davaveTypeException &_e) { "
     "davaveReport(_e); }\n}\n}\n}\n",
     true},
    {"procedure", "while (x < 10) x = x + \"1\"",
     "\tfor (;;) {\ndavaveStatementEnd();\n"
     "if (!davaveCondition([&]() -> bool { return (dv_x<_c0); })) break;\n"
     "try { dv_x=dv_x+_c1; } catch (const davaveTypeException &_e) { davaveReport(_e); }\n"
     "if (davavePassEnd()) break;\n}\n",
     true},
    {"procedure", "x += 2 * a", G("dv_x+=_c0*dv_a;"), true},
    {"procedure", "c = (x > 1) ? x : a", G("dv_c=(dv_x>_c0)?dv_x:dv_a;"), true},
    {"procedure", "y = -x[1]", G("dv_y=-extractrange(dv_x, _c0, _c0);"), true},
    {"procedure", "y = 1.5d3 / x", G("dv_y=_c0/dv_x;"), true},
    {"procedure", "s = \"a\\tb\\\"c\"", G("dv_s=_c0;"), true},
    {"procedure", ";", "", true},
    // A condition given to a user routine goes into a temporary of its own.
    {"procedure", "show x > 1, 2", G("davaveCallProcedure(\"show\", {&(_c1 = davaveType(dv_x>_c0)), &(_c3 = _c2)});"), true},
};
#undef G

TEST_F(ScriptTranslation, StatementsGiveTheirCode) {
    // A routine called by the cases, and every case as a routine of its own.
    std::string script = "procedure show, v, o {\n}\n";
    const size_t n = sizeof statementCases / sizeof statementCases[0];
    for (size_t i = 0; i < n; ++i) {
        const StatementCase &c = statementCases[i];
        const std::string name = std::string(c.kind[0] == 'f' ? "r" : "p") + std::to_string(i);
        script += std::string(c.kind) + " " + name + ", x, a {\n  " + c.line + "\n}\n";
    }
    // Functions return r: the cases name each function r + number, so the
    // bare return case is checked below by its own name.
    writeFile("cases.davave", script);
    ASSERT_EQ(translateScriptFile("cases.davave"), 0);
    size_t refused = 0;
    for (const StatementCase &c : statementCases) refused += c.code ? 0 : 1;
    ASSERT_EQ(translatedRoutines.size(), n + 1 - refused);

    std::vector<std::string> compilable = {"show.cpp"};
    for (size_t i = 0; i < n; ++i) {
        const StatementCase &c = statementCases[i];
        const std::string name = std::string(c.kind[0] == 'f' ? "r" : "p") + std::to_string(i);
        if (!c.code) {
            EXPECT_EQ(access((name + ".cpp").c_str(), F_OK), -1) << c.line;
            continue;
        }
        std::string expected = c.code;
        if (expected == "\treturn r;")
            expected = "\t{ if (dv_" + name + ".type == typeUnknown && _assigned.type == typeUnknown) "
                       "tx_output(\"%s: the function gave no result\\n\", \"" + name +
                       "\"); return dv_" + name + "; }";
        EXPECT_EQ(statements(name + ".cpp"), expected) << c.line;
        if (c.compiles) compilable.push_back(name + ".cpp");
    }
    // Literals are constants; the string keeps its escaped characters.
    EXPECT_NE(readFile("p22.cpp").find("davaveType _c0 = 1.5e3;\n"), std::string::npos);
    EXPECT_NE(readFile("p23.cpp").find("davaveType _c0 = \"a\\tb\\\"c\";\n"), std::string::npos);
    EXPECT_NE(readFile("p0.cpp").find("davaveType _c0 = 1;\n"), std::string::npos);
    EXPECT_NE(readFile("p0.cpp").find("\tdavaveType dv_nparams, dv_y;\n"), std::string::npos);

    if (!haveCompiler()) GTEST_SKIP() << "no C++ compiler";
    EXPECT_EQ(compileErrors(compilable), "");
}

// Loops built only of numbers, + - * /, comparisons and single elements get
// a form on C++ numbers in front of the general loop; every other loop is
// written as before. The generated files compile with the fixed header,
// every combination of integer and real variables included.
TEST_F(ScriptTranslation, PlainNumberLoopsGetANativeForm) {
    struct LoopCase {
        const char *line;
        bool native;
    };
    const LoopCase cases[] = {
        {"for i=1, 10 x = x + i", true},
        {"for (i = n; i > 0; i--) { t = a[i] * 2 ; x = -x / i + t }", true},
        {"while (x < 10 && !(y >= 3) || y == 0) { x = x * 1.5 ; y++ }", true},
        {"for (i = 1; i <= n; i += 2) { x += a[a[i]] ; y -= 1.5e3 ; y *= x ; y /= 2 }", true},
        {"while (a[y] < x) y++", true},
        {"for (i = 1; i <= n; i++) x = x + sin(i)", false},
        {"for (i = 1; i <= n; i++) a[i] = x", false},
        {"for (i = 1; i <= n; i++) x = x + a[i, 1]", false},
        {"for (i = 1; i <= n; i++) x = x + a[i:i+1]", false},
        {"for (i = 1; i <= n; i++) x = x ^ 2", false},
        {"for (i = 1; i <= n; i++) x = x + \"s\"", false},
        {"for (i = 1; i <= n; i++) if (x > 1) x = 0", false},
        {"for (i = 1; i <= n; i++) x = (i > 2) ? 1 : 2", false},
        {"for (i = 1; i <= n; i++) x = i < n", false},
        {"for (i = 1; i <= n; i++) a = a[i]", false},
        {"for (i = 1; i <= n; i += a[i]) x = 1", false},
        {"for (i = 1; i <= n; i /= 2) x = 1", false},
        {"for (i = 1; i <= n; i++) { x = 1 ; y = 2 ; z = 3 ; w = x + y + z + a[i] }", true},
        {"for (i = 1; i <= n; i++) { x = x + y + z + w + v }", false},
    };
    std::string script;
    const size_t count = sizeof cases / sizeof cases[0];
    for (size_t k = 0; k < count; ++k)
        script += "procedure q" + std::to_string(k) + ", a, n {\n  x = 0\n  y = 0\n  z = 0\n  w = 0\n"
                  "  v = 0\n  " + cases[k].line + "\n}\n";
    writeFile("loops.davave", script);
    ASSERT_EQ(translateScriptFile("loops.davave"), 0);
    ASSERT_EQ(translatedRoutines.size(), count);
    std::vector<std::string> files;
    for (size_t k = 0; k < count; ++k) {
        const std::string file = "q" + std::to_string(k) + ".cpp";
        const std::string text = statements(file);
        EXPECT_EQ(text.find("davaveNative::with(") != std::string::npos, cases[k].native)
            << cases[k].line << "\n" << text;
        files.push_back(file);
    }
    if (!haveCompiler()) GTEST_SKIP() << "no C++ compiler";
    EXPECT_EQ(compileErrors(files), "");
}

TEST_F(ScriptTranslation, ScannerDetails) {
    writeFile("s.davave", "procedure s, x, n {\n"
                          "  y = 2.5i\n"
                          "  b = \"open\n"
                          "  if ((x) EQ n) y = 1\n"
                          "  for i=1, 3 do y = y + i\n"
                          "}\n");
    ASSERT_EQ(translateScriptFile("s.davave"), 0);
    const std::string text = readFile("s.cpp");
    EXPECT_NE(text.find("davaveType _c0 = davaveFunction_complex(davaveType(0.0), davaveType(2.5));"),
              std::string::npos);
    // The open literal loses the line's ";" and the statement still ends.
    EXPECT_NE(text.find("\ttry { dv_b=_c1; }"), std::string::npos);
    EXPECT_NE(text.find("davaveType _c1 = \"open\";"), std::string::npos);
    EXPECT_NE(text.find("davaveIf([&]() -> bool { return davaveTruth(((dv_x)==dv_n)); });\n"
                        "if (_if == 1) {\ntry { dv_y=_c2; }"),
              std::string::npos);
    EXPECT_NE(text.find("_n1_s0: try { dv_y=dv_y+dv_i; }"),
              std::string::npos)
        << text;
}

// Routines and variables named like what the C and C++ libraries, the
// fixed header and the generated code define, or like words of C++, have
// names of their own in the generated C++: the files compile.
TEST_F(ScriptTranslation, NamesOfTheLibrariesAndOfCppAreTheRoutinesOwn) {
    const char *const names[] = {"printf", "exit",  "abort",   "time",    "rand",       "index",
                                 "remove", "main",  "assert",  "EOF",     "NULL",       "errno",
                                 "stdin",  "std",   "j1",      "y0",      "gamma",      "max",
                                 "min",    "class", "new",     "int",     "davaveType", "txString",
                                 "CREATE", "tx_output", "davaveFrame", "_np", "s", "u"};
    std::string script;
    std::vector<std::string> files;
    for (const char *n : names) {
        const std::string name(n);
        if (name[0] == '_') continue; // a routine's name begins with a letter
        // The name as the routine, as its parameter and as a local of another
        // (exit is a word of Davave, no variable).
        script += "function " + name + ", x {\n  " + name + " = x + 1\n}\n";
        files.push_back(name + ".cpp");
        if (name == "exit") continue;
        script += "procedure p_" + name + ", " + name + " {\n  " + name + " = " + name +
                  " * 2\n  print " + name + "\n}\n";
        files.push_back("p_" + name + ".cpp");
    }
    script += "procedure locals, c, e, pi, i, n {\n";
    for (const char *n : names)
        if (std::string(n) != "exit") script += std::string("  ") + n + " = c + e + pi + i + n\n";
    script += "  print errno + EOF + NULL + class + nparams\n}\n";
    files.push_back("locals.cpp");
    writeFile("names.davave", script);
    ASSERT_EQ(translateScriptFile("names.davave"), 0);
    ASSERT_EQ(translatedRoutines.size(), files.size());
    // The record keeps the routine's own declaration; the C++ has its own.
    EXPECT_EQ(translatedRoutines[0].declaration, "davaveType printf(davaveType &x)");
    EXPECT_NE(readFile("printf.cpp").find("extern \"C\" davaveType davaveRoutine__printf(davaveType "
                                          "&dv_x, int _np) {\n\tdavaveType dv_printf, dv_nparams, _assigned;"),
              std::string::npos);
    if (!haveCompiler()) GTEST_SKIP() << "no C++ compiler";
    EXPECT_EQ(compileErrors(files), "");
}

// The dispatchers hand at most 20 arguments to a call: a routine of more
// parameters is not translated, one of 20 is.
TEST_F(ScriptTranslation, MoreThanTwentyParametersAreNotTranslated) {
    std::string twenty, twentyOne;
    for (int k = 1; k <= 21; ++k) (k <= 20 ? twenty : twentyOne) += ", p" + std::to_string(k);
    twentyOne = twenty + twentyOne;
    writeFile("many.davave", "procedure twenty" + twenty + " {\n  print p20\n}\n\n"
                             "procedure toomany" + twentyOne + " {\n  print p21\n}\n"
                             "function after, x {\n  after = x\n}\n");
    CapturedConsole console;
    ASSERT_EQ(translateScriptFile("many.davave"), 0);
    EXPECT_EQ(console.texts().join("|").toStdString(),
              "many.davave, line 5: toomany: a routine of more than 20 parameters is not translated");
    ASSERT_EQ(translatedRoutines.size(), 2u);
    EXPECT_EQ(translatedRoutines[0].nargs, 20);
    EXPECT_EQ(translatedRoutines[1].name, "after");
    EXPECT_EQ(access("toomany.cpp", F_OK), -1);
    EXPECT_NE(readFile("twenty.cpp").find("davaveRoutine__twenty(s[0], s[1], s[2]"), std::string::npos);
}

TEST_F(ScriptTranslation, SyntaxErrorLeavesNoHalfRoutine) {
    writeFile("ok.davave", "function good, x {\n  good = x\n}\n");
    // A routine that does not parse is left out; a statement outside the
    // routines stops the translation.
    writeFile("bad.davave", "function good2, x {\n  good2 = x\n}\n"
                            "procedure broken, x {\n  y = z + 1\n}\n"
                            "x = 1\n");
    try {
        translateScriptFile("bad.davave");
        ADD_FAILURE() << "no exception";
    } catch (const davaveTypeException &e) {
        EXPECT_STREQ(e.reason(), "syntax error");
    }
    // The routine written before the error stays listed; the broken one is gone.
    ASSERT_EQ(translatedRoutines.size(), 1u);
    EXPECT_EQ(translatedRoutines[0].name, "good2");
    EXPECT_EQ(access("broken.cpp", F_OK), -1);
    // The next translation starts clean.
    ASSERT_EQ(translateScriptFile("ok.davave"), 0);
    ASSERT_EQ(translatedRoutines.size(), 2u);
    EXPECT_EQ(statements("good.cpp"),
              "\t_assigned=1; try { dv_good=dv_x; } catch (const davaveTypeException &_e) { "
              "davaveReport(_e); }\n");
    EXPECT_EQ(translateScriptFile("missing.davave"), -1);
}

// A routine written on one line reads as the same routine written on many;
// a statement the translator cannot read leaves its routine out, in one
// line with the file, the line, the routine and the statement.
TEST_F(ScriptTranslation, OneLineRoutinesAndUntranslatableText) {
    writeFile("one.davave",
              "function loopf, n { x = 0 ; for (i = 1; i <= n; i++) x = x + i ; loopf = x }\n"
              "procedure labels, n { for i=1, n { print \"item \" + i } }\n");
    writeFile("many.davave",
              "function loopf, n {\n  x = 0\n  for (i = 1; i <= n; i++) x = x + i\n"
              "  loopf = x\n}\n"
              "procedure labels, n {\n  for i=1, n {\n    print \"item \" + i\n  }\n}\n");
    ASSERT_EQ(translateScriptFile("one.davave"), 0);
    ASSERT_EQ(translatedRoutines.size(), 2u);
    const std::string oneLoop = statements("loopf.cpp"), oneLabels = statements("labels.cpp");
    EXPECT_EQ(translatedRoutines[0].declaration, "davaveType loopf(davaveType &n)");
    EXPECT_EQ(translatedRoutines[1].declaration, "void labels(davaveType &n)");
    ASSERT_EQ(translateScriptFile("many.davave"), 0);
    EXPECT_EQ(oneLoop, statements("loopf.cpp"));
    EXPECT_EQ(oneLabels, statements("labels.cpp"));
    EXPECT_NE(oneLoop.find("_n1_s0: try { dv_x=dv_x+dv_i; }"),
              std::string::npos)
        << oneLoop;
    // Each statement knows its line of the file.
    ASSERT_EQ(translatedRoutines.size(), 4u);
    std::vector<int> lines;
    for (const auto &s : translatedRoutines[2].sourceLines) lines.push_back(s.second);
    EXPECT_EQ(lines, (std::vector<int>{2, 3, 4}));
    EXPECT_EQ(translatedRoutines[2].sourceFile, "many.davave");

    struct Bad {
        const char *text;
        const char *message;
    };
    // Each such routine is left out in one line; the routine after it is
    // translated.
    const Bad bad[] = {
        {"procedure p, x {\n  y = x\n  z = x & y\n}\n",
         "bad.davave, line 3: p: the statement \"z = x & y\" is not translated"},
        {"function f, x { y = x ; z = y + }\n",
         "bad.davave, line 1: f: the statement \"function f, x { y = x ; z = y + }\" is not translated"},
        {"procedure q, x {\n  y = x\n\n  w = undefined + 1\n}\n",
         "bad.davave, line 4: q: the statement \"w = undefined + 1\" is not translated"},
        {"procedure r, x {\n  if (x > 0) {\n    { y = x & 1 }\n    z = 2\n  }\n  w = 3\n}\n",
         "bad.davave, line 3: r: the statement \"{ y = x & 1 }\" is not translated"},
    };
    for (const Bad &b : bad) {
        translatedRoutines.clear();
        writeFile("bad.davave", std::string(b.text) + "function next, x {\n  next = x\n}\n");
        CapturedConsole console;
        EXPECT_EQ(translateScriptFile("bad.davave"), 0) << b.text;
        EXPECT_EQ(console.texts().join("|").toStdString(), b.message);
        ASSERT_EQ(translatedRoutines.size(), 1u) << b.text;
        EXPECT_EQ(translatedRoutines[0].name, "next");
        EXPECT_EQ(statements("next.cpp"), "\t_assigned=1; try { dv_next=dv_x; } catch (const "
                                          "davaveTypeException &_e) { davaveReport(_e); }\n");
    }
}

TEST_F(ScriptTranslation, ImportsHandWrittenRoutines) {
    writeFile("h.cpp.txt", "#include <nothing>\n"
                           "extern \"C\" void show(davaveType a,   davaveType b) {\n"
                           "        a = b;\n"
                           "}\n"
                           "int helper = 0;\n"
                           "extern \"C\" davaveType now() {\n"
                           "  return davaveType(1);\n"
                           "}\n"
                           "externalCount = 0;\n"
                           "extern \"C\" davaveType twice(davaveType x) {\n"
                           "  return 2 * x;\n"
                           "}\n");
    importCppFile("h.cpp.txt");
    ASSERT_EQ(translatedRoutines.size(), 3u);
    EXPECT_EQ(translatedRoutines[0].kind, 2);
    EXPECT_EQ(translatedRoutines[0].nargs, 2);
    EXPECT_EQ(translatedRoutines[0].declaration, "void show(davaveType a, davaveType b)");
    EXPECT_EQ(translatedRoutines[1].name, "now");
    EXPECT_EQ(translatedRoutines[1].nargs, 0);
    EXPECT_EQ(translatedRoutines[2].name, "twice");
    EXPECT_EQ(translatedRoutines[2].nargs, 1);
    EXPECT_EQ(routinePart("show.cpp"), "// the function itself\n"
                                       "extern \"C\" void show(davaveType a, davaveType b) {\n"
                                       "a = b;\n}\nint helper = 0;\n\n");
    // Helper code after a routine belongs to it; a line that merely begins
    // with "extern" starts no routine and is written nowhere.
    EXPECT_NE(readFile("now.cpp").find("return davaveType(1);\n}\n\n"), std::string::npos);
    EXPECT_EQ(readFile("now.cpp").find("externalCount"), std::string::npos);
    EXPECT_NE(readFile("twice.cpp").find("extern \"C\" void davaveRoutine__show(davaveType &, davaveType &, int);\n"
                                         "extern \"C\" davaveType davaveRoutine__now(int);\n"
                                         "// the function itself\n"),
              std::string::npos);
    // Under its symbol the routine takes what every compiled routine takes.
    EXPECT_NE(readFile("twice.cpp").find("extern \"C\" davaveType davaveRoutine__twice(davaveType &a0, int) {\n"
                                         "\treturn twice(a0);\n}\n"),
              std::string::npos);
    EXPECT_EQ(countParameters("()"), 0);
    EXPECT_EQ(countParameters("(a, b, c)"), 3);
    importCppFile("missing.cpp"); // nothing, no message
    EXPECT_EQ(translatedRoutines.size(), 3u);
}

} // namespace
