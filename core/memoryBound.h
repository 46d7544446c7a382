#pragma once
// How much memory one array may take. The machine's available memory (the
// kernel's estimate, less where a control-group limit or the address-space
// limit leaves less) bounds every data block, so that a size typed by the
// user is refused with a message before the block is asked for, instead of
// being mapped and then zeroed page by page until the machine swaps. The
// built-ins that turn a user's number into a result size hold that result
// to a tighter bound: the memory budget tmpmem or a quarter of the
// available memory, whichever is larger (making such a result takes up to
// three times its size: the new array, the copy the operation hands back
// and the copy a variable takes).
#include <cstddef>

#include "txTypes.h"

// Bytes this process can still be given now; the largest txint64 when the
// system tells nothing.
txint64 availableMemoryBytes();

// Blocks below this size are never checked: reading the system's figures
// costs more than such an allocation.
constexpr txint64 memoryCheckThreshold = txint64(64) << 20;

// Whether a block of that many bytes may be asked for at all (within the
// available memory).
bool blockWithinMemory(txint64 bytes);

// The most bytes one result sized by a user's number may take: tmpmem or
// a quarter of the available memory, whichever is larger.
txint64 resultByteLimit();

// Whether the array of a range lo:hi (its spans together holding that many
// elements of `bytes` bytes each) may be made: at most 2^31 elements, and
// within resultByteLimit(). The interpreter's [a:b] and the compiled code's
// createrange both ask it before anything is taken, and both answer a
// refusal with "Could not allocate enough memory".
bool rangeLengthAllowed(double elements, int bytes);

// A byte count for a message: "16 GB", "700 MB", "12 kB", "80 bytes"
// (binary units, rounded to the nearest whole one). out holds at least
// 32 characters.
void formatByteCount(txint64 bytes, char *out, size_t room);
