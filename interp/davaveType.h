#pragma once
// davaveType, a value of the language as an object; davaveTypeList, the
// payload of a list value; davaveTypeException, the one exception of the
// language runtime. All three are part of the fixed header of generated
// user code: member names, their order and the signatures are a contract.
// The member order differs from conValue's (arrvalue comes before fvalue
// and there is no name); the two are always converted member by member.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <type_traits>
#include <vector>

#include "davaveNodes.h"
#include "intWrap.h"
#include "txString.h"

// A plain class without base, virtual operations or destructor. It never
// owns its payloads: copies share them, and only the member that `type`
// names is meaningful (the others may hold stale pointers).
class davaveType {
public:
    davaveType()
        : type(typeUnknown), lvalue(0), dvalue(0.0), cvalue(nullptr), svalue(nullptr),
          arrvalue(nullptr), fvalue(nullptr), ffvalue(nullptr), txarrvalue(nullptr) {}
    // Shallow copies of all nine members.
    davaveType(const davaveType &) = default;
    davaveType &operator=(const davaveType &) = default;
    // Member by member, by name; the record's name is not used.
    davaveType(const conValue &value);
    // typeCon; everything else 0 or null.
    davaveType(const int &value);
    // typeCon with the value narrowed to 32 bits as a C cast narrows it.
    davaveType(const long &value);
    // typeStr with a new temporary string holding the text (null reads as
    // the empty text); everything else 0 or null.
    davaveType(const char *text);
    // typeDbl; everything else 0 or null.
    davaveType(const double &value);

    // The interpreter's record with the same members; its name is null.
    conValue toConValue() const;
    // Sets all nine members from the record, as the constructor does.
    davaveType &fromConValue(const conValue &value);
    davaveType &operator=(const conValue &value);

    // The state of the default constructor.
    void initialize();
    // Both make this value a shallow copy of other.
    void copy(const davaveType &other);
    void clone(const davaveType &other);

    // Makes this value an independent copy of other with new payloads that
    // are plain heap objects outside the temporary pools. Returns false,
    // with typeUnknown, for a value it cannot copy (typeUnknown, a node
    // kind, a missing payload or a failed array copy).
    bool deep_copy(const davaveType &other);

    // Readers; a value of another type reads as 0, "" or false.
    // lvalue for typeCon, dvalue for typeDbl.
    double toDouble() const;
    float toFloat();
    // typeDbl truncated toward zero; NaN and reals outside the 32-bit
    // range give -2147483648.
    int32_t toInt() const;
    // A copy of the string for typeStr; numbers are not converted.
    txString toString();
    // typeCon and typeDbl.
    bool isReal() const;
    // typeCon, and typeDbl holding a whole number within the 32-bit range.
    bool isInt() const;

    // Typed assignments: each sets `type` and one member and leaves the
    // others as they were. The complex, array, string and string-list forms
    // store a new temporary copy of the argument.
    davaveType &operator=(const int &value);
    // Narrowed to the 32-bit lvalue as a C cast narrows it.
    davaveType &operator=(const long &value);
    davaveType &operator=(const double &value);
    davaveType &operator=(const txComplex &value);
    // A failed array copy is not reported.
    davaveType &operator=(const Fits &value);
    davaveType &operator=(const txString &value);
    // A literal text; without this form `v = "text"` would be ambiguous.
    davaveType &operator=(const char *text);
    davaveType &operator=(const txStringList &value);

    // File and table information for the viewer.
    // The array's or string list's file name; a list gives its first
    // element's. Never null.
    const char *getFileName() const;
    // The array's or string list's column name; null for other types.
    const char *getColumnName() const;
    // A string array, an array from a TABLE or BINTABLE extension, or a
    // list whose every element shows as a table (an empty list too).
    bool showAsTable();

