// The procedure dispatcher: evaluation and checking of the arguments,
// binding of by-reference arguments, the body table, the handler every body
// runs in, the write-back of by-reference results and the call of compiled
// procedures.
#include "procedureDispatcher.h"

#include <array>
#include <exception>

#include "builtinCallFilter.h"
#include "builtinRegistry.h"
#include "compiledEntry.h"
#include "davaveTokens.h"
#include "davaveType.h"
#include "davave_thread.h"
#include "deconvolveBuiltins.h"
#include "ds9Builtins.h"
#include "evaluator.h"
#include "fitsFileBuiltins.h"
#include "imageBuiltins.h"
#include "procPgplot.h"
#include "procPlot.h"
#include "procSurface.h"
#include "raw3dBuiltins.h"
#include "temporaries.h"
#include "txOutput.h"
#include "variables.h"

namespace {

constexpr int rowPrint = 132;
constexpr int rowSetfitskey = 188;
constexpr int rowPrintf = 195;
// An array variable changed in place: its body runs under the write lock.
constexpr int32_t inPlaceArrayMask = typeId | typeFits;

// ---- The body table ----------------------------------------------------------

struct bodyRow {
    int row;
    const char *name; // checked against the procedure table by the tests
    procedureBody body;
};

// Rows whose PGPLOT routine has no counterpart: they print a fixed message.
constexpr int unimplementedPgplotRows[] = {16, 30, 31, 32, 89};

const bodyRow bodyRows[] = {
    {0, "pgarro", &procedurePgarro},
    {1, "pgask", &procedurePgask},
    {2, "pgaxis", &procedurePgaxis},
    {3, "pgband", &procedurePgband},
    {4, "pgbbuf", &procedurePgbbuf},
    {5, "pgbeg", &procedurePgbeg},
    {6, "pgbegin", &procedurePgbeg},
    {7, "pgbin", &procedurePgbin},
    {8, "pgbox", &procedurePgbox},
    {9, "pgcirc", &procedurePgcirc},
    {10, "pgclos", &procedurePgclos},
    {11, "pgconb", &procedurePgconb},
    {12, "pgconf", &procedurePgconf},
    {13, "pgconl", &procedurePgconl},
    {14, "pgcons", &procedurePgcons},
    {15, "pgcont", &procedurePgcont},
    {17, "pgctab", &procedurePgctab},
    {18, "pgcurse", &procedurePgcurs},
    {19, "pgcurs", &procedurePgcurs},
    {20, "pgdraw", &procedurePgdraw},
    {21, "pgebuf", &procedurePgebuf},
    {22, "pgend", &procedurePgend},
    {23, "pgenv", &procedurePgenv},
    {24, "pgeras", &procedurePgeras},
    {25, "pgerr1", &procedurePgerr1},
    {26, "pgerrb", &procedurePgerrb},
    {27, "pgerrx", &procedurePgerrx},
    {28, "pgerry", &procedurePgerry},
    {29, "pgetxt", &procedurePgetxt},
    {33, "pggray", &procedurePggray},
    {34, "pghi2d", &procedurePghi2d},
    {35, "pghist", &procedurePghist},
    {36, "pgiden", &procedurePgiden},
    {37, "pgimag", &procedurePgimag},
    {38, "pglabel", &procedurePglab},
    {39, "pglab", &procedurePglab},
    {40, "pglcur", &procedurePglcur},
    {41, "pgldev", &procedurePgldev},
    {42, "pglen", &procedurePglen},
    {43, "pgline", &procedurePgline},
    {44, "pgmove", &procedurePgmove},
    {45, "pgmtext", &procedurePgmtxt},
    {46, "pgmtxt", &procedurePgmtxt},
    {47, "pgncur", &procedurePgncur},
    {48, "pgncurse", &procedurePgncur},
    {49, "pgnumb", &procedurePgnumb},
    {50, "pgolin", &procedurePgolin},
    {51, "pgopen", &procedurePgopen},
    {52, "pgpage", &procedurePgpage},
    {53, "pgpanl", &procedurePgpanl},
    {54, "pgpaper", &procedurePgpap},
    {55, "pgpap", &procedurePgpap},
    {56, "pgpixl", &procedurePgpixl},
    {57, "pgpnts", &procedurePgpnts},
    {58, "pgpoint", &procedurePgpt},
    {59, "pgpoly", &procedurePgpoly},
    {60, "pgpt1", &procedurePgpt1},
    {61, "pgptext", &procedurePgptxt},
    {62, "pgpt", &procedurePgpt},
    {63, "pgptxt", &procedurePgptxt},
    {64, "pgqah", &procedurePgqah},
    {65, "pgqcf", &procedurePgqcf},
    {66, "pgqch", &procedurePgqch},
    {67, "pgqci", &procedurePgqci},
    {68, "pgqcir", &procedurePgqcir},
    {69, "pgqclp", &procedurePgqclp},
    {70, "pgqcol", &procedurePgqcol},
    {71, "pgqcr", &procedurePgqcr},
    {72, "pgqcs", &procedurePgqcs},
    {73, "pgqdt", &procedurePgqdt},
    {74, "pgqfs", &procedurePgqfs},
    {75, "pgqhs", &procedurePgqhs},
    {76, "pgqid", &procedurePgqid},
    {77, "pgqinf", &procedurePgqinf},
    {78, "pgqitf", &procedurePgqitf},
    {79, "pgqls", &procedurePgqls},
    {80, "pgqlw", &procedurePgqlw},
    {81, "pgqndt", &procedurePgqndt},
    {82, "pgqpos", &procedurePgqpos},
    {83, "pgqtbg", &procedurePgqtbg},
    {84, "pgqtxt", &procedurePgqtxt},
    {85, "pgqvp", &procedurePgqvp},
    {86, "pgqvsz", &procedurePgqvsz},
    {87, "pgqwin", &procedurePgqwin},
    {88, "pgrect", &procedurePgrect},
    {90, "pgrnge", &procedurePgrnge},
    {91, "pgsah", &procedurePgsah},
    {92, "pgsave", &procedurePgsave},
    {93, "pgunsa", &procedurePgunsa},
    {94, "pgscf", &procedurePgscf},
    {95, "pgsch", &procedurePgsch},
    {96, "pgsci", &procedurePgsci},
    {97, "pgscir", &procedurePgscir},
    {98, "pgsclp", &procedurePgsclp},
    {99, "pgscr", &procedurePgscr},
    {100, "pgscrl", &procedurePgscrl},
    {101, "pgscrn", &procedurePgscrn},
    {102, "pgsfs", &procedurePgsfs},
    {103, "pgshls", &procedurePgshls},
    {104, "pgshs", &procedurePgshs},
    {105, "pgsitf", &procedurePgsitf},
    {106, "pgslct", &procedurePgslct},
    {107, "pgsls", &procedurePgsls},
    {108, "pgslw", &procedurePgslw},
    {109, "pgstbg", &procedurePgstbg},
    {110, "pgsubp", &procedurePgsubp},
    {111, "pgsvp", &procedurePgsvp},
    {112, "pgswin", &procedurePgswin},
    {113, "pgtbox", &procedurePgtbox},
    {114, "pgtext", &procedurePgtext},
    {115, "pgtick", &procedurePgtick},
    {116, "pgupdt", &procedurePgupdt},
    {117, "pgvect", &procedurePgvect},
    {118, "pgvport", &procedurePgsvp},
    {119, "pgvsize", &procedurePgvsiz},
    {120, "pgvsiz", &procedurePgvsiz},
    {121, "pgvstand", &procedurePgvstd},
    {122, "pgvstd", &procedurePgvstd},
    {123, "pgwedg", &procedurePgwedg},
    {124, "pgwindow", &procedurePgswin},
    {125, "pgwnad", &procedurePgwnad},
    {129, "exec", &procedureExec},
    {127, "contour", &procedureContour},
    {128, "display", &procedureDisplay},
    {131, "spec3d", &procedureSpec3d},
    {134, "plot", &procedurePlot},
    {162, "ssaplot", &procedureSsaplot},
    {187, "radialplot", &procedureRadialplot},
    {200, "shade", &procedureShade},
    {164, "surface", &procedureSurface},
    {163, "brisko", &procedureDrawingKit},
    {166, "sbfint", &procedureDrawingKit},
    {167, "sbfbkg", &procedureDrawingKit},
    {168, "sbfsav", &procedureDrawingKit},
    {169, "sbfcls", &procedureDrawingKit},
    {170, "colint", &procedureDrawingKit},
    {171, "coltab", &procedureDrawingKit},
    {172, "colsrf", &procedureDrawingKit},
    {173, "sbball", &procedureDrawingKit},
    {174, "sbtbal", &procedureDrawingKit},
    {175, "sbplan", &procedureDrawingKit},
    {176, "sbplnt", &procedureDrawingKit},
    {177, "sbrod", &procedureDrawingKit},
    {178, "sbcone", &procedureDrawingKit},
    {179, "sbelip", &procedureDrawingKit},
    {180, "sbline", &procedureDrawingKit},
    {181, "sbtext", &procedureDrawingKit},
    {182, "sbsurf", &procedureDrawingKit},
    {183, "sbtsur", &procedureDrawingKit},
    {184, "sbslic", &procedureDrawingKit},
    {185, "sbcpln", &procedureDrawingKit},
    {186, "sb2srf", &procedureDrawingKit},
    {130, "sleep", &procedureSleep},
    {126, "writefits", &procedureWritefits},
    {132, "print", &procedurePrint},
    {133, "mem", &procedureMem},
    {135, "free", &procedureFree},
    {139, "centroid", &procedureCentroid},
    {140, "upper", &procedureUpper},
    {141, "lower", &procedureLower},
    {145, "norm", &procedureNorm},
    {146, "clip", &procedureClip},
    {148, "boxcar", &procedureBoxcar},
    {149, "3dmerge", &procedure3dmerge},
    {150, "3dmegacal", &procedure3dmegacal},
    {151, "3dcal", &procedure3dcal},
    {152, "3dcubin", &procedure3dcubin},
    {153, "3dexpand", &procedure3dexpand},
    {154, "flip", &procedureFlip},
    {156, "resize", &procedureResize},
    {159, "3dnorm", &procedure3dnorm},
    {188, "setfitskey", &procedureSetfitskey},
    {189, "setbitpix", &procedureSetbitpix},
    {190, "cd", &procedureCd},
    {191, "setwcs", &procedureSetwcs},
    {193, "view", &procedureView},
    {194, "limits", &procedureLimits},
    {195, "printf", &procedurePrintf},
    {196, "export", &procedureExport},
    {197, "writebmp", &procedureWritebmp},
    {198, "swapbytes", &procedureSwapbytes},
    {199, "read", &procedureRead},
    {201, "replace", &procedureReplace},
    {206, "cubemerge", &procedureCubemerge},
    {207, "setenv", &procedureSetenv},
    {208, "break", &procedureBreak},
    {209, "run", &procedureRun},
    {210, "echo", &procedureEcho},
    {211, "precess", &procedurePrecess},
    {212, "pwd", &procedurePwd},
    {213, "dir", &procedureDir},
    {214, "newbuffer", &procedureNewbuffer},
    {215, "setindexbase", &procedureSetindexbase},
    {216, "fortrannotation", &procedureFortrannotation},
    {217, "cnotation", &procedureCnotation},
    {218, "userDialog", &procedureUserDialog},
    {220, "cirrange", &procedureCirrange},
    {221, "debug", &procedureDebug},
    {222, "copyheader", &procedureCopyheader},
    {224, "setfitstype", &procedureSetfitstype},
    {138, "center", &procedureCenter},
    {143, "fft", &procedureFft},
    {144, "reass", &procedureReass},
    {160, "correl", &procedureCorrel},
    {147, "smooth", &procedureSmooth},
    {205, "cblank", &procedureCblank},
    {142, "rotate", &procedureRotate},
    {223, "swapaxes", &procedureSwapaxes},
    {137, "shift", &procedureShift},
    {155, "enlarge", &procedureEnlarge},
    {161, "rebin", &procedureRebin},
    {192, "shrink", &procedureShrink},
    {157, "wien", &procedureWien},
    {158, "lucy", &procedureLucy},
    {219, "compile", &procedureCompile},
    {136, "sao", &procedureSao},
    {165, "imexa", &procedureImexa},
    {202, "saomarkpoint", &procedureSaomarkpoint},
    {203, "saoclear", &procedureSaoclear},
    {204, "saomarklabel", &procedureSaomarklabel},
};

constexpr int procedureRowCount = 225;

const std::array<procedureBody, procedureRowCount> &bodyTable() {
    static const std::array<procedureBody, procedureRowCount> table = [] {
        std::array<procedureBody, procedureRowCount> t{};
        for (const bodyRow &r : bodyRows) t[static_cast<size_t>(r.row)] = r.body;
        return t;
    }();
    return table;
}

bool isUnimplementedPgplotRow(int row) {
    for (int r : unimplementedPgplotRows)
        if (r == row) return true;
    return false;
}

// ---- Argument nodes ---------------------------------------------------------------

bool isAssignmentNode(const parseNode *node) {
    return node && node->type == typeOpr && node->opr.oper == '=';
}

bool isVariableNode(const parseNode *node) {
    return node && node->type == typeId && node->id >= 0 && node->id < variableSlotCount();
}

bool holdsList(int32_t variable) {
    const conValue &row = variableRow(variable);
    return row.type == typeTxArr && row.txarrvalue;
}

// An element of a list variable: a subscript whose first operand names a
// variable holding a list.
bool isListElementNode(const parseNode *node) {
    return node && node->type == typeOpr && node->opr.oper == SUBSET && node->opr.nops == 2 &&
           isVariableNode(node->opr.op[0]) && holdsList(node->opr.op[0]->id);
}

// The literal index of a subscript written as [n]; false for any other form.
bool literalSubscript(const parseNode *node, int32_t *index) {
    const parseNode *range = node->opr.op[1];
    if (!range || range->type != typeRng || range->rng.nitems != 2 || range->rng.items[1])
        return false;
    const parseNode *item = range->rng.items[0];
    if (!item || item->type != typeCon || item->con.type != typeCon) return false;
    *index = item->con.lvalue;
    return true;
}

void printArgumentError(const char *name, int position, const char *what) {
    tx_output("%s: Argument %i", name, position);
    yyerror(what);
}

// ---- Write-back into list elements ---------------------------------------------------

// A payload the list no longer owns goes to its pool, so that the sweep
// after the statement frees it as it frees a replaced variable's value.
void retirePayload(const davaveType &v) { registerTempPayload(v); }

// Stores a working copy into element index of a list. The list owns its
// elements' payloads, so a new payload is copied into one of the list's own;
// the same payload changed in place is kept.
void storeListElement(davaveTypeList &list, int32_t index, const conValue &value) {
    davaveType *&slot = list[static_cast<size_t>(index)];
    if (!slot) slot = new davaveType();
    const davaveType fresh(value);
    const void *oldPayload = namedPayload(*slot);
    const void *newPayload = namedPayload(fresh);
    if (newPayload && newPayload == oldPayload) {
        *slot = fresh;
        return;
    }
    davaveType owned;
    if (newPayload) {
        if (!owned.deep_copy(fresh)) return; // the element keeps its value
    } else {
        owned = fresh;
    }
    if (oldPayload) retirePayload(*slot);
    *slot = owned;
}

// ---- The frame -----------------------------------------------------------------

// Holds the write side of the data lock around the body of an in-place
// procedure, also while an exception leaves the body.
class bodyLock {
public:
    explicit bodyLock(procedureArguments &args, bool take) : args_(args) {
        if (take) {
            dataLock().lockForWrite();
            args_.lockHeld = true;
        }
    }
    ~bodyLock() { release(); }
    void release() {
        if (!args_.lockHeld) return;
        args_.lockHeld = false;
        dataLock().unlock();
    }

private:
    procedureArguments &args_;
};

// The walk over the argument nodes that both kinds of procedure share:
// assignments are evaluated for their effect and take no position, after a
// failed argument the other nodes are skipped, and nothing beyond the
// twentieth position is taken. take(node, position) takes one argument and
// returns false when it failed. Returns the number of positions taken.
template <typename Take>
int walkArguments(parseNode *call, bool *failed, bool *tooMany, Take take) {
    int count = 0;
    for (int32_t i = 0; i < call->call.nargs; ++i) {
        parseNode *node = call->call.args[i];
        if (isAssignmentNode(node)) {
            conValue ignored{};
            executeNode(ignored, node);
            continue;
        }
        if (*failed) continue;
        if (count == procedureMaxArguments) {
            *tooMany = true;
            continue;
        }
        if (!take(node, count)) *failed = true;
        ++count;
    }
    return count;
}

// The mask of an output argument: the procedure stores a result into the
// variable named there, which need not exist before the call.
constexpr int32_t procedureOutputMask = 0x19eb;

void printTooMany(const char *name) {
    tx_output("%s: ", name);
    yyerror("Too many arguments for subroutine\n");
}

// Steps 2 and 3: evaluates the argument nodes and checks their count. The
// nodes of by-reference positions are kept for the binding.
bool collectArguments(parseNode *call, procedureArguments &args, parseNode **refNodes) {
    const builtinEntry &entry = *args.entry;
    bool failed = false;
    bool tooMany = false;
    const int count = walkArguments(call, &failed, &tooMany, [&](parseNode *node, int k) {
        if (entry.masks[k] & typeId) {
            if (!isVariableNode(node) && !isListElementNode(node)) {
                tx_output("%s: Argument %i must be a named variable\n", args.name(), k + 1);
                return false;
            }
            conValue reference{};
            reference.type = typeId;
            args.values[k] = reference;
            refNodes[k] = node;
            return true;
        }
        executeNode(args.values[k], node);
        return args.values[k].type != typeUnknown;
    });
    if (failed) return false;
    args.count = count;
    if (count < entry.minimum) {
        tx_output("%s: ", args.name());
        yyerror("Too few arguments for subroutine\n");
        return false;
    }
    if (tooMany || count > entry.maximum) {
        printTooMany(args.name());
        return false;
    }
    return true;
}

// Step 4: strings and FITS file names swap where only the other is declared.
void coerceArguments(procedureArguments &args) {
    for (int k = 0; k < args.count; ++k) {
        conValue &v = args.values[k];
        const int32_t mask = args.entry->masks[k];
        if (v.type == typeStr && !(mask & typeStr) && (mask & typeFitsFile)) {
            v.type = typeFitsFile;
            v.ffvalue = v.svalue;
        } else if (v.type == typeFitsFile && !(mask & typeFitsFile) && (mask & typeStr)) {
            v.type = typeStr;
            v.svalue = v.ffvalue;
        }
    }
}

// Step 5.5: binds a by-reference position to its variable or list element.
bool bindReference(procedureArguments &args, int k, const parseNode *node) {
    const int32_t mask = args.entry->masks[k];
    if (isVariableNode(node)) {
        args.bound[k] = node->id;
        args.values[k] = variableRow(node->id);
    } else {
        int32_t index = 0;
        if (!isListElementNode(node) || !literalSubscript(node, &index)) {
            tx_output("%s: Argument %i must be a named variable\n", args.name(), k + 1);
            return false;
        }
        const int32_t listVariable = node->opr.op[0]->id;
        davaveTypeList &list = *variableRow(listVariable).txarrvalue;
        if (index < 0 || static_cast<size_t>(index) >= list.size() || !list[index]) {
            printArgumentError(args.name(), k + 1, " is out of range");
            return false;
        }
        args.bound[k] = listVariable;
        args.element[k] = index;
        args.values[k] = list[static_cast<size_t>(index)]->toConValue();
    }
    // A variable new in this statement at an output position has no value
    // yet: the body gives it one, as a function's output argument gets.
    const bool newOutput = mask == procedureOutputMask && args.values[k].type == typeUnknown &&
                           isVariableNode(node);
    if (!(args.values[k].type & mask) && !newOutput) {
        printArgumentError(args.name(), k + 1, " is of wrong type");
        return false;
    }
    return true;
}

// Step 5: the type of every position; all wrong positions are reported.
bool checkArgumentTypes(procedureArguments &args, parseNode **refNodes) {
    bool ok = true;
    for (int k = 0; k < args.count; ++k) {
        conValue &v = args.values[k];
        const int32_t mask = args.entry->masks[k];
        if (!(v.type & mask)) {
            if (mask == typeFits && v.type == typeFitsFile) {
                if (!readFitsOperand(v)) {
                    ok = false;
                    continue;
                }
            } else {
                printArgumentError(args.name(), k + 1, " is of wrong type");
                ok = false;
                continue;
            }
        }
        if (v.type == typeCon && args.id != rowPrintf && args.id != rowSetfitskey) {
            v.dvalue = v.lvalue;
            v.type = typeDbl;
        }
        if (v.type == typeId && !bindReference(args, k, refNodes[k])) ok = false;
    }
    return ok;
}

// Step 6.
void fillNumberViews(procedureArguments &args) {
    for (int k = 0; k < args.count; ++k) {
        if (args.bound[k] >= 0) {
            args.reals[k] = 0.0;
            args.integers[k] = args.bound[k];
            continue;
        }
        conValue &v = args.values[k];
        if (v.type & typeDbl) {
            args.reals[k] = v.dvalue;
        } else {
            args.reals[k] = 0.0;
            v.dvalue = 0.0;
        }
        args.integers[k] = v.lvalue;
    }
}

// Step 8: the body inside the handler. An exception prints its text; the
// call then fails, but the write-back still follows.
bool runBody(procedureBody body, procedureArguments &args) {
    // The engine's messages name the procedure as the user called it.
    const runningBuiltinScope running(args.name());
    try {
        return body(args);
    } catch (const davaveTypeException &e) {
        tx_output("%s", e.reason());
    } catch (const std::exception &e) {
        tx_output("%s: %s\n", args.name(), e.what());
    }
    return false;
}

// Step 10: stores the working copies back under the write lock, then
// announces them with the lock released.
void writeBack(procedureArguments &args) {
    std::vector<int32_t> changed;
    {
        DataWriteLocker lock(&dataLock());
        for (int k = 0; k < args.count; ++k) {
            if (!(args.entry->masks[k] & typeId) || args.bound[k] < 0 || !args.writeBack[k])
                continue;
            const int32_t variable = args.bound[k];
            if (args.element[k] < 0) {
                variableRow(variable) = args.values[k];
            } else {
                // The body may have replaced the list; only a list still long
                // enough takes the element.
                conValue &row = variableRow(variable);
                if (row.type != typeTxArr || !row.txarrvalue ||
                    static_cast<size_t>(args.element[k]) >= row.txarrvalue->size())
                    continue;
                storeListElement(*row.txarrvalue, args.element[k], args.values[k]);
            }
            changed.push_back(variable);
        }
    }
    for (int32_t variable : changed) notifyVariableChanged(variable);
}

// ---- Compiled procedures ---------------------------------------------------------

bool callCompiled(parseNode *call) {
    const int64_t j = static_cast<int64_t>(call->call.id) - builtinProcedureCount - 1;
    if (j < 0 || static_cast<size_t>(j) >= compiledProcedures.size()) return true;
    const txString name = compiledProcedures[static_cast<size_t>(j)].name;

    davaveType compiledArgs[procedureMaxArguments];
    int32_t references[procedureMaxArguments];
    bool failed = false;
    bool tooMany = false;
    const int count = walkArguments(call, &failed, &tooMany, [&](parseNode *node, int k) {
        if (isVariableNode(node)) {
            references[k] = node->id;
            compiledArgs[k] = davaveType(variableRow(node->id));
            return true;
        }
        references[k] = -1;
        conValue v{};
        executeNode(v, node);
        compiledArgs[k] = davaveType(v);
        // The failed argument is still handed over.
        return v.type != typeUnknown;
    });
    // There is room for twenty values only.
    if (tooMany) {
        printTooMany(name.c_str());
        return false;
    }

    tx_output("Executing selfmade procedure # %i\n", static_cast<int>(j));
    bool ok = !failed;
    try {
        callCompiledProcedure(name, count, compiledArgs);
    } catch (const davaveTypeException &e) {
        tx_output("%s", e.reason());
        ok = false;
    } catch (const std::exception &e) {
        tx_output("%s: %s\n", name.c_str(), e.what());
        ok = false;
    }

    std::vector<int32_t> changed;
    {
        DataWriteLocker lock(&dataLock());
        for (int k = 0; k < count; ++k) {
            if (references[k] < 0) continue;
            variableRow(references[k]) = compiledArgs[k].toConValue();
            changed.push_back(references[k]);
        }
    }
    for (int32_t variable : changed) notifyVariableChanged(variable);
    return ok;
}

} // namespace

