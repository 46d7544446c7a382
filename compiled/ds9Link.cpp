// The ds9 link over XPA: image transfer, scaling, region markers and the
// key loops of imexa, saomark and markpos.
#include "entriesDs9.h"

#include <xpa.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "Fits.h"
#include "argumentCheckers.h"
#include "entriesConventions.h"
#include "entryResults.h"
#include "interpreterMain.h"
#include "plotRoutines.h"
#include "temporaries.h"
#include "txOutput.h"

using namespace entry;

const char *const ds9AccessPoint = "ds9";
int imexaHalfWidth = 25;

namespace {

constexpr int maxServers = 10;

const char *const noDs9Message =
    "ERROR: No ds9 is running! Please start first ds9 (at least v5.2)\n";
const char *const noImageMessage =
    "ERROR: First load a fits-file into ds9 either in ds9 itself or with sao in davave!\n";

// XPA's interface takes writable texts it does not change.
char *text(const char *s) { return const_cast<char *>(s); }

// What the servers answered to one request; XPA allocates every buffer,
// name and message, and they are freed here.
struct answers {
    char *buffers[maxServers] = {};
    size_t lengths[maxServers] = {};
    char *names[maxServers] = {};
    char *messages[maxServers] = {};
    int count = 0;

    answers() = default;
    answers(const answers &) = delete;
    answers &operator=(const answers &) = delete;
    ~answers() {
        for (int i = 0; i < maxServers; ++i) {
            std::free(buffers[i]);
            std::free(names[i]);
            std::free(messages[i]);
        }
    }
    const char *name(int i) const { return names[i] ? names[i] : ""; }
    // Prints every error message among the answers.
    void reportErrors() const {
        for (int i = 0; i < count && i < maxServers; ++i)
            if (messages[i]) tx_output("ERROR: %s (%s)\n", messages[i], name(i));
    }
};

void getRequest(const char *request, answers &a) {
    a.count = XPAGet(ds9XpaHandle, text(ds9AccessPoint), text(request), nullptr, a.buffers,
                     a.lengths, a.names, a.messages, maxServers);
}

// A set request with its data (none: a byte count of 0).
void setRequest(const std::string &request, answers &a, const void *data = nullptr,
                size_t bytes = 0) {
    a.count = XPASet(ds9XpaHandle, text(ds9AccessPoint), text(request.c_str()), nullptr,
                     static_cast<char *>(const_cast<void *>(data)), bytes, a.names, a.messages,
                     maxServers);
}

void sendIgnoringAnswers(const std::string &request) {
    answers a;
    setRequest(request, a);
}

void sendReportingErrors(const std::string &request) {
    answers a;
    setRequest(request, a);
    a.reportErrors();
}

void requireDs9() {
    if (ds9Available() < 1) throw davaveTypeException(noDs9Message);
}

void requireImage() {
    if (!ds9HasImage()) throw davaveTypeException(noImageMessage);
}

void openHandle() {
    if (ds9XpaHandle) return;
    ds9XpaHandle = XPAOpen(nullptr);
    if (!ds9XpaHandle) throw davaveTypeException("Can't open socket to image display server.");
}

std::string number(long n) { return std::to_string(n); }

std::string arrayParameters(const Fits &f, int code) {
    return "array [xdim=" + number(static_cast<long>(f.axisLength(1))) +
           ",ydim=" + number(static_cast<long>(f.axisLength(2))) + ",bitpix=" + number(code) +
           "]";
}

txint64 planeElements(const Fits &f) { return f.axisLength(1) * f.axisLength(2); }

// The first plane as stored, in the host's (little-endian) byte order.
void sendStoredImage(const Fits &f, answers &a) {
    const size_t bytes = static_cast<size_t>(planeElements(f)) * static_cast<size_t>(f.bytesPerPixel);
    setRequest(arrayParameters(f, f.bitpix), a, f.dataBuffer, f.dataBuffer ? bytes : 0);
}

// A private R4 copy of the array's values (integers through their
// scaling, complex as the modulus).
struct floatCopy {
    float *data = nullptr;
    ~floatCopy() { std::free(data); }
};

void makeFloatCopy(const Fits &f, floatCopy &copy, const char *allocationMessage,
                   const char *conversionMessage) {
    const size_t n = static_cast<size_t>(std::max<txint64>(f.elementCount, 1));
    copy.data = static_cast<float *>(std::malloc(n * sizeof(float)));
    if (!copy.data) throw davaveTypeException(allocationMessage);
    float *converted = f.elementCount > 0 ? f.floatArray() : nullptr;
    if (!converted) {
        std::free(copy.data);
        copy.data = nullptr;
        throw davaveTypeException(conversionMessage);
    }
    std::memcpy(copy.data, converted, static_cast<size_t>(f.elementCount) * sizeof(float));
    if (converted != f.r4data) std::free(converted);
}

void sendFloatImage(const Fits &f, const floatCopy &copy, answers &a) {
    setRequest(arrayParameters(f, Fits::R4), a, copy.data,
               static_cast<size_t>(planeElements(f)) * sizeof(float));
}

const Fits &arrayOf(const davaveType &v, const char *name) {
    if (!isArray(v)) wrongType(name);
    return *v.fvalue;
}

// ---- The key reply -----------------------------------------------------------------

void strip(std::string &s) {
    const char *blank = " \t\r\n\f\v";
    const size_t first = s.find_first_not_of(blank);
    if (first == std::string::npos) {
        s.clear();
        return;
    }
    s = s.substr(first, s.find_last_not_of(blank) - first + 1);
}

// ds9 reports image coordinates with fractions ("40.25 19.75") at zooms
// other than 1: the pixel is the one whose centre lies nearest.
int pixelOf(const std::string &s) {
    const double v = std::strtod(s.c_str(), nullptr);
    if (!std::isfinite(v) || v > 2147483647.0 || v < -2147483648.0) return 0;
    return static_cast<int>(std::floor(v + 0.5));
}

struct keyPress {
    std::string key;
    int x = 0;
    int y = 0;
};

// Splits an answer "<key> <x> <y>" (surrounding and repeated blanks
// allowed).
keyPress parseKeyAnswer(const std::string &answer) {
    keyPress k;
    std::string rest = answer;
    strip(rest);
    const size_t blank = rest.find(' ');
    k.key = rest.substr(0, blank);
    rest = blank == std::string::npos ? std::string() : rest.substr(blank);
    strip(rest);
    const size_t second = rest.find(' ');
    k.x = pixelOf(rest.substr(0, second));
    k.y = second == std::string::npos ? 0 : pixelOf(rest.substr(second));
    return k;
}

// An answer without text: ds9 went away while the loop waited.
struct lostConnection : std::exception {};

// A ds9 that answers every key request at once with an error cannot
// examine its image (its frame was deleted, say): after this many such
// answers in a row the loop ends as if the connection were lost, instead
// of spinning. An error after a long wait (XPA's time-out while nobody
// presses a key) does not count.
constexpr int quickErrorLimit = 20;
constexpr double quickErrorSeconds = 0.5;

// Reads keys until q; action gets every key read. The connection lost
// ends the loop quietly, with the handle dropped.
template <class Action> void keyLoop(Action action) {
    std::string key = "t";
    int quickErrors = 0;
    while (key != "q" && ds9XpaHandle) {
        try {
            const auto asked = std::chrono::steady_clock::now();
            answers a;
            getRequest("imexam key coordinate image", a);
            if (a.count > 0 && a.messages[0]) {
                tx_output("ERROR: %s (%s)\n", a.messages[0], a.name(0));
                const std::chrono::duration<double> waited = std::chrono::steady_clock::now() - asked;
                if (waited.count() >= quickErrorSeconds) quickErrors = 0;
                else if (++quickErrors >= quickErrorLimit) throw lostConnection();
                continue;
            }
            quickErrors = 0;
            if (a.count < 1 || !a.buffers[0]) throw lostConnection();
            const keyPress k = parseKeyAnswer(std::string(a.buffers[0], a.lengths[0]));
            // ds9 ending while it waits answers with an empty text.
            if (k.key.empty()) throw lostConnection();
            key = k.key;
            action(k);
        } catch (const std::exception &) {
            tx_output("Lost connection to ds9.\n");
            closeDs9Connection();
            return;
        }
    }
}

// ---- imexa's windows and cuts ----------------------------------------------------------

// The value of the 1-based pixel (x, y) of the first plane; 0 outside.
float pixelValue(const Fits &f, txint64 x, txint64 y) {
    if (x < 1 || y < 1 || x > f.axisLength(1) || y > f.axisLength(2)) return 0.0f;
    return static_cast<float>(f.valueAt((x - 1) + f.axisLength(1) * (y - 1)));
}

void examineKey(const Fits &X, const keyPress &k) {
    const int w = imexaHalfWidth;
    const txint64 x = k.x, y = k.y;
    if (k.key == "c" || k.key == "s") {
        Fits *window = newTempFits();
        const txint64 n = 2 * static_cast<txint64>(w) + 1;
        if (window->create(n, n, Fits::R4)) {
            for (txint64 j = 1; j <= n; ++j)
                for (txint64 i = 1; i <= n; ++i)
                    window->r4data[(i - 1) + n * (j - 1)] = pixelValue(X, x - w - 1 + i, y - w - 1 + j);
        }
        if (k.key == "s") {
            surfacePlot(*window, 30.0, 1);
        } else {
            Fits levels;
            if (levels.create(9, 1, Fits::R4)) {
                for (int l = 0; l < 9; ++l) levels.r4data[l] = static_cast<float>(10 * (l + 1));
                contourPlot(*window, levels);
            }
        }
    } else if (k.key == "h" || k.key == "v") {
        Fits *cut = newTempFits();
        const txint64 n = 2 * static_cast<txint64>(w) + 1;
        if (cut->create(n, 1, Fits::R4)) {
            for (txint64 i = 1; i <= n; ++i)
                cut->r4data[i - 1] = k.key == "h" ? pixelValue(X, x - w - 1 + i, y)
                                                  : pixelValue(X, x, y - w - 1 + i);
            plotVectors(nullptr, cut, 0.0, 0.0, 0, 0);
        }
    } else if (k.key == "r") {
        radialPlot(X, k.x, k.y, w, 5);
    } else if (k.key == "i") {
        if (w < X.axisLength(1) / 2) imexaHalfWidth = w + 1;
    } else if (k.key == "d") {
        if (w > 1) imexaHalfWidth = w - 1;
    }
    tx_output("%s [%d %d]\n", k.key.c_str(), k.x, k.y);
}

// ---- Label text -----------------------------------------------------------------------

// The label as the text of a ds9 text region, between the quotes that
// make ds9 take all of it as text and nothing else; false when the label
// holds a character that could end the text or the request and start a
// command of its own (the label can come from a file's header).
bool ds9RegionText(const std::string &label, std::string &quoted) {
    // ds9 reads a request as Tcl first (the braces keep everything but
    // braces and backslashes from it) and then the braces' content as
    // region syntax, where ";" and a line break end the region. Brackets
    // are Tcl's command substitution wherever ds9 hands the text on (a
    // region file read back, say).
    for (const unsigned char c : label)
        if (c < 0x20 || c == 0x7f || std::strchr("{}[]\\;", c)) return false;
    // The delimiter is one the text does not hold.
    const char quote = label.find('"') == std::string::npos    ? '"'
                       : label.find('\'') == std::string::npos ? '\''
                                                               : '\0';
    if (!quote) return false;
    quoted = quote + label + quote;
    return true;
}

} // namespace

