// The tree evaluator: sequencing, the logical and conditional operators,
// unary minus, assignment and compound assignment, increment and
// decrement, if, the loops with their hold-back of announcements, array
// literals, writing arrays to FITS files and the hand-over of calls.
#include "evaluator.h"
#include "intWrap.h"

#include <QString>

#include <pthread.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "Fits.h"
#include "builtinServices.h"
#include "davaveTokens.h"
#include "davaveType.h"
#include "davave_thread.h"
#include "interpreterMain.h"
#include "loopLockHold.h"
#include "memoryBound.h"
#include "numberCompare.h"
#include "parseNodes.h"
#include "subscripts.h"
#include "temporaries.h"
#include "txComplex.h"
#include "txOutput.h"
#include "txString.h"
#include "txStringList.h"
#include "userFunctions.h"
#include "variables.h"

std::atomic<int> loopDepth{0};

namespace {

// ---- Reaching members of Fits that may not exist yet ----------------------------
// The reader and the mask builders are written alongside; each call below
// compiles against whichever form the array class declares and falls back
// to a message while it declares none.

template <typename F, typename = void> struct HasReadFits : std::false_type {};
template <typename F>
struct HasReadFits<F, std::void_t<decltype(std::declval<F &>().ReadFits(
                          std::declval<const char *>(), 0, 0, 0, 0, 0, 0))>> : std::true_type {};

template <typename F> bool readWholeFile(F &target, const char *name) {
    if constexpr (HasReadFits<F>::value) {
        return target.ReadFits(name, 0, 0, 0, 0, 0, 0);
    } else {
        static_cast<void>(target);
        static_cast<void>(name);
        tx_output("ReadFits: not available yet\n");
        return false;
    }
}

// logicalAnd / logicalOr: result first, then the two arrays; as a static
// member, a friend found by argument lookup, or a member of the result.
#define ZZ_MASK_BUILDER(NAME)                                                                      \
    template <typename F, typename = void> struct HasStatic_##NAME : std::false_type {};           \
    template <typename F>                                                                          \
    struct HasStatic_##NAME<                                                                       \
        F, std::void_t<decltype(F::NAME(std::declval<F &>(), std::declval<const F &>(),            \
                                        std::declval<const F &>()))>> : std::true_type {};         \
    template <typename F, typename = void> struct HasFree_##NAME : std::false_type {};             \
    template <typename F>                                                                          \
    struct HasFree_##NAME<                                                                         \
        F, std::void_t<decltype(NAME(std::declval<F &>(), std::declval<const F &>(),               \
                                     std::declval<const F &>()))>> : std::true_type {};            \
    template <typename F, typename = void> struct HasMember_##NAME : std::false_type {};           \
    template <typename F>                                                                          \
    struct HasMember_##NAME<F, std::void_t<decltype(std::declval<F &>().NAME(                      \
                                   std::declval<const F &>(), std::declval<const F &>()))>>        \
        : std::true_type {};                                                                       \
    template <typename F> bool call_##NAME(F &result, const F &a, const F &b) {                    \
        if constexpr (HasStatic_##NAME<F>::value) {                                                \
            return F::NAME(result, a, b);                                                          \
        } else if constexpr (HasFree_##NAME<F>::value) {                                           \
            return NAME(result, a, b);                                                             \
        } else if constexpr (HasMember_##NAME<F>::value) {                                         \
            return result.NAME(a, b);                                                              \
        } else {                                                                                   \
            static_cast<void>(result);                                                             \
            static_cast<void>(a);                                                                  \
            static_cast<void>(b);                                                                  \
            tx_named(#NAME, "not available yet\n");                                                \
            return false;                                                                          \
        }                                                                                          \
    }
ZZ_MASK_BUILDER(logicalAnd)
ZZ_MASK_BUILDER(logicalOr)
#undef ZZ_MASK_BUILDER

// ---- Dispatchers and the current buffer ----------------------------------------

void missingFunctionDispatcher(conValue &result, parseNode *call) {
    tx_output("%s: not available yet\n", builtins().functionNameOfId(call->call.id).c_str());
    result = makeFailedValue();
}

bool missingProcedureDispatcher(parseNode *call) {
    tx_output("%s: not available yet\n", builtins().procedureNameOfId(call->call.id).c_str());
    return false;
}

std::atomic<builtinFunctionDispatcher> functionDispatcher{&missingFunctionDispatcher};
std::atomic<builtinProcedureDispatcher> procedureDispatcher{&missingProcedureDispatcher};

std::mutex bufferProviderMutex;
std::function<int()> bufferProvider;

// ---- Small helpers ---------------------------------------------------------------

bool isFailed(const conValue &v) { return v.type == typeUnknown; }

// Routine bodies being run, and whether a return in the innermost one is
// ending it (see routineBody).
int routineDepth = 0;
bool returning = false;

conValue evaluate(parseNode *node) {
    conValue v = makeIntegerValue(0);
    executeNode(v, node);
    return v;
}

parseNode *operand(parseNode *node, int i) {
    return i < node->opr.nops ? node->opr.op[i] : nullptr;
}

// The variable row an identifier node names, or -1.
int32_t identifierIndex(parseNode *node) {
    if (!node || node->type != typeId) return -1;
    if (node->id < 0 || node->id >= variableSlotCount()) return -1;
    return node->id;
}

// A real truncated toward zero when it fits in 32 bits.
bool truncateToInt32(double d, int32_t *out) {
    if (!fitsInInt32(d)) return false;
    *out = static_cast<int32_t>(d);
    return true;
}

// Stores a record into a row under the write side of the data lock.
void storeRow(int32_t index, const conValue &value) {
    if (loopLockHeld())
        storeVariableHeld(index, value); // the loop's hold is the write side
    else
        storeVariable(index, value);
}

// Whether the row is the variable buffer1 (which must stay a FITS value).
bool isBuffer1Row(int32_t index) { return isBuffer1Variable(index); }

// A failed assignment: a row that the scanner made for this statement and
// that never received a value is freed again; an existing variable stays
// as it was. Nothing is announced.
void dropNewTarget(int32_t index) {
    if (createdInStatement(index) && variableRow(index).type == typeUnknown &&
        !isBuffer1Row(index))
        removeVariable(index);
}

// ---- The scalar shortcut -----------------------------------------------------------
// Arithmetic on integers and reals, the reads of number variables and
// constants and one-argument scalar built-ins are worked out on plain
// numbers, without value records, the nesting guard or the operator
// dispatch. The shortcut only reads: when any part of the expression is not
// a number (or a part is nested too deep for it) it gives up and the
// general evaluation starts over on the same node, with exactly the same
// outcome as if the shortcut had not been tried. Its results follow the
// type rules of the operators: integers wrap in 32 bits, an integer
// quotient is real, a mixed pair is real.

struct scalarNumber {
    bool integer;
    int32_t l;
    double d;
    double real() const { return integer ? static_cast<double>(l) : d; }
};

// Nesting the shortcut follows before it gives up.
constexpr int scalarShortcutDepth = 8;

std::atomic<bool> scalarShortcutsEnabled{true};

struct scalarFunctionRow {
    builtinFunctionDispatcher owner = nullptr;
    scalarRealFunction function = nullptr;
};
// Indexed by function id; grown only before statements run.
std::vector<scalarFunctionRow> scalarFunctions;

bool scalarOperand(parseNode *node, scalarNumber &out, int depth);

inline bool scalarValue(const conValue &v, scalarNumber &out) {
    if (v.type == typeCon) {
        out.integer = true;
        out.l = v.lvalue;
        return true;
    }
    if (v.type == typeDbl) {
        out.integer = false;
        out.d = v.dvalue;
        return true;
    }
    return false;
}

