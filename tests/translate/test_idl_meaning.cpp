// IDL routines compiled with compile /idl and called at the console give
// IDL's numbers, or the file is refused with one line naming the line and
// the construct, and nothing of it is registered. The expected numbers are
// GDL's (Debian's gnudatalanguage, IDL's free implementation), recorded
// here so that the test needs no GDL: each table row names the GDL command
// that gave them, run after ".compile rows.pro" on the same routines.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "console_runner.h"
#include "console_scratch.h"

namespace {

class IdlMeaning : public ConsoleScratchTest {
protected:
    ConsoleRun run(const std::string &script) {
        return runConsole("print \"--start--\"\n" + script,
                          "cd '" + dir_ + "' && TMPDIR='" + dir_ + "'");
    }
};

// The numbers of the console lines between the marker line "--<k>--" and
// the next marker, the announcements of compiled calls left out.
std::vector<double> numbersAfter(const ConsoleRun &r, int k, std::string &text) {
    const std::string marker = "--" + std::to_string(k) + "--";
    std::vector<double> out;
    bool inside = false;
    for (const std::string &line : r.lines) {
        if (line == marker) {
            inside = true;
            continue;
        }
        if (!inside) continue;
        if (line.size() > 4 && line.compare(0, 2, "--") == 0 &&
            line.compare(line.size() - 2, 2, "--") == 0)
            break;
        if (line.rfind("Executing selfmade", 0) == 0) continue;
        text += line + "\n";
        const char *p = line.c_str();
        for (;;) {
            char *end = nullptr;
            const double v = std::strtod(p, &end);
            if (end == p) {
                if (*p == '\0') break;
                ++p;
                continue;
            }
            out.push_back(v);
            p = end;
        }
    }
    return out;
}

bool haveCompiler() { return std::system("g++ --version >/dev/null 2>&1") == 0; }

// One routine per construct of IDL whose meaning the translation keeps.
const char *const rowsProgram =
    // ~ is logical not.
    "function notval, x\n"
    "  return, (~x) * 10 + (~(x gt 1))\n"
    "end\n"
    "function notif, x\n"
    "  if ~x then return, 1\n"
    "  return, 2\n"
    "end\n"
    // where counts from 0, gives -1 and a count of 0 for nothing, and
    // takes a number as one element.
    "function wherecount, a\n"
    "  w = where(a gt 2, cnt)\n"
    "  if cnt gt 0 then return, total(w) + 100*cnt\n"
    "  return, w[0]*1000 + cnt\n"
    "end\n"
    // N_params counts the arguments the call passed.
    "function np3, a, b, c\n"
    "  return, N_params()\n"
    "end\n"
    "function npcall, x\n"
    "  return, np3(x)*100 + np3(x, x)*10 + np3(x, x, x) + x*1000\n"
    "end\n"
    // On_error and compile_opt change nothing.
    "function noop, x\n"
    "  On_error, 2\n"
    "  compile_opt idl2\n"
    "  return, x*2\n"
    "end\n"
    // Integers divide as integers.
    "function idiv, a, b\n"
    "  return, a/b\n"
    "end\n"
    "function idivarr, b\n"
    "  return, idiv([7,8,9], b)\n"
    "end\n"
    // > and < are the larger and the smaller of two values.
    "function clampit, x\n"
    "  return, (x > 0) < 1\n"
    "end\n"
    // Keywords and names in any case.
    "FUNCTION CaseT, T\n"
    "  IF t GT 0 THEN BEGIN\n"
    "    RETURN, T*2\n"
    "  ENDIF ELSE BEGIN\n"
    "    Return, -t\n"
    "  ENDELSE\n"
    "END\n"
    // WHILE ... ENDWHILE, a one-line IF ... ELSE of assignments, unary +,
    // a 0d literal, a comparison used as a number, a subscript in
    // parentheses.
    "function countup, n\n"
    "  k = 0\n"
    "  s = 0\n"
    "  while k lt n do begin\n"
    "    k = k + 1\n"
    "    s = s + k\n"
    "  endwhile\n"
    "  return, s\n"
    "end\n"
    "function oneline, x\n"
    "  if x gt 0 then y = 1 else y = -1\n"
    "  return, y * (+x) + 0d\n"
    "end\n"
    "function condnum, ra\n"
    "  return, ra + 360*(ra lt 0)\n"
    "end\n"
    "function paren, v, i\n"
    "  return, v(i) * 2\n"
    "end\n"
    // b = a copies; an element of a 2-D integer array and the maximum of
    // integers stay integers.
    "function copyset, v\n"
    "  w = v\n"
    "  w[0] = 99\n"
    "  return, v[0] + w[0]\n"
    "end\n"
    "function elem2, n\n"
    "  a = lonarr(3, 2)\n"
    "  a[1, 1] = 7 + n\n"
    "  return, a[1, 1]/2\n"
    "end\n"
    "function halfmax, n\n"
    "  return, max([3, 7, n])/2\n"
    "end\n"
    // A range up to * ends at the last element.
    "function tailsum, x, i\n"
    "  return, total(x[i+1:*])\n"
    "end\n"
    "function tailset, x, i\n"
    "  y = x\n"
    "  y[i:*] = 0\n"
    "  return, total(y)\n"
    "end\n"
    // Element k of an array result, counted from 0.
    "function elem, a, k\n"
    "  return, a[k]\n"
    "end\n";

struct valueRow {
    const char *gdl; // the GDL print command that gave the numbers
    std::vector<const char *> calls;
    std::vector<double> expected;
};

const valueRow valueRows[] = {
    {"print, notval(0), notval(1), notval(2), notval(0.0), notval(2.5)",
     {"notval(0)", "notval(1)", "notval(2)", "notval(0.0)", "notval(2.5)"},
     {11, 1, 0, 11, 0}},
    {"print, notif(0), notif(3), notif(0.0)", {"notif(0)", "notif(3)", "notif(0.0)"}, {1, 2, 1}},
    {"print, wherecount([1,5,3]), wherecount([1,2]), wherecount(7), wherecount(0)",
     {"wherecount([1,5,3])", "wherecount([1,2])", "wherecount(7)", "wherecount(0)"},
     {203, -1000, 100, -1000}},
    {"print, npcall(1), npcall(2), npcall(3)",
     {"npcall(1)", "npcall(2)", "npcall(3)"},
     {1123, 2123, 3123}},
    {"print, noop(1), noop(2.5), noop(-3)", {"noop(1)", "noop(2.5)", "noop(-3)"}, {2, 5, -6}},
    {"print, idiv(7,2), idiv(-7,2), idiv(7.0,2), idiv(7,2.0), idiv([7,8,9],2)",
     {"idiv(7,2)", "idiv(-7,2)", "idiv(7.0,2)", "idiv(7,2.0)", "elem(idivarr(2), 0)",
      "elem(idivarr(2), 1)", "elem(idivarr(2), 2)"},
     {3, -3, 3.5, 3.5, 3, 4, 4}},
    {"print, clampit(-2), clampit(0.5), clampit(3), clampit([-1, 0.25, 4])",
     {"clampit(-2)", "clampit(0.5)", "clampit(3)", "elem(clampit([-1, 0.25, 4]), 0)",
      "elem(clampit([-1, 0.25, 4]), 1)", "elem(clampit([-1, 0.25, 4]), 2)"},
     {0, 0.5, 1, 0, 0.25, 1}},
    {"print, caset(3), caset(-4), caset(0.5)", {"caset(3)", "caset(-4)", "caset(0.5)"}, {6, 4, 1}},
    {"print, countup(0), countup(1), countup(4)",
     {"countup(0)", "countup(1)", "countup(4)"},
     {0, 1, 10}},
    {"print, oneline(2), oneline(-3), oneline(0.5)",
     {"oneline(2)", "oneline(-3)", "oneline(0.5)"},
     {2, 3, 0.5}},
    {"print, condnum(-30), condnum(45), condnum(-0.5)",
     {"condnum(-30)", "condnum(45)", "condnum(-0.5)"},
     {330, 45, 359.5}},
    {"print, paren([1.5,2.5,3.5], 0), paren([1.5,2.5,3.5], 2), paren([4,5,6], 1)",
     {"paren([1.5,2.5,3.5], 0)", "paren([1.5,2.5,3.5], 2)", "paren([4,5,6], 1)"},
     {3, 7, 10}},
    {"print, copyset([1,2,3]), copyset([5.5]), copyset(4)",
     {"copyset([1,2,3])", "copyset([5.5])", "copyset(4)"},
     {100, 104.5, 103}},
    {"print, elem2(0), elem2(1), elem2(2)", {"elem2(0)", "elem2(1)", "elem2(2)"}, {3, 4, 4}},
    {"print, halfmax(0), halfmax(9), halfmax(10)",
     {"halfmax(0)", "halfmax(9)", "halfmax(10)"},
     {3, 4, 5}},
    {"print, tailsum([1,2,3,4], 1), tailsum([1,2,3,4], 0), tailset([1,2,3,4], 2), "
     "tailset([1,2,3,4], 0)",
     {"tailsum([1,2,3,4], 1)", "tailsum([1,2,3,4], 0)", "tailset([1,2,3,4], 2)",
      "tailset([1,2,3,4], 0)"},
     {7, 9, 3, 0}},
};

TEST_F(IdlMeaning, RoutinesGiveIdlValues) {
    if (!haveCompiler()) GTEST_SKIP() << "no C++ compiler";
    writeFile("rows.pro", rowsProgram);
    std::string script = "compile \"rows.pro\", /idl\n";
    int k = 0;
    for (const valueRow &row : valueRows)
        for (const char *call : row.calls)
            script += "print \"--" + std::to_string(k++) + "--\"\nprint " + call + "\n";
    script += "print \"--end--\"\n";
    const ConsoleRun r = run(script);
    // Each call prints its result only (On_error prints nothing of its own).
    k = 0;
    for (const valueRow &row : valueRows) {
        std::vector<double> got;
        std::string text;
        for (size_t c = 0; c < row.calls.size(); ++c) {
            const std::vector<double> v = numbersAfter(r, k++, text);
            got.insert(got.end(), v.begin(), v.end());
        }
        ASSERT_EQ(got.size(), row.expected.size()) << row.gdl << "\n" << text << r.output;
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], row.expected[i], 1e-10 * std::fabs(row.expected[i]) + 1e-12)
                << row.gdl << " value " << i << "\n"
                << text;
    }
}