// ---- Checks --------------------------------------------------------------------------

int ds9Available() {
    char **classes = nullptr, **names = nullptr, **methods = nullptr, **infos = nullptr;
    const int n = XPANSLookup(nullptr, text(ds9AccessPoint), text("g"), &classes, &names, &methods,
                              &infos);
    // The lists are the caller's only when something was found.
    if (n > 0) {
        for (char **list : {classes, names, methods, infos}) {
            if (!list) continue;
            for (int i = 0; i < n; ++i) std::free(list[i]);
            std::free(list);
        }
    }
    if (n < 1) closeDs9Connection();
    return n;
}

bool ds9HasImage() {
    answers a;
    getRequest("fits size", a);
    if (a.count < 1 || a.messages[0]) return false;
    // ds9 answers "0 0" without an error while its frame is empty.
    if (!a.buffers[0]) return false;
    const std::string size(a.buffers[0], a.lengths[0]);
    long width = 0, height = 0;
    return std::sscanf(size.c_str(), "%ld %ld", &width, &height) == 2 && width > 0 && height > 0;
}

// ---- Images and scaling ------------------------------------------------------------

namespace {

// Steps 1 and 2 of sao: the image and the scale function.
void sendImageAndScale(const Fits &f, const txString &option1) {
    {
        answers a;
        sendStoredImage(f, a);
    }
    sendIgnoringAnswers(option1 == "log" ? "scale log" : "scale linear");
}

} // namespace

