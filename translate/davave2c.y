%code top {
// Grammar of Davave scripts for the translation into C++: every statement
// of a routine body becomes one C++ statement text, handed to the line
// emitter of the code generator; literals become constant temporaries and
// expression arguments of calls temporaries of their own.
#include <cctype>
#include <initializer_list>
#include <string>
#include <vector>

#include "codeGenerator.h"
#include "davave2c.h"
#include "davaveType.h"
#include "nativeLoop.h"
#include "scriptPreprocess.h"
#include "txOutput.h"
}

%code {
namespace {

// Parser values, temporaries and literals: the code generator's helpers.
parserText text(std::initializer_list<textPart> parts) { return joinedText(parts); }
parserText constant(const txString &literal) { return constantTemporary(literal); }
txString quoted(const txString *s) { return cppStringLiteral(s->c_str()); }
// A routine that holds a construct the translator cannot take is not
// written: compile says which routine, line and construct, and goes on
// with the others.
void finishRoutine() {
    if (davave2cCurrent.refusal.empty()) {
        endRoutineBody(davave2cCurrent);
        return;
    }
    tx_output("%s\n", davave2cCurrent.refusal.c_str());
    abandonRoutine(davave2cCurrent);
}

// Notes the construct at the current line as not translated.
void notTranslated(const txString &construct) {
    davave2cNotTranslated(construct, davave2c_lloc.first_line);
}

// The arguments of a call text "name(a, b, ...", split at the commas that
// stand outside parentheses, brackets, braces and string literals.
std::vector<txString> callArguments(const txString &call) {
    std::vector<txString> parts;
    const size_t open = call.find('(');
    if (open == std::string::npos) return parts;
    int depth = 0;
    bool quoted = false;
    txString part;
    for (size_t i = open + 1; i < call.size(); ++i) {
        const char c = call[i];
        if (quoted) {
            part += c;
            if (c == '\\' && i + 1 < call.size()) part += call[++i];
            else if (c == '"') quoted = false;
            continue;
        }
        if (c == '"') quoted = true;
        else if (c == '(' || c == '[' || c == '{') ++depth;
        else if (c == ')' || c == ']' || c == '}') --depth;
        if (c == ',' && depth == 0) {
            parts.push_back(part.stripWhiteSpace());
            part.clear();
            continue;
        }
        part += c;
    }
    if (!part.stripWhiteSpace().empty()) parts.push_back(part.stripWhiteSpace());
    return parts;
}

// Calls of routines that are no built-ins go through the dispatcher of
// compiled code with a braced list of pointers to their arguments, which
// evaluates them left to right and gives each its value back after the
// call, as the interpreter's call does.
const char *const userFunctionCall = "davaveCallFunction(\"";
const char *const userProcedureCall = "davaveCallProcedure(\"";
// The opening of a print call, which takes its options as plain literals.
const char *const printCall = "davaveProcedure_print(";

bool startsWith(const txString &text, const char *start) {
    return text.compare(0, std::char_traits<char>::length(start), start) == 0;
}

// A routine's own name called inside it: the interpreter refuses recursive
// calls.
void refuseRecursion(const txString &name) {
    if (davave2cCurrent.open && name == davave2cCurrent.name)
        notTranslated("a recursive call");
}

// The opening of a call of a function: a built-in's entry point, else the
// dispatcher.
txString functionCallOpen(const txString &name) {
    const txString mapped = mapFunctionName(name);
    if (mapped != name) return mapped + "(";
    refuseRecursion(name);
    return userFunctionCall + name + "\", {";
}

txString procedureCallOpen(const txString &name) {
    const txString mapped = mapProcedureName(name);
    if (mapped != name) return mapped + "(";
    // Davave has no continue: the interpreter drops such a statement; a
    // routine that holds one is not translated.
    if (name == "continue") notTranslated("continue");
    refuseRecursion(name);
    return userProcedureCall + name + "\", {";
}

// A plain variable of the routine: passed as itself, so that what the
// called code leaves in a by-reference parameter reaches it.
bool isPlainVariable(const txString &e) { return isPlainName(e) && isKnownName(e); }

// One argument of a call opened by `call`: for a built-in the variable
// itself or a temporary holding the value; for a user routine a pointer to
// either.
parserText callArgument(const txString &call, parserText value) {
    const bool user = startsWith(call, userFunctionCall) || startsWith(call, userProcedureCall);
    if (isPlainVariable(*value)) return user ? text({"&", value}) : value;
    const txString t = localTemporary();
    return user ? text({"&(", t, " = ", value, ")"}) : text({t, " = ", value});
}

// A condition given to a procedure: a built-in takes the truth value as it
// is; a user routine (whose parameters are references) gets it in a
// temporary of its own.
parserText conditionArgument(const txString &call, parserText condition) {
    if (call.compare(0, 16, "davaveProcedure_") == 0) return condition;
    const txString t = localTemporary();
    if (startsWith(call, userProcedureCall)) return text({"&(", t, " = davaveType(", condition, "))"});
    return text({t, " = (", condition, ")"});
}

// The two operands of an operator, evaluated left to right as the
// interpreter evaluates them when one calls a user routine (whose effects,
// such as printing, C++ would order as it likes, or leave out when the
// other operand fails first): each goes into a temporary first, in a comma
// expression. `before` and `after` surround
// the operands in the operation itself.
parserText orderedOperation(const char *before, parserText left, const char *between,
                            parserText right, const char *after) {
    const auto calls = [](parserText t) { return t->find("davaveCall") != std::string::npos; };
    // A plain name or temporary has no effect and cannot fail.
    const auto plain = [](parserText t) {
        for (char c : *t)
            if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
        return true;
    };
    if (!(calls(left) && !plain(right)) && !(calls(right) && !plain(left)))
        return *before ? text({before, left, between, right, after}) : text({left, between, right, after});
    const txString a = localTemporary(), b = localTemporary();
    return text({"(", a, " = ", left, ", ", b, " = ", right, ", ", before, a, between, b, after, ")"});
}

// A call of a built-in that no entry point of the library takes (that
// count of arguments, that option) is refused here, with the routine, so
// that the C++ compiler never sees it.
void refuseUntakenCall(const txString &call) {
    const bool procedure = startsWith(call, "davaveProcedure_");
    if (!procedure && !startsWith(call, "davaveFunction_")) return;
    if (startsWith(call, printCall)) return;
    const size_t at = call.find('_') + 1, open = call.find('(');
    const txString name = call.substr(at, open - at);
    int values = 0, options = 0;
    for (const txString &a : callArguments(call)) ++(startsWith(a, "txString(\"") ? options : values);
    if (entryTakesCall(procedure, name, values, options)) return;
    txString construct = (procedure ? "the procedure call " : "the call of ") + name + " with " +
                         txString::number(static_cast<long>(values)) +
                         (values == 1 ? " argument" : " arguments");
    if (options > 0)
        construct += " and " + txString::number(static_cast<long>(options)) +
                     (options == 1 ? " option" : " options");
    notTranslated(construct);
}

// A predefined variable (pi, c, ...) the routine has no variable of, as the
// scanner gives it: read from the interpreter's variable.
const char *const predefinedRead = "davavePredefined(";
bool isPredefinedRead(const txString &v) { return startsWith(v, predefinedRead); }

// An assignment to such a variable reaches the interpreter's variable, as
// an interpreted routine's does; `op` is the operator of a compound
// assignment (empty for "="). The routine gets no local of that name.
parserText predefinedAssignment(parserText variable, const char *op, const txString &value) {
    const size_t n = std::char_traits<char>::length(predefinedRead);
    const txString name = variable->substr(n, variable->size() - n - 1);
    const txString assigned = *op ? txString("(" + *variable + " " + op + " (" + value + "))") : value;
    return newParserText("davaveSetPredefined(" + name + ", " + assigned + ")");
}

// The closing of a call: a user routine's braced list ends too.
const char *callClose(const txString &call) {
    return startsWith(call, userFunctionCall) || startsWith(call, userProcedureCall) ? "})" : ")";
}

// An if: a condition that fails takes neither branch, as in the interpreter.
txString ifText(const txString &condition, const txString &then, const txString *otherwise) {
    const txString test = "davaveIf([&]() -> bool { return davaveTruth(" + condition + "); })";
    txString out = "{ const int _if = " + test + ";\nif (_if == 1) {\n" + then + "}\n";
    if (otherwise) out += "else if (_if == 0) {\n" + *otherwise + "}\n";
    return out + "}\n";
}

// A procedure call statement. print with several values prints each of them
// as the interpreter's print does, one call per value, with the options
// (string literals) given to each.
parserText procedureStatement(parserText call) {
    const txString print = printCall;
    if (!startsWith(*call, printCall)) return text({call, callClose(*call), ";"});
    std::vector<txString> values, options;
    for (const txString &a : callArguments(*call))
        (a.compare(0, 1, "\"") == 0 ? options : values).push_back(a);
    if (values.size() <= 1) return text({call, ");"});
    txString out = "{";
    for (const txString &v : values) {
        out += print + v;
        for (const txString &o : options) out += ", " + o;
        out += ");";
    }
    out += "}";
    return newParserText(out);
}

} // namespace
}