// Routines whose values depend on IDL's treatment of arrays and
// arguments: trailing subscripts of one element, joining by brackets,
// output arguments, clipped index arrays, optional parameters, and ~.
const char *const arraysProgram =
    // v[0, *] of a vector is its first element (IDL accepts subscripts of
    // the only element of axes beyond the array's own).
    "function trail, v\n"
    "  w = v[0, *]\n"
    "  s = size(w)\n"
    "  return, s[0]*1000 + s[1]*100 + w[0]\n"
    "end\n"
    "function trailall, v\n"
    "  return, total(v[*, 0]) + 100*v[2, 0, 0]\n"
    "end\n"
    "function trailset, v\n"
    "  w = v\n"
    "  w[1, *] = 5\n"
    "  return, total(w)\n"
    "end\n"
    "function trail2d, k\n"
    "  a = [[1, 2], [3, 4], [5, 6]]\n"
    "  return, a[1, k, 0]\n"
    "end\n"
    // [b, c] joins along the first axis, [[b], [c]] along the second.
    "function mat23\n"
    "  return, [[1, 2], [3, 4], [5, 6]]\n"
    "end\n"
    "function columns\n"
    "  a = mat23()\n"
    "  b = a[0, *]\n"
    "  c = a[1, *]\n"
    "  return, [b, c]\n"
    "end\n"
    "function stacked, v\n"
    "  return, [[v], [v]]\n"
    "end\n"
    "function widened\n"
    "  a = mat23()\n"
    "  return, [a, a]\n"
    "end\n"
    // An undefined variable as the first argument is an output argument.
    "pro setit, t\n"
    "  t = 5\n"
    "end\n"
    "function fromout\n"
    "  setit, t\n"
    "  return, t\n"
    "end\n"
    // Index arrays clip to the array.
    "function clipset, n\n"
    "  a = fltarr(n)\n"
    "  i = [1, 2, 3]\n"
    "  a[i] = 9.0\n"
    "  return, a\n"
    "end\n"
    "function clipread, a\n"
    "  return, a[[-1, 1, 7]]\n"
    "end\n"
    // Missing trailing parameters are undefined; N_params counts what was
    // passed.
    "function opt3, a, b, c\n"
    "  if n_params() lt 2 then b = 10\n"
    "  if n_params() lt 3 then c = 100\n"
    "  return, a + b + c + n_params()*1000\n"
    "end\n"
    "function opt3of1, a\n"
    "  return, opt3(a)\n"
    "end\n"
    "function opt3of2, a, b\n"
    "  return, opt3(a, b)\n"
    "end\n"
    "function undef2, a, b\n"
    "  return, n_elements(b)*10 + n_params()\n"
    "end\n"
    // ~ takes the operand next to it.
    "function notand, a, b\n"
    "  return, ~a and ~b\n"
    "end\n"
    "function notplus, a\n"
    "  return, ~a + 1\n"
    "end\n"
    "function noteq, a, b\n"
    "  return, ~a eq b\n"
    "end\n"
    "function elem, a, k\n"
    "  return, a[k]\n"
    "end\n"
    "function dims, a\n"
    "  return, size(a)\n"
    "end\n"
    // A returned variable is a copy: changing the result leaves the
    // argument as it was, at the console as in IDL code.
    "function same, x\n"
    "  return, x\n"
    "end\n"
    "function changed, v\n"
    "  y = same(v)\n"
    "  y[0] = 50\n"
    "  return, v[0]*100 + y[0]\n"
    "end\n"
    // One subscript of a matrix counts its elements in storage order.
    "function flat1\n"
    "  a = [[1, 2, 3], [4, 5, 6]]\n"
    "  b = a[*]\n"
    "  s = size(b)\n"
    "  return, s[0]*100 + s[1]*10 + b[4]\n"
    "end\n"
    "function flat2\n"
    "  a = [[1, 2, 3], [4, 5, 6]]\n"
    "  b = a[2:4]\n"
    "  s = size(b)\n"
    "  return, s[0]*1000 + s[1]*100 + b[0]*10 + b[2]\n"
    "end\n"
    "function flat3\n"
    "  a = [[1, 2, 3], [4, 5, 6]]\n"
    "  a[1:3] = 0\n"
    "  a[4:*] = [7, 8]\n"
    "  return, a[1, 1]*1000 + total(a)*10 + a[5]\n"
    "end\n"
    // String arrays: elements, ranges, where over a comparison, stores.
    "function strs\n"
    "  s = ['ab', 'cd', 'ef']\n"
    "  w = where(s eq 'cd', n)\n"
    "  t = s[1:2]\n"
    "  s[2] = 'zz'\n"
    "  return, (s[1] eq 'cd') + (s[2] + s[0] eq 'zzab')*10 + w[0]*100 + n*1000 + "
    "n_elements(t)*10000 + (t[1] eq 'ef')*100000\n"
    "end\n"
    // A negative subscript counts from the end, in a range bound too, on
    // every axis and for strings; -1 on an axis is its last element, not
    // the whole axis.
    "function negread, v\n"
    "  return, v[-1]*1000 + v[-2]*100 + total(v[-2:-1])*10 + total(v[1:-1])\n"
    "end\n"
    "function negstore, v\n"
    "  y = v\n"
    "  y[-1] = 0\n"
    "  y[-3:-2] = [7, 8]\n"
    "  return, y\n"
    "end\n"
    "function negmat\n"
    "  a = [[1, 2, 3], [4, 5, 6]]\n"
    "  b = a[-2:-1, -1]\n"
    "  a[-1, -1] = 9\n"
    "  return, a[-1, 0]*1000 + a[0, -1]*100 + total(b)*10 + a[5]\n"
    "end\n"
    "function negflat\n"
    "  a = [[1, 2, 3], [4, 5, 6]]\n"
    "  b = a[-3:-1]\n"
    "  return, a[-1]*1000 + total(b)\n"
    "end\n"
    "function neglast\n"
    "  v = [4, 5, 6]\n"
    "  b = v[-1:-1]\n"
    "  a = [[1, 2, 3], [4, 5, 6]]\n"
    "  r = a[*, -1]\n"
    "  s = size(b)\n"
    "  return, [s[0], s[1], b[0], total(r), n_elements(r)]\n"
    "end\n"
    "function negstr\n"
    "  s = ['ab', 'cd', 'ef']\n"
    "  s[-2] = 'zz'\n"
    "  return, (s[-1] eq 'ef') + (s[1] eq 'zz')*10\n"
    "end\n"
    // + joins a string with each string of an array, and two string arrays
    // element by element (as many as the shorter has).
    "function strplus\n"
    "  s = ['a', 'b'] + 'x'\n"
    "  t = 'p' + ['a', 'b', 'c']\n"
    "  u = ['a', 'b'] + ['x', 'y', 'z']\n"
    "  v = s + t\n"
    "  return, (s[0] eq 'ax') + (s[1] eq 'bx')*10 + (t[2] eq 'pc')*100 + n_elements(u)*1000 + "
    "(u[1] eq 'by')*10000 + (v[1] eq 'bxpb')*100000 + n_elements(v)*1000000\n"
    "end\n"
    // A range stored into an integer array truncates each value, as an
    // element store does: the array stays an integer array.
    "function intstore\n"
    "  a = lonarr(4)\n"
    "  a[0:1] = [1.5, 2.5]\n"
    "  a[2:*] = 9.9\n"
    "  b = intarr(3, 2)\n"
    "  b[*, 1] = [1.9, -2.9, 3.5]\n"
    "  b[0:1, 0] = 7.7\n"
    "  return, total(a)*10000 + total(b)*10 + b[4]\n"
    "end\n"
    // A function calls itself.
    "function fact, n\n"
    "  if n le 1 then return, 1\n"
    "  return, n * fact(n - 1)\n"
    "end\n";