// + - * / % ^ on two numbers, as binaryOperator and powerOperator give
// them; false where the result would not be a plain number (a power that
// is complex or overflows).
__attribute__((always_inline)) inline bool
scalarOperation(int32_t code, const scalarNumber &a, const scalarNumber &b, scalarNumber &out) {
    if (code == '^') {
        const double p = std::pow(a.real(), b.real());
        if (!std::isfinite(p)) return false;
        out.integer = false;
        out.d = p;
        return true;
    }
    if (a.integer && b.integer) {
        out.integer = true;
        switch (code) {
        case '+':
            out.l = wrapAdd(a.l, b.l);
            return true;
        case '-':
            out.l = wrapSub(a.l, b.l);
            return true;
        case '*':
            out.l = wrapMul(a.l, b.l);
            return true;
        case '%':
            // x % 0 is 0, and so is x % -1.
            out.l = b.l == 0 || b.l == -1 ? 0 : a.l % b.l;
            return true;
        case '/':
            out.integer = false;
            out.d = static_cast<double>(a.l) / static_cast<double>(b.l);
            return true;
        default:
            return false;
        }
    }
    const double x = a.real(), y = b.real();
    out.integer = false;
    switch (code) {
    case '+':
        out.d = x + y;
        return true;
    case '-':
        out.d = x - y;
        return true;
    case '*':
        out.d = x * y;
        return true;
    case '/':
        out.d = x / y;
        return true;
    case '%':
        out.d = realRemainder(x, y);
        return true;
    default:
        return false;
    }
}

bool isScalarOperator(int32_t code) {
    switch (code) {
    case '+':
    case '-':
    case '*':
    case '/':
    case '%':
    case '^':
        return true;
    default:
        return false;
    }
}

// The installed scalar function of a call node the shortcut may take.
scalarRealFunction scalarFunctionOf(const parseNode *call) {
    const int32_t id = call->call.id;
    if (call->call.nargs != 1 || call->call.optionMask != 0 || id < 0 ||
        static_cast<size_t>(id) >= scalarFunctions.size())
        return nullptr;
    const scalarFunctionRow &row = scalarFunctions[static_cast<size_t>(id)];
    if (!row.function || row.owner != functionDispatcher.load(std::memory_order_relaxed))
        return nullptr;
    return row.function;
}

// A constant or a variable: 1 number, 0 something else, -1 a node of
// another kind.
inline int scalarLeaf(const parseNode *node, scalarNumber &out) {
    const conValue *v;
    if (node->type == typeCon)
        v = &node->con;
    else if (node->type == typeId && identifierIndex(const_cast<parseNode *>(node)) >= 0)
        v = &peekVariableRow(node->id);
    else
        return -1;
    return scalarValue(*v, out) ? 1 : 0;
}

// A number operand, read as a constant or variable without a nested call,
// else through scalarOperand.
inline bool scalarPart(parseNode *node, scalarNumber &out, int depth) {
    const int leaf = scalarLeaf(node, out);
    return leaf > 0 || (leaf < 0 && scalarOperand(node, out, depth));
}

// Whether the value is an array whose elements the shortcut reads: not
// complex, at least one axis.
inline bool isElementArray(const conValue &v) {
    return v.type == typeFits && v.fvalue && v.fvalue->bitpix != Fits::C16 &&
           v.fvalue->naxis[0] >= 1;
}

// The element of such an array at a number subscript, as the subscript read
// gives it (truncated, counted from the index base, as a real); false
// outside the elements.
inline bool elementNumber(const conValue &array, const scalarNumber &index, scalarNumber &out) {
    const Fits &f = *array.fvalue;
    const int32_t position = index.integer ? truncatedBound(index.l) : truncatedBound(index.d);
    if (position < 1 || position > f.elementCount) return false;
    out.integer = false;
    out.d = f.valueAt(position - 1);
    return true;
}

// a[i]: one number subscript of an array variable (not complex) within its
// elements, read as the subscript read gives it (the element as a real);
// anything else, an index out of range included, is left to the general
// read and its messages.
bool scalarElement(parseNode *node, scalarNumber &out, int depth) {
    if (node->opr.nops != 2) return false;
    const parseNode *array = node->opr.op[0];
    const parseNode *range = node->opr.op[1];
    if (!array || array->type != typeId || !range || range->type != typeRng ||
        range->rng.nitems != 2 || !range->rng.items[0] || range->rng.items[1])
        return false;
    if (identifierIndex(const_cast<parseNode *>(array)) < 0) return false;
    const conValue &v = peekVariableRow(array->id);
    if (!isElementArray(v)) return false;
    scalarNumber index;
    return scalarPart(range->rng.items[0], index, depth + 1) && elementNumber(v, index, out);
}

bool scalarOperand(parseNode *node, scalarNumber &out, int depth) {
    if (!node) return false;
    switch (node->type) {
    case typeCon:
        return scalarValue(node->con, out);
    case typeId:
        if (identifierIndex(node) < 0) return false;
        return scalarValue(peekVariableRow(node->id), out);
    case typeFnc: {
        if (depth >= scalarShortcutDepth) return false;
        const scalarRealFunction f = scalarFunctionOf(node);
        parseNode *argument = node->call.args[0];
        if (!f || !argument) return false;
        scalarNumber x;
        const int leaf = scalarLeaf(argument, x);
        if (leaf == 0 || (leaf < 0 && !scalarOperand(argument, x, depth + 1))) return false;
        out.integer = false;
        out.d = f(x.real());
        return true;
    }
    case typeOpr: {
        if (depth >= scalarShortcutDepth) return false;
        const int32_t code = node->opr.oper;
        if (code == UMINUS) {
            if (node->opr.nops < 1 || !scalarOperand(node->opr.op[0], out, depth + 1))
                return false;
            if (out.integer)
                out.l = wrapSub(0, out.l);
            else
                out.d = -out.d;
            return true;
        }
        if (code == SUBSET) return scalarElement(node, out, depth);
        if (!isScalarOperator(code) || node->opr.nops != 2) return false;
        parseNode *left = node->opr.op[0];
        parseNode *right = node->opr.op[1];
        if (!left || !right) return false;
        // Constants and variables are read here, without a nested call.
        scalarNumber a, b;
        const int leftLeaf = scalarLeaf(left, a);
        if (leftLeaf == 0 || (leftLeaf < 0 && !scalarOperand(left, a, depth + 1))) return false;
        const int rightLeaf = scalarLeaf(right, b);
        if (rightLeaf == 0 || (rightLeaf < 0 && !scalarOperand(right, b, depth + 1)))
            return false;
        return scalarOperation(code, a, b, out);
    }
    default:
        return false;
    }
}

// Nested evaluations under way on this thread.
thread_local int evaluationDepth ZZ_FAST_TLS = 0;
// The lowest address this thread's stack may reach with room to spare for
// one more evaluation and the calls it makes (a dispatcher, a message);
// found once per thread.
thread_local const char *stackFloor ZZ_FAST_TLS = nullptr;
constexpr size_t stackReserve = 512 * 1024;

const char *findStackFloor() {
    pthread_attr_t attributes;
    void *low = nullptr;
    size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
        pthread_attr_getstack(&attributes, &low, &size);
        pthread_attr_destroy(&attributes);
    }
    if (!low || size <= 2 * stackReserve) return reinterpret_cast<const char *>(1);
    return static_cast<const char *>(low) + stackReserve;
}

// The shortcut nests a few plain calls without counting them: it is taken
// only where the general evaluation of as many levels would not hit the
// depth limit or the end of the stack either.
inline bool scalarShortcutAllowed() {
    if (!scalarShortcutsEnabled.load(std::memory_order_relaxed)) return false;
    if (evaluationDepth + scalarShortcutDepth + 2 >= maxEvaluationDepth) return false;
    if (__builtin_expect(!stackFloor, 0)) stackFloor = findStackFloor();
    char here;
    return reinterpret_cast<uintptr_t>(&here) > reinterpret_cast<uintptr_t>(stackFloor) + 64 * 1024;
}

// The value of a node whose general evaluation yields a new number record
// (an arithmetic operator or a scalar built-in): false when the shortcut
// does not apply.
bool scalarShortcut(parseNode *node, scalarNumber &out) {
    return scalarShortcutAllowed() && scalarOperand(node, out, 0);
}

// The record the general evaluation makes for the number.
void setScalarRecord(conValue &v, const scalarNumber &n) {
    v = conValue{};
    if (n.integer) {
        v.type = typeCon;
        v.lvalue = n.l;
    } else {
        v.type = typeDbl;
        v.dvalue = n.d;
    }
}