// ---- procedureArguments ------------------------------------------------------------

const char *procedureArguments::name() const { return entry ? entry->name.c_str() : ""; }

void procedureArguments::storeReal(int k, double x) {
    conValue &v = values[k - 1];
    v.type = typeDbl;
    v.dvalue = x;
}

void procedureArguments::storeInteger(int k, long n) {
    conValue &v = values[k - 1];
    v.type = typeCon;
    v.lvalue = static_cast<int32_t>(n);
}

void procedureArguments::storeString(int k, const txString &text) {
    conValue &v = values[k - 1];
    v.type = typeStr;
    v.svalue = newTempStringCopy(text);
}

void procedureArguments::announce(int32_t variable) {
    if (lockHeld)
        deferred.push_back(variable);
    else
        notifyVariableChanged(variable);
}

// ---- Entry points ----------------------------------------------------------------------

procedureBody procedureBodyOfRow(int row) {
    if (row < 0 || row >= procedureRowCount) return nullptr;
    return bodyTable()[static_cast<size_t>(row)];
}

bool callBuiltinProcedure(parseNode *call) {
    if (!call) return false;
    const int32_t id = call->call.id;
    if (id < 0) return true;
    if (id > builtinProcedureCount) return callCompiled(call);
    const builtinEntry *entry = builtinProcedureEntry(id);
    if (!entry) return true;
    if (builtinCallFilter && builtinCallFilter(false, entry->name.c_str())) {
        tx_output("%s: not available here\n", entry->name.c_str());
        return false;
    }

    procedureArguments args;
    args.id = id;
    args.entry = entry;
    args.optionMask = call->call.optionMask;
    parseNode *refNodes[procedureMaxArguments] = {};

    if (!collectArguments(call, args, refNodes)) return false;
    coerceArguments(args);
    if (id != rowPrint && !checkArgumentTypes(args, refNodes)) return false;
    fillNumberViews(args);

    if (isUnimplementedPgplotRow(id)) {
        tx_output("%s", args.name());
        yyerror(": pgplot subroutine not implemented.");
        return false;
    }
    const procedureBody body = procedureBodyOfRow(id);
    if (!body) {
        tx_output("Procedure %s not implemented.\n", args.name());
        return false;
    }

    bool ok;
    {
        // Taken whether or not a main window exists: uncontended it costs
        // nothing, and no reader may see an array half changed.
        bodyLock lock(args, entry->masks[0] == inPlaceArrayMask);
        ok = runBody(body, args);
        lock.release();
    }
    for (int32_t variable : args.deferred) notifyVariableChanged(variable);
    if (args.count > 0) writeBack(args);
    return ok;
}

bool isProcedureOutputPosition(int id, int position) {
    if (id < 0 || id >= builtinProcedureCount || position < 0 || position >= builtinMaxArguments)
        return false;
    const builtinEntry *entry = builtinProcedureEntry(id);
    return entry && entry->masks[position] == procedureOutputMask;
}
