// Parse-tree builders, freeNode and the protected list.
#include <cstring>
#include <vector>

#include "davaveTokens.h"
#include "interp_fixture.h"
#include "txComplex.h"
#include "txString.h"

namespace {

// Builds parse trees with the calls the grammar makes, then checks their fields and the number of
// live nodes. The tests on nodes take liveParseNodeCount() first and expect freeNode to bring the
// count back to that start. Builders take over the nodes passed to them, so one freeNode on the
// root releases the whole tree. The last test looks at how the protected list stores, refuses,
// grows and clears its entries.
class ParseNodes : public InterpState {};

// The integer constants of a bracket list, with -1 standing for a null item.
std::vector<int> rangeItems(const parseNode *list) {
    std::vector<int> items;
    for (int32_t i = 0; i < list->rng.nitems; ++i) {
        const parseNode *item = list->rng.items[i];
        // con.lvalue is read without a look at the item's type, so lists passed here may hold only
        // integer constants or nulls. The constants must also be non-negative, or they could not
        // be told from a null item.
        items.push_back(item ? item->con.lvalue : -1);
    }
    return items;
}

// Bracket lists built as the grammar builds them: "[" expr gives (expr, null),
// "[" "*" gives (null, null), ":" expr replaces the last item, "," expr and
// "," "*" add a pair.
TEST_F(ParseNodes, BracketListsFollowTheGrammarRules) {
    const long start = liveParseNodeCount();
    struct Case {
        const char *text;
        parseNode *(*build)();
        std::vector<int> expected;
    };
    const Case cases[] = {
        {"[*]", [] { return makeRange(2, nullptr, nullptr); }, {-1, -1}},
        {"[1:3, 5]",
         [] {
             parseNode *r = makeRange(2, makeIntegerConstant(1), nullptr);
             // The count 0 replaces the open end of the last pair, {1, null} becoming {1, 3}; the
             // count 2 below adds a pair, which gives {1, 3, 5, null}.
             r = extendRange(r, 0, makeIntegerConstant(3));
             return extendRange(r, 2, makeIntegerConstant(5), nullptr);
         },
         {1, 3, 5, -1}},
        {"[1:2, *, 3]",
         [] {
             parseNode *r = makeRange(2, makeIntegerConstant(1), nullptr);
             r = extendRange(r, 0, makeIntegerConstant(2));
             r = extendRange(r, 2, nullptr, nullptr);
             return extendRange(r, 2, makeIntegerConstant(3), nullptr);
         },
         {1, 2, -1, -1, 3, -1}},
        // A second ":" replaces the span end; the replaced item is freed.
        {"[1:2:4]",
         [] {
             parseNode *r = makeRange(2, makeIntegerConstant(1), nullptr);
             r = extendRange(r, 0, makeIntegerConstant(2));
             // {1, 2} becomes {1, 4}. Were the node of 2 not freed, four nodes would be live
             // instead of the three expected below.
             return extendRange(r, 0, makeIntegerConstant(4));
         },
         {1, 4}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        parseNode *list = c.build();
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->type, typeRng);
        EXPECT_EQ(rangeItems(list), c.expected);
        // Every node built for the list is reachable from it.
        long itemNodes = 0;
        // Only non-null items are nodes: {1, 3, 5, -1} counts 3, so with the list node itself 4
        // must be live.
        for (int v : c.expected) itemNodes += v >= 0;
        EXPECT_EQ(liveParseNodeCount() - start, 1 + itemNodes);
        freeNode(list);
        EXPECT_EQ(liveParseNodeCount(), start);
    }
}

TEST_F(ParseNodes, FreeNodeFreesExactlyTheTree) {
    const long start = liveParseNodeCount();
    parseNode *empty = makeOperator(';', 2, nullptr, nullptr);
    EXPECT_EQ(liveParseNodeCount(), start + 1);
    freeNode(empty);
    EXPECT_EQ(liveParseNodeCount(), start);
    freeNode(nullptr);
    EXPECT_EQ(liveParseNodeCount(), start);

    // x = -(1 + f(2, [3:4])); three levels and more below the assignment.
    parseNode *call = makeFunctionCall(7, 1, makeIntegerConstant(2));
    parseNode *range = makeRange(2, makeIntegerConstant(3), nullptr);
    range = extendRange(range, 0, makeIntegerConstant(4));
    // The returned node takes the place of the old call node, which appending frees, so the net
    // count of nodes does not change here.
    call = appendFunctionArguments(call, 1, range);
    parseNode *sum = makeOperator('+', 2, makeIntegerConstant(1), call);
    parseNode *tree = makeVariableOperator('=', 0, makeOperator(UMINUS, 1, sum));
    parseNode *statement = makeOperator(';', 2, tree, makeProcedureCall(3, 0));
    // makeVariableOperator accounts for two nodes and each of the other ten make calls for one,
    // while extending and appending leave the count as it is: 2 + 10 = 12.
    EXPECT_EQ(liveParseNodeCount(), start + 12);
    freeNode(statement);
    EXPECT_EQ(liveParseNodeCount(), start);
}

TEST_F(ParseNodes, AppendingArgumentsMakesANewNodeKeepingIdAndMask) {
    const long start = liveParseNodeCount();
    struct Case {
        nodeEnum kind;
        parseNode *(*make)(int32_t id, parseNode *arg);
        parseNode *(*append)(parseNode *call, parseNode *a, parseNode *b);
    };
    const Case cases[] = {
        {typeFnc, [](int32_t id, parseNode *a) { return makeFunctionCall(id, 1, a); },
         [](parseNode *c, parseNode *a, parseNode *b) {
             return appendFunctionArguments(c, 2, a, b);
         }},
        {typePgplot, [](int32_t id, parseNode *a) { return makeProcedureCall(id, 1, a); },
         [](parseNode *c, parseNode *a, parseNode *b) {
             return appendProcedureArguments(c, 2, a, b);
         }},
    };
    for (const Case &c : cases) {
        parseNode *first = makeIntegerConstant(10);
        parseNode *call = c.make(42, first);
        ASSERT_EQ(call->type, c.kind);
        EXPECT_EQ(call->call.optionMask, 0);
        // The builder leaves the mask 0, so it is set by hand: a 0x5 in the longer node can then
        // only have come from the old one.
        call->call.optionMask = 0x5;
        // This step frees the old call node, so call must not be used afterwards. The null counts
        // as an argument: 1 old plus 2 added gives nargs 3, with args[2] null.
        parseNode *longer = c.append(call, makeIntegerConstant(11), nullptr);
        ASSERT_NE(longer, nullptr);
        EXPECT_EQ(longer->type, c.kind);
        EXPECT_EQ(longer->call.id, 42);
        EXPECT_EQ(longer->call.optionMask, 0x5);
        ASSERT_EQ(longer->call.nargs, 3);
        EXPECT_EQ(longer->call.args[0], first); // the old argument, not a copy
        EXPECT_EQ(longer->call.args[1]->con.lvalue, 11);
        EXPECT_EQ(longer->call.args[2], nullptr);
        // The old node is gone: call node + two constants remain.
        EXPECT_EQ(liveParseNodeCount(), start + 3);
        freeNode(longer);
        EXPECT_EQ(liveParseNodeCount(), start);
    }
}

TEST_F(ParseNodes, ConstantsCarryProtectedTemporaries) {
    const long start = liveParseNodeCount();

    parseNode *i = makeIntegerConstant(-7);
    EXPECT_EQ(i->con.type, typeCon);
    EXPECT_EQ(i->con.lvalue, -7);
    parseNode *d = makeRealConstant(2.5);
    EXPECT_EQ(d->con.type, typeDbl);
    EXPECT_EQ(d->con.dvalue, 2.5);

    // The scanner's texts are malloc'ed; the builders free them (the leak
    // checker of the sanitizer build sees it otherwise).
    parseNode *s = makeStringConstant(strdup("hello"));
    ASSERT_EQ(s->con.type, typeStr);
    EXPECT_EQ(*s->con.svalue, "hello");
    EXPECT_EQ(s->con.ffvalue, nullptr);
    EXPECT_TRUE(isProtectedTemporary(s->con.svalue));

    parseNode *f = makeFitsFileConstant(strdup("image.fits"));
    ASSERT_EQ(f->con.type, typeFitsFile);
    EXPECT_EQ(*f->con.ffvalue, "image.fits");
    EXPECT_EQ(f->con.svalue, nullptr);
    EXPECT_TRUE(isProtectedTemporary(f->con.ffvalue));

    // The scanned number is a temporary without protection. The constant must hold a protected
    // copy, or the sweep below would take its value away.
    txComplex *scanned = newTempComplex(0.0, 1.5);
    parseNode *c = makeComplexConstant(scanned);
    ASSERT_EQ(c->con.type, typeCom);
    EXPECT_NE(c->con.cvalue, scanned);
    EXPECT_EQ(c->con.cvalue->imag(), 1.5);
    EXPECT_EQ(c->con.cvalue->real(), 0.0);
    EXPECT_TRUE(isProtectedTemporary(c->con.cvalue));
    EXPECT_FALSE(isProtectedTemporary(scanned));

    // The scanner's number goes with the next sweep, the constant's copy stays.
    const int32_t complexBefore = txComplex::liveCount();
    collectTemporaries();
    EXPECT_EQ(txComplex::liveCount(), complexBefore - 1);
    EXPECT_EQ(c->con.cvalue->imag(), 1.5);

    for (parseNode *n : {i, d, s, f, c}) freeNode(n);
    EXPECT_EQ(liveParseNodeCount(), start);
}

TEST_F(ParseNodes, ProtectTemporaryRefusesDuplicatesAndGrowsBy100) {
    // Starting from a size of 0 lets the first stored pointer show the growth step: one entry, 100
    // slots.
    initProtectedTemporaries(0);
    std::vector<int> objects(150);
    protectTemporary(&objects[0]);
    protectTemporary(&objects[0]);
    protectTemporary(nullptr);
    EXPECT_EQ(protectedTemporaryList().size(), 100u);
    int stored = 0;
    for (const void *p : protectedTemporaryList()) stored += p != nullptr;
    EXPECT_EQ(stored, 1);

    // objects[0] is already in the list, so this adds 149 entries to reach 150. The 101st makes
    // the list grow from 100 to 200 slots, and entries stay in the order of arrival.
    for (int &o : objects) protectTemporary(&o);
    EXPECT_EQ(protectedTemporaryList().size(), 200u);
    EXPECT_EQ(protectedTemporaryList()[149], &objects[149]);
    EXPECT_EQ(protectedTemporaryList()[150], nullptr);

    clearProtectedTemporaries();
    EXPECT_EQ(protectedTemporaryList().size(), 200u);
    EXPECT_FALSE(isProtectedTemporary(&objects[3]));
    // A freed slot is taken again first.
    protectTemporary(&objects[9]);
    EXPECT_EQ(protectedTemporaryList()[0], &objects[9]);
}

} // namespace