// Whether the general evaluation of this node yields a new number record
// when its operands are numbers.
bool makesNewNumber(const parseNode *node) {
    if (!node) return false;
    if (node->type == typeOpr) return isScalarOperator(node->opr.oper) && node->opr.nops == 2;
    return node->type == typeFnc;
}

// ---- Assignment ------------------------------------------------------------------

// "x = <number expression>" through the scalar shortcut: the number is
// stored and announced as the general assignment does it; false, with
// nothing done, when the shortcut does not apply.
bool scalarAssignment(int32_t index, parseNode *source) {
    if (index < 0 || index == tmpmemVariableRow || !makesNewNumber(source)) return false;
    scalarNumber n;
    if (!scalarShortcut(source, n) || isBuffer1Row(index)) return false;
    // Under the loop's hold (the write side) straight into the row.
    if (!loopLockHeld() || !storeNumberHeld(index, n.integer, n.l, n.d)) {
        conValue value;
        setScalarRecord(value, n);
        storeRow(index, value);
    }
    notifyVariableChanged(index);
    return true;
}

// ++ and -- on a number variable while the loop's hold is in place: the
// step changes no payload pointer, so nothing is taken or recorded; false,
// with nothing done, for any other case.
bool stepNumberInPlace(conValue &row, int32_t index, bool up) {
    if (!loopLockHeld()) return false;
    if (row.type == typeCon)
        row.lvalue = up ? wrapAdd(row.lvalue, 1) : wrapSub(row.lvalue, 1);
    else if (row.type == typeDbl)
        row.dvalue += up ? 1.0 : -1.0;
    else
        return false;
    notifyVariableChanged(index);
    return true;
}
bool stepNumberInPlace(int32_t index, bool up) {
    return index >= 0 && stepNumberInPlace(rowForScalarWrite(index), index, up);
}

// The comparison of two numbers as relationalOperator makes it: integers
// compared as integers, any real pair as reals.
bool scalarComparison(parseNode *node, bool &truth) {
    if (!scalarShortcutAllowed() || node->opr.nops != 2 || !node->opr.op[0] || !node->opr.op[1])
        return false;
    scalarNumber a, b;
    if (!scalarPart(node->opr.op[0], a, 1) || !scalarPart(node->opr.op[1], b, 1)) return false;
    const int32_t code = node->opr.oper;
    truth = a.integer && b.integer ? compareNumbers(code, a.l, b.l)
                                   : compareNumbers(code, a.real(), b.real());
    return true;
}

bool isComparisonCode(int32_t code) {
    return code == '<' || code == '>' || code == EQ || code == NE || code == GE || code == LE;
}

// The condition of a loop: true when it holds.
bool loopCondition(parseNode *node) {
    bool truth;
    if (node && node->type == typeOpr && isComparisonCode(node->opr.oper) &&
        scalarComparison(node, truth))
        return truth;
    return evaluate(node).lvalue != 0;
}

// A statement whose value is not wanted (a loop body): an assignment of a
// number expression goes the short way, anything else is evaluated. False
// when the statement failed (its text has been printed).
bool runStatement(parseNode *node) {
    if (node && node->type == typeOpr && node->opr.nops >= 1) {
        const int32_t code = node->opr.oper;
        if (code == '=' && node->opr.nops == 2 &&
            scalarAssignment(identifierIndex(node->opr.op[0]), node->opr.op[1]))
            return true;
        if ((code == INCREMENT || code == DECREMENT) && scalarShortcutAllowed() &&
            stepNumberInPlace(identifierIndex(node->opr.op[0]), code == INCREMENT))
            return true;
    }
    return evaluate(node).type != typeUnknown;
}

// ---- The statements of a loop pass -------------------------------------------------
// A loop looks at the shape of its condition, step and body statements once,
// when it starts, instead of on every pass: which statements assign a number
// expression or step a variable, and which operands are constants or
// variables whose records can be read in place (rows never move). Each pass
// then runs the short way what it can and hands everything else, unchanged,
// to the general evaluation: an operand that is no number, a store the
// short way cannot make, a statement of another kind. The shortcut only
// reads, so a statement it gives up on is evaluated as if it had not been
// tried.

// The record of a constant or a variable, read in place; null for any
// other node.
const conValue *recordOf(parseNode *node) {
    if (node->type == typeCon) return &node->con;
    if (identifierIndex(node) >= 0) return &peekVariableRow(node->id);
    return nullptr;
}

// An operand of a number operator: the record of a constant or a variable,
// read in place; an element a[i] of an array variable with a constant or
// variable subscript (both records read in place, the element as
// scalarElement reads it); or a node for scalarOperand.
struct passOperand {
    const conValue *record;
    const conValue *array, *index;
    parseNode *node;

    bool read(scalarNumber &out) const {
        if (record) return scalarValue(*record, out);
        if (array) {
            scalarNumber i;
            return isElementArray(*array) && scalarValue(*index, i) &&
                   elementNumber(*array, i, out);
        }
        return scalarOperand(node, out, 1);
    }
};

void planOperand(passOperand &o, parseNode *node) {
    o.node = node;
    o.record = recordOf(node);
    o.array = o.index = nullptr;
    // The shape scalarElement takes, with a plain subscript.
    if (!o.record && node->type == typeOpr && node->opr.oper == SUBSET && node->opr.nops == 2 &&
        node->opr.op[0] && identifierIndex(node->opr.op[0]) >= 0 && node->opr.op[1] &&
        node->opr.op[1]->type == typeRng && node->opr.op[1]->rng.nitems == 2 &&
        node->opr.op[1]->rng.items[0] && !node->opr.op[1]->rng.items[1]) {
        o.index = recordOf(node->opr.op[1]->rng.items[0]);
        if (o.index) o.array = &peekVariableRow(node->opr.op[0]->id);
    }
}

// A number expression: a binary operator on two operands, or any node the
// shortcut may take.
struct passExpression {
    int32_t code; // 0: the whole node goes to scalarOperand
    passOperand left, right;
    parseNode *node;

    bool value(scalarNumber &out) const {
        if (code == 0) return scalarOperand(node, out, 0);
        scalarNumber a, b;
        return left.read(a) && right.read(b) && scalarOperation(code, a, b, out);
    }
};

void planExpression(passExpression &e, parseNode *node) {
    e.node = node;
    e.code = 0;
    if (node->type == typeOpr && isScalarOperator(node->opr.oper) && node->opr.nops == 2 &&
        node->opr.op[0] && node->opr.op[1]) {
        e.code = node->opr.oper;
        planOperand(e.left, node->opr.op[0]);
        planOperand(e.right, node->opr.op[1]);
    }
}

// One statement of the pass.
struct passStatement {
    enum class kind { general, assignment, step } what;
    parseNode *node;
    int32_t target;
    conValue *row;                         // the target's row
    const std::atomic<bool> *namedBuffer1; // its isBuffer1Variable flag
    bool up;
    passExpression source;

    // False when the statement failed.
    bool run() const {
        switch (what) {
        case kind::assignment: {
            scalarNumber n;
            // As scalarAssignment does it; a store it cannot make here
            // goes the general way.
            if (source.value(n) && !namedBuffer1->load(std::memory_order_relaxed) &&
                loopLockHeld() && storeNumberHeld(*row, n.integer, n.l, n.d)) {
                notifyVariableChanged(target);
                return true;
            }
            break;
        }
        case kind::step:
            if (stepNumberInPlace(*row, target, up)) return true;
            break;
        case kind::general:
            break;
        }
        return runStatement(node);
    }
};

void planStatement(passStatement &p, parseNode *node, bool shortcuts) {
    p.what = passStatement::kind::general;
    p.node = node;
    if (!shortcuts || !node || node->type != typeOpr || node->opr.nops < 1) return;
    const int32_t code = node->opr.oper;
    const int32_t target = identifierIndex(node->opr.op[0]);
    if (target < 0) return;
    if (code == '=' && node->opr.nops == 2 && target != tmpmemVariableRow &&
        makesNewNumber(node->opr.op[1])) {
        p.what = passStatement::kind::assignment;
        planExpression(p.source, node->opr.op[1]);
    } else if (code == INCREMENT || code == DECREMENT) {
        p.what = passStatement::kind::step;
        p.up = code == INCREMENT;
    } else {
        return;
    }
    p.target = target;
    p.row = &rowForScalarWrite(target);
    p.namedBuffer1 = &buffer1FlagOf(target);
}

