// Calls of compiled entries through the compiled-entry tables: the record
// of the name and argument count, the slots handed over, and records that
// cannot be called.
#include "registry_fixture.h"

#include "davaveType.h"

namespace {

int calls = 0;
int passed = -1; // the count the last slot caller was handed
int secondType = -1; // the type the second slot had on entry

// Stand-ins of a library's slot callers.
void addSlots(davaveType *s, davaveType *r, int n) {
    ++calls;
    passed = n;
    secondType = s[1].type;
    *r = s[1].type == typeUnknown ? s[0] : s[0] + s[1];
    s[1] = davaveType(7); // a by-reference parameter changes its slot
}
void countCall(davaveType *, davaveType *, int n) {
    ++calls;
    passed = n;
}

compiledEntry &fakeEntry(std::vector<compiledEntry> &table, const char *name, int count,
                         void (*caller)(davaveType *, davaveType *, int)) {
    compiledEntry e;
    e.name = name;
    e.declaration = txString("davaveType ") + name + "(davaveType &x, davaveType &y)";
    e.argumentCount = count;
    e.libraryIndex = static_cast<int>(compiledFunctions.size() + compiledProcedures.size());
    e.moduleHandle = &calls; // any non-null handle stands for a loaded library
    e.entryPoints[count] = reinterpret_cast<void *>(caller);
    e.slotCaller = reinterpret_cast<void *>(caller);
    table.push_back(e);
    return table.back();
}

using CompiledCalls = RegistryTest;

// The name selects the entry, as it selects an interpreted routine: fewer
// arguments than parameters run it with the others 0 (undefined for IDL)
// and the count passed as the routine's own; more make no call and say so.
TEST_F(CompiledCalls, NameSelectsTheEntryAndTheCountIsTheRoutines) {
    calls = 0;
    fakeEntry(compiledFunctions, "other", 0, countCall);
    fakeEntry(compiledFunctions, "add", 2, addSlots);
    davaveType slots[20];
    slots[0] = davaveType(2);
    slots[1] = davaveType(3);
    const davaveType sum = callCompiledFunction("add", 2, slots);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(passed, 2);
    EXPECT_EQ(sum.type, typeCon);
    EXPECT_EQ(sum.lvalue, 5);
    EXPECT_EQ(slots[1].lvalue, 7);

    // One argument of two: the second is 0.
    slots[0] = davaveType(4);
    const davaveType one = callCompiledFunction("add", 1, slots);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(passed, 1);
    EXPECT_EQ(secondType, typeCon);
    EXPECT_EQ(one.lvalue, 4);

    // Too many: the interpreter's message, no call.
    try {
        callCompiledFunction("add", 3, slots);
        ADD_FAILURE() << "no exception";
    } catch (const davaveTypeException &x) {
        EXPECT_STREQ(x.reason(), "add: Too many arguments - must be at most 2: x y\n");
    }
    // An unknown name, a count beyond the slots: no call.
    EXPECT_EQ(callCompiledFunction("nosuch", 2, slots).type, typeUnknown);
    EXPECT_EQ(callCompiledFunction("add", 21, slots).type, typeUnknown);
    EXPECT_EQ(calls, 2);

    fakeEntry(compiledProcedures, "show", 1, countCall);
    callCompiledProcedure("show", 1, slots);
    callCompiledProcedure("show", 0, slots);
    EXPECT_EQ(passed, 0);
    callCompiledProcedure("add", 2, slots); // a function is no procedure
    EXPECT_EQ(calls, 4);

    // An IDL routine's missing parameter is undefined.
    compiledEntry &idl = fakeEntry(compiledFunctions, "idladd", 2, addSlots);
    idl.idl = true;
    slots[0] = davaveType(1);
    slots[1] = davaveType(9);
    callCompiledFunction("idladd", 1, slots);
    EXPECT_EQ(passed, 1);
    EXPECT_EQ(secondType, typeUnknown);
    EXPECT_EQ(calls, 5);
}

// Calls from compiled code pass pointers: the arguments are copied into
// slots and get back what the routine left.
TEST_F(CompiledCalls, CallsFromCompiledCodeWriteTheArgumentsBack) {
    calls = 0;
    fakeEntry(compiledFunctions, "add", 2, addSlots);
    fakeEntry(compiledProcedures, "show", 1, countCall);
    davaveType a(2), b(3);
    const davaveType sum = davaveCallFunction("add", {&a, &b});
    EXPECT_EQ(sum.lvalue, 5);
    EXPECT_EQ(b.lvalue, 7);
    EXPECT_EQ(a.lvalue, 2);
    davaveCallProcedure("show", {});
    EXPECT_EQ(passed, 0);
    EXPECT_EQ(calls, 2);
    for (const char *name : {"nosuch", "show"}) {
        try {
            davaveCallFunction(name, {&a});
            ADD_FAILURE() << name;
        } catch (const davaveTypeException &x) {
            EXPECT_EQ(std::string(x.reason()), std::string(name) + ": Unknown function\n");
        }
    }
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
