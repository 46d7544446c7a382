#pragma once
// The variable table: one process-wide table of names and, row for row,
// conValue records. A variable is known everywhere by its row index.
//
// Rows and names live in blocks of 100 that never move once allocated, so
// a row index and a reference to a row stay valid for the life of the
// process, also while the table grows. The interpreter thread reads its
// table without the data lock while the viewer may create variables from
// its own thread; every change of names or rows is made under the write
// side of the data lock (dataLock(), recursive). Interpreter code never
// takes the read side: a thread holding the write side that asks for the
// read side would deadlock.
//
// A name that ends in "_" is temporary (locals of user functions and other
// generated names) and is removed after each top-level statement.
#include <atomic>
#include <cstdint>
#include <vector>

#include "davaveNodes.h"
#include "txString.h"

// Rows per block: the table starts with one block and grows by one block.
constexpr int32_t variableBlockRows = 100;

// The layout of the table, for the inline reads below; only variables.cpp
// changes it.
namespace variableTable {
constexpr int32_t changedWords = (variableBlockRows + 63) / 64;
struct block {
    conValue rows[variableBlockRows];
    std::atomic<const txString *> names[variableBlockRows];
    // Bit r % 64 of word r / 64: row r may have changed since the last take.
    std::atomic<uint64_t> changed[changedWords];
    // Whether the row's name is "buffer1"; set with the name.
    std::atomic<bool> namedBuffer1[variableBlockRows];
};
// Room for 6.5 million variables; the directory itself never moves.
constexpr int32_t maxBlocks = 1 << 16;
extern std::atomic<block *> blocks[maxBlocks];
extern std::atomic<int32_t> slotCount;
// One past the highest row ever reached for writing a record.
extern std::atomic<int32_t> rowsReached;
inline block &blockOf(int32_t index) {
    return *blocks[index / variableBlockRows].load(std::memory_order_relaxed);
}
} // namespace variableTable

// The first rows that stay global inside user functions (the predefined
// variables).
extern int32_t globalVariableCount;
// The scope number of the user-defined function or procedure whose text the
// scanner reads; 0 outside any.
extern int32_t scopeNumber;

// Empties the table back to one block of empty rows (interpreter start and
// tests). Blocks already allocated are kept and emptied.
void initVariableTable();

// Number of rows (free ones included).
inline int32_t variableSlotCount() {
    return variableTable::slotCount.load(std::memory_order_acquire);
}
// A bound of the rows that may hold a payload pointer: every row at or
// beyond it (below variableSlotCount()) has held none since the process
// began, since rows get records only through variableRow, variable
// creation and the stores. For the scans that look for a pointer.
inline int32_t variableRowsReached() {
    const int32_t reached = variableTable::rowsReached.load(std::memory_order_acquire);
    const int32_t count = variableSlotCount();
    return reached < count ? reached : count;
}
// The row and name of an index in [0, variableSlotCount()). The empty name
// marks a free row. variableRow records the row as changed (its callers may
// write through the reference); peekVariableRow only reads.
conValue &variableRow(int32_t index);
inline const conValue &peekVariableRow(int32_t index) {
    return variableTable::blockOf(index).rows[index % variableBlockRows];
}
// The row, for a write that changes none of its payload pointers (the
// step of a loop counter): not recorded.
inline conValue &rowForScalarWrite(int32_t index) {
    return variableTable::blockOf(index).rows[index % variableBlockRows];
}
const txString &variableName(int32_t index);
// Whether the variable of the row is named "buffer1" (which must stay a
// FITS value): one load, kept with the row's name. The flag stays at its
// place for the life of the process.
inline const std::atomic<bool> &buffer1FlagOf(int32_t index) {
    return variableTable::blockOf(index).namedBuffer1[index % variableBlockRows];
}
inline bool isBuffer1Variable(int32_t index) {
    return buffer1FlagOf(index).load(std::memory_order_relaxed);
}

// For the sweep of temporaries: the rows reached for writing (variableRow,
// stores that put or replace a payload pointer, creation, the removal of
// locals, emptying the table) since the previous call, in increasing order; the record starts
// afresh. Rows of the current table only.
void takeChangedVariableRows(std::vector<int32_t> &rows);
// The variableBlockRows rows of one block (block < variableSlotCount() /
// variableBlockRows). Writes through it are not recorded as changes.
conValue *unrecordedVariableRows(int32_t block);

// Lookup with the local-name rule: in a scope above 0 a name that does not
// end in "_" is first looked for among the global rows, then as
// name_K_. Returns -1 when there is no such variable (and for "").
int32_t lookupVariable(const txString &name);
// The existing or new variable, with the same local-name rule; a new
// variable takes the first free row (made empty), else the table grows.
// Returns -1 only for the empty name.
int32_t createVariable(const txString &name);
// The first row, over all rows, whose name is exactly this one, else -1;
// no local-name rule.
int32_t findVariableGlobal(const txString &name);
// The row of the predefined variable (one of the rows that stay global
// inside user functions) of exactly this name, else -1.
int32_t predefinedVariableRow(const txString &name);
// A variable's name as the user wrote it, for messages: a local's scope
// suffix "_K_" dropped (x_3_ is x; the result variable f_3_ is f).
txString userVariableName(const txString &name);

// Empties the protected list, then removes every variable whose name ends
// in "_": its payload pointers are nulled and its name emptied (the
// objects go with the sweep that follows).
void clearLocalVariables();

// Stores a record into a row under the write side of the data lock.
void storeVariable(int32_t index, const conValue &value);
// The same for a caller that holds the write side already.
void storeVariableHeld(int32_t index, const conValue &value);
// storeVariableHeld of the record of a number (typeCon with the integer and
// a zero real, or typeDbl with the real and a zero integer, every pointer
// null) for a caller that holds the write side, written field by field; a
// number over a number changes no pointer the sweep of temporaries keeps
// track of. False, with nothing done, when the row holds a pointer.
inline bool storeNumberHeld(conValue &slot, bool integer, int32_t l, double d) {
    if (slot.cvalue || slot.svalue || slot.fvalue || slot.ffvalue || slot.arrvalue ||
        slot.txarrvalue || slot.name)
        return false;
    slot.type = integer ? typeCon : typeDbl;
    slot.lvalue = integer ? l : 0;
    slot.dvalue = integer ? 0.0 : d;
    return true;
}
inline bool storeNumberHeld(int32_t index, bool integer, int32_t l, double d) {
    return storeNumberHeld(rowForScalarWrite(index), integer, l, d);
}
// Removes a variable: its name becomes empty; its record keeps its
// pointers until the row is reused.
void removeVariable(int32_t index);
// Renames a row under the write side of the data lock.
void renameVariable(int32_t index, const txString &name);

// The smallest N >= 1 such that no variable is named "buffer" N, and that
// name.
int32_t newBufferNumber();
txString newBufferName();

// The rows the scanner created during the current top-level statement: a
// row whose assignment fails is removed again when it is in this record.
// createStatementVariable is createVariable that records a row it made new.
int32_t createStatementVariable(const txString &name);
bool createdInStatement(int32_t index);
// Cleared by the statement action after each top-level statement.
void clearStatementVariables();
// Removes the rows of that record that never received a value (a line
// dropped for its syntax error made them), then clears the record.
void dropUnassignedStatementVariables();
