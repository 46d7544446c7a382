// The five temporary pools, the sweep and the outside-holder registry.
//
// The sweep runs after every top-level statement and after every loop pass,
// so most sweeps find nothing to free: a loop like `for i=1,1000000 s += i`
// registers nothing and changes only number rows. After a full sweep every
// pooled object is held by a row, the protected list or an outside holder,
// or was made before the sweep level of the loop opened (see
// openSweepLevel): the statement around the loop may still use it.
// That stays true until an object is registered, a row drops a payload
// pointer, the protected list shrinks or a holder goes. A sweep that finds
// none of these returns after clearing the stale pointers of the rows
// changed since the last sweep. When only objects were registered and rows
// dropped pointers, the objects registered and the pointers dropped since
// the last sweep are the only ones that may be free: the sweep looks at
// those alone, against a sorted record of what the rows hold that it keeps
// up to date from the changed rows, so that a loop pass whose statement
// makes an array costs in proportion to what it changed, not to the size
// of the table. Anything else makes it a full sweep.
#include "temporaries.h"

#include <QMutex>
#include <QMutexLocker>

#include <algorithm>
#include <array>
#include <atomic>
#include <unordered_map>
#include <vector>

#include "Fits.h"
#include "davaveType.h"
#include "davave_thread.h"
#include "parseNodes.h"
#include "setFitsVariable.h"
#include "txComplex.h"
#include "txString.h"
#include "txStringList.h"
#include "variables.h"

