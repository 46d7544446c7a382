#pragma once
// The built-ins of the integral-field raw-frame reduction: merge,
// wavelength map and resampling, cube building, plane averages and
// normalisation of the 256-element instrument (function forms in
// funcRaw3d.cpp, procedure forms in procRaw3d.cpp), and the slitlet
// realignment of the 1024-column instrument.
struct builtinFunctionCall;
class procedureArguments;

bool function3dmerge(builtinFunctionCall &call);
bool function3dmegacal(builtinFunctionCall &call);
bool function3dcal(builtinFunctionCall &call);
bool function3dcubin(builtinFunctionCall &call);
bool function3dexpand(builtinFunctionCall &call);
bool function3dnorm(builtinFunctionCall &call);
bool functionVantricube(builtinFunctionCall &call);
bool functionVantriuncube(builtinFunctionCall &call);
bool functionVantrishift(builtinFunctionCall &call);

bool procedure3dmerge(procedureArguments &args);
bool procedure3dmegacal(procedureArguments &args);
bool procedure3dcal(procedureArguments &args);
bool procedure3dcubin(procedureArguments &args);
bool procedure3dexpand(procedureArguments &args);
bool procedure3dnorm(procedureArguments &args);

// The mode of the slitlet realignment that an option mask of /K (bit 0)
// and /HK (bit 1) selects: 1 for exactly /K, 2 for exactly /HK, else 0.
int vantriMode(int optionMask);
