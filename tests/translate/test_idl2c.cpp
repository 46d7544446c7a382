// IDL program text in, generated C++ out: routine headers, the scanner's
// words and literals, and the statements the grammar gives.
#include "translate_fixture.h"

#include <vector>

#include "davaveType.h"
#include "idl2c.h"
#include "idlTranslator.h"

namespace {

class IdlTranslation : public TranslateTest {
protected:
    void SetUp() override {
        TranslateTest::SetUp();
        idl2cResetScanner();
    }
    void TearDown() override {
        idl2cResetScanner();
        TranslateTest::TearDown();
    }
};

TEST_F(IdlTranslation, HeadersGiveReferenceParametersAndNames) {
    writeFile("h.pro", "; a comment line\r\n"
                       "FUNCTION Foo, a, B\r\n"
                       "  FOO = a + b ; the sum; 'not a string\r\n"
                       "  return, Foo\r\n"
                       "END\r\n"
                       "pro  show\n"
                       "  print, 'A;b'\n"
                       "end\n"
                       "function  twice,x\n"
                       "  twice = 2 * $ ; a comment after the $\n"
                       "     x\n"
                       "endfunction_missing_is_not_needed = 0\n"
                       "end\n");
    ASSERT_EQ(translateIdlFile("h.pro"), 0);
    ASSERT_EQ(translatedRoutines.size(), 3u);
    // Names are read without regard to case: the routine is foo, FOO and
    // Foo are one variable. The routine's C++ head takes the count of
    // arguments passed last.
    const translatedRoutine &f = translatedRoutines[0];
    EXPECT_EQ(f.kind, 1);
    EXPECT_EQ(f.nargs, 2);
    EXPECT_EQ(f.name, "foo");
    EXPECT_EQ(f.declaration, "davaveType foo(davaveType &a, davaveType &b)");
    EXPECT_EQ(translatedRoutines[1].kind, 2);
    EXPECT_EQ(translatedRoutines[1].nargs, 0);
    EXPECT_EQ(translatedRoutines[1].declaration, "void show()");
    EXPECT_EQ(translatedRoutines[2].name, "twice");
    EXPECT_EQ(translatedRoutines[2].declaration, "davaveType twice(davaveType &x)");

    const std::string foo = routinePart("foo.cpp");
    EXPECT_EQ(foo, "// the function itself\n"
                   "extern \"C\" davaveType davaveRoutine__foo(davaveType &a, davaveType &b, int _np) {\n"
                   "\tdavaveType foo, nparams;\n\n"
                   "// The constants!\n"
                   "\tdavaveProcedure_cnotation();\n"
                   "try {\n"
                   "\tfoo=davaveFunction_idladd(a, b);\n\n"
                   "\treturn foo;\n"
                   "\n} catch (davaveTypeException e) {\n"
                   "\ttx_output(\"%s\", e.reason());\n"
                   "}\n"
                   "\treturn foo;\n"
                   "}\n");
    // A ";" inside a string literal starts no comment, and the literal
    // keeps its case.
    EXPECT_EQ(statements("show.cpp"), "\tdavaveProcedure_print(_c0);");
    EXPECT_NE(readFile("show.cpp").find("davaveType _c0 = \"A;b\";"), std::string::npos);
    // The "$" joined the two lines of the assignment.
    EXPECT_EQ(statements("twice.cpp"), "\ttwice=davaveFunction_idlmultiply(_c0, "
                                       "x);\n\n\tendfunction_missing_is_not_needed=_c1;\n");
    // Later files declare the routines of the same source before them.
    EXPECT_NE(readFile("twice.cpp")
                  .find("// function or procedure declarations of same file\n"
                        "extern \"C\" davaveType davaveRoutine__foo(davaveType &, davaveType &, int);\n"
                        "extern \"C\" void davaveRoutine__show(int);\n"
                        "// the function itself\n"),
              std::string::npos);
}

// One statement per routine, the text it gives, and whether the generated
// file must compile against the fixed header.
struct IdlCase {
    const char *kind; // "function" or "pro"
    const char *lines;
    const char *code;
    bool compiles;
};

const IdlCase idlCases[] = {
    {"pro", "if a eq b then begin\n x = 1\nendif else begin\n x = 2\nendelse",
     "\tif (davaveFunction_idltruth(davaveFunction_idlcompare(a, \"==\", b)).lvalue){\nx=_c0;\n}\n "
     "else {\nx=_c1;\n}\n",
     true},
    {"pro", "x = a gt b and c lt d",
     "\tx=davaveFunction_idland(davaveFunction_idlcompare(a, \">\", b), "
     "davaveFunction_idlcompare(c, \"<\", d));\n",
     true},
    {"pro", "x = (a + b) and c gt 0",
     "\tx=davaveFunction_idland((davaveFunction_idladd(a, b)), davaveFunction_idlcompare(c, \">\", "
     "_c0));\n",
     true},
    {"pro", "for i=0, n-1 do begin\n x = x + i\nendfor",
     "\tfor(i=_c0, _c2 = davaveFunction_idlsubtract(n, _c1); i<=_c2; "
     "davaveStatementEnd(), i++){\nx=davaveFunction_idladd(x, i);\n}\n",
     true},
    {"pro", "for i=n, 0, -2 do x = x + i",
     "\tfor(i=davaveFunction_idlcopy(n), _c2 = _c0, _c3 = davaveFunction_idlnegate(_c1); _c3 > 0 ? "
     "i<=_c2 : i>=_c2; "
     "davaveStatementEnd(), i+=_c3)x=davaveFunction_idladd(x, i);\n",
     true},
    // Ranges go to the IDL range entry points, their bounds truncated as
    // IDL truncates them; a whole axis is -1, -1.
    {"pro", "a[1:2, 3] = 0",
     "\tdavaveProcedure_idlsetrange(a, davaveFunction_idlbound(_c0), davaveFunction_idlbound(_c1), "
     "davaveFunction_idlbound(_c2), davaveFunction_idlbound(_c2), _c3);\n",
     true},
    {"pro", "a[*, f2(b, c)] = x",
     "\tdavaveProcedure_idlsetrange(a, -1, -1, davaveFunction_idlbound(davaveRoutine__f2(b, c, 2)), "
     "davaveFunction_idlbound(davaveRoutine__f2(b, c, 2)), x);\n",
     true},
    {"pro", "b = a[*, 2]",
     "\tb=davaveFunction_idlrange(a, -1, -1, davaveFunction_idlbound(_c0), "
     "davaveFunction_idlbound(_c0));\n",
     true},
    // One subscript counts from 0 and takes an index array as well.
    {"pro", "b = a[2]", "\tb=davaveFunction_idlelement(a, _c0);\n", true},
    {"pro", "a[c] = b", "\tdavaveProcedure_idlsetelement(a, c, b);\n", true},
    {"pro", "a[1, 2] = b", "\tdavaveProcedure_idlsetelement(a, _c0, _c1, b);\n", true},
    {"pro", "b = a(c)", "\tb=davaveFunction_idlelement(a, c);\n", true},
    // where lists the elements that are not 0 of its argument's value.
    {"pro", "w = where(a gt 0, cnt)",
     "\tw=davaveFunction_idlwhere(davaveFunction_idlcompare(a, \">\", _c0), cnt);\n", true},
    {"pro", "w = where(a ne b)",
     "\tw=davaveFunction_idlwhere(davaveFunction_idlcompare(a, \"!=\", b));\n", true},
    // The values of print one after another.
    {"pro", "print, a, b+1",
     "\t{ davaveProcedure_print(a); davaveProcedure_print(davaveFunction_idladd(b, _c0)); }", true},
    {"pro", "print", "\ttx_output(\"\\n\");", true},
    // A parameter is returned as a copy (a local variable as it is: last).
    {"function", "return, x", "\treturn davaveFunction_idlcopy(x);", true},
    {"function", "return", "\treturn r;", true},
    {"pro", "return", "\treturn;", true},
    {"pro", "exit", "\treturn;", true},
    {"pro", "x = 2.5 * a", "\tx=davaveFunction_idlmultiply(_c0, a);\n", true},
    {"pro", "x += 2", "\tx=davaveFunction_idladd(x, _c0);\n", true},
    {"pro", "x /= 2", "\tx=davaveFunction_idldivide(x, _c0);\n", true},
    {"pro", "x++", "\tx++;\n", true},
    // A changed element or part is read, changed and stored again.
    {"pro", "a[3]++",
     "\tdavaveProcedure_idlsetelement(a, _c0, davaveFunction_idladd(davaveFunction_idlelement(a, "
     "_c0), _c1));\n",
     true},
    {"pro", "a[2, *] *= x",
     "\tdavaveProcedure_idlsetrange(a, davaveFunction_idlbound(_c0), davaveFunction_idlbound(_c0), "
     "-1, -1, davaveFunction_idlmultiply(davaveFunction_idlrange(a, davaveFunction_idlbound(_c0), "
     "davaveFunction_idlbound(_c0), -1, -1), x));\n",
     true},
    {"pro", "y = x mod 3", "\ty=davaveFunction_idlmod(x, _c0);\n", true},
    {"pro", "y = x^2 ^ a", "\ty=davaveFunction_idlpower(davaveFunction_idlpower(x, _c0), a);\n",
     true},
    {"pro", "y = -x^2", "\ty=davaveFunction_idlnegate(davaveFunction_idlpower(x, _c0));\n", true},
    {"pro", "y = alog10(x) + sqrt(a) + atan(x, a)",
     "\ty=davaveFunction_idladd(davaveFunction_idladd(davaveFunction_idlmath(\"alog10\", x), "
     "davaveFunction_idlmath(\"sqrt\", a)), davaveFunction_idlatan2(x, a));\n",
     true},
    // A list joins its items along the first axis, a list of lists
    // along the second; a list of strings is built row by row.
    {"pro", "v = [1, 2.5, a]",
     "\tv=/*[*/davaveFunction_idlconcatlist({_c0, _c1, a});\n", true},
    {"pro", "v = [[1, 2], [3, 4]]",
     "\tv=/*[[*/davaveFunction_idlconcatrows(/*[*/davaveFunction_idlconcat(_c0, _c1), "
     "/*[*/davaveFunction_idlconcat(_c2, _c3));\n",
     true},
    {"pro", "v = ['a', 'b']", "\tv=/*[*/CREATE(2, &(_c0), &(_c1));\n", true},
    {"pro", "while (x lt 10) do x = x + 1",
     "\twhile(davaveStatementEnd(), davaveFunction_idltruth((davaveFunction_idlcompare(x, \"<\", "
     "_c0))).lvalue)x=davaveFunction_idladd(x, _c1);\n",
     true},
    {"pro", "if x gt 0 then print, x",
     "\tif (davaveFunction_idltruth(davaveFunction_idlcompare(x, \">\", "
     "_c0)).lvalue)davaveProcedure_print(x);",
     true},
    {"pro", "if x GT 0 THEN BEGIN\n y = 1\nENDIF",
     "\tif (davaveFunction_idltruth(davaveFunction_idlcompare(x, \">\", "
     "_c0)).lvalue){\ny=_c1;\n}\n",
     true},
    {"pro", "if x then y = 1 else y = 2",
     "\tif (davaveFunction_idltruth(x).lvalue)y=_c0;\n else y=_c1;\n", true},
    {"pro", "c = x gt 1 ? x : a",
     "\tc=(davaveFunction_idltruth(davaveFunction_idlcompare(x, \">\", _c0)).lvalue ? x : a);\n",
     true},
    {"pro", "c = (x > 0) < 1", "\tc=davaveFunction_idlmin((davaveFunction_idlmax(x, _c0)), _c1);\n",
     true},
    // && and || look at their right operand only when they need it.
    {"pro", "c = ~x && (a || b)",
     "\tc=davaveType(davaveFunction_idltruth(davaveFunction_idlnot(x)).lvalue && "
     "davaveFunction_idltruth((davaveType(davaveFunction_idltruth(a).lvalue || "
     "davaveFunction_idltruth(b).lvalue ? 1 : 0))).lvalue ? 1 : 0);\n",
     true},
    {"pro", "y = -x[1]", "\ty=davaveFunction_idlnegate(davaveFunction_idlelement(x, _c0));\n",
     true},
    {"pro", "y = N_ELEMENTS(a) + n_params()",
     "\ty=davaveFunction_idladd(davaveFunction_idlnelements(a), davaveType(_np));\n", true},
    {"pro", "y = fltarr(3) * !dpi",
     "\ty=davaveFunction_idlmultiply(davaveFunction_idlarray(-32, _c0), _c1);\n", true},
    {"pro", "a = 1 & b = 2", "\ta=_c0;\n\n\tb=_c1;\n", true},
    {"pro", "show, x, 2*a", "\tdavaveRoutine__show(x, (_c1 = davaveFunction_idlmultiply(_c0, a)), 2);", true},
    // Missing arguments are empty values; the count passed comes last.
    {"pro", "show, x", "\tdavaveRoutine__show(x, (_c0 = davaveType()), 1);", true},
    {"pro", "x = f2(x + 1, a)", "\tx=davaveRoutine__f2((_c1 = davaveFunction_idladd(x, _c0)), a, 2);\n", true},
    {"pro", "x = f2(x)", "\tx=davaveRoutine__f2(x, (_c0 = davaveType()), 1);\n", true},
    {"pro", "s = 'it''s \"x\"' & t = \"tab\\there\"", "\ts=_c0;\n\n\tt=_c1;\n", true},
    {"pro", "z = 1.5d3 + 3i + 12l + 1.d + 0d + 7b",
     "\tz=davaveFunction_idladd(davaveFunction_idladd(davaveFunction_idladd(davaveFunction_idladd("
     "davaveFunction_idladd(_c0, _c1), _c2), _c3), _c4), _c5);\n",
     true},
    {"pro", ";", "", true},
    {"pro", "On_error, 2\ncompile_opt idl2", "", true},    {"pro", "v = [[a]]", "\tv=/*[[*/davaveFunction_idlconcat(/*[*/davaveFunction_idlconcat(a));\n",
     true},
    // An undefined name passed first to a procedure is an output argument.
    {"pro", "show, t, x", "\tdavaveRoutine__show(t, x, 2);", true},
    // ~ takes the operand next to it.
    {"pro", "c = ~a and ~b",
     "\tc=davaveFunction_idland(davaveFunction_idlnot(a), davaveFunction_idlnot(b));\n", true},
    {"pro", "c = ~a + 1", "\tc=davaveFunction_idladd(davaveFunction_idlnot(a), _c0);\n", true},
    {"function", "y = 2 & return, y", "\ty=_c0;\n\n\treturn y;", true},
};

// The names of constants start again with every routine: a list of
// numbers in a later routine whose constants have the names of an earlier
// routine's strings is still a list of numbers, made in one call.
TEST_F(IdlTranslation, ListsOfALaterRoutineKeepTheirOwnConstants) {
    writeFile("two.pro", "pro first\n  print, 'text', 'more'\nend\n"
                         "pro second\n  v = [1.5d, 2.5d, 3.5d]\n  w = ['a', 'b']\nend\n");
    ASSERT_EQ(translateIdlFile("two.pro"), 0);
    const std::string text = readFile("second.cpp");
    EXPECT_NE(text.find("davaveFunction_idlconcatlist({_c0, _c1, _c2})"), std::string::npos) << text;
    EXPECT_NE(text.find("CREATE(2, &(_c3), &(_c4))"), std::string::npos) << text;
}

TEST_F(IdlTranslation, StatementsGiveTheirCode) {
    // Routines called by the cases, then every case as a routine of its own.
    std::string program = "pro show, v, o\nend\nfunction f2, p, q\n  f2 = p\nend\n";
    const size_t n = sizeof idlCases / sizeof idlCases[0];
    for (size_t i = 0; i < n; ++i) {
        const IdlCase &c = idlCases[i];
        const std::string name = std::string(c.kind[0] == 'f' ? "r" : "p") + std::to_string(i);
        program += std::string(c.kind) + " " + name + ", x, a, b, c, d, n\n" + c.lines + "\nend\n";
    }
    writeFile("cases.pro", program);
    ASSERT_EQ(translateIdlFile("cases.pro"), 0);
    ASSERT_EQ(translatedRoutines.size(), n + 2);

    std::vector<std::string> compilable = {"show.cpp", "f2.cpp"};
    for (size_t i = 0; i < n; ++i) {
        const IdlCase &c = idlCases[i];
        const std::string name = std::string(c.kind[0] == 'f' ? "r" : "p") + std::to_string(i);
        std::string expected = c.code;
        if (expected == "\treturn r;") expected = "\treturn " + name + ";";
        EXPECT_EQ(statements(name + ".cpp"), expected) << c.lines;
        if (c.compiles) compilable.push_back(name + ".cpp");
    }
    // Literals are constants; the where count is a local of the routine.
    EXPECT_NE(readFile("p20.cpp").find("davaveType _c0 = 2.5;\n"), std::string::npos);
    EXPECT_NE(readFile("p12.cpp").find("\tdavaveType nparams, cnt, w;\n"), std::string::npos);
    // Type letters: d makes a real, l and b leave the integer.
    const std::string literals = readFile("p49.cpp");
    EXPECT_NE(literals.find("davaveType _c0 = 1.5e3;\n"), std::string::npos);
    EXPECT_NE(
        literals.find("davaveType _c1 = davaveFunction_complex(davaveType(0.0), davaveType(3));\n"),
        std::string::npos);
    EXPECT_NE(literals.find("davaveType _c2 = 12;\n"), std::string::npos);
    EXPECT_NE(literals.find("davaveType _c3 = 1.0;\n"), std::string::npos);
    EXPECT_NE(literals.find("davaveType _c4 = 0.0;\n"), std::string::npos);
    EXPECT_NE(literals.find("davaveType _c5 = 7;\n"), std::string::npos);
    // String literals keep their characters (IDL knows no backslash
    // escapes; a doubled quote is one quote) in the C++ literal.
    const std::string strings = readFile("p48.cpp");
    EXPECT_NE(strings.find("davaveType _c0 = \"it's \\\"x\\\"\";\n"), std::string::npos) << strings;
    EXPECT_NE(strings.find("davaveType _c1 = \"tab\\\\there\";\n"), std::string::npos) << strings;
    // The count of arguments passed closes every declaration.
    EXPECT_NE(
        readFile("p0.cpp").find("extern \"C\" void davaveRoutine__p0(davaveType &x, davaveType &a, davaveType &b, "
                                "davaveType &c, davaveType &d, davaveType &n, int _np) {\n"),
        std::string::npos);

    if (!haveCompiler()) GTEST_SKIP() << "no C++ compiler";
    EXPECT_EQ(compileErrors(compilable), "");
}

TEST_F(IdlTranslation, RefusalsLeaveNothingListed) {
    const std::string head = "pro p, a, b, c\n";
    // Statements the grammar does not take, each with the message (the
    // console line gets "line N: " in front).
    const std::vector<std::pair<std::string, std::string>> bodies = {
        {"s = 'it' 's'", "\"s = 'it' 's'\" is not translated"}, // two literals in a row
        {"y = z + 1", "\"y = z + 1\" is not translated"},       // z is no variable
        {"y = a ## b", "the ## operator is not translated"},
        {"y = total(a, /double)", "keyword arguments are not translated"},
        {"y = a[1, 2, 3, b]", "more than three subscripts are not translated"},
        {"y = [[[1]], [[2]]]", "bracketed lists nested three deep are not translated"},
        {"y = nosuch(a)", "no built-in function nosuch"},
        {"y = !values.f_nan", "structures are not translated"},
        {"y = !c", "the system variable !c is not translated"},
        {"y = a \\ b", "the character \\ is not translated"},
        {"a$b = 1", "names with $ are not translated"},
        {"new = a", "the name new is not translated (it is a word of C++)"},
    };
    for (const auto &body : bodies) {
        translatedRoutines.clear();
        // A routine above the refused one is taken off the list as well.
        writeFile("e.pro", "pro good, x\n  x = 1\nend\n" + head + body.first + "\nend\n");
        try {
            translateIdlFile("e.pro");
            ADD_FAILURE() << "not refused:\n" << body.first;
        } catch (const davaveTypeException &e) {
            EXPECT_EQ(std::string(e.reason()), body.second) << body.first;
        }
        EXPECT_TRUE(translatedRoutines.empty()) << body.first;
        EXPECT_EQ(access("good.cpp", F_OK), -1) << body.first;
        // The next translation starts clean.
        writeFile("ok.pro", "function g, x\n  g = x\nend\n");
        ASSERT_EQ(translateIdlFile("ok.pro"), 0) << body.first;
        ASSERT_EQ(translatedRoutines.size(), 1u);
        EXPECT_EQ(statements("g.cpp"), "\tg=davaveFunction_idlcopy(x);\n") << body.first;
    }
    // A routine whose "end" is missing takes no next routine in, nor is
    // one left open at the end of the file.
    for (const char *text : {"pro first, x\n  x = 1\npro second, y\n  y = 2\nend\n",
                             "pro done, x\n  x = 1\nend\npro tail, x\n  x = 2\n"}) {
        translatedRoutines.clear();
        writeFile("open.pro", text);
        EXPECT_THROW(translateIdlFile("open.pro"), davaveTypeException) << text;
        EXPECT_TRUE(translatedRoutines.empty()) << text;
    }
    EXPECT_EQ(translateIdlFile("missing.pro"), -1);
    // A routine named as a function of the C library would clash with it.
    translatedRoutines.clear();
    writeFile("clash.pro", "pro template\nend\nfunction floor, x\n  return, x\nend\n");
    for (const char *text : {"pro template\nend\n", "function floor, x\n  return, x\nend\n"}) {
        writeFile("clash.pro", text);
        EXPECT_THROW(translateIdlFile("clash.pro"), davaveTypeException) << text;
        EXPECT_TRUE(translatedRoutines.empty()) << text;
    }

    // Nesting beyond the parser's stack is refused, not followed.
    translatedRoutines.clear();
    writeFile("deep.pro", "pro deep, x\n  y = " + std::string(600, '(') + "x" +
                              std::string(600, ')') + "\nend\n");
    try {
        translateIdlFile("deep.pro");
        ADD_FAILURE() << "no error for deep nesting";
    } catch (const davaveTypeException &e) {
        EXPECT_STREQ(e.reason(), "nesting this deep is not translated");
    }
    EXPECT_TRUE(translatedRoutines.empty());
}

TEST_F(IdlTranslation, ScannerDetails) {
    writeFile("u.pro", "pro u, x, n, b\n"
                       "  s = \"open\n"
                       "  if x eq n then y = 1\n"
                       "  model = x & gtx = x & endwhile2 = x\n"
                       "end\n");
    ASSERT_EQ(translateIdlFile("u.pro"), 0);
    const std::string text = readFile("u.cpp");
    // The open literal loses the line's ";" and the statement still ends.
    EXPECT_NE(text.find("\ts=_c0;\n"), std::string::npos) << text;
    EXPECT_NE(text.find("davaveType _c0 = \"open\";"), std::string::npos);
    EXPECT_NE(text.find("\tif (davaveFunction_idltruth(davaveFunction_idlcompare(x, \"==\", "
                        "n)).lvalue)y=_c1;\n"),
              std::string::npos)
        << text;
    // Words that merely begin like keywords are names.
    EXPECT_NE(text.find("\tmodel=davaveFunction_idlcopy(x);\n"), std::string::npos);
    EXPECT_NE(text.find("\tgtx=davaveFunction_idlcopy(x);\n"), std::string::npos);
    EXPECT_NE(text.find("\tendwhile2=davaveFunction_idlcopy(x);\n"), std::string::npos);
}

} // namespace