namespace {

constexpr size_t poolGrowth = 10;

// Set by every registration that adds an object; cleared by a sweep.
// True at start so that the first sweep is a full one.
bool registeredSinceSweep = true;

// The objects registered since the last sweep with their pools, while they
// are few: a sweep after a loop pass looks at these and at the payloads
// the changed rows dropped, instead of at every row and every pool entry.
// Past the bound the record is given up and the next sweep is a full one.
struct newEntry {
    int pool;
    const void *object;
};
std::vector<newEntry> newEntries;
constexpr size_t newEntriesBound = 4096;
bool newEntriesOverflowed = false;

// Set by what a sweep limited to the changes would not see, cleared by a
// full sweep: a sweep level closing (code that reached a row for writing
// before a loop began may write it after the loop's last sweep took the
// row's change mark), a compiled frame ending (its values held objects
// that no row holds) and arrays taken over from the GUI thread.
bool fullSweepOwed = true;

// Tells the frames of running compiled routines of a new entry of a pool.
void noteFrameRegistration(int pool, size_t slot, const void *p);

// Every registration gets the next number; a sweep level remembers the
// number at its opening, so the entries made since then are those numbered
// from there on.
uint64_t registrationNumber = 0;

// The openings of the sweep levels, innermost last.
std::vector<uint64_t> sweepLevels;

// The first registration number a sweep may free: 0 outside every level.
uint64_t sweepFloor() { return sweepLevels.empty() ? 0 : sweepLevels.back(); }

// Set when a sweep left unheld entries because they were made before its
// level opened; `deferredNewest` is the highest number among them. A sweep
// whose floor is at or below it has work to do.
bool deferredEntries = false;
uint64_t deferredNewest = 0;

void noteDeferred(uint64_t number) {
    deferredNewest = deferredEntries ? std::max(deferredNewest, number) : number;
    deferredEntries = true;
}

// One pool: entries in registration order, null when free. `firstFree` is a
// lower bound of the first null slot, so registration stays cheap while it
// still takes the first free slot.
template <typename T> struct TempPool {
    std::vector<T *> entries;
    std::vector<uint64_t> numbers; // the registration number of each entry
    size_t firstFree = 0;
    int kind = -1; // its tempPoolKind

    void add(T *p, bool unique) {
        if (!p) return;
        if (unique && std::find(entries.begin(), entries.end(), p) != entries.end()) return;
        while (firstFree < entries.size() && entries[firstFree]) ++firstFree;
        if (firstFree == entries.size()) {
            entries.resize(entries.size() + poolGrowth, nullptr);
            numbers.resize(entries.size(), 0);
        }
        const size_t slot = firstFree++;
        entries[slot] = p;
        numbers[slot] = registrationNumber++;
        registeredSinceSweep = true;
        if (newEntries.size() < newEntriesBound)
            newEntries.push_back({kind, p});
        else
            newEntriesOverflowed = true;
        noteFrameRegistration(kind, slot, p);
        wantSweep();
    }
    void vacate(size_t i) {
        entries[i] = nullptr;
        firstFree = std::min(firstFree, i);
    }
    void removeFirst(const T *p) {
        if (!p) return;
        for (size_t i = 0; i < entries.size(); ++i)
            if (entries[i] == p) {
                vacate(i);
                return;
            }
    }
    void removeAll(const T *p) {
        if (!p) return;
        for (size_t i = 0; i < entries.size(); ++i)
            if (entries[i] == p) vacate(i);
    }
    int32_t used() const {
        return static_cast<int32_t>(
            std::count_if(entries.begin(), entries.end(), [](T *p) { return p != nullptr; }));
    }
};

TempPool<txString> stringPool{{}, {}, 0, poolStrings};
TempPool<txStringList> stringListPool{{}, {}, 0, poolStringLists};
TempPool<txComplex> complexPool{{}, {}, 0, poolComplex};
TempPool<Fits> fitsPool{{}, {}, 0, poolFits};
TempPool<davaveTypeList> listPool{{}, {}, 0, poolLists};

// ---- Frames of running compiled routines
//
// A frame lists the addresses of a routine's values. Every pool entry made
// while a frame runs is noted (pool, slot, object) in registration order;
// a frame's release looks at the notes made since it began, drops those
// whose slot no longer holds the object (freed or taken out elsewhere) and
// frees the objects nothing holds. The notes of a routine that returns pass
// to its caller, whose next release sees them.
struct compiledFrame {
    davaveType *const *values;
    int count;
    size_t firstNote;
};
std::vector<compiledFrame> frames;

struct frameNote {
    int pool;
    size_t slot;
    const void *object;
};
std::vector<frameNote> frameNotes;


// Whether a value of a running frame, other than the one at `besides`,
// holds the pointer.
bool heldByFrames(const void *pointer, const davaveType *besides) {
    for (const compiledFrame &f : frames)
        for (int i = 0; i < f.count; ++i) {
            const davaveType *v = f.values[i];
            if (v && v != besides && namedPayload(*v) == pointer) return true;
        }
    return false;
}

// Outside holders (display buffers), counted; the GUI thread calls in.
QMutex holderMutex;
std::unordered_map<const void *, long> holders;
// Set when a holder's count drops to 0; taken by the next sweep.
std::atomic<bool> holderReleasedSinceSweep{false};

// The payload pointers that make a row a holder, in a fixed order.
using rowPayloads = std::array<const void *, 5>;

rowPayloads payloadsOf(const conValue &row) {
    return {row.cvalue, row.svalue, row.fvalue, row.arrvalue, row.txarrvalue};
}

bool holdsPointer(const conValue &row, const void *pointer) {
    return row.cvalue == pointer || row.svalue == pointer || row.fvalue == pointer ||
           row.arrvalue == pointer || row.txarrvalue == pointer;
}

// The payloads of every row as the last sweep left them (stale pointers
// cleared), one entry per row of the table at that time.
std::vector<rowPayloads> sweptRows;
// The rows changed since the last sweep (reused between sweeps).
std::vector<int32_t> changedRows;

// The protected list as the last full sweep saw it. Constants are protected
// into the first free slot and the list is only ever emptied as a whole, so
// its entries form a prefix: the length of that prefix, its last entry and
// the list's size tell whether anything was unprotected since.
size_t protectedSize = 0;
size_t protectedPrefix = 0;
const void *protectedLast = nullptr;
// Set when the entries did not form a prefix: every sweep is then full.
bool protectedUntracked = true;

void recordProtectedList() {
    const std::vector<const void *> &protectedEntries = protectedTemporaryList();
    protectedSize = protectedEntries.size();
    protectedPrefix = 0;
    while (protectedPrefix < protectedEntries.size() && protectedEntries[protectedPrefix])
        ++protectedPrefix;
    protectedLast = protectedPrefix > 0 ? protectedEntries[protectedPrefix - 1] : nullptr;
    protectedUntracked =
        std::any_of(protectedEntries.begin() + static_cast<std::ptrdiff_t>(protectedPrefix),
                    protectedEntries.end(), [](const void *p) { return p != nullptr; });
}

bool protectedListUnchanged() {
    if (protectedUntracked) return false;
    const std::vector<const void *> &protectedEntries = protectedTemporaryList();
    if (protectedEntries.size() != protectedSize) return false;
    if (protectedPrefix > 0 && protectedEntries[protectedPrefix - 1] != protectedLast) return false;
    return protectedPrefix == protectedEntries.size() || !protectedEntries[protectedPrefix];
}

// The change of a stale row, out of line: the sweeps test every row, and
// rows are seldom stale.
__attribute__((noinline)) void clearStalePointers(conValue &row) {
    DataWriteLocker lock(&dataLock());
    if (row.type != typeStr) row.svalue = nullptr;
    if (row.type != typeStrarr) row.arrvalue = nullptr;
    if (row.type != typeCom) row.cvalue = nullptr;
    if (row.type != typeFits) row.fvalue = nullptr;
    if (row.type != typeTxArr) row.txarrvalue = nullptr;
}

// Nulls each payload pointer that does not belong to the row's type; true
// when it changed the row. The interpreter reads its own rows without the
// lock; the lock is taken only when a row actually changes.
inline bool clearStaleRow(conValue &row) {
    const bool stale =
        (row.svalue && row.type != typeStr) || (row.arrvalue && row.type != typeStrarr) ||
        (row.cvalue && row.type != typeCom) || (row.fvalue && row.type != typeFits) ||
        (row.txarrvalue && row.type != typeTxArr);
    if (!stale) return false;
    clearStalePointers(row);
    return true;
}

// Calls f(index, row) for every row of the table, without recording changes.
template <typename F> void forEachRow(F f) {
    const int32_t count = variableSlotCount();
    for (int32_t b = 0; b * variableBlockRows < count; ++b) {
        conValue *rows = unrecordedVariableRows(b);
        const int32_t n = std::min(variableBlockRows, count - b * variableBlockRows);
        for (int32_t r = 0; r < n; ++r) f(b * variableBlockRows + r, rows[r]);
    }
}

// The payloads of sweptRows, sorted, a pointer as often as rows hold it:
// built from sweptRows when a sweep first needs it after a full one, then
// kept in step with sweptRows row by row.
std::vector<const void *> rowHolds;
bool rowHoldsValid = false;

void buildRowHolds() {
    rowHolds.clear();
    for (const rowPayloads &payloads : sweptRows)
        for (const void *p : payloads)
            if (p) rowHolds.push_back(p);
    std::sort(rowHolds.begin(), rowHolds.end());
    rowHoldsValid = true;
}

void addRowHold(const void *p) {
    rowHolds.insert(std::upper_bound(rowHolds.begin(), rowHolds.end(), p), p);
}

// Takes one occurrence out; false when there is none (the record is then
// not to be trusted).
bool dropRowHold(const void *p) {
    const auto it = std::lower_bound(rowHolds.begin(), rowHolds.end(), p);
    if (it == rowHolds.end() || *it != p) return false;
    rowHolds.erase(it);
    return true;
}

// The payload pointers the changed rows dropped since the last sweep.
std::vector<const void *> droppedPayloads;

// What a sweep has to do: nothing, look at the objects registered and the
// payloads dropped since the last sweep, or look at every row and entry.
enum class sweepKind { none, changes, full };

// The quick part of a sweep: clears the stale pointers of the changed rows,
// brings sweptRows and rowHolds up to date with them and tells which sweep
// is needed. Nothing is needed when nothing was registered, no holder was
// released, the protected list is as it was and no changed row dropped a
// pointer it held at the last sweep. A sweep of the changes does what a
// full one would: every object not among them was held (or left for a
// later sweep by its level) at the last sweep and still is, as long as
// every row written was marked (variableRow, the stores) after that sweep
// took the marks, the frames of compiled routines are as they were (none)
// and nothing in fullSweepOwed happened.
sweepKind neededSweep() {
    takeChangedVariableRows(changedRows);
    droppedPayloads.clear();
    bool full = false;
    // A plain load first: the exchange is a locked instruction on every pass.
    if (holderReleasedSinceSweep.load(std::memory_order_relaxed) &&
        holderReleasedSinceSweep.exchange(false))
        full = true;
    if (sweptRows.size() != static_cast<size_t>(variableSlotCount())) full = true;
    if (deferredEntries && sweepFloor() <= deferredNewest) full = true;
    if (!full && !protectedListUnchanged()) full = true;
    const bool changesSuffice = !fullSweepOwed && !newEntriesOverflowed && frames.empty();
    if (registeredSinceSweep && !changesSuffice) full = true;
    if (full) return sweepKind::full; // the full sweep looks at every row anyway
    if (!rowHoldsValid) buildRowHolds();
    bool recordTrusted = true;
    for (int32_t index : changedRows) {
        conValue &row =
            unrecordedVariableRows(index / variableBlockRows)[index % variableBlockRows];
        clearStaleRow(row);
        const rowPayloads now = payloadsOf(row);
        rowPayloads &before = sweptRows[static_cast<size_t>(index)];
        for (size_t k = 0; k < now.size(); ++k) {
            if (before[k] == now[k]) continue;
            if (before[k]) {
                droppedPayloads.push_back(before[k]);
                if (!dropRowHold(before[k])) recordTrusted = false;
            }
            if (now[k]) addRowHold(now[k]);
        }
        before = now;
    }
    if (!recordTrusted) {
        rowHoldsValid = false;
        return sweepKind::full;
    }
    if (!registeredSinceSweep && droppedPayloads.empty()) return sweepKind::none;
    if (!changesSuffice) return sweepKind::full;
    // Freeing a list frees the payloads of its elements, nested lists too:
    // lists are left to the full sweep, which takes them in pool order.
    for (const newEntry &e : newEntries)
        if (e.pool == poolLists) return sweepKind::full;
    for (const void *p : droppedPayloads)
        if (std::find(listPool.entries.begin(), listPool.entries.end(), p) !=
            listPool.entries.end())
            return sweepKind::full;
    return sweepKind::changes;
}

// Every pointer that holds an object during one full sweep, sorted: payloads
// of all rows (their stale pointers cleared on the way, and recorded as the
// rows' state for the next sweep), the protected list and the outside
// holders.
std::vector<const void *> referencedSet(std::vector<const void *> &&set) {
    set.clear();
    const int32_t count = variableSlotCount();
    set.reserve(static_cast<size_t>(count) * 5 + protectedTemporaryList().size() + 16);
    // Every row's entry is written below.
    sweptRows.resize(static_cast<size_t>(count));
    rowHoldsValid = false;
    forEachRow([&set](int32_t index, conValue &row) {
        clearStaleRow(row);
        const rowPayloads payloads = payloadsOf(row);
        sweptRows[static_cast<size_t>(index)] = payloads;
        for (const void *p : payloads)
            if (p) set.push_back(p);
    });
    for (const void *p : protectedTemporaryList())
        if (p) set.push_back(p);
    for (const compiledFrame &f : frames)
        for (int i = 0; i < f.count; ++i)
            if (const void *p = f.values[i] ? namedPayload(*f.values[i]) : nullptr)
                set.push_back(p);
    recordProtectedList();
    {
        QMutexLocker lock(&holderMutex);
        for (const auto &held : holders) set.push_back(held.first);
    }
    std::sort(set.begin(), set.end());
    return set;
}

// Frees every pooled object that the set does not hold and that was
// registered since the innermost sweep level opened; an older unheld object
// may still be in use by the statement around that level and stays (in all
// its entries) for a later sweep. An object that sits in several entries is
// deleted once.
template <typename T, typename Deleter>
void sweepPool(TempPool<T> &pool, const std::vector<const void *> &held, Deleter deleter) {
    const uint64_t floor = sweepFloor();
    std::vector<const T *> kept;
    for (size_t i = 0; i < pool.entries.size(); ++i) {
        T *p = pool.entries[i];
        if (!p || pool.numbers[i] >= floor ||
            std::binary_search(held.begin(), held.end(), static_cast<const void *>(p)))
            continue;
        kept.push_back(p);
        noteDeferred(pool.numbers[i]);
    }
    std::sort(kept.begin(), kept.end());
    std::vector<T *> doomed;
    for (size_t i = 0; i < pool.entries.size(); ++i) {
        T *p = pool.entries[i];
        if (!p || std::binary_search(held.begin(), held.end(), static_cast<const void *>(p)) ||
            std::binary_search(kept.begin(), kept.end(), static_cast<const T *>(p)))
            continue;
        doomed.push_back(p);
        pool.vacate(i);
    }
    std::sort(doomed.begin(), doomed.end());
    doomed.erase(std::unique(doomed.begin(), doomed.end()), doomed.end());
    for (T *p : doomed) deleter(p);
}

// The sweep of the changes for one pool: each candidate that nothing holds
// is treated as sweepPool treats it, over all its entries in the pool:
// kept (and noted as left) when an entry was made before the innermost
// sweep level opened, else taken out of every entry and deleted once.
template <typename T, typename Deleter>
void sweepPoolCandidates(TempPool<T> &pool, const std::vector<const void *> &unheld,
                         Deleter deleter) {
    const uint64_t floor = sweepFloor();
    for (const void *candidate : unheld) {
        bool pooled = false;
        bool older = false;
        for (size_t i = 0; i < pool.entries.size(); ++i)
            if (pool.entries[i] == candidate) {
                pooled = true;
                if (pool.numbers[i] < floor) older = true;
            }
        if (!pooled) continue;
        if (older) {
            for (size_t i = 0; i < pool.entries.size(); ++i)
                if (pool.entries[i] == candidate && pool.numbers[i] < floor)
                    noteDeferred(pool.numbers[i]);
            continue;
        }
        T *p = nullptr;
        for (size_t i = 0; i < pool.entries.size(); ++i)
            if (pool.entries[i] == candidate) {
                p = pool.entries[i];
                pool.vacate(i);
            }
        deleter(p);
    }
}

// The sweep of the changes (neededSweep tells when it does what a full sweep
// would): the objects registered since the last sweep and the payloads the
// changed rows dropped are the only ones that may have become free.
void sweepChanges() {
    static thread_local std::vector<const void *> unheld;
    unheld.clear();
    for (const newEntry &e : newEntries) unheld.push_back(e.object);
    unheld.insert(unheld.end(), droppedPayloads.begin(), droppedPayloads.end());
    std::sort(unheld.begin(), unheld.end());
    unheld.erase(std::unique(unheld.begin(), unheld.end()), unheld.end());
    unheld.erase(std::remove_if(unheld.begin(), unheld.end(),
                                [](const void *p) {
                                    return std::binary_search(rowHolds.begin(), rowHolds.end(),
                                                              p) ||
                                           isProtectedTemporary(p) || isHeldOutside(p);
                                }),
                 unheld.end());
    sweepPoolCandidates(stringPool, unheld, [](txString *p) { delete p; });
    sweepPoolCandidates(stringListPool, unheld, [](txStringList *p) { delete p; });
    sweepPoolCandidates(complexPool, unheld, [](txComplex *p) { delete p; });
    sweepPoolCandidates(fitsPool, unheld, [](Fits *p) { delete p; });
}

void deleteListContents(davaveTypeList *list);

// Deletes a list that owns the payloads of its elements.
void deleteOwningList(davaveTypeList *list) {
    deleteListContents(list);
    delete list;
}

void deleteListContents(davaveTypeList *list) {
    for (davaveType *element : *list) {
        if (!element) continue;
        // The list owns these payloads; a pool slot still naming one would
        // delete it a second time, so such entries go too.
        switch (element->type) {
        case typeStr:
            stringPool.removeAll(element->svalue);
            delete element->svalue;
            break;
        case typeCom:
            complexPool.removeAll(element->cvalue);
            delete element->cvalue;
            break;
        case typeFits:
            fitsPool.removeAll(element->fvalue);
            delete element->fvalue;
            break;
        case typeFitsFile:
            stringPool.removeAll(element->ffvalue);
            delete element->ffvalue;
            break;
        case typeStrarr:
            stringListPool.removeAll(element->arrvalue);
            delete element->arrvalue;
            break;
        case typeTxArr:
            if (element->txarrvalue) {
                listPool.removeAll(element->txarrvalue);
                deleteOwningList(element->txarrvalue);
            }
            break;
        default:
            break;
        }
    }
}

} // namespace

