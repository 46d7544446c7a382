#pragma once
// Building and freeing parse trees, and the protected temporaries: the
// payloads of the constants of the statement being run, which the sweeps
// after loop passes must not free.
//
// Every builder returns a new heap node. When a node cannot be allocated
// the builder prints "out of memory", frees the nodes it was handed (so
// nothing leaks) and returns null. Operands are given as parseNode
// pointers or nullptr (a literal 0 or NULL does not convert).
#include <cstdint>
#include <vector>

#include "davaveNodes.h"

// Constant nodes.
parseNode *makeIntegerConstant(int32_t value);
parseNode *makeRealConstant(double value);
// The text (allocated by the scanner with malloc) becomes a protected
// temporary txString in svalue / ffvalue; the text is freed here.
parseNode *makeStringConstant(char *text);
parseNode *makeFitsFileConstant(char *name);
// A protected temporary copy of the number goes into cvalue; the number
// itself is not freed (it is a temporary of the scanner).
parseNode *makeComplexConstant(const txComplex *value);

parseNode *makeIdentifier(int32_t index);

// The forms with an explicit list; the variadic forms below call them.
parseNode *makeOperatorList(int32_t oper, int32_t nops, parseNode *const *ops);
parseNode *makeFunctionCallList(int32_t id, int32_t nargs, parseNode *const *args);
parseNode *makeProcedureCallList(int32_t id, int32_t nargs, parseNode *const *args);
parseNode *appendCallArgumentsList(parseNode *call, int32_t n, parseNode *const *args);
parseNode *makeRangeList(int32_t nitems, parseNode *const *items);
parseNode *extendRangeList(parseNode *list, int32_t n, parseNode *const *items);

// makeOperator(code, count, operands...): the count must equal the number of
// operands given; the operands decide.
template <typename... Nodes> parseNode *makeOperator(int32_t oper, int32_t /*nops*/, Nodes... ops) {
    parseNode *const list[] = {nullptr, ops...};
    return makeOperatorList(oper, static_cast<int32_t>(sizeof...(Nodes)), list + 1);
}

// makeOperator(code, 2, makeIdentifier(index), operand).
parseNode *makeVariableOperator(int32_t oper, int32_t index, parseNode *operand);

// Call nodes; the option mask starts at 0.
template <typename... Nodes>
parseNode *makeFunctionCall(int32_t id, int32_t /*nargs*/, Nodes... args) {
    parseNode *const list[] = {nullptr, args...};
    return makeFunctionCallList(id, static_cast<int32_t>(sizeof...(Nodes)), list + 1);
}
template <typename... Nodes>
parseNode *makeProcedureCall(int32_t id, int32_t /*nargs*/, Nodes... args) {
    parseNode *const list[] = {nullptr, args...};
    return makeProcedureCallList(id, static_cast<int32_t>(sizeof...(Nodes)), list + 1);
}

// A new call node with the same kind, id and option mask, holding the old
// arguments followed by the new ones; the old node (not its arguments) is
// freed.
template <typename... Nodes>
parseNode *appendFunctionArguments(parseNode *call, int32_t /*n*/, Nodes... args) {
    parseNode *const list[] = {nullptr, args...};
    return appendCallArgumentsList(call, static_cast<int32_t>(sizeof...(Nodes)), list + 1);
}
template <typename... Nodes>
parseNode *appendProcedureArguments(parseNode *call, int32_t /*n*/, Nodes... args) {
    parseNode *const list[] = {nullptr, args...};
    return appendCallArgumentsList(call, static_cast<int32_t>(sizeof...(Nodes)), list + 1);
}

// Bracket lists. extendRange(list, 0, item) replaces the last item in place
// (the item it replaces is freed) and returns the same node; with n > 0 a
// new node holds the old items followed by the new ones and the old node
// (not its items) is freed.
template <typename... Nodes> parseNode *makeRange(int32_t /*nitems*/, Nodes... items) {
    parseNode *const list[] = {nullptr, items...};
    return makeRangeList(static_cast<int32_t>(sizeof...(Nodes)), list + 1);
}
template <typename... Nodes> parseNode *extendRange(parseNode *list, int32_t n, Nodes... items) {
    parseNode *const given[] = {nullptr, items...};
    // n = 0 takes exactly one item, the replacement of the last item.
    return extendRangeList(list, n == 0 ? 0 : static_cast<int32_t>(sizeof...(Nodes)), given + 1);
}

// Frees a node and, recursively, the operands, arguments or items of
// operator, call and bracket-list nodes. Payloads of constants are
// temporaries and are left to the sweep. A null node is ignored.
void freeNode(parseNode *node);
// Frees one node only, not what it points to.
void releaseNode(parseNode *node);
// Nodes allocated and not yet freed (for leak checks and statistics).
long liveParseNodeCount();

// The protected list. Slots are null when free; the list grows by 100
// slots at a time.
void initProtectedTemporaries(int32_t count);
// Adds the pointer unless it is already there; null is ignored.
void protectTemporary(const void *pointer);
bool isProtectedTemporary(const void *pointer);
// Sets every slot to null (the slot count stays).
void clearProtectedTemporaries();
// The slots, null ones included.
const std::vector<const void *> &protectedTemporaryList();