// The statements of a body: a ";"-chain is run statement by statement, as
// statementSequence runs it (the value of the last one is not wanted). The
// plans are plain records, made only for the statements there are: a loop
// inside a loop makes its plan on every pass of the outer one.
struct passBody {
    static constexpr int maxStatements = 16;
    passStatement statements[maxStatements];
    int count;

    void run() const {
        for (int i = 0; i < count && !returning; ++i) statements[i].run();
    }
};

static_assert(std::is_trivially_default_constructible<passBody>::value,
              "a body's plan is made without clearing its unused rows");

bool isSequenceNode(const parseNode *node);

void planBody(passBody &body, parseNode *node, bool shortcuts) {
    // The chain is left-deep: ((a;b);c);d.
    int length = 1;
    for (parseNode *n = node; isSequenceNode(n); n = n->opr.op[0]) ++length;
    if (!shortcuts || length > passBody::maxStatements) {
        body.count = 1;
        planStatement(body.statements[0], node, false);
        return;
    }
    body.count = length;
    parseNode *n = node;
    for (int i = length - 1; i > 0; --i, n = n->opr.op[0])
        planStatement(body.statements[i], n->opr.op[1], true);
    planStatement(body.statements[0], n, true);
}

bool isComparisonCode(int32_t code);

// The condition of a loop.
struct passCondition {
    parseNode *node;
    int32_t code; // 0: the general evaluation
    passOperand left, right;

    bool holds() const {
        if (code != 0) {
            scalarNumber a, b;
            if (left.read(a) && right.read(b))
                return a.integer && b.integer ? compareNumbers(code, a.l, b.l)
                                              : compareNumbers(code, a.real(), b.real());
        }
        return loopCondition(node);
    }
};

void planCondition(passCondition &c, parseNode *node, bool shortcuts) {
    c.node = node;
    c.code = 0;
    if (shortcuts && node && node->type == typeOpr && isComparisonCode(node->opr.oper) &&
        node->opr.nops == 2 && node->opr.op[0] && node->opr.op[1]) {
        c.code = node->opr.oper;
        planOperand(c.left, node->opr.op[0]);
        planOperand(c.right, node->opr.op[1]);
    }
}

// Whether `source` is x + e for the variable x of the assignment holding a
// string or a string array.
bool appendsToTarget(int32_t index, parseNode *source) {
    if (index < 0 || !source || source->type != typeOpr || source->opr.oper != '+' ||
        source->opr.nops != 2 || identifierIndex(source->opr.op[0]) != index || !source->opr.op[1])
        return false;
    const conValue &held = peekVariableRow(index);
    return (held.type == typeStr && held.svalue) || (held.type == typeStrarr && held.arrvalue);
}

// x = x + e with x holding text: e is appended to x's own text in place
// when x + e appends it, so that text built up in a loop costs its growth,
// not a copy of the whole per pass. Otherwise value becomes what x + e
// gives. True when the variable has been changed.
bool appendToTarget(conValue &value, int32_t index, parseNode *source) {
    conValue left = peekVariableRow(index);
    conValue right = evaluate(source->opr.op[1]);
    if (isFailed(right)) {
        value = makeFailedValue();
        return false;
    }
    const conValue &now = peekVariableRow(index);
    if (now.type == left.type && now.svalue == left.svalue && now.arrvalue == left.arrvalue) {
        bool appended;
        {
            DataWriteLocker lock(&dataLock());
            appended = appendText(variableRow(index), right);
        }
        if (appended) return true;
    }
    value = makeFailedValue();
    binaryOperator(value, left, '+', right);
    return false;
}

conValue &assign(conValue &result, parseNode *node) {
    const int32_t index = identifierIndex(operand(node, 0));
    parseNode *source = operand(node, 1);
    if (scalarAssignment(index, source)) return result = peekVariableRow(index);
    conValue value;
    if (appendsToTarget(index, source)) {
        if (appendToTarget(value, index, source)) {
            notifyVariableChanged(index);
            return result = peekVariableRow(index);
        }
    } else {
        value = evaluate(source);
    }
    if (index < 0) return result = makeFailedValue();
    if (isFailed(value)) {
        dropNewTarget(index);
        return result = makeFailedValue();
    }

    // Make the value the variable's own.
    switch (value.type) {
    case typeFitsFile:
        if (!readFitsOperand(value)) {
            dropNewTarget(index);
            return result = makeFailedValue();
        }
        break;
    case typeStr: {
        txString *copy = newTempStringCopy(value.svalue ? *value.svalue : txString());
        value.svalue = copy;
        break;
    }
    case typeFits:
    case typeCom:
    case typeStrarr:
    case typeTxArr: {
        conValue own = value;
        if (!copyValueUnshared(value, own)) {
            dropNewTarget(index);
            return result = makeFailedValue();
        }
        value = own;
        break;
    }
    default:
        break;
    }

    if (index == tmpmemVariableRow) {
        int32_t budget = 0;
        if (value.type == typeDbl) {
            if (!truncateToInt32(value.dvalue, &budget)) {
                tx_output("Variable tmpmem must be of integer type\n");
                return result = makeFailedValue();
            }
            value = makeIntegerValue(budget);
        } else if (value.type == typeCon) {
            budget = value.lvalue;
        } else {
            tx_output("Variable tmpmem must be of integer type\n");
            return result = makeFailedValue();
        }
        if (budget < 1) {
            tx_output("Variable tmpmem must be >= 1\n");
            return result = makeFailedValue();
        }
        memoryBudget = budget;
    }

    if (value.type != typeFits && value.type != typeTxArr && isBuffer1Row(index)) {
        tx_output("Variable buffer1 must be of FITS type\n");
        return result = makeFailedValue();
    }

    storeRow(index, value);
    notifyVariableChanged(index);
    return result = peekVariableRow(index);
}

// ---- Compound assignment ----------------------------------------------------------

// Appends a member built from r to a list that a variable holds; the
// caller holds the write side.
void appendListMember(davaveTypeList *list, const conValue &r) {
    davaveType member;
    if (r.type == typeFits) {
        if (isReferenced(r.fvalue)) {
            davaveType source;
            source.type = typeFits;
            source.fvalue = r.fvalue;
            if (!member.deep_copy(source)) return;
        } else {
            unregisterTempFits(r.fvalue);
            member.type = typeFits;
            member.fvalue = r.fvalue;
        }
    } else {
        if (isReferenced(r.arrvalue)) {
            davaveType source;
            source.type = typeStrarr;
            source.arrvalue = r.arrvalue;
            if (!member.deep_copy(source)) return;
        } else {
            unregisterTempStringList(r.arrvalue);
            member.type = typeStrarr;
            member.arrvalue = r.arrvalue;
        }
    }
    list->push_back(new davaveType(member));
}

// The outcome of the typed step of a compound assignment.
enum class compoundOutcome { valueResult, otherResult, failed };