void davaveProcedure_sao(davaveType arg0, txString option1, txString option2) {
    checkProcedureArguments(txString("sao"), arg0);
    requireDs9();
    openHandle();
    sendImageAndScale(arrayOf(arg0, "sao"), option1);
    sendReportingErrors(option2 == "zscale" ? "scale zscale" : "scale minmax");
}

void davaveProcedure_sao(davaveType arg0, davaveType arg1, davaveType arg2, txString option1,
                         txString option2) {
    checkProcedureArguments(txString("sao"), arg0, arg1, arg2);
    requireDs9();
    openHandle();
    sendImageAndScale(arrayOf(arg0, "sao"), option1);
    if (option2 == "zscale") {
        sendReportingErrors("scale zscale");
        tx_output(">>> min/max-values have been omitted, since zscale-option has been specified!\n");
        return;
    }
    const long low = truncated(numberOf(arg1)), high = truncated(numberOf(arg2));
    sendReportingErrors("scale limits " + number(low) + " " + number(high));
}

// ---- Regions -----------------------------------------------------------------------

void davaveProcedure_saoclear() {
    requireDs9();
    requireImage();
    sendReportingErrors("regions delete all");
}

void davaveProcedure_saomarkpoint(davaveType arg0, davaveType arg1, davaveType arg2,
                                  davaveType arg3) {
    checkProcedureArguments(txString("saomarkpoint"), arg0, arg1, arg2, arg3);
    requireDs9();
    requireImage();
    const long x = arg0.toInt(), y = arg1.toInt(), size = arg2.toInt(), type = arg3.toInt();
    const std::string at = number(x) + " " + number(y);
    const std::string box = number(size) + " " + number(size);
    std::string shape;
    if (type & 2) shape = "point " + at;
    if (type & 4) shape = "box " + at + " " + box;
    if (type & 32) shape = "box " + at + " " + box + " 45";
    if (type & 64) shape = "circle " + at + " " + number(size / 2);
    if (shape.empty()) {
        tx_output("This marker type is not supported anymore!");
        return;
    }
    sendReportingErrors("regions command { " + shape + " }");
}

