%code top {
// Grammar of IDL routine bodies for the translation into C++: every
// statement becomes one C++ statement text, handed to the line emitter of
// the code generator; literals become constant temporaries, expression
// arguments of procedure calls temporaries of their own, and variables are
// passed to procedures as they are (IDL passes variables by reference).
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

bool isPlainName(const char *s) {
    if (!(std::isalpha(static_cast<unsigned char>(*s)) || *s == '_')) return false;
    for (; *s; ++s)
        if (!(std::isalnum(static_cast<unsigned char>(*s)) || *s == '_')) return false;
    return true;
}

// An argument of a function call. Built-in entry points take their
// arguments by value and get the expression as it is. The routines
// translated from IDL take references: a variable is passed as it is (the
// callee may change it), any other expression through a temporary of its
// own, since a reference cannot bind to a computed value.
txString callArgument(const char *function, const char *argument) {
    if (std::strncmp(function, "davaveFunction_", 15) == 0 ||
        (isPlainName(argument) && isKnownName(argument)))
        return argument;
    return localTemporary() + " = " + argument;
}

// The name of the function whose call an open call text begins with.
txString calledName(const char *call) {
    const char *open = std::strchr(call, '(');
    return open ? txString(std::string(call, open - call)) : txString(call);
}

// A bound of a subscripted assignment. setrange takes 1-based bounds
// whatever the index base, while an IDL routine counts from 0: a number is
// moved up by one; an index list (1-based, as where gives it) is passed as
// it is. The bound is evaluated once, into a temporary.
txString oneBasedBound(const txString &bound) {
    const txString t = localTemporary();
    return "((" + t + " = " + bound + ").isReal() ? " + t + "+1 : " + t + ")";
}

// The marked subscript text with every bound made 1-based. The two bounds
// of a range are split at the comma outside parentheses (a bound may hold
// a call with arguments); a whole axis stays as it is.
txString oneBasedSubscript(const txString &marked) {
    txString out;
    for (size_t i = 0; i < marked.size(); ++i) {
        const char c = marked[i];
        if (c != '#' && c != '%') {
            out += c;
            continue;
        }
        size_t end = marked.find(c, i + 1);
        if (end == std::string::npos) end = marked.size();
        const txString item = marked.substr(i + 1, end - i - 1);
        if (c == '%') {
            out += "%" + oneBasedBound(item) + "%";
        } else {
            int depth = 0;
            size_t split = std::string::npos;
            for (size_t k = 0; k + 1 < item.size() && split == std::string::npos; ++k) {
                if (item[k] == '(' || item[k] == '[') ++depth;
                else if (item[k] == ')' || item[k] == ']') --depth;
                else if (depth == 0 && item[k] == ',' && item[k + 1] == ' ') split = k;
            }
            if (split == std::string::npos) {
                out += "#" + item + "#";
            } else {
                const txString lo = oneBasedBound(item.substr(0, split));
                const txString hi = oneBasedBound(item.substr(split + 2));
                out += "#" + lo + ", " + hi + "#";
            }
        }
        i = end;
    }
    return out;
}

// What leaves the routine early: a function gives back its result.
parserText leaveRoutine() {
    return idl2cCurrent.kind == 1 ? text({"return ", idl2cCurrent.name, ";"}) : text({"return;"});
}

} // namespace
}

%define api.prefix {idl2c_}
%define api.value.type {parserText}

%token INTEGER 257 FUNCNAME 258 IF 259 FOR 260 REAL 261 IMAGINARY 262 STRING 263
%token VARIABLE 264 WHERE 265 WHILE 266 EXIT 267 OPTION 268 PROCNAME 269
%token RETURN 270 ROUTINEEND 271 ELSE 272 AND 273 OR 274 EQ 275 NE 276 GE 277 LE 278
%token PLUSEQ 279 MINUSEQ 280 MULEQ 281 DIVEQ 282 INCR 283 DECR 284

%nonassoc LOWER_THAN_ELSE
%nonassoc ELSE
%left AND OR
%right '?' ':'
%right '!'
%right '<' '>' GE LE NE EQ
%left '+' '-'
%left '%'
%left '*' '/' '#'
%left '^'
%right UMINUS
%left '['

%%

program
    : program statement         { emitLine(*$2); }
    | program ROUTINEEND        { endRoutineBody(idl2cCurrent); }
    | %empty                    { }
    ;