const valueRow arrayRows[] = {
    {"print, trail([7,8,9]), trailall([7,8,9]), trailset([7,8,9]), trail2d(2)",
     {"trail([7,8,9])", "trailall([7,8,9])", "trailset([7,8,9])", "trail2d(2)"},
     {1107, 924, 21, 6}},
    // print, size(columns()), columns()
    {"print, size(columns()), columns()",
     {"elem(dims(columns()), 0)", "elem(dims(columns()), 1)", "elem(dims(columns()), 2)",
      "elem(columns(), 0)", "elem(columns(), 1)", "elem(columns(), 2)", "elem(columns(), 3)",
      "elem(columns(), 4)", "elem(columns(), 5)"},
     {2, 2, 3, 1, 2, 3, 4, 5, 6}},
    {"print, size(stacked([1,2,3])), stacked([1,2,3])",
     {"elem(dims(stacked([1,2,3])), 0)", "elem(dims(stacked([1,2,3])), 1)",
      "elem(dims(stacked([1,2,3])), 2)", "elem(stacked([1,2,3]), 3)",
      "elem(stacked([1,2,3]), 5)"},
     {2, 3, 2, 1, 3}},
    {"print, size(widened()), widened()",
     {"elem(dims(widened()), 0)", "elem(dims(widened()), 1)", "elem(dims(widened()), 2)",
      "elem(widened(), 2)", "elem(widened(), 3)", "elem(widened(), 4)", "elem(widened(), 11)"},
     {2, 4, 3, 1, 2, 3, 6}},
    {"print, fromout()", {"fromout()"}, {5}},
    {"print, clipset(2), clipset(5), clipread([4.5, 5.5, 6.5])",
     {"elem(clipset(2), 0)", "elem(clipset(2), 1)", "total(clipset(5))", "elem(clipset(5), 4)",
      "elem(clipread([4.5, 5.5, 6.5]), 0)", "elem(clipread([4.5, 5.5, 6.5]), 1)",
      "elem(clipread([4.5, 5.5, 6.5]), 2)"},
     {0, 9, 27, 0, 4.5, 5.5, 6.5}},
    // Called from IDL code and at the console with fewer arguments.
    {"print, opt3of1(1), opt3of2(1, 2), opt3(1, 2, 3), opt3(1), opt3(1, 2), undef2(4)",
     {"opt3of1(1)", "opt3of2(1, 2)", "opt3(1, 2, 3)", "opt3(1)", "opt3(1, 2)", "undef2(4)"},
     {1111, 2103, 3006, 1111, 2103, 1}},
    {"print, notand(0, 1), notand(1, 1), notand(0, 0), notand(1, 0), notplus(1), notplus(0), "
     "noteq(0, 5), noteq(0, 0), noteq(3, 0)",
     {"notand(0, 1)", "notand(1, 1)", "notand(0, 0)", "notand(1, 0)", "notplus(1)", "notplus(0)",
      "noteq(0, 5)", "noteq(0, 0)", "noteq(3, 0)"},
     {0, 0, 1, 0, 1, 2, 0, 0, 1}},
    // y = same(v) & y[0] = 50 at the console, then v[0]
    {"print, changed([1, 2, 3]), changed([1.5])", {"changed([1, 2, 3])", "changed([1.5])"},
     {150, 200}},
    {"print, fact(1), fact(6)", {"fact(1)", "fact(6)"}, {1, 720}},
    {"print, strs()", {"strs()"}, {121111}},
    {"print, flat1(), flat2(), flat3()", {"flat1()", "flat2()", "flat3()"}, {165, 1335, 7168}},
    {"print, negread([1,2,3,4]), negstore([1,2,3,4]), negmat(), negflat(), negstr()",
     {"negread([1,2,3,4])", "elem(negstore([1,2,3,4]), 0)", "elem(negstore([1,2,3,4]), 1)",
      "elem(negstore([1,2,3,4]), 2)", "elem(negstore([1,2,3,4]), 3)", "negmat()", "negflat()",
      "negstr()"},
     {4379, 1, 7, 8, 0, 3519, 6015, 11}},
    {"print, neglast()",
     {"elem(neglast(), 0)", "elem(neglast(), 1)", "elem(neglast(), 2)", "elem(neglast(), 3)",
      "elem(neglast(), 4)"},
     {1, 1, 6, 15, 3}},
    {"print, strplus()", {"strplus()"}, {2112111}},
    {"print, intstore()", {"intstore()"}, {210158}},
};

