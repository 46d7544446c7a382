// Registration of the built-in tables, ids and clash tests.
#include <map>
#include <set>
#include <string>
#include <vector>

#include "registry_fixture.h"

namespace {

// Scans from the front and returns a pointer into the vector itself, so the result holds only
// until the registry is cleared or reallocated. An unknown name gives nullptr, which the caller
// has to test before using it.
const builtinEntry *findEntry(const std::vector<builtinEntry> &registry, const std::string &name) {
    for (const builtinEntry &e : registry)
        if (e.name == name) return &e;
    return nullptr;
}

// Copies the options into plain strings in their stored order, so that one EXPECT_EQ compares the
// whole list and a swapped pair counts as a difference. An entry without options gives an empty
// vector.
std::vector<std::string> optionsOf(const builtinEntry &e) {
    std::vector<std::string> out;
    for (txint64 i = 0; i < e.options.count(); i++) out.push_back(e.options[i]);
    return out;
}

} // namespace

TEST_F(RegistryTest, CountsAndEndRows) {
    EXPECT_EQ(builtinFunctionCount, 230);
    EXPECT_EQ(builtinProcedureCount, 225);
    EXPECT_EQ(functionRegistry.size(), 230u);
    EXPECT_EQ(procedureRegistry.size(), 225u);
    // A capacity of 300 over 230 rows leaves room for 70 more before an append would reallocate
    // and move the entries.
    EXPECT_GE(functionRegistry.capacity(), 300u);
    EXPECT_GE(procedureRegistry.capacity(), 300u);
    // The static tables hold one row more than their count: rows 0 to 229 are functions and row
    // 230 has an empty name. The sizes checked above show that this end row does not reach the
    // registry.
    EXPECT_STREQ(builtinFunctionTable[230].name, "");
    EXPECT_STREQ(builtinProcedureTable[225].name, "");
    // 225 - 99 leaves 126 rows at the front of the procedures, rows 0 to 125, and pgwnad must be
    // the last of them.
    EXPECT_EQ(builtinProcedureCount - pgplotProcedureCount, 99);
    EXPECT_EQ(procedureRegistry[pgplotProcedureCount - 1].name, "pgwnad");
}

TEST_F(RegistryTest, RegisteringAgainDoesNotDuplicate) {
    // A second registration that appended its rows again would give 460 functions and 450
    // procedures.
    registerFunctions();
    registerProcedures();
    EXPECT_EQ(functionRegistry.size(), 230u);
    EXPECT_EQ(procedureRegistry.size(), 225u);
    EXPECT_EQ(builtinFunctionCount, 230);
    EXPECT_EQ(builtinProcedureCount, 225);
}