    // Arithmetic. Results share the payload of the operand whose type they
    // take, and that payload changes in place (no copies); integers wrap in
    // 32 bits. A refused pair throws davaveTypeException and changes nothing.
    // This value, unchanged.
    davaveType &operator+();
    // A copy of this value, negated (a shared payload is negated in place).
    davaveType operator-() const;
    davaveType &operator++();
    davaveType &operator--();
    // The copy taken before the change (a shared payload shows the change).
    davaveType operator++(int);
    davaveType operator--(int);
    davaveType &operator+=(const davaveType &right);
    davaveType &operator-=(const davaveType &right);
    davaveType &operator*=(const davaveType &right);
    davaveType &operator/=(const davaveType &right);
    davaveType operator+(const davaveType &right) const;
    davaveType operator-(const davaveType &right) const;
    davaveType operator*(const davaveType &right) const;
    davaveType operator/(const davaveType &right) const;

    // Comparisons: numbers by value (two integers as integers, NaN unequal to
    // everything); a number is "less, greater and unequal" to anything else;
    // any other left operand gives false, and throws for ==. The right
    // operand by reference: a loop condition of compiled code (i <= n)
    // copies nothing.
    bool operator<(const davaveType &right) const;
    bool operator<=(const davaveType &right) const;
    bool operator>(const davaveType &right) const;
    bool operator>=(const davaveType &right) const;
    bool operator==(const davaveType &right) const;
    bool operator!=(const davaveType &right) const;

    // Builds an array (from numbers or vectors, each vector a new row) or a
    // string array element by element.
    void append(const davaveType *v);
    // Starts afresh from the first element: typeUnknown, then append(v).
    void initappend(const davaveType *v);

    // Partial assignment of this array; 1-based bounds whatever the index
    // base. A bound -1, -1 is the whole axis.
    void setrange(const davaveType &x, const davaveType &value);
    void setrange(const davaveType &x1, const davaveType &x2, const davaveType &value);
    void setrange(const davaveType &x1, const davaveType &x2, const davaveType &y1,
                  const davaveType &y2, const davaveType &value);
    void setrange(const davaveType &x1, const davaveType &x2, const davaveType &y1,
                  const davaveType &y2, const davaveType &z1, const davaveType &z2,
                  const davaveType &value);
    // Partial arithmetic of this array with a number or an array; bounds
    // under the index base.
    void addrange(const davaveType &x, const davaveType &y, const davaveType &value);
    void addrange(const davaveType &x1, const davaveType &x2, const davaveType &y1,
                  const davaveType &y2, const davaveType &value);
    void addrange(const davaveType &x1, const davaveType &x2, const davaveType &y1,
                  const davaveType &y2, const davaveType &z1, const davaveType &z2,
                  const davaveType &value);
    void subrange(const davaveType &x, const davaveType &y, const davaveType &value);
    void subrange(const davaveType &x1, const davaveType &x2, const davaveType &y1,
                  const davaveType &y2, const davaveType &value);
    void subrange(const davaveType &x1, const davaveType &x2, const davaveType &y1,
                  const davaveType &y2, const davaveType &z1, const davaveType &z2,
                  const davaveType &value);
    void mulrange(const davaveType &x, const davaveType &y, const davaveType &value);
    void mulrange(const davaveType &x1, const davaveType &x2, const davaveType &y1,
                  const davaveType &y2, const davaveType &value);
    void mulrange(const davaveType &x1, const davaveType &x2, const davaveType &y1,
                  const davaveType &y2, const davaveType &z1, const davaveType &z2,
                  const davaveType &value);
    void divrange(const davaveType &x, const davaveType &y, const davaveType &value);
    void divrange(const davaveType &x1, const davaveType &x2, const davaveType &y1,
                  const davaveType &y2, const davaveType &value);
    void divrange(const davaveType &x1, const davaveType &x2, const davaveType &y1,
                  const davaveType &y2, const davaveType &z1, const davaveType &z2,
                  const davaveType &value);

    nodeEnum type;
    int32_t lvalue;
    double dvalue;
    txComplex *cvalue;
    txString *svalue;
    txStringList *arrvalue;
    Fits *fvalue;
    txString *ffvalue;
    davaveTypeList *txarrvalue;
};