%define api.prefix {davave2c_}
%define api.value.type {parserText}
%locations

%token INTEGER 257 FUNCNAME 258 IF 259 FOR 260 REAL 261 IMAGINARY 262 FITSFILE 263
%token STRING 264 VARIABLE 265 WHERE 266 WHILE 267 EXIT 268 OPTION 269 PROCNAME 270
%token RETURN 271 ROUTINEEND 272 ELSE 273 AND 274 OR 275 EQ 276 NE 277 GE 278 LE 279
%token PLUSEQ 280 MINUSEQ 281 MULEQ 282 DIVEQ 283 INCR 284 DECR 285

%nonassoc LOWER_THAN_ELSE
%nonassoc ELSE
%right '?' ':'
%left AND OR
%right '!'
%left '<' '>' GE LE NE EQ
%left '+' '-'
%left '%'
%left '*' '/' '#'
%left '^'
%right UMINUS
%left '['

%%

program
    : program statement         { emitSourceLine(*$2, davave2cScriptLine(@2.first_line)); }
    | program ROUTINEEND        { finishRoutine(); }
    | %empty                    { }
    ;

statement
    : ';'                       { $$ = text({""}); }
    | proc_call                 {
          // The interpreter's return takes no value (return x does not
          // parse there): the function's name holds its result.
          if (startsWith(*$1, "return(")) notTranslated("return with a value");
          refuseUntakenCall(*$1);
          $$ = newParserText(guardedStatement(*procedureStatement($1)) + "\n");
      }
    | proc_head                 {
          // A bare return gives the function's result, or ends a procedure.
          if (*$1 == "return(")
              $$ = davave2cCurrent.kind == 1 ? newParserText(scriptFunctionReturn(davave2cCurrent.name))
                                             : text({"return;"});
          else {
              refuseUntakenCall(*$1);
              $$ = newParserText(guardedStatement(*$1 + callClose(*$1) + ";") + "\n");
          }
      }
    | FOR '(' assignment ';' condition ';' assignment ')' statement
                                { $$ = newParserText(forLoopText(*$3, *$5, *$7, *$9)); }
    | FOR assignment ',' expression statement {
          const txString v = leadingWord(*$2);
          $$ = newParserText(countingLoopText(*$2, v, *$4, *$5));
      }
    | assignment ';'            {
          // An assignment to the function's result notes that the body gave
          // the result a value (or tried to).
          const txString result = scriptVariableName(davave2cCurrent.name) + "=";
          const bool toResult = davave2cCurrent.kind == 1 && $1->compare(0, result.size(), result) == 0 &&
                                $1->compare(result.size(), 1, "=") != 0;
          $$ = newParserText(txString(toResult ? txString(resultAssignedName) + "=1; " : "") +
                             guardedStatement(*$1 + ";") + "\n");
      }
    | FITSFILE '=' expression   {
          const txString t = localTemporary();
          $$ = newParserText(guardedStatement("davaveProcedure_writefits(" + quoted($1) + ", " + t +
                                              " = " + *$3 + ");") + "\n");
      }
    | WHILE condition statement { $$ = newParserText(whileLoopText(*$2, *$3)); }
    | IF condition statement %prec LOWER_THAN_ELSE { $$ = newParserText(ifText(*$2, *$3, nullptr)); }
    | IF condition statement ELSE statement { $$ = newParserText(ifText(*$2, *$3, $5)); }
    | IF expression statement %prec LOWER_THAN_ELSE { $$ = newParserText(ifText(*$2, *$3, nullptr)); }
    | IF expression statement ELSE statement { $$ = newParserText(ifText(*$2, *$3, $5)); }
    | '{' statement_list '}'    { $$ = text({"{\n", $2, "}\n"}); }
    | EXIT                      {
          // The interpreter leaves the program; compiled code has no such
          // statement.
          notTranslated("exit");
          $$ = text({""});
      }
    ;