void expectRows(const ConsoleRun &r, const valueRow *rows, size_t count) {
    int k = 0;
    for (size_t n = 0; n < count; ++n) {
        const valueRow &row = rows[n];
        std::vector<double> got;
        std::string text;
        for (size_t c = 0; c < row.calls.size(); ++c) {
            const std::vector<double> v = numbersAfter(r, k++, text);
            got.insert(got.end(), v.begin(), v.end());
        }
        ASSERT_EQ(got.size(), row.expected.size()) << row.gdl << "\n" << text << r.output;
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], row.expected[i], 1e-10 * std::fabs(row.expected[i]) + 1e-12)
                << row.gdl << " value " << i << "\n"
                << text;
    }
}

std::string callScript(const valueRow *rows, size_t count) {
    std::string script;
    int k = 0;
    for (size_t n = 0; n < count; ++n)
        for (const char *call : rows[n].calls)
            script += "print \"--" + std::to_string(k++) + "--\"\nprint " + call + "\n";
    return script + "print \"--end--\"\n";
}

TEST_F(IdlMeaning, ArraysAndArgumentsGiveIdlValues) {
    if (!haveCompiler()) GTEST_SKIP() << "no C++ compiler";
    writeFile("arrays.pro", arraysProgram);
    const size_t count = sizeof arrayRows / sizeof arrayRows[0];
    const ConsoleRun r =
        run("compile \"arrays.pro\", /idl\n" + callScript(arrayRows, count));
    expectRows(r, arrayRows, count);
    // The console's own variable keeps its value when the result changes.
    const ConsoleRun c = run("compile \"arrays.pro\", /idl\nv = [4, 5]\ny = same(v)\ny[1] = 9\n"
                             "print \"--v--\"\nprint v[1]\n");
    bool after = false;
    std::string first;
    for (const std::string &line : c.lines) {
        if (after && line.rfind("Executing selfmade", 0) != 0) {
            first = line;
            break;
        }
        if (line == "--v--") after = true;
    }
    // v = [4, 5] & y = same(v) & y[0] = 9 & print, v[0]: 4
    const size_t digit = first.find_first_not_of(' ');
    EXPECT_EQ(digit == std::string::npos ? "" : first.substr(digit), "4") << c.output;
}