namespace {

void noteFrameRegistration(int pool, size_t slot, const void *p) {
    if (frames.empty()) return;
    frameNotes.push_back({pool, slot, p});
    davaveReleasePending = 1;
}

template <typename T> bool slotHolds(const TempPool<T> &pool, size_t slot, const void *p) {
    return slot < pool.entries.size() && pool.entries[slot] == p;
}

bool stillPooled(const frameNote &n) {
    switch (n.pool) {
    case poolStrings:
        return slotHolds(stringPool, n.slot, n.object);
    case poolStringLists:
        return slotHolds(stringListPool, n.slot, n.object);
    case poolComplex:
        return slotHolds(complexPool, n.slot, n.object);
    case poolFits:
        return slotHolds(fitsPool, n.slot, n.object);
    default:
        return slotHolds(listPool, n.slot, n.object);
    }
}

void freeNoted(const frameNote &n) {
    void *p = const_cast<void *>(n.object);
    switch (n.pool) {
    case poolStrings:
        freeTempString(static_cast<txString *>(p));
        break;
    case poolStringLists:
        freeTempStringList(static_cast<txStringList *>(p));
        break;
    case poolComplex:
        freeTempComplex(static_cast<txComplex *>(p));
        break;
    case poolFits:
        freeTempFits(static_cast<Fits *>(p));
        break;
    default:
        freeTempList(static_cast<davaveTypeList *>(p));
        break;
    }
}

} // namespace

