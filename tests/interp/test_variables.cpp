// The variable table: creation, lookup with scopes, growth, removal of
// locals, buffer names, the statement record and the data lock.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "davave_thread.h"
#include "interp_fixture.h"
#include "txString.h"

namespace {

class Variables : public InterpState {
protected:
    static void createPredefined() {
        for (const char *name :
             {"c", "pi", "e", "naxis1", "naxis2", "plotdevice", "method", "tmpmem"})
            createVariable(name);
    }
};

TEST_F(Variables, Table) {
    // Buffer names: the smallest number that no variable uses.
    EXPECT_EQ(newBufferName(), "buffer1");
    const int32_t b1 = createVariable("buffer1");
    createVariable("buffer3");
    createVariable("buffer02"); // not the decimal form of 2
    createVariable("buffer2x");
    EXPECT_EQ(newBufferNumber(), 2);
    EXPECT_EQ(newBufferName(), "buffer2");
    EXPECT_EQ(createVariable("buffer1"), b1); // an existing name gives its row
    removeVariable(b1);
    EXPECT_EQ(newBufferName(), "buffer1");

    // Fill the first block, keep a reference into it, then grow.
    initVariableTable();
    EXPECT_EQ(variableSlotCount(), 100);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(createVariable(txString("v") + txString::number(i)), i);
    EXPECT_EQ(variableSlotCount(), 100);
    conValue &row8 = variableRow(8);
    storeVariable(8, intValue(42));
    EXPECT_EQ(createVariable("v100"), 100);
    EXPECT_EQ(variableSlotCount(), 200);
    EXPECT_EQ(&variableRow(8), &row8);
    EXPECT_EQ(row8.type, typeCon);
    EXPECT_EQ(row8.lvalue, 42);
    for (int i = 0; i <= 100; ++i)
        EXPECT_EQ(lookupVariable(txString("v") + txString::number(i)), i);
    EXPECT_EQ(variableRow(150).type, typeUnknown);

    // Locals go; the next new variable takes the first freed row.
    const int32_t a = createVariable("a_3_");
    const int32_t b = createVariable("mine_");
    EXPECT_EQ(a, 101);
    EXPECT_EQ(b, 102);
    storeVariable(a, intValue(5));
    clearLocalVariables();
    EXPECT_EQ(lookupVariable("a_3_"), -1);
    EXPECT_EQ(lookupVariable("mine_"), -1);
    EXPECT_EQ(variableName(a), "");
    EXPECT_EQ(lookupVariable("v7"), 7);
    const int32_t next = createVariable("fresh");
    EXPECT_EQ(next, a);
    EXPECT_EQ(variableRow(next).type, typeUnknown); // taken rows start empty
    EXPECT_EQ(lookupVariable("fresh"), a);

    // The empty name is no variable.
    EXPECT_EQ(lookupVariable(""), -1);
    EXPECT_EQ(findVariableGlobal(""), -1);
    EXPECT_EQ(createVariable(""), -1);
}

TEST_F(Variables, ScopeThree) {
    createPredefined();
    ASSERT_EQ(lookupVariable("pi"), 1);
    const int32_t globalX = createVariable("x"); // the caller's own x
    scopeNumber = 3;
    struct Case {
        const char *name;
        bool create;
        int32_t expected; // -2: a new local row whose name is `local`
        const char *local;
    };
    const Case cases[] = {
        {"pi", true, 1, "pi"},    {"pi", false, 1, "pi"},    {"x", true, -2, "x_3_"},
        {"x", false, -2, "x_3_"}, {"y", false, -1, nullptr}, {"t_", true, -2, "t_"},
        {"t_", false, -2, "t_"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t row = c.create ? createVariable(c.name) : lookupVariable(c.name);
        if (c.expected == -2) {
            ASSERT_GE(row, 0);
            EXPECT_NE(row, globalX);
            EXPECT_EQ(variableName(row), c.local);
            EXPECT_EQ(findVariableGlobal(c.local), row);
        } else {
            EXPECT_EQ(row, c.expected);
        }
    }
    // Only the first global rows are shared: x is not.
    EXPECT_EQ(findVariableGlobal("x"), globalX);
    scopeNumber = 0;
    EXPECT_EQ(lookupVariable("x"), globalX);
}

TEST_F(Variables, StatementRecordHoldsOnlyNewRows) {
    const int32_t old = createVariable("old");
    EXPECT_EQ(createStatementVariable("old"), old);
    const int32_t fresh = createStatementVariable("fresh");
    EXPECT_FALSE(createdInStatement(old));
    EXPECT_TRUE(createdInStatement(fresh));
    clearStatementVariables();
    EXPECT_FALSE(createdInStatement(fresh));
}

// The record of rows reached for writing, which the sweep of temporaries
// reads: every writing path is in it, reads are not, and taking it starts a
// new record.
TEST_F(Variables, ChangedRowsRecord) {
    std::vector<int32_t> rows;
    initVariableTable();
    takeChangedVariableRows(rows);
    EXPECT_EQ(rows.size(), 100u); // emptying the table changed every row
    takeChangedVariableRows(rows);
    EXPECT_TRUE(rows.empty());

    const int32_t a = createVariable("a");
    const int32_t b = createVariable("b");
    const int32_t c = createVariable("c");
    takeChangedVariableRows(rows);
    EXPECT_EQ(rows, (std::vector<int32_t>{a, b, c}));

    peekVariableRow(a);
    lookupVariable("b");
    findVariableGlobal("c");
    variableName(a);
    removeVariable(c); // the row keeps its record
    takeChangedVariableRows(rows);
    EXPECT_TRUE(rows.empty());

    storeVariable(c, intValue(1));
    variableRow(a).lvalue = 2;
    variableRow(a);
    takeChangedVariableRows(rows);
    EXPECT_EQ(rows, (std::vector<int32_t>{a})); // a number over a number is no change
    conValue text{};
    text.type = typeStr;
    txString s("t");
    text.svalue = &s;
    storeVariable(c, text);
    variableRow(a);
    takeChangedVariableRows(rows);
    EXPECT_EQ(rows, (std::vector<int32_t>{a, c})); // each row once, in order
    storeVariable(c, intValue(2)); // the pointer goes
    takeChangedVariableRows(rows);
    EXPECT_EQ(rows, (std::vector<int32_t>{c}));
    storeVariable(c, intValue(0));

    // Rows beyond the first block (growth may record the new block's empty
    // rows too), and the removal of locals. The removed row c is the first
    // free one.
    for (int i = 0; i < 120; ++i) createVariable(txString("v") + txString::number(i) + "_");
    takeChangedVariableRows(rows);
    EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end()));
    EXPECT_EQ(std::adjacent_find(rows.begin(), rows.end()), rows.end());
    for (int32_t row = c; row < c + 120; ++row)
        EXPECT_TRUE(std::binary_search(rows.begin(), rows.end(), row)) << row;
    EXPECT_EQ(rows.front(), c);
    clearLocalVariables();
    takeChangedVariableRows(rows);
    ASSERT_EQ(rows.size(), 120u);
    EXPECT_EQ(rows.front(), c);
    EXPECT_EQ(rows.back(), c + 119);
}

