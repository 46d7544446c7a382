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
    // Translates the text and expects the syntax error.
    static void expectSyntaxError(const std::string &file, const std::string &text) {
        writeFile(file, text);
        try {
            translateIdlFile(file);
            ADD_FAILURE() << "no syntax error for:\n" << text;
        } catch (const davaveTypeException &e) {
            EXPECT_STREQ(e.reason(), "syntax error") << text;
        }
    }
};

TEST_F(IdlTranslation, HeadersGiveReferenceParametersAndNames) {
    writeFile("h.pro", "; a comment line\n"
                       "FUNCTION Foo, a, b\n"
                       "  Foo = a + b ; the sum\n"
                       "  return, Foo\n"
                       "END\n"
                       "pro  show\n"
                       "  print, 1\n"
                       "end\n"
                       "pro opts, x, key=k\n"
                       "  x = k\n"
                       "End\n"
                       "function  twice,x\n"
                       "  twice = 2 * $\n"
                       "     x\n"
                       "endfunction_missing_is_not_needed = 0\n"
                       "end\n");
    ASSERT_EQ(translateIdlFile("h.pro"), 0);
    ASSERT_EQ(translatedRoutines.size(), 4u);
    const translatedRoutine &f = translatedRoutines[0];
    EXPECT_EQ(f.kind, 1);
    EXPECT_EQ(f.nargs, 2);
    EXPECT_EQ(f.name, "Foo");
    EXPECT_EQ(f.declaration, "davaveType Foo(davaveType &a, davaveType &b)");
    EXPECT_EQ(translatedRoutines[1].kind, 2);
    EXPECT_EQ(translatedRoutines[1].nargs, 0);
    EXPECT_EQ(translatedRoutines[1].declaration, "void show()");
    // A keyword parameter gives two parameters of its own.
    EXPECT_EQ(translatedRoutines[2].nargs, 3);
    EXPECT_EQ(translatedRoutines[2].declaration, "void opts(davaveType &x, davaveType &key, davaveType &k)");
    EXPECT_EQ(translatedRoutines[3].name, "twice");
    EXPECT_EQ(translatedRoutines[3].declaration, "davaveType twice(davaveType &x)");

    const std::string foo = routinePart("Foo.cpp");
    EXPECT_EQ(foo, "// the function itself\n"
                   "extern \"C\" davaveType Foo(davaveType &a, davaveType &b) {\n"
                   "\tdavaveType Foo, nparams;\n\n"
                   "// The constants!\n"
                   "\tdavaveProcedure_cnotation();\n"
                   "try {\n"
                   "\tFoo=a+b;\n\n"
                   "\treturn(Foo);\n"
                   "\n} catch (davaveTypeException e) {\n"
                   "\ttx_output(\"%s\", e.reason());\n"
                   "}\n"
                   "\treturn Foo;\n"
                   "}\n");
    EXPECT_EQ(statements("show.cpp"), "\tdavaveProcedure_print(_c1 = _c0);");
    // The "$" joined the two lines of the assignment.
    EXPECT_EQ(statements("twice.cpp"),
              "\ttwice=_c0*x;\n\n\tendfunction_missing_is_not_needed=_c1;\n");
    // Later files declare the routines of the same source before them.
    EXPECT_NE(readFile("twice.cpp").find("// function or procedure declarations of same file\n"
                                         "extern \"C\" davaveType Foo(davaveType &a, davaveType &b);\n"
                                         "extern \"C\" void show();\n"
                                         "extern \"C\" void opts(davaveType &x, davaveType &key, davaveType &k);\n"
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
     "\tif (a==b){\nx=_c0;\n}\n else {\nx=_c1;\n}\n", true},
    {"pro", "x = a gt b and c lt d", "\tx=a>b&&c<d;\n", true},
    // The value class has no truth value of its own: a plain expression
    // beside a condition gives code that does not compile.
    {"pro", "x = (a + b) and c gt 0", "\tx=(a+b)&&c>_c0;\n", false},
    {"pro", "for i=0, n-1 do begin\n x = x + i\nendfor", "\tfor(i=_c0; i<=n-_c1; i++){\nx=x+i;\n}\n", true},
    // setrange counts from 1 whatever the index base: number bounds move
    // up by one, index lists stay.
    {"pro", "a[1:2, 3] = 0",
     "\ta.setrange(((_c4 = _c0).isReal() ? _c4+1 : _c4), ((_c5 = _c1).isReal() ? _c5+1 : _c5), "
     "((_c6 = _c2).isReal() ? _c6+1 : _c6), ((_c6 = _c2).isReal() ? _c6+1 : _c6), _c3);\n",
     true},
    {"pro", "a[*, f2(b, c)] = x", "\ta.setrange(-1, -1, ((_c0 = f2(b, c)).isReal() ? _c0+1 : _c0), "
     "((_c0 = f2(b, c)).isReal() ? _c0+1 : _c0), x);\n", true},
    {"pro", "b = a[*, 2]", "\tb=extractrange(a, -1, -1, _c0, _c0);\n", true},
    {"pro", "w = where(a gt 0, cnt)", "\tw=davaveFunction_where(a, \">\", _c0,cnt);\n", true},
    {"pro", "w = where(a ne b)", "\tw=davaveFunction_where(a, \"!=\", b);\n", true},
    {"pro", "print, a, b+1", "\tdavaveProcedure_print(a, _c1 = b+_c0);", true},
    {"function", "return, x", "\treturn(x);", true},
    {"function", "return", "\treturn r;", true},
    {"pro", "return", "\treturn;", true},
    {"pro", "exit", "\treturn;", true},
    {"pro", "x = 2.5 * a", "\tx=_c0*a;\n", true},
    {"pro", "x += 2", "\tx+=_c0;\n", true},
    {"pro", "x++", "\tx++;\n", true},
    {"pro", "a[3]++", "\ta.addrange(_c0, _c0, 1);\n", true},
    {"pro", "a[2, *] *= x", "\ta.mulrange(_c0, _c0, -1, -1, x);\n", true},
    {"pro", "y = x mod 3", "\ty=davaveFunction_modulo(x, _c0);\n", true},
    {"pro", "y = x^2 # a", "\ty=davaveFunction_matrixmul(davaveFunction_pow(x, _c0), a);\n", true},
    {"pro", "y = alog10(x) + sqrt(a)", "\ty=davaveFunction_log(x)+davaveFunction_sqrt(a);\n", true},
    {"pro", "y = sort(x, /reverse)", "\ty=davaveFunction_sort(x, txString(\"reverse\"));\n", true},
    {"pro", "v = [1, 2:4]", "\tv=CREATE(2, &(_c0), &createrange(_c1, _c2));\n", true},
    {"pro", "while (x lt 10) do x = x + 1", "\twhile((x<_c0))x=x+_c1;\n", true},
    {"pro", "if x gt 0 then print, x", "\tif (x>_c0)davaveProcedure_print(x);", true},
    {"pro", "if x GT 0 THEN BEGIN\n y = 1\nENDIF", "\tif (x>_c0){\ny=_c1;\n}\n", true},
    {"pro", "c = x gt 1 ? x : a", "\tc=x>_c0?x:a;\n", true},
    {"pro", "c = a gt 0 and b gt 1 ? x : d", "\tc=a>_c0&&b>_c1?x:d;\n", true},
    {"pro", "y = -x[1]", "\ty=-extractrange(x, _c0, _c0);\n", true},
    {"pro", "y = N_ELEMENTS(a) + n_params()", "\ty=davaveFunction_nelements(a)+nparams;\n", true},
    {"pro", "y = fltarr(3) * !dpi", "\ty=davaveFunction_floatarray(_c0)*davaveFunction_pi();\n", true},
    {"pro", "a = 1 & b = 2", "\ta=_c0;\n\n\tb=_c1;\n", true},
    // A routine of the file takes references, so no option text.
    {"pro", "show, x, /all", "\tshow(x, \"all\");", false},
    {"pro", "print, x, /all", "\tdavaveProcedure_print(x, \"all\");", true},
    {"pro", "show, x, 2*a", "\tshow(x, _c1 = _c0*a);", true},
    {"pro", "x = f2(x + 1, a)", "\tx=f2(_c1 = x+_c0, a);\n", true},
    {"pro", "s = 'say \"hi\"' & t = \"tab\\there\"", "\ts=_c0;\n\n\tt=_c1;\n", true},
    {"pro", "z = 1.5d3 + 3i + 12l + 1.d", "\tz=_c0+_c1+_c2+_c3;\n", true},
    {"pro", ";", "", true},
};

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
    EXPECT_NE(readFile("p14.cpp").find("davaveType _c0 = 2.5;\n"), std::string::npos);
    EXPECT_NE(readFile("p7.cpp").find("\tdavaveType nparams, cnt, w;\n"), std::string::npos);
    const std::string literals = readFile("p38.cpp");
    EXPECT_NE(literals.find("davaveType _c0 = 1.5e3;\n"), std::string::npos);
    EXPECT_NE(literals.find("davaveType _c1 = davaveFunction_complex(davaveType(0.0), davaveType(3));\n"),
              std::string::npos);
    EXPECT_NE(literals.find("davaveType _c2 = 12l;\n"), std::string::npos);
    EXPECT_NE(literals.find("davaveType _c3 = 1.;\n"), std::string::npos);
    // String literals keep their characters in the C++ literal.
    const std::string strings = readFile("p37.cpp");
    EXPECT_NE(strings.find("davaveType _c0 = \"say \\\"hi\\\"\";\n"), std::string::npos);
    EXPECT_NE(strings.find("davaveType _c1 = \"tab\\there\";\n"), std::string::npos);

    if (!haveCompiler()) GTEST_SKIP() << "no C++ compiler";
    EXPECT_EQ(compileErrors(compilable), "");
}

