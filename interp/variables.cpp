// The variable table.
//
// Rows and names are kept in blocks of variableBlockRows that are never
// moved or freed, reached through a directory of fixed size; the row count
// is published only after a new block is in place. A reader without the
// lock (the interpreter thread) therefore never meets freed memory, while
// another thread creates variables under the write side of the data lock.
// Each name is an immutable heap string published by pointer (null marks a
// free row); a replaced name is retired and deleted only at points where the
// interpreter thread itself holds the write side (the removal of locals).
//
// Every block keeps one bit per row that records a reach for writing since
// the sweep last took the bits: variableRow (callers write through the
// reference it returns), stores, creation and emptying. The sweep then looks
// only at those rows; see takeChangedVariableRows.
#include "variables.h"


#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <vector>

#include "davave_thread.h"
#include "parseNodes.h"
#include "temporaries.h"
#include "txOutput.h"

int32_t globalVariableCount = 8;
int32_t scopeNumber = 0;

namespace variableTable {
std::atomic<block *> blocks[maxBlocks];
std::atomic<int32_t> slotCount{0};
std::atomic<int32_t> rowsReached{0};
} // namespace variableTable

namespace {

using variableTable::changedWords;
using VariableBlock = variableTable::block;
using variableTable::blockOf;
using variableTable::blocks;
using variableTable::slotCount;
constexpr int32_t maxVariableBlocks = variableTable::maxBlocks;

// Blocks allocated so far (some may lie beyond the row count after a reset).
int32_t allocatedBlocks = 0;

const txString emptyName;
// Names replaced while a reader might still look at them.
std::vector<const txString *> retiredNames;
// Rows that createStatementVariable made new in the current statement.
std::vector<int32_t> statementRows;

std::atomic<const txString *> &nameSlot(int32_t index) {
    return blockOf(index).names[index % variableBlockRows];
}

const txString *nameAt(int32_t index) { return nameSlot(index).load(std::memory_order_acquire); }

// Set after a bit is set in any block: the take skips its scan of the
// blocks while it is clear (most loop passes change no payload).
std::atomic<bool> anyRowMarked{false};

// Records that row `row` of the block may change. Any thread: the bits are
// atomic, and a bit already set costs one plain load.
void markChanged(VariableBlock &block, int32_t row) {
    std::atomic<uint64_t> &word = block.changed[row / 64];
    const uint64_t bit = uint64_t{1} << (row % 64);
    if (!(word.load(std::memory_order_relaxed) & bit)) {
        word.fetch_or(bit, std::memory_order_acq_rel);
        anyRowMarked.store(true, std::memory_order_release);
        wantSweep();
    }
}

// Raises the bound of the rows reached for writing to include `index`.
void noteRowReached(int32_t index) {
    int32_t reached = variableTable::rowsReached.load(std::memory_order_relaxed);
    while (reached <= index && !variableTable::rowsReached.compare_exchange_weak(
                                   reached, index + 1, std::memory_order_acq_rel)) {
    }
}

// The row, recorded as changed.
conValue &changingRow(int32_t index) {
    VariableBlock &block = blockOf(index);
    const int32_t row = index % variableBlockRows;
    noteRowReached(index);
    markChanged(block, row);
    return block.rows[row];
}

bool isBuffer1Name(const txString *name) { return name && *name == "buffer1"; }

// Caller holds the write side.
void setName(int32_t index, const txString *name) {
    VariableBlock &block = blockOf(index);
    const int32_t row = index % variableBlockRows;
    block.namedBuffer1[row].store(isBuffer1Name(name), std::memory_order_relaxed);
    const txString *old = block.names[row].exchange(name, std::memory_order_acq_rel);
    if (old) retiredNames.push_back(old);
}

// Caller holds the write side and is the interpreter thread (or the table
// is not shared yet).
void deleteRetiredNames() {
    for (const txString *name : retiredNames) delete name;
    retiredNames.clear();
}

void emptyBlock(VariableBlock &block) {
    for (int32_t i = 0; i < variableBlockRows; ++i) {
        markChanged(block, i);
        block.rows[i] = conValue{};
        block.namedBuffer1[i].store(false, std::memory_order_relaxed);
        const txString *old = block.names[i].exchange(nullptr, std::memory_order_acq_rel);
        if (old) retiredNames.push_back(old);
    }
}

// Caller holds the write side. Adds one block of empty rows.
void growTable() {
    const int32_t count = slotCount.load(std::memory_order_relaxed);
    const int32_t block = count / variableBlockRows;
    if (block >= maxVariableBlocks) {
        // Out of directory: nothing sane is left to do.
        tx_output("out of memory\n");
        std::abort();
    }
    if (block < allocatedBlocks) {
        emptyBlock(*blocks[block].load(std::memory_order_relaxed));
    } else {
        VariableBlock *fresh = new VariableBlock();
        for (auto &name : fresh->names) name.store(nullptr, std::memory_order_relaxed);
        for (auto &word : fresh->changed) word.store(0, std::memory_order_relaxed);
        for (auto &flag : fresh->namedBuffer1) flag.store(false, std::memory_order_relaxed);
        blocks[block].store(fresh, std::memory_order_release);
        allocatedBlocks = block + 1;
    }
    slotCount.store(count + variableBlockRows, std::memory_order_release);
    wantSweep();
}

void ensureTable() {
    if (slotCount.load(std::memory_order_acquire) > 0) return;
    DataWriteLocker lock(&dataLock());
    if (slotCount.load(std::memory_order_relaxed) == 0) growTable();
}

bool endsWithUnderscore(const txString &name) { return !name.empty() && name.back() == '_'; }

// The name a lookup or creation searches for: in a scope above 0 a name
// without a final "_" is first a global (returned through *global), else it
// gets the local suffix.
txString scopedName(const txString &name, int32_t *global) {
    *global = -1;
    if (scopeNumber <= 0 || endsWithUnderscore(name)) return name;
    txString local = name;
    local += '_';
    local += txString::number(scopeNumber);
    local += '_';
    const int32_t row = predefinedVariableRow(name);
    if (row < 0) return local;
    // A parameter named like a predefined variable is the routine's own:
    // the expansion made its local before the body.
    if (findVariableGlobal(local) >= 0) return local;
    *global = row;
    return name;
}

int32_t createVariableImpl(const txString &name, bool *created) {
    *created = false;
    if (name.empty()) return -1;
    DataWriteLocker lock(&dataLock());
    ensureTable();
    int32_t global;
    const txString key = scopedName(name, &global);
    if (global >= 0) return global;
    const int32_t existing = findVariableGlobal(key);
    if (existing >= 0) return existing;

    int32_t row = -1;
    const int32_t count = variableSlotCount();
    for (int32_t i = 0; i < count; ++i) {
        if (!nameAt(i)) {
            row = i;
            break;
        }
    }
    if (row < 0) {
        row = count;
        growTable();
    }
    changingRow(row) = conValue{};
    setName(row, new txString(key));
    *created = true;
    return row;
}

} // namespace

