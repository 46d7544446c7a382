#pragma once
// The bodies of the PGPLOT procedures (procedure rows 0 to 125). Each
// converts its arguments, checks array sizes and calls one PGPLOT routine
// through the device router or cpgplot.h, then stores its outputs into the
// bound variables.
#include "procedureDispatcher.h"

#define ZZ_PGPLOT_BODIES(X)                                                                        \
    X(Pgarro) X(Pgask) X(Pgaxis) X(Pgband) X(Pgbbuf) X(Pgbeg) X(Pgbin) X(Pgbox) X(Pgcirc)          \
    X(Pgclos) X(Pgconb) X(Pgconf) X(Pgconl) X(Pgcons) X(Pgcont) X(Pgctab) X(Pgcurs) X(Pgdraw)      \
    X(Pgebuf) X(Pgend) X(Pgenv) X(Pgeras) X(Pgerr1) X(Pgerrb) X(Pgerrx) X(Pgerry) X(Pgetxt)        \
    X(Pggray) X(Pghi2d) X(Pghist) X(Pgiden) X(Pgimag) X(Pglab) X(Pglcur) X(Pgldev) X(Pglen)        \
    X(Pgline) X(Pgmove) X(Pgmtxt) X(Pgncur) X(Pgnumb) X(Pgolin) X(Pgopen) X(Pgpage) X(Pgpanl)      \
    X(Pgpap) X(Pgpixl) X(Pgpnts) X(Pgpoly) X(Pgpt1) X(Pgptxt) X(Pgpt) X(Pgqah) X(Pgqcf) X(Pgqch)   \
    X(Pgqci) X(Pgqcir) X(Pgqclp) X(Pgqcol) X(Pgqcr) X(Pgqcs) X(Pgqdt) X(Pgqfs) X(Pgqhs) X(Pgqid)   \
    X(Pgqinf) X(Pgqitf) X(Pgqls) X(Pgqlw) X(Pgqndt) X(Pgqpos) X(Pgqtbg) X(Pgqtxt) X(Pgqvp)         \
    X(Pgqvsz) X(Pgqwin) X(Pgrect) X(Pgrnge) X(Pgsah) X(Pgsave) X(Pgunsa) X(Pgscf) X(Pgsch)         \
    X(Pgsci) X(Pgscir) X(Pgsclp) X(Pgscr) X(Pgscrl) X(Pgscrn) X(Pgsfs) X(Pgshls) X(Pgshs)          \
    X(Pgsitf) X(Pgslct) X(Pgsls) X(Pgslw) X(Pgstbg) X(Pgsubp) X(Pgsvp) X(Pgswin) X(Pgtbox)         \
    X(Pgtext) X(Pgtick) X(Pgupdt) X(Pgvect) X(Pgvsiz) X(Pgvstd) X(Pgwedg) X(Pgwnad)

#define ZZ_DECLARE_PGPLOT_BODY(name) bool procedure##name(procedureArguments &args);
ZZ_PGPLOT_BODIES(ZZ_DECLARE_PGPLOT_BODY)
#undef ZZ_DECLARE_PGPLOT_BODY
