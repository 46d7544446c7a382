// Help requests and the variable listing.
#include <QString>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "Fits.h"
#include "builtinRegistry.h"
#include "compiledEntry.h"
#include "davaveType.h"
#include "davave_thread.h"
#include "definitionStore.h"
#include "procedureDispatcher.h"
#include "temporaries.h"
#include "txNumeric.h"
#include "txOutput.h"
#include "txStringList.h"
#include "variables.h"

namespace {

// The attribute has the compiler check the arguments against the format: the format is parameter 1
// and the values start at parameter 2. A new call must therefore match its conversions, which is
// why the callers cast to long for %li.
std::string formatted(const char *format, ...) __attribute__((format(printf, 1, 2)));
std::string formatted(const char *format, ...) {
    char buffer[256];
    va_list ap;
    va_start(ap, format);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, ap);
    va_end(ap);
    // vsnprintf returns the length the full text would have had, not what it stored, so the length
    // is capped at the 255 characters that fit before the terminator. A text of 300 characters
    // comes back as its first 255, and an encoding error (negative) as an empty string.
    if (n <= 0) return std::string();
    return std::string(buffer,
                       static_cast<size_t>(std::min(n, static_cast<int>(sizeof buffer) - 1)));
}

std::string complexText(const txComplex *z) {
    if (!z) return std::string();
    txString *text = newTempStringFromComplex(*z);
    // The text is copied before the temporary is released, because the result must outlive it. A
    // null pointer has already returned an empty string.
    std::string result = *text;
    freeTempString(text);
    return result;
}

// What the help statement tells about one variable, after "variable NAME\t".
std::string describeValue(const conValue &v) {
    switch (v.type) {
    case typeCon:
        return formatted("integer\t= %li", static_cast<long>(v.lvalue));
    case typeDbl:
        return formatted("double\t= %6g", v.dvalue);
    case typeStr:
        // The string is appended directly instead of going through formatted(), whose buffer would
        // cut a long value at 255 characters.
        return "string\t= " + std::string(v.svalue ? v.svalue->c_str() : "");
    case typeCom:
        return "complex\t= " + complexText(v.cvalue);
    case typeFits: {
        std::string text = "fits\t = ";
        if (!v.fvalue) return text;
        const Fits &f = *v.fvalue;
        // naxis[0] holds the number of axes and the lengths start at naxis[1]. The third length is
        // given for exactly three axes.
        if (f.naxis[0] == 3)
            text += formatted("%li x %li x %li, %li bytes", static_cast<long>(f.naxis[1]),
                              static_cast<long>(f.naxis[2]), static_cast<long>(f.naxis[3]),
                              static_cast<long>(f.allocatedBytes));
        else
            text += formatted("%li x %li, %li bytes", static_cast<long>(f.naxis[1]),
                              static_cast<long>(f.naxis[2]), static_cast<long>(f.allocatedBytes));
        return text;
    }
    default:
        return "unknown type";
    }
}

// Parameter names separated by blanks, listed with commas.
txString parameterList(const txString &parameters) {
    // Works on a copy, so the stored definition keeps its blanks. "a b c" becomes "a,b,c"; each
    // blank is replaced singly, so two in a row give two commas.
    txString list = parameters;
    for (char &c : list)
        if (c == ' ') c = ',';
    return list;
}

// Prints one variable for the full listing. The layout differs from describeValue: the name comes
// first, doubles use %f instead of %6g, and arrays of one axis, string arrays and lists have forms
// of their own.
void listVariable(const txString &name, const conValue &v) {
    const char *n = name.c_str();
    switch (v.type) {
    case typeCon:
        tx_output("%s:\tinteger\t= %li\n", n, static_cast<long>(v.lvalue));
        break;
    case typeDbl:
        tx_output("%s:\tdouble\t= %f\n", n, v.dvalue);
        break;
    case typeStr:
        tx_output("%s:\tstring\t= %s\n", n, v.svalue ? v.svalue->c_str() : "");
        break;
    case typeCom:
        tx_output("%s:\tcomplex\t= %s\n", n, complexText(v.cvalue).c_str());
        break;
    case typeFits: {
        // An array variable without an array gets no line at all here, while describeValue still
        // returns its label.
        if (!v.fvalue) break;
        const Fits &f = *v.fvalue;
        const long n1 = static_cast<long>(f.naxis[1]);
        const long n2 = static_cast<long>(f.naxis[2]);
        const long n3 = static_cast<long>(f.naxis[3]);
        const long bytes = static_cast<long>(f.allocatedBytes);
        if (f.naxis[0] == 1)
            tx_output("%s:\tfits\t= %li, %li bytes\n", n, n1, bytes);
        else if (f.naxis[0] == 2)
            tx_output("%s:\tfits\t= %li x %li, %li bytes\n", n, n1, n2, bytes);
        else
            tx_output("%s:\tfits\t= %li x %li x %li, %li bytes\n", n, n1, n2, n3, bytes);
        break;
    }
    case typeStrarr:
        tx_output("%s:\tstring array with %li elements\n", n,
                  static_cast<long>(v.arrvalue ? v.arrvalue->count() : 0));
        break;
    case typeTxArr:
        tx_output("%s:\tList with %i elements\n", n,
                  v.txarrvalue ? static_cast<int>(v.txarrvalue->size()) : 0);
        break;
    default:
        tx_output("%s:\tunknown type\n", n);
        break;
    }
}

} // namespace