TEST_F(RegistryTest, SelectedRows) {
    struct Row {
        bool function;
        const char *name;
        int minimum, maximum;
        std::vector<int32_t> masks; // the rest must be 0
        std::vector<std::string> options;
    };
    // moffat takes at most 8 arguments but stores nine masks, so the masks cannot be worked out
    // from the maximum. print is the opposite case, with up to 20 arguments and a single nonzero
    // mask.
    const std::vector<int32_t> nine49(9, 0x49);
    // The pieces add up to 1 + 7 + 1 + 5 = 14 masks, one for each argument pgaxis requires, with
    // the lone 0x1 at index 8.
    std::vector<int32_t> pgaxis = {0x20};
    pgaxis.insert(pgaxis.end(), 7, 0x9);
    pgaxis.push_back(0x1);
    pgaxis.insert(pgaxis.end(), 5, 0x9);
    // The two boxcar forms list their last four options in different orders.
    const std::vector<std::string> boxcarFunction = {"average", "minimum", "maximum", "median",
                                                     "xy",      "z",       "x",       "y"};
    const std::vector<std::string> boxcarProcedure = {"average", "minimum", "maximum", "median",
                                                      "xy",      "x",       "y",       "z"};
    const std::vector<Row> rows = {
        {true, "sin", 1, 1, {0xc9}, {"rad", "deg"}},
        {true, "moffat", 4, 8, nine49, {}},
        {true, "where", 1, 2, {0x80, 0x19eb}, {}},
        {true, "nelements", 1, 1, {0x19e9}, {}},
        {true, "pi", 0, 0, {0x1}, {}},
        {true, "sersic2dsmoothsimplefit", 6, 7, {0x80, 0x80, 0x1, 0x1, 0x1, 0x9, 0x19eb, 0x9}, {}},
        {true, "boxcar", 2, 2, {0x80, 0x1}, boxcarFunction},
        {true, "vantricube", 1, 1, {0x80}, {"K", "HK"}},
        {false, "print", 1, 20, {0x1}, {"values"}},
        {false, "pgaxis", 14, 14, pgaxis, {}},
        {false, "cirrange", 1, 1, {0x8b}, {"deg", "rad"}},
        {false, "setfitstype", 1, 2, {0x1082, 0x1}, {"image", "bintable"}},
        {false, "boxcar", 2, 2, {0x82, 0x1}, boxcarProcedure},
        {false, "userDialog", 2, 4, {0x20, 0x800, 0x800, 0x800}, {}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(std::string(r.function ? "function " : "procedure ") + r.name);
        // The flag has to pick the registry because boxcar is in both, with first mask 0x80 as a
        // function and 0x82 as a procedure.
        const builtinEntry *e =
            findEntry(r.function ? functionRegistry : procedureRegistry, r.name);
        // A missing row must end the test here, since the lines below dereference the pointer.
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->minimum, r.minimum);
        EXPECT_EQ(e->maximum, r.maximum);
        std::vector<int32_t> expected = r.masks;
        // Zeros fill the expected list up to the full array length, so for "where" the row must
        // hold 0x80, 0x19eb and then nothing but zeros.
        expected.resize(builtinMaxArguments, 0);
        EXPECT_EQ(std::vector<int32_t>(e->masks, e->masks + builtinMaxArguments), expected);
        EXPECT_EQ(e->optionCount, static_cast<int32_t>(r.options.size()));
        EXPECT_EQ(optionsOf(*e), r.options);
    }
}

// Facts over the whole registry that a shifted, truncated or garbled list
// would change.
TEST_F(RegistryTest, WholeRegistryFacts) {
    // The match is exact: boxcar's 0x82 counts, while cirrange's 0x8b does not, although it
    // contains the same bits. Names are gathered in registry order, so front and back pin the
    // first and last such row.
    std::vector<std::string> inPlace;
    for (int32_t i = 0; i < builtinProcedureCount; i++)
        if (procedureRegistry[i].masks[0] == 0x82) inPlace.push_back(procedureRegistry[i].name);
    // Calling front or back on an empty vector is undefined, so a wrong size stops the test first.
    ASSERT_EQ(inPlace.size(), 31u);
    EXPECT_EQ(inPlace.front(), "shift");
    EXPECT_EQ(inPlace.back(), "swapaxes");

    // Counts functions, not arguments: a row with this mask at several positions adds one. "where"
    // counts through its second argument; nelements does not, as its 0x19e9 lacks the bit 0x2.
    int outputArgs = 0;
    for (int32_t i = 0; i < builtinFunctionCount; i++) {
        const int32_t *m = functionRegistry[i].masks;
        if (std::find(m, m + builtinMaxArguments, 0x19eb) != m + builtinMaxArguments) outputArgs++;
    }
    EXPECT_EQ(outputArgs, 27);

    // insert().second is false for a name already in the set, so a duplicate inside one registry
    // is reported by its name. A name found in both registries is allowed and counted below.
    std::set<std::string> functions, procedures;
    for (const builtinEntry &e : functionRegistry)
        EXPECT_TRUE(functions.insert(e.name).second) << e.name;
    for (const builtinEntry &e : procedureRegistry)
        EXPECT_TRUE(procedures.insert(e.name).second) << e.name;
    int both = 0;
    // count on a set is 0 or 1, so the sum is the number of shared names, boxcar among them.
    for (const std::string &n : functions) both += procedures.count(n);
    EXPECT_EQ(both, 36);

    auto optionFacts = [](const std::vector<builtinEntry> &registry, int &withOptions,
                          std::string &most) {
        int best = 0;
        withOptions = 0;
        for (const builtinEntry &e : registry) {
            EXPECT_EQ(e.options.count(), e.optionCount) << e.name;
            if (e.optionCount > 0) withOptions++;
            // The comma keeps both assignments under the if. With the strict comparison, the
            // earlier row keeps its place on a tie.
            if (e.optionCount > best) best = e.optionCount, most = e.name;
        }
        return best;
    };
    int fWith = 0, pWith = 0;
    std::string fMost, pMost;
    EXPECT_EQ(optionFacts(functionRegistry, fWith, fMost), 11);
    EXPECT_EQ(optionFacts(procedureRegistry, pWith, pMost), 8);
    EXPECT_EQ(fWith, 49);
    EXPECT_EQ(pWith, 11);
    EXPECT_EQ(fMost, "photometry");
    EXPECT_EQ(pMost, "boxcar");

    // Every stored mask is made of the nine argument-type bits only, and a
    // row without arguments stores just the integer mask.
    for (const auto *reg : {&functionRegistry, &procedureRegistry})
        for (const builtinEntry &e : *reg) {
            // Nothing may remain once the nine bits are masked out: 0x1082 is 0x1000, 0x80 and 0x2
            // and passes, as do the zeros of unused positions.
            for (int32_t m : e.masks) EXPECT_EQ(m & ~0x19eb, 0) << e.name;
            if (e.maximum == 0) {
                EXPECT_EQ(e.masks[0], 0x1) << e.name;
            }
        }
}