// Generated code depends on this exact layout.
static_assert(std::is_standard_layout<davaveType>::value, "davaveType layout");
static_assert(std::is_trivially_destructible<davaveType>::value, "davaveType has no destructor");
static_assert(std::is_trivially_copyable<davaveType>::value, "davaveType copies shallowly");
static_assert(!std::is_polymorphic<davaveType>::value, "davaveType has no virtual operations");
static_assert(sizeof(int32_t) == 4 && sizeof(davaveType::lvalue) == 4, "lvalue is 32 bits");
static_assert(offsetof(davaveType, type) == 0, "davaveType member order");
static_assert(offsetof(davaveType, type) < offsetof(davaveType, lvalue), "davaveType member order");
static_assert(offsetof(davaveType, lvalue) < offsetof(davaveType, dvalue),
              "davaveType member order");
static_assert(offsetof(davaveType, dvalue) < offsetof(davaveType, cvalue),
              "davaveType member order");
static_assert(offsetof(davaveType, cvalue) < offsetof(davaveType, svalue),
              "davaveType member order");
static_assert(offsetof(davaveType, svalue) < offsetof(davaveType, arrvalue),
              "davaveType member order");
static_assert(offsetof(davaveType, arrvalue) < offsetof(davaveType, fvalue),
              "davaveType member order");
static_assert(offsetof(davaveType, fvalue) < offsetof(davaveType, ffvalue),
              "davaveType member order");
static_assert(offsetof(davaveType, ffvalue) < offsetof(davaveType, txarrvalue),
              "davaveType member order");
static_assert(sizeof(davaveType) == offsetof(davaveType, txarrvalue) + sizeof(davaveTypeList *),
              "davaveType has no member after txarrvalue");

// The operators for every pair of operands, out of line. The members
// defined inline below take the pairs of plain numbers (typeCon, typeDbl)
// themselves, with the type and value these give, and hand every other
// pair on; so a loop over numbers in compiled user code makes no call.
namespace davaveTypeGeneral {
davaveType add(const davaveType &left, const davaveType &right);
davaveType subtract(const davaveType &left, const davaveType &right);
davaveType multiply(const davaveType &left, const davaveType &right);
davaveType divide(const davaveType &left, const davaveType &right);
davaveType &addTo(davaveType &self, const davaveType &right);
davaveType &subtractFrom(davaveType &self, const davaveType &right);
davaveType &multiplyBy(davaveType &self, const davaveType &right);
davaveType &divideBy(davaveType &self, const davaveType &right);
davaveType negated(const davaveType &value);
// +1 or -1 in place.
void step(davaveType &value, int delta);
enum relation { less, lessEqual, greater, greaterEqual, equal, unequal };
bool compare(relation rel, const davaveType &left, const davaveType &right);

inline bool isNumber(const davaveType &v) { return v.type == typeCon || v.type == typeDbl; }
// A plain number as a real.
inline double real(const davaveType &number) {
    return number.type == typeCon ? static_cast<double>(number.lvalue) : number.dvalue;
}

// result := left op right (op '+', '-', '*' or '/') and true when both are
// plain numbers: two integers give an integer, wrapping in 32 bits, but
// divide as reals; any other pair gives a real. Only `type` and the member
// it names are set (result may be left itself). False, nothing changed,
// for any other pair.
inline bool numberResult(char op, davaveType &result, const davaveType &left,
                         const davaveType &right) {
    if (!isNumber(left) || !isNumber(right)) return false;
    if (op != '/' && left.type == typeCon && right.type == typeCon) {
        const int32_t a = left.lvalue, b = right.lvalue;
        result.type = typeCon;
        result.lvalue = op == '+' ? wrapAdd(a, b) : op == '-' ? wrapSub(a, b) : wrapMul(a, b);
    } else {
        const double a = real(left), b = real(right);
        result.type = typeDbl;
        result.dvalue = op == '+' ? a + b : op == '-' ? a - b : op == '*' ? a * b : a / b;
    }
    return true;
}

template <typename T> inline bool holds(relation rel, T a, T b) {
    switch (rel) {
    case less:
        return a < b;
    case lessEqual:
        return a <= b;
    case greater:
        return a > b;
    case greaterEqual:
        return a >= b;
    case equal:
        return a == b;
    default:
        return a != b;
    }
}

// Two plain numbers compared: two integers as integers, else as reals
// (with a NaN only "unequal" holds); any other pair out of line.
inline bool related(relation rel, const davaveType &left, const davaveType &right) {
    if (!isNumber(left) || !isNumber(right)) return compare(rel, left, right);
    if (left.type == typeCon && right.type == typeCon) return holds(rel, left.lvalue, right.lvalue);
    return holds(rel, real(left), real(right));
}

// One up or down in place: an integer wraps, a real adds the step.
inline void stepped(davaveType &value, int delta) {
    if (value.type == typeCon)
        value.lvalue = wrapAdd(value.lvalue, delta);
    else if (value.type == typeDbl)
        value.dvalue += delta;
    else
        step(value, delta);
}
} // namespace davaveTypeGeneral

