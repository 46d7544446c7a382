// Parse-tree builders, freeing of trees and the protected temporaries.
#include "parseNodes.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "temporaries.h"
#include "txComplex.h"
#include "txOutput.h"
#include "txString.h"

namespace {

// Pointers held by the constants of the statement being run.
std::vector<const void *> protectedSlots;
constexpr size_t protectedGrowth = 100;
// Nodes allocated and not yet freed.
long liveNodes = 0;

// Bytes for a node whose pointer array starts at `arrayOffset` and holds
// `count` entries; never less than a whole parseNode, so that every member
// of the union can be read safely.
size_t nodeBytes(size_t arrayOffset, int32_t count) {
    size_t bytes =
        arrayOffset + static_cast<size_t>(std::max<int32_t>(count, 0)) * sizeof(parseNode *);
    return std::max(bytes, sizeof(parseNode));
}

parseNode *allocateNode(size_t bytes, nodeEnum kind) {
    parseNode *node = static_cast<parseNode *>(std::calloc(1, bytes));
    if (!node) {
        tx_output("out of memory\n");
        return nullptr;
    }
    node->type = kind;
    ++liveNodes;
    return node;
}

// Frees the given nodes after a failed allocation, so nothing leaks.
void freeNodes(int32_t count, parseNode *const *nodes) {
    for (int32_t i = 0; i < count; ++i) freeNode(nodes[i]);
}

parseNode *makeConstant(const conValue &value) {
    parseNode *node = allocateNode(nodeBytes(offsetof(parseNode, con), 0), typeCon);
    if (node) node->con = value;
    return node;
}

parseNode *makeCall(nodeEnum kind, int32_t id, int32_t optionMask, int32_t oldCount,
                    parseNode *const *oldArgs, int32_t n, parseNode *const *args) {
    const int32_t total = oldCount + n;
    parseNode *node = allocateNode(nodeBytes(offsetof(parseNode, call.args), total), kind);
    if (!node) {
        freeNodes(oldCount, oldArgs);
        freeNodes(n, args);
        return nullptr;
    }
    node->call.id = id;
    node->call.nargs = total;
    node->call.optionMask = optionMask;
    for (int32_t i = 0; i < oldCount; ++i) node->call.args[i] = oldArgs[i];
    for (int32_t i = 0; i < n; ++i) node->call.args[oldCount + i] = args[i];
    return node;
}

} // namespace

parseNode *makeIntegerConstant(int32_t value) {
    conValue v{};
    v.type = typeCon;
    v.lvalue = value;
    return makeConstant(v);
}

parseNode *makeRealConstant(double value) {
    conValue v{};
    v.type = typeDbl;
    v.dvalue = value;
    return makeConstant(v);
}

namespace {

// String and file-name literals: a protected temporary of the scanner's
// text, which is freed here.
parseNode *makeTextConstant(nodeEnum type, char *text) {
    conValue v{};
    v.type = type;
    txString *payload = newTempStringFromChars(text ? text : "");
    (type == typeStr ? v.svalue : v.ffvalue) = payload;
    protectTemporary(payload);
    std::free(text);
    return makeConstant(v);
}

} // namespace

parseNode *makeStringConstant(char *text) { return makeTextConstant(typeStr, text); }

parseNode *makeFitsFileConstant(char *name) { return makeTextConstant(typeFitsFile, name); }

parseNode *makeComplexConstant(const txComplex *value) {
    conValue v{};
    v.type = typeCom;
    v.cvalue = value ? newTempComplexCopy(*value) : newTempComplex(0.0, 0.0);
    protectTemporary(v.cvalue);
    return makeConstant(v);
}

parseNode *makeIdentifier(int32_t index) {
    parseNode *node = allocateNode(nodeBytes(offsetof(parseNode, id), 0), typeId);
    if (node) node->id = index;
    return node;
}

parseNode *makeOperatorList(int32_t oper, int32_t nops, parseNode *const *ops) {
    parseNode *node = allocateNode(nodeBytes(offsetof(parseNode, opr.op), nops), typeOpr);
    if (!node) {
        freeNodes(nops, ops);
        return nullptr;
    }
    node->opr.oper = oper;
    node->opr.nops = nops;
    for (int32_t i = 0; i < nops; ++i) node->opr.op[i] = ops[i];
    return node;
}

