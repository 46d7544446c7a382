%code top {
// Grammar of IDL routine bodies for the translation into C++: every
// statement becomes one C++ statement text, handed to the line emitter of
// the code generator; literals become constant temporaries. Every IDL
// expression, comparisons and logical operators included, is a value: the
// operators whose meaning in IDL differs from the value class's (division,
// power, mod, the > and < operators, comparisons, and, or, ~, the truth of
// a condition) become calls of the IDL entry points, which keep IDL's
// integer rules and work element by element on arrays. Calls and
// subscripts are built by the helpers of idlCode.cpp, which refuse
// (naming the line) whatever this translator does not take.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "codeGenerator.h"
#include "davaveType.h"
#include "idl2c.h"
#include "scriptPreprocess.h"
#include "txOutput.h"

// The depth of nesting the parser accepts.
#define YYMAXDEPTH 500
#define YYINITDEPTH 200
}

%code {
namespace {

parserText text(std::initializer_list<textPart> parts) { return joinedText(parts); }

// A call as built so far: the name, then each argument, each behind the
// separator.
const char *const argumentMark = "\x1f";

// What leaves the routine early: a function gives back its result.
parserText leaveRoutine() {
    return idl2cCurrent.kind == 1 ? text({"return ", idl2cCurrent.name, ";"}) : text({"return;"});
}

// The value of an expression that a variable receives: a variable's own
// value is copied (arrays and strings get a payload of their own).
parserText copied(parserText value) {
    return isKnownName(*value) ? text({"davaveFunction_idlcopy(", value, ")"}) : value;
}

// The truth of an IDL value as a C++ condition.
parserText truth(parserText value) { return text({"davaveFunction_idltruth(", value, ").lvalue"}); }

// variable[subscript] op= value: the element or part read, changed by
// the IDL operator and stored again.
parserText updated(parserText variable, parserText marked, const char *op, parserText value) {
    const txString read = idlSubscriptRead(*variable, *marked);
    return newParserText(
        idlSubscriptStore(*variable, *marked, "davaveFunction_" + txString(op) + "(" + read + ", " + *value + ")"));
}

parserText compared(parserText a, const char *op, parserText b) {
    return text({"davaveFunction_idlcompare(", a, ", \"", op, "\", ", b, ")"});
}

} // namespace
}

%define api.prefix {idl2c_}
%define api.value.type {parserText}

%token INTEGER 257 FUNCNAME 258 IF 259 FOR 260 REAL 261 IMAGINARY 262 STRING 263
%token VARIABLE 264 WHERE 265 WHILE 266 EXIT 267 OPTION 268 PROCNAME 269
%token RETURN 270 ROUTINEEND 271 ELSE 272 AND 273 OR 274 EQ 275 NE 276 GE 277 LE 278
%token PLUSEQ 279 MINUSEQ 280 MULEQ 281 DIVEQ 282 INCR 283 DECR 284
%token LT 285 GT 286 ANDAND 287 OROR 288

// IDL's order, loosest first: ?:, then && ||, and or, the comparisons,
// + - and the > < operators, * / mod #, unary minus and ~, ^, subscripts.
// ~ takes the operand next to it as IDL does (~a and ~b is (~a) and (~b)),
// not the loose level IDL's table of operators gives it.
%nonassoc LOWER_THAN_ELSE
%nonassoc ELSE
%right '?' ':'
%left ANDAND OROR
%left AND OR
%left EQ NE LT LE GT GE
%left '+' '-' '<' '>'
%left '*' '/' '%' '#'
%right UMINUS '~'
%left '^'
%left '['

%%

program
    : program statement         { emitLine(*$2); }
    | program ROUTINEEND        { endRoutineBody(idl2cCurrent); }
    | %empty                    { }
    ;

statement
    : ';'                       { $$ = text({""}); }
    | proc_call                 { $$ = newParserText(idlProcedureCall(*$1)); }
    | RETURN                    { $$ = leaveRoutine(); }
    | RETURN ',' expression     {
          if (idl2cCurrent.kind != 1) idlRefuse("a procedure returning a value is not translated");
          // A parameter's value is returned as a copy, as IDL returns it: the
          // caller's result must not share the array of its argument.
          $$ = generator.parameterNames.contains(*$3)
                   ? text({"return davaveFunction_idlcopy(", $3, ");"})
                   : text({"return ", $3, ";"});
      }
    | FOR assignment ',' expression statement {
          // The end is evaluated once, before the first pass; each pass ends
          // as a statement does (loopPassEnd).
          const txString v = leadingWord(*$2);
          const txString end = localTemporary();
          $$ = text({"for(", $2, ", ", end, " = ", $4, "; ", v, "<=", end, "; ", loopPassEnd, v, "++)",
                     $5});
      }
    | FOR assignment ',' expression ',' expression statement {
          const txString v = leadingWord(*$2);
          const txString end = localTemporary();
          const txString step = localTemporary();
          $$ = text({"for(", $2, ", ", end, " = ", $4, ", ", step, " = ", $6, "; ", step, " > 0 ? ", v,
                     "<=", end, " : ", v, ">=", end, "; ", loopPassEnd, v, "+=", step, ")", $7});
      }
    | assignment ';'            { $$ = text({$1, ";\n"}); }
    | assignment %prec LOWER_THAN_ELSE { $$ = text({$1, ";\n"}); }
    | WHILE expression statement { $$ = text({"while(", loopPassEnd, truth($2), ")", $3}); }
    | IF expression statement %prec LOWER_THAN_ELSE { $$ = text({"if (", truth($2), ")", $3}); }
    | IF expression statement ELSE statement { $$ = text({"if (", truth($2), ")", $3, " else ", $5}); }
    | '{' statement_list '}'    { $$ = text({"{\n", $2, "}\n"}); }
    | '{' '}'                   { $$ = text({"{\n}\n"}); }
    | EXIT                      { $$ = leaveRoutine(); }
    ;