compoundOutcome applyCompound(int32_t code, int32_t index, conValue &l, conValue &r) {
    // The pairs worked out in place below: numbers of one type, a string
    // or an array on the left (any other right side prints the message of
    // its type), and the appends to string arrays and lists. Every other pair (a complex number
    // with an array, a number with an array or a list, ...) takes the value the plain operator
    // gives, or fails with its message; the variable then holds that value as an assignment would
    // store it.
    const bool inPlace = (l.type == typeCom && r.type == typeCom) ||
                         (l.type == typeDbl && r.type == typeDbl) ||
                         (l.type == typeCon && r.type == typeCon) || l.type == typeStr ||
                         (l.type == typeStrarr && code == PLUSASSIGN &&
                          (r.type == typeStr || r.type == typeStrarr)) ||
                         (l.type == typeTxArr && code == PLUSASSIGN &&
                          (r.type == typeFits || r.type == typeStrarr)) ||
                         l.type == typeFits;
    if (!inPlace) {
        const int op = code == PLUSASSIGN    ? '+'
                       : code == MINUSASSIGN ? '-'
                       : code == TIMESASSIGN ? '*'
                                             : '/';
        conValue plain = makeFailedValue();
        binaryOperator(plain, l, op, r);
        if (plain.type == typeUnknown) return compoundOutcome::failed;
        conValue own = plain;
        if (plain.type == typeStr) {
            own.svalue = newTempStringCopy(plain.svalue ? *plain.svalue : txString());
        } else if (!copyValueUnshared(plain, own)) {
            return compoundOutcome::failed;
        }
        if (own.type != typeFits && own.type != typeTxArr && isBuffer1Row(index)) {
            tx_output("Variable buffer1 must be of FITS type\n");
            return compoundOutcome::failed;
        }
        storeRow(index, own);
        return compoundOutcome::valueResult;
    }
    switch (l.type) {
    case typeCom: {
        txComplex &z = *l.cvalue;
        const txComplex &w = *r.cvalue;
        DataWriteLocker lock(&dataLock());
        switch (code) {
        case PLUSASSIGN:
            z += w;
            break;
        case MINUSASSIGN:
            z -= w;
            break;
        case TIMESASSIGN:
            z *= w;
            break;
        default:
            z /= w;
            break;
        }
        variableRow(index) = l;
        return compoundOutcome::valueResult;
    }
    case typeDbl:
        switch (code) {
        case PLUSASSIGN:
            l.dvalue += r.dvalue;
            break;
        case MINUSASSIGN:
            l.dvalue -= r.dvalue;
            break;
        case TIMESASSIGN:
            l.dvalue *= r.dvalue;
            break;
        default:
            l.dvalue /= r.dvalue;
            break;
        }
        storeRow(index, l);
        return compoundOutcome::valueResult;
    case typeCon: {
        const int32_t a = l.lvalue, b = r.lvalue;
        switch (code) {
        case PLUSASSIGN:
            l.lvalue = wrapAdd(a, b);
            break;
        case MINUSASSIGN:
            l.lvalue = wrapSub(a, b);
            break;
        case TIMESASSIGN:
            l.lvalue = wrapMul(a, b);
            break;
        default:
            // The integer quotient only when it is exact and representable;
            // otherwise the real quotient, as "/" gives it (also for 0).
            if (exactQuotient(a, b)) {
                l.lvalue = a / b;
            } else {
                l.type = typeDbl;
                l.dvalue = static_cast<double>(a) / static_cast<double>(b);
            }
            break;
        }
        storeRow(index, l);
        return compoundOutcome::valueResult;
    }
    case typeStr:
        if (code != PLUSASSIGN) {
            yyerror("Invalid operator for strings\n");
            return compoundOutcome::failed;
        }
        if (r.type != typeStr) {
            yyerror("Cannot add this to a string\n");
            return compoundOutcome::failed;
        }
        {
            // l.svalue is the variable's own string, or the text the
            // promotion made of the number it held.
            DataWriteLocker lock(&dataLock());
            *l.svalue += *r.svalue;
            variableRow(index) = l;
        }
        return compoundOutcome::otherResult;
    case typeStrarr:
        if (code == PLUSASSIGN && (r.type == typeStr || r.type == typeStrarr)) {
            DataWriteLocker lock(&dataLock());
            if (r.type == typeStr) {
                l.arrvalue->append(*r.svalue);
            } else {
                const txStringList items = *r.arrvalue; // r may be the list itself
                l.arrvalue->append(items);
            }
        }
        return compoundOutcome::otherResult;
    case typeTxArr:
        if (code == PLUSASSIGN && (r.type == typeFits || r.type == typeStrarr)) {
            DataWriteLocker lock(&dataLock());
            appendListMember(l.txarrvalue, r);
        }
        return compoundOutcome::otherResult;
    case typeFits: {
        DataWriteLocker lock(&dataLock());
        Fits &f = *l.fvalue;
        bool ok;
        if (r.type == typeDbl) {
            switch (code) {
            case PLUSASSIGN:
                ok = f += r.dvalue;
                break;
            case MINUSASSIGN:
                ok = f -= r.dvalue;
                break;
            case TIMESASSIGN:
                ok = f *= r.dvalue;
                break;
            default:
                ok = f /= r.dvalue;
                break;
            }
        } else if (r.type == typeFits) {
            switch (code) {
            case PLUSASSIGN:
                ok = f += *r.fvalue;
                break;
            case MINUSASSIGN:
                ok = f -= *r.fvalue;
                break;
            case TIMESASSIGN:
                ok = f *= *r.fvalue;
                break;
            default:
                ok = f /= *r.fvalue;
                break;
            }
        } else {
            lock.unlock();
            yyerror("invalid operation to fits");
            return compoundOutcome::failed;
        }
        variableRow(index) = l;
        return ok ? compoundOutcome::valueResult : compoundOutcome::failed;
    }
    default:
        return compoundOutcome::failed;
    }
}

conValue &compoundAssign(conValue &result, int32_t code, parseNode *node) {
    const int32_t index = identifierIndex(operand(node, 0));
    if (index < 0) return result = makeFailedValue();
    conValue l = variableRow(index);
    conValue r = evaluate(operand(node, 1));
    if (l.type == typeFits && r.type == typeFitsFile && !readFitsOperand(r))
        return result = makeFailedValue();
    if (promoteTypes(l, r) == typeUnknown) return result = makeFailedValue();
    const compoundOutcome outcome = applyCompound(code, index, l, r);
    notifyVariableChanged(index);
    if (outcome == compoundOutcome::failed) return result = makeFailedValue();
    return result = variableRow(index);
}

// ---- ++ and -- ---------------------------------------------------------------------

conValue &stepVariable(conValue &result, int32_t code, parseNode *node) {
    const int32_t index = identifierIndex(operand(node, 0));
    if (index < 0) return result = makeFailedValue();
    const bool up = code == INCREMENT;
    if (stepNumberInPlace(index, up)) return result = peekVariableRow(index);
    {
        DataWriteLocker lock(&dataLock());
        conValue &row = variableRow(index);
        switch (row.type) {
        case typeDbl:
            row.dvalue += up ? 1.0 : -1.0;
            break;
        case typeCon:
            row.lvalue = up ? wrapAdd(row.lvalue, 1) : wrapSub(row.lvalue, 1);
            break;
        case typeCom:
            *row.cvalue += txComplex(up ? 1.0 : -1.0, 0.0);
            break;
        case typeFits:
            if (up)
                *row.fvalue += 1.0;
            else
                *row.fvalue -= 1.0;
            break;
        default:
            break;
        }
    }
    notifyVariableChanged(index);
    return result = variableRow(index);
}

// ---- Logical and conditional operators, unary minus -----------------------------------

conValue &logicalOperator(conValue &result, int32_t code, parseNode *node) {
    const conValue a = evaluate(operand(node, 0));
    const conValue b = evaluate(operand(node, 1));
    const bool arrayA = a.type == typeFits, arrayB = b.type == typeFits;
    if (arrayA || arrayB) {
        if (!(arrayA && arrayB)) {
            yyerror("invalid operation to fits");
            return result = makeFailedValue();
        }
        Fits *mask = newTempFits();
        const bool ok = code == AND ? call_logicalAnd(*mask, *a.fvalue, *b.fvalue)
                                    : call_logicalOr(*mask, *a.fvalue, *b.fvalue);
        if (!ok) return result = makeFailedValue();
        result = conValue{};
        result.type = typeFits;
        result.fvalue = mask;
        return result;
    }
    const bool truth =
        code == AND ? (a.lvalue != 0 && b.lvalue != 0) : (a.lvalue != 0 || b.lvalue != 0);
    return result = makeIntegerValue(truth ? 1 : 0);
}

conValue &unaryMinus(conValue &result, parseNode *node) {
    conValue v = evaluate(operand(node, 0));
    switch (v.type) {
    case typeCon:
        v.lvalue = wrapSub(0, v.lvalue);
        return result = v;
    case typeDbl:
        v.dvalue = -v.dvalue;
        return result = v;
    case typeCom: {
        conValue own = v;
        if (!copyValueUnshared(v, own)) return result = makeFailedValue();
        *own.cvalue *= txComplex(-1.0, 0.0);
        return result = own;
    }
    case typeFitsFile:
        if (!readFitsOperand(v)) return result = makeFailedValue();
        *v.fvalue *= -1.0;
        return result = v;
    case typeFits: {
        conValue own = v;
        if (!copyValueUnshared(v, own)) return result = makeFailedValue();
        *own.fvalue *= -1.0;
        return result = own;
    }
    default:
        return result = makeFailedValue();
    }
}