statement
    : ';'                       { $$ = text({""}); }
    | proc_call                 { $$ = text({$1, ");"}); }
    | proc_head                 {
          // A bare return leaves the routine (a function with its result).
          $$ = *$1 == "return(" ? leaveRoutine() : text({$1, ");"});
      }
    | FOR '(' assignment ';' condition ';' assignment ')' statement
                                { $$ = text({"for(", $3, ";", $5, ";", $7, ")", $9}); }
    | FOR assignment ',' expression statement {
          const txString v = leadingWord(*$2);
          $$ = text({"for(", $2, "; ", v, "<=", $4, "; ", v, "++)", $5});
      }
    | assignment ';'            { $$ = text({$1, ";\n"}); }
    | WHILE condition statement { $$ = text({"while(", $2, ")", $3}); }
    | IF condition statement %prec LOWER_THAN_ELSE { $$ = text({"if (", $2, ")", $3}); }
    | IF condition statement ELSE statement { $$ = text({"if (", $2, ")", $3, " else ", $5}); }
    | IF expression statement %prec LOWER_THAN_ELSE { $$ = text({"if (", $2, ")", $3}); }
    | IF expression statement ELSE statement { $$ = text({"if (", $2, ")", $3, " else ", $5}); }
    | '{' statement_list '}'    { $$ = text({"{\n", $2, "}\n"}); }
    | EXIT                      {
          // Compiled code cannot end the interpreter: it leaves the routine.
          $$ = leaveRoutine();
      }
    ;

statement_list
    : statement                 { $$ = $1; }
    | statement_list statement  { $$ = text({$1, $2}); }
    ;

simple_assignment
    : VARIABLE '=' expression   { generator.knownNames.append(*$1); $$ = text({$1, "=", $3}); }
    | VARIABLE '=' condition    { generator.knownNames.append(*$1); $$ = text({$1, "=", $3}); }
    | VARIABLE '=' simple_assignment { generator.knownNames.append(*$1); $$ = text({$1, "=", $3}); }
    ;

assignment
    : VARIABLE INCR             { $$ = text({$1, "++"}); }
    | VARIABLE DECR             { $$ = text({$1, "--"}); }
    | VARIABLE PLUSEQ expression  { $$ = text({$1, "+=", $3}); }
    | VARIABLE MINUSEQ expression { $$ = text({$1, "-=", $3}); }
    | VARIABLE MULEQ expression   { $$ = text({$1, "*=", $3}); }
    | VARIABLE DIVEQ expression   { $$ = text({$1, "/=", $3}); }
    | VARIABLE subscript '=' expression {
          $$ = text({$1, ".setrange(", rangeArguments(oneBasedSubscript(*$2)), ", ", $4, ")"});
      }
    | VARIABLE subscript PLUSEQ expression { $$ = text({$1, ".addrange(", rangeArguments(*$2), ", ", $4, ")"}); }
    | VARIABLE subscript MINUSEQ expression { $$ = text({$1, ".subrange(", rangeArguments(*$2), ", ", $4, ")"}); }
    | VARIABLE subscript MULEQ expression { $$ = text({$1, ".mulrange(", rangeArguments(*$2), ", ", $4, ")"}); }
    | VARIABLE subscript DIVEQ expression { $$ = text({$1, ".divrange(", rangeArguments(*$2), ", ", $4, ")"}); }
    | VARIABLE subscript INCR   { $$ = text({$1, ".addrange(", rangeArguments(*$2), ", 1)"}); }
    | VARIABLE subscript DECR   { $$ = text({$1, ".subrange(", rangeArguments(*$2), ", 1)"}); }
    | simple_assignment         { $$ = $1; }
    ;

call_open
    : FUNCNAME '(' expression   {
          const txString f = mapFunctionName(*$1);
          $$ = text({f, "(", callArgument(f.c_str(), $3->c_str())});
      }
    | call_open ',' expression  { $$ = text({$1, ", ", callArgument(calledName($1->c_str()).c_str(), $3->c_str())}); }
    | call_open ',' simple_assignment { $$ = text({$1, ", ", $3}); }
    | call_open OPTION          { $$ = text({$1, ", txString(\"", $2, "\")"}); }
    ;

subscript
    : first_range ']'           { $$ = $1; }
    | range_list ']'            { $$ = $1; }
    ;

first_range
    : '[' expression ':' expression { $$ = text({"#", $2, ", ", $4, "#"}); }
    | '[' '*'                   { $$ = text({"-1, -1"}); }
    | '[' expression            { $$ = text({"%", $2, "%"}); }
    ;

range_list
    : first_range ',' '*'       { $$ = text({$1, ", -1, -1"}); }
    | first_range ',' expression ':' expression { $$ = text({$1, ", #", $3, ", ", $5, "#"}); }
    | first_range ',' expression { $$ = text({$1, ", %", $3, "%"}); }
    | range_list ',' '*'        { $$ = text({$1, ", -1, -1"}); }
    | range_list ',' expression ':' expression { $$ = text({$1, ", #", $3, ", ", $5, "#"}); }
    | range_list ',' expression { $$ = text({$1, ", %", $3, "%"}); }
    ;

