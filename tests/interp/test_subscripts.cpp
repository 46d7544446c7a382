// Subscripts and subset statements, run end to end: lines are queued, the
// interpreter runs on the test thread until "exit", and the variables are
// read afterwards. A few checks go through the console tool with print.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "Fits.h"
#include "builtinRegistry.h"
#include "console_runner.h"
#include "console_sink.h"
#include "davaveType.h"
#include "davave_thread.h"
#include "evaluator.h"
#include "interp_harness.h"
#include "interpreterMain.h"
#include "procedureDispatcher.h"
#include "temporaries.h"
#include "txComplex.h"
#include "txString.h"
#include "txStringList.h"
#include "variables.h"

namespace {

// Runs the lines (then "exit") with the given index base; returns the
// console texts, each without its final newline. The base is set by the
// first line, after the start-up statement, which counts from 1.
QStringList runLines(const std::vector<std::string> &lines, int base = 1) {
    // The base statement goes in front of the caller's lines, so even the first of them is already
    // read with the wanted base.
    std::vector<std::string> all{"setindexbase " + std::to_string(base)};
    all.insert(all.end(), lines.begin(), lines.end());
    const QStringList texts = interpHarness::runLines(all);
    // indexBase outlives the run, so it is put back to 1 here. Without this a case with base 0 or
    // 5 would pass its base on to whatever runs next in the same process. The variables stay
    // readable after the reset.
    indexBase = 1;
    return texts;
}

using interpHarness::acceptanceDir;
using interpHarness::joined;
using interpHarness::variable;

// Collects the elements as doubles in the order forEachValue visits them, which for the 3 x 2
// matrix of these tests is 1, 2, 3, 4, 5, 6, with the first axis running fastest. Float elements
// widen without loss, so callers may compare exactly.
std::vector<double> valuesOf(const Fits &f) {
    std::vector<double> out;
    f.forEachValue([&out](double x) { out.push_back(x); });
    return out;
}

// Returns a copy as a plain vector, so that gtest can compare it with an expected list.
std::vector<txString> stringsOf(const txStringList &l) {
    return static_cast<const std::vector<txString> &>(l);
}

// What a variable must hold after the lines ran.
struct Expect {
    const char *name;
    nodeEnum type;                    // typeUnknown: no such variable, or one without a value
    std::vector<double> values = {};  // typeCon, typeDbl: one; typeFits: all
    std::vector<txString> texts = {}; // typeStr: one; typeStrarr: all
    std::vector<long> shape = {};     // typeFits: NAXIS1.. when given
};

// Compares one variable with its expectation. The ASSERT macros return from this function only, so
// after a failure the caller still goes on to its remaining expectations and cases.
void checkVariable(const Expect &e, const std::string &context) {
    SCOPED_TRACE(context + " / " + e.name);
    const conValue *v = variable(e.name);
    // A refused assignment may leave no variable at all or one without a value; both count as
    // absent. This has to come before the null check below, which would fail on the first form.
    if (e.type == typeUnknown) {
        EXPECT_TRUE(v == nullptr || v->type == typeUnknown);
        return;
    }
    ASSERT_NE(v, nullptr);
    // The type is asserted, not just expected, because the switch reads the member that belongs to
    // e.type and follows its pointer.
    ASSERT_EQ(v->type, e.type);
    switch (e.type) {
    case typeCon:
        // Expected numbers are kept as doubles for every type, so an integer is cast back before
        // the comparison.
        EXPECT_EQ(v->lvalue, static_cast<int32_t>(e.values.at(0)));
        break;
    case typeDbl:
        EXPECT_DOUBLE_EQ(v->dvalue, e.values.at(0));
        break;
    case typeCom:
        // A complex number uses two expected values, the real part first: {0, 4} stands for 4i.
        EXPECT_DOUBLE_EQ(v->cvalue->real(), e.values.at(0));
        EXPECT_DOUBLE_EQ(v->cvalue->imag(), e.values.at(1));
        break;
    case typeStr:
        EXPECT_EQ(*v->svalue, e.texts.at(0));
        break;
    case typeStrarr:
        EXPECT_EQ(stringsOf(*v->arrvalue), e.texts);
        break;
    case typeFits:
        // Elements are compared exactly, without a tolerance, so the cases use values that
        // floating point holds exactly, such as 1.5. The number of elements is checked along with
        // them.
        EXPECT_EQ(valuesOf(*v->fvalue), e.values);
        // An empty shape means the case does not care about the axes.
        if (!e.shape.empty()) {
            // naxis[0] holds the number of axes and naxis[1] onward their lengths, hence the k + 1
            // below. The count is asserted first so that the loop compares only axes that exist.
            ASSERT_EQ(v->fvalue->naxis[0], static_cast<txint64>(e.shape.size()));
            for (size_t k = 0; k < e.shape.size(); ++k)
                EXPECT_EQ(v->fvalue->naxis[k + 1], e.shape[k]) << "axis " << k + 1;
        }
        break;
    // For the remaining types only the type itself is checked, by the assertion above the switch.
    default:
        break;
    }
}

// One interpreter run: the index base, the lines to queue, what the variables must hold afterwards
// and, optionally, a message.
struct Case {
    int base;
    std::vector<std::string> lines;
    std::vector<Expect> expects;
    const char *message = nullptr; // a console text that must appear
};

// Runs each case separately and checks its variables before the next run starts, since later cases
// use the same names again. The context string names the base and the lines, so a failure inside a
// long table can be traced to its case.
void runCases(const std::vector<Case> &cases) {
    for (const Case &c : cases) {
        const QStringList texts = runLines(c.lines, c.base);
        const std::string context = "base " + std::to_string(c.base) + ": " + joined(c.lines);
        if (c.message) {
            // The message must equal a whole console text, not just a part of one; only the final
            // newline has been removed from the texts.
            EXPECT_TRUE(texts.contains(QString::fromUtf8(c.message)))
                << context << "\n"
                << texts.join('\n').toStdString();
        }
        for (const Expect &e : c.expects) checkVariable(e, context);
    }
}

const std::string kArray = "a = [10, 20, 30]";
// The inner lists run along the first axis, so NAXIS1 is 3 and NAXIS2 is 2. The first subscript
// picks the position within an inner list: counting from 1, m[3, 1] is 3 and m[2, 2] is 5, while
// the single subscript m[5] takes the fifth stored element, 5.
const std::string kMatrix = "m = [[1,2,3],[4,5,6]]"; // 3 x 2
// Five characters, so position 6 is just past the end: reading it is refused, but assigning to it
// appends.
const std::string kString = "s = \"abcde\"";
const std::string kStrings = "t = [\"a\", \"b\", \"c\"]";

// The same subscript rounds differently by form. With base 1, a[2.7] is truncated to position 2
// and gives 20, while m[2.7, 1] is rounded to position 3 and gives 3. With base 0, m[1.6, 0]
// rounds to 2, the third element, again 3. Base 5 shows that the base is a plain offset: a[5] is
// then the first element.
TEST(Subscripts, ReadsFollowTheIndexBase) {
    // Axes picked by a single position drop out of the result: m[3, *] has the one axis {2}, while
    // m[2:3, *] keeps {2, 2}. Index arrays keep the order they are written in, so a[[3,1]] gives
    // 30, 10 for base 1 and base 0 alike. A single element comes back as a number or string, a
    // range of a string array as an array.
    runCases({
        // One bound: storage order, reals truncated.
        {1,
         {kArray, "b = a[1]", "c = a[2.7]", "d = a[3]"},
         {{"b", typeDbl, {10}}, {"c", typeDbl, {20}}, {"d", typeDbl, {30}}}},
        {0, {kArray, "b = a[0]", "c = a[1.9]"}, {{"b", typeDbl, {10}}, {"c", typeDbl, {20}}}},
        {5, {kArray, "b = a[5]", "x = 3", "y = x[5]"}, {{"b", typeDbl, {10}}, {"y", typeCon, {3}}}},
        {1, {kMatrix, "f = m[5]"}, {{"f", typeDbl, {5}}}},
        // Several pairs: reals rounded, halves away from zero.
        {1,
         {kMatrix, "e = m[2.7, 1]", "g = m[1.5, 2]", "h = m[2.49, 2]"},
         {{"e", typeDbl, {3}}, {"g", typeDbl, {5}}, {"h", typeDbl, {5}}}},
        {0, {kMatrix, "e = m[1.6, 0]", "f = m[4]"}, {{"e", typeDbl, {3}}, {"f", typeDbl, {5}}}},
        // Boxes and index arrays.
        {1,
         {kMatrix, "r = m[*, 2]", "r2 = m[2:3, *]", "r3 = m[3, *]", "r4 = m[*]"},
         {{"r", typeFits, {4, 5, 6}, {}, {3}},
          {"r2", typeFits, {2, 3, 5, 6}, {}, {2, 2}},
          {"r3", typeFits, {3, 6}, {}, {2}},
          {"r4", typeFits, {1, 2, 3, 4, 5, 6}, {}, {3, 2}}}},
        {0,
         {kMatrix, "r = m[*, 1]", "r2 = m[1:2, 0:1]"},
         {{"r", typeFits, {4, 5, 6}}, {"r2", typeFits, {2, 3, 5, 6}}}},
        // Index arrays are 1-based in both notations.
        {1,
         {kArray, "i = a[[3,1]]", kMatrix, "j = m[[3,1], 2]", "k = m[2, [2,1]]"},
         {{"i", typeFits, {30, 10}}, {"j", typeFits, {6, 4}}, {"k", typeFits, {5, 2}}}},
        {0, {kArray, "i = a[[3,1]]"}, {{"i", typeFits, {30, 10}}}},
        // A whole copy is the variable's own.
        {1,
         {kMatrix, "k = m[*]", "k[1] = 99"},
         {{"k", typeFits, {99, 2, 3, 4, 5, 6}}, {"m", typeFits, {1, 2, 3, 4, 5, 6}}}},
        // Complex elements: a complex number, or its real part when the
        // imaginary part is negligible.
        {1,
         {"c = [1, 2] * 2i", "z = c[2]", "d = c + 1", "y = d[1]", "w = (c * 0 + 3)[2]"},
         {{"z", typeCom, {0, 4}}, {"y", typeCom, {1, 2}}, {"w", typeDbl, {3}}}},
        // Strings and string arrays.
        {1,
         {kString, "p = s[2:4]", "p2 = s[*]", "p3 = s[[5,1]]", "p4 = s[3]"},
         {{"p", typeStr, {}, {"bcd"}},
          {"p2", typeStr, {}, {"abcde"}},
          {"p3", typeStr, {}, {"ea"}},
          {"p4", typeStr, {}, {"c"}}}},
        {0, {kString, "p = s[1:3]"}, {{"p", typeStr, {}, {"bcd"}}}},
        {1,
         {kStrings, "u = t[2:3]", "u2 = t[2]", "u3 = t[[3,1]]", "u4 = t[*]"},
         {{"u", typeStrarr, {}, {"b", "c"}},
          {"u2", typeStr, {}, {"b"}},
          {"u3", typeStrarr, {}, {"c", "a"}},
          {"u4", typeStrarr, {}, {"a", "b", "c"}}}},
        {0, {kStrings, "u = t[0:1]"}, {{"u", typeStrarr, {}, {"a", "b"}}}},
        // Numbers: only * and the index base address them.
        {1,
         {"x = 5", "y = x[*]", "y2 = x[1]", "r = 2.5", "r2 = r[1:1]", "c = 3i", "c2 = c[1]"},
         {{"y", typeCon, {5}},
          {"y2", typeCon, {5}},
          {"r2", typeDbl, {2.5}},
          {"c2", typeCom, {0, 3}}}},
        {0, {"x = 5", "y = x[0]"}, {{"y", typeCon, {5}}}},
    });
}

// A refused read must print its message and leave z without a value. The limits move with the
// base: for three elements a[4] and a[0] fail with base 1, a[3] with base 0. A flat range such as
// m[1:2] is refused on a matrix although m[5] and m[*] are accepted, and at most one subscript of
// a box may be an index array, and then only beside a single position.
TEST(Subscripts, RefusedReadsPrintTheirMessage) {
    runCases({
        {1, {kArray, "z = a[4]"}, {{"z", typeUnknown}}, "Index out of range"},
        {1, {kArray, "z = a[0]"}, {{"z", typeUnknown}}, "Index out of range"},
        {0, {kArray, "z = a[3]"}, {{"z", typeUnknown}}, "Index out of range"},
        {1, {kMatrix, "z = m[3:1, 1]"}, {{"z", typeUnknown}}, "invalid range"},
        {1, {kMatrix, "z = m[1, 2:1]"}, {{"z", typeUnknown}}, "invalid range"},
        {1, {kMatrix, "z = m[1:200, 1]"}, {{"z", typeUnknown}}, "Value out of range"},
        {1, {kMatrix, "z = m[1, 3]"}, {{"z", typeUnknown}}, "Value out of range"},
        {1, {kMatrix, "z = m[0, 1]"}, {{"z", typeUnknown}}, "Value out of range"},
        {1,
         {kMatrix, "z = m[1,1,1]"},
         {{"z", typeUnknown}},
         "Too many arguments to access subset of fits array"},
        {1, {kMatrix, "z = m[1:2]"}, {{"z", typeUnknown}}, "Wrong number of axes"},
        {1,
         {kMatrix, "z = m[\"a\", 1]"},
         {{"z", typeUnknown}},
         "Wrong arg type to access single elements"},
        {1,
         {kMatrix, "z = m[[1,2], [1,2]]"},
         {{"z", typeUnknown}},
         "Cannot extract a range this way"},
        {1,
         {kMatrix, "z = m[[1,2], 1:2]"},
         {{"z", typeUnknown}},
         "Cannot extract a range this way"},
        {1, {kString, "z = s[4:2]"}, {{"z", typeUnknown}}, "Value out of range"},
        {1, {kString, "z = s[6]"}, {{"z", typeUnknown}}, "Value out of range"},
        {1,
         {kString, "z = s[1, 2]"},
         {{"z", typeUnknown}},
         "Wrong number of arguments to access substring"},
        {1,
         {kString, "z = s[\"a\"]"},
         {{"z", typeUnknown}},
         "Wrong arg type to access single elements"},
        {1, {kStrings, "z = t[4]"}, {{"z", typeUnknown}}, "Value out of range"},
        {1, {kStrings, "z = t[3:2]"}, {{"z", typeUnknown}}, "Value out of range"},
        {1,
         {kStrings, "z = t[1, 1]"},
         {{"z", typeUnknown}},
         "Wrong number of arguments to access substring"},
        {1,
         {"x = 5", "z = x[2]"},
         {{"z", typeUnknown}},
         "Wrong number of arguments to access single number"},
        {0,
         {"x = 5", "z = x[1]"},
         {{"z", typeUnknown}},
         "Wrong number of arguments to access single number"},
        {1,
         {"x = 5", "z = x[1, 1]"},
         {{"z", typeUnknown}},
         "Wrong number of arguments to access single number"},
    });
}

// Statements build on each other within a case. In the first, row 1 becomes 0, 0, 0, then m[2, 2]
// goes from 5 to 15, and the increment of row 2 turns 4, 15, 6 into 5, 16, 7. In the chain on u,
// the copy 1, 5, 5, 4 becomes 0, 4, 4, 3 after the subtraction and 0, 2, 2, 1.5 after halving
// positions 2 to 4.
TEST(Subscripts, SubsetStatementsChangeVariablesInPlace) {
    // Assigning to a number may change its type: y[*] = 2.5 turns an integer into a double, and
    // d[1] = [4] stores the single element as a double. For strings a range may run past the end,
    // so q[4:9] = "" cuts "abcde" to "abc". With base 0, t[1] += "!" still changes the first
    // string, whereas t[0] = "A" assigns to that same string.
    runCases({
        {1,
         {kMatrix, "m[*, 1] = 0", "m[2, 2] += 10", "m[*, 2]++"},
         {{"m", typeFits, {0, 0, 0, 5, 16, 7}, {}, {3, 2}}}},
        {0,
         {kMatrix, "m[*, 0] = 0", "m[1, 1] += 10", "m[*, 1]++", "m[0:1, 1]--"},
         {{"m", typeFits, {0, 0, 0, 4, 15, 7}}}},
        {1,
         {"v = [1, 20, 3, 40]", "v[[2,4]] += 1", "w = v", "w[[1,3]] = 0", "w[[2]]--",
          "w[[4]] *= 2"},
         {{"v", typeFits, {1, 21, 3, 41}}, {"w", typeFits, {0, 20, 0, 82}}}},
        {1,
         {"v = [1, 2, 3, 4]", "v[2:3] = 5", "w = [1, 2, 3, 4]", "w[1:2] = [8, 9]", "u = v",
          "u[*] -= 1", "u[2:4] /= 2", "k = [1, 2, 3]", "k[1:3] *= [2, 3, 4]"},
         {{"v", typeFits, {1, 5, 5, 4}},
          {"w", typeFits, {8, 9, 3, 4}},
          {"u", typeFits, {0, 2, 2, 1.5}},
          {"k", typeFits, {2, 6, 12}}}},
        {1, {kMatrix, "m[1:3, 2] = [7, 8, 9]"}, {{"m", typeFits, {1, 2, 3, 7, 8, 9}}}},
        // Real bounds of a box are rounded as the read of the same box
        // rounds them: a[x, y] = v changes the element that a[x, y] reads.
        {1,
         {kMatrix, "m[2.7, 1] = 0", "r = m[2.7, 1]", "m[1.5, 2] += 10", "m[0.6:1.4, 1.5]++",
          "m[2.5, 1.6] *= 2"},
         {{"m", typeFits, {1, 2, 0, 5, 15, 12}}, {"r", typeDbl, {0}}}},
        {0, {kMatrix, "m[1.6, 0.4] = 9", "r = m[1.6, 0.4]"},
         {{"m", typeFits, {1, 2, 9, 4, 5, 6}}, {"r", typeDbl, {9}}}},
        // One pair: flat positions, truncated as read.
        {1, {"v = [1, 2, 3, 4]", "v[2.7] = 0", "v[3.9:4.2] += 1"}, {{"v", typeFits, {1, 0, 4, 5}}}},
        // Numbers.
        {1,
         {"x = 5", "x[1] = 7", "y = 5", "y[*] = 2.5", "c = 1", "c[1] = 2i", "d = 1", "d[1] = [4]"},
         {{"x", typeCon, {7}}, {"y", typeDbl, {2.5}}, {"c", typeCom, {0, 2}}, {"d", typeDbl, {4}}}},
        {0,
         {"x = 5", "x[0] = 3", "y = 1", "y[[0]] = 4"},
         {{"x", typeCon, {3}}, {"y", typeCon, {4}}}},
        // Strings: the replacement may be longer or shorter.
        {1,
         {kString, "s[2:3] = \"XYZ\"", "p = \"abcde\"", "p[6] = \"!\"", "q = \"abcde\"",
          "q[4:9] = \"\"", "e = \"\"", "e[*] = \"x\"", "f = \"abc\"", "f[*] = \"z\""},
         {{"s", typeStr, {}, {"aXYZde"}},
          {"p", typeStr, {}, {"abcde!"}},
          {"q", typeStr, {}, {"abc"}},
          {"e", typeStr, {}, {"x"}},
          {"f", typeStr, {}, {"z"}}}},
        {0, {kString, "s[0] = \"A\""}, {{"s", typeStr, {}, {"Abcde"}}}},
        // String arrays; text added to a subset counts from 1 in both notations.
        {1,
         {kStrings, "t[*] += \"!\"", "u = [\"a\", \"b\", \"c\"]", "u[2:3] = \"z\"",
          "w = [\"a\", \"b\", \"c\"]", "w[[3,1]] = \"q\""},
         {{"t", typeStrarr, {}, {"a!", "b!", "c!"}},
          {"u", typeStrarr, {}, {"a", "z", "z"}},
          {"w", typeStrarr, {}, {"q", "b", "q"}}}},
        {0,
         {kStrings, "t[1] += \"!\"", "t[2:3] += \"?\"", "t[0] = \"A\""},
         {{"t", typeStrarr, {}, {"A", "b?", "c?"}}}},
    });
}

// The counterpart of the test above: each statement must print its message and leave the variable
// with its starting value, so a partial change before the refusal would be noticed.
TEST(Subscripts, RefusedStatementsLeaveVariablesUnchanged) {
    // The starting values, shared by the cases below. They must match the statements that create
    // the variables: kW, kString, kStrings and x = 5.
    const Expect w = {"w", typeFits, {1, 2, 3}};
    const Expect s = {"s", typeStr, {}, {"abcde"}};
    const Expect t = {"t", typeStrarr, {}, {"a", "b", "c"}};
    const Expect x = {"x", typeCon, {5}};
    const std::string kW = "w = [1, 2, 3]";
    // Assignment and addition have separate checks and messages, which is why similar mistakes
    // appear twice. In the size message missing axes are shown as 1, so two and three elements
    // read as [2x1x1] and [3x1x1]. The base 0 case t[0] += "x" is refused because text added to a
    // subset counts from 1 there too.
    runCases({
        {1, {kW, "w[1,2] = 5"}, {w}, "Wrong number of axes"},
        {1, {kW, "w[1:2] = [7,8,9]"}, {w}, "Arrays [2x1x1] and [3x1x1] are not of the same size."},
        {1, {kW, "w[2:5] = 0"}, {w}, "the range 2:5 is out of bounds: the array has 3 elements"},
        {1, {kW, "w[1] = \"a\""}, {w}, "invalid argument for setting range"},
        {1, {kW, "w[[1]] = [1]"}, {w}, "invalid argument for setting range"},
        {1, {kW, "w[1:2] += [1,2,3]"}, {w}, "Error adding array to range"},
        {1, {kW, "w[5] += 1"}, {w}, "Error adding constant to range"},
        {1, {kW, "w[[1]] += [1]"}, {w}, "invalid argument for adding range"},
        {1, {kW, "w[1] += \"a\""}, {w}, "invalid argument for setting range"},
        {1, {kW, "w[5]++"}, {w}, "Error incrementing range"},
        {1, {kW, "w[1,1,1,1]--"}, {w}, "Error extracting range arguments"},
        {1,
         {kString, "s[0] = \"x\""},
         {s},
         "Setting range: Index <= 0 not allowed for string variable s"},
        {1, {kString, "s[8] = \"x\""}, {s}, "Value out of range"},
        {1, {kString, "s[1] = 5"}, {s}, "Argument is not a string"},
        {1, {kString, "s[1] += \"x\""}, {s}, "Variable needs to be an array in this context"},
        {1, {kStrings, "t[2:5] = \"z\""}, {t}, "Value out of range"},
        {1, {kStrings, "t[[1,4]] = \"z\""}, {t}, "Value out of range"},
        {1,
         {kStrings, "t[0] = \"z\""},
         {t},
         "Setting range: Index <= 0 not allowed for string array variable t"},
        {1, {kStrings, "t[1] = 3"}, {t}, "Argument is not a string"},
        {1, {kStrings, "t[4] += \"x\""}, {t}, "Value out of bounds"},
        {0, {kStrings, "t[0] += \"x\""}, {t}, "Value out of bounds"},
        {1, {kStrings, "t[\"a\"] += \"x\""}, {t}, "Invalid index specifier"},
        {1, {kStrings, "t[1] -= \"x\""}, {t}, "Invalid operator for strings"},
        {1, {kStrings, "t[1] += 3"}, {t}, "Argument is not a string"},
        {1,
         {kStrings, "t[1, 2] += \"x\""},
         {t},
         "Wrong number of arguments to access subset of stringarray"},
        {1, {"x = 5", "x[2] = 7"}, {x}, "Variable needs to be an array in this context"},
        {1, {"x = 5", "x[1] = \"a\""}, {x}, "Argument is not a number"},
        {1, {"x = 5", "x[1] = [1, 2]"}, {x}, "Argument is not a number"},
        {1, {"x = 5", "x[1]++"}, {x}, "Variable needs to be an array in this context"},
    });
}

// ---- Lists ----------------------------------------------------------------------

// A function dispatcher that answers readfitsall itself: "count" records the
// number of live arrays, any other name gives a list of three one-element
// arrays holding 1, 2 and 3. Every other call goes to the installed one.
builtinFunctionDispatcher realFunctions = nullptr;
// Gets one entry for each readfitsall("count") that a script runs. It has to be emptied before a
// run whose entries are read by position.
std::vector<long> liveCounts;

// Stands in for the function dispatcher while the fixture below is active, so that scripts can
// build a list without any files on disk.
void listMakingFunctions(conValue &result, parseNode *call) {
    // Both the name and the argument count have to match; any other call goes through to the saved
    // dispatcher, so the rest of the language works as usual.
    if (functionNameOfId(call->call.id) != "readfitsall" || call->call.nargs != 1) {
        realFunctions(result, call);
        return;
    }
    // The argument arrives as an unevaluated node, so it is executed here to get its value.
    conValue name = makeIntegerValue(0);
    executeNode(name, call->call.args[0]);
    // The type is tested before svalue is followed, as the argument need not be a string.
    if (name.type == typeStr && *name.svalue == "count") {
        liveCounts.push_back(Fits::liveFitsCount.load());
        // A plain integer is returned, so that storing the result in n adds no array to the number
        // being measured.
        result = makeIntegerValue(0);
        return;
    }
    davaveTypeList *list = newTempList();
    // The members hold 1, 2 and 3, so a test can tell by the value which one it got: member i,
    // counted from 0, holds i + 1.
    for (int k = 1; k <= 3; ++k) {
        // Members are allocated singly and not deleted here; they go out with the list, and the
        // tests below count on replaced ones being freed.
        davaveType *member = new davaveType();
        member->type = typeFits;
        member->fvalue = new Fits();
        member->fvalue->create(1, 1, Fits::R4);
        member->fvalue->r4data[0] = static_cast<float>(k);
        list->push_back(member);
    }
    // The result is reset first, so nothing of its earlier content remains beside the list.
    result = conValue{};
    result.type = typeTxArr;
    result.txarrvalue = list;
}

// Swaps in the list-making dispatcher for each test and leaves the procedure dispatcher as it was
// installed.
class ListSubscripts : public ::testing::Test {
protected:
    void SetUp() override {
        // The installed dispatcher must be saved before the replacement goes in. In the other
        // order realFunctions would point to listMakingFunctions itself, and a forwarded call
        // would recurse without end.
        realFunctions = installedFunctionDispatcher();
        installBuiltinDispatchers(&listMakingFunctions, installedProcedureDispatcher());
        liveCounts.clear();
    }
    // Puts the saved dispatcher back, so tests outside this fixture see the usual functions again.
    void TearDown() override {
        installBuiltinDispatchers(realFunctions, installedProcedureDispatcher());
    }
    // Gives the array at position i of the variable l, or null when l is not a list, i is past its
    // end or the member is not an array. The array still belongs to the list, so the pointer must
    // not be deleted or kept across a run that changes l.
    static const Fits *member(size_t i) {
        const conValue *l = variable("l");
        if (!l || l->type != typeTxArr || i >= l->txarrvalue->size()) return nullptr;
        const davaveType *m = (*l->txarrvalue)[i];
        return m->type == typeFits ? m->fvalue : nullptr;
    }
};

// The list has three members, so l[0] holds 1, l[2.9] is truncated to position 2 and holds 3, and
// l[3] is past the end. The results are the same for base 1 and base 0.
TEST_F(ListSubscripts, MembersCountFromZeroInBothNotations) {
    for (int base : {1, 0}) {
        SCOPED_TRACE(base);
        const QStringList texts =
            runLines({"l = readfitsall(\"x\")", "g = l[0]", "h = l[2.9]", "z = l[3]"}, base);
        checkVariable({"g", typeFits, {1}}, "l[0]");
        checkVariable({"h", typeFits, {3}}, "l[2.9]");
        checkVariable({"z", typeUnknown}, "l[3]");
        EXPECT_TRUE(texts.contains("Value out of range"));
        // The read is a copy.
        ASSERT_NE(member(0), nullptr);
        // Equal pointers would mean that g shares its array with the list, and a change to one
        // would show in the other.
        EXPECT_NE(member(0), variable("g")->fvalue);
    }
}

// Follows the number of live arrays over three replacements. Storing b adds a copy and frees the
// old member, a net change of 0. Storing [5] keeps the temporary array and frees the old member,
// again 0. Storing strings adds no array and frees one, so the count drops by 1.
TEST_F(ListSubscripts, AssignedMembersReplaceTheOldOnes) {
    for (int base : {1, 0}) {
        SCOPED_TRACE(base);
        runLines({"l = readfitsall(\"x\")", "b = [7, 8]", "n = readfitsall(\"count\")", "l[1] = b",
                  "n = readfitsall(\"count\")", "l[2] = [5]", "n = readfitsall(\"count\")",
                  "l[0] = [\"p\", \"q\"]", "n = readfitsall(\"count\")"},
                 base);
        // Asserted because the entries are read by position below; a script that stopped early
        // would leave fewer than four.
        ASSERT_EQ(liveCounts.size(), 4u);
        // Each old member is freed by the next sweep; a held array is
        // copied, a temporary one taken over.
        EXPECT_EQ(liveCounts[1], liveCounts[0]);
        EXPECT_EQ(liveCounts[2], liveCounts[1]);
        EXPECT_EQ(liveCounts[3], liveCounts[2] - 1);
        // SetUp runs once per test, not once per base, so the entries are dropped here; otherwise
        // the second pass would find eight instead of four.
        liveCounts.clear();
        ASSERT_NE(member(1), nullptr);
        EXPECT_EQ(valuesOf(*member(1)), (std::vector<double>{7, 8}));
        // The member has the values of b but must be a separate array, since b remains a variable
        // of its own.
        EXPECT_NE(member(1), variable("b")->fvalue);
        ASSERT_NE(member(2), nullptr);
        EXPECT_EQ(valuesOf(*member(2)), (std::vector<double>{5}));
        // member() returns null for anything but an array, so the string array is fetched from the
        // list directly.
        const davaveType *first = (*variable("l")->txarrvalue)[0];
        ASSERT_EQ(first->type, typeStrarr);
        EXPECT_EQ(stringsOf(*first->arrvalue), (std::vector<txString>{"p", "q"}));
    }
}

// Covers positions below and past the list, a value of the wrong type and a second subscript. The
// runs use base 1, yet l[0] is a valid position, so the third case fails on its value and not on
// its index.
TEST_F(ListSubscripts, RefusedMemberAssignments) {
    const struct {
        const char *line;
        const char *message;
    } cases[] = {
        {"l[-1] = b", "Setting range: Index < 0 not allowed for Fits List variable l"},
        {"l[3] = b", "Setting range: Index > 3 not allowed for Fits List variable l"},
        {"l[0] = 5", "Setting range: Argument must be of type FITS or String Array"},
        {"l[0,0] = b", "Too many arguments to element of Fits List"},
    };
    for (const auto &c : cases) {
        const QStringList texts = runLines({"l = readfitsall(\"x\")", "b = [7]", c.line});
        EXPECT_TRUE(texts.contains(c.message)) << c.line << "\n" << texts.join('\n').toStdString();
        // All three members are checked, not only the one addressed, to show that a refused
        // assignment changed nothing in the list: they must still hold 1, 2 and 3.
        for (size_t i = 0; i < 3; ++i) {
            ASSERT_NE(member(i), nullptr);
            EXPECT_EQ(valuesOf(*member(i)), (std::vector<double>{static_cast<double>(i + 1)}));
        }
    }
}

// ---- FITS files read by the box ------------------------------------------------------

std::vector<float> readFloats(const std::string &path) {
    // Reads the file as a plain run of floats in the machine's byte order. A file that cannot be
    // opened gives an empty vector, and bytes left over at the end that do not fill a float are
    // dropped.
    std::ifstream in(path, std::ios::binary);
    std::vector<float> v;
    float x;
    while (in.read(reinterpret_cast<char *>(&x), sizeof x)) v.push_back(x);
    return v;
}

// FITS axes run in the reverse order of numpy's, and numpy counts from 0 with an exclusive end. So
// data[4] is the box [*, *, 5], data[0, 1, 2:10] is [3:10, 2, 1] and data[:, 1, 2] is [3, 2, *],
// all counted from 1.
TEST(Subscripts, BoxesStraightFromFilesMatchAstropy) {
    const std::string dir = acceptanceDir();
    const std::string cube = dir + "/cube.fits";
    // A 64 x 64 x 16 R4 cube, and astropy's data[4], data[0, 1, 2:10] and
    // data[:, 1, 2] as native floats.
    const std::string python =
        ZZ_PYTHON3 " -c \"import numpy as np; from astropy.io import fits; "
        "d = np.random.default_rng(7).random((16, 64, 64)).astype('>f4'); "
        "fits.PrimaryHDU(d).writeto('" +
        cube +
        "', overwrite=True); "
        "r = fits.getdata('" +
        cube +
        "'); "
        "r[4].astype('=f4').tofile('" +
        dir + "/plane5.bin'); r[0, 1, 2:10].astype('=f4').tofile('" + dir +
        "/row.bin'); r[:, 1, 2].astype('=f4').tofile('" + dir + "/column.bin')\"";
    // Everything below needs the files this command writes, so a failure ends the test here. The
    // cube is stored as big-endian floats, as FITS requires, while the reference parts are
    // converted to native order for readFloats. The fixed seed makes the data the same on each
    // run.
    ASSERT_EQ(std::system(python.c_str()), 0);

    for (int base : {1, 0}) {
        SCOPED_TRACE(base);
        // Both bases select the same plane and row, so one set of reference files serves for both.
        // The two refused reads, with four subscripts and with position 0, are tried with base 1
        // only.
        const std::vector<std::string> lines =
            base == 1 ? std::vector<std::string>{"p = '" + cube + "'[*, *, 5]",
                                                 "q = '" + cube + "'[3:10, 2, 1]",
                                                 "z = '" + cube + "'[1, 1, 1, 1]",
                                                 "y = '" + cube + "'[0, 1, 1]"}
                      : std::vector<std::string>{"p = '" + cube + "'[*, *, 4]",
                                                 "q = '" + cube + "'[2:9, 1, 0]"};
        const QStringList texts = runLines(lines, base);
        const conValue *p = variable("p");
        const conValue *q = variable("q");
        ASSERT_TRUE(p && p->type == typeFits);
        ASSERT_TRUE(q && q->type == typeFits);
        // The third axis was picked by a single position and drops out, leaving a 64 x 64 plane.
        EXPECT_EQ(p->fvalue->naxis[0], 2);
        EXPECT_EQ(p->fvalue->naxis[1], 64);
        EXPECT_EQ(p->fvalue->naxis[2], 64);
        const std::vector<float> plane = readFloats(dir + "/plane5.bin");
        const std::vector<float> row = readFloats(dir + "/row.bin");
        // 64 x 64 is 4096. Both sizes are asserted before the loop, so an empty reference file
        // cannot pass as a match and no element past the end is read.
        ASSERT_EQ(plane.size(), 4096u);
        ASSERT_EQ(static_cast<size_t>(p->fvalue->elementCount), plane.size());
        for (size_t i = 0; i < plane.size(); ++i)
            ASSERT_EQ(p->fvalue->valueAt(static_cast<txint64>(i)), plane[i]) << i;
        // The reference floats are widened to double, which is exact, so the comparison stays
        // exact too.
        EXPECT_EQ(valuesOf(*q->fvalue), std::vector<double>(row.begin(), row.end()));
        if (base == 1) {
            EXPECT_TRUE(texts.contains("Too many arguments to access subset of fits array"));
            // A position before the first is refused, not read as a whole axis.
            EXPECT_TRUE(texts.contains("Value out of range"));
            checkVariable({"y", typeUnknown}, "y");
        }
    }

    // A cube held by a variable: a line along the third axis, and changes of
    // boxes of three pairs.
    runLines({"col = '" + cube + "'[3, 2, *]", "c = '" + cube + "'", "c[3:4, 2, 5] = -1",
              "c[1, 1, 5] += 10", "c[2, 1, 5]++", "pc = c[*, *, 5]", "c[*, *, 16] = 0"});
    const std::vector<float> column = readFloats(dir + "/column.bin");
    const conValue *col = variable("col");
    ASSERT_TRUE(col && col->type == typeFits);
    // One value for each of the 16 planes, taken at x = 3, y = 2.
    EXPECT_EQ(valuesOf(*col->fvalue), std::vector<double>(column.begin(), column.end()));
    std::vector<float> plane = readFloats(dir + "/plane5.bin");
    ASSERT_EQ(plane.size(), 4096u);
    // The expected plane gets the same changes as the script made. Element (x, y) lies at (y - 1)
    // * 64 + (x - 1), so c[3:4, 2, 5] covers positions 66 and 67.
    plane[66] = plane[67] = -1.0f;
    // c[1, 1, 5] is position 0 of the plane and c[2, 1, 5] position 1. The additions are done in
    // float, the cube's own type, so that rounding agrees.
    plane[0] += 10.0f;
    plane[1] += 1.0f;
    const conValue *pc = variable("pc");
    ASSERT_TRUE(pc && pc->type == typeFits);
    EXPECT_EQ(valuesOf(*pc->fvalue), std::vector<double>(plane.begin(), plane.end()));
    const conValue *c = variable("c");
    ASSERT_TRUE(c && c->type == typeFits);
    EXPECT_EQ(c->fvalue->naxis[3], 16);
    // Plane 16 starts after 15 planes of 4096 elements, so it fills positions 61440 to 65535, the
    // last ones of the cube.
    for (txint64 i = 15 * 4096; i < 16 * 4096; ++i) ASSERT_EQ(c->fvalue->valueAt(i), 0.0) << i;
}

// ---- Scripts and announcements ------------------------------------------------------

TEST(Subscripts, FailedSubsetStatementsStopScripts) {
    // Both cases write to this one path; opening it with "w" empties it first.
    const std::string script = acceptanceDir() + "/subset_fail.dav";
    const struct {
        const char *line;
        const char *message;
    } cases[] = {
        {"w[1,2] = 5", "Wrong number of axes"},
        {"w[1:2] = [7,8,9]", "Arrays [2x1x1] and [3x1x1] are not of the same size."},
    };
    for (const auto &c : cases) {
        FILE *f = std::fopen(script.c_str(), "w");
        ASSERT_NE(f, nullptr);
        // The failing statement stands between two assignments: w shows that the script ran up to
        // it, and after shows whether it went on beyond it.
        std::fprintf(f, "w = [1,2,3]\n%s\nafter = 1\n", c.line);
        // Closed before the run, so that the buffered text is on disk when the interpreter opens
        // the script.
        std::fclose(f);
        const QStringList texts = runLines({";@" + script});
        EXPECT_TRUE(texts.contains(c.message)) << texts.join('\n').toStdString();
        // Besides the statement's own message, the script as a whole must report that it was
        // broken off.
        EXPECT_TRUE(texts.contains("parse error executing script."));
        checkVariable({"w", typeFits, {1, 2, 3}}, c.line);
        // The last line must not have run, so after has no value.
        checkVariable({"after", typeUnknown}, c.line);
    }
}

// Counts davaveVar announcements and tries the data lock for reading from a
// thread of its own, as the viewer does while handling the signal. Variables
// whose name ends in "_" (the start-up statement's, which the viewer ignores)
// are not counted.
class AnnouncementCounter : public QObject {
public:
    // Counts the announcements, including those that found the lock taken. Atomic, because it is
    // written on the receiver's thread and read on the test thread.
    std::atomic<int> count{0};
    // Counts only the announcements during which the lock could be taken. The test demands that it
    // equals count.
    std::atomic<int> lockFree{0};
    void onVariable(int index) {
        // Tries the lock instead of waiting for it. The sender is blocked until this handler
        // returns, so waiting for a lock it holds would hang both threads.
        if (dataLock().tryLockForRead()) {
            // The name is copied while the lock is held, and the lock is released before the name
            // is looked at.
            const txString name = variableName(index);
            dataLock().unlock();
            if (!name.empty() && name.back() == '_') return;
            ++lockFree;
        } else {
            // Without the lock the name cannot be looked up, so the announcement is counted
            // whatever its variable is called. Since lockFree stays behind, the comparison at the
            // end of the test then fails.
            return void(++count);
        }
        ++count;
    }
};

TEST(Subscripts, ChangesAreAnnouncedWithTheLockReleased) {
    // QCoreApplication keeps references to argc and argv for its whole life, and the object made
    // here outlives this function, so these must be static.
    static int argc = 1;
    static char name[] = "test_interp";
    static char *argv[] = {name, nullptr};
    // A process may have only one application object, so an existing one is used. A new one is not
    // deleted here and serves later tests as well.
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    QThread receiver;
    AnnouncementCounter counter;
    receiver.start();
    // Moves the counter to the receiver's thread, whose event loop then runs the handler. The
    // connection below relies on this.
    counter.moveToThread(&receiver);
    // The blocking connection makes the interpreter wait inside the emission until the handler is
    // done, so the lock is tried at exactly that moment. Such a connection deadlocks when sender
    // and receiver share a thread; here the interpreter runs on the test thread and the counter
    // lives on another.
    const QMetaObject::Connection connection = QObject::connect(
        &davave_thread::instance(), &davave_thread::davaveVar, &counter,
        [&counter](int index) { counter.onVariable(index); }, Qt::BlockingQueuedConnection);

    // Six assignments, then six changes in place, one change whose array
    // call fails (still announced) and two refused checks (not announced).
    runLines({kMatrix, kString, kStrings, "x = 1", "v = [1, 2]", "k = [1, 2]", "m[1, 1] = 5",
              "m[1, 1] += 1", "m[*, 2]++", "s[1] = \"z\"", "t[1] += \"z\"", "x[1] = 2",
              "v[1:2] = [1, 2, 3]", "k[3] = \"a\"", "x[2] = 1"});
    // Disconnected before the event loop stops, since a blocking emission to a thread without a
    // running loop would wait forever. The thread must have finished, by wait(), before the
    // receiver and the counter are destroyed at the end of the test.
    QObject::disconnect(connection);
    receiver.quit();
    receiver.wait();
    // The sum has one term for each group of lines described above, 13 in all. The failed array
    // call is k[3] = "a"; v[1:2] = [1, 2, 3] and x[2] = 1 are the refused ones.
    EXPECT_EQ(counter.count.load(), 6 + 6 + 1);
    EXPECT_EQ(counter.lockFree.load(), counter.count.load());
    // Confirms that the announced changes took place: m[1, 1] went from 1 to 5 to 6, and row 2
    // from 4, 5, 6 to 5, 6, 7.
    checkVariable({"m", typeFits, {6, 2, 3, 5, 6, 7}}, "m");
}

// ---- The console, with print ---------------------------------------------------------

TEST(Subscripts, ConsolePrintsSelectedParts) {
    // Follows one console session through a change of notation: a[0] prints 10 after cnotation and
    // is refused again after fortrannotation. Errors do not end the session, so later lines still
    // print and the status is 0.
    const ConsoleRun run = runConsole("a = [10,20,30]\nprint a[1]\nprint a[2.7]\nprint a[4]\n"
                                      "cnotation\nprint a[0]\nfortrannotation\nprint a[0]\n"
                                      "print a[[3,1]]\ns = \"abcde\"\nprint s[2:4]\n"
                                      "print s[4:2]\nx = 5\nprint x[*]\n");
    ASSERT_EQ(run.status, 0) << run.output;
    // Elements of an array are printed right-aligned in six columns, the integer x without
    // padding. The output of a[[3,1]] is not listed here but checked at the end.
    const std::vector<std::string> expected = {"    10",
                                               "    20",
                                               "Index out of range",
                                               "    10",
                                               "Index out of range",
                                               "bcd",
                                               "Value out of range",
                                               "5"};
    // The printed lines follow the banner and the registry counts, in order.
    size_t at = 0;
    for (const std::string &line : run.lines) {
        // Looks for the expected lines as a subsequence: at moves on only when the next one turns
        // up, and other lines in between are skipped. It reaches expected.size() only if all were
        // found in this order.
        if (at < expected.size() && line == expected[at]) ++at;
    }
    EXPECT_EQ(at, expected.size()) << run.output;
    // Printing the array a[[3,1]] gives a summary instead of its elements; the total of 30 and 10
    // shows that the right two were selected.
    EXPECT_NE(run.output.find("total   value     :              40"), std::string::npos)
        << run.output;
}

} // namespace