parseNode *makeVariableOperator(int32_t oper, int32_t index, parseNode *operand) {
    parseNode *identifier = makeIdentifier(index);
    if (!identifier) {
        freeNode(operand);
        return nullptr;
    }
    return makeOperator(oper, 2, identifier, operand);
}

parseNode *makeFunctionCallList(int32_t id, int32_t nargs, parseNode *const *args) {
    return makeCall(typeFnc, id, 0, 0, nullptr, nargs, args);
}

parseNode *makeProcedureCallList(int32_t id, int32_t nargs, parseNode *const *args) {
    return makeCall(typePgplot, id, 0, 0, nullptr, nargs, args);
}

parseNode *appendCallArgumentsList(parseNode *call, int32_t n, parseNode *const *args) {
    if (!call || (call->type != typeFnc && call->type != typePgplot)) {
        // Nothing to append to: keep the new arguments from leaking.
        freeNodes(n, args);
        return call;
    }
    parseNode *node = makeCall(call->type, call->call.id, call->call.optionMask, call->call.nargs,
                               call->call.args, n, args);
    releaseNode(call);
    return node;
}

parseNode *makeRangeList(int32_t nitems, parseNode *const *items) {
    parseNode *node = allocateNode(nodeBytes(offsetof(parseNode, rng.items), nitems), typeRng);
    if (!node) {
        freeNodes(nitems, items);
        return nullptr;
    }
    node->rng.nitems = nitems;
    for (int32_t i = 0; i < nitems; ++i) node->rng.items[i] = items[i];
    return node;
}

parseNode *extendRangeList(parseNode *list, int32_t n, parseNode *const *items) {
    if (!list || list->type != typeRng) {
        freeNodes(n == 0 ? 1 : n, items);
        return list;
    }
    const int32_t count = list->rng.nitems;
    if (n == 0) {
        if (count == 0) {
            freeNode(items[0]);
            return list;
        }
        // [a:b:c] replaces b by c; b must not leak.
        freeNode(list->rng.items[count - 1]);
        list->rng.items[count - 1] = items[0];
        return list;
    }
    parseNode *node = allocateNode(nodeBytes(offsetof(parseNode, rng.items), count + n), typeRng);
    if (!node) {
        freeNode(list);
        freeNodes(n, items);
        return nullptr;
    }
    node->rng.nitems = count + n;
    for (int32_t i = 0; i < count; ++i) node->rng.items[i] = list->rng.items[i];
    for (int32_t i = 0; i < n; ++i) node->rng.items[count + i] = items[i];
    releaseNode(list);
    return node;
}

void releaseNode(parseNode *node) {
    if (!node) return;
    --liveNodes;
    std::free(node);
}

long liveParseNodeCount() { return liveNodes; }

void freeNode(parseNode *node) {
    if (!node) return;
    switch (node->type) {
    case typeOpr:
        for (int32_t i = 0; i < node->opr.nops; ++i) freeNode(node->opr.op[i]);
        break;
    case typeFnc:
    case typePgplot:
        for (int32_t i = 0; i < node->call.nargs; ++i) freeNode(node->call.args[i]);
        break;
    case typeRng:
        for (int32_t i = 0; i < node->rng.nitems; ++i) freeNode(node->rng.items[i]);
        break;
    default:
        break;
    }
    releaseNode(node);
}

void initProtectedTemporaries(int32_t count) {
    protectedSlots.assign(static_cast<size_t>(std::max<int32_t>(count, 0)), nullptr);
}

void protectTemporary(const void *pointer) {
    if (!pointer) return;
    size_t firstFree = protectedSlots.size();
    for (size_t i = 0; i < protectedSlots.size(); ++i) {
        if (protectedSlots[i] == pointer) return;
        if (!protectedSlots[i] && firstFree == protectedSlots.size()) firstFree = i;
    }
    if (firstFree == protectedSlots.size())
        protectedSlots.resize(protectedSlots.size() + protectedGrowth, nullptr);
    protectedSlots[firstFree] = pointer;
}

bool isProtectedTemporary(const void *pointer) {
    if (!pointer) return false;
    return std::find(protectedSlots.begin(), protectedSlots.end(), pointer) != protectedSlots.end();
}

void clearProtectedTemporaries() {
    std::fill(protectedSlots.begin(), protectedSlots.end(), nullptr);
}

const std::vector<const void *> &protectedTemporaryList() { return protectedSlots; }
