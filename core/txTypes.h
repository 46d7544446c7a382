#pragma once
// Basic integer types shared by the data library, the interpreter and
// generated user code.
#include <cstdint>

typedef int64_t txint64;
