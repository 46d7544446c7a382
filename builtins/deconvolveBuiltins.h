#pragma once
// Bodies of the deconvolution built-ins (funcDeconvolve.cpp).
struct builtinFunctionCall;
class procedureArguments;

// wien(map, beam [, h]): quick_wien, or wien with exactly the option /old;
// h 1.0 when not given.
bool functionWien(builtinFunctionCall &call);
// lucy(map, beam, n [, threshold]): lucy, or lucyComplexFft with exactly
// /old; threshold 3e-6 when not given.
bool functionLucy(builtinFunctionCall &call);
// maxentropy(map, psf, n [, x]); x is accepted and has no effect.
bool functionMaxentropy(builtinFunctionCall &call);
// clean(map, psf, n, gain [, residual]): the component map; the fifth
// argument's variable becomes a new array holding the residual.
bool functionClean(builtinFunctionCall &call);

// wien map, beam [, h] (always wien) and lucy map, beam, n [, threshold]
// (always lucyComplexFft), in place.
bool procedureWien(procedureArguments &args);
bool procedureLucy(procedureArguments &args);