int davaveReleasePending = 0;

void pushCompiledFrame(davaveType *const *values, int count) {
    frames.push_back({values, count, frameNotes.size()});
}

void popCompiledFrame() {
    if (frames.empty()) return;
    frames.pop_back();
    // What only the frame held is free for the next sweep.
    fullSweepOwed = true;
    wantSweep();
    // Outside compiled code the sweep after the statement takes over.
    if (frames.empty())
        frameNotes.clear();
    else if (frameNotes.size() > frames.back().firstNote)
        davaveReleasePending = 1;
}

void releaseFrameTemporaries() {
    davaveReleasePending = 0;
    if (frames.empty()) return;
    size_t kept = frames.back().firstNote;
    // Freeing a list frees its elements' payloads too: every note is looked
    // at afresh.
    for (size_t i = kept; i < frameNotes.size(); ++i) {
        const frameNote n = frameNotes[i];
        if (!stillPooled(n)) continue;
        if (isReferenced(n.object))
            frameNotes[kept++] = n;
        else
            freeNoted(n);
    }
    frameNotes.resize(kept);
}

const void *namedPayload(const davaveType &v) {
    switch (v.type) {
    case typeStr:
        return v.svalue;
    case typeCom:
        return v.cvalue;
    case typeFits:
        return v.fvalue;
    case typeFitsFile:
        return v.ffvalue;
    case typeStrarr:
        return v.arrvalue;
    case typeTxArr:
        return v.txarrvalue;
    default:
        return nullptr;
    }
}