TEST_F(RegistryTest, Aliases) {
    EXPECT_EQ(builtinAliasCount, 4);
    // The four names that change are the whole alias table; the others come back as given.
    // "Double" beside "double" shows that case matters.
    const std::map<std::string, std::string> expected = {
        {"fltarr", "floatarray"}, {"intarr", "intarray"}, {"dblarr", "doublearray"},
        {"double", "float"},      {"float", "float"},     {"Double", "Double"},
        {"sin", "sin"},
    };
    for (const auto &[name, target] : expected)
        EXPECT_STREQ(resolveAlias(name.c_str()), target.c_str());
    const char *own = "nosuch";
    // Compares addresses, not text: a name without an alias must come back as the very pointer
    // passed in.
    EXPECT_EQ(resolveAlias(own), own);
}

TEST_F(RegistryTest, Ids) {
    struct Case {
        bool function;
        const char *name;
        int id;
    };
    // Function ids start at 1 and 0 means not found. Procedure ids start at 0, so pgarro's 0 is a
    // real id and a miss needs noProcedureId. An alias gives its target's id, as double gives
    // float's 26; intarr gives 0 because its target intarray is not built in.
    const std::vector<Case> plain = {
        {true, "sin", 1},
        {true, "float", 26},
        {true, "double", 26},
        {true, "fltarr", 112},
        {true, "dblarr", 113},
        {true, "where", 230},
        {true, "intarr", 0},
        {true, "Sin", 0},
        {true, "", 0},
        {false, "pgarro", 0},
        {false, "print", 132},
        {false, "setfitstype", 224},
        {false, "nosuch", noProcedureId},
        {false, "fltarr", noProcedureId},
    };
    for (const Case &c : plain) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.function ? lookupFunctionId(c.name) : lookupProcedureId(c.name), c.id);
    }
}