statement_list
    : statement                 { $$ = $1; }
    | statement_list statement  { $$ = text({$1, $2}); }
    ;

simple_assignment
    : VARIABLE '=' expression   {
          if (isPredefinedRead(*$1)) $$ = predefinedAssignment($1, "", *$3);
          else { generator.knownNames.append(*$1); $$ = text({$1, "=", $3}); }
      }
    | VARIABLE '=' condition    {
          if (isPredefinedRead(*$1)) $$ = predefinedAssignment($1, "", "davaveType(" + *$3 + ")");
          else { generator.knownNames.append(*$1); $$ = text({$1, "=", $3}); }
      }
    | VARIABLE '=' simple_assignment {
          if (isPredefinedRead(*$1)) $$ = predefinedAssignment($1, "", *$3);
          else { generator.knownNames.append(*$1); $$ = text({$1, "=", $3}); }
      }
    ;

assignment
    : VARIABLE INCR             {
          $$ = isPredefinedRead(*$1) ? predefinedAssignment($1, "+", "davaveType(1)") : text({$1, "++"});
      }
    | VARIABLE DECR             {
          $$ = isPredefinedRead(*$1) ? predefinedAssignment($1, "-", "davaveType(1)") : text({$1, "--"});
      }
    | VARIABLE PLUSEQ expression  {
          $$ = isPredefinedRead(*$1) ? predefinedAssignment($1, "+", *$3) : text({$1, "+=", $3});
      }
    | VARIABLE MINUSEQ expression {
          $$ = isPredefinedRead(*$1) ? predefinedAssignment($1, "-", *$3) : text({$1, "-=", $3});
      }
    | VARIABLE MULEQ expression   {
          $$ = isPredefinedRead(*$1) ? predefinedAssignment($1, "*", *$3) : text({$1, "*=", $3});
      }
    | VARIABLE DIVEQ expression   {
          $$ = isPredefinedRead(*$1) ? predefinedAssignment($1, "/", *$3) : text({$1, "/=", $3});
      }
    | VARIABLE subscript '=' expression {
          if (isPredefinedRead(*$1)) notTranslated("an element of a predefined variable assigned");
          $$ = text({$1, ".setrange(", rangeArguments(*$2), ", ", $4, ")"});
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
          const txString open = functionCallOpen(*$1);
          $$ = text({open, callArgument(open, $3)});
      }
    | call_open ',' expression  { $$ = text({$1, ", ", callArgument(*$1, $3)}); }
    | call_open ',' simple_assignment {
          if (startsWith(*$1, userFunctionCall)) $$ = text({$1, ", &(", $3, ")"});
          else $$ = text({$1, ", ", $3});
      }
    | call_open OPTION          {
          if (startsWith(*$1, userFunctionCall)) notTranslated("an option of a user routine");
          $$ = text({$1, ", txString(\"", $2, "\")"});
      }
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
    : PROCNAME                  { $$ = newParserText(procedureCallOpen(*$1)); }
    | PROCNAME ','              { $$ = newParserText(procedureCallOpen(*$1)); }
    | RETURN                    { $$ = text({"return("}); }
    | RETURN ','                { $$ = text({"return("}); }
    ;

