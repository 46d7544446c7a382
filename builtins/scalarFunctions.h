#pragma once
// Hands the built-ins that map one number to one real number to the
// interpreter's scalar shortcut; called once the function registry is filled.
void installScalarFunctions();