// A range outside the array, or with its low bound above its high one,
// stops the routine with the subscript error, as in IDL ("Subscript out
// of range" in GDL): a store does not clip the range and go on, and the
// variable the call was to set keeps its value.
TEST_F(IdlMeaning, RangesOutsideTheArrayStopTheRoutine) {
    if (!haveCompiler()) GTEST_SKIP() << "no C++ compiler";
    writeFile("over.pro", "function over, v\n  y = v\n  y[1:5] = 0\n  return, total(y)\nend\n"
                          "function over2\n  a = dblarr(3, 2)\n  a[0:5, 0] = 1\n"
                          "  return, total(a)\nend\n"
                          "function reversed, v\n  y = v\n  y[3:1] = 0\n  return, total(y)\nend\n"
                          "function overread, v\n  return, total(v[1:5])\nend\n");
    const char *const calls[] = {"over([1, 2, 3, 4])", "over2()", "reversed([1, 2, 3, 4])",
                                 "overread([1, 2, 3, 4])"};
    std::string script = "compile \"over.pro\", /idl\n";
    int k = 0;
    for (const char *call : calls)
        script += "b = 7\nprint \"--" + std::to_string(k++) + "--\"\nb = " + std::string(call) +
                  "\nprint b\n";
    const ConsoleRun r = run(script + "print \"--end--\"\n");
    for (k = 0; k < 4; ++k) {
        std::string text;
        const std::vector<double> got = numbersAfter(r, k, text);
        EXPECT_EQ(text, "Attempt to subscript an array with an index that is out of range.\n7\n")
            << calls[k] << "\n"
            << r.output;
    }
}