// ---- if and the loops ----------------------------------------------------------------

conValue &ifStatement(conValue &result, parseNode *node) {
    const conValue condition = evaluate(operand(node, 0));
    if (condition.type != typeCon) {
        yyerror("Wrong argument for conditional statement");
        return result = makeFailedValue();
    }
    if (condition.lvalue != 0)
        evaluate(operand(node, 1));
    else if (node->opr.nops > 2)
        evaluate(operand(node, 2));
    return result = makeIntegerValue(0);
}

// The end of every pass: the pass's temporaries go, an interrupt is
// reported; true when the break flag ends the loop.
bool endOfPass() {
    collectTemporaries();
    if (interruptSeenFlag.load(std::memory_order_relaxed)) reportInterrupt();
    loopLockHoldAtPassEnd();
    return breakFlag.load() != 0;
}

// Raises the counter for a loop and, on scope exit, lowers it again and
// announces the current buffer when the outermost loop (or any loop ended
// by the break flag) is done. The loop's passes sweep in a level of their
// own: what the statement around the loop still holds survives them.
class loopScope {
public:
    loopScope() { ++loopDepth; }
    ~loopScope() {
        if (broken_) loopDepth.store(0);
        if (--loopDepth <= 0) {
            loopDepth.store(0);
            releaseLoopLockHold();
            notifyVariableChanged(currentBufferIndex());
        }
    }
    void markBroken() { broken_ = true; }

private:
    sweepLevel sweeps_;
    bool broken_ = false;
};

conValue &whileLoop(conValue &result, parseNode *node) {
    loopScope scope;
    const bool shortcuts = scalarShortcutAllowed();
    passCondition condition;
    planCondition(condition, operand(node, 0), shortcuts);
    passBody body;
    planBody(body, operand(node, 1), shortcuts);
    for (;;) {
        if (!condition.holds()) break;
        body.run();
        if (returning) break;
        if (endOfPass()) {
            scope.markBroken();
            break;
        }
    }
    return result = makeIntegerValue(0);
}

// The limit of a counting loop as an integer; a real is truncated.
bool loopLimit(parseNode *node, int32_t *limit) {
    // A constant or an integer variable, read as the evaluation reads it.
    if (node && node->type == typeCon && node->con.type == typeCon) {
        *limit = node->con.lvalue;
        return true;
    }
    if (identifierIndex(node) >= 0 && peekVariableRow(node->id).type == typeCon) {
        *limit = peekVariableRow(node->id).lvalue;
        return true;
    }
    const conValue v = evaluate(node);
    if (v.type == typeCon) {
        *limit = v.lvalue;
        return true;
    }
    return v.type == typeDbl && truncateToInt32(v.dvalue, limit);
}

// Adds one to the counter; true when it was the largest integer.
bool stepLoopCounter(int32_t index) {
    conValue &row = rowForScalarWrite(index);
    const bool last = row.lvalue == INT32_MAX;
    row.lvalue = wrapAdd(row.lvalue, 1);
    return last;
}

conValue &countingLoop(conValue &result, parseNode *node) {
    loopScope scope;
    parseNode *init = operand(node, 0);
    evaluate(init);
    int32_t index = -1;
    if (init && init->type == typeOpr && init->opr.nops > 0)
        index = identifierIndex(init->opr.op[0]);
    bool integral = false;
    if (index >= 0) {
        conValue &row = variableRow(index);
        if (row.type == typeDbl) {
            int32_t n;
            if (truncateToInt32(row.dvalue, &n)) {
                conValue v = makeIntegerValue(n);
                storeRow(index, v);
            }
        }
        integral = variableRow(index).type == typeCon;
    }
    int32_t limit = 0;
    if (!loopLimit(operand(node, 1), &limit) || !integral) {
        yyerror("IDL type loops must have integer arguments");
        return result = makeIntegerValue(0);
    }
    passBody body;
    planBody(body, operand(node, 2), scalarShortcutAllowed());
    while (peekVariableRow(index).lvalue <= limit) {
        body.run();
        if (returning) break;
        bool last = false;
        // The step past the largest integer would start over at the
        // smallest one and never end the loop. Under the write side: the
        // loop's hold, else taken here.
        if (loopLockHeld()) {
            last = stepLoopCounter(index);
        } else {
            DataWriteLocker lock(&dataLock());
            last = stepLoopCounter(index);
        }
        if (!loopLimit(operand(node, 1), &limit)) last = true;
        if (endOfPass()) {
            scope.markBroken();
            break;
        }
        if (last) break;
    }
    return result = makeIntegerValue(0);
}

conValue &generalLoop(conValue &result, parseNode *node) {
    loopScope scope;
    evaluate(operand(node, 0));
    const bool shortcuts = scalarShortcutAllowed();
    passCondition condition;
    planCondition(condition, operand(node, 1), shortcuts);
    passBody body;
    planBody(body, operand(node, 3), shortcuts);
    passStatement step;
    planStatement(step, operand(node, 2), shortcuts);
    while (condition.holds()) {
        body.run();
        if (returning) break;
        // A step that fails would leave the loop where it is for ever: the
        // loop ends, as it does when its condition fails.
        const bool stepped = step.run();
        if (endOfPass()) {
            scope.markBroken();
            break;
        }
        if (!stepped) break;
    }
    return result = makeIntegerValue(0);
}

// ---- Writing an array to a FITS file ---------------------------------------------------

conValue &writeFits(conValue &result, parseNode *node) {
    conValue value = evaluate(operand(node, 1));
    const conValue target = evaluate(operand(node, 0));
    if (value.type == typeFitsFile && !readFitsOperand(value)) return result = makeFailedValue();
    if (value.type != typeFits) {
        yyerror("Don't know how to write this to a fits file");
        return result = makeFailedValue();
    }
    const txString *name = target.type == typeFitsFile ? target.ffvalue
                           : target.type == typeStr    ? target.svalue
                                                       : nullptr;
    if (name) {
        // Writing swaps the elements' byte order in place for a moment and
        // sets the array's file name: a variable's array is guarded meanwhile.
        bool ok;
        if (isReferenced(value.fvalue)) {
            DataWriteLocker lock(&dataLock());
            ok = value.fvalue->WriteFITS(name->c_str());
        } else {
            ok = value.fvalue->WriteFITS(name->c_str());
        }
        if (!ok) return result = makeFailedValue();
        if (value.fvalue->bitpix == Fits::C16) Fits::noteOwnComplexForm(name->c_str());
    }
    return result = value;
}

// ---- Array literals -----------------------------------------------------------------------

// Copies the values of a one-row source into row `row` (0-based) of an R4
// matrix; a source that is no single row of n elements does not fit.
void copyRow(Fits &matrix, txint64 row, const Fits &source) {
    const txint64 n = source.naxis[1];
    if (source.elementCount != n) {
        tx_output("Arrays [%ix%ix%i] and [%ix%ix%i] are not of the same size.\n",
                  static_cast<int>(n), 1, 1, static_cast<int>(source.naxis[1]),
                  static_cast<int>(source.axisLength(2)), static_cast<int>(source.axisLength(3)));
        return;
    }
    float *out = matrix.r4data + row * matrix.naxis[1];
    source.forEachValue([&out](double v) { *out++ = static_cast<float>(v); });
}

conValue &stringArrayLiteral(conValue &result, parseNode *list, const conValue &first) {
    txStringList *strings = newTempStringList();
    for (int32_t i = 0; i < list->rng.nitems; ++i) {
        parseNode *item = list->rng.items[i];
        if (!item) continue;
        const conValue v = i == 0 ? first : evaluate(item);
        if (v.type == typeStr) {
            strings->append(*v.svalue);
        } else if (v.type == typeStrarr) {
            const txStringList items = *v.arrvalue;
            strings->append(items);
        } else {
            tx_output("Wrong argument to insert into a string array\n");
        }
    }
    result = conValue{};
    result.type = typeStrarr;
    result.arrvalue = strings;
    return result;
}

