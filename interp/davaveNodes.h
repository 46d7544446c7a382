#pragma once
// The interpreter's value record and parse-tree nodes.
//
// nodeEnum is at once the type of a value and the kind of a tree node; its
// codes are single bits so that argument-type masks are OR-combinations.
// conValue is the plain value record every evaluation yields and every
// variable holds; it never owns what its pointers point to. This header is
// shared with the fixed header of generated user code, so names, values
// and the field order of conValue must never change.
#include <cstddef>
#include <cstdint>

class txComplex;
class txString;
class txStringList;
class Fits;
class davaveTypeList;

enum nodeEnum {
    typeUnknown = 0,
    typeCon = 0x1,
    typeId = 0x2,
    typeOpr = 0x4,
    typeDbl = 0x8,
    typeFnc = 0x10,
    typeStr = 0x20,
    typeCom = 0x40,
    typeFits = 0x80,
    typeFitsFile = 0x100,
    typeRng = 0x200,
    typePgplot = 0x400,
    typeStrarr = 0x800,
    typeTxArr = 0x1000
};
static_assert(sizeof(nodeEnum) == 4, "nodeEnum must be 32 bits wide");

// Only the field that type names is meaningful; the others may keep stale
// pointers of an earlier value. Copies are shallow.
struct conValue {
    nodeEnum type;
    int32_t lvalue;
    double dvalue;
    txComplex *cvalue;
    txString *svalue;
    Fits *fvalue;
    txString *ffvalue;
    txStringList *arrvalue;
    davaveTypeList *txarrvalue;
    txString *name;
};

// A reordering of the record must fail to compile: generated code relies on it.
static_assert(offsetof(conValue, type) == 0, "conValue field order");
static_assert(offsetof(conValue, type) < offsetof(conValue, lvalue), "conValue field order");
static_assert(offsetof(conValue, lvalue) < offsetof(conValue, dvalue), "conValue field order");
static_assert(offsetof(conValue, dvalue) < offsetof(conValue, cvalue), "conValue field order");
static_assert(offsetof(conValue, cvalue) < offsetof(conValue, svalue), "conValue field order");
static_assert(offsetof(conValue, svalue) < offsetof(conValue, fvalue), "conValue field order");
static_assert(offsetof(conValue, fvalue) < offsetof(conValue, ffvalue), "conValue field order");
static_assert(offsetof(conValue, ffvalue) < offsetof(conValue, arrvalue), "conValue field order");
static_assert(offsetof(conValue, arrvalue) < offsetof(conValue, txarrvalue),
              "conValue field order");
static_assert(offsetof(conValue, txarrvalue) < offsetof(conValue, name), "conValue field order");

struct parseNode;

// Operator node: the operator code (a character code or a davaveToken),
// the operand count and the operands; null operands are allowed.
struct oprNodeType {
    int32_t oper;
    int32_t nops;
    parseNode *op[1]; // nops entries; the node is allocated to fit them
};

// Function-call (typeFnc) and procedure-call (typePgplot) node. Bit i of
// optionMask is set when the call names option i of the built-in's entry.
struct callNodeType {
    int32_t id;
    int32_t nargs;
    int32_t optionMask;
    parseNode *args[1]; // nargs entries
};

// Bracket list: two items per axis or element, lower then upper; either
// may be null ([a] is (a, null), [*] is (null, null)).
struct rngNodeType {
    int32_t nitems;
    parseNode *items[1]; // nitems entries
};

// One node of the tree of a top-level statement. The member to use
// follows from type: typeCon -> con, typeId -> id, typeOpr -> opr,
// typeFnc and typePgplot -> call, typeRng -> rng.
struct parseNode {
    nodeEnum type;
    union {
        conValue con; // the literal; its payload is a protected temporary
        int32_t id;   // the variable row
        oprNodeType opr;
        callNodeType call;
        rngNodeType rng;
    };
};