TEST_F(RegistryTest, CompiledAndUserIds) {
    appendCompiledFunctionForTest("cf");
    appendCompiledProcedureForTest("cp");
    // Compiled ids start at the built-in count plus one for both kinds. Built-in procedures end at
    // 224, so id 225 stays unused between them and the first compiled procedure.
    EXPECT_EQ(lookupFunctionId("cf"), 231);
    EXPECT_EQ(lookupProcedureId("cp"), 226);
    EXPECT_EQ(functionNameOfId(231), "cf");
    EXPECT_EQ(procedureNameOfId(226), "cp");
    // A compiled procedure is no function and the other way round.
    EXPECT_EQ(lookupFunctionId("cp"), 0);
    EXPECT_EQ(lookupProcedureId("cf"), noProcedureId);

    // "intarr" stands for "intarray": a compiled "intarray" wins over a user
    // function "intarr", which is searched under its own name.
    compiledFunctions.clear();
    storeUserFunction("intarr");
    // The id of a user function is the bitwise complement of its store position: position 0 gives
    // ~0, which is -1. Negative ids keep user entries apart from built-in and compiled ones.
    EXPECT_EQ(lookupFunctionId("intarr"), ~0);
    // The alias works one way only: asking for intarray does not lead to the user function intarr.
    EXPECT_EQ(lookupFunctionId("intarray"), 0);
    appendCompiledFunctionForTest("intarray");
    EXPECT_EQ(lookupFunctionId("intarr"), 231);
    // Takes id 232, so 233 is the first function id that names nothing in the loop below.
    appendCompiledFunctionForTest("cf");

    // Built-ins always win.
    storeUserFunction("sin");
    // The two equal numbers mean different things: here 1 is the store position, below it is the
    // id of the built-in. The user function's own id would be ~1, or -2.
    EXPECT_EQ(findUserFunction("sin"), 1);
    EXPECT_EQ(lookupFunctionId("sin"), 1);

    // User functions and procedures share the positions of the store; the
    // empty entries of the other kind are never found.
    storeUserProcedure("myp");
    EXPECT_EQ(lookupProcedureId("myp"), ~2);
    EXPECT_EQ(procedureNameOfId(~2), "myp");
    EXPECT_EQ(functionNameOfId(~0), "intarr");
    // The store has no procedure name at positions 0 and 1 and no function name at position 2, so
    // an empty search text must not match those entries.
    EXPECT_EQ(findUserProcedure(""), -1);
    EXPECT_EQ(findUserFunction(""), -1);
    EXPECT_EQ(lookupProcedureId(""), noProcedureId);
    EXPECT_EQ(findUserFunction("myp"), -1);

    // Ids that name nothing give no name and no entry.
    for (int id : {0, 230 + 1 + 2, ~5, 1 << 30}) {
        EXPECT_EQ(functionNameOfId(id), "") << id;
        EXPECT_EQ(builtinFunctionEntry(id), nullptr) << id;
    }
    // 225 is the unused id, 227 lies past the one compiled procedure, and ~7 is beyond the store.
    for (int id : {225, 225 + 1 + 1, noProcedureId, ~7}) {
        EXPECT_EQ(procedureNameOfId(id), "") << id;
        EXPECT_EQ(builtinProcedureEntry(id), nullptr) << id;
    }
    ASSERT_NE(builtinFunctionEntry(230), nullptr);
    EXPECT_EQ(builtinFunctionEntry(230)->name, "where");
    ASSERT_NE(builtinProcedureEntry(0), nullptr);
    EXPECT_EQ(builtinProcedureEntry(0)->name, "pgarro");
}

TEST_F(RegistryTest, NameClashes) {
    appendCompiledFunctionForTest("cf");
    appendCompiledProcedureForTest("cp");
    storeUserFunction("userf");
    storeUserProcedure("userp");
    enum Check { userFunction, compiledFunction, compiledProcedure, userProcedure };
    struct Case {
        Check check;
        const char *name;
        int expected;
    };
    // -1 is a clash with a built-in or an alias, -2 one between user and compiled code of the same
    // kind, and -3 one between a compiled function and a compiled procedure. 0 accepts the name,
    // also when it redefines an entry of the same sort, as userf does.
    const std::vector<Case> cases = {
        {userFunction, "double", -1},     {userFunction, "sin", -1},
        {userFunction, "fltarr", -1},     {userFunction, "cf", -2},
        {userFunction, "myf", 0},         {userFunction, "userf", 0},
        {userFunction, "print", 0},       {compiledFunction, "sin", -1},
        {compiledFunction, "dblarr", -1}, {compiledFunction, "userf", -2},
        {compiledFunction, "cp", -3},     {compiledFunction, "cf", 0},
        {compiledFunction, "SIN", 0},     {compiledProcedure, "print", -1},
        {compiledProcedure, "userp", -2}, {compiledProcedure, "cf", -3},
        {compiledProcedure, "cp", 0},     {compiledProcedure, "sin", 0},
        {userProcedure, "print", -1},     {userProcedure, "cp", -2},
        {userProcedure, "newproc", 0},    {userProcedure, "userp", 0},
        {userProcedure, "cf", 0},
    };
    for (const Case &c : cases) {
        // The plain enum converts to an int here, so the trace shows the check as 0 to 3 in the
        // order declared.
        SCOPED_TRACE(std::string(c.name) + " check " + std::to_string(c.check));
        int got = 0;
        switch (c.check) {
        case userFunction:
            got = checkUserFunctionName(c.name);
            break;
        case compiledFunction:
            got = checkCompiledFunctionName(c.name);
            break;
        case compiledProcedure:
            got = checkCompiledProcedureName(c.name);
            break;
        case userProcedure:
            got = checkUserProcedureName(c.name);
            break;
        }
        EXPECT_EQ(got, c.expected);
    }
}