int32_t predefinedVariableRow(const txString &name) {
    const int32_t count = std::min(globalVariableCount, variableSlotCount());
    for (int32_t i = 0; i < count; ++i) {
        const txString *n = nameAt(i);
        if (n && *n == name) return i;
    }
    return -1;
}

void initVariableTable() {
    DataWriteLocker lock(&dataLock());
    for (int32_t b = 0; b < allocatedBlocks; ++b)
        emptyBlock(*blocks[b].load(std::memory_order_relaxed));
    if (allocatedBlocks == 0) {
        growTable();
    } else {
        slotCount.store(variableBlockRows, std::memory_order_release);
    }
    wantSweep();
    deleteRetiredNames();
    statementRows.clear();
}

conValue &variableRow(int32_t index) { return changingRow(index); }

conValue *unrecordedVariableRows(int32_t block) {
    return blocks[block].load(std::memory_order_acquire)->rows;
}

void takeChangedVariableRows(std::vector<int32_t> &rows) {
    rows.clear();
    // A bit set after the flag was taken sets the flag again, so the next
    // take finds it.
    if (!anyRowMarked.load(std::memory_order_acquire) ||
        !anyRowMarked.exchange(false, std::memory_order_acq_rel))
        return;
    const int32_t count = variableSlotCount();
    for (int32_t b = 0; b * variableBlockRows < count; ++b) {
        VariableBlock &block = *blocks[b].load(std::memory_order_acquire);
        for (int32_t w = 0; w < changedWords; ++w) {
            if (!block.changed[w].load(std::memory_order_relaxed)) continue;
            uint64_t bits = block.changed[w].exchange(0, std::memory_order_acq_rel);
            while (bits) {
                const int32_t row = w * 64 + __builtin_ctzll(bits);
                bits &= bits - 1;
                const int32_t index = b * variableBlockRows + row;
                if (index < count) rows.push_back(index);
            }
        }
    }
}

txString userVariableName(const txString &name) {
    // name_K_: the last "_", digits, and the "_" before them.
    size_t end = name.size();
    if (end < 4 || name[end - 1] != '_') return name;
    size_t digits = end - 1;
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(name[digits - 1]))) --digits;
    if (digits == end - 1 || digits < 2 || name[digits - 1] != '_') return name;
    return name.substr(0, digits - 1);
}