TEST_F(Variables, CreateWaitsForAReaderAndTheWriteSideIsRecursive) {
    std::atomic<bool> holding{false};
    std::atomic<bool> released{false};
    std::thread reader([&] {
        dataLock().lockForRead();
        holding = true;
        // Give the writer time to block on the lock; the check below does
        // not depend on how long this is.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        released = true;
        dataLock().unlock();
    });
    while (!holding) std::this_thread::yield();
    const int32_t row = createVariable("waited");
    EXPECT_TRUE(released.load()); // createVariable could not finish before the reader let go
    reader.join();
    EXPECT_GE(row, 0);

    // The write side taken twice on one thread.
    DataWriteLocker outer(&dataLock());
    DataWriteLocker inner(&dataLock());
    EXPECT_GE(createVariable("nested"), 0);
    storeVariable(row, intValue(1));
    clearLocalVariables();
}

// Another thread creates variables (under the lock) while this thread reads
// the table without it, as the interpreter does; growth must not move
// anything under the reader.
TEST_F(Variables, UnlockedReaderSurvivesGrowthFromAnotherThread) {
    createVariable("anchor");
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; i < 450; ++i) createVariable(txString("gui") + txString::number(i));
        done = true;
    });
    long reads = 0;
    while (!done || reads == 0) {
        EXPECT_EQ(lookupVariable("anchor"), 0);
        const int32_t count = variableSlotCount();
        for (int32_t i = 0; i < count; ++i) reads += variableName(i).size();
    }
    writer.join();
    EXPECT_EQ(variableSlotCount(), 500);
    for (int i = 0; i < 450; ++i)
        EXPECT_EQ(lookupVariable(txString("gui") + txString::number(i)), i + 1);
}

} // namespace