bool isReferencedBesides(const void *pointer, const davaveType *self) {
    if (!pointer) return false;
    // The frames first: the values of the running routines are few, and a
    // temporary that a compiled statement keeps is held there.
    if (heldByFrames(pointer, self)) return true;
    // Rows beyond those ever written hold nothing.
    const int32_t count = variableRowsReached();
    for (int32_t b = 0; b * variableBlockRows < count; ++b) {
        const conValue *rows = unrecordedVariableRows(b);
        const int32_t n = std::min(variableBlockRows, count - b * variableBlockRows);
        for (int32_t r = 0; r < n; ++r)
            if (holdsPointer(rows[r], pointer)) return true;
    }
    return isProtectedTemporary(pointer) || isHeldOutside(pointer);
}

// ---- Creation ------------------------------------------------------------

txString *newTempString() {
    txString *s = new txString();
    stringPool.add(s, false);
    return s;
}

txString *newTempStringCopy(const txString &source) {
    txString *s = new txString(source);
    stringPool.add(s, false);
    return s;
}

txString *newTempStringFromReal(double value) {
    txString *s = newTempString();
    s->setNum(value);
    return s;
}

txString *newTempStringFromInt(long value) {
    txString *s = newTempString();
    s->setNum(value);
    return s;
}

txString *newTempStringFromChars(const char *text) {
    txString *s = new txString(text ? text : "");
    stringPool.add(s, false);
    return s;
}