const txString &variableName(int32_t index) {
    // An index that names no row (a dropped call's stand-in) has no name.
    if (index < 0 || index >= variableSlotCount()) return emptyName;
    const txString *name = nameAt(index);
    return name ? *name : emptyName;
}

int32_t findVariableGlobal(const txString &name) {
    if (name.empty()) return -1;
    const int32_t count = variableSlotCount();
    for (int32_t i = 0; i < count; ++i) {
        const txString *n = nameAt(i);
        if (n && *n == name) return i;
    }
    return -1;
}

int32_t lookupVariable(const txString &name) {
    // No lazy creation here: a reader holding the read side must never
    // reach for the write side.
    if (name.empty()) return -1;
    int32_t global;
    const txString key = scopedName(name, &global);
    if (global >= 0) return global;
    return findVariableGlobal(key);
}

int32_t createVariable(const txString &name) {
    bool created;
    return createVariableImpl(name, &created);
}

int32_t createStatementVariable(const txString &name) {
    bool created;
    const int32_t row = createVariableImpl(name, &created);
    if (created) statementRows.push_back(row);
    return row;
}

bool createdInStatement(int32_t index) {
    for (int32_t row : statementRows)
        if (row == index) return true;
    return false;
}

void clearStatementVariables() { statementRows.clear(); }

void dropUnassignedStatementVariables() {
    for (int32_t row : statementRows)
        if (row >= 0 && row < variableSlotCount() && nameAt(row) && variableRow(row).type == typeUnknown &&
            !isBuffer1Variable(row))
            removeVariable(row);
    statementRows.clear();
}

void clearLocalVariables() {
    DataWriteLocker lock(&dataLock());
    clearProtectedTemporaries();
    const int32_t count = variableSlotCount();
    for (int32_t i = 0; i < count; ++i) {
        const txString *name = nameAt(i);
        if (!name || !endsWithUnderscore(*name)) continue;
        conValue &row = changingRow(i);
        row.cvalue = nullptr;
        row.svalue = nullptr;
        row.fvalue = nullptr;
        row.ffvalue = nullptr;
        row.arrvalue = nullptr;
        row.txarrvalue = nullptr;
        setName(i, nullptr);
    }
    deleteRetiredNames();
}

namespace {
bool holdsPayload(const conValue &v) {
    return v.cvalue || v.svalue || v.fvalue || v.ffvalue || v.arrvalue || v.txarrvalue;
}
} // namespace

void storeVariable(int32_t index, const conValue &value) {
    DataWriteLocker lock(&dataLock());
    storeVariableHeld(index, value);
}

void storeVariableHeld(int32_t index, const conValue &value) {
    VariableBlock &block = blockOf(index);
    const int32_t row = index % variableBlockRows;
    conValue &slot = block.rows[row];
    // A number over a number changes no pointer the sweep of temporaries
    // keeps track of: the scalar stores of a loop stay off the record.
    if (holdsPayload(slot) || holdsPayload(value)) {
        noteRowReached(index);
        markChanged(block, row);
    }
    slot = value;
}

void removeVariable(int32_t index) {
    DataWriteLocker lock(&dataLock());
    setName(index, nullptr);
}

void renameVariable(int32_t index, const txString &name) {
    DataWriteLocker lock(&dataLock());
    setName(index, name.empty() ? nullptr : new txString(name));
}

int32_t newBufferNumber() {
    static const char prefix[] = "buffer";
    constexpr size_t prefixLength = sizeof(prefix) - 1;
    const int32_t count = variableSlotCount();
    // The answer is at most count + 1, so only numbers up to that matter.
    std::vector<bool> used(static_cast<size_t>(count) + 2, false);
    for (int32_t i = 0; i < count; ++i) {
        const txString *name = nameAt(i);
        if (!name || name->size() <= prefixLength || name->compare(0, prefixLength, prefix) != 0)
            continue;
        // Only the plain decimal form names buffer N: no sign, no leading 0.
        if ((*name)[prefixLength] == '0') continue;
        long n = 0;
        bool digits = true;
        for (size_t k = prefixLength; k < name->size() && digits; ++k) {
            const char c = (*name)[k];
            if (c < '0' || c > '9')
                digits = false;
            else if (n <= count + 1)
                n = n * 10 + (c - '0');
        }
        if (digits && n >= 1 && n <= count + 1) used[static_cast<size_t>(n)] = true;
    }
    for (int32_t n = 1;; ++n)
        if (!used[static_cast<size_t>(n)]) return n;
}

txString newBufferName() {
    txString name = "buffer";
    name += txString::number(newBufferNumber());
    return name;
}
