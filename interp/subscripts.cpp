// Subscripts: the bounds written in square brackets, the read of a part of
// a value (SUBSET) and the statements that change a part of a variable in
// place (SUBSETASSIGN, SUBSETPLUSASSIGN .. SUBSETDIVIDEASSIGN,
// SUBSETINCREMENT, SUBSETDECREMENT).
//
// Reads never change what they read and take no lock. Every in-place change
// of a variable's array, string, string array or list is made under the
// write side of the data lock, taken for the change alone; the variable is
// announced after the lock is released, because the viewer takes the read
// side while it handles the announcement.
#include "subscripts.h"


#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

#include "Fits.h"
#include "davaveTokens.h"
#include "davaveType.h"
#include "davave_thread.h"
#include "evaluator.h"
#include "reindex.h"
#include "temporaries.h"
#include "txComplex.h"
#include "txOutput.h"
#include "txString.h"
#include "txStringList.h"
#include "variables.h"

// Position of the first element as the user writes it. readNumber and assignNumber compare with it
// directly. The other bounds, except those of list members and of += on string arrays, get
// baseShift() added, and code below the shift counts from 1.
int32_t indexBase = 1;

namespace {

// ---- Records and nodes ---------------------------------------------------------

conValue &failed(conValue &result) { return result = makeFailedValue(); }

// The record starts as integer 0, so a node that writes nothing into it gives 0 rather than an
// uninitialised value.
conValue evaluate(parseNode *node) {
    conValue v = makeIntegerValue(0);
    executeNode(v, node);
    return v;
}

// Gives null for a null node, a node that is no operator and an operand beyond nops, so that
// rangeOf and targetVariable can look at the result without testing the node first.
parseNode *operandOf(parseNode *node, int i) {
    return node && node->type == typeOpr && i < node->opr.nops ? node->opr.op[i] : nullptr;
}

// The bracket list of a subscript node, or null.
parseNode *rangeOf(parseNode *node) {
    // The operands of a subscript node have fixed places: 0 is the value or variable, 1 the
    // bracket list and 2 the expression assigned by the forms that have one.
    parseNode *range = operandOf(node, 1);
    return range && range->type == typeRng ? range : nullptr;
}

// Entries count lower and upper bounds separately, with null for one left out, so one axis is two
// entries. A missing bracket list counts 0, which subscriptValue refuses.
int entryCount(const parseNode *range) { return range ? range->rng.nitems : 0; }

// Entry i of the bracket list; null when it is empty or beyond the list.
parseNode *entry(const parseNode *range, int i) {
    return range && i >= 0 && i < range->rng.nitems ? range->rng.items[i] : nullptr;
}

// The variable row named by the first operand, or -1.
int32_t targetVariable(parseNode *node) {
    // The id is held against variableSlotCount() because callers pass it straight to variableRow.
    // A target that is not a plain variable gives -1, on which the statement fails without a
    // message from here.
    parseNode *id = operandOf(node, 0);
    if (!id || id->type != typeId || id->id < 0 || id->id >= variableSlotCount()) return -1;
    return id->id;
}

// The variable's name in messages, as the user wrote it.
txString nameOf(int32_t index) { return userVariableName(variableName(index)); }

// ---- Bounds ---------------------------------------------------------------------

// Reals are truncated toward zero, except in the general rule of the array
// read, which rounds to the nearest integer, halves away from zero (after
// the base shift).
enum class realRule { truncate, round };

// A bound of kind other came from a value that cannot address anything, such as a string or an
// array value without an array. toBound prints nothing for it; the callers choose the message.
enum class boundKind { number, indexArray, other };

// A bound does not own its index array, which belongs to the value it was evaluated from. For an
// index array the value field stays 0, and readArray's range tests rely on that.
struct bound {
    boundKind kind = boundKind::other;
    int32_t value = 0;       // number: the bound after the shift
    Fits *indices = nullptr; // indexArray: 1-based flat positions
};

bound numberBound(int32_t value) {
    bound b;
    b.kind = boundKind::number;
    b.value = value;
    return b;
}

// Truncation comes before the shift and rounding after it, and the order matters. With a shift of
// 1, -0.5 truncates to 0 and becomes 1, while truncating 0.5 would give 0. When rounding, -0.5 + 1
// = 0.5 gives 1, while rounding -0.5 first would give -1 and then 0.
bound toBound(const conValue &v, realRule rule, double shift) {
    bound b;
    switch (v.type) {
    case typeCon:
        // The shift is a double, so the sum is formed as a real and cannot overflow the 32-bit
        // integer before pinToInt32 sees it.
        b = numberBound(pinToInt32(static_cast<double>(v.lvalue) + shift));
        break;
    case typeDbl:
        b = numberBound(pinToInt32(rule == realRule::truncate ? std::trunc(v.dvalue) + shift
                                                              : std::round(v.dvalue + shift)));
        break;
    case typeFits:
        // An array value with a null pointer stays kind other, so code that finds indexArray may
        // dereference indices.
        if (v.fvalue) {
            b.kind = boundKind::indexArray;
            b.indices = v.fvalue;
        }
        break;
    default:
        break;
    }
    return b;
}

bound evaluateBound(parseNode *item, realRule rule, double shift) {
    return toBound(evaluate(item), rule, shift);
}

// The whole extent of an empty pair.
int32_t wholeExtent(const conValue &value, int pair, int pairs) {
    // The starting 1 is what a number keeps, since it has no case below: the whole of a number is
    // its one element, which lets x[*] = 5 pass the test in assignNumber.
    txint64 n = 1;
    switch (value.type) {
    case typeFits:
        // One pair addresses the array flat, so a 10 by 20 array has extent 200. With two pairs,
        // pair 1 gives naxis[2], here 20; the + 1 skips naxis[0], which holds the number of axes.
        if (!value.fvalue)
            n = 0;
        else if (pairs == 1)
            n = value.fvalue->elementCount;
        else
            n = pair < 3 ? value.fvalue->naxis[pair + 1] : 0;
        break;
    case typeStr:
        n = value.svalue ? static_cast<txint64>(value.svalue->size()) : 0;
        break;
    case typeStrarr:
        n = value.arrvalue ? value.arrvalue->count() : 0;
        break;
    case typeTxArr:
        n = value.txarrvalue ? static_cast<txint64>(value.txarrvalue->size()) : 0;
        break;
    default:
        break;
    }
    // Element counts are 64-bit while bounds are 32-bit, hence the conversion on the way out.
    return pinToInt32(n);
}

// ---- Element values ---------------------------------------------------------------

// One element as a number: its value as a real (scaled), or for complex
// data a complex number when the imaginary part is not negligible.
conValue &elementValue(conValue &result, const Fits &f, txint64 index) {
    // The index is 0-based and is not checked here, so callers test the position first. The limit
    // on the imaginary part is absolute: 3 + 1e-12i comes back as the real 3, and an imaginary
    // part of exactly 1e-10 still gives a complex number.
    if (f.bitpix == Fits::C16) {
        const txComplex &z = f.cdata[index];
        if (std::fabs(z.imag()) >= 1e-10)
            return result = makeComplexValue(newTempComplex(z.real(), z.imag()));
        return result = makeRealValue(z.real());
    }
    return result = makeRealValue(f.valueAt(index));
}

// ---- The read ---------------------------------------------------------------------

conValue &readFileBox(conValue &result, const conValue &value, const parseNode *range) {
    // Rounds up, so that a last lower bound without its partner still makes a pair: three entries
    // are two pairs.
    const int pairs = (entryCount(range) + 1) / 2;
    if (pairs > 3) {
        yyerror("Too many arguments to access subset of fits array");
        return failed(result);
    }
    // (0, 0) is the whole axis for the reader.
    int box[6] = {0, 0, 0, 0, 0, 0};
    // An empty pair is skipped and keeps its zeros. A lone lower bound is repeated as the upper
    // one, so 5 reads 5 to 5, and a lone upper bound starts at 1.
    for (int k = 0; k < pairs; ++k) {
        parseNode *lo = entry(range, 2 * k), *hi = entry(range, 2 * k + 1);
        if (!lo && !hi) continue;
        bound lower = lo ? evaluateBound(lo, realRule::truncate, baseShift()) : numberBound(1);
        bound upper = hi ? evaluateBound(hi, realRule::truncate, baseShift()) : lower;
        if (lower.kind != boundKind::number || upper.kind != boundKind::number) {
            yyerror("Wrong arg type to access single elements");
            return failed(result);
        }
        // A written position before the first would otherwise reach the
        // reader as its whole-axis marker.
        if (lower.value < 1 || upper.value < 1) {
            yyerror("Value out of range");
            return failed(result);
        }
        box[2 * k] = lower.value;
        box[2 * k + 1] = upper.value;
    }
    // The temporary is made before the read because ReadFits fills it in place. A value without a
    // file name takes the same way out as a failed read, and both hand the unused array to
    // freeTempFits.
    Fits *f = newTempFits();
    if (!value.ffvalue ||
        !f->ReadFits(value.ffvalue->c_str(), box[0], box[1], box[2], box[3], box[4], box[5])) {
        freeTempFits(f);
        return failed(result);
    }
    return result = makeFitsValue(f);
}

// Gives a new temporary string in every successful case, so the result can be changed without
// touching the value read. With a shift of 0, bounds 2 and 4 of "abcdef" take 3 characters from
// offset 1: "bcd".
conValue &readString(conValue &result, const conValue &value, const parseNode *range) {
    if (entryCount(range) != 2) {
        yyerror("Wrong number of arguments to access substring");
        return failed(result);
    }
    static const txString empty;
    const txString &s = value.svalue ? *value.svalue : empty;
    parseNode *lo = entry(range, 0), *hi = entry(range, 1);
    if (!lo && !hi) return result = makeStringValue(newTempStringCopy(s));
    // An absent lower bound is the written 0.
    const bound lower = lo ? evaluateBound(lo, realRule::truncate, baseShift())
                           : numberBound(pinToInt32(baseShift()));
    // reindexString works in place, so it is given a copy. Its positions count from 1 without the
    // base shift, and it refuses an index array with more elements than the string has characters.
    // It prints its own message.
    if (lower.kind == boundKind::indexArray) {
        txString *copy = newTempStringCopy(s);
        if (!reindexString(*copy, *lower.indices)) return failed(result);
        return result = makeStringValue(copy);
    }
    const bound upper = hi ? evaluateBound(hi, realRule::truncate, baseShift()) : lower;
    if (lower.kind != boundKind::number || upper.kind != boundKind::number) {
        yyerror("Wrong arg type to access single elements");
        return failed(result);
    }
    const txint64 length = static_cast<txint64>(s.size());
    // These tests also keep the unsigned casts below valid: the offset is at least 0 and the count
    // at least 1. An empty string refuses any position. An absent lower bound equals the shift, so
    // it passes with a shift of 1 and is refused with a shift of 0.
    if (lower.value < 1 || lower.value > upper.value || upper.value > length) {
        yyerror("Value out of range");
        return failed(result);
    }
    txString *part = newTempString();
    part->assign(s, static_cast<size_t>(lower.value - 1),
                 static_cast<size_t>(upper.value - lower.value + 1));
    return result = makeStringValue(part);
}

// The type of the result depends on the bounds: one position gives a string, several give a string
// array, and an empty pair or an index array gives a string array whatever its length.
conValue &readStringArray(conValue &result, const conValue &value, const parseNode *range) {
    if (entryCount(range) != 2 || !value.arrvalue) {
        yyerror("Wrong number of arguments to access substring");
        return failed(result);
    }
    const txStringList &list = *value.arrvalue;
    parseNode *lo = entry(range, 0), *hi = entry(range, 1);
    if (!lo && !hi) return result = makeStringListValue(newTempStringListCopy(list));
    const bound lower = lo ? evaluateBound(lo, realRule::truncate, baseShift()) : numberBound(1);
    if (lower.kind == boundKind::indexArray) {
        // The reordering is done on a copy, since it works in place. It also empties the file and
        // column names of the list it is given, which must not happen to the variable's own list.
        txStringList *copy = newTempStringListCopy(list);
        if (!reindexStringArray(*copy, *lower.indices)) return failed(result);
        return result = makeStringListValue(copy);
    }
    const bound upper = hi ? evaluateBound(hi, realRule::truncate, baseShift()) : lower;
    if (lower.kind != boundKind::number || upper.kind != boundKind::number) {
        yyerror("Wrong arg type to access single elements");
        return failed(result);
    }
    if (lower.value < 1 || lower.value > upper.value || upper.value > list.count()) {
        yyerror("Value out of range");
        return failed(result);
    }
    // Equal bounds written out count as one position too, so 2 to 2 gives a string and not a list
    // of one.
    if (lower.value == upper.value)
        return result =
                   makeStringValue(newTempStringCopy(list[static_cast<size_t>(lower.value - 1)]));
    txStringList *part = newTempStringList();
    // The end iterator is exclusive, so the upper bound needs no - 1: bounds 2 to 4 copy the
    // members at offsets 1, 2 and 3.
    part->assign(list.begin() + (lower.value - 1), list.begin() + upper.value);
    return result = makeStringListValue(part);
}

conValue &readListMember(conValue &result, const conValue &value, const parseNode *range) {
    parseNode *lo = entry(range, 0);
    // A member is addressed by exactly one position. The bracket list still has two entries, the
    // second of them empty, so ranges and an empty pair are refused here.
    if (entryCount(range) != 2 || !lo || entry(range, 1)) {
        yyerror("Wrong number of arguments to access member of FITS list");
        return failed(result);
    }
    // Members count from 0 in both notations.
    const bound position = evaluateBound(lo, realRule::truncate, 0.0);
    if (position.kind != boundKind::number) {
        yyerror("Wrong arg type to access single elements");
        return failed(result);
    }
    const davaveTypeList *list = value.txarrvalue;
    if (!list || position.value < 0 || static_cast<size_t>(position.value) >= list->size()) {
        yyerror("Value out of range");
        return failed(result);
    }
    const davaveType *member = (*list)[static_cast<size_t>(position.value)];
    // The member is copied with its payload because the list keeps its own. Registering the copy
    // lets the sweep of temporaries free it once nothing holds it. An empty slot in the list fails
    // without a message.
    davaveType copy;
    if (!member || !copy.deep_copy(*member)) return failed(result);
    registerTempPayload(copy);
    return result = copy.toConValue();
}

// A number behaves like an array of one element: an empty pair or the first position gives the
// number itself, and anything else is refused.
conValue &readNumber(conValue &result, const conValue &value, const parseNode *range) {
    if (entryCount(range) != 2) {
        yyerror("Wrong number of arguments to access single number");
        return failed(result);
    }
    parseNode *lo = entry(range, 0), *hi = entry(range, 1);
    if (!lo && !hi) return result = value;
    // Only the index base itself, as written, addresses the number.
    const auto atBase = [](parseNode *item) {
        // The shift is 0 because the comparison is with indexBase as the user writes it. Reals are
        // truncated first, so with an index base of 1 the bound 1.9 also addresses the number.
        const bound b = evaluateBound(item, realRule::truncate, 0.0);
        return b.kind == boundKind::number && b.value == indexBase;
    };
    if (!lo || !atBase(lo) || (hi && !atBase(hi))) {
        yyerror("Wrong number of arguments to access single number");
        return failed(result);
    }
    return result = value;
}

// One pair is tried first as a whole copy, a flat position or an index array. What is left goes
// through the general rule, which needs one pair for every axis and ends in a single element or a
// new temporary array.
conValue &readArray(conValue &result, const conValue &value, const parseNode *range) {
    const Fits *f = value.fvalue;
    if (!f) {
        yyerror("Wrong arg type to access subset");
        return failed(result);
    }
    const int n = entryCount(range);
    // The limit of 6 protects the fixed arrays below. The second limit allows two entries per
    // axis, so four for an image of two axes.
    if (n > 6 || n > 2 * f->naxis[0]) {
        yyerror("Too many arguments to access subset of fits array");
        return failed(result);
    }
    // Each written entry is evaluated once; the rules below read the values.
    conValue written[6];
    bool present[6] = {false, false, false, false, false, false};
    for (int i = 0; i < n; ++i) {
        if (parseNode *item = entry(range, i)) {
            written[i] = evaluate(item);
            present[i] = true;
        }
    }

    // A pair with both bounds, or with only the upper one, is not handled in this block. On a
    // one-axis array it goes on as a range; on an array of more axes it ends at the message about
    // the number of axes.
    if (n == 2) {
        if (!present[0] && !present[1]) {
            conValue own = value;
            // The result goes through copyValueUnshared instead of being returned as it stands, so
            // that it does not hand out the variable's own array.
            if (!copyValueUnshared(value, own)) return failed(result);
            return result = own;
        }
        if (present[0] && !present[1]) {
            const bound b = toBound(written[0], realRule::truncate, baseShift());
            // Flat positions run through the whole array whatever its axes: with a shift of 0,
            // position 25 of a 10 by 20 array is element index 24. Reals are truncated here, so
            // 2.9 is position 2, while in a box it would be 3.
            if (b.kind == boundKind::number) {
                // A position in storage order.
                if (b.value < 1 || b.value > f->elementCount) {
                    tx_output("Index out of range\n");
                    return failed(result);
                }
                return elementValue(result, *f, b.value - 1);
            }
            if (b.kind == boundKind::indexArray) {
                Fits *out = newTempFits();
                if (!f->extractRange(*out, *b.indices)) {
                    freeTempFits(out);
                    return failed(result);
                }
                return result = makeFitsValue(out);
            }
        }
    }

    // The general rule: one pair per axis, reals rounded.
    const int pairs = (n + 1) / 2;
    // From here on pairs equals the number of axes and is at most 3, which is what the arrays of
    // bounds are sized for.
    if (pairs != f->naxis[0]) {
        yyerror("Wrong number of axes");
        return failed(result);
    }
    bound lower[3], upper[3];
    for (int k = 0; k < pairs; ++k) {
        const int i = 2 * k;
        // The defaults follow from what was written. On a 10 by 20 array, 3 for the first axis and
        // an empty second pair give 3 to 3 and 1 to 20. A lone upper bound gets 1 as its lower
        // one.
        lower[k] = present[i] ? toBound(written[i], realRule::round, baseShift()) : numberBound(1);
        if (present[i + 1])
            upper[k] = toBound(written[i + 1], realRule::round, baseShift());
        else if (present[i])
            upper[k] = lower[k];
        else
            upper[k] = numberBound(pinToInt32(f->axisLength(k + 1)));
        // Only numbers are tested for being below 1. Index arrays pass here and are judged as
        // whole axes in the next loop.
        for (const bound *b : {&lower[k], &upper[k]}) {
            if (b->kind == boundKind::other) {
                yyerror("Wrong arg type to access single elements");
                return failed(result);
            }
            if (b->kind == boundKind::number && b->value < 1) {
                yyerror("Value out of range");
                return failed(result);
            }
        }
    }
    // An axis taken by an index array: the array alone as its lower bound.
    int indexedAxis = -1, indexedCount = 0;
    for (int k = 0; k < pairs; ++k) {
        const bool lowerIndexed = lower[k].kind == boundKind::indexArray;
        const bool upperIndexed = upper[k].kind == boundKind::indexArray;
        if (!lowerIndexed && !upperIndexed) continue;
        // The test looks at whether an upper bound was written, not at its kind: a lone index
        // array has been copied into upper[k], so upperIndexed is true for the permitted form as
        // well.
        if (!lowerIndexed || present[2 * k + 1]) {
            yyerror("Cannot extract a range this way");
            return failed(result);
        }
        indexedAxis = k;
        ++indexedCount;
    }
    // With two indexed axes, indexedAxis names the last one. The other has 0 in both value fields,
    // passes both comparisons here and is refused by the count after the loop.
    for (int k = 0; k < pairs; ++k) {
        if (k == indexedAxis) continue;
        if (lower[k].value > upper[k].value) {
            yyerror("invalid range");
            return failed(result);
        }
        if (upper[k].value > f->axisLength(k + 1)) {
            yyerror("Value out of range");
            return failed(result);
        }
    }
    if (indexedCount > 1) {
        yyerror("Cannot extract a range this way");
        return failed(result);
    }

    // Axes the array does not have stay at 1 to 1, so an image of two axes is addressed as its
    // first plane.
    int box[6] = {1, 1, 1, 1, 1, 1};
    bool single = true;
    for (int k = 0; k < pairs; ++k) {
        if (k == indexedAxis) {
            // The indexed axis goes to extractSubArray as -1, -1. Its elements are picked
            // afterwards, when reindex is applied to the extracted array. It is left out of
            // single, which then speaks for the other axes alone.
            box[2 * k] = box[2 * k + 1] = -1;
            continue;
        }
        box[2 * k] = lower[k].value;
        box[2 * k + 1] = upper[k].value;
        single = single && lower[k].value == upper[k].value;
    }
    if (indexedAxis < 0 && single)
        return elementValue(result, *f, f->pixelIndex1(box[0], box[2], box[4]));
    // Beside an indexed axis the others must be fixed at one position, so that the extracted part
    // is a line that reindex can pick from. An index array for x goes with y = 3 but not with y
    // from 3 to 5.
    if (indexedAxis >= 0 && !single) {
        yyerror("Cannot extract a range this way");
        return failed(result);
    }
    Fits *out = newTempFits();
    // The order of the two calls matters: reindex works on what the extraction has put into out,
    // and is skipped when that failed. Either failure frees out.
    if (!f->extractSubArray(*out, box[0], box[1], box[2], box[3], box[4], box[5]) ||
        (indexedAxis >= 0 && !out->reindex(*lower[indexedAxis].indices))) {
        freeTempFits(out);
        return failed(result);
    }
    return result = makeFitsValue(out);
}

// The value comes from an arbitrary expression, not just a variable, and is evaluated before any
// bound. Each reader evaluates its own bounds, since the rules for rounding, shift and defaults
// differ by type.
conValue &readSubset(conValue &result, parseNode *node) {
    const conValue value = evaluate(operandOf(node, 0));
    const parseNode *range = rangeOf(node);
    if (!range) {
        yyerror("Wrong arg type to access subset");
        return failed(result);
    }
    switch (value.type) {
    // A file value is not loaded first: the box goes to the reader, which takes that part straight
    // from the file.
    case typeFitsFile:
        return readFileBox(result, value, range);
    case typeStr:
        return readString(result, value, range);
    case typeStrarr:
        return readStringArray(result, value, range);
    case typeTxArr:
        return readListMember(result, value, range);
    case typeCon:
    case typeDbl:
    case typeCom:
        return readNumber(result, value, range);
    case typeFits:
        return readArray(result, value, range);
    default:
        yyerror("Wrong arg type to access subset");
        return failed(result);
    }
}

// ---- Assignment to a subset -------------------------------------------------------

bool isIndexArray(const std::vector<conValue> &bounds) {
    // subscriptValue replaces all bounds by one array record when it meets an index array, so the
    // first record tells the two forms apart.
    return !bounds.empty() && bounds[0].type == typeFits;
}

// Index positions of an array that is also the target are read from a copy,
// so that the change cannot move the positions still to be visited.
const Fits *indexPositions(const Fits *indices, const Fits *target) {
    // Without the copy, a[a] = 0 would overwrite positions it has yet to read. The copy is a
    // temporary, left to the sweep. Null means that it could not be made, and callers give up
    // before changing anything.
    if (indices != target) return indices;
    Fits *copy = newTempFits();
    return copy->copy(*indices) ? copy : nullptr;
}

// The number may be replaced as if it were an array of one element, and it takes the type of the
// new value, so an integer variable can become real or complex. Bounds other than the first
// position are refused.
bool assignNumber(int32_t index, const std::vector<conValue> &bounds, const conValue &e) {
    if (e.type != typeCon && e.type != typeDbl && e.type != typeCom && e.type != typeFits) {
        tx_output("Argument is not a number\n");
        return false;
    }
    bool single = true;
    if (isIndexArray(bounds)) {
        const Fits &idx = *bounds[0].fvalue;
        // toBound does not shift the contents of an index array, so its element is compared with
        // indexBase as written, while the integer bounds below are already shifted and must be 1.
        single = idx.elementCount == 1 && idx.valueAt(0) == static_cast<double>(indexBase);
    } else {
        for (size_t i = 0; i < bounds.size(); ++i) {
            debugOutput("setRange: Arg %i is %i\n", static_cast<int>(i + 1),
                        static_cast<int>(bounds[i].lvalue));
            if (bounds[i].lvalue != 1) single = false;
        }
    }
    if (!single) {
        tx_output("Variable needs to be an array in this context\n");
        return false;
    }
    // Works on a copy of the row, so the variable stays as it was when a case below refuses the
    // value. storeVariable then puts the finished record in place.
    conValue stored = variableRow(index);
    switch (e.type) {
    case typeCon:
        stored.type = typeCon;
        stored.lvalue = e.lvalue;
        break;
    case typeDbl:
        stored.type = typeDbl;
        stored.dvalue = e.dvalue;
        break;
    case typeCom:
        stored.type = typeCom;
        // The complex number is copied because e may be the value of another variable, and two
        // rows should not point at one number.
        stored.cvalue = newTempComplexCopy(*e.cvalue);
        break;
    default: {
        // A one-element array gives its element, as reading it would.
        if (!e.fvalue || e.fvalue->elementCount != 1) {
            tx_output("Argument is not a number\n");
            return false;
        }
        conValue element;
        elementValue(element, *e.fvalue, 0);
        // elementValue gives a real or a complex number but no integer, so the integer field need
        // not be carried over.
        stored.type = element.type;
        stored.dvalue = element.dvalue;
        stored.cvalue = element.cvalue;
        break;
    }
    }
    storeVariable(index, stored);
    return true;
}

bool assignStringArray(int32_t index, const std::vector<conValue> &bounds, const conValue &e) {
    txStringList *list = variableRow(index).arrvalue;
    if (!list) return false;
    if (isIndexArray(bounds)) {
        if (e.type != typeStr) {
            tx_output("Argument is not a string\n");
            return false;
        }
        // Every position is checked before anything changes.
        const Fits &idx = *bounds[0].fvalue;
        std::vector<size_t> positions;
        positions.reserve(static_cast<size_t>(idx.elementCount));
        bool inside = true;
        // Reals are truncated, so 2.9 names string 2. A NaN fails the first comparison and counts
        // as outside. Repeated positions are kept and do no harm, as each write stores the same
        // text.
        idx.forEachValue([&](double v) {
            const double p = std::trunc(v);
            if (p >= 1.0 && p <= static_cast<double>(list->count()))
                positions.push_back(static_cast<size_t>(p) - 1);
            else
                inside = false;
        });
        if (!inside) {
            tx_output("Value out of range\n");
            return false;
        }
        // The text is copied before the lock is taken, so the lock covers the writes alone and the
        // text does not depend on the list being changed.
        const txString text = *e.svalue;
        DataWriteLocker lock(&dataLock());
        for (size_t p : positions) (*list)[p] = text;
        return true;
    }
    const int32_t lower = bounds[0].lvalue, upper = bounds[1].lvalue;
    if (lower < 1) {
        tx_output("Setting range: Index <= 0 not allowed for string array variable %s\n",
                  nameOf(index).c_str());
        return false;
    }
    if (e.type != typeStr) {
        tx_output("Argument is not a string\n");
        return false;
    }
    // With lower at least 1, these two tests keep every i - 1 in the loop below inside the list.
    if (lower > upper || upper > list->count()) {
        tx_output("Value out of range\n");
        return false;
    }
    const txString text = *e.svalue;
    DataWriteLocker lock(&dataLock());
    for (int32_t i = lower; i <= upper; ++i) (*list)[static_cast<size_t>(i - 1)] = text;
    return true;
}

// Replaces a span by text of any length, so the string may grow or shrink: bounds 2 and 3 of
// "abcdef" set to "XYZ1" give "aXYZ1def".
bool assignString(int32_t index, const std::vector<conValue> &bounds, const conValue &e) {
    txString *s = variableRow(index).svalue;
    if (!s) return false;
    if (isIndexArray(bounds)) {
        tx_output("Wrong arg type to access single elements\n");
        return false;
    }
    if (e.type != typeStr) {
        tx_output("Argument is not a string\n");
        return false;
    }
    const int32_t lower = bounds[0].lvalue;
    int32_t upper = bounds[1].lvalue;
    if (upper == 0) upper = lower; // a * on an empty string
    if (lower < 1) {
        tx_output("Setting range: Index <= 0 not allowed for string variable %s\n",
                  nameOf(index).c_str());
        return false;
    }
    const txint64 length = static_cast<txint64>(s->size());
    // One position past the end is allowed, as it appends; anything further would leave a gap. For
    // "abc", 4 is accepted and 5 refused.
    if (lower > length + 1) {
        tx_output("Value out of range\n");
        return false;
    }
    // The removed span ends at the string's end; lower = length + 1 appends.
    const txint64 last = std::min<txint64>(upper, length);
    // For "abcdef", bounds 5 to 9 are cut to 5 to 6 and remove 2 characters; 7 to 7 removes none
    // and appends. An upper bound below the lower one also removes none, so the text is inserted
    // before the lower position.
    const txint64 removed = last >= lower ? last - lower + 1 : 0;
    const std::string text = *e.svalue; // the expression may be this string
    DataWriteLocker lock(&dataLock());
    static_cast<std::string &>(*s).replace(static_cast<size_t>(lower - 1),
                                           static_cast<size_t>(removed), text);
    return true;
}

// The array form; `called` tells whether the Fits call was made, so that a
// failed call is still announced.
bool assignArray(int32_t index, const std::vector<conValue> &bounds, conValue e, bool &called) {
    // The Fits calls take a real or an array, so an integer is converted first. A file value is
    // read here as well, before the lock, so that the viewer does not wait for the disk.
    if (e.type == typeCon) e = makeRealValue(e.lvalue);
    if (e.type == typeFitsFile && !readFitsOperand(e)) return false;
    if (e.type != typeDbl && e.type != typeFits) {
        yyerror("invalid argument for setting range");
        return false;
    }
    Fits *f = variableRow(index).fvalue;
    // A variable without an array is no error: nothing is done, called stays false and the
    // statement ends normally without an announcement.
    if (!f) return true;
    const bool real = e.type == typeDbl;
    if (isIndexArray(bounds)) {
        if (!real) {
            yyerror("invalid argument for setting range");
            return false;
        }
        // Any copy of the positions is made before the lock is taken, and called is set after it,
        // so a failed copy is not announced as a change.
        const Fits *idx = indexPositions(bounds[0].fvalue, f);
        if (!idx) return false;
        called = true;
        DataWriteLocker lock(&dataLock());
        return f->setAtIndices(e.dvalue, *idx);
    }
    // Bounds that were not written stay 1, so the calls with six bounds address position 1 on the
    // remaining axes.
    int b[6] = {1, 1, 1, 1, 1, 1};
    const size_t count = std::min<size_t>(bounds.size(), 6);
    for (size_t i = 0; i < count; ++i) b[i] = bounds[i].lvalue;
    const txint64 axes = f->naxis[0];
    // One pair is accepted whatever the number of axes. A real then goes to setRawRange; an array
    // goes to setRange with the other axes held at 1.
    if (count == 2) {
        called = true;
        DataWriteLocker lock(&dataLock());
        return real ? f->setRawRange(e.dvalue, b[0], b[1])
                    : f->setRange(*e.fvalue, b[0], b[1], 1, 1, 1, 1);
    }
    if ((count == 4 && axes == 2) || (count == 6 && axes == 3)) {
        called = true;
        DataWriteLocker lock(&dataLock());
        return real ? f->setRange(e.dvalue, b[0], b[1], b[2], b[3], b[4], b[5])
                    : f->setRange(*e.fvalue, b[0], b[1], b[2], b[3], b[4], b[5]);
    }
    yyerror("Wrong number of axes");
    return false;
}

// Builds the list member that the value becomes: a temporary payload is
// taken over, one that something else holds is copied.
bool listMemberOf(const conValue &e, davaveType &member) {
    // Expects an array or a string array, which assignListMember has made sure of: any other type
    // would be read through arrvalue.
    const bool array = e.type == typeFits;
    const void *payload = array ? static_cast<const void *>(e.fvalue) : e.arrvalue;
    if (!payload) return false;
    if (isReferenced(payload)) return member.deep_copy(davaveType(e));
    if (array)
        unregisterTempFits(e.fvalue);
    else
        unregisterTempStringList(e.arrvalue);
    // A payload that nothing else holds was unregistered above. Had it stayed registered, the
    // sweep could free it while the list still points to it.
    member = davaveType(e);
    return true;
}

bool assignListMember(int32_t index, const parseNode *range, const std::vector<conValue> &bounds,
                      const conValue &e) {
    davaveTypeList *list = variableRow(index).txarrvalue;
    if (!list) return false;
    if (isIndexArray(bounds) || !entry(range, 0) || entry(range, 1)) {
        tx_output("Wrong number of arguments to access member of FITS list\n");
        return false;
    }
    // The position as written: members count from 0 in both notations.
    const txint64 position =
        static_cast<txint64>(bounds[0].lvalue) - static_cast<txint64>(baseShift());
    // subscriptValue added baseShift() and the subtraction takes it off again: with a shift of 1,
    // a written 0 arrives as 1 and becomes 0 here. The 64-bit types keep the subtraction from
    // overflowing.
    if (position < 0) {
        tx_output("Setting range: Index < 0 not allowed for Fits List variable %s\n",
                  nameOf(index).c_str());
        return false;
    }
    // The size is made signed before 1 is subtracted, so an empty list gives -1 and position 0 is
    // refused, where the unsigned difference would wrap to a huge number.
    if (position > static_cast<txint64>(list->size()) - 1) {
        tx_output("Setting range: Index > %i not allowed for Fits List variable %s\n",
                  static_cast<int>(position), nameOf(index).c_str());
        return false;
    }
    if (e.type != typeFits && e.type != typeStrarr) {
        tx_output("Setting range: Argument must be of type FITS or String Array\n");
        return false;
    }
    // The member is complete before the lock is taken, so a deep copy does not hold up the viewer
    // and a failed one leaves the list as it was.
    davaveType member;
    if (!listMemberOf(e, member)) return false;
    DataWriteLocker lock(&dataLock());
    davaveType *&slot = (*list)[static_cast<size_t>(position)];
    if (!slot) slot = new davaveType();
    // The old payload goes with the next sweep unless a variable holds it.
    const davaveType old = *slot;
    *slot = member;
    // Storing the payload that the slot already holds must not register it, or the sweep could
    // free what the list still uses. Any difference in type or pointer means the old payload has
    // left the slot.
    if (old.type != member.type || old.fvalue != member.fvalue || old.arrvalue != member.arrvalue)
        registerTempPayload(old);
    return true;
}

// The order is fixed: bounds first, then the assigned expression, then the change. A refusal in
// the bounds therefore leaves the expression unevaluated.
conValue &assignSubset(conValue &result, parseNode *node) {
    const int32_t index = targetVariable(node);
    if (index < 0) return failed(result);
    const parseNode *range = rangeOf(node);
    const conValue current = variableRow(index);
    // More than one pair must name every axis of an array.
    if (current.type == typeFits && current.fvalue && entryCount(range) > 2 &&
        (entryCount(range) + 1) / 2 != current.fvalue->naxis[0]) {
        yyerror("Wrong number of axes");
        return failed(result);
    }
    std::vector<conValue> bounds;
    if (subscriptValue(current, node, bounds) == 0) return failed(result);
    const conValue e = evaluate(operandOf(node, 2));

    bool ok = true, changed = true;
    // The type is read from the row again, not from current, because evaluating the bounds or the
    // expression may have stored something else in the variable.
    switch (variableRow(index).type) {
    case typeCon:
    case typeDbl:
    case typeCom:
        ok = changed = assignNumber(index, bounds, e);
        break;
    case typeStrarr:
        ok = changed = assignStringArray(index, bounds, e);
        break;
    case typeStr:
        ok = changed = assignString(index, bounds, e);
        break;
    case typeFits: {
        // For arrays ok and changed can differ: a Fits call that was made and failed returns an
        // error but is still announced, while a refusal before the call is not.
        bool called = false;
        ok = assignArray(index, bounds, e, called);
        changed = called;
        break;
    }
    case typeTxArr:
        ok = changed = assignListMember(index, range, bounds, e);
        break;
    default:
        changed = false;
        break;
    }
    // The write lock was held inside the assign function and ended with its return, so it is free
    // by the time the announcement is made.
    if (changed) notifyVariableChanged(index);
    return ok ? result = makeIntegerValue(0) : failed(result);
}

// ---- Compound assignment and ++ / -- on a subset ------------------------------------

// += on part of a string array: the bounds count from 1 in both notations.
conValue &appendToStringArray(conValue &result, int32_t code, int32_t index, parseNode *node) {
    const parseNode *range = rangeOf(node);
    if (entryCount(range) != 2) {
        yyerror("Wrong number of arguments to access subset of stringarray");
        return failed(result);
    }
    // Refused before the bounds and the expression are evaluated, so a wrong operator has no side
    // effects.
    if (code != SUBSETPLUSASSIGN) {
        yyerror("Invalid operator for strings");
        return failed(result);
    }
    txStringList *list = variableRow(index).arrvalue;
    if (!list) return failed(result);
    parseNode *lo = entry(range, 0), *hi = entry(range, 1);
    bound lower = numberBound(1), upper = numberBound(pinToInt32(list->count()));
    if (lo || hi) {
        // The shift is 0, unlike in the plain assignment to a string array, which goes through
        // subscriptValue and gets baseShift().
        lower = lo ? evaluateBound(lo, realRule::truncate, 0.0) : numberBound(1);
        upper = hi ? evaluateBound(hi, realRule::truncate, 0.0) : lower;
    }
    if (lower.kind != boundKind::number || upper.kind != boundKind::number) {
        yyerror("Invalid index specifier");
        return failed(result);
    }
    const conValue e = evaluate(operandOf(node, 2));
    // The expression may have replaced the variable or changed its length, so the list is fetched
    // again before the bounds are held against its count. The pointer taken before the evaluation
    // must not be used after it.
    list = variableRow(index).type == typeStrarr ? variableRow(index).arrvalue : nullptr;
    if (!list) return failed(result);
    if (lower.value < 1 || upper.value > list->count() || lower.value > upper.value) {
        yyerror("Value out of bounds");
        return failed(result);
    }
    if (e.type != typeStr || !e.svalue) {
        yyerror("Argument is not a string");
        return failed(result);
    }
    // A separate copy gives every string the same addition, even if e.svalue were one of the
    // strings being extended.
    const txString text = *e.svalue;
    {
        DataWriteLocker lock(&dataLock());
        for (int32_t i = lower.value; i <= upper.value; ++i)
            (*list)[static_cast<size_t>(i - 1)] += text;
    }
    notifyVariableChanged(index);
    return result = makeIntegerValue(0);
}

// The caller holds the write lock. Division is the default because compoundSubset is reached with
// the four compound codes alone; a new operator needs a case of its own here and in both forms of
// applyRange.
bool applyAtIndices(Fits &f, int32_t code, double value, const Fits &indices) {
    switch (code) {
    case SUBSETPLUSASSIGN:
        return f.addAtIndices(value, indices);
    case SUBSETMINUSASSIGN:
        return f.subAtIndices(value, indices);
    case SUBSETTIMESASSIGN:
        return f.mulAtIndices(value, indices);
    default:
        return f.divAtIndices(value, indices);
    }
}

// b has six places, of which the first count were written and the others are 1. The caller holds
// the write lock.
bool applyRange(Fits &f, int32_t code, double value, int count, const int *b) {
    switch (code) {
    case SUBSETPLUSASSIGN:
        return f.addRange(value, count, b);
    case SUBSETMINUSASSIGN:
        return f.subRange(value, count, b);
    case SUBSETTIMESASSIGN:
        return f.mulRange(value, count, b);
    default:
        return f.divRange(value, count, b);
    }
}

bool applyRange(Fits &f, int32_t code, const Fits &other, int count, const int *b) {
    switch (code) {
    case SUBSETPLUSASSIGN:
        return f.addRange(other, count, b);
    case SUBSETMINUSASSIGN:
        return f.subRange(other, count, b);
    case SUBSETTIMESASSIGN:
        return f.mulRange(other, count, b);
    default:
        return f.divRange(other, count, b);
    }
}

// The array a variable holds, or null after the message.
Fits *targetArray(int32_t index) {
    // Fetched after the bounds and the expression have been evaluated, as either may have given
    // the variable another array. This is also where numbers and strings are refused, since
    // subscriptValue lets them through.
    const conValue &row = variableRow(index);
    if (row.type == typeFits && row.fvalue) return row.fvalue;
    yyerror("Variable needs to be an array in this context");
    return nullptr;
}

conValue &compoundSubset(conValue &result, int32_t code, parseNode *node) {
    const int32_t index = targetVariable(node);
    if (index < 0) return failed(result);
    const conValue current = variableRow(index);
    // String arrays branch off before subscriptValue, because their bounds take no base shift here
    // and would otherwise be evaluated twice.
    if (current.type == typeStrarr) return appendToStringArray(result, code, index, node);
    std::vector<conValue> bounds;
    if (subscriptValue(current, node, bounds) == 0) {
        yyerror("Error extracting range arguments");
        return failed(result);
    }
    conValue e = evaluate(operandOf(node, 2));
    if (e.type == typeCon) e = makeRealValue(e.lvalue);
    if (e.type == typeFitsFile && !readFitsOperand(e)) return failed(result);
    Fits *f = targetArray(index);
    if (!f) return failed(result);
    bool ok;
    if (isIndexArray(bounds)) {
        // Positions from an index array take one number for all of them; an array on the right
        // side is accepted for ranges alone.
        if (e.type != typeDbl) {
            yyerror("invalid argument for adding range");
            return failed(result);
        }
        const Fits *idx = indexPositions(bounds[0].fvalue, f);
        if (!idx) return failed(result);
        {
            DataWriteLocker lock(&dataLock());
            ok = applyAtIndices(*f, code, e.dvalue, *idx);
        }
        if (!ok) {
            yyerror("Error adding constant to range");
            return failed(result);
        }
    } else {
        if (e.type != typeDbl && e.type != typeFits) {
            yyerror("invalid argument for setting range");
            return failed(result);
        }
        int b[6] = {1, 1, 1, 1, 1, 1};
        const int count = static_cast<int>(std::min<size_t>(bounds.size(), 6));
        for (int i = 0; i < count; ++i) b[i] = bounds[static_cast<size_t>(i)].lvalue;
        {
            // The inner block ends the lock before any message or announcement below it.
            DataWriteLocker lock(&dataLock());
            ok = e.type == typeDbl ? applyRange(*f, code, e.dvalue, count, b)
                                   : applyRange(*f, code, *e.fvalue, count, b);
        }
        if (!ok) {
            yyerror(e.type == typeDbl ? "Error adding constant to range"
                                      : "Error adding array to range");
            return failed(result);
        }
    }
    notifyVariableChanged(index);
    return result = makeIntegerValue(0);
}

// ++ and -- add or subtract 1. At the positions of an index array this is addAtIndices or
// subAtIndices with 1.0, while a range has its own calls.
conValue &stepSubset(conValue &result, int32_t code, parseNode *node) {
    const int32_t index = targetVariable(node);
    if (index < 0) return failed(result);
    std::vector<conValue> bounds;
    if (subscriptValue(variableRow(index), node, bounds) == 0) {
        yyerror("Error extracting range arguments");
        return failed(result);
    }
    Fits *f = targetArray(index);
    if (!f) return failed(result);
    const bool up = code == SUBSETINCREMENT;
    bool ok;
    if (isIndexArray(bounds)) {
        const Fits *idx = indexPositions(bounds[0].fvalue, f);
        if (!idx) return failed(result);
        // The lock lives in this branch, and in the other one likewise, so it is released before
        // the message and the announcement that follow.
        DataWriteLocker lock(&dataLock());
        ok = up ? f->addAtIndices(1.0, *idx) : f->subAtIndices(1.0, *idx);
    } else {
        int b[6] = {1, 1, 1, 1, 1, 1};
        const int count = static_cast<int>(std::min<size_t>(bounds.size(), 6));
        for (int i = 0; i < count; ++i) b[i] = bounds[static_cast<size_t>(i)].lvalue;
        DataWriteLocker lock(&dataLock());
        ok = up ? f->incRange(count, b) : f->decRange(count, b);
    }
    if (!ok) yyerror(up ? "Error incrementing range" : "Error decrementing range");
    // Announced after a failure as well, because the call was made on the variable's own array.
    notifyVariableChanged(index);
    return ok ? result = makeIntegerValue(0) : failed(result);
}

} // namespace

