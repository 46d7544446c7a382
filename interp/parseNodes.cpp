// Parse-tree builders, freeing of trees and the protected temporaries.
#include "parseNodes.h"

#include <algorithm>
#include <climits>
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

// Room for the items of lists that grow one item at a time (bracket lists,
// call arguments): a power of two from 4 up, so that adding items one by
// one moves each item a bounded number of times on average.
int32_t listCapacity(int32_t count) {
    int32_t capacity = 4;
    while (capacity < count && capacity < (INT32_MAX >> 1)) capacity <<= 1;
    return std::max(capacity, count);
}

// Makes room in a growable node for `total` pointers of its array (at
// `arrayOffset`) that now holds `count`; the node may move. Null when the
// memory cannot be had (the node is left as it was).
parseNode *growList(parseNode *node, size_t arrayOffset, int32_t count, int32_t total) {
    const int32_t capacity = listCapacity(count);
    if (total <= capacity) return node;
    const int32_t grown = listCapacity(total);
    void *moved = std::realloc(node, nodeBytes(arrayOffset, grown));
    if (!moved) {
        tx_output("out of memory\n");
        return nullptr;
    }
    return static_cast<parseNode *>(moved);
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
    parseNode *node =
        allocateNode(nodeBytes(offsetof(parseNode, call.args), listCapacity(total)), kind);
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
    const int32_t count = call->call.nargs;
    parseNode *node = growList(call, offsetof(parseNode, call.args), count, count + n);
    if (!node) {
        freeNode(call);
        freeNodes(n, args);
        return nullptr;
    }
    for (int32_t i = 0; i < n; ++i) node->call.args[count + i] = args[i];
    node->call.nargs = count + n;
    return node;
}

parseNode *makeRangeList(int32_t nitems, parseNode *const *items) {
    parseNode *node =
        allocateNode(nodeBytes(offsetof(parseNode, rng.items), listCapacity(nitems)), typeRng);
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
    parseNode *node = growList(list, offsetof(parseNode, rng.items), count, count + n);
    if (!node) {
        freeNode(list);
        freeNodes(n, items);
        return nullptr;
    }
    for (int32_t i = 0; i < n; ++i) node->rng.items[count + i] = items[i];
    node->rng.nitems = count + n;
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
    // Trees can be deep (a long ";"-chain, a long sum): the nodes still to
    // free wait on a work list instead of the call stack. The list is
    // reused, so freeing allocates nothing once it has grown.
    thread_local std::vector<parseNode *> work ZZ_FAST_TLS;
    const size_t base = work.size();
    work.push_back(node);
    while (work.size() > base) {
        parseNode *next = work.back();
        work.pop_back();
        int32_t count = 0;
        parseNode *const *children = nullptr;
        switch (next->type) {
        case typeOpr:
            count = next->opr.nops;
            children = next->opr.op;
            break;
        case typeFnc:
        case typePgplot:
            count = next->call.nargs;
            children = next->call.args;
            break;
        case typeRng:
            count = next->rng.nitems;
            children = next->rng.items;
            break;
        default:
            break;
        }
        for (int32_t i = 0; i < count; ++i)
            if (children[i]) work.push_back(children[i]);
        releaseNode(next);
    }
}

void initProtectedTemporaries(int32_t count) {
    protectedSlots.assign(static_cast<size_t>(std::max<int32_t>(count, 0)), nullptr);
    wantSweep();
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
    wantSweep();
}

bool isProtectedTemporary(const void *pointer) {
    if (!pointer) return false;
    return std::find(protectedSlots.begin(), protectedSlots.end(), pointer) != protectedSlots.end();
}

void clearProtectedTemporaries() {
    std::fill(protectedSlots.begin(), protectedSlots.end(), nullptr);
    wantSweep();
}

const std::vector<const void *> &protectedTemporaryList() { return protectedSlots; }