inline davaveType::davaveType(const int &value) : davaveType() {
    type = typeCon;
    lvalue = value;
}
inline davaveType::davaveType(const long &value) : davaveType() {
    type = typeCon;
    lvalue = static_cast<int32_t>(value);
}
inline davaveType::davaveType(const double &value) : davaveType() {
    type = typeDbl;
    dvalue = value;
}
inline davaveType &davaveType::operator=(const int &value) {
    type = typeCon;
    lvalue = value;
    return *this;
}
inline davaveType &davaveType::operator=(const long &value) {
    type = typeCon;
    lvalue = static_cast<int32_t>(value);
    return *this;
}
inline davaveType &davaveType::operator=(const double &value) {
    type = typeDbl;
    dvalue = value;
    return *this;
}

inline davaveType davaveType::operator-() const {
    davaveType result = *this;
    if (type == typeCon)
        result.lvalue = wrapSub(0, lvalue);
    else if (type == typeDbl)
        result.dvalue = -dvalue;
    else
        return davaveTypeGeneral::negated(*this);
    return result;
}
inline davaveType &davaveType::operator++() {
    davaveTypeGeneral::stepped(*this, 1);
    return *this;
}
inline davaveType &davaveType::operator--() {
    davaveTypeGeneral::stepped(*this, -1);
    return *this;
}
inline davaveType davaveType::operator++(int) {
    const davaveType before = *this;
    davaveTypeGeneral::stepped(*this, 1);
    return before;
}
inline davaveType davaveType::operator--(int) {
    const davaveType before = *this;
    davaveTypeGeneral::stepped(*this, -1);
    return before;
}

inline davaveType &davaveType::operator+=(const davaveType &right) {
    return davaveTypeGeneral::numberResult('+', *this, *this, right)
               ? *this
               : davaveTypeGeneral::addTo(*this, right);
}
inline davaveType &davaveType::operator-=(const davaveType &right) {
    return davaveTypeGeneral::numberResult('-', *this, *this, right)
               ? *this
               : davaveTypeGeneral::subtractFrom(*this, right);
}
inline davaveType &davaveType::operator*=(const davaveType &right) {
    return davaveTypeGeneral::numberResult('*', *this, *this, right)
               ? *this
               : davaveTypeGeneral::multiplyBy(*this, right);
}
inline davaveType &davaveType::operator/=(const davaveType &right) {
    // Two integers keep an exact quotient, as the interpreter's /= does;
    // any other quotient is a real.
    if (type == typeCon && right.type == typeCon &&
        exactQuotient(lvalue, right.lvalue)) {
        lvalue /= right.lvalue;
        return *this;
    }
    return davaveTypeGeneral::numberResult('/', *this, *this, right)
               ? *this
               : davaveTypeGeneral::divideBy(*this, right);
}
// The new-value forms start from the default value: every member but the
// result's is 0 or null.
inline davaveType davaveType::operator+(const davaveType &right) const {
    davaveType result;
    return davaveTypeGeneral::numberResult('+', result, *this, right)
               ? result
               : davaveTypeGeneral::add(*this, right);
}
inline davaveType davaveType::operator-(const davaveType &right) const {
    davaveType result;
    return davaveTypeGeneral::numberResult('-', result, *this, right)
               ? result
               : davaveTypeGeneral::subtract(*this, right);
}
inline davaveType davaveType::operator*(const davaveType &right) const {
    davaveType result;
    return davaveTypeGeneral::numberResult('*', result, *this, right)
               ? result
               : davaveTypeGeneral::multiply(*this, right);
}
inline davaveType davaveType::operator/(const davaveType &right) const {
    davaveType result;
    return davaveTypeGeneral::numberResult('/', result, *this, right)
               ? result
               : davaveTypeGeneral::divide(*this, right);
}

