#pragma once
// The two static tables of built-in functions and procedures. Their rows are
// generated at build time from the lists in builtins/tables; a row's position
// is its id, so the lists must keep their order. Each table ends with a row
// whose name is "", the only end marker. A mask is an OR of the
// interpreter's type codes (nodeEnum); positions after the listed ones are 0.
#include <cstdint>

constexpr int builtinMaxArguments = 20;
constexpr int builtinMaxFunctionOptions = 20;
constexpr int builtinMaxProcedureOptions = 10;

// One row: name, least and most argument count, one mask per argument
// position, and the option names (the first optionCount are used).
template <int OptionRoom> struct builtinRow {
    const char *name;
    int32_t minimum;
    int32_t maximum;
    int32_t masks[builtinMaxArguments];
    int32_t optionCount;
    const char *options[OptionRoom];
};

using builtinFunctionRow = builtinRow<builtinMaxFunctionOptions>;
using builtinProcedureRow = builtinRow<builtinMaxProcedureOptions>;

extern const builtinFunctionRow builtinFunctionTable[];
extern const builtinProcedureRow builtinProcedureTable[];

// Other names of built-in functions: an alias is looked up as its target.
struct builtinAlias {
    const char *alias;
    const char *target;
};
extern const builtinAlias builtinAliasTable[];
extern const int32_t builtinAliasCount;
