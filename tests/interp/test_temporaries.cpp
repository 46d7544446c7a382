// The temporary pools, the sweep, unshared copies, value lists and the
// outside-holder registry.
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "davaveType.h"
#include "interp_fixture.h"
#include "txComplex.h"
#include "txString.h"
#include "txStringList.h"

namespace {

class Temporaries : public InterpState {};

TEST_F(Temporaries, ArraysLiveWhileARowHoldsThem) {
    const long start = Fits::liveFitsCount.load();
    const int32_t row = createVariable("a");
    Fits *f = makeArray(3, 1);
    storeVariable(row, fitsValue(f));
    collectTemporaries();
    EXPECT_EQ(Fits::liveFitsCount.load(), start + 1);
    EXPECT_EQ(f->r4data[2], 2.0f);

    // a = 5: the row still carries the old pointer, which is stale now.
    conValue five = variableRow(row);
    five.type = typeCon;
    five.lvalue = 5;
    storeVariable(row, five);
    EXPECT_TRUE(isReferenced(f));
    collectTemporaries();
    EXPECT_EQ(Fits::liveFitsCount.load(), start);
    EXPECT_EQ(variableRow(row).fvalue, nullptr);
    EXPECT_EQ(variableRow(row).lvalue, 5);
}

TEST_F(Temporaries, RegisteringTwiceAddsOnceAndFreesOnce) {
    const long start = Fits::liveFitsCount.load();
    Fits *f = makeArray(2, 2);
    registerTempFits(f);
    EXPECT_EQ(tempPoolUsed(poolFits), 1);
    // Pools keep their size from test to test: at least the first 10 slots.
    const int32_t slots = tempPoolSlots(poolFits);
    EXPECT_GE(slots, 10);
    EXPECT_EQ(slots % 10, 0);

    // Strings may sit in several slots; the sweep still deletes them once.
    txString *s = newTempStringFromChars("twice");
    registerTempString(s);
    EXPECT_EQ(tempPoolUsed(poolStrings), 2);

    collectTemporaries();
    EXPECT_EQ(Fits::liveFitsCount.load(), start);
    EXPECT_EQ(tempPoolUsed(poolFits), 0);
    EXPECT_EQ(tempPoolUsed(poolStrings), 0);
    EXPECT_EQ(tempPoolSlots(poolFits), slots); // pools keep their size
}

// Every way a held array stops being held, with nothing registered in
// between, lets the next sweep free it (the sweep must notice it although it
// skips its work when nothing changed).
TEST_F(Temporaries, EveryLostHoldIsNoticedByTheNextSweep) {
    struct Case {
        const char *what;
        std::function<void(int32_t row, Fits *array)> hold;
        std::function<void(int32_t row, Fits *array)> drop;
    };
    const auto holdInRow = [](int32_t row, Fits *f) { storeVariable(row, fitsValue(f)); };
    const Case cases[] = {
        {"a store of a number", holdInRow,
         [](int32_t row, Fits *) { storeVariable(row, intValue(5)); }},
        {"a write through variableRow", holdInRow,
         [](int32_t row, Fits *) { variableRow(row).type = typeDbl; }},
        {"a pointer nulled through variableRow", holdInRow,
         [](int32_t row, Fits *) { variableRow(row).fvalue = nullptr; }},
        {"the removal of the row and its reuse", holdInRow,
         [](int32_t row, Fits *) {
             removeVariable(row);
             EXPECT_EQ(createVariable("reuse"), row);
         }},
        {"the removal of locals",
         [](int32_t, Fits *f) { storeVariable(createVariable("local_"), fitsValue(f)); },
         [](int32_t, Fits *) { clearLocalVariables(); }},
        {"clearStalePointers", holdInRow,
         [](int32_t row, Fits *) {
             conValue v = peekVariableRow(row);
             v.type = typeCon;
             storeVariable(row, v);
             clearStalePointers();
         }},
        {"emptying the table", holdInRow, [](int32_t, Fits *) { initVariableTable(); }},
        {"emptying a grown table",
         [](int32_t, Fits *f) {
             for (int i = 0; i < 150; ++i) createVariable(txString("g") + txString::number(i));
             storeVariable(140, fitsValue(f));
         },
         [](int32_t, Fits *) { initVariableTable(); }},
        {"the end of protection", [](int32_t, Fits *f) { protectTemporary(f); },
         [](int32_t, Fits *) { clearProtectedTemporaries(); }},
        {"the end of protection by a new list", [](int32_t, Fits *f) { protectTemporary(f); },
         [](int32_t, Fits *) { initProtectedTemporaries(100); }},
        {"the release of an outside holder", [](int32_t, Fits *f) { holdPayload(f); },
         [](int32_t, Fits *f) { releasePayload(f); }},
    };
    for (const Case &c : cases) {
        reset();
        const long start = Fits::liveFitsCount.load();
        const int32_t row = createVariable("a");
        Fits *f = makeArray(2, 2);
        c.hold(row, f);
        collectTemporaries();
        collectTemporaries();
        ASSERT_EQ(Fits::liveFitsCount.load(), start + 1) << c.what;
        EXPECT_EQ(f->r4data[3], 3.0f) << c.what;
        c.drop(row, f);
        collectTemporaries();
        EXPECT_EQ(Fits::liveFitsCount.load(), start) << c.what;
        EXPECT_EQ(tempPoolUsed(poolFits), 0) << c.what;
    }
}

// Sweeps that have nothing to free keep every held object, and one object
// freed among several held ones leaves the others alone.
TEST_F(Temporaries, QuietSweepsKeepWhatIsHeld) {
    const long start = Fits::liveFitsCount.load();
    const int32_t a = createVariable("a");
    const int32_t b = createVariable("b");
    const int32_t n = createVariable("n");
    storeVariable(a, fitsValue(makeArray(3, 3)));
    storeVariable(b, fitsValue(makeArray(3, 3)));
    txString *text = newTempStringFromChars("kept");
    const int32_t s = createVariable("s");
    storeVariable(s, stringValue(text));
    collectTemporaries();
    // As a loop of number assignments does: rows change, nothing registers.
    for (int32_t pass = 0; pass < 100; ++pass) {
        storeVariable(n, intValue(pass));
        variableRow(a);
        collectTemporaries();
    }
    EXPECT_EQ(Fits::liveFitsCount.load(), start + 2);
    EXPECT_EQ(*text, "kept");
    storeVariable(b, intValue(0));
    collectTemporaries();
    EXPECT_EQ(Fits::liveFitsCount.load(), start + 1);
    EXPECT_EQ(peekVariableRow(a).fvalue->r4data[8], 8.0f);
    EXPECT_EQ(*peekVariableRow(s).svalue, "kept");
}

// A loop run inside a statement sweeps within a level: what the statement
// made before the loop began survives every pass, however many sweeps
// there are, in every pool and in nested levels; what a pass made and
// nothing holds goes with the pass; the first sweep outside the levels
// frees what they kept.
TEST_F(Temporaries, SweepsWithinALevelKeepWhatWasMadeBeforeIt) {
    const long start = Fits::liveFitsCount.load();
    const int32_t strings = tempPoolUsed(poolStrings);
    // The statement's operands so far: an array, a string (twice in its
    // pool), a complex number, a string list and a value list.
    Fits *operand = makeArray(3, 1);
    txString *text = newTempStringFromChars("left operand");
    registerTempString(text);
    txComplex *number = newTempComplex(1, 2);
    txStringList *names = newTempStringListOfSize(2);
    davaveTypeList *list = newTempList();
    EXPECT_EQ(sweepLevelDepth(), 0);
    {
        sweepLevel outerLoop;
        Fits *outerPass = nullptr;
        for (int pass = 0; pass < 3; ++pass) {
            // A pass's array: freed by the sweep at the end of the pass.
            outerPass = makeArray(2, 2);
            EXPECT_EQ(Fits::liveFitsCount.load(), start + 2);
            {
                sweepLevel innerLoop;
                EXPECT_EQ(sweepLevelDepth(), 2);
                for (int inner = 0; inner < 3; ++inner) {
                    newTempStringFromChars("inner pass");
                    collectTemporaries();
                    // The outer pass's array is older than this level.
                    EXPECT_EQ(outerPass->r4data[3], 3.0f);
                }
            }
            collectTemporaries();
        }
        EXPECT_EQ(Fits::liveFitsCount.load(), start + 1);
        EXPECT_EQ(operand->r4data[2], 2.0f);
        EXPECT_EQ(*text, "left operand");
        EXPECT_EQ(number->imag(), 2.0);
        EXPECT_EQ(names->size(), 2u);
        EXPECT_TRUE(list->empty());
        EXPECT_EQ(tempPoolUsed(poolStrings), strings + 2);
    }
    EXPECT_EQ(sweepLevelDepth(), 0);
    collectTemporaries();
    EXPECT_EQ(Fits::liveFitsCount.load(), start);
    EXPECT_EQ(tempPoolUsed(poolStrings), strings);
    EXPECT_EQ(tempPoolUsed(poolComplex), 0);
    EXPECT_EQ(tempPoolUsed(poolStringLists), 0);
    EXPECT_EQ(tempPoolUsed(poolLists), 0);
}

// The sweeps at the ends of loop passes in a table of several blocks of
// rows holding arrays: each pass frees exactly what nothing holds, whatever
// the pass did to the rows, the pools and the other holders, and keeps the
// rest intact; what the statement made before the loop outlives the passes.
TEST_F(Temporaries, PassSweepsFreeWhatNothingHoldsAmongManyRows) {
    const long start = Fits::liveFitsCount.load();
    // 250 rows, every fifth holding an array of its own (value = row).
    std::vector<int32_t> rows;
    for (int i = 0; i < 250; ++i)
        rows.push_back(createVariable(txString("v") + txString::number(i)));
    for (size_t i = 0; i < rows.size(); i += 5)
        storeVariable(rows[i], fitsValue(makeArray(2, 1, static_cast<float>(i))));
    const long held = start + 50;
    const auto rowsIntact = [&rows]() {
        for (size_t i = 0; i < rows.size(); i += 5) {
            const Fits *f = peekVariableRow(rows[i]).fvalue;
            if (!f || f->r4data[1] != static_cast<float>(i) + 1.0f) return false;
        }
        return true;
    };
    const int32_t a = createVariable("a");
    const int32_t b = createVariable("b");
    const int32_t far = rows[241];
    // What the statement around the loop made before it: an array, a string.
    Fits *operand = nullptr;
    txString *text = nullptr;
    std::vector<Fits *> outside;
    struct Case {
        const char *what;
        std::function<void(int pass)> pass; // what one pass does
        long kept;                          // arrays the passes leave, at most
    };
    const Case cases[] = {
        {"a = a new array", [&](int p) { storeVariable(a, fitsValue(makeArray(1, 1, p))); }, 1},
        {"an array no row takes", [&](int p) { makeArray(1, 1, p); }, 0},
        {"a = array, b = a, then a = number",
         [&](int p) {
             Fits *f = makeArray(1, 1, p);
             storeVariable(a, fitsValue(f));
             storeVariable(b, fitsValue(f));
             storeVariable(a, intValue(p));
         },
         1},
        {"b = a = array, then both numbers",
         [&](int p) {
             Fits *f = makeArray(1, 1, p);
             storeVariable(a, fitsValue(f));
             storeVariable(b, fitsValue(f));
             storeVariable(a, intValue(p));
             storeVariable(b, intValue(p));
         },
         0},
        {"a row of a later block takes the array",
         [&](int p) { storeVariable(far, fitsValue(makeArray(1, 1, p))); }, 1},
        {"an array held outside",
         [&](int p) {
             outside.push_back(makeArray(1, 1, p));
             holdPayload(outside.back());
         },
         3},
        {"an array protected", [&](int p) { protectTemporary(makeArray(1, 1, p)); }, 3},
        {"the statement's array and string registered again",
         [&](int) {
             registerTempFits(operand);
             registerTempString(text);
         },
         0},
        {"a row reached for writing before an inner loop, written after it",
         [&](int p) {
             conValue &row = variableRow(a);
             {
                 sweepLevel innerLoop;
                 makeArray(1, 1, p);
                 collectTemporaries();
             }
             row = fitsValue(makeArray(1, 1, p));
         },
         1},
    };
    for (const Case &c : cases) {
        const int32_t strings = tempPoolUsed(poolStrings);
        ASSERT_EQ(Fits::liveFitsCount.load(), held) << c.what;
        operand = makeArray(1, 1, 7.0f);
        text = newTempStringFromChars("operand");
        {
            sweepLevel loop;
            for (int pass = 0; pass < 3; ++pass) {
                c.pass(pass);
                collectTemporaries();
                EXPECT_EQ(Fits::liveFitsCount.load(), held + 1 + std::min<long>(c.kept, pass + 1))
                    << c.what << ", pass " << pass;
                EXPECT_TRUE(rowsIntact()) << c.what;
                EXPECT_EQ(operand->r4data[0], 7.0f) << c.what;
                EXPECT_EQ(*text, "operand") << c.what;
                if (peekVariableRow(a).type == typeFits) {
                    ASSERT_NE(peekVariableRow(a).fvalue, nullptr) << c.what;
                    EXPECT_EQ(peekVariableRow(a).fvalue->r4data[0], static_cast<float>(pass))
                        << c.what;
                }
            }
        }
        // Outside the loop what only the holders kept goes with them, and
        // the statement's own objects go.
        for (Fits *f : outside) releasePayload(f);
        outside.clear();
        initProtectedTemporaries(100);
        for (int32_t row : {a, b, far}) storeVariable(row, intValue(0));
        collectTemporaries();
        EXPECT_EQ(Fits::liveFitsCount.load(), held) << c.what;
        EXPECT_EQ(tempPoolUsed(poolStrings), strings) << c.what;
        EXPECT_TRUE(rowsIntact()) << c.what;
    }
}

TEST_F(Temporaries, PoolsGrowByTenAndReuseTheFirstFreeSlot) {
    std::vector<txComplex *> numbers;
    for (int i = 0; i < 11; ++i) numbers.push_back(newTempComplex(i, 0));
    EXPECT_EQ(tempPoolSlots(poolComplex), 20);
    freeTempComplex(numbers[3]);
    unregisterTempComplex(numbers[5]);
    EXPECT_EQ(tempPoolUsed(poolComplex), 9);
    // Taken out of the pool, numbers[5] is its owner's to free.
    delete numbers[5];
    txComplex *again = newTempComplex(1, 1);
    (void)again;
    EXPECT_EQ(tempPoolUsed(poolComplex), 10);
    EXPECT_EQ(tempPoolSlots(poolComplex), 20);
}

TEST_F(Temporaries, StringLiteralSurvivesSweepsUntilTheStatementEnds) {
    const int32_t before = tempPoolUsed(poolStrings);
    parseNode *literal = makeStringConstant(strdup("in a loop"));
    for (int pass = 0; pass < 3; ++pass) collectTemporaries();
    EXPECT_EQ(tempPoolUsed(poolStrings), before + 1);
    EXPECT_EQ(*literal->con.svalue, "in a loop");

    freeNode(literal);
    clearLocalVariables();
    collectTemporaries();
    EXPECT_EQ(tempPoolUsed(poolStrings), before);
}

TEST_F(Temporaries, LocalsAreFreedWithTheSweepAfterTheStatement) {
    const long start = Fits::liveFitsCount.load();
    const int32_t local = createVariable("x_2_");
    storeVariable(local, fitsValue(makeArray(4, 4)));
    const int32_t global = createVariable("keep");
    storeVariable(global, fitsValue(makeArray(4, 4)));
    collectTemporaries();
    EXPECT_EQ(Fits::liveFitsCount.load(), start + 2);
    clearLocalVariables();
    collectTemporaries();
    EXPECT_EQ(Fits::liveFitsCount.load(), start + 1);
}

TEST_F(Temporaries, WhatCountsAsAHolder) {
    const int32_t row = createVariable("s");
    txString *s = newTempStringFromChars("held");
    storeVariable(row, stringValue(s));
    EXPECT_TRUE(isReferenced(s));

    // A removed row keeps its pointers until the row is reused.
    removeVariable(row);
    EXPECT_TRUE(isReferenced(s));
    collectTemporaries();
    EXPECT_EQ(*s, "held");

    // A file name in ffvalue holds nothing.
    const int32_t file = createVariable("f");
    conValue name{};
    name.type = typeFitsFile;
    name.ffvalue = newTempStringFromChars("x.fits");
    storeVariable(file, name);
    EXPECT_FALSE(isReferenced(name.ffvalue));

    int outside = 0;
    EXPECT_FALSE(isReferenced(&outside));
    holdPayload(&outside);
    EXPECT_TRUE(isReferenced(&outside));
    releasePayload(&outside);
    EXPECT_FALSE(isReferenced(&outside));
    EXPECT_FALSE(isReferenced(nullptr));
}

// The look-up scans only the rows ever written; a row of a later block
// written in any way (created and stored, written through variableRow,
// stored without a creation) holds its payload, also while a compiled
// frame releases its temporaries.
TEST_F(Temporaries, RowsOfLaterBlocksHoldTheirPayloads) {
    std::vector<int32_t> rows;
    for (int i = 0; i < 2 * variableBlockRows + 10; ++i)
        rows.push_back(createVariable("v" + std::to_string(i)));
    ASSERT_GT(variableSlotCount(), 2 * variableBlockRows);
    const std::function<void(int32_t, const conValue &)> writers[] = {
        [](int32_t row, const conValue &v) { variableRow(row) = v; },
        [](int32_t row, const conValue &v) { storeVariable(row, v); },
    };
    size_t next = rows.size();
    for (const auto &write : writers) {
        Fits *f = makeArray(2, 1);
        write(rows[--next], fitsValue(f));
        EXPECT_TRUE(isReferenced(f));
        davaveType local;
        davaveType *const frameValues[] = {&local};
        pushCompiledFrame(frameValues, 1);
        Fits *temporary = newTempFits();
        write(rows[--next], fitsValue(temporary));
        const long live = Fits::liveFitsCount.load();
        releaseFrameTemporaries();
        popCompiledFrame();
        EXPECT_EQ(Fits::liveFitsCount.load(), live);
        EXPECT_TRUE(isReferenced(temporary));
        collectTemporaries();
        EXPECT_EQ(Fits::liveFitsCount.load(), live);
        EXPECT_EQ(f->r4data[1], 1.0f);
    }
    // A row beyond those created, stored directly.
    const int32_t unnamed = variableSlotCount() - 1;
    Fits *g = makeArray(2, 1);
    storeVariable(unnamed, fitsValue(g));
    EXPECT_TRUE(isReferenced(g));
}

TEST_F(Temporaries, CopyValueUnsharedCopiesOnlyHeldPayloads) {
    // A held string gives a new object; changing it leaves the variable alone.
    const int32_t row = createVariable("text");
    storeVariable(row, stringValue(newTempStringFromChars("original")));
    conValue copy{};
    ASSERT_TRUE(copyValueUnshared(variableRow(row), copy));
    ASSERT_EQ(copy.type, typeStr);
    EXPECT_NE(copy.svalue, variableRow(row).svalue);
    *copy.svalue += " changed";
    EXPECT_EQ(*variableRow(row).svalue, "original");

    // A temporary is shared.
    conValue temp = stringValue(newTempStringFromChars("temporary"));
    conValue shared{};
    ASSERT_TRUE(copyValueUnshared(temp, shared));
    EXPECT_EQ(shared.svalue, temp.svalue);

    // A held array gives an independent array of equal type, shape and values.
    const int32_t arr = createVariable("arr");
    Fits *held = makeArray(3, 2, 10.0f);
    storeVariable(arr, fitsValue(held));
    conValue arrayCopy{};
    ASSERT_TRUE(copyValueUnshared(variableRow(arr), arrayCopy));
    ASSERT_EQ(arrayCopy.type, typeFits);
    ASSERT_NE(arrayCopy.fvalue, held);
    EXPECT_EQ(arrayCopy.fvalue->bitpix, held->bitpix);
    EXPECT_EQ(arrayCopy.fvalue->naxis[0], 2);
    EXPECT_EQ(arrayCopy.fvalue->naxis[1], 3);
    EXPECT_EQ(arrayCopy.fvalue->naxis[2], 2);
    for (txint64 i = 0; i < held->elementCount; ++i)
        EXPECT_EQ(arrayCopy.fvalue->r4data[i], held->r4data[i]);
    arrayCopy.fvalue->r4data[0] = -1.0f;
    EXPECT_EQ(held->r4data[0], 10.0f);

    // The other held kinds are copied too; numbers are just values.
    const int32_t z = createVariable("z");
    conValue complex{};
    complex.type = typeCom;
    complex.cvalue = newTempComplex(1, 2);
    storeVariable(z, complex);
    conValue complexCopy{};
    ASSERT_TRUE(copyValueUnshared(variableRow(z), complexCopy));
    EXPECT_NE(complexCopy.cvalue, complex.cvalue);
    EXPECT_EQ(complexCopy.cvalue->imag(), 2.0);

    conValue number = intValue(17);
    conValue numberCopy{};
    ASSERT_TRUE(copyValueUnshared(number, numberCopy));
    EXPECT_EQ(numberCopy.type, typeCon);
    EXPECT_EQ(numberCopy.lvalue, 17);

    // Every copy is a temporary: one sweep after the statement takes them.
    const long live = Fits::liveFitsCount.load();
    clearLocalVariables();
    collectTemporaries();
    EXPECT_EQ(Fits::liveFitsCount.load(), live - 1);
}

TEST_F(Temporaries, FreeTempListFreesEveryPayloadAndNestedLists) {
    const long fitsStart = Fits::liveFitsCount.load();
    const int32_t complexStart = txComplex::liveCount();

    auto element = [](nodeEnum type) {
        davaveType *v = new davaveType();
        v->type = type;
        return v;
    };
    davaveTypeList *list = newTempList();
    davaveType *a = element(typeFits);
    a->fvalue = new Fits();
    ASSERT_TRUE(a->fvalue->create(5, 5, Fits::R8));
    list->push_back(a);
    davaveType *s = element(typeStr);
    s->svalue = new txString("text");
    list->push_back(s);
    davaveType *c = element(typeCom);
    c->cvalue = new txComplex(3, 4);
    list->push_back(c);
    davaveType *l = element(typeStrarr);
    l->arrvalue = new txStringList();
    l->arrvalue->append("one");
    list->push_back(l);
    davaveType *n = element(typeTxArr);
    n->txarrvalue = new davaveTypeList();
    davaveType *inner = element(typeFits);
    inner->fvalue = new Fits();
    n->txarrvalue->push_back(inner);
    list->push_back(n);
    davaveType *k = element(typeCon);
    k->lvalue = 1;
    list->push_back(k);

    EXPECT_EQ(Fits::liveFitsCount.load(), fitsStart + 2);
    EXPECT_EQ(txComplex::liveCount(), complexStart + 1);
    freeTempList(list);
    EXPECT_EQ(Fits::liveFitsCount.load(), fitsStart);
    EXPECT_EQ(txComplex::liveCount(), complexStart);
    EXPECT_EQ(tempPoolUsed(poolLists), 0);
}

TEST_F(Temporaries, ListsInRowsSurviveAndCopiesAreDeep) {
    const long fitsStart = Fits::liveFitsCount.load();
    davaveTypeList *list = newTempList();
    davaveType *a = new davaveType();
    a->type = typeFits;
    a->fvalue = new Fits();
    ASSERT_TRUE(a->fvalue->create(2, 1, Fits::R4));
    a->fvalue->r4data[1] = 7.0f;
    list->push_back(a);
    // A value that cannot be copied is dropped by the copy.
    list->push_back(new davaveType());
    davaveType *text = new davaveType();
    text->type = typeStr;
    text->svalue = new txString("kept");
    list->push_back(text);

    const int32_t row = createVariable("lst");
    conValue v{};
    v.type = typeTxArr;
    v.txarrvalue = list;
    storeVariable(row, v);
    collectTemporaries();
    EXPECT_EQ(tempPoolUsed(poolLists), 1);

    conValue copy{};
    ASSERT_TRUE(copyValueUnshared(variableRow(row), copy));
    ASSERT_NE(copy.txarrvalue, list);
    ASSERT_EQ(copy.txarrvalue->size(), 2u);
    EXPECT_NE((*copy.txarrvalue)[0]->fvalue, a->fvalue);
    EXPECT_EQ((*copy.txarrvalue)[0]->fvalue->r4data[1], 7.0f);
    EXPECT_EQ(*(*copy.txarrvalue)[1]->svalue, "kept");
    EXPECT_NE((*copy.txarrvalue)[1]->svalue, text->svalue);
    EXPECT_EQ(Fits::liveFitsCount.load(), fitsStart + 2);

    // The copy goes with the next sweep, the variable's list with the row.
    collectTemporaries();
    EXPECT_EQ(Fits::liveFitsCount.load(), fitsStart + 1);
    storeVariable(row, intValue(0));
    collectTemporaries();
    EXPECT_EQ(Fits::liveFitsCount.load(), fitsStart);
    EXPECT_EQ(tempPoolUsed(poolLists), 0);
}

TEST_F(Temporaries, DeepCopy) {
    davaveType unknown;
    davaveType target;
    target.type = typeCon;
    EXPECT_FALSE(target.deep_copy(unknown));
    EXPECT_EQ(target.type, typeUnknown);

    davaveType node;
    node.type = typeOpr; // a node kind is no value
    EXPECT_FALSE(target.deep_copy(node));

    davaveType real;
    real.type = typeDbl;
    real.dvalue = 2.5;
    ASSERT_TRUE(target.deep_copy(real));
    EXPECT_EQ(target.dvalue, 2.5);

    txStringList names;
    names.append("a");
    names.append("b");
    names.setFileName("table.fits");
    names.setColumnName("NAME");
    davaveType strarr;
    strarr.type = typeStrarr;
    strarr.arrvalue = &names;
    ASSERT_TRUE(target.deep_copy(strarr));
    ASSERT_NE(target.arrvalue, &names);
    EXPECT_EQ(target.arrvalue->count(), 2);
    EXPECT_STREQ(target.arrvalue->getFileName(), "table.fits");
    EXPECT_STREQ(target.arrvalue->getColumnName(), "NAME");
    delete target.arrvalue;

    // Copying a value into itself still gives a new payload.
    txString original("self");
    davaveType self;
    self.type = typeStr;
    self.svalue = &original;
    ASSERT_TRUE(self.deep_copy(self));
    ASSERT_NE(self.svalue, &original);
    EXPECT_EQ(*self.svalue, "self");
    delete self.svalue;

    // A missing payload cannot be copied.
    davaveType broken;
    broken.type = typeFits;
    EXPECT_FALSE(target.deep_copy(broken));
    EXPECT_EQ(target.type, typeUnknown);
}

// A display buffer keeps showing an array that its variable no longer holds
// while a loop replaces the variable's value on every pass.
TEST_F(Temporaries, OutsideHolderKeepsTheShownArrayAlive) {
    const long start = Fits::liveFitsCount.load();
    const int32_t row = createVariable("buffer2");
    Fits *shown = makeArray(8, 8, 100.0f);
    storeVariable(row, fitsValue(shown));
    holdPayload(shown);
    holdPayload(shown); // two holds need two releases

    for (int pass = 0; pass < 1000; ++pass) {
        storeVariable(row, fitsValue(makeArray(8, 8, static_cast<float>(pass))));
        collectTemporaries();
    }
    for (txint64 i = 0; i < shown->elementCount; ++i) ASSERT_EQ(shown->r4data[i], 100.0f + i);
    EXPECT_EQ(Fits::liveFitsCount.load(), start + 2);

    releasePayload(shown);
    collectTemporaries();
    EXPECT_EQ(Fits::liveFitsCount.load(), start + 2);
    releasePayload(shown);
    collectTemporaries();
    EXPECT_EQ(Fits::liveFitsCount.load(), start + 1);
    // A release without a hold changes nothing.
    releasePayload(shown);
}

} // namespace