inline bool davaveType::operator<(const davaveType &right) const {
    return davaveTypeGeneral::related(davaveTypeGeneral::less, *this, right);
}
inline bool davaveType::operator<=(const davaveType &right) const {
    return davaveTypeGeneral::related(davaveTypeGeneral::lessEqual, *this, right);
}
inline bool davaveType::operator>(const davaveType &right) const {
    return davaveTypeGeneral::related(davaveTypeGeneral::greater, *this, right);
}
inline bool davaveType::operator>=(const davaveType &right) const {
    return davaveTypeGeneral::related(davaveTypeGeneral::greaterEqual, *this, right);
}
inline bool davaveType::operator==(const davaveType &right) const {
    return davaveTypeGeneral::related(davaveTypeGeneral::equal, *this, right);
}
inline bool davaveType::operator!=(const davaveType &right) const {
    return davaveTypeGeneral::related(davaveTypeGeneral::unequal, *this, right);
}

// A number on the left: the value made from it, then the in-place operator
// with the right value (2 - x is davaveType(2) -= x).
inline davaveType operator+(const int &left, const davaveType &right) {
    davaveType result(left);
    return result += right;
}
inline davaveType operator-(const int &left, const davaveType &right) {
    davaveType result(left);
    return result -= right;
}
inline davaveType operator*(const int &left, const davaveType &right) {
    davaveType result(left);
    return result *= right;
}
inline davaveType operator/(const int &left, const davaveType &right) {
    davaveType result(left);
    return result /= right;
}
// A long is narrowed to the 32-bit integer as the long constructor does; without
// these forms `2L + x` would not know whether to go through int or double.
inline davaveType operator+(const long &left, const davaveType &right) {
    davaveType result(left);
    return result += right;
}
inline davaveType operator-(const long &left, const davaveType &right) {
    davaveType result(left);
    return result -= right;
}
inline davaveType operator*(const long &left, const davaveType &right) {
    davaveType result(left);
    return result *= right;
}
inline davaveType operator/(const long &left, const davaveType &right) {
    davaveType result(left);
    return result /= right;
}
inline davaveType operator+(const double &left, const davaveType &right) {
    davaveType result(left);
    return result += right;
}
inline davaveType operator-(const double &left, const davaveType &right) {
    davaveType result(left);
    return result -= right;
}
inline davaveType operator*(const double &left, const davaveType &right) {
    davaveType result(left);
    return result *= right;
}
inline davaveType operator/(const double &left, const davaveType &right) {
    davaveType result(left);
    return result /= right;
}

// The operators ^, % (mod) and # of compiled Davave code, computed as the
// interpreter computes them: operands are left alone, the result types and
// the messages are the interpreter's. A refused pair gives typeUnknown after
// the interpreter's message.
davaveType davavePower(const davaveType &left, const davaveType &right);
davaveType davaveModulo(const davaveType &left, const davaveType &right);
davaveType davaveMatrixProduct(const davaveType &left, const davaveType &right);

// Part of arg as a new value: one to three axes of bounds under the index
// base (a real bound + 0.5, truncated); a single array element comes as a real.
davaveType extractrange(const davaveType &arg, const davaveType &x1, const davaveType &x2);
davaveType extractrange(const davaveType &arg, const davaveType &x1, const davaveType &x2,
                        const davaveType &y1, const davaveType &y2);