statement_list
    : statement                 { $$ = $1; }
    | statement_list statement  { $$ = text({$1, $2}); }
    ;

simple_assignment
    : VARIABLE '=' expression   {
          // A variable's value is copied, so that changing one of the two
          // leaves the other as it is.
          idlCheckName(*$1, false);
          generator.knownNames.append(*$1);
          $$ = text({$1, "=", copied($3)});
      }
    | VARIABLE '=' simple_assignment { idlCheckName(*$1, false); generator.knownNames.append(*$1); $$ = text({$1, "=", $3}); }
    ;

assignment
    : VARIABLE INCR             { $$ = text({$1, "++"}); }
    | VARIABLE DECR             { $$ = text({$1, "--"}); }
    | VARIABLE PLUSEQ expression  { $$ = text({$1, "=davaveFunction_idladd(", $1, ", ", $3, ")"}); }
    | VARIABLE MINUSEQ expression { $$ = text({$1, "=davaveFunction_idlsubtract(", $1, ", ", $3, ")"}); }
    | VARIABLE MULEQ expression   { $$ = text({$1, "=davaveFunction_idlmultiply(", $1, ", ", $3, ")"}); }
    | VARIABLE DIVEQ expression   { $$ = text({$1, "=davaveFunction_idldivide(", $1, ", ", $3, ")"}); }
    | VARIABLE subscript '=' expression { $$ = newParserText(idlSubscriptStore(*$1, *$2, *$4)); }
    | VARIABLE subscript PLUSEQ expression { $$ = updated($1, $2, "idladd", $4); }
    | VARIABLE subscript MINUSEQ expression { $$ = updated($1, $2, "idlsubtract", $4); }
    | VARIABLE subscript MULEQ expression { $$ = updated($1, $2, "idlmultiply", $4); }
    | VARIABLE subscript DIVEQ expression { $$ = updated($1, $2, "idldivide", $4); }
    | VARIABLE subscript INCR   { $$ = updated($1, $2, "idladd", constantTemporary("1")); }
    | VARIABLE subscript DECR   { $$ = updated($1, $2, "idlsubtract", constantTemporary("1")); }
    | simple_assignment         { $$ = $1; }
    ;

call_open
    : FUNCNAME '(' expression   { $$ = text({$1, argumentMark, $3}); }
    | call_open ',' expression  { $$ = text({$1, argumentMark, $3}); }
    | call_open ',' new_variable { $$ = text({$1, argumentMark, $3}); }
    | call_open ',' simple_assignment { idlRefuse("keyword arguments are not translated"); }
    | call_open OPTION          { idlRefuse("keyword arguments are not translated"); }
    ;

subscript
    : first_range ']'           { $$ = $1; }
    | range_list ']'            { $$ = $1; }
    ;

first_range
    : '[' expression ':' expression { $$ = text({"#", $2, ", ", $4, "#"}); }
    | '[' expression ':' '*'    { $$ = text({"#", $2, ", @end#"}); }
    | '[' '*'                   { $$ = text({"-1, -1"}); }
    | '[' expression            { $$ = text({"%", $2, "%"}); }
    ;

range_list
    : first_range ',' '*'       { $$ = text({$1, ", -1, -1"}); }
    | first_range ',' expression ':' expression { $$ = text({$1, ", #", $3, ", ", $5, "#"}); }
    | first_range ',' expression ':' '*' { $$ = text({$1, ", #", $3, ", @end#"}); }
    | first_range ',' expression { $$ = text({$1, ", %", $3, "%"}); }
    | range_list ',' '*'        { $$ = text({$1, ", -1, -1"}); }
    | range_list ',' expression ':' expression { $$ = text({$1, ", #", $3, ", ", $5, "#"}); }
    | range_list ',' expression ':' '*' { $$ = text({$1, ", #", $3, ", @end#"}); }
    | range_list ',' expression { $$ = text({$1, ", %", $3, "%"}); }
    ;

