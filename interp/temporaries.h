#pragma once
// Temporaries: every heap object that a statement creates for a value
// (strings, string lists, complex numbers, arrays, value lists) is
// registered in one of five pools. A sweep after each top-level statement
// and after each loop pass frees every registered object that no variable
// row, no protected constant and no outside holder still needs.
//
// Pools start empty and grow by 10 null slots at a time; a null slot is
// free. Arrays and value lists are registered at most once; strings,
// string lists and complex numbers are not checked for duplicates.
// Only the interpreter thread registers and sweeps.
#include <atomic>
#include <cstdint>

#include "davaveNodes.h"

class txString;
class txStringList;
class txComplex;
class Fits;
class davaveTypeList;
class davaveType;

// Creation: each returns a new object already registered in its pool.
txString *newTempString();
txString *newTempStringCopy(const txString &source);
txString *newTempStringFromReal(double value);
txString *newTempStringFromInt(long value);
txString *newTempStringFromChars(const char *text);
// The number as formatComplex writes it; defined beside formatComplex.
txString *newTempStringFromComplex(const txComplex &value);
txStringList *newTempStringList();
txStringList *newTempStringListCopy(const txStringList &source);
txStringList *newTempStringListOfSize(long count);
txComplex *newTempComplex(double re, double im);
txComplex *newTempComplexCopy(const txComplex &source);
Fits *newTempFits();
davaveTypeList *newTempList();
davaveTypeList *newTempListCopy(const davaveTypeList &source);

// Registration of objects made elsewhere; null is ignored.
void registerTempString(txString *s);
void registerTempStringList(txStringList *l);
void registerTempComplex(txComplex *c);
void registerTempFits(Fits *f);
void registerTempList(davaveTypeList *l);
// Registers the payload a value points at (string, complex, array, file
// name, string list or value list) in its pool; other types have none.
void registerTempPayload(const davaveType &v);

// Take an object out of its pool (its new owner frees it). The string,
// string-list and complex forms null the first slot holding the pointer,
// the array and list forms every slot holding it.
void unregisterTempString(txString *s);
void unregisterTempStringList(txStringList *l);
void unregisterTempComplex(txComplex *c);
void unregisterTempFits(Fits *f);
void unregisterTempList(davaveTypeList *l);

// Take the object out of its pool (every slot holding it) and delete it.
void freeTempString(txString *s);
void freeTempStringList(txStringList *l);
void freeTempComplex(txComplex *c);
void freeTempFits(Fits *f);
// Also deletes the payload of every element by its type (string, complex
// number, array, string array, FITS file name; nested lists recursively),
// then the list with its elements.
void freeTempList(davaveTypeList *l);

// True when a row of the variable table (free rows included; ffvalue is
// never looked at), the protected list or an outside holder holds the
// pointer.
bool isReferenced(const void *pointer);
// Nulls in every row each payload pointer that does not belong to the
// row's type.
void clearStalePointers();
// Set by everything that may give the next sweep work: a registration, a
// row reached for writing, a change of the protected list, a change of the
// table's size and an outside holder let go (any thread). The sweep takes
// it; while it is clear the sweep has nothing to do and is skipped, so a
// loop pass that made no temporary and changed no pointer costs one load.
extern std::atomic<bool> sweepWanted;
inline void wantSweep() {
    if (!sweepWanted.load(std::memory_order_relaxed))
        sweepWanted.store(true, std::memory_order_release);
}
// The sweep: stale pointers first, then strings, string lists, complex
// numbers, arrays and value lists.
void sweepTemporaries();
inline void collectTemporaries() {
    if (sweepWanted.load(std::memory_order_acquire)) sweepTemporaries();
}

// Sweep levels. A statement may start a loop while it still holds
// temporaries of its own: a user function expanded inside an expression
// runs its loops between the operands the statement has already computed
// and the ones still to come. A loop opens a level before its first pass
// and closes it after the last; while a level is open, a sweep frees only
// objects registered since the innermost level opened, so that the values
// the surrounding statement holds outlive the loop's sweeps. What a level
// leaves behind is freed by the first sweep outside it (at the latest the
// one that ends the top-level statement, which runs outside every level).
void openSweepLevel();
void closeSweepLevel();
// The number of open levels (for tests).
int sweepLevelDepth();
class sweepLevel {
public:
    sweepLevel() { openSweepLevel(); }
    ~sweepLevel() { closeSweepLevel(); }
    sweepLevel(const sweepLevel &) = delete;
    sweepLevel &operator=(const sweepLevel &) = delete;
};

// Copies a value so that the copy can be changed in place without touching
// a variable: a payload that is held (isReferenced) is copied into a new
// temporary, an unheld one (already a temporary) is shared. A failed array
// copy gives typeUnknown and false.
bool copyValueUnshared(const conValue &source, conValue &destination);

// Outside holders: the GUI keeps a copy of a variable's record in each
// display buffer and holds that record's payload here, so that a sweep
// does not free an array the viewer still paints. Counted: two holds need
// two releases. Safe to call from any thread.
void holdPayload(const void *pointer);
void releasePayload(const void *pointer);
bool isHeldOutside(const void *pointer);

// Frames of running compiled routines. While a compiled routine runs, the
// addresses of its parameters, locals and constants are listed: their
// payloads count as held (isReferenced, the sweep), and at the end of each
// of its statements and loop passes the temporaries registered since the
// routine began that nothing holds are freed (releaseFrameTemporaries).
void pushCompiledFrame(davaveType *const *values, int count);
void popCompiledFrame();
void releaseFrameTemporaries();
// Set when a temporary was registered while a frame runs (or a returning
// routine left temporaries to its caller): a release has work to do.
extern int davaveReleasePending;
// Whether anything but the value at `self` holds the pointer: a variable
// row, the protected list, an outside holder or another frame value.
bool isReferencedBesides(const void *pointer, const davaveType *self);
// The payload a value's type names, or null for numbers.
const void *namedPayload(const davaveType &v);

// Pool sizes (slots, null ones included) and the number of occupied slots,
// for tests and for the object statistics.
enum tempPoolKind { poolStrings, poolStringLists, poolComplex, poolFits, poolLists };
int32_t tempPoolSlots(tempPoolKind pool);
int32_t tempPoolUsed(tempPoolKind pool);
