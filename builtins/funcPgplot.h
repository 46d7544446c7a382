#pragma once
// The PGPLOT functions that return values: cursor and band reads, device
// opening and tick rounding.
#include "functionDispatcher.h"

bool functionPgband(builtinFunctionCall &call);
bool functionPgbeg(builtinFunctionCall &call);
bool functionPgcurs(builtinFunctionCall &call);
bool functionPgopen(builtinFunctionCall &call);
bool functionPgrnd(builtinFunctionCall &call);
