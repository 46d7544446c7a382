#pragma once
// While set, the dispatchers ask it before a built-in runs and refuse the
// call when it returns true (function: true for a function, false for a
// procedure). Null in the program; the language fuzz target sets it to
// leave out the built-ins that touch the machine.
extern bool (*builtinCallFilter)(bool function, const char *name);
