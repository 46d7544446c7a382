#pragma once
// davaveType, a value of the language as an object, and davaveTypeList,
// the payload of a list value. Both are part of the fixed header of
// generated user code: the member names and their order are a contract.
// The member order differs from conValue's (arrvalue comes before fvalue
// and there is no name); the two are always converted member by member.
#include <cstdint>
#include <vector>

#include "davaveNodes.h"

// A plain class without base, virtual operations or destructor. It never
// owns its payloads: copies share them.
class davaveType {
public:
    davaveType()
        : type(typeUnknown), lvalue(0), dvalue(0.0), cvalue(nullptr), svalue(nullptr),
          arrvalue(nullptr), fvalue(nullptr), ffvalue(nullptr), txarrvalue(nullptr) {}

    // Makes this value an independent copy of other with new payloads that
    // are plain heap objects outside the temporary pools. Returns false,
    // with typeUnknown, for a value it cannot copy (typeUnknown, a node
    // kind, a missing payload or a failed array copy).
    bool deep_copy(const davaveType &other);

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
};