// A file with a construct outside the subset: one line naming the line
// and the construct, the parse failure, and no routine of the file, also
// none defined above the refused line.
struct refusal {
    const char *program;
    const char *line;
};

const refusal refusals[] = {
    // Keyword parameters in a header.
    {"function kwscale, x, SCALE=s\n  return, x*s\nend\n",
     "line 1: keyword parameters are not translated"},
    {"function good, x\n  return, x\nend\nfunction rep, n\n  k = 0\n  repeat k = k + 1 until k ge "
     "n\n"
     "  return, k\nend\n",
     "line 6: REPEAT is not translated"},
    {"function good, x\n  return, x\nend\npro cs, u\n  CASE u OF\n    0: print, 'a'\n    else: "
     "print, 'b'\n"
     "  ENDCASE\nend\n",
     "line 5: CASE is not translated"},
    {"pro sw, u\n  switch u of\n    0: print, 'a'\n  endswitch\nend\n",
     "line 2: SWITCH is not translated"},
    {"function st, x\n  s = {a: x}\n  return, s.a\nend\n", "line 2: structures are not translated"},
    {"function tag, s\n  return, s.tag\nend\n", "line 2: structures are not translated"},
    {"function pt, x\n  p = ptr_new(x)\n  return, *p\nend\n",
     "line 2: pointers are not translated"},
    // Functions and procedures outside the subset.
    {"function good, x\n  return, x\nend\nfunction sz, x\n  s = strtrim(x)\n  return, s[0]\nend\n",
     "line 5: no built-in function strtrim"},
    {"pro hlp, x\n  if x lt 0 then help, x\nend\n", "line 2: no built-in procedure help"},
    {"function later, x\n  return, helper(x)\nend\nfunction helper, y\n  return, y\nend\n",
     "line 2: the function helper is called above its definition: not translated"},
    {"function kw, x\n  return, total(x, /double)\nend\n",
     "line 2: keyword arguments are not translated"},
    {"function lab, x\n  goto, done\n  done: return, x\nend\n", "line 2: GOTO is not translated"},
    {"function noend, x\n  return, x\n", "line 1: the routine noend has no END"},
    {"x = 1\nprint, x\n", "line 1: statements outside a routine are not translated"},
    {"function bad, x\n  y = x +* 2\n  return, y\nend\n",
     "line 2: \"y = x +* 2\" is not translated"},
};