conValue &matrixLiteral(conValue &result, parseNode *list, const conValue &first) {
    const int32_t pairs = list->rng.nitems / 2;
    if (pairs == 1) {
        conValue own = first;
        if (!copyValueUnshared(first, own)) return result = makeFailedValue();
        return result = own;
    }
    // Rows are evaluated in order first, so the matrix is made once at its
    // final width.
    std::vector<const Fits *> rows(static_cast<size_t>(pairs), nullptr);
    rows[0] = first.fvalue;
    txint64 width = first.fvalue->naxis[1];
    for (int32_t k = 1; k < pairs; ++k) {
        parseNode *item = list->rng.items[2 * k];
        if (!item) continue;
        const conValue v = evaluate(item);
        if (v.type != typeFits) {
            tx_output("WARNING - matrix element %i is not a vector\n", static_cast<int>(k + 1));
            continue;
        }
        rows[static_cast<size_t>(k)] = v.fvalue;
        if (v.fvalue->naxis[1] > width) width = v.fvalue->naxis[1];
    }
    Fits *matrix = newTempFits();
    if (!matrix->create(width, pairs, Fits::R4)) return result = makeFailedValue();
    for (int32_t k = 0; k < pairs; ++k)
        if (rows[static_cast<size_t>(k)]) copyRow(*matrix, k, *rows[static_cast<size_t>(k)]);
    return result = makeFitsValue(matrix);
}

// The value of a numeric literal entry as a real; false after the message
// for any other type.
bool literalNumber(const conValue &v, double *out) {
    if (v.type == typeCon) {
        *out = v.lvalue;
        return true;
    }
    if (v.type == typeDbl) {
        *out = v.dvalue;
        return true;
    }
    yyerror("Wrong argument type to set an array");
    return false;
}

conValue &numberLiteral(conValue &result, parseNode *list, const conValue &first) {
    std::vector<double> values;
    try {
        values.reserve(static_cast<size_t>(list->rng.nitems));
        for (int32_t i = 0; i < list->rng.nitems; i += 2) {
            parseNode *item = list->rng.items[i];
            parseNode *spanEnd = i + 1 < list->rng.nitems ? list->rng.items[i + 1] : nullptr;
            if (!item) continue;
            double a;
            if (!literalNumber(i == 0 ? first : evaluate(item), &a))
                return result = makeFailedValue();
            values.push_back(a);
            if (!spanEnd) continue;
            double b;
            if (!literalNumber(evaluate(spanEnd), &b)) return result = makeFailedValue();
            const double distance = std::fabs(b - a);
            if (!(distance >= 1.0)) continue; // equal ends, or a NaN end
            // The array the span makes is held to the bound of every range,
            // before anything is asked for.
            if (!rangeLengthAllowed(static_cast<double>(values.size()) + std::floor(distance),
                                    sizeof(double)))
                throw std::bad_alloc();
            const size_t n = static_cast<size_t>(distance);
            // One growth per span.
            values.reserve(values.size() + n);
            const double step = b > a ? 1.0 : -1.0;
            for (size_t k = 1; k <= n; ++k) values.push_back(a + step * static_cast<double>(k));
        }
    } catch (const std::bad_alloc &) {
        tx_output("Could not allocate enough memory\n");
        return result = makeFailedValue();
    }
    Fits *array = newTempFits();
    if (!array->create(static_cast<txint64>(values.size()), 1, Fits::R8))
        return result = makeFailedValue();
    if (!values.empty()) std::memcpy(array->r8data, values.data(), values.size() * sizeof(double));
    return result = makeFitsValue(array);
}

conValue &arrayLiteral(conValue &result, parseNode *node) {
    parseNode *list = operand(node, 0);
    if (!list || list->type != typeRng || list->rng.nitems < 1 || !list->rng.items[0])
        return result = makeIntegerValue(0);
    const conValue first = evaluate(list->rng.items[0]);
    switch (first.type) {
    case typeStr:
    case typeStrarr:
        return stringArrayLiteral(result, list, first);
    case typeFits:
        return matrixLiteral(result, list, first);
    default:
        return numberLiteral(result, list, first);
    }
}

// ---- Calls ------------------------------------------------------------------------------------

conValue &procedureCall(conValue &result, parseNode *node) {
    releaseLoopLockHold(); // a built-in may wait for the GUI thread
    const int32_t method =
        variableSlotCount() > methodVariableRow ? variableRow(methodVariableRow).lvalue : 0;
    const bool ok = procedureDispatcher.load()(node);
    if (variableSlotCount() > methodVariableRow) {
        DataWriteLocker lock(&dataLock());
        variableRow(methodVariableRow).lvalue = method;
    }
    return result = ok ? makeIntegerValue(0) : makeFailedValue();
}

conValue &arithmetic(conValue &result, int32_t code, parseNode *node) {
    scalarNumber n;
    if (code != '#' && scalarShortcut(node, n)) {
        setScalarRecord(result, n);
        return result;
    }
    conValue left = evaluate(operand(node, 0));
    conValue right = evaluate(operand(node, 1));
    if (isFailed(left) || isFailed(right)) return result = makeFailedValue();
    if (code == '^') return powerOperator(result, left, right);
    return binaryOperator(result, left, code, right);
}

conValue &comparison(conValue &result, int32_t code, parseNode *node) {
    bool truth;
    if (scalarComparison(node, truth)) {
        setIntegerValue(result, truth ? 1 : 0);
        return result;
    }
    conValue left = evaluate(operand(node, 0));
    conValue right = evaluate(operand(node, 1));
    return relationalOperator(result, code, left, right);
}

bool isSequenceNode(const parseNode *node) {
    return node && node->type == typeOpr && node->opr.oper == ';' && node->opr.nops == 2;
}

// ---- Routine bodies and return -------------------------------------------------------
// The body of an expanded user function or procedure runs as a routine body.
// A return inside it sets returning: sequences, loop bodies and loops stop
// where they stand, up to the routine body, which clears it again; what the
// expansion does after the body (the index base, the result, the copies of
// by-reference arguments) still runs.

conValue &routineBody(conValue &result, parseNode *node) {
    ++routineDepth;
    executeNode(result, operand(node, 0));
    --routineDepth;
    returning = false;
    return result = makeIntegerValue(0);
}

conValue &returnStatement(conValue &result) {
    if (routineDepth == 0) {
        tx_output("return: not inside a function or procedure\n");
        return result = makeFailedValue();
    }
    returning = true;
    return result = makeIntegerValue(0);
}

// The value of a user function call: its statements, then its result
// variable. A body that never gave the function's own name a value leaves
// the result without one: the call fails, and says so under the name the
// user gave the function. (A result whose assignment failed has had its
// message already, and its variable is gone.) Each call starts without a
// result: what an earlier call of the function in the statement, or an
// earlier pass of a loop, left does not count.
conValue &functionResult(conValue &result, parseNode *node) {
    const int32_t source = identifierIndex(operand(node, 2));
    for (const int32_t row : {identifierIndex(operand(node, 1)), source})
        if (row >= 0 && !variableName(row).empty()) storeRow(row, conValue{});
    executeNode(result, operand(node, 0));
    executeNode(result, operand(node, 1));
    if (!isFailed(result)) return result;
    if (source >= 0 && isFailed(peekVariableRow(source)) && !variableName(source).empty())
        tx_output("%s: the function gave no result\n",
                  userVariableName(variableName(source)).c_str());
    return result = makeFailedValue();
}

// The statements of ";"-chains waiting to run, shared by every sequence
// being run (nested blocks push above the entries of the blocks around
// them); reused, so a sequence allocates nothing once it has grown.
std::vector<parseNode *> pendingStatements;

// A ";"-chain is a left-deep tree: ((a;b);c);d. It is walked in a loop,
// not by recursion, so a block of any length runs within a bounded stack.
// The value is that of the last statement.
conValue &statementSequence(conValue &result, parseNode *node) {
    const size_t base = pendingStatements.size();
    parseNode *first = node;
    while (isSequenceNode(first)) {
        pendingStatements.push_back(first->opr.op[1]);
        first = first->opr.op[0];
    }
    runStatement(first);
    while (pendingStatements.size() > base + 1 && !returning) {
        parseNode *next = pendingStatements.back();
        pendingStatements.pop_back();
        runStatement(next);
    }
    if (returning) {
        pendingStatements.resize(base);
        return result = makeIntegerValue(0);
    }
    parseNode *last = pendingStatements.back();
    pendingStatements.pop_back();
    return executeNode(result, last);
}