TEST_F(IdlTranslation, SyntaxErrors) {
    const std::string head = "pro p, a, b, c\n";
    const std::vector<std::string> bodies = {
        "if a eq b then x = 1 else x = 2", // the assignment needs its ";"
        "x = a and b",                     // two plain expressions
        "s = 'it''s'",                     // two literals in a row
        // "endwhile" is a name: the "end" closes the block, not the routine.
        "while (a lt b) do begin\n a++\nendwhile\nend\npro q",
        "y = z + 1",                       // z is no variable
    };
    for (const std::string &body : bodies) {
        translatedRoutines.clear();
        expectSyntaxError("e.pro", head + body + "\nend\n");
        // The broken routine is not listed, and the next translation
        // starts clean.
        EXPECT_TRUE(translatedRoutines.empty()) << body;
        writeFile("ok.pro", "function g, x\n  g = x\nend\n");
        ASSERT_EQ(translateIdlFile("ok.pro"), 0) << body;
        ASSERT_EQ(translatedRoutines.size(), 1u);
        EXPECT_EQ(statements("g.cpp"), "\tg=x;\n") << body;
    }
    // A routine written before the error stays listed.
    translatedRoutines.clear();
    expectSyntaxError("two.pro", "pro good, x\n  x = 1\nend\npro bad, x\n  x = = 2\nend\n");
    ASSERT_EQ(translatedRoutines.size(), 1u);
    EXPECT_EQ(translatedRoutines[0].name, "good");
    EXPECT_EQ(access("bad.cpp", F_OK), -1);
    // A routine whose "end" is missing takes no next routine in, and one
    // left open at the end of the file is not listed.
    translatedRoutines.clear();
    expectSyntaxError("open.pro", "pro first, x\n  x = 1\npro second, y\n  y = 2\nend\n");
    EXPECT_TRUE(translatedRoutines.empty());
    writeFile("tail.pro", "pro done, x\n  x = 1\nend\npro tail, x\n  x = 2\n");
    ASSERT_EQ(translateIdlFile("tail.pro"), 0);
    ASSERT_EQ(translatedRoutines.size(), 1u);
    EXPECT_EQ(translatedRoutines[0].name, "done");
    EXPECT_EQ(access("tail.cpp", F_OK), -1);
    EXPECT_EQ(translateIdlFile("missing.pro"), -1);

    // Nesting beyond the parser's stack is refused, not followed.
    translatedRoutines.clear();
    writeFile("deep.pro", "pro deep, x\n  y = " + std::string(600, '(') + "x" + std::string(600, ')') +
                              "\nend\n");
    try {
        translateIdlFile("deep.pro");
        ADD_FAILURE() << "no error for deep nesting";
    } catch (const davaveTypeException &e) {
        EXPECT_STREQ(e.reason(), "yacc stack overflow");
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
    EXPECT_NE(text.find("\tif (x==n)y=_c1;\n"), std::string::npos);
    // Words that merely begin like keywords are names.
    EXPECT_NE(text.find("\tmodel=x;\n"), std::string::npos);
    EXPECT_NE(text.find("\tgtx=x;\n"), std::string::npos);
    EXPECT_NE(text.find("\tendwhile2=x;\n"), std::string::npos);
}

} // namespace