// ---- Public entry points -------------------------------------------------------------

int subscriptValue(const conValue &value, parseNode *node, std::vector<conValue> &bounds) {
    // The result is the number of bounds, 1 for an index array and 0 after a message, so callers
    // need to test for 0 alone. An earlier content of bounds is dropped first.
    bounds.clear();
    const parseNode *range = rangeOf(node);
    const int n = entryCount(range);
    switch (value.type) {
    case typeStrarr:
        if (n > 2) {
            yyerror("Too many arguments to access subset of stringarray");
            return 0;
        }
        break;
    case typeFits:
        // The null test comes first, since the limit of two entries per axis is read from the
        // array itself.
        if (!value.fvalue || n > 2 * value.fvalue->naxis[0]) {
            yyerror("Too many arguments to access subset of fits array");
            return 0;
        }
        break;
    case typeTxArr:
        if (n > 2) {
            yyerror("Too many arguments to element of Fits List");
            return 0;
        }
        break;
    case typeStr:
        if (n > 2) {
            yyerror("Too many arguments to access subset of string");
            return 0;
        }
        break;
    // Numbers have no limit on the entries here: assignNumber checks that each bound is the first
    // position, however many there are.
    case typeCon:
    case typeDbl:
    case typeCom:
        break;
    default:
        yyerror("Wrong argument to access subset");
        return 0;
    }
    // A node without a bracket list ends here too, as entryCount gives 0 for it.
    if (n == 0) {
        yyerror("Wrong arg type to access single elements");
        return 0;
    }
    const int pairs = (n + 1) / 2;
    // A box of an array (two or more pairs) rounds its real bounds as the
    // read of that box does, so that a[x, y] = v changes the element that
    // a[x, y] reads; flat positions (one pair) are truncated, as read.
    const realRule rule = value.type == typeFits && pairs > 1 ? realRule::round : realRule::truncate;
    bounds.assign(static_cast<size_t>(n), makeIntegerValue(0));
    for (int i = 0; i < n; ++i) {
        // This reference points into bounds, so it is no longer valid once bounds is assigned or
        // cleared below; both of those paths return at once.
        int32_t &b = bounds[static_cast<size_t>(i)].lvalue;
        if (parseNode *item = entry(range, i)) {
            const bound written = evaluateBound(item, rule, baseShift());
            if (written.kind == boundKind::indexArray) {
                // An index array in any entry replaces what has been collected so far, and later
                // entries are not evaluated. Callers recognise this form with isIndexArray and
                // must not look for a second bound.
                bounds.assign(1, makeFitsValue(written.indices));
                return 1;
            }
            if (written.kind != boundKind::number) {
                yyerror("Wrong arg type to access single elements");
                // Emptied so that a refusal does not leave half-filled bounds with the caller.
                bounds.clear();
                return 0;
            }
            b = written.value;
        } else if (i % 2 == 0) {
            b = 1;
        } else if (entry(range, i - 1)) {
            // Takes the lower bound already shifted and rounded, so that the shift is not applied
            // twice.
            b = bounds[static_cast<size_t>(i - 1)].lvalue;
        } else {
            // Both entries of the pair are empty, so it covers the whole axis. For a 10 by 20
            // array, 3 with an empty second pair gives the bounds 3, 3, 1, 20.
            b = wholeExtent(value, i / 2, pairs);
        }
    }
    return n;
}

conValue &evaluateSubsetNode(conValue &result, parseNode *node) {
    // Code 0 stands for a missing node or one that is no operator, which the default case turns
    // into a failed value.
    const int32_t code = node && node->type == typeOpr ? node->opr.oper : 0;
    switch (code) {
    case SUBSET:
        return readSubset(result, node);
    case SUBSETASSIGN:
        return assignSubset(result, node);
    // These four codes are the ones compoundSubset can receive, which is what allows its helpers
    // to treat whatever is not +, - or * as division.
    case SUBSETPLUSASSIGN:
    case SUBSETMINUSASSIGN:
    case SUBSETTIMESASSIGN:
    case SUBSETDIVIDEASSIGN:
        return compoundSubset(result, code, node);
    case SUBSETINCREMENT:
    case SUBSETDECREMENT:
        return stepSubset(result, code, node);
    default:
        return failed(result);
    }
}
