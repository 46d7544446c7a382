// The product library that compiled user code links against. It holds
// nothing of its own: it depends on every library of the program, so that
// a user library linked against it finds the value class, the data core
// and the entry points it declares.
#include <type_traits>

#include "txTypes.h"

// The generated files declare txint64 as long.
static_assert(std::is_same<txint64, long>::value, "txint64 is long on this platform");

extern "C" const char *zizuzivProductLibrary() { return "Zizuziv"; }