void davaveProcedure_saomarklabel(davaveType arg0, davaveType arg1, davaveType arg2) {
    checkProcedureArguments(txString("saomarklabel"), arg0, arg1, arg2);
    const std::string label = isString(arg2) ? std::string(arg2.svalue->c_str()) : std::string();
    std::string text;
    if (!ds9RegionText(label, text))
        throw davaveTypeException(
            "saomarklabel: the text holds characters ds9 would read as commands\n");
    requireDs9();
    requireImage();
    sendReportingErrors("regions command { text " + number(arg0.toInt()) + " " +
                        number(arg1.toInt()) + " " + text + " }");
}

// ---- Key loops -----------------------------------------------------------------------

void davaveProcedure_imexa(davaveType arg0) {
    checkProcedureArguments(txString("imexa"), arg0);
    requireDs9();
    openHandle();
    const Fits &X = arrayOf(arg0, "imexa");
    floatCopy copy;
    makeFloatCopy(X, copy, "Failed allocating memory", "Failed copying memory");
    {
        answers a;
        sendFloatImage(X, copy, a);
        a.reportErrors();
    }
    keyLoop([&](const keyPress &k) { examineKey(X, k); });
}

davaveType davaveFunction_saomark() {
    requireDs9();
    requireImage();
    openHandle();
    long width = 0, height = 0;
    {
        answers a;
        getRequest("fits size", a);
        if (a.count > 0 && a.messages[0]) {
            tx_output("ERROR: %s (%s)\n", a.messages[0], a.name(0));
        } else if (a.count > 0 && a.buffers[0]) {
            std::string size(a.buffers[0], a.lengths[0]);
            strip(size);
            const size_t blank = size.find(' ');
            width = std::atol(size.substr(0, blank).c_str());
            height = blank == std::string::npos ? 0 : std::atol(size.c_str() + blank);
        }
    }
    tx_output("size: [%i, %i]\n", static_cast<int>(width), static_cast<int>(height));
    davaveType result;
    Fits *marks = newTempFits();
    if (width < 1 || height < 1 || !marks->create(width, height, Fits::R4))
        throw davaveTypeException("Failed creating return fits-array");
    result.type = typeFits;
    result.fvalue = marks;
    keyLoop([&](const keyPress &k) {
        if (k.key == "q") return;
        if (k.key == "d") {
            sendIgnoringAnswers("regions undo");
            marks->setValue(0.0, k.x, k.y, 1);
            tx_output("unmarked [%d %d]\n", k.x, k.y);
            return;
        }
        sendIgnoringAnswers("regions command { point " + number(k.x) + " " + number(k.y) + " }");
        marks->setValue(1.0, k.x, k.y, 1);
        tx_output("marked [%d %d]\n", k.x, k.y);
    });
    return result;
}