proc_head
    : PROCNAME                  { $$ = text({mapProcedureName(*$1), "("}); }
    | PROCNAME ','              { $$ = text({mapProcedureName(*$1), "("}); }
    | RETURN                    { $$ = text({$1, "("}); }
    | RETURN ','                { $$ = text({$1, "("}); }
    ;

proc_call
    : proc_head VARIABLE        { $$ = text({$1, $2}); }
    | proc_head expression      {
          const txString t = localTemporary();
          $$ = text({$1, t, " = ", $2});
      }
    | proc_head condition       { $$ = text({$1, $2}); }
    | proc_call ',' VARIABLE    { $$ = text({$1, ", ", $3}); }
    | proc_call ',' expression  {
          const txString t = localTemporary();
          $$ = text({$1, ", ", t, " = ", $3});
      }
    | proc_call ',' condition   { $$ = text({$1, ", ", $3}); }
    | proc_call ',' simple_assignment { $$ = text({$1, ", ", $3}); }
    | proc_call OPTION          { $$ = text({$1, ", \"", $2, "\""}); }
    ;

expression
    : INTEGER                   { $$ = constantTemporary(*$1); }
    | REAL                      { $$ = constantTemporary(*$1); }
    | IMAGINARY                 { $$ = imaginaryTemporary(*$1); }
    | STRING                    { $$ = constantTemporary(cppStringLiteral($1->c_str())); }
    | VARIABLE                  { $$ = $1; }
    | '-' expression %prec UMINUS { $$ = text({"-", $2}); }
    | expression '+' expression { $$ = text({$1, "+", $3}); }
    | expression '-' expression { $$ = text({$1, "-", $3}); }
    | expression '*' expression { $$ = text({$1, "*", $3}); }
    | expression '/' expression { $$ = text({$1, "/", $3}); }
    | expression '^' expression { $$ = text({"davaveFunction_pow(", $1, ", ", $3, ")"}); }
    | expression '#' expression { $$ = text({"davaveFunction_matrixmul(", $1, ", ", $3, ")"}); }
    | expression '%' expression { $$ = text({"davaveFunction_modulo(", $1, ", ", $3, ")"}); }
    | condition '?' expression ':' expression { $$ = text({$1, "?", $3, ":", $5}); }
    | '(' expression ')'        { $$ = text({"(", $2, ")"}); }
    | WHERE '(' condition ')'   { $$ = text({"davaveFunction_where(", splitComparison(*$3), ")"}); }
    | WHERE '(' condition ',' VARIABLE ')' {
          $$ = text({"davaveFunction_where(", splitComparison(*$3), ",", $5, ")"});
      }
    | WHERE '(' condition ',' PROCNAME ')' {
          generator.knownNames.append(*$5);
          $$ = text({"davaveFunction_where(", splitComparison(*$3), ",", $5, ")"});
      }
    | call_open ')'             { $$ = text({$1, ")"}); }
    | FUNCNAME '(' ')'          { $$ = text({mapFunctionName(*$1), "()"}); }
    | expression subscript      { $$ = text({"extractrange(", $1, ", ", rangeArguments(*$2), ")"}); }
    | subscript                 { $$ = text({buildCreateCall(*$1)}); }
    ;

condition
    : expression '<' expression { $$ = text({$1, "<", $3}); }
    | expression '>' expression { $$ = text({$1, ">", $3}); }
    | expression GE expression  { $$ = text({$1, ">=", $3}); }
    | expression LE expression  { $$ = text({$1, "<=", $3}); }
    | expression NE expression  { $$ = text({$1, "!=", $3}); }
    | expression EQ expression  { $$ = text({$1, "==", $3}); }
    | '(' condition ')'         { $$ = text({"(", $2, ")"}); }
    | condition AND condition   { $$ = text({$1, "&&", $3}); }
    | condition OR condition    { $$ = text({$1, "||", $3}); }
    | expression OR condition   { $$ = text({$1, "||", $3}); }
    | condition OR expression   { $$ = text({$1, "||", $3}); }
    | expression AND condition  { $$ = text({$1, "&&", $3}); }
    | condition AND expression  { $$ = text({$1, "&&", $3}); }
    | '!' condition             { $$ = text({"!", $2}); }
    ;

%%

void idl2c_error(const char *message) {
    // The parser's own word for a full stack.
    const char *text = std::strcmp(message, "memory exhausted") == 0 ? "yacc stack overflow" : message;
    idl2cEndEchoLine();
    tx_output("%s\n", text);
    throw davaveTypeException(text);
}