proc_call
    : proc_head VARIABLE        { $$ = text({$1, callArgument(*$1, $2)}); }
    | proc_head expression      { $$ = text({$1, callArgument(*$1, $2)}); }
    | proc_head condition       { $$ = text({$1, conditionArgument(*$1, $2)}); }
    | proc_call ',' VARIABLE    { $$ = text({$1, ", ", callArgument(*$1, $3)}); }
    | proc_call ',' expression  { $$ = text({$1, ", ", callArgument(*$1, $3)}); }
    | proc_call ',' condition   { $$ = text({$1, ", ", conditionArgument(*$1, $3)}); }
    | proc_call ',' simple_assignment {
          if (startsWith(*$1, userProcedureCall)) $$ = text({$1, ", &(", $3, ")"});
          else $$ = text({$1, ", ", $3});
      }
    | proc_call OPTION          {
          // A built-in takes the option as a text. The interpreter warns of
          // an option of a user routine and drops it while it reads the
          // calling routine, before that routine runs: compiled code cannot
          // print the warning at that moment.
          if (startsWith(*$1, userProcedureCall)) notTranslated("an option of a user routine");
          // print's option is a value its statement hands to each printed
          // value; every other entry takes its option as a txString, so an
          // overload with one more value does not make the call ambiguous.
          if (startsWith(*$1, printCall)) $$ = text({$1, ", \"", $2, "\""});
          else $$ = text({$1, ", txString(\"", $2, "\")"});
      }
    ;

