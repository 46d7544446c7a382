// Calls of compiled entries through the compiled-entry tables: the record
// of the name and argument count, the slots handed over, and records that
// cannot be called.
#include "registry_fixture.h"

#include "davaveType.h"

namespace {

int calls = 0;

// Stand-ins of a library's slot callers.
void addSlots(davaveType *s, davaveType *r, int) {
    ++calls;
    *r = s[0] + s[1];
    s[1] = davaveType(7); // a by-reference parameter changes its slot
}
void countCall(davaveType *, davaveType *, int) { ++calls; }

compiledEntry &fakeEntry(std::vector<compiledEntry> &table, const char *name, int count,
                         void (*caller)(davaveType *, davaveType *, int)) {
    compiledEntry e;
    e.name = name;
    e.argumentCount = count;
    e.libraryIndex = static_cast<int>(compiledFunctions.size() + compiledProcedures.size());
    e.moduleHandle = &calls; // any non-null handle stands for a loaded library
    e.entryPoints[count] = reinterpret_cast<void *>(caller);
    e.slotCaller = reinterpret_cast<void *>(caller);
    table.push_back(e);
    return table.back();
}

using CompiledCalls = RegistryTest;

TEST_F(CompiledCalls, NameAndArgumentCountSelectTheEntry) {
    calls = 0;
    fakeEntry(compiledFunctions, "other", 0, countCall);
    fakeEntry(compiledFunctions, "add", 2, addSlots);
    davaveType slots[20];
    slots[0] = davaveType(2);
    slots[1] = davaveType(3);
    const davaveType sum = callCompiledFunction("add", 2, slots);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(sum.type, typeCon);
    EXPECT_EQ(sum.lvalue, 5);
    EXPECT_EQ(slots[1].lvalue, 7);

    // Another count, an unknown name, a count beyond the slots: no call.
    EXPECT_EQ(callCompiledFunction("add", 3, slots).type, typeUnknown);
    EXPECT_EQ(callCompiledFunction("nosuch", 2, slots).type, typeUnknown);
    EXPECT_EQ(callCompiledFunction("add", 21, slots).type, typeUnknown);
    EXPECT_EQ(calls, 1);

    fakeEntry(compiledProcedures, "show", 1, countCall);
    callCompiledProcedure("show", 1, slots);
    callCompiledProcedure("show", 0, slots);
    callCompiledProcedure("add", 2, slots); // a function is no procedure
    EXPECT_EQ(calls, 2);
}

TEST_F(CompiledCalls, UnloadedLibraryIsReportedNotCalled) {
    calls = 0;
    compiledEntry &e = fakeEntry(compiledProcedures, "gone", 1, countCall);
    e.moduleHandle = nullptr;
    davaveType slots[20];
    try {
        callCompiledProcedure("gone", 1, slots);
        ADD_FAILURE() << "no exception";
    } catch (const davaveTypeException &x) {
        EXPECT_STREQ(x.reason(), ">>> gone: its compiled library is not loaded.\n");
    }
    EXPECT_EQ(calls, 0);
}

} // namespace