davaveType davaveFunction_markpos(davaveType X, txString option) {
    return davaveFunction_markpos(X, davaveType(0), option);
}

davaveType davaveFunction_markpos(davaveType X, davaveType radius, txString option) {
    checkFunctionArguments(txString("markpos"), X, radius);
    requireDs9();
    openHandle();
    const Fits &image = arrayOf(X, "markpos");
    const int r = isNumber(radius) ? truncated(numberOf(radius)) : 0;
    floatCopy copy;
    makeFloatCopy(image, copy, "ERROR: Failed allocating memory!", "ERROR: Failed copying memory!");
    {
        answers a;
        sendFloatImage(image, copy, a);
        a.reportErrors();
    }

    // Rows d of the keys 1 to 9 and the next row of any other key; the
    // table grows as far as the positions go.
    std::vector<float> rows;
    size_t n = 0;
    Fits work, mask;
    if (r == 0 || work.copy(image)) {
        keyLoop([&](const keyPress &k) {
            if (k.key == "q") return;
            int x = k.x, y = k.y;
            double cx = x, cy = y;
            if (r != 0) {
                if (option != "nocenter") image.findLocalMax(x, y, r);
                cx = x;
                cy = y;
                if (work.copy(image) &&
                    mask.circle(static_cast<int>(image.axisLength(1)),
                                static_cast<int>(image.axisLength(2)), static_cast<float>(x),
                                static_cast<float>(y), static_cast<float>(r)) &&
                    (work *= mask))
                    work.centroid(&cx, &cy);
            }
            tx_output("markpos: key %s at (%i, %i)\n", k.key.c_str(), x, y);
            const char first = k.key.empty() ? '\0' : k.key[0];
            size_t row;
            if (first >= '1' && first <= '9') {
                row = static_cast<size_t>(first - '0');
                n = std::max(n, row);
            } else {
                row = ++n;
            }
            if (rows.size() < 2 * n) rows.resize(2 * n, 0.0f);
            rows[2 * (row - 1)] = static_cast<float>(cx);
            rows[2 * (row - 1) + 1] = static_cast<float>(cy);
        });
    }

    Fits *positions = newTempFits();
    if (!positions->create(2, static_cast<txint64>(std::max<size_t>(n, 1)), Fits::R4))
        throw davaveTypeException("ERROR: Failed allocating memory!");
    std::copy(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(2 * n), positions->r4data);
    davaveType result;
    result.type = typeFits;
    result.fvalue = positions;
    return result;
}