expression
    : INTEGER                   { $$ = constant(*$1); }
    | REAL                      { $$ = constant(*$1); }
    | IMAGINARY                 {
          $$ = imaginaryTemporary(*$1);
      }
    | FITSFILE                  { $$ = text({"davaveFunction_readfits(", quoted($1), ")"}); }
    | STRING                    { $$ = constant(quoted($1)); }
    | VARIABLE                  { $$ = $1; }
    | '-' expression %prec UMINUS { $$ = text({$2->compare(0, 1, "-") == 0 ? "- " : "-", $2}); }
    | expression '+' expression { $$ = orderedOperation("", $1, "+", $3, ""); }
    | expression '-' expression {
          // "x - -4" stays two minus signs, not C++'s decrement.
          $$ = orderedOperation("", $1, $3->compare(0, 1, "-") == 0 ? "- " : "-", $3, "");
      }
    | expression '*' expression { $$ = orderedOperation("", $1, "*", $3, ""); }
    | expression '/' expression { $$ = orderedOperation("", $1, "/", $3, ""); }
    | expression '^' expression { $$ = orderedOperation("davavePower(", $1, ", ", $3, ")"); }
    | expression '#' expression { $$ = orderedOperation("davaveMatrixProduct(", $1, ", ", $3, ")"); }
    | expression '%' expression { $$ = orderedOperation("davaveModulo(", $1, ", ", $3, ")"); }
    | condition '?' expression ':' expression { $$ = text({$1, "?", $3, ":", $5}); }
    | '(' expression ')'        { $$ = text({"(", $2, ")"}); }
    | FUNCNAME '(' ')'          {
          const txString open = functionCallOpen(*$1);
          refuseUntakenCall(open);
          $$ = text({open, callClose(open)});
      }
    | WHERE '(' condition ')'   {
          const txString split = splitComparison(*$3);
          if (split.empty()) notTranslated("where of a joined condition");
          $$ = text({"davaveFunction_where(", split, ")"});
      }
    | WHERE '(' condition ',' VARIABLE ')' {
          // The count form: the variable gets the number of elements found.
          const txString split = splitComparison(*$3);
          if (split.empty()) notTranslated("where of a joined condition");
          if (startsWith(*$5, "davavePredefined(")) notTranslated("where counting into a predefined variable");
          $$ = text({"davaveFunction_where(", split, ", ", $5, ")"});
      }
    | WHERE '(' condition ',' PROCNAME ')' {
          // A name the routine has not met yet becomes its variable.
          const txString split = splitComparison(*$3);
          if (split.empty()) notTranslated("where of a joined condition");
          const txString v = scriptVariableName(*$5);
          generator.knownNames.append(v);
          $$ = text({"davaveFunction_where(", split, ", ", v, ")"});
      }
    | call_open ')'             { refuseUntakenCall(*$1); $$ = text({$1, callClose(*$1)}); }
    | expression subscript      { $$ = text({"extractrange(", $1, ", ", rangeArguments(*$2), ")"}); }
    | subscript                 { $$ = text({buildCreateCall(*$1)}); }
    ;

