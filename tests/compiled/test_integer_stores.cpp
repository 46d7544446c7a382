// Every operation that changes elements of a 32-bit integer array in place
// (stores of elements, ranges and index lists, compound assignments of
// elements, ranges and whole arrays, abs, clip) turns it into R8, which
// holds every 32-bit value: the elements it does not touch keep their
// values exactly, beyond 2^24 too, interpreted and compiled alike.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "differential_run.h"
#include "test_dir.h"
#include "text_lines.h"

namespace {

// The array every operation starts from, and its values.
const char *const start = "l = setbitpix([2147483000, -2147483001, 2147483002], 32)";
const char *const values[] = {"2147483000", "-2147483001", "2147483002"};

struct InPlaceOperation {
    const char *statement; // changes l
    const char *touched;   // the elements it changes (1-based digits)
    // Compiled code refuses a compound assignment to a list of indices
    // ("Wrong argument for adding range."): those run interpreted only.
    bool compiled = true;
};

const InPlaceOperation operations[] = {
    {"l[2] = 5", "2"},
    {"l[2] = 2.5", "2"},
    {"l[1:2] = 5", "12"},
    {"l[2:3] = [5, 6]", "23"},
    {"l[[2]] = 5", "2"},
    {"l[2] += 5", "2"},
    {"l[2] -= 5", "2"},
    {"l[2] *= 5", "2"},
    {"l[2] /= 5", "2"},
    {"l[2]++", "2"},
    {"l[2]--", "2"},
    {"l[2:3] += [1, 1]", "23"},
    {"l[2:3] -= [1, 1]", "23"},
    {"l[2:3] *= [3, 3]", "23"},
    {"l[2:3] /= [3, 3]", "23"},
    {"l[[2]] += 3", "2", false},
    {"l[[2]] -= 3", "2", false},
    {"l[[2]] *= 3", "2", false},
    {"l[[2]] /= 3", "2", false},
    {"l += [0, 0, 0]", ""},
    {"l -= [0, 0, 0]", ""},
    {"l *= [1, 1, 1]", ""},
    {"l /= [1, 1, 1]", ""},
    {"l += setbitpix([0, 0, 0], 16)", ""},
    {"l = abs(l)", "2"},
    {"clip l, 0, 10, 99", ""},
    {"clip l, -3e9, 3e9", ""},
    {"l = clip(l, 0, 10, 99)", ""},
};

} // namespace

TEST(IntegerStores, UntouchedElementsKeepTheirValues) {
    if (std::system("g++ --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no C++ compiler";
    // One procedure runs every operation on a fresh array and prints the
    // element type and, for each element the operation leaves alone, its
    // difference from the value it held.
    for (const char *first : {"run", "compile"}) {
        SCOPED_TRACE(first);
        std::string body;
        std::vector<std::string> expected;
        for (const InPlaceOperation &op : operations) {
            if (!op.compiled && std::string(first) == "compile") continue;
            body += std::string("  ") + start + "\n  " + op.statement + "\n  print \"" +
                    op.statement + "\"\n  print getbitpix(l)\n";
            expected.push_back(op.statement);
            expected.push_back("-64");
            for (int i = 0; i < 3; ++i) {
                if (std::string(op.touched).find(char('1' + i)) != std::string::npos) continue;
                body += "  print l[" + std::to_string(i + 1) + "] - (" + values[i] + ")\n";
                expected.push_back("     0");
            }
        }
        const std::string dir = zz::newTestDir("stores");
        ASSERT_FALSE(dir.empty());
        std::string all;
        const std::vector<std::string> out = differentialConsole(
            dir, "procedure stores, k {\n" + body + "}\n", first, "stores 0\n", &all);
        EXPECT_EQ(out, expected) << zz::joined(out) << all;
    }
}