davaveType extractrange(const davaveType &arg, const davaveType &x1, const davaveType &x2,
                        const davaveType &y1, const davaveType &y2, const davaveType &z1,
                        const davaveType &z2);
// The I4 vector start, start ± 1, ..., end (descending when end < start);
// both must be integral. The index base is not looked at.
davaveType createrange(const davaveType &start, const davaveType &end);
// An array value built from nops pointers to values (davaveType *), one
// append each, in order.
davaveType CREATE(int nops, ...);

// An ordered list of values that owns its element objects (each allocated
// singly) and, through the value-list pool, their payloads. The destructor
// deletes the element objects only.
class davaveTypeList : public std::vector<davaveType *> {
public:
    davaveTypeList() {}
    // Deep copy: each element is deep-copied in order; an element whose copy
    // fails is dropped.
    davaveTypeList(const davaveTypeList &other);
    // Element pointers cannot be shared between two owners.
    davaveTypeList &operator=(const davaveTypeList &) = delete;
    ~davaveTypeList();

    // Appends the primary array of the FITS file and then every readable
    // extension in file order; the new payloads are plain heap objects.
    // False, the list unchanged, when the primary array cannot be read.
    // An exception of the table reader passes to the caller, the elements
    // appended before it stay.
    bool ReadFITS(const txString &fname);
    // True when every element shows as a table; true for an empty list.
    bool showAsTable();
};

// The runtime error of the operators, the library entry points and the
// compile machinery. Thrown and caught by value; whoever prints reason()
// passes it as the argument of a "%s" format, never as the format.
class davaveTypeException {
public:
    davaveTypeException(char *why) : cause(why ? why : "") {}
    // Generated code throws string literals.
    davaveTypeException(const char *why) : cause(why ? why : "") {}
    // The message, trailing newline included when it has one; valid as long
    // as the exception object lives.
    const char *reason() const { return cause.c_str(); }

private:
    txString cause;
};

// ---- Frames of compiled routines
//
// Every compiled routine makes one frame when it starts, after its locals
// and constants, listing their addresses and those of its parameters. While
// it lives, the payloads of these values count as held for the temporary
// pools; the routine runs with index base 1, as an interpreted routine does
// (a compiled IDL routine sets base 0 after it), and the caller's index
// base comes back however the routine ends: return, error or interrupt.
class davaveFrame {
public:
    // script: the routine is translated from a Davave script, whose
    // statements fail as the interpreter's do (davaveScriptRunning).
    davaveFrame(davaveType *const *values, int count, bool script = false);
    ~davaveFrame();
    davaveFrame(const davaveFrame &) = delete;
    davaveFrame &operator=(const davaveFrame &) = delete;

private:
    int32_t savedIndexBase;
    bool savedScript;
};

// Whether the innermost running compiled routine comes from a Davave
// script: a value it never set (what a failed statement left) then fails
// the statement that reads it without a line, as the interpreter's
// statement that reads a variable it does not have fails.
bool davaveScriptRunning();
// Throws the line-less failure when v was never set and a script routine
// runs.
void davaveRefuseUnset(const davaveType &v);

// Thrown out of compiled code by an interrupt; it passes every routine's
// handler and ends the call (the interpreter reports the interrupt).
struct davaveInterrupted {};
// Whether an interrupt asks compiled code to stop (what the end of each
// statement checks): long work inside one operation checks it too.
bool davaveInterruptPending();