condition
    : expression '<' expression { $$ = orderedOperation("", $1, "<", $3, ""); }
    | expression '>' expression { $$ = orderedOperation("", $1, ">", $3, ""); }
    | expression GE expression  { $$ = orderedOperation("", $1, ">=", $3, ""); }
    | expression LE expression  { $$ = orderedOperation("", $1, "<=", $3, ""); }
    | expression NE expression  { $$ = orderedOperation("", $1, "!=", $3, ""); }
    | expression EQ expression  { $$ = orderedOperation("", $1, "==", $3, ""); }
    | '(' condition ')'         { $$ = text({"(", $2, ")"}); }
    | condition AND condition   { $$ = text({"davaveAnd(DAVAVE_SIDE(", $1, "), DAVAVE_SIDE(", $3, "))"}); }
    | condition OR condition    { $$ = text({"davaveOr(DAVAVE_SIDE(", $1, "), DAVAVE_SIDE(", $3, "))"}); }
    | expression AND expression { $$ = text({"davaveAnd(DAVAVE_SIDE(", $1, "), DAVAVE_SIDE(", $3, "))"}); }
    | expression OR expression  { $$ = text({"davaveOr(DAVAVE_SIDE(", $1, "), DAVAVE_SIDE(", $3, "))"}); }
    | condition AND expression  { $$ = text({"davaveAnd(DAVAVE_SIDE(", $1, "), DAVAVE_SIDE(", $3, "))"}); }
    | condition OR expression   { $$ = text({"davaveOr(DAVAVE_SIDE(", $1, "), DAVAVE_SIDE(", $3, "))"}); }
    | expression AND condition  { $$ = text({"davaveAnd(DAVAVE_SIDE(", $1, "), DAVAVE_SIDE(", $3, "))"}); }
    | expression OR condition   { $$ = text({"davaveOr(DAVAVE_SIDE(", $1, "), DAVAVE_SIDE(", $3, "))"}); }
    | '!' condition             { $$ = text({"!", $2}); }
    ;

%%

void davave2cNotTranslated(const txString &construct, int inputLine) {
    if (!davave2cCurrent.open || !davave2cCurrent.refusal.empty()) return;
    const int line = davave2cScriptLine(inputLine);
    davave2cCurrent.refusal = generator.sourceFile + ", line " + txString::number(static_cast<long>(line)) +
                              ": " + davave2cCurrent.name + ": " + construct + " is not translated";
}

void davave2c_error(const char *message) {
    // The routine, the line of the script and its text, so that the user
    // sees what could not be translated.
    const int line = davave2cScriptLine(davave2c_lloc.first_line);
    const txString text = davave2cScriptText(line);
    // A statement of a routine: the routine is not translated, the others
    // are (the interpreter, too, fails only the statement, when it runs).
    if (davave2cCurrent.open && generator.blockDepth > 0 && txString(message) == "syntax error") {
        davave2cNotTranslated("the statement \"" + text + "\"", davave2c_lloc.first_line);
        throw routineSyntaxError();
    }
    if (davave2cCurrent.open)
        tx_output("%s in %s, line %i: %s\n", message, davave2cCurrent.name.c_str(), line,
                  text.c_str());
    else
        tx_output("%s in line %i: %s\n", message, line, text.c_str());
    throw davaveTypeException(message);
}