txStringList *newTempStringList() {
    txStringList *l = new txStringList();
    stringListPool.add(l, false);
    return l;
}

txStringList *newTempStringListCopy(const txStringList &source) {
    txStringList *l = new txStringList(source);
    stringListPool.add(l, false);
    return l;
}

txStringList *newTempStringListOfSize(long count) {
    txStringList *l = newTempStringList();
    if (count > 0) l->resize(static_cast<size_t>(count));
    return l;
}

txComplex *newTempComplex(double re, double im) {
    txComplex *c = new txComplex(re, im);
    complexPool.add(c, false);
    return c;
}

txComplex *newTempComplexCopy(const txComplex &source) {
    txComplex *c = new txComplex(source);
    complexPool.add(c, false);
    return c;
}

Fits *newTempFits() {
    Fits *f = new Fits();
    fitsPool.add(f, true);
    return f;
}

davaveTypeList *newTempList() {
    davaveTypeList *l = new davaveTypeList();
    listPool.add(l, true);
    return l;
}

davaveTypeList *newTempListCopy(const davaveTypeList &source) {
    davaveTypeList *l = new davaveTypeList(source);
    listPool.add(l, true);
    return l;
}

// ---- Registration ------------------------------------------------------------

void registerTempString(txString *s) { stringPool.add(s, false); }
void registerTempStringList(txStringList *l) { stringListPool.add(l, false); }
void registerTempComplex(txComplex *c) { complexPool.add(c, false); }
void registerTempFits(Fits *f) { fitsPool.add(f, true); }
void registerTempList(davaveTypeList *l) { listPool.add(l, true); }