TEST_F(IdlMeaning, RefusedFilesNameTheLineAndRegisterNothing) {
    std::string script;
    int k = 0;
    for (const refusal &c : refusals) {
        const std::string file = "r" + std::to_string(k) + ".pro";
        writeFile(file, c.program);
        script += "print \"--" + std::to_string(k) + "--\"\ncompile \"" + file + "\", /idl\n";
        ++k;
    }
    script += "print \"--end--\"\nprint good(3)\n";
    const ConsoleRun r = run(script);
    for (size_t i = 0; i < sizeof refusals / sizeof refusals[0]; ++i) {
        const std::string marker = "--" + std::to_string(i) + "--";
        std::vector<std::string> messages;
        bool inside = false;
        for (const std::string &line : r.lines) {
            if (line == marker) {
                inside = true;
                continue;
            }
            if (!inside) continue;
            if (line.compare(0, 2, "--") == 0) break;
            if (line.rfind("idl2c ==> ", 0) == 0 || line.empty()) continue;
            if (line.rfind("line ", 0) == 0 || line.rfind(">>>", 0) == 0 ||
                line.rfind("Compiled", 0) == 0)
                messages.push_back(line);
        }
        // The last line names IDL, the file and the line.
        const std::string line = refusals[i].line;
        const std::string number = line.substr(5, line.find(':') - 5);
        const std::vector<std::string> expected = {
            line, ">>> Parsing IDL file r" + std::to_string(i) + ".pro failed at line " + number +
                      "."};
        EXPECT_EQ(messages, expected) << refusals[i].program << r.output;
    }
    // The routine above a refused line was not registered.
    for (const std::string &line : r.lines)
        EXPECT_EQ(line.rfind("Compiled", 0), std::string::npos) << line;
}

} // namespace

