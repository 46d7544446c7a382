// Routines of the IDL astronomy library, as Debian's gdl-astrolib ships
// them, compiled with compile /idl and called at the console: each gives
// GDL's numbers. A routine that uses something outside the translated
// subset (keyword parameters, CASE, message, size ...) gets the smallest
// edits that remove it, written down in its row; the inputs used do not
// reach the edited parts. GDL ran the shipped routines (GDL commands in
// the comments, with !path holding the library); its numbers are
// recorded here, so the test needs the library's files but not GDL.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "astrolib_edits.h"
#include "console_runner.h"
#include "console_scratch.h"

namespace {

const char *const libraryDir = "/usr/share/gnudatalanguage/astrolib/";

using edit = astrolibEdit;

struct astroRoutine {
    const char *name;
    std::vector<edit> edits;
    // Console lines that leave the results in r1, r2, ... (set to 0 first).
    std::vector<const char *> calls;
    // GDL's numbers: every result printed in turn.
    std::vector<double> expected;
    double tolerance;
    // The routine's name when an edit renames it (a built-in has its name).
    const char *compiledAs = nullptr;
};

// An IDL helper compiled with the routines: element k of an array,
// counted from 0 whatever the console's index base.
const char *const helperProgram =
    "function elem, a, k\n  return, a[k]\nend\n"
    "function f2m1, f\n  return, flux2mag(f)\nend\n"
    // Coordinates of two points at once: a 3 x 2 array in, a 3 x 2 out.
    "function g2gd2\n  return, geo2geodetic([[45d,10d,0.5d],[-30d,200d,100d]])\nend\n"
    "function g2gdsz\n  s = size(geo2geodetic([[45d,10d,0.5d],[-30d,200d,100d]]))\n"
    "  return, s[0]*100 + s[1]*10 + s[2]\nend\n"
    "function gd2g2\n  return, geodetic2geo([[60d,-20d,3d],[-89d,5d,0d]])\nend\n"
    "function e2g2\n"
    "  return, eci2geo([[6500d, 1200d, 300d],[-4000d, -5000d, 2500d]], 2452343.5d)\nend\n"
    "function hrv2\n"
    "  return, helio_rv([2450000.5d, 2450010d], 2449000d, 30d, 10d, 50d, 0.6d, 120d)\nend\n"
    // Proper motions of three stars, 2 x 3.
    "function mu3\n  return, [[0.1d, -0.2d], [1.5d, 0.3d], [0.0d, 0.0d]]\nend\n"
    // gal_uvw given a parallax: the distance is the undefined fourth
    // parameter.
    "pro guvw1, u, v, w, d\n"
    "  gal_uvw, u, v, w, d, 0, 296.74489d, 24.80822d, 67.43d, -48.42d, -24.4d, 25.0d\nend\n"
    "function g2m2\n  return, geo2mag([[45d, 10d], [-30d, 200d]])\nend\n"
    "function g2msz\n  s = size(geo2mag([[45d, 10d], [-30d, 200d]]))\n"
    "  return, s[0]*100 + s[1]*10 + s[2]\nend\n"
    "function m2g2\n  return, mag2geo([[60d, -20d], [-89d, 5d]])\nend\n"
    "function g2e2\n  return, geo2eci([[45d, 10d, 0.5d], [-30d, 200d, 100d]], 2452343.5d)\nend\n";

// The choice of a planet by name, which the edits of the coordinate
// routines take out (Earth stays).
#define PLANET_BLOCK                                                                              \
    " if N_elements(PLANET) GT 0  then begin\n        if size(planet,/tname) EQ 'STRING' then "  \
    "begin \n        choose_planet=['mercury','venus','earth','mars','jupiter','saturn', $\n"      \
    "                       'uranus','neptune','pluto']\n        index=where(choose_planet eq "    \
    "strlowcase(planet))\n        index=index[0]  ; make it a scalar\n        if index eq -1 "    \
    "then index = 2   ; default is Earth\n        endif else index = planet-1\n endif else "       \
    "index=2 "

const astroRoutine routines[] = {
    // jdcnv, 2000, 1, 1, 12, j1 & jdcnv, 1978, 7, 21, 3.5d, j2 & jdcnv, 2026, 12, 17, 7.75d, j3
    // jdcnv, 1858, 11, 17, 0, j4 & print, format='(4(E25.17))', j1, j2, j3, j4
    {"jdcnv",
     {{"message,/con,", "print,"}, {"message,/con,", "print,"}},
     {"jdcnv, 2000, 1, 1, 12, r1", "jdcnv, 1978, 7, 21, 3.5, r2", "jdcnv, 2026, 12, 17, 7.75, r3",
      "jdcnv, 1858, 11, 17, 0, r4"},
     {2.45154500000000000E+06, 2.44371064583333349E+06, 2.46139182291666651E+06,
      2.40000050000000000E+06},
     1e-10},
    // daycnv, 2451545.0d, y, m, d, h & print, format='(3I6,E25.17)', y, m, d, h (and the other
    // dates)
    {"daycnv",
     {},
     {"daycnv, 2451545.0, r1, r2, r3, r4", "daycnv, 2443710.6458, r5, r6, r7, r8",
      "daycnv, 2461392.82, r9, r10, r11, r12", "daycnv, 2400000.5, r13, r14, r15, r16"},
     {2000, 1, 1, 1.20000000000000000E+01, 1978, 7, 21, 3.49920000135898590E+00, 2026, 12, 18,
      7.67999999597668648E+00, 1858, 11, 17, 0},
     1e-10},
    // airtovac, 5000.0d, v1 & ... & print, format='(4(E25.17))', v1, v2, v3, v4
    {"airtovac",
     {},
     {"airtovac, 5000.0, r1", "airtovac, 1500.0, r2", "airtovac, 6562.8, r3",
      "airtovac, 2000.0, r4"},
     {5.00139485067855730E+03, 1.50000000000000000E+03, 6.56461297344208833E+03,
      2.00064749340054027E+03},
     1e-10},
    // print, format='(9(E25.17))', premat(1950d, 2000d) (and the other pairs)
    {"premat",
     {{", FK4 = FK4", ""}, {"~keyword_set( FK4 )", "1"}},
     {"m = premat(1950.0, 2000.0)", "r1 = elem(m, 0)", "r2 = elem(m, 1)", "r3 = elem(m, 5)",
      "r4 = elem(m, 8)", "m = premat(2000.0, 2026.5)", "r5 = elem(m, 3)", "r6 = elem(m, 7)",
      "m = premat(1900.0, 1850.0)", "r7 = elem(m, 2)", "r8 = elem(m, 6)"},
     {9.99925708572949601E-01, 1.11788914686949559E-02, -2.71576990817981308E-05,
      9.99988194701339372E-01, -5.92629048522695483E-03, -7.63019365389134884E-06,
      -4.86105115323972551E-03, 4.86105117931624406E-03},
     1e-10},
    // print, ymd2dn(1988,11,5), ymd2dn(2000,3,1), ymd2dn(1900,3,1), ymd2dn(2024,2,29)
    {"ymd2dn",
     {{", help=hlp", ""}, {" or keyword_set(hlp)", ""}},
     {"r1 = ymd2dn(1988, 11, 5)", "r2 = ymd2dn(2000, 3, 1)", "r3 = ymd2dn(1900, 3, 1)",
      "r4 = ymd2dn(2024, 2, 29)"},
     {310, 61, 60, 60},
     1e-10},
    // print, format='(4(E25.17))', flux2mag(1d-13, 21.1d), flux2mag(3.5d-15, 25.0d), flux2mag(1.0d,
    // 0d)
    {"flux2mag",
     {{", ABwave = abwave", ""}, {"keyword_set(ABwave)", "0"}, {"5*alog10(ABwave)", "0"}},
     {"r1 = flux2mag(1e-13, 21.1)", "r2 = flux2mag(3.5e-15, 25.0)", "r3 = flux2mag(1.0, 0.0)"},
     {1.13999999999999986E+01, 1.11398298891243144E+01, 0},
     1e-10},
    // radec, 83.633d, 22.0145d, a,b,c,d,e,f & print, format='(2I5,E25.17,2I5,E25.17)', a,b,c,d,e,f
    {"radec",
     {{", hours = hours", ""}, {"keyword_set(hours)", "0"}},
     {"radec, 83.633, 22.0145, r1, r2, r3, r4, r5, r6",
      "radec, 359.9, -0.5, r7, r8, r9, r10, r11, r12",
      "radec, -15.2, -45.75, r13, r14, r15, r16, r17, r18"},
     {5, 34, 3.19199999999989359E+01, 22, 0, 5.22000000000062414E+01, 23, 59,
      3.59999999999945430E+01, 0, -30, 0, 22, 59, 1.20000000000027285E+01, -45, 45, 0},
     1e-10},
    // print, format='(3(E25.17))', sixty(12.5d) (and -0.75d, 359.99999d)
    {"sixty",
     {{", Trailsign = trailsign", ""},
      {"message,'ERROR - First parameter must contain 1 element',/CON", "print,'ERROR'"},
      {"replicate(100.0e0,3)", "[100.0e0,100.0e0,100.0e0]"},
      {"size(scalar,/tname) EQ 'DOUBLE'", "1"},
      {"keyword_set(trailsign)", "0"}},
     {"m = sixty(12.5)", "r1 = elem(m, 0)", "r2 = elem(m, 1)", "r3 = elem(m, 2)",
      "m = sixty(-0.75)", "r4 = elem(m, 0)", "r5 = elem(m, 1)", "r6 = elem(m, 2)",
      "m = sixty(359.99999)", "r7 = elem(m, 0)", "r8 = elem(m, 1)", "r9 = elem(m, 2)"},
     {12, 30, 0, 0, -45, 0, 359, 59, 5.99640000001527369E+01},
     1e-10},
    // print, format='(3(E25.17))', planck(5000d, 5800d), planck(10000d, 10000d), planck(1d5, 300d)
    {"planck",
     {{"read,'Enter a blackbody temperature', temp", "print,'Enter a blackbody temperature'"},
      {"mstr = machar(double = (size(val,/type) EQ 5) )", ""},
      {"alog(mstr.xmax)", "alog(1.7976931348623157d308)"}},
     {"r1 = planck(5000.0, 5800.0)", "r2 = planck(10000.0, 10000.0)",
      "r3 = planck(100000.0, 300.0)"},
     {8.44553873946910352E+06, 1.16366738163565546E+07, 3.11781523437157082E+00},
     // The result is scaled by the single-precision constant 1.E-8, which
     // IDL holds as 9.99999994e-9 and the translation as a double.
     1e-7},
    // gcirc, 1, 10.0d, 20.0d, 11.0d, 21.0d, g1 & gcirc, 2, 0d, 0d, 90d, 0d, g2
    // gcirc, 0, 0.1d, 0.2d, 0.3d, 0.4d, g3 & print, format='(3(E25.17))', g1, g2, g3
    {"gcirc",
     {{" CASE u OF\n   0:  BEGIN", " IF u EQ 0 THEN BEGIN"},
      {"       END\n   1:  BEGIN", "       ENDIF ELSE IF u EQ 1 THEN BEGIN"},
      {"       END\n   2:  BEGIN", "       ENDIF ELSE IF u EQ 2 THEN BEGIN"},
      {"        END\n   ELSE:  MESSAGE, $\n                'U must be 0 (radians), 1 ( hours, "
       "degrees) or 2 "
       "(degrees)'\n ENDCASE",
       "        ENDIF"},
      {"print,'Angular separation is ' + string(dis,format=fmt) + units", "print, dis"}},
     {"gcirc, 1, 10.0, 20.0, 11.0, 21.0, r1", "gcirc, 2, 0.0, 0.0, 90.0, 0.0, r2",
      "gcirc, 0, 0.1, 0.2, 0.3, 0.4, r3"},
     {5.06895629362153122E+04, 3.23999999999999942E+05, 2.76295299251260562E-01},
     1e-10},
    // Shipped as they are.
    // altaz2hadec, 45d, 120d, 40d, h, d & print, format='(2(E25.17))', h, d (and the others)
    {"altaz2hadec",
     {},
     {"altaz2hadec, 45.0, 120.0, 40.0, r1, r2", "altaz2hadec, 10.0, 300.0, -30.0, r3, r4",
      "altaz2hadec, 80.0, 10.0, 52.0, r5, r6"},
     {3.21466519866296835E+02, 1.05842920988664684E+01, 6.50614726936951087E+01,
      1.98531257420356084E+01, 3.56341154676136682E+02, 6.18024202708906998E+01},
     1e-10},
    // vactoair, 5000d, w & print, format='(E25.17)', w (and 1500d, 6562.8d)
    {"vactoair",
     {},
     {"vactoair, 5000.0, r1", "vactoair, 1500.0, r2", "vactoair, 6562.8, r3"},
     {4.99860551997039693E+03, 1.50000000000000000E+03, 6.56098751382265436E+03},
     1e-10},
    // prob_ks, 0.1d, 100d, p & print, format='(E25.17)', p (and the others). Its
    // constants 0.12, 0.11 and 1.e-8 are floats in IDL, doubles here.
    {"prob_ks",
     {},
     {"prob_ks, 0.1, 100.0, r1", "prob_ks, 0.3, 20.0, r2", "prob_ks, 0.05, 500.0, r3"},
     {2.56221185352989378E-01, 4.31349114167082701E-02, 1.59554089577846669E-01},
     1e-7},
    // aitoff, 30d, 45d, x, y & print, format='(2(E25.17))', x, y (and 200d, -10d);
    // sqrt(2.) and !PI are floats in IDL.
    {"aitoff",
     {},
     {"aitoff, 30.0, 45.0, x, y", "r1 = elem(x, 0)", "r2 = elem(y, 0)",
      "aitoff, 200.0, -10.0, x, y", "r3 = elem(x, 0)", "r4 = elem(y, 0)"},
     {2.53927669723723604E+01, 4.90550604383259525E+01, -1.61322559692246500E+02,
      -1.44421695468873974E+01},
     1e-6},
    // Vectors and arrays of coordinates: v[0, *] of a 3-vector, and the
    // three rows joined by [a, b, c] back into a 3 x n array.
    // print, format='(3(E25.17))', geo2geodetic([45d,10d,0.5d])
    // print, format='(6(E25.17))', geo2geodetic([[45d,10d,0.5d],[-30d,200d,100d]])
    // print, size(geo2geodetic([[45d,10d,0.5d],[-30d,200d,100d]]))
    {"geo2geodetic",
     {{",PLANET=planet, $\n        EQUATORIAL_RADIUS=equatorial_radius, POLAR_RADIUS=polar_radius",
       ""},
      {"size(gcoord,/DIMEN)", "n_elements(gcoord)"},
      {PLANET_BLOCK, " index=2 "},
      {"IF KEYWORD_SET(EQUATORIAL_RADIUS) THEN Re=DOUBLE(equatorial_radius[0])", ""},
      {"IF KEYWORD_SET(POLAR_RADIUS) THEN Rp=DOUBLE(polar_radius[0])", ""}},
     {"m = geo2geodetic([45.0, 10.0, 0.5])", "r1 = elem(m, 0)", "r2 = elem(m, 1)",
      "r3 = elem(m, 2)", "m = g2gd2()", "r4 = elem(m, 0)", "r5 = elem(m, 1)", "r6 = elem(m, 2)",
      "r7 = elem(m, 3)", "r8 = elem(m, 4)", "r9 = elem(m, 5)", "r10 = g2gdsz()"},
     {4.51920875931365700E+01, 1.00000000000000000E+01, 1.12193697857323844E+01,
      4.51920875931365700E+01, 1.00000000000000000E+01, 1.12193697857323844E+01,
      -3.01642023067013518E+01, 2.00000000000000000E+02, 1.05366038142720654E+02, 232},
     1e-10},
    // print, format='(3(E25.17))', geodetic2geo([45d,10d,0.5d])
    // print, format='(6(E25.17))', geodetic2geo([[60d,-20d,3d],[-89d,5d,0d]])
    {"geodetic2geo",
     {{",PLANET=planet,     $\n        EQUATORIAL_RADIUS=equatorial_radius, POLAR_RADIUS=polar_radius",
       ""},
      {"size(ecoord,/DIMEN)", "n_elements(ecoord)"},
      {PLANET_BLOCK, " index=2 "},
      {"IF KEYWORD_SET(EQUATORIAL_RADIUS) THEN Re=DOUBLE(equatorial_radius[0])", ""},
      {"IF KEYWORD_SET(POLAR_RADIUS) THEN Rp=DOUBLE(polar_radius[0])", ""}},
     {"m = geodetic2geo([45.0, 10.0, 0.5])", "r1 = elem(m, 0)", "r2 = elem(m, 1)",
      "r3 = elem(m, 2)", "m = gd2g2()", "r4 = elem(m, 0)", "r5 = elem(m, 1)", "r6 = elem(m, 2)",
      "r7 = elem(m, 3)", "r8 = elem(m, 4)", "r9 = elem(m, 5)"},
     {4.48075890604988061E+01, 1.00000000000000000E+01, -1.01476147584089631E+01,
      5.98331523645744028E+01, -2.00000000000000000E+01, -1.30050230192528034E+01,
      -8.89932617861671105E+01, 5.00000000000000000E+00, -2.13784315057246204E+01},
     1e-10},
    // Called with three arguments, the routine puts the result into flux;
    // with four into funred. Its constants are floats in IDL.
    // w = [1500d, 5000d, 8000d] & f = [1d, 2d, 3d] & calz_unred, w, f, 0.1d
    // f2 = [1d, 2d, 3d] & calz_unred, w, f2, 0.2d, fu
    // print, format='(3(E25.17))', f, fu, f2
    {"calz_unred",
     {{", R_V = R_V", ""},
      {"if N_elements(R_V) EQ 0 then R_V = 4.05", "R_V = 4.05"},
      {"message,/INF, $", "print, $"},
      {"poly(x[w2], [-2.156, 1.509d0, -0.198d0, 0.011d0])",
       "(-2.156 + x[w2]*(1.509d0 + x[w2]*(-0.198d0 + x[w2]*0.011d0)))"}},
     {"w = [1500.0, 5000.0, 8000.0]", "f = [1.0, 2.0, 3.0]", "calz_unred, w, f, 0.1",
      "r1 = elem(f, 0)", "r2 = elem(f, 1)", "r3 = elem(f, 2)", "f2 = [1.0, 2.0, 3.0]", "fu = 0",
      "calz_unred, w, f2, 0.2, fu", "r4 = elem(fu, 0)", "r5 = elem(fu, 1)", "r6 = elem(fu, 2)",
      "r7 = elem(f2, 0)", "r8 = elem(f2, 1)", "r9 = elem(f2, 2)"},
     {2.59033701664449545E+00, 3.01880385702553555E+00, 3.80083259039940957E+00,
      6.70984585979870474E+00, 4.55658836359612440E+00, 4.81544279341409531E+00, 1, 2, 3},
     1e-6},
    // The weights become a seventh parameter, left out by the calls; the
    // first call leaves out sigb as well.
    // x = [1d,2,3,4,5,6] & y = [2.25d, 3.75, 6.25, 7.75, 10.5, 12.25]
    // sixlin, x, y, a, siga, b & print, format='(6(E25.17))', a, siga, b
    // sixlin, x, y, a, siga, b, sigb & print, format='(6(E25.17))', sigb
    {"sixlin",
     {{",weight=weight", ",weight"}, {"replicate(1.0,rn)", "(dblarr(rn) + 1.0)"}},
     {"x = [1.0, 2.0, 3.0, 4.0, 5.0, 6.0]", "y = [2.25, 3.75, 6.25, 7.75, 10.5, 12.25]", "a = 0",
      "sa = 0", "b = 0", "sixlin, x, y, a, sa, b", "r1 = elem(a, 0)", "r2 = elem(a, 1)",
      "r3 = elem(a, 2)", "r4 = elem(a, 3)", "r5 = elem(a, 4)", "r6 = elem(a, 5)",
      "r7 = elem(sa, 0)", "r8 = elem(sa, 1)", "r9 = elem(sa, 2)", "r10 = elem(sa, 3)",
      "r11 = elem(sa, 4)", "r12 = elem(sa, 5)", "r13 = elem(b, 0)", "r14 = elem(b, 1)",
      "r15 = elem(b, 2)", "r16 = elem(b, 3)", "r17 = elem(b, 4)", "r18 = elem(b, 5)", "sb = 0",
      "sixlin, x, y, a, sa, b, sb", "r19 = elem(sb, 0)", "r20 = elem(sb, 1)", "r21 = elem(sb, 2)",
      "r22 = elem(sb, 3)", "r23 = elem(sb, 4)", "r24 = elem(sb, 5)"},
     {-4.99999999999989342E-02, -9.14634146341466447E-02, -7.06834046798325843E-02,
      -8.35234794930146407E-02, -7.07018420721130525E-02, -7.07317073170727895E-02,
      2.26470503352840469E-01,  2.39650481903133566E-01,  2.32824482016640188E-01,
      2.37292126208790172E-01,  2.32835035151628539E-01,  2.32851443706797778E-01,
      2.04999999999999982E+00,  2.06184668989547060E+00,  2.05590954419423788E+00,
      2.05957813699800418E+00,  2.05591481202060367E+00,  2.05592334494773521E+00,
      5.24112466509832828E-02,  5.41854377641903667E-02,  5.31991717856279966E-02,
      5.38819796799801035E-02,  5.36062695080318022E-02,  5.32030903059469776E-02},
     1e-10},
    // ~keyword_set(omega) and ~keyword_set(e): a circular orbit only when
    // neither is given; with five arguments e and omega are undefined.
    // The REPEAT loop becomes the WHILE loop it stands for.
    // print, format='(E25.17)', helio_rv(2450000.5d, 2449000d, 30d, 10d, 50d)
    // print, format='(E25.17)', helio_rv(2450000.5d, 2449000d, 30d, 10d, 50d, 0.3d, 45d)
    // print, format='(2(E25.17))', helio_rv([2450000.5d, 2450010d], 2449000d, 30d, 10d, 50d,
    //        0.6d, 120d)
    {"helio_rv",
     {{" repeat begin", " E0 = E1 + 1d\n while max(abs(E1-E0)) ge 1D-8 do begin"},
      {" endrep until max(abs(E1-E0)) lt 1D-8", " endwhile"}},
     {"r1 = helio_rv(2450000.5, 2449000.0, 30.0, 10.0, 50.0)",
      "r2 = helio_rv(2450000.5, 2449000.0, 30.0, 10.0, 50.0, 0.3, 45.0)", "m = hrv2()",
      "r3 = elem(m, 0)", "r4 = elem(m, 1)"},
     {-1.93892626146240126E+01, -2.80685895840260713E+01, 5.68556076833102075E+00,
      3.32155646480123110E+01},
     // !dtor is a float in IDL, a double here.
     1e-6},
    // Called with four of its seven arguments (a Julian date), through
    // jdcnv compiled above it otherwise.
    // ct2lst, l1, -70d, 0, 2451545.25d & ct2lst, l2, 150.5d, 0, 2460000.75d
    // print, format='(2(E25.17))', l1, l2
    {"ct2lst",
     {},
     {"ct2lst, r1, -70.0, 0, 2451545.25", "ct2lst, r2, 150.5, 0, 2460000.75"},
     {2.00471353474381644E+01, 2.35655711116851307E+00},
     1e-10},
    // Rows of a 3-vector and of a 3 x 2 array, an index array from where,
    // and the rows joined again; Re is a float in IDL.
    // print, format='(3(E25.17))', eci2geo([6500d, 1200d, 300d], 2452343.5d)
    // print, format='(6(E25.17))', eci2geo([[6500d, 1200d, 300d],[-4000d, -5000d, 2500d]],
    //        2452343.5d)
    {"eci2geo",
     {},
     {"m = eci2geo([6500.0, 1200.0, 300.0], 2452343.5)", "r1 = elem(m, 0)", "r2 = elem(m, 1)",
      "r3 = elem(m, 2)", "m = e2g2()", "r4 = elem(m, 3)", "r5 = elem(m, 4)", "r6 = elem(m, 5)"},
     {2.59869265981243514E+00, 2.02959868555004050E+02, 2.38508468838057524E+02,
      2.13273840834653825E+01, 6.38401512079848317E+01, 4.95726335402509903E+02},
     1e-6},
    // hadec2altaz, 30d, 20d, 40d, alt, az & print, format='(2E25.17)', alt, az (and the other)
    {"hadec2altaz",
     {{", WS=WS", ""}, {"keyword_set(WS)", "0"}},
     {"hadec2altaz, 30.0, 20.0, 40.0, r1, r2", "hadec2altaz, -60.0, -10.0, -33.0, r3, r4"},
     {5.74850799244396384E+01, 2.40938807384755279E+02, 3.05001231342119219E+01,
      8.18231332252280339E+01},
     1e-10},
    // print, format='(E25.17)', mag2flux(11.4d, 21.1d), mag2flux(15.0d): 0.4 and 21.10 are
    // floats in IDL.
    {"mag2flux",
     {{", ABwave = ABwave", ""}, {"keyword_set(ABwave)", "0"}, {"5*alog10(ABwave)", "0"}},
     {"r1 = mag2flux(11.4, 21.1)", "r2 = mag2flux(15.0)"},
     {9.99999553954608234E-14, 3.63077747315656761E-15},
     1e-6},
    // sunpos, 2451545.0d, ra, dec, lm, ob & print, format='(4E25.17)', ra, dec, lm, ob
    // sunpos, 2460000.5d, ra, dec & print, format='(2E25.17)', ra, dec
    {"sunpos",
     {{", RADIAN = radian", ""}, {"keyword_set(RADIAN)", "0"}},
     {"sunpos, 2451545.0, r1, r2, r3, r4", "sunpos, 2460000.5, r5, r6"},
     {2.81276751145061041E+02, -2.30329114406357611E+01, 2.80376987865655451E+02,
      2.34378141861791853E+01, 3.37880014251873831E+02, -9.27150035563325403E+00},
     1e-10},
    // euler, 83.633d, 22.0145d, ao, bo, 1 & print, format='(2E25.17)', ao, bo (and the other
    // selections); the edits keep the J2000 degrees with five arguments.
    {"euler",
     astrolibEulerEdits,
     {"euler, 83.633, 22.0145, r1, r2, 1", "euler, 184.557, -5.784, r3, r4, 2",
      "euler, 10.0, 20.0, r5, r6, 3", "euler, 200.0, -30.0, r7, r8, 6"},
     {1.84557410218468277E+02, -5.78442475554046798E+00, 8.36331513227900700E+01,
      2.20150721066713864E+01, 1.71601302583017592E+01, 1.44118198785611646E+01,
      6.84685171051711023E+01, -2.51803271308828691E+01},
     1e-10},
    // posang, 1, 13.4d, 27.2d, 13.5d, 26.8d, ang & print, format='(E25.17)', ang
    // posang, 0, 0.1d, 0.2d, 0.3d, -0.4d, ang & print, format='(E25.17)', ang
    {"posang",
     {{"scalar = (~isarray(ra1) ) && (~isarray(ra2) )",
       "scalar = (n_elements(ra1) eq 1) && (n_elements(ra2) eq 1)"},
      {"CASE u OF\n   0:  BEGIN", "IF u EQ 0 THEN BEGIN"},
      {"       END\n   1:  BEGIN", "       ENDIF ELSE IF u EQ 1 THEN BEGIN"},
      {"       END\n   ELSE:  MESSAGE, $\n                'U must be 0 for radians or 1 for hours, "
       "degrees, arcsec'\nENDCASE",
       "       ENDIF"},
      {"print,'Position angle of target 2 about target 1 is ' $\n        + "
       "string(angle,format=fmt) + units",
       "print, angle"}},
     {"posang, 1, 13.4, 27.2, 13.5, 26.8, r1", "posang, 0, 0.1, 0.2, 0.3, -0.4, r2"},
     {1.06320316650129314E+02, 2.82629184669952771E+00},
     1e-10},
    // deredd, 0.1d, 0.4d, 0.2d, 0.9d, 0.5d, by0, m0, c0, ub0 & print, format='(4E25.17)', by0,
    // m0, c0, ub0 (and the other); its coefficients are floats in IDL.
    {"deredd",
     {{", update = update", ""}, {"keyword_set(update)", "0"}},
     {"deredd, 0.1, 0.4, 0.2, 0.9, 0.5, r1, r2, r3, r4",
      "deredd, -0.05, 0.3, 0.1, 1.0, 0.2, r5, r6, r7, r8"},
     {3.00000000000000044E-01, 2.33000001311302191E-01, 8.81000000238418624E-01,
      3.47000002861022949E-01, 2.99999999999999989E-01, 1.00000000000000006E-01, 1,
      2.00000000000000011E-01},
     1e-7},
    // print, nint(2.5d), nint(-2.5d), nint(3.49d), nint(-0.6d), nint([1.5d, 2.5d, -7.5d, 40000.4d])
    {"nint",
     {{", LONG = long", ""},
      {"xmax = max(x,min=xmin)", "xmax = max(x) & xmin = min(x)"},
      {"keyword_set(long)", "0"},
      {"size(x,/TNAME) eq 'STRING'", "0"},
      {"size(x,/TNAME) eq 'STRING'", "0"}},
     {"r1 = nint(2.5)", "r2 = nint(-2.5)", "r3 = nint(3.49)", "r4 = nint(-0.6)",
      "m = nint([1.5, 2.5, -7.5, 40000.4])", "r5 = elem(m, 0)", "r6 = elem(m, 1)",
      "r7 = elem(m, 2)", "r8 = elem(m, 3)"},
     {3, -3, 3, -1, 2, 3, -8, 40000},
     1e-10},
    // The site becomes two parameters; ct2lst and jdcnv are compiled above.
    // zenpos, 2451545.25d, ra, dec, latitude=40d, longitude=-70d & print, format='(2E25.17)', ra,
    // dec
    {"zenpos",
     {{", latitude=latitude, longitude=longitude, degrees = degrees", ", lat, lng"},
      {" COMMON SITE, lat, lng", ""},
      {" if N_elements(latitude) ne 0 then lat = latitude", ""},
      {" if N_elements(longitude) ne 0 then lng = longitude", ""},
      {"if N_elements(lat) eq 0 then read, $\n       'Enter latitude and longitude (in degrees): ',"
       "lat,lng",
       ""},
      {"keyword_set(degrees)", "0"}},
     {"zenpos, 2451545.25, r1, r2, 40.0, -70.0"},
     {5.24832776108600019E+00, 6.98131700797731791E-01},
     1e-10},
    // The position of the nearest abscissa through where.
    // polint, [1d,2,3,4], [1d,8,27,64], 2.5d, y, dy & print, format='(2E25.17)', y, dy
    // polint, [0d,1,3], [2d,-1,5], 1.7d, y, dy & print, format='(2E25.17)', y, dy
    {"polint",
     {{"dif = min( abs(x-xa), ns )", "dd = abs(x-xa) & ns = (where(dd eq min(dd)))[0]"}},
     {"polint, [1.0, 2.0, 3.0, 4.0], [1.0, 8.0, 27.0, 64.0], 2.5, r1, r2",
      "polint, [0.0, 1.0, 3.0], [2.0, -1.0, 5.0], 1.7, r3, r4"},
     {1.56250000000000000E+01, 3.75000000000000000E-01, -7.19999999999999973E-01,
      -1.81999999999999962E+00},
     1e-10},
    // print, format='(E25.17)', tsum([1d,2,4,7],[1d,4,2,0.5]) (and the others); a fractional
    // imin and imax add and take off parts of the end intervals.
    {"tsum",
     {{", NAN=NAN", ""}, {"keyword_set(NaN)", "0"}, {"g = where(finite(yy),npts)", "g = 0"}},
     {"r1 = tsum([1.0, 2.0, 4.0, 7.0], [1.0, 4.0, 2.0, 0.5])",
      "r2 = tsum([1.0, 2.0, 4.0, 7.0], [1.0, 4.0, 2.0, 0.5], 1, 2)", "r3 = tsum([3.0, 1.0, 2.0])",
      "r4 = tsum([1.0, 2.0, 4.0, 7.0], [1.0, 4.0, 2.0, 0.5], 0.5, 2.5)"},
     {1.22500000000000000E+01, 6, 3.5, 1.00625000000000000E+01},
     1e-10},
    // Shipped as they are. prob_kuiper, 0.1d, 100d, p & print, format='(E25.17)', p (and the
    // others); its eps constants are floats in IDL.
    {"prob_kuiper",
     {},
     {"prob_kuiper, 0.1, 100.0, r1", "prob_kuiper, 0.3, 20.0, r2", "prob_kuiper, 0.03, 50.0, r3",
      "prob_kuiper, 0.25, 40.0, r4"},
     {7.99630732337276551E-01, 2.66898847774028003E-01, 1, 9.51030488624177439E-02},
     1e-8},
    // print, isarray(3), isarray([1,2]), isarray('abc')
    {"isarray", {}, {"r1 = isarray(3)", "r2 = isarray([1, 2])", "r3 = isarray(\"abc\")"}, {0, 1, 0},
     1e-10},
    // The direction cosines rotate by r#x; a vector of positions builds its 3 x n array row by
    // row instead of through reform and transpose. Renamed: precess is a built-in.
    // ra = 83.633d & dec = 22.0145d & precess, ra, dec, 2000d, 1950d & print, ra, dec
    // ra = 41.054063d & dec = 49.22775d & precess, ra, dec, 1950d, 1975d
    // ra = [10d, 200d, 359.9d] & dec = [-30d, 45d, 89d] & precess, ra, dec, 2000d, 2026.5d
    // (print, format='(3E25.17)', ra, dec)
    {"precess",
     {{"pro precess,", "pro precessidl,"},
      {", PRINT = print, FK4 = FK4, $\n        RADIAN=radian", ""},
      {"  endif else if (npar LT 4) then $\n      read,'Enter original and new equinox of "
       "coordinates: ',equinox1,equinox2",
       "  endif"},
      {"message,'ERROR - Input RA and DEC must be vectors or scalars'", "print,'ERROR'"},
      {"array  = size(ra,/N_dimen) GE 2", "array = 0"},
      {"if array then dimen = size(ra,/dimen)", ""},
      {"~keyword_set( RADIAN)", "1"},
      {" CASE npts of", " if npts EQ 1 then begin"},
      {"   1:    x = [a*cos", "   x = [a*cos"},
      {"   else: begin", "   endif else begin"},
      {"         x = dblarr(npts,3)\n         x[0,0] = reform(a*cos(ra_rad),npts,/over)\n"
       "         x[0,1] = reform(a*sin(ra_rad),npts,/over)\n"
       "         x[0,2] = reform(sin(dec_rad),npts,/over)\n         x = transpose(x)\n"
       "         end\n\n   ENDCASE",
       "         x = dblarr(3,npts)\n         x[0,*] = a*cos(ra_rad)\n"
       "         x[1,*] = a*sin(ra_rad)\n         x[2,*] = sin(dec_rad)\n   endif"},
      {"r = premat(equinox1, equinox2, FK4 = fk4)", "r = premat(equinox1, equinox2)"},
      {"~keyword_set(RADIAN)", "1"},
      {"  if array then begin\n       ra = reform(ra, dimen , /over)\n"
       "       dec = reform(dec, dimen, /over)\n  endif",
       ""},
      {"  if keyword_set( PRINT ) then $\n      print, 'Equinox (' + strtrim(equinox2,2) + '): '"
       ",adstring(ra,dec,1)",
       ""}},
     {"r1 = 83.633", "r2 = 22.0145", "precessidl, r1, r2, 2000.0, 1950.0", "r3 = 41.054063",
      "r4 = 49.22775", "precessidl, r3, r4, 1950.0, 1975.0", "x = [10.0, 200.0, 359.9]",
      "y = [-30.0, 45.0, 89.0]", "precessidl, x, y, 2000.0, 2026.5", "r5 = elem(x, 0)",
      "r6 = elem(x, 1)", "r7 = elem(x, 2)", "r8 = elem(y, 0)", "r9 = elem(y, 1)",
      "r10 = elem(y, 2)"},
     {8.28807850058972235E+01, 2.19818100848429445E+01, 4.14809737338582210E+01,
      4.93323858507560189E+01, 1.03245695621479037E+01, 2.00288868753133443E+02,
      2.51627334427784621E-01, -2.98547834514769761E+01, 4.48614938049538665E+01,
      8.91475308851672139E+01},
     1e-10, "precessidl"},
    // The keyword parameters become positional ones, left out by the calls
    // that do not give them.
    // jprecess, 83.633d, 22.0145d, r, d & print, format='(2E25.17)', r, d
    // jprecess, [10d, 200d, 359.9d], [-30d, 45d, 89d], r, d & print, format='(3E25.17)', r, d
    {"jprecess",
     {{", MU_RADEC = mu_radec,  $\n                  PARALLAX = parallax,  RAD_VEL = rad_vel, "
       "EPOCH = epoch",
       ", mu_radec, parallax, rad_vel, epoch"},
      {" + strtrim(N,2) + ' values'", ""},
      {"'ERROR - MU_RADEC keyword (proper motion) be dimensioned (2,' + $\n"
       "                 strtrim(N,2) + ')'",
       "'ERROR'"},
      {"'ERROR - MU_RADEC keyword (proper motion) must be dimensioned (2,' + $\n"
       "                strtrim(N,2) + ')'",
       "'ERROR'"}},
     {"jprecess, 83.633, 22.0145, r1, r2", "jprecess, [10.0, 200.0, 359.9], [-30.0, 45.0, 89.0], x, y",
      "r3 = elem(x, 0)", "r4 = elem(x, 1)", "r5 = elem(x, 2)", "r6 = elem(y, 0)",
      "r7 = elem(y, 1)", "r8 = elem(y, 2)"},
     {8.43856036803325793E+01, 2.20435527535517259E+01, 1.06120722946767163E+01,
      2.00544664463193357E+02, 6.27172870794560300E-01, -2.97260316454288187E+01,
      4.47389116011737329E+01, 8.92783100260017903E+01},
     1e-10},
    // bprecess, 83.633d, 22.0145d, r, d & print, format='(2E25.17)', r, d
    // mu = [[0.1d, -0.2d], [1.5d, 0.3d], [0.0d, 0.0d]]
    // bprecess, [10d, 200d, 359.9d], [-30d, 45d, 89d], r, d, mu_radec=mu
    // print, format='(3E25.17)', r, d & print, format='(6E25.17)', mu
    // bprecess, 83.633d, 22.0145d, r, d, mu_radec=[0.5d, 0.5], parallax=0.2d, rad_vel=30d,
    //        epoch=1990d & print, format='(2E25.17)', r, d
    {"bprecess",
     {{", MU_RADEC = mu_radec,  $\n                  PARALLAX = parallax,  RAD_VEL = rad_vel, "
       "EPOCH = epoch",
       ", mu_radec, parallax, rad_vel, epoch"},
      {" + strtrim(N,2) +' values'", ""},
      {"'ERROR - MU_RADEC keyword (proper motion) be dimensioned (2,' + $\n"
       "                 strtrim(N,2) + ')'",
       "'ERROR'"}},
     {"bprecess, 83.633, 22.0145, r1, r2", "m = mu3()",
      "bprecess, [10.0, 200.0, 359.9], [-30.0, 45.0, 89.0], x, y, m", "r3 = elem(x, 0)",
      "r4 = elem(x, 2)", "r5 = elem(y, 1)", "r6 = elem(m, 0)", "r7 = elem(m, 1)",
      "r8 = elem(m, 4)", "r9 = elem(m, 5)",
      "bprecess, 83.633, 22.0145, r10, r11, [0.5, 0.5], 0.2, 30.0, 1990.0"},
     {8.28807242311336978E+01, 2.19818197278156759E+01, 9.38652811757958361E+00,
      3.59349964429933266E+02, 4.52619532102960136E+01, -1.89254306344105117E-01,
      2.27597206341124042E-01, 7.09128541046368244E-02, 4.34460485814808228E-01,
      8.28806641870331902E+01, 2.19817442884531857E+01},
     1e-10},
    // The keywords become positional parameters; the REPEAT loop becomes
    // the WHILE loop it stands for. The file has CRLF line ends. Its
    // constants are floats in IDL.
    // print, format='(E25.17)', co_refract(0.5d), co_refract(30d), co_refract(10d,
    //        altitude=2000d)
    // print, format='(2E25.17)', co_refract([5d, 45d], altitude=0d, pressure=800d,
    //        temperature=260d)
    // print, format='(E25.17)', co_refract(20d, altitude=0d, pressure=1010d, temperature=283d,
    //        /to_observed)
    // print, format='(E25.17)', co_refract(1d, altitude=0d, pressure=1010d, temperature=283d,
    //        /to_observed, epsilon=0.1d)
    {"co_refract",
     {{"function co_refract_forward, a, P=P, T=T", "function co_refract_forward, a, P, T"},
      {"function co_refract, a, altitude=altitude, pressure=pressure,  $",
       "function co_refract, a, altitude, pressure, $"},
      {"            temperature=temperature, To_observed=To_observed, epsilon=epsilon",
       "            temperature, To_observed, epsilon"},
      {"if not o then begin", "if ~o then begin"},
      {"co_refract_forward(a,P=pressure,T=temperature)", "co_refract_forward(a,pressure,temperature)"},
      {"co_refract_forward(a[i],P=P[i],T=T[i])", "co_refract_forward(a[i],P[i],T[i])"},
      {"repeat begin", "last = cur + 1d & while (abs(last-cur)*3600. GE epsilon) do begin"},
      {"co_refract_forward(cur,P=P[i],T=T[i])", "co_refract_forward(cur,P[i],T[i])"},
      {"endrep until (abs(last-cur)*3600. LT epsilon) || $", "endwhile"},
      {"~finite(last - cur)", ""},
      {"return, reform(aout)", "return, aout"}},
     {"r1 = co_refract(0.5)", "r2 = co_refract(30.0)", "r3 = co_refract(10.0, 2000.0)",
      "m = co_refract([5.0, 45.0], 0.0, 800.0, 260.0)", "r4 = elem(m, 0)", "r5 = elem(m, 1)",
      "r6 = co_refract(20.0, 0.0, 1010.0, 283.0, 1)",
      "r7 = co_refract(1.0, 0.0, 1010.0, 283.0, 1, 0.1)"},
     {2.58473634730346236E-02, 2.99713781085668778E+01, 9.92766615427337129E+00,
      4.85923553221765214E+00, 4.49857048730895031E+01, 2.00449498531767745E+01,
      1.36031994444086290E+00},
     1e-6},
    // gal_uvw, u, v, w, ra=296.74489d, dec=24.80822d, pmra=67.43d, pmdec=-48.42d, vrad=-24.4d,
    //        plx=25.0d & print, format='(3E25.17)', u, v, w
    // gal_uvw, u, v, w, distance=144d, /lsr, ra=10.5d, dec=-60.25d, pmra=120d, pmdec=35d,
    //        vrad=12.5d & print, format='(3E25.17)', u, v, w
    // The matrix and !RADEG are floats in IDL.
    {"gal_uvw",
     {{", distance = distance, LSR = lsr, ra=ra,dec=dec, $\r\n     pmra = pmra, pmdec=pmdec, "
       "vrad = vrad, plx  = plx",
       ", distance, LSR, ra, dec, pmra, pmdec, vrad, plx"}},
     {"guvw1, r1, r2, r3", "gal_uvw, r4, r5, r6, 144.0, 1, 10.5, -60.25, 120.0, 35.0, 12.5"},
     {1.04855244571163890E+01, -2.21267569729197042E+01, -1.56076624621048357E+01,
      6.72588429962757886E+01, -1.81680545253092944E+01, -2.00149823748715718E+01},
     1e-6},
    // Shipped as they are: rotations by 3 x 3 matrices with #, of one
    // position and of a 2 x n array of them.
    // print, format='(2E25.17)', geo2mag([45d, 10d])
    // print, format='(4E25.17)', geo2mag([[45d, 10d], [-30d, 200d]])
    // print, size(geo2mag([[45d, 10d], [-30d, 200d]]))
    {"geo2mag",
     {},
     {"m = geo2mag([45.0, 10.0])", "r1 = elem(m, 0)", "r2 = elem(m, 1)", "m = g2m2()",
      "r3 = elem(m, 0)", "r4 = elem(m, 1)", "r5 = elem(m, 2)", "r6 = elem(m, 3)",
      "r7 = g2msz()"},
     {4.55958033611649043E+01, 9.22529782597008818E+01, 4.55958033611649043E+01,
      9.22529782597008818E+01, -2.91665428607328856E+01, -8.25134731419316836E+01, 222},
     1e-10},
    // print, format='(2E25.17)', mag2geo([60d, -20d])
    // print, format='(4E25.17)', mag2geo([[60d, -20d], [-89d, 5d]])
    {"mag2geo",
     {},
     {"m = mag2geo([60.0, -20.0])", "r1 = elem(m, 0)", "r2 = elem(m, 1)", "m = m2g2()",
      "r3 = elem(m, 2)", "r4 = elem(m, 3)"},
     {4.97943938516057045E+01, -8.67717963793044618E+01, -8.02958078634414676E+01,
      1.08072963185772664E+02},
     1e-10},
    // The double-precision path, without the common block; the smallest
    // double stands for machar's, and a local named double is renamed.
    // print, format='(3E25.17)', gaussian([0d, 1d, 2.5d], [2d, 1d, 0.5d], /double)
    // print, format='(2E25.17)', gaussian([-1d, 3d], [1.5d, 0.5d, 2d, 0.25d], /double)
    // m = gaussian([0d, 1d, 2.5d], [2d, 1d, 0.5d, 3d], pd, /double)
    // print, format='(6E25.17)', pd[[0,2,3,5,8,11]]
    {"gaussian",
     {{", DOUBLE=double", ""},
      {"  common gaussian, sigma", ""},
      {"  common gaussian, sigma", ""},
      {"ptype = size(parms,/type)", "ptype = 5"},
      {"double = keyword_set(DOUBLE)", "dbl = 1"},
      {"if double then", "if dbl then"},
      {"minexp = alog((machar(DOUBLE=double)).xmin)", "minexp = alog(2.2250738585072014d-308)"},
      {"if double then", "if dbl then"},
      {"replicate(1, npts)", "(intarr(npts) + 1)"}},
     {"m = gaussian([0.0, 1.0, 2.5], [2.0, 1.0, 0.5])", "r1 = elem(m, 0)", "r2 = elem(m, 1)",
      "r3 = elem(m, 2)", "m = gaussian([-1.0, 3.0], [1.5, 0.5, 2.0, 0.25])", "r4 = elem(m, 0)",
      "r5 = elem(m, 1)", "m = gaussian([0.0, 1.0, 2.5], [2.0, 1.0, 0.5, 3.0], x)",
      "r6 = elem(x, 0)", "r7 = elem(x, 2)", "r8 = elem(x, 3)", "r9 = elem(x, 5)",
      "r10 = elem(x, 8)", "r11 = elem(x, 11)"},
     {2.70670566473225405E-01, 2.00000000000000000E+00, 2.22179930764846122E-02,
      1.38225940298351091E+00, 9.36750042657421345E-01, 1.35335283236612702E-01,
      1.11089965382423061E-02, -1.08268226589290162E+00, 1.33307958458907666E-01,
      3.99923875376723026E-01, 1},
     1e-10},
    // The CASE on the vector's length becomes IFs; the prompt and the
    // printout for one argument go.
    // juldate, [1978, 7, 21, 15, 30], j & print, format='(E25.17)', j (and the other dates)
    {"juldate",
     {{", PROMPT = prompt", ""},
      {"( ~keyword_set( PROMPT ) )", "1"},
      {"    rd: read,' Enter Year,Month,Day,Hour, Minute, Seconds (All Numeric): ',opt", ""},
      {"    date = getopt( opt, 'F' )", ""},
      {" case N_elements(date) of", " nd = N_elements(date)"},
      {"    6: ", ""},
      {"    5: date", "    if nd EQ 5 then date"},
      {"    4: date", "    if nd EQ 4 then date"},
      {"    3: date", "    if nd EQ 3 then date"},
      {"    else: message,", "    if nd LT 3 then message,"},
      {"  endcase", ""},
      {"|| keyword_set( PROMPT)", ""},
      {"    print, FORM='(A,I4,A,I3,A,F9.5)',$ \n       ' Year ',yr,'    Month', fix(date[1] ),'    "
       "Day', day \n    print, FORM='(A,F15.5)',' Reduced Julian Date:',JD",
       "    print, jd"}},
     {"juldate, [1978, 7, 21, 15, 30], r1", "juldate, [2000.0, 1.0, 1.0], r2",
      "juldate, [2026, 2, 17, 7, 45, 30.5], r3", "juldate, [1582, 10, 4, 12], r4",
      "juldate, [-44, 3, 15], r5"},
     {4.37111458333333358E+04, 5.15445000000000000E+04, 6.10888232696759223E+04, -1.00840E+05,
      -6.94574500000000000E+05},
     1e-10},
    // Shipped as it is; through ct2lst compiled above. Re is a float in IDL.
    // print, format='(3E25.17)', geo2eci([45d, 10d, 0.5d], 2452343.5d)
    // print, format='(6E25.17)', geo2eci([[45d, 10d, 0.5d], [-30d, 200d, 100d]], 2452343.5d)
    {"geo2eci",
     {},
     {"m = geo2eci([45.0, 10.0, 0.5], 2452343.5)", "r1 = elem(m, 0)", "r2 = elem(m, 1)",
      "r3 = elem(m, 2)", "m = g2e2()", "r4 = elem(m, 3)", "r5 = elem(m, 4)", "r6 = elem(m, 5)"},
     {-4.50608488293693790E+03, 1.96736720591058116E+02, 4.51037762382061646E+03,
      5.56223456511374297E+03, 7.32286076267947919E+02, -3.23906860351562455E+03},
     1e-6},
};

std::string readText(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class IdlAstrolib : public ConsoleScratchTest {};

TEST_F(IdlAstrolib, RoutinesGiveGdlNumbers) {
    if (std::system("g++ --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no C++ compiler";
    if (access((std::string(libraryDir) + "jdcnv.pro").c_str(), R_OK) != 0)
        GTEST_SKIP() << "the IDL astronomy library (gdl-astrolib) is not installed";
    // The helper comes last: it calls flux2mag.
    std::string script = "print \"--start--\"\n";
    for (const astroRoutine &r : routines) {
        std::string text = readText(std::string(libraryDir) + r.name + ".pro");
        ASSERT_FALSE(text.empty()) << r.name;
        for (const edit &e : r.edits) {
            // The first occurrence outside a comment line.
            size_t at = text.find(e.from);
            while (at != std::string::npos) {
                size_t start = text.rfind('\n', at);
                start = start == std::string::npos ? 0 : start + 1;
                while (start < at && (text[start] == ' ' || text[start] == '\t')) ++start;
                if (text[start] != ';') break;
                at = text.find(e.from, at + 1);
            }
            ASSERT_NE(at, std::string::npos)
                << r.name << ": the edit of \"" << e.from << "\" finds nothing";
            text.replace(at, std::strlen(e.from), e.to);
        }
        writeFile(std::string(r.name) + ".pro", text);
        script += "compile \"" + std::string(r.name) + ".pro\", /idl\n";
    }
    writeFile("helper.pro", helperProgram);
    script += "compile \"helper.pro\", /idl\n";
    int k = 0;
    for (const astroRoutine &r : routines) {
        const size_t results = r.expected.size();
        script += "x = 0\ny = 0\n";
        for (size_t i = 1; i <= results; ++i) script += "r" + std::to_string(i) + " = 0\n";
        for (const char *call : r.calls) script += std::string(call) + "\n";
        for (size_t i = 1; i <= results; ++i)
            script += "print \"--" + std::to_string(k) + "-" + std::to_string(i) +
                      "--\"\nprint sprintf(\"%.17e\", r" + std::to_string(i) + " + 0.0)\n";
        ++k;
    }
    // The default zero point of flux2mag, through a call with one
    // argument: GDL's 21.10 is a float (print, flux2mag(2d-12)).
    script += "print \"--default--\"\nprint sprintf(\"%.17e\", f2m1(2e-12))\nprint \"--end--\"\n";
    const ConsoleRun run = runConsole(script, "cd '" + dir_ + "' && TMPDIR='" + dir_ + "'");

    auto valueAfter = [&](const std::string &marker, bool &found) {
        for (size_t i = 0; i + 1 < run.lines.size(); ++i)
            if (run.lines[i] == marker) {
                size_t j = i + 1;
                while (j < run.lines.size() && run.lines[j].rfind("Executing selfmade", 0) == 0)
                    ++j;
                if (j >= run.lines.size()) break;
                char *end = nullptr;
                const double v = std::strtod(run.lines[j].c_str(), &end);
                found = end != run.lines[j].c_str();
                return v;
            }
        found = false;
        return 0.0;
    };
    k = 0;
    for (const astroRoutine &r : routines) {
        const std::string name = r.compiledAs ? r.compiledAs : r.name;
        EXPECT_TRUE(run.output.find("Compiled function " + name + "\n") != std::string::npos ||
                    run.output.find("Compiled procedure " + name + "\n") != std::string::npos)
            << name << "\n"
            << run.output;
        for (size_t i = 1; i <= r.expected.size(); ++i) {
            bool found = false;
            const double v =
                valueAfter("--" + std::to_string(k) + "-" + std::to_string(i) + "--", found);
            const double want = r.expected[i - 1];
            EXPECT_TRUE(found) << r.name << " result " << i << "\n" << run.output;
            EXPECT_NEAR(v, want, r.tolerance * std::fabs(want) + 1e-12)
                << r.name << " result " << i;
        }
        ++k;
    }
    bool found = false;
    const double v = valueAfter("--default--", found);
    EXPECT_TRUE(found);
    EXPECT_NEAR(v, 8.14742462937032030E+00, 1e-6 * 8.147);
}

} // namespace