void registerTempPayload(const davaveType &v) {
    switch (v.type) {
    case typeStr:
        registerTempString(v.svalue);
        break;
    case typeCom:
        registerTempComplex(v.cvalue);
        break;
    case typeFits:
        registerTempFits(v.fvalue);
        break;
    case typeFitsFile:
        registerTempString(v.ffvalue);
        break;
    case typeStrarr:
        registerTempStringList(v.arrvalue);
        break;
    case typeTxArr:
        registerTempList(v.txarrvalue);
        break;
    default:
        break;
    }
}

void unregisterTempString(txString *s) { stringPool.removeFirst(s); }
void unregisterTempStringList(txStringList *l) { stringListPool.removeFirst(l); }
void unregisterTempComplex(txComplex *c) { complexPool.removeFirst(c); }
void unregisterTempFits(Fits *f) { fitsPool.removeAll(f); }
void unregisterTempList(davaveTypeList *l) { listPool.removeAll(l); }

// A deleted object must leave no slot behind, or a later sweep would delete
// it again: the free forms clear every slot holding it.
void freeTempString(txString *s) {
    if (!s) return;
    stringPool.removeAll(s);
    delete s;
}

void freeTempStringList(txStringList *l) {
    if (!l) return;
    stringListPool.removeAll(l);
    delete l;
}

void freeTempComplex(txComplex *c) {
    if (!c) return;
    complexPool.removeAll(c);
    delete c;
}

void freeTempFits(Fits *f) {
    if (!f) return;
    fitsPool.removeAll(f);
    delete f;
}

void freeTempList(davaveTypeList *l) {
    if (!l) return;
    listPool.removeAll(l);
    deleteOwningList(l);
}

// ---- Queries and the sweep ------------------------------------------------

bool isHeldOutside(const void *pointer) {
    if (!pointer) return false;
    QMutexLocker lock(&holderMutex);
    return holders.find(pointer) != holders.end();
}

bool isReferenced(const void *pointer) { return isReferencedBesides(pointer, nullptr); }

void clearStalePointers() {
    // A cleared row is recorded as changed, so the next sweep notices the
    // pointer it dropped.
    forEachRow([](int32_t index, conValue &row) {
        if (clearStaleRow(row)) variableRow(index);
    });
}

std::atomic<bool> sweepWanted{true};

void sweepTemporaries() {
    // Taken before the conditions are read: a condition set after this
    // sets the flag again for the next sweep.
    sweepWanted.store(false, std::memory_order_seq_cst);
    const uint64_t registeredBefore = registrationNumber;
    adoptStoredArrays();
    // The GUI thread marks the row before it writes the array into it.
    if (registrationNumber != registeredBefore) fullSweepOwed = true;
    switch (neededSweep()) {
    case sweepKind::none:
        return;
    case sweepKind::changes:
        sweepChanges();
        registeredSinceSweep = false;
        newEntries.clear();
        return;
    case sweepKind::full:
        break;
    }
    // The holders are fixed for the whole sweep: freeing never changes rows,
    // the protected list or the registry. The set's block is kept from
    // sweep to sweep (a loop whose statements make arrays sweeps each pass).
    static thread_local std::vector<const void *> spare;
    std::vector<const void *> held = referencedSet(std::move(spare));
    deferredEntries = false;
    sweepPool(stringPool, held, [](txString *p) { delete p; });
    sweepPool(stringListPool, held, [](txStringList *p) { delete p; });
    sweepPool(complexPool, held, [](txComplex *p) { delete p; });
    sweepPool(fitsPool, held, [](Fits *p) { delete p; });
    // Lists one at a time: deleting a list also takes its nested lists out of
    // the pool, so the entries are read afresh. Lists are registered once.
    const uint64_t floor = sweepFloor();
    for (size_t i = 0; i < listPool.entries.size(); ++i) {
        davaveTypeList *p = listPool.entries[i];
        if (!p || std::binary_search(held.begin(), held.end(), static_cast<const void *>(p)))
            continue;
        if (listPool.numbers[i] < floor) {
            noteDeferred(listPool.numbers[i]);
            continue;
        }
        freeTempList(p);
    }
    registeredSinceSweep = false;
    newEntries.clear();
    newEntriesOverflowed = false;
    fullSweepOwed = false;
    spare = std::move(held);
}