proc_head
    : PROCNAME                  { $$ = $1; }
    | PROCNAME ','              { $$ = $1; }
    ;

// A name not met before, passed to a procedure or function, is a
// variable the call sets (an output argument).
new_variable
    : PROCNAME                  { idlCheckName(*$1, false); generator.knownNames.append(*$1); $$ = $1; }
    ;

proc_call
    : proc_head                 { $$ = $1; }
    | proc_head expression      { $$ = text({$1, argumentMark, $2}); }
    | proc_head new_variable    { $$ = text({$1, argumentMark, $2}); }
    | proc_call ',' expression  { $$ = text({$1, argumentMark, $3}); }
    | proc_call ',' new_variable { $$ = text({$1, argumentMark, $3}); }
    | proc_call ',' simple_assignment { idlRefuse("keyword arguments are not translated"); }
    | proc_call OPTION          { idlRefuse("keyword arguments are not translated"); }
    ;

expression
    : INTEGER                   { $$ = constantTemporary(*$1); }
    | REAL                      { $$ = constantTemporary(*$1); }
    | IMAGINARY                 { $$ = imaginaryTemporary(*$1); }
    | STRING                    { $$ = idlStringConstant(*$1); }
    | VARIABLE                  { $$ = $1; }
    | '-' expression %prec UMINUS { $$ = text({"davaveFunction_idlnegate(", $2, ")"}); }
    | '+' expression %prec UMINUS { $$ = $2; }
    | '~' expression %prec UMINUS { $$ = text({"davaveFunction_idlnot(", $2, ")"}); }
    | expression '+' expression { $$ = text({"davaveFunction_idladd(", $1, ", ", $3, ")"}); }
    | expression '-' expression { $$ = text({"davaveFunction_idlsubtract(", $1, ", ", $3, ")"}); }
    | expression '*' expression { $$ = text({"davaveFunction_idlmultiply(", $1, ", ", $3, ")"}); }
    | expression '/' expression { $$ = text({"davaveFunction_idldivide(", $1, ", ", $3, ")"}); }
    | expression '^' expression { $$ = text({"davaveFunction_idlpower(", $1, ", ", $3, ")"}); }
    | expression '#' expression { $$ = text({"davaveFunction_idlmatrixproduct(", $1, ", ", $3, ")"}); }
    | expression '%' expression { $$ = text({"davaveFunction_idlmod(", $1, ", ", $3, ")"}); }
    | expression '>' expression { $$ = text({"davaveFunction_idlmax(", $1, ", ", $3, ")"}); }
    | expression '<' expression { $$ = text({"davaveFunction_idlmin(", $1, ", ", $3, ")"}); }
    | expression EQ expression  { $$ = compared($1, "==", $3); }
    | expression NE expression  { $$ = compared($1, "!=", $3); }
    | expression LT expression  { $$ = compared($1, "<", $3); }
    | expression LE expression  { $$ = compared($1, "<=", $3); }
    | expression GT expression  { $$ = compared($1, ">", $3); }
    | expression GE expression  { $$ = compared($1, ">=", $3); }
    | expression AND expression { $$ = text({"davaveFunction_idland(", $1, ", ", $3, ")"}); }
    | expression OR expression  { $$ = text({"davaveFunction_idlor(", $1, ", ", $3, ")"}); }
    | expression ANDAND expression {
          $$ = text({"davaveType(", truth($1), " && ", truth($3), " ? 1 : 0)"});
      }
    | expression OROR expression {
          $$ = text({"davaveType(", truth($1), " || ", truth($3), " ? 1 : 0)"});
      }
    | expression '?' expression ':' expression { $$ = text({"(", truth($1), " ? ", $3, " : ", $5, ")"}); }
    | '(' expression ')'        { $$ = text({"(", $2, ")"}); }
    | WHERE '(' expression ')'  { $$ = text({"davaveFunction_idlwhere(", $3, ")"}); }
    | WHERE '(' expression ',' VARIABLE ')' { $$ = text({"davaveFunction_idlwhere(", $3, ", ", $5, ")"}); }
    | WHERE '(' expression ',' PROCNAME ')' {
          idlCheckName(*$5, false);
          generator.knownNames.append(*$5);
          $$ = text({"davaveFunction_idlwhere(", $3, ", ", $5, ")"});
      }
    | call_open ')'             { $$ = newParserText(idlFunctionCall(*$1)); }
    | FUNCNAME '(' ')'          { $$ = newParserText(idlFunctionCall(*$1)); }
    | expression subscript      { $$ = newParserText(idlSubscriptRead(*$1, *$2)); }
    | subscript                 { $$ = newParserText(idlConstructor(*$1)); }
    ;

%%

void idl2c_error(const char *message) {
    // The parser's own word for a full stack.
    if (std::strcmp(message, "memory exhausted") == 0) idlRefuse("nesting this deep is not translated");
    idlRefuse(nullptr);
}