conValue &operatorNode(conValue &result, parseNode *node) {
    const int32_t code = node->opr.oper;
    switch (code) {
    case ';':
        return statementSequence(result, node);
    case ROUTINEBODY:
        return routineBody(result, node);
    case RETURN:
        return returnStatement(result);
    case FUNCTIONRESULT:
        return functionResult(result, node);
    case '?': {
        const conValue condition = evaluate(operand(node, 0));
        return executeNode(result, operand(node, condition.lvalue != 0 ? 1 : 2));
    }
    case '!': {
        executeNode(result, operand(node, 0));
        result.lvalue = result.lvalue == 0 ? 1 : 0;
        return result;
    }
    case AND:
    case OR:
        return logicalOperator(result, code, node);
    case UMINUS:
        return unaryMinus(result, node);
    case '=':
        return assign(result, node);
    case PLUSASSIGN:
    case MINUSASSIGN:
    case TIMESASSIGN:
    case DIVIDEASSIGN:
        return compoundAssign(result, code, node);
    case INCREMENT:
    case DECREMENT:
        return stepVariable(result, code, node);
    case IF:
        return ifStatement(result, node);
    case WHILE:
        return whileLoop(result, node);
    case FOR:
        return node->opr.nops >= 4 ? generalLoop(result, node) : countingLoop(result, node);
    case WRITEFITS:
        return writeFits(result, node);
    case ARRAYLITERAL:
        return arrayLiteral(result, node);
    case '#':
    case '%':
    case '*':
    case '+':
    case '-':
    case '/':
    case '^':
        return arithmetic(result, code, node);
    case '<':
    case '>':
    case EQ:
    case NE:
    case GE:
    case LE:
        return comparison(result, code, node);
    case SUBSET:
    case SUBSETASSIGN:
    case SUBSETPLUSASSIGN:
    case SUBSETMINUSASSIGN:
    case SUBSETTIMESASSIGN:
    case SUBSETDIVIDEASSIGN:
    case SUBSETINCREMENT:
    case SUBSETDECREMENT:
        return evaluateSubsetNode(result, node);
    default:
        return result;
    }
}

} // namespace

// ---- Public entry points ---------------------------------------------------------------------

namespace {

// Counts one nested evaluation for its lifetime; refuses it past the depth
// limit or when the stack is close to its end.
struct depthGuard {
    bool refused = false;
    depthGuard() {
        if (!stackFloor) stackFloor = findStackFloor();
        char here;
        if (evaluationDepth >= maxEvaluationDepth || &here < stackFloor) {
            refused = true;
            return;
        }
        ++evaluationDepth;
    }
    ~depthGuard() {
        if (!refused) --evaluationDepth;
    }
};

// Set while the statement being run has hit the depth limit: the message
// is printed once per statement.
bool depthReported = false;

conValue &dispatchNode(conValue &result, parseNode *node);

} // namespace

conValue &executeNode(conValue &result, parseNode *node) {
    setIntegerValue(result, 0);
    if (!node) return result;
    if (node->type == typeCon) return result = node->con;
    if (evaluationDepth == 0) depthReported = false;
    depthGuard guard;
    if (guard.refused) {
        if (!depthReported) tx_output("Expression nested too deeply\n");
        depthReported = true;
        return result = makeFailedValue();
    }
    return dispatchNode(result, node);
}

namespace {

conValue &dispatchNode(conValue &result, parseNode *node) {
    switch (node->type) {
    case typeCon:
        return result = node->con;
    case typeId:
        if (identifierIndex(node) < 0) return result = makeFailedValue();
        return result = peekVariableRow(node->id); // a read changes nothing
    case typeFnc: {
        scalarNumber n;
        if (scalarFunctionOf(node) && scalarShortcut(node, n)) {
            setScalarRecord(result, n);
            return result;
        }
        releaseLoopLockHold(); // a built-in may wait for the GUI thread
        functionDispatcher.load()(result, node);
        return result;
    }
    case typePgplot:
        return procedureCall(result, node);
    case typeOpr:
        return operatorNode(result, node);
    default:
        return result = makeFailedValue();
    }
}

} // namespace

void executeTopLevelStatement(parseNode *tree, bool endsPreviousStatement) {
    if (!endsPreviousStatement) {
        statementFailedFlag.store(0);
        operationInterruptFlag.store(0);
    }
    conValue result = makeIntegerValue(0);
    depthReported = false;
    routineDepth = 0;
    returning = false;
    executeNode(result, tree);
    if (result.type == typeUnknown || depthReported) statementFailedFlag.store(1);
    freeNode(tree);
    releaseLoopLockHold();
}

void runTopLevelStatement(parseNode *tree, bool endsPreviousStatement) {
    executeTopLevelStatement(tree, endsPreviousStatement);
    endTopLevelStatements();
}

void endTopLevelStatements() {
    clearLocalVariables();
    clearStatementVariables();
    scopeNumber = 0;
    expansionCounter = 0;
    releaseLoopLockHold();
    collectTemporaries();
}

void yyerror(const char *message) { tx_output("%s\n", message); }

bool notifyVariableChanged(int index) {
    if (loopDepth.load() > 0) return true;
    if (index >= 0) emitVariableSignal(index);
    return false;
}

void setCurrentBufferProvider(std::function<int()> provider) {
    std::lock_guard<std::mutex> lock(bufferProviderMutex);
    bufferProvider = std::move(provider);
}

int currentBufferIndex() {
    std::function<int()> provider;
    {
        std::lock_guard<std::mutex> lock(bufferProviderMutex);
        provider = bufferProvider;
    }
    return provider ? provider() : -1;
}

namespace {
std::atomic<helpHandler> installedHelpHandler{nullptr};
} // namespace

void installHelpHandler(helpHandler handler) { installedHelpHandler.store(handler); }

void requestHelp(const char *topic) {
    if (helpHandler handler = installedHelpHandler.load()) {
        handler(topic ? topic : "");
        return;
    }
    emitHelpRequest(QString::fromUtf8(topic ? topic : ""));
}

void installBuiltinDispatchers(builtinFunctionDispatcher function,
                               builtinProcedureDispatcher procedure) {
    functionDispatcher.store(function ? function : &missingFunctionDispatcher);
    procedureDispatcher.store(procedure ? procedure : &missingProcedureDispatcher);
}

builtinFunctionDispatcher installedFunctionDispatcher() { return functionDispatcher.load(); }

void installScalarFunction(builtinFunctionDispatcher owner, int32_t id,
                           scalarRealFunction function) {
    if (id < 0) return;
    if (static_cast<size_t>(id) >= scalarFunctions.size())
        scalarFunctions.resize(static_cast<size_t>(id) + 1);
    scalarFunctions[static_cast<size_t>(id)] = {owner, function};
}

void setScalarShortcutsEnabled(bool enabled) { scalarShortcutsEnabled.store(enabled); }
builtinProcedureDispatcher installedProcedureDispatcher() { return procedureDispatcher.load(); }

bool readFitsFile(Fits &target, const char *name) { return readWholeFile(target, name); }

bool readFitsOperand(conValue &value) {
    if (value.type != typeFitsFile) return true;
    Fits *array = newTempFits();
    if (!value.ffvalue || !readFitsFile(*array, value.ffvalue->c_str())) {
        freeTempFits(array);
        value = makeFailedValue();
        return false;
    }
    value = makeFitsValue(array);
    return true;
}

// ---- Fallbacks of the operators defined elsewhere ------------------------------------------

__attribute__((weak)) conValue &binaryOperator(conValue &result, conValue &, int op, conValue &) {
    tx_output("Invalid operator '%c'\n", static_cast<char>(op));
    return result = makeFailedValue();
}

__attribute__((weak)) conValue &powerOperator(conValue &result, conValue &, conValue &) {
    tx_output("Invalid operator '%c'\n", '^');
    return result = makeFailedValue();
}

__attribute__((weak)) conValue &evaluateSubsetNode(conValue &result, parseNode *) {
    yyerror("Subscripts are not available yet");
    return result = makeFailedValue();
}