void openSweepLevel() { sweepLevels.push_back(registrationNumber); }

void closeSweepLevel() {
    if (sweepLevels.empty()) return;
    sweepLevels.pop_back();
    fullSweepOwed = true;
    // What the closed level left is the next sweep's to free.
    if (deferredEntries) wantSweep();
}

int sweepLevelDepth() { return static_cast<int>(sweepLevels.size()); }

bool copyValueUnshared(const conValue &source, conValue &destination) {
    destination.type = source.type;
    switch (source.type) {
    case typeCon:
        destination.lvalue = source.lvalue;
        break;
    case typeDbl:
        destination.dvalue = source.dvalue;
        break;
    case typeFitsFile:
        destination.ffvalue = source.ffvalue;
        break;
    case typeStr:
        destination.svalue = source.svalue && isReferenced(source.svalue)
                                 ? newTempStringCopy(*source.svalue)
                                 : source.svalue;
        break;
    case typeCom:
        destination.cvalue = source.cvalue && isReferenced(source.cvalue)
                                 ? newTempComplexCopy(*source.cvalue)
                                 : source.cvalue;
        break;
    case typeStrarr:
        destination.arrvalue = source.arrvalue && isReferenced(source.arrvalue)
                                   ? newTempStringListCopy(*source.arrvalue)
                                   : source.arrvalue;
        break;
    case typeTxArr:
        destination.txarrvalue = source.txarrvalue && isReferenced(source.txarrvalue)
                                     ? newTempListCopy(*source.txarrvalue)
                                     : source.txarrvalue;
        break;
    case typeFits:
        if (source.fvalue && isReferenced(source.fvalue)) {
            Fits *copy = newTempFits();
            if (!copy->copy(*source.fvalue)) {
                freeTempFits(copy);
                destination.type = typeUnknown;
                return false;
            }
            destination.fvalue = copy;
        } else {
            destination.fvalue = source.fvalue;
        }
        break;
    default:
        break;
    }
    return true;
}

// ---- Outside holders --------------------------------------------------------

void holdPayload(const void *pointer) {
    if (!pointer) return;
    QMutexLocker lock(&holderMutex);
    ++holders[pointer];
}

void releasePayload(const void *pointer) {
    if (!pointer) return;
    QMutexLocker lock(&holderMutex);
    auto it = holders.find(pointer);
    if (it == holders.end()) return;
    if (--it->second <= 0) {
        holders.erase(it);
        holderReleasedSinceSweep.store(true);
        wantSweep();
    }
}

// ---- Statistics -------------------------------------------------------------

int32_t tempPoolSlots(tempPoolKind pool) {
    switch (pool) {
    case poolStrings:
        return static_cast<int32_t>(stringPool.entries.size());
    case poolStringLists:
        return static_cast<int32_t>(stringListPool.entries.size());
    case poolComplex:
        return static_cast<int32_t>(complexPool.entries.size());
    case poolFits:
        return static_cast<int32_t>(fitsPool.entries.size());
    case poolLists:
        return static_cast<int32_t>(listPool.entries.size());
    }
    return 0;
}

int32_t tempPoolUsed(tempPoolKind pool) {
    switch (pool) {
    case poolStrings:
        return stringPool.used();
    case poolStringLists:
        return stringListPool.used();
    case poolComplex:
        return complexPool.used();
    case poolFits:
        return fitsPool.used();
    case poolLists:
        return listPool.used();
    }
    return 0;
}
