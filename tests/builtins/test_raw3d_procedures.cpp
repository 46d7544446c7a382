// The procedure forms of the 256-element integral-field reduction steps:
// each changes the array of the variable it names, and a step that fails or
// does not apply fails the statement and leaves the variable's frame.
#include "test_procedures_harness.h"

namespace {

// Runs the 3d procedures on synthetic R4 arrays held in named variables, then looks the variable
// up again to see what the step did to its array. One test follows steps that succeed and checks
// the resulting axis lengths and values. The other checks that a failing step returns false,
// prints its reason and leaves the array as it was.
class Raw3dProcedures : public ProcedureTest {
protected:
    static int32_t arrayVariable(const char *name, long n1, long n2, long n3 = 1) {
        Fits *f = newTempFits();
        EXPECT_TRUE(n3 > 1 ? f->create(n1, n2, n3, Fits::R4) : f->create(n1, n2, Fits::R4));
        // Values run from 1 to 977 and repeat, so none is zero; element 1000 holds 1000 % 977 + 1
        // = 24.
        for (long i = 0; i < f->elementCount; ++i) f->r4data[i] = static_cast<float>(i % 977 + 1);
        conValue v{};
        v.type = typeFits;
        v.fvalue = f;
        return makeVariable(name, v);
    }
};

TEST_F(Raw3dProcedures, StepsChangeTheNamedVariable) {
    const std::pair<int, const char *> rows[] = {{149, "3dmerge"}, {150, "3dmegacal"}, {151, "3dcal"},
                                                 {152, "3dcubin"}, {153, "3dexpand"}, {159, "3dnorm"}};
    for (const auto &r : rows) {
        // The numbers index the table directly, so inserting or moving a row there breaks these
        // pairs.
        EXPECT_STREQ(builtinProcedureTable[r.first].name, r.second);
        EXPECT_NE(procedureBodyOfRow(r.first), nullptr) << r.second;
    }
    const int32_t x = arrayVariable("x", 256, 256), y = arrayVariable("y", 256, 256);
    EXPECT_TRUE(call("3dmerge", {variableNode(x), variableNode(y)}));
    EXPECT_EQ(row(x).fvalue->naxis[2], 512);
    // Source and target are the same variable here: its 256 rows taken twice give 512.
    EXPECT_TRUE(call("3dmerge", {variableNode(y), variableNode(y), intNode(32)}));
    EXPECT_EQ(row(y).fvalue->naxis[2], 512);

    const int32_t frame = arrayVariable("fr", 256, 600);
    EXPECT_TRUE(call("3dcubin", {variableNode(frame), intNode(95), stringNode("k"), realNode(0.25)}));
    EXPECT_EQ(row(frame).fvalue->naxis[3], 600);
    // Works on the cube that 3dcubin left in the same variable, so the order of the two calls
    // matters.
    EXPECT_TRUE(call("3dexpand", {variableNode(frame)}));
    // These places held 1 and 256 in the frame as first filled, so their equality comes from the
    // steps.
    EXPECT_EQ(row(frame).fvalue->r4data[0], row(frame).fvalue->r4data[255]);
}

TEST_F(Raw3dProcedures, FailuresFailTheStatement) {
    // Captures all three failures, so the final comparison also fixes the order of the messages
    // and rules out extra lines.
    CapturedConsole console;
    const int32_t m = arrayVariable("m", 256, 512), bad = arrayVariable("bad", 256, 512);
    EXPECT_FALSE(call("3dcal", {variableNode(m), variableNode(bad)}));
    EXPECT_EQ(row(m).fvalue->naxis[2], 512);
    EXPECT_FALSE(call("3dmegacal", {variableNode(m), stringNode("lp96"), stringNode("hh")}));
    const int32_t cube = arrayVariable("c", 16, 16, 600);
    // Read before the call, so the check compares the element with its own earlier value.
    const double before = row(cube).fvalue->r4data[1000];
    EXPECT_FALSE(call("3dnorm", {variableNode(cube), stringNode("/nonexistent/none.txt")}));
    EXPECT_EQ(row(cube).fvalue->r4data[1000], before);
    EXPECT_EQ(consoleLines(console),
              (QStringList{">>>>> Bad calibration file <<<<<",
                           "The given set of options is not implemented",
                           "3dnorm: cannot read factor file /nonexistent/none.txt."}));
}

} // namespace
