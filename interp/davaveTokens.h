#pragma once
// The scanner's token codes and the operator codes of parse-tree nodes.
// They share one numbering: single characters stand for themselves (their
// character code), everything else is numbered from 257. This enum is the
// one source of those numbers; the grammar declares each of its tokens
// with the number given here (under a token prefix of its own, so that its
// generated enum does not collide with these names).
//
// Codes 267, 276 and 283 are not used.

enum davaveToken {
    // Tokens that carry a value.
    INTEGER = 257,
    FUNCTION = 258,
    REAL = 259,
    IMAGINARY = 260,
    STRING = 261,
    FITSFILE = 262,
    HELPTOPIC = 263,
    OPTION = 264,
    PROCEDURE = 265,
    VARIABLE = 266,
    // Key words, and the operator codes of the statement forms.
    WHILE = 268,
    IF = 269,
    EXIT = 270,
    WRITEFITS = 271,
    SUBSET = 272,
    SUBSETASSIGN = 273,
    FOR = 274,
    ARRAYLITERAL = 275,
    SUBSETPLUSASSIGN = 277,
    SUBSETMINUSASSIGN = 278,
    SUBSETTIMESASSIGN = 279,
    SUBSETDIVIDEASSIGN = 280,
    SUBSETINCREMENT = 281,
    SUBSETDECREMENT = 282,
    ELSE = 284,
    AND = 285,
    OR = 286,
    EQ = 287,
    NE = 288,
    GE = 289,
    LE = 290,
    PLUSASSIGN = 291,
    MINUSASSIGN = 292,
    TIMESASSIGN = 293,
    DIVIDEASSIGN = 294,
    INCREMENT = 295,
    DECREMENT = 296,
    UMINUS = 297,
    // return, and the body of an expanded user routine, which a return
    // inside it ends.
    RETURN = 298,
    ROUTINEBODY = 299,
    // The value of an expanded user function call: its statements, then
    // its result variable, which must have been given a value.
    FUNCTIONRESULT = 300,
    // A word that can stand nowhere it is read (an unknown name inside a
    // statement, an IDL key word): no grammar rule takes it, so the parser
    // reports it as the place of the syntax error.
    BADWORD = 301,
    // The "debug" statement: the counts of live complex numbers and arrays.
    DEBUGCOUNTS = 302
};