namespace {

// After the call of an IDL routine (which counts from 0) the console
// counts as it did before: after a return, after a procedure's end and
// after a subscript error inside the routine.
TEST_F(IdlMeaning, IndexBaseIsTheCallersAfterTheCall) {
    if (!haveCompiler()) GTEST_SKIP() << "no C++ compiler";
    writeFile("base.pro", "function first, v\n  return, v[0]\nend\n"
                          "pro show, v\n  print, v[2]\nend\n"
                          "function beyond, v\n  return, v[5]\nend\n");
    const ConsoleRun r = run("compile \"base.pro\", /idl\n"
                             "a = [10, 20, 30]\n"
                             "print \"--0--\"\nprint a[1]\nprint indexbase()\n"
                             "print \"--1--\"\nprint first(a)\n"
                             "print \"--2--\"\nprint a[1]\nprint indexbase()\n"
                             "setindexbase 0\n"
                             "print \"--3--\"\nprint first(a)\n"
                             "print \"--4--\"\nprint a[1]\nprint indexbase()\n"
                             "setindexbase 1\n"
                             "print \"--5--\"\nshow a\n"
                             "print \"--6--\"\nprint a[1]\nprint indexbase()\n"
                             "print \"--7--\"\nb = beyond(a)\n"
                             "print \"--8--\"\nprint a[1]\nprint indexbase()\n"
                             "print \"--end--\"\n");
    const std::vector<std::vector<double>> expected = {{10, 1}, {10},    {10, 1}, {10},   {20, 0},
                                                       {30},    {10, 1}, {},      {10, 1}};
    for (int k = 0; k < 9; ++k) {
        std::string text;
        const std::vector<double> got = numbersAfter(r, k, text);
        if (k == 7) {
            // The error is reported, whatever its numbers.
            EXPECT_FALSE(text.empty()) << r.output;
            continue;
        }
        EXPECT_EQ(got, expected[static_cast<size_t>(k)]) << k << "\n" << text << r.output;
    }
}

} // namespace

namespace {

// IDL's print with several values goes through the one print entry point
// as a compiled Davave print with several values does, and both print what
// the interpreter's print prints for them: every value, in order, each on
// a line of its own in this program's format (IDL would put them on one
// line).
TEST_F(IdlMeaning, PrintOfSeveralValuesPrintsAsTheDavavePrint) {
    if (!haveCompiler()) GTEST_SKIP() << "no C++ compiler";
    writeFile("show.pro", "pro show3, a, b, c\n  print, a, b, c\nend\n"
                          "pro showlit, x\n  print, 'x is', x, x*2, x/2.0\nend\n");
    writeFile("show.davave", "procedure dshow3, a, b, c {\n  print a, b, c\n}\n");
    const ConsoleRun r = run("compile \"show.pro\", /idl\ncompile \"show.davave\"\n"
                             "print \"--0--\"\nshow3 1, 2.5, \"s\"\n"
                             "print \"--1--\"\ndshow3 1, 2.5, \"s\"\n"
                             "print \"--2--\"\nprint 1, 2.5, \"s\"\n"
                             "print \"--3--\"\nshowlit 3\n"
                             "print \"--4--\"\nprint \"x is\"\nprint 3\nprint 6\nprint 1.5\n"
                             "print \"--end--\"\n");
    std::vector<std::string> texts;
    for (int k = 0; k < 5; ++k) {
        std::string text;
        numbersAfter(r, k, text);
        texts.push_back(text);
    }
    EXPECT_EQ(texts[0], texts[2]) << r.output;
    EXPECT_EQ(texts[1], texts[2]) << r.output;
    EXPECT_EQ(texts[3], texts[4]) << r.output;
    EXPECT_EQ(texts[2], "1\n   2.5\ns\n") << r.output;
}

} // namespace
