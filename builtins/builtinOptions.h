#pragma once
// Turning the "/name" options of a call into bits of the call node's
// optionMask: option i of the built-in's entry sets bit i. A name the entry
// does not know only prints a warning; the call never fails. The option
// name is a C string allocated by the scanner with malloc and is freed here.
struct parseNode;

parseNode *setFunctionOption(parseNode *call, char *option);
parseNode *setProcedureOption(parseNode *call, char *option);
