#pragma once
// Bodies of the ds9 link's built-ins (procDs9.cpp): each hands its
// arguments to the compiled-code library's ds9 entry points.
struct builtinFunctionCall;
class procedureArguments;

bool procedureSao(procedureArguments &args);
bool procedureImexa(procedureArguments &args);
bool procedureSaomarkpoint(procedureArguments &args);
bool procedureSaoclear(procedureArguments &args);
bool procedureSaomarklabel(procedureArguments &args);

bool functionSaomark(builtinFunctionCall &call);
bool functionMarkpos(builtinFunctionCall &call);
