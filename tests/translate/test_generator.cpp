// The code generator's helpers and the generated file's layout.
#include "translate_fixture.h"

#include <sys/stat.h>

#include "davaveType.h"

namespace {

using Generator = TranslateTest;

TEST_F(Generator, NamesTemporariesAndSubscripts) {
    EXPECT_EQ(mapFunctionName("sin"), "davaveFunction_sin");
    EXPECT_EQ(mapFunctionName("mysin"), "mysin");
    EXPECT_EQ(mapFunctionName("Sin"), "Sin");
    EXPECT_EQ(mapProcedureName("cirrange"), "davaveProcedure_cirrange");
    EXPECT_EQ(mapProcedureName("show"), "show");
    EXPECT_EQ(newTemporaryName(), "_c0");
    EXPECT_EQ(newTemporaryName(), "_c1");
    EXPECT_EQ(rangeArguments("%a%, %b%"), "a, a, b, b");
    EXPECT_EQ(rangeArguments("#_c1, _c2#, -1, -1"), "_c1, _c2, -1, -1");
    EXPECT_EQ(buildCreateCall("-1, -1"), "CREATE(0, -1, -1)");
    EXPECT_EQ(buildCreateCall("%_c0%, #_c1, _c2#"), "CREATE(2, &(_c0), &createrange(_c1, _c2))");
    generator.parameterNames.append("p");
    generator.knownNames.append("k");
    EXPECT_TRUE(isKnownName("p"));
    EXPECT_TRUE(isKnownName("k"));
    EXPECT_FALSE(isKnownName("q"));
}

// The routine of the worked example, collected by hand as the Davave
// translator collects it: its variables under their C++ names.
TEST_F(Generator, WritesCollectedRoutine) {
    appendCompiledFunctionForTest("older");
    compiledFunctions.back().declaration = "davaveType older(davaveType &a)";
    compiledFunctions.back().argumentCount = 1;
    appendCompiledFunctionForTest("twice"); // being recompiled: not declared
    compiledFunctions.back().declaration = "davaveType twice(davaveType &y)";
    compiledFunctions.back().argumentCount = 1;
    appendCompiledProcedureForTest("show");
    compiledProcedures.back().argumentCount = 2;
    addTranslatedRoutine(1, 1, "twice", "davaveType twice(davaveType &x)");
    generator.knownNames.append("dv_twice");
    generator.knownNames.append("dv_nparams");
    generator.parameterNames.append("dv_x");
    emitLine("davaveType davaveRoutine__twice(davaveType &dv_x, int _np) {");
    generator.blockDepth = 1;
    generator.constantDeclarations.append("davaveType " + newTemporaryName() + " = 2");
    generator.knownNames.append("dv_twice"); // the assignment target again
    generator.knownNames.append("dv_x");     // a parameter is no local
    emitLine("dv_twice=_c0*dv_x;\n");
    emitLine(""); // an empty statement is left out
    writeCppFile("twice", "");

    const std::string text = readFile("twice.cpp");
    // The fixed header is included from the file's own folder, where it was
    // written beside the file.
    EXPECT_EQ(text.rfind("#include \"zizuziv-fixed.h\"\n// function declarations\n", 0), 0u);
    const std::string header = readFile("zizuziv-fixed.h");
    EXPECT_EQ(header.rfind("#include <map>\n", 0), 0u);
    EXPECT_NE(header.find("class davaveType {"), std::string::npos);
    EXPECT_NE(header.find("void davaveProcedure_writefits("), std::string::npos);
    // Routines compiled before are declared under their symbols.
    EXPECT_NE(text.find("// function declarations\n"
                        "extern \"C\" davaveType davaveRoutine__older(davaveType &, int) ;\n"
                        "// procedure declarations\n"
                        "extern \"C\" void davaveRoutine__show(davaveType &, davaveType &, int) ;\n"
                        "// function or procedure declarations of same file\n"
                        "// the function itself\n"),
              std::string::npos);
    EXPECT_EQ(routinePart("twice.cpp"), "// the function itself\n"
                                        "extern \"C\" davaveType davaveRoutine__twice(davaveType "
                                        "&dv_x, int _np) {\n"
                                        "\tdavaveType dv_twice, dv_nparams;\n"
                                        "\n"
                                        "// The constants!\n"
                                        "davaveType _c0 = 2;\n"
                                        "try {\n"
                                        "\tdv_twice=_c0*dv_x;\n"
                                        "\n"
                                        "\n"
                                        "} catch (davaveTypeException e) {\n"
                                        "\ttx_output(\"%s\", e.reason());\n"
                                        "}\n"
                                        "\treturn dv_twice;\n"
                                        "}\n");
    // The frame lists the parameters, the locals and the constants, after
    // the constants; nparams takes the count of arguments the call passed;
    // every statement at routine level ends with the
    // statement end (the other tests see the text without both).
    const std::string whole = readFile("twice.cpp");
    EXPECT_NE(whole.find("davaveType _c0 = 2;\n"
                         "\tdavaveType *const _frameValues[] = {&dv_x, &dv_twice, &dv_nparams, &_c0};\n"
                         "\tdavaveFrame _frame(_frameValues, 4, true);\n"
                         "\tdv_nparams = _np;\n"
                         "try {\n"
                         "\tdv_twice=_c0*dv_x;\n\n\tdavaveStatementEnd();\n"
                         "\n} catch"),
              std::string::npos)
        << whole.substr(whole.find("// the function itself"));
    // The slot caller hands the routine its slots and the count.
    EXPECT_NE(whole.find("extern \"C\" void davaveSlots__twice(davaveType *s, davaveType *r, int n) {\n"
                         "\t*r = davaveRoutine__twice(s[0], n);\n}\n"),
              std::string::npos);
    // The per-routine state is cleared, the list of routines is not.
    EXPECT_TRUE(generator.codeLines.empty());
    EXPECT_TRUE(generator.knownNames.empty());
    EXPECT_EQ(newTemporaryName(), "_c0");
    EXPECT_EQ(translatedRoutines.size(), 1u);
}

TEST_F(Generator, ProcedureWithoutConstantsAndNothingToWrite) {
    writeCppFile("none", "");
    EXPECT_EQ(access("none.cpp", F_OK), -1);

    addTranslatedRoutine(2, 1, "show", "void show(davaveType &a)");
    generator.knownNames.append("dv_nparams");
    generator.parameterNames.append("dv_a");
    emitLine("void davaveRoutine__show(davaveType &dv_a, int _np) {");
    writeCppFile("show", "");
    EXPECT_EQ(routinePart("show.cpp"), "// the function itself\n"
                                       "extern \"C\" void davaveRoutine__show(davaveType &dv_a, int _np) {\n"
                                       "\tdavaveType dv_nparams;\n\n"
                                       "// The constants!\n"
                                       "try {\n"
                                       "\n} catch (davaveTypeException e) {\n"
                                       "\ttx_output(\"%s\", e.reason());\n"
                                       "}\n"
                                       "}\n");
}

TEST_F(Generator, OldFileThatCannotBeDeletedThrows) {
    ASSERT_EQ(mkdir("busy.cpp", 0755), 0); // a directory is not removed
    ASSERT_EQ(mkdir("busy.cpp/x", 0755), 0);
    emitLine("void busy() {");
    try {
        writeCppFile("busy", "");
        ADD_FAILURE() << "no exception";
    } catch (const davaveTypeException &e) {
        EXPECT_STREQ(e.reason(), ">>> Failed deleting file: busy.cpp");
    }
    EXPECT_EQ(generator.codeLines.size(), 1u); // the state is kept
}

} // namespace