// Set when a temporary was registered while compiled code runs.
extern int davaveReleasePending;
// The interpreter's request to stop the running command: an interrupt sets
// it to 1, the break procedure to davaveBreakRequested.
extern std::atomic<int> breakFlag;
// The break flag's value when the break procedure set it: it ends the loops
// around it after their pass and no statement, where an interrupt ends the
// compiled call.
constexpr int davaveBreakRequested = 2;
// Frees the temporaries of the innermost routine that nothing holds; throws
// davaveInterrupted when an interrupt is pending. The break procedure's
// flag ends no statement: it ends loops at the end of a pass.
void davaveStatementEndSlow();
// The end of a statement or of a loop pass in compiled code: what the
// interpreter's sweep after a statement is. Costs two loads when there is
// nothing to do.
inline void davaveStatementEnd() {
    if (davaveReleasePending || breakFlag.load(std::memory_order_relaxed) != 0)
        davaveStatementEndSlow();
}
// The end of a loop pass: the statement end, and true when the break flag
// ends the loop there, as it ends an interpreted loop (and every loop
// around it) after the pass.
inline bool davavePassEnd() {
    davaveStatementEnd();
    return breakFlag.load(std::memory_order_relaxed) != 0;
}

// The interpreter's predefined variable of that name (pi, c, e, ...) as it
// stands now, read by a routine that has no variable of that name.
davaveType davavePredefined(const char *name);
// Assigns the interpreter's predefined variable of that name, as a
// routine's assignment to it does in the interpreter; the value assigned.
davaveType davaveSetPredefined(const char *name, const davaveType &value);

// ---- Calls of compiled routines
//
// Calls the compiled function or procedure named name from compiled code,
// with the values the pointers show, as the interpreter calls it: missing
// arguments as the routine's language sets them, too many refused with the
// interpreter's message, and afterwards every argument gets back what the
// routine left in its parameter. The arguments of a braced list are
// evaluated left to right.
davaveType davaveCallFunction(const char *name, std::initializer_list<davaveType *> args);
void davaveCallProcedure(const char *name, std::initializer_list<davaveType *> args);

// ---- Errors of compiled statements
//
// As in an interpreted routine, a statement that fails prints its text and
// the routine goes on with the next statement; a loop whose condition or
// step fails ends, and an if whose condition fails takes neither branch
// (after the interpreter's second line).
//
// Prints the exception's text on the console.
void davaveReport(const davaveTypeException &e);
// Prints "Wrong argument for conditional statement".
void davaveReportCondition();
// Whether the exception's text is that line.
bool davaveIsConditionReport(const davaveTypeException &e);
// Runs f; false after the report when it fails.
template <typename F> inline bool davaveTry(F &&f) {
    try {
        f();
        return true;
    } catch (const davaveTypeException &e) {
        davaveReport(e);
        return false;
    }
}
// The condition f gives; false after the report when it fails.
template <typename F> inline bool davaveCondition(F &&f) {
    try {
        return f();
    } catch (const davaveTypeException &e) {
        davaveReport(e);
        return false;
    }
}
// A value as a condition, as the interpreter takes it: an integer is true
// when it is not 0; anything else is "Wrong argument for conditional
// statement".
bool davaveTruth(const davaveType &value);
inline bool davaveTruth(bool value) { return value; }
// A value as a side of && or ||: an integer that is not 0 is true, anything
// else false (the interpreter says nothing of it there).
inline bool davaveSideTruth(const davaveType &value) {
    return value.type == typeCon && value.lvalue != 0;
}
inline bool davaveSideTruth(bool value) { return value; }
// a && b and a || b: both sides are evaluated, the left first, as the
// interpreter evaluates them; a side that fails is reported and counts as
// false.
#define DAVAVE_SIDE(...) [&]() -> bool { return davaveSideTruth(__VA_ARGS__); }
template <typename F, typename G> inline bool davaveAnd(F &&left, G &&right) {
    const bool l = davaveCondition(left);
    const bool r = davaveCondition(right);
    return l && r;
}
template <typename F, typename G> inline bool davaveOr(F &&left, G &&right) {
    const bool l = davaveCondition(left);
    const bool r = davaveCondition(right);
    return l || r;
}
// 1 or 0 for the condition of an if; -1 after both reports when it fails.
template <typename F> inline int davaveIf(F &&f) {
    try {
        return f() ? 1 : 0;
    } catch (const davaveTypeException &e) {
        // A condition that is itself of the wrong kind says so once.
        if (!davaveIsConditionReport(e)) davaveReport(e);
        davaveReportCondition();
        return -1;
    }
}