void showHelp(const char *topic) {
    const txString text = topic ? topic : "";
    // An empty topic and these three words go to the viewer unchanged and end the request, so a
    // variable called "functions" is not described by this route.
    if (text.empty() || text == "functions" || text == "procedures" || text == "pgplot") {
        emitHelpRequest(QString::fromStdString(text));
        return;
    }
    bool found = false;
    // The two lookups report an unknown name differently, 0 for functions and noProcedureId for
    // procedures. A name known as both gets the function page only.
    if (lookupFunctionId(text.c_str()) != 0) {
        emitHelpRequest(QString::fromStdString("function_" + text + ".html"));
        found = true;
    } else if (lookupProcedureId(text.c_str()) != noProcedureId) {
        emitHelpRequest(QString::fromStdString("procedure_" + text + ".html"));
        found = true;
    }
    // The printf conversions of doubles follow the C locale in force, so this object has to live
    // until the loop below has finished.
    CNumericLocaleScope numbers;
    const int32_t count = variableSlotCount();
    for (int32_t i = 0; i < count; ++i) {
        // The search does not stop at a match, and it also runs after a help page was requested. A
        // name that is both a built-in and a variable therefore gets its page and its line.
        if (variableName(i).empty() || variableName(i) != text) continue;
        // One console line per variable.
        const std::string line = "variable " + text + "\t" + describeValue(variableRow(i));
        // The line is passed as an argument, not as the format, so a percent sign inside a string
        // value is printed as it stands.
        tx_print("%s", line.c_str());
        found = true;
    }
    if (!found) tx_output("No help available for %s\n", text.c_str());
}

void listVariables() {
    CNumericLocaleScope numbers;
    const int32_t count = variableSlotCount();
    for (int32_t i = 0; i < count; ++i) {
        const txString &name = variableName(i);
        // Slots without a name are passed over, so fewer lines than variableSlotCount() may
        // appear.
        if (!name.empty()) listVariable(name, variableRow(i));
    }

    tx_output("\nUser defined functions:\n");
    const userDefinitionStore &store = definitionStore;
    // Names and parameters are parallel arrays sharing the index i. Entries with an empty name are
    // skipped, never closed up, so the pairing holds.
    for (txint64 i = 0; i < store.functionNames.count(); ++i) {
        if (store.functionNames[i].empty()) continue;
        // The parameter array may be shorter than the name array; a function beyond its end is
        // listed as "name()".
        const txString parameters =
            i < store.functionParameters.count() ? store.functionParameters[i] : txString();
        tx_output("%s(%s)\n", store.functionNames[i].c_str(), parameterList(parameters).c_str());
    }
    tx_output("\nUser defined procedures:\n");
    for (txint64 i = 0; i < store.procedureNames.count(); ++i) {
        if (store.procedureNames[i].empty()) continue;
        const txString parameters =
            i < store.procedureParameters.count() ? store.procedureParameters[i] : txString();
        // Procedures are listed without parentheses, as "name a,b".
        tx_output("%s %s\n", store.procedureNames[i].c_str(), parameterList(parameters).c_str());
    }
    tx_output("\nCompiled functions:\n");
    for (const compiledEntry &e : compiledFunctions) tx_output("%s\n", e.declaration.c_str());
    tx_output("\nCompiled procedures:\n");
    for (const compiledEntry &e : compiledProcedures) tx_output("%s\n", e.declaration.c_str());
    tx_output("\n");
}
