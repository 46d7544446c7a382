// The PGPLOT device router: device names, the table of open devices, file
// names, device queries and cursor routines on top of giza's cpgplot.
#include "pgplotRouter.h"

#include <cpgplot.h>

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "pgplotGaps.h"
#include "pgplotSurface.h"
#include "txOutput.h"

namespace {

// One row of the device table. A row has no number of its own, because its place in the table
// gives its type number.
struct deviceTypeInfo {
    const char *name;
    const char *description;
    bool interactive;
};

// Row i describes device type i + 1, so the order must match the type constants; both
// pgDeviceTypeName and pgDeviceTypeOfName rely on it. Names stay in capitals because the lookup
// compares them with capitalised text.
const deviceTypeInfo deviceTypes[pgDeviceTypeCount] = {
    {"GIF", "Graphics Interchange Format file, landscape orientation", false},
    {"VGIF", "Graphics Interchange Format file, portrait orientation", false},
    {"NULL", "Null device, no output", false},
    {"WINDOWS", "Plot window on the screen", true},
    {"PNG", "Portable Network Graphics file", false},
    {"TPNG", "Portable Network Graphics file, transparent background", false},
    {"PS", "PostScript file, landscape orientation", false},
    {"VPS", "PostScript file, portrait orientation", false},
    {"CPS", "Colour PostScript file, landscape orientation", false},
    {"VCPS", "Colour PostScript file, portrait orientation", false},
};

// One row of the table of open devices. Rows are copied when they enter or move within the table,
// and the copies share the surface pointer; only closeDevice finishes a surface and clears it.
struct openDevice {
    int id = 0;
    int type = pgTypeNone;
    // The file part as the user gave it (PGPLOT's default name when empty).
    std::string file;
    // The name giza writes a single page to, when it differs from file.
    std::string gizaFile;
    // Surface capture for GIF, VGIF, TPNG and WINDOWS.
    pgSurfaceDevice *surface = nullptr;
    // How many buffer starts are still unmatched. pgRouterAfterCall hands the window its picture
    // only when this is 0.
    int bufferLevel = 0;
    // The last cursor position, in world coordinates.
    float cursorX = 0.0f;
    float cursorY = 0.0f;
    int windowNumber = 0;
};

// Adding or erasing a row can move the others, so a pointer from currentDevice must not be kept
// across an open or a close.
std::vector<openDevice> devices;
// The router's own selection, where 0 means none. It can differ from giza's selection after a
// close.
int currentId = 0;
bool askFlag = false;
// Both entries stay null until pgRouterInstallWindowsDriver sets them, and a WINDOWS device is
// refused while either is missing.
pgWindowsDriverEntry windowsDriver = nullptr;
pgWindowsHandOffEntry windowsHandOff = nullptr;

// Looks the selection up afresh each time, so it gives null both when nothing is selected and when
// the selected identifier has left the table.
openDevice *currentDevice() {
    for (openDevice &d : devices)
        if (d.id == currentId) return &d;
    return nullptr;
}

std::string upperCase(const std::string &s) {
    std::string out = s;
    // The cast to unsigned char matters: toupper is undefined for negative values, which a plain
    // char can hold for characters outside ASCII.
    for (char &c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Null counts as empty text, and text of only blanks and tabs also gives an empty string, so
// callers need just one test.
std::string trimmed(const char *text) {
    std::string s = text ? text : "";
    const size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return std::string();
    const size_t b = s.find_last_not_of(" \t");
    return s.substr(a, b - a + 1);
}

bool endsWith(const std::string &s, const std::string &tail) {
    // The length is tested first, since the unsigned subtraction would wrap around for a text
    // shorter than the tail.
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

bool fileExists(const std::string &name) {
    struct stat st;
    return stat(name.c_str(), &st) == 0;
}

// The directory of a file name can take a new file.
bool directoryWritable(const std::string &file) {
    // Three cases: "a.ps" tests ".", "out/a.ps" tests "out", and "/a.ps" leaves an empty directory
    // part, which stands for the root.
    const size_t slash = file.rfind('/');
    std::string dir = slash == std::string::npos ? "." : file.substr(0, slash);
    if (dir.empty()) dir = "/";
    struct stat st;
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    return access(dir.c_str(), W_OK) == 0;
}

// On entry *length is the room in the buffer, on return the number of characters stored. With
// either pointer null nothing is written.
void copyText(const std::string &text, char *value, int *length) {
    if (!value || !length) return;
    const int room = *length;
    int n = static_cast<int>(text.size());
    if (room <= 0) {
        *length = 0;
        return;
    }
    // Longer text is cut to fit, and a terminating zero is added only if there is room for it.
    // "OPEN" in a buffer of 4 fills it with no terminator; with 5 or more the zero follows.
    // Callers must go by *length.
    if (n > room) n = room;
    std::memcpy(value, text.data(), static_cast<size_t>(n));
    if (n < room) value[n] = '\0';
    *length = n;
}

std::string loginName() {
    // The account of the effective user comes first; the USER variable serves only when the system
    // has no entry for it, and an empty name is the last resort.
    if (const struct passwd *pw = getpwuid(geteuid())) return pw->pw_name;
    const char *user = std::getenv("USER");
    return user ? user : "";
}

// Closes one device of the table (which must be selected in giza) and
// gives its file the name the user asked for.
void closeDevice(openDevice &d) {
    // The order matters. cpgclos acts on giza's selected device, so this one is selected first;
    // the surface is told before the close and finished after it. The row stays in the table, and
    // the caller must remove it.
    cpgslct(d.id);
    zzpgdeviceclosed(d.id);
    if (d.surface) pgSurfaceBeforeClose(d.surface);
    cpgclos();
    if (d.surface) {
        pgSurfaceFinish(d.surface);
        d.surface = nullptr;
    }
    // The rename waits for the close, when giza has finished the file. A user's "fig" was written
    // as "fig.ps" and now becomes "fig"; a name already ending in ".ps" needs nothing.
    if (!d.gizaFile.empty() && d.gizaFile != d.file && fileExists(d.gizaFile))
        std::rename(d.gizaFile.c_str(), d.file.c_str());
}

// At exit, file devices still open are closed, so that their last page is
// written; the screen device is left to its program.
void closeFilesAtExit() {
    for (openDevice &d : devices)
        if (d.type != pgTypeWindows) closeDevice(d);
    devices.clear();
}

// Opens giza's device for a parsed name; the new identifier or 0.
int openParsed(int type, const std::string &filePart, const std::string &typeText) {
    // The row is built locally and enters the table only after the device has really opened, so a
    // failed open leaves the table and currentId as they were.
    openDevice d;
    d.type = type;
    std::string gizaDevice;
    switch (type) {
    case pgTypeNull:
        gizaDevice = "/null";
        d.file = filePart;
        break;
    case pgTypePs:
    case pgTypeCps:
    case pgTypeVps:
    case pgTypeVcps:
        d.file = filePart.empty() ? "pgplot.ps" : filePart;
        // For the file "fig" with type PS, giza is given "fig/ps" and gizaFile becomes "fig.ps".
        // For "fig.ps" both names are equal, and closeDevice has nothing to rename.
        d.gizaFile = endsWith(d.file, ".ps") ? d.file : d.file + ".ps";
        gizaDevice = d.file + (type == pgTypePs || type == pgTypeCps ? "/ps" : "/vps");
        break;
    case pgTypePng:
    case pgTypeGif:
    case pgTypeVgif:
    case pgTypeTpng:
        // These types are drawn through the surface capture, so they are refused before anything
        // is opened if it is not active.
        if (!pgSurfaceCaptureActive()) {
            tx_output("PGPLOT: device type %s not available yet\n", pgDeviceTypeName(type));
            return 0;
        }
        d.file = filePart.empty() ? (type == pgTypeGif || type == pgTypeVgif ? "pgplot.gif" : "pgplot.png")
                                 : filePart;
        break;
    case pgTypeWindows:
        if (!windowsDriver || !windowsHandOff) {
            tx_output("PGPLOT: no screen device in this program\n");
            return 0;
        }
        if (!pgSurfaceCaptureActive()) {
            tx_output("PGPLOT: device type %s not available yet\n", pgDeviceTypeName(type));
            return 0;
        }
        d.file = filePart;
        break;
    default:
        tx_output("PGPLOT: unknown device type \"%s\"\n", typeText.c_str());
        return 0;
    }
    // Tested ahead of the open so that a bad directory gives a plain message. The null and window
    // devices are exempt, as their file part names no output file.
    if (type != pgTypeNull && type != pgTypeWindows && !directoryWritable(d.file)) {
        const std::string full = filePart + "/" + typeText;
        tx_output("PGPLOT: could not open device \"%s\"\n", full.c_str());
        return 0;
    }

    int id = 0;
    if (type == pgTypePng || type == pgTypeGif || type == pgTypeVgif || type == pgTypeTpng ||
        type == pgTypeWindows) {
        // The surface path returns its identifier through id, which stays 0 unless pgSurfaceOpen
        // sets it; the test below then covers both ways of opening.
        pgSurfaceOpenParameters p;
        p.type = type;
        p.file = d.file;
        if (type == pgTypeWindows) {
            p.windowsDriver = windowsDriver;
            p.windowsHandOff = windowsHandOff;
        }
        d.surface = pgSurfaceOpen(p, &id);
        if (d.surface) d.windowNumber = pgSurfaceWindowNumber(d.surface);
    } else {
        // Null and PostScript devices have no surface, so the one selected for an earlier device
        // is dropped before giza opens the new one.
        pgSurfaceSelected(nullptr);
        id = cpgopen(gizaDevice.c_str());
    }
    if (id <= 0) {
        const std::string full = filePart + "/" + typeText;
        tx_output("PGPLOT: could not open device \"%s\"\n", full.c_str());
        return 0;
    }
    d.id = id;
    // giza reuses the identifier of a closed device.
    devices.erase(std::remove_if(devices.begin(), devices.end(),
                                 [id](const openDevice &o) { return o.id == id; }),
                  devices.end());
    // Any old row with this identifier has just been erased, so identifiers are unique in the
    // table and the searches by id find the right row.
    devices.push_back(d);
    currentId = id;
    // /PS and /VPS are PGPLOT's monochrome PostScript devices.
    zzpgdeviceopened(id, type == pgTypePs || type == pgTypeVps);
    // giza never reads standard input: no page prompts.
    cpgask(0);
    // PGPLOT's colours 2 to 15 where giza has its own; the screen driver
    // sets its own table.
    if (type != pgTypeWindows) zzpgdefaultcolours();
    // giza's first measurement of a text on a new device (PGLEN, PGQTXT)
    // comes out too small; one measurement made here sets its text state
    // up, so that every later one is right.
    float textWidth = 0, textHeight = 0;
    cpglen(0, "x", &textWidth, &textHeight);
    // A static initialiser runs once, so the handler is registered at the first successful open
    // however many follow. As the table was constructed earlier, the handler runs before the table
    // is destroyed.
    static const bool closedAtExit = std::atexit(closeFilesAtExit) == 0;
    (void)closedAtExit;
    return id;
}

} // namespace

// ---- Device names -----------------------------------------------------------------

int pgDeviceTypeOfName(const char *name) {
    // Case and surrounding blanks are ignored. An exact name wins at once; otherwise a beginning
    // is accepted only if it fits a single type. "vg" gives VGIF, type 2, while "v" also fits VPS
    // and VCPS and gives pgTypeNone.
    const std::string wanted = upperCase(trimmed(name));
    if (wanted.empty()) return pgTypeNone;
    int found = pgTypeNone;
    int matches = 0;
    for (int i = 0; i < pgDeviceTypeCount; ++i) {
        const std::string candidate = deviceTypes[i].name;
        if (candidate == wanted) return i + 1;
        if (candidate.compare(0, wanted.size(), wanted) == 0) {
            found = i + 1;
            ++matches;
        }
    }
    return matches == 1 ? found : pgTypeNone;
}

const char *pgDeviceTypeName(int type) {
    // A number out of range gives an empty string, not null, so the result can go straight into a
    // message or a std::string.
    return type >= 1 && type <= pgDeviceTypeCount ? deviceTypes[type - 1].name : "";
}

// ---- Opening and closing -------------------------------------------------------------

int pgRouterOpen(const char *device) {
    const std::string spec = trimmed(device);
    if (spec.empty()) {
        tx_output("PGPLOT: no device given\n");
        return 0;
    }
    std::string filePart;
    std::string typeText;
    // The last slash divides file from type, since the file may hold slashes itself:
    // "out/a.ps/vps" is the file "out/a.ps" with type "vps". A path therefore needs its type
    // spelled out, as "out/a.ps" alone would ask for a type "a.ps".
    const size_t slash = spec.rfind('/');
    if (slash == std::string::npos) {
        filePart = spec;
        // Without a slash the whole text is the file name and the type comes from the environment.
        // If that is unset the type is empty and is refused below.
        const char *env = std::getenv("PGPLOT_TYPE");
        typeText = env ? trimmed(env) : std::string();
    } else {
        filePart = trimmed(spec.substr(0, slash).c_str());
        typeText = trimmed(spec.substr(slash + 1).c_str());
    }
    if (spec == "?" || filePart == "?") {
        tx_output("PGPLOT: device prompt \"?\" is not supported\n");
        return 0;
    }
    const int type = pgDeviceTypeOfName(typeText.c_str());
    if (type == pgTypeNone) {
        tx_output("PGPLOT: unknown device type \"%s\"\n", typeText.c_str());
        return 0;
    }
    return openParsed(type, filePart, typeText);
}

int pgRouterBegin(int, const char *device, int nx, int ny) {
    // Unlike pgRouterOpen this returns 1 for success, not the identifier. The page is divided only
    // when more than one panel is asked for, and a count of 0 is taken as 1.
    if (pgRouterOpen(device) <= 0) return 0;
    if (nx == 0) nx = 1;
    if (ny == 0) ny = 1;
    if (nx != 1 || ny != 1) cpgsubp(nx, ny);
    return 1;
}

void pgRouterClose() {
    openDevice *d = currentDevice();
    if (!d) return;
    closeDevice(*d);
    // The identifier is copied because d points into the table and no longer refers to this device
    // once the row is erased.
    const int id = d->id;
    devices.erase(std::remove_if(devices.begin(), devices.end(),
                                 [id](const openDevice &o) { return o.id == id; }),
                  devices.end());
    // As in PGPLOT, no device is selected after a close until PGSLCT or
    // PGOPEN selects one (giza selects another open device by itself; the
    // router refuses drawing while none is selected, so giza's choice is
    // never drawn on).
    currentId = 0;
    pgSurfaceSelected(nullptr);
}

void pgRouterEnd() {
    // closeDevice selects each device in giza itself, so the order of the rows and the current
    // selection do not matter here.
    for (openDevice &d : devices) closeDevice(d);
    devices.clear();
    currentId = 0;
    pgSurfaceSelected(nullptr);
}

// Keeps three selections in step: giza's, the router's and the surface capture's. An identifier
// not in the table changes none of them.
void pgRouterSelect(int id) {
    for (openDevice &d : devices) {
        if (d.id != id) continue;
        cpgslct(id);
        currentId = id;
        pgSurfaceSelected(d.surface);
        return;
    }
}

// Goes through the table, so an identifier without a row is reported as 0.
int pgRouterCurrentId() { return currentDevice() ? currentId : 0; }
bool pgRouterIsOpen() { return currentDevice() != nullptr; }

const char *const pgNoDeviceText = "No PGPLOT device open";

// ---- giza's messages ------------------------------------------------------------------------

namespace {

// The routine now running, for giza's messages (a fixed buffer: set on
// every call, never allocated).
char routineName[40] = "";

// giza's warnings and errors, "<giza function>: <text>", as one console
// line of the routine that caused them.
void gizaMessage(const char *source, const char *format, va_list arguments) {
    char text[512];
    // Text beyond 511 characters is cut. Line ends and blanks at the end are then removed, because
    // the output formats add their own line end.
    std::vsnprintf(text, sizeof text, format ? format : "", arguments);
    size_t n = std::strlen(text);
    while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == ' ')) text[--n] = '\0';
    const char *routine = routineName[0] ? routineName : "PGPLOT";
    if (source && *source)
        tx_output("%s: %s: %s\n", routine, source, text);
    else
        tx_output("%s: %s\n", routine, text);
}

} // namespace

// giza reports through these two routines of its own (called through the
// dynamic linker, and so found here first, as cairo's calls are by the
// surface capture); their text would otherwise reach standard error only,
// which the window's console never shows.
extern "C" {
void _giza_warning(const char *source, const char *format, ...) {
    va_list arguments;
    va_start(arguments, format);
    gizaMessage(source, format, arguments);
    va_end(arguments);
}
void _giza_error(const char *source, const char *format, ...) {
    va_list arguments;
    va_start(arguments, format);
    gizaMessage(source, format, arguments);
    va_end(arguments);
}
}

void pgRouterRoutine(const char *name) {
    // Longer names are cut to 39 characters and still terminated. Null clears the name, and
    // messages then begin with "PGPLOT".
    std::snprintf(routineName, sizeof routineName, "%s", name ? name : "");
}

// The name is recorded before the test, so it is also in place for giza's messages during the
// drawing that follows a true result.
bool pgRouterRequireDevice(const char *routine) {
    pgRouterRoutine(routine);
    if (currentDevice()) return true;
    tx_output("%s: %s\n", routine, pgNoDeviceText);
    return false;
}
int pgRouterCurrentType() {
    const openDevice *d = currentDevice();
    return d ? d->type : pgTypeNone;
}

// ---- Queries --------------------------------------------------------------------------

void pgRouterQueryInfo(const char *item, char *value, int *length) {
    // STATE, USER, VERSION and NOW are answered even with no device selected. Everything else then
    // gives "?", which is why that test stands in the middle of the chain.
    const std::string key = upperCase(trimmed(item));
    const openDevice *d = currentDevice();
    std::string answer;
    if (key == "STATE") {
        answer = d ? "OPEN" : "CLOSED";
    } else if (key == "USER") {
        answer = loginName();
    } else if (key == "VERSION" || key == "NOW") {
        char buffer[256] = {0};
        int n = sizeof(buffer);
        if (key == "VERSION") {
            cpgqinf("VERSION", buffer, &n);
            // The returned length is held within 0 to 255 so that assign cannot read outside the
            // buffer, whatever length comes back.
            answer.assign(buffer, static_cast<size_t>(std::max(0, std::min(n, 255))));
        } else {
            char text[64];
            const time_t now = time(nullptr);
            struct tm t;
            localtime_r(&now, &t);
            // A fixed table keeps the month names in English under any locale, which strftime
            // would not. tm_mon counts from 0 and so serves as the index.
            static const char *const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
            std::snprintf(text, sizeof(text), "%02d-%s-%04d %02d:%02d", t.tm_mday,
                          months[t.tm_mon], t.tm_year + 1900, t.tm_hour, t.tm_min);
            answer = text;
        }
    } else if (!d) {
        answer = "?";
    } else if (key == "TYPE") {
        answer = pgDeviceTypeName(d->type);
    } else if (key == "DEV/TYPE") {
        // Built from the stored file name, with the default already filled in: a device opened as
        // "/ps" answers "pgplot.ps/PS".
        answer = d->file + "/" + pgDeviceTypeName(d->type);
    } else if (key == "FILE" || key == "DEVICE") {
        answer = d->file;
    } else if (key == "HARDCOPY") {
        answer = d->type == pgTypeNull || d->type == pgTypeWindows ? "NO" : "YES";
    } else if (key == "TERMINAL") {
        answer = "NO";
    } else if (key == "CURSOR") {
        answer = d->type == pgTypeWindows ? "YES" : "NO";
    } else {
        // Items the router does not know go to giza in capitals, and an empty answer is turned
        // into "?".
        char buffer[256] = {0};
        int n = sizeof(buffer);
        cpgqinf(key.c_str(), buffer, &n);
        n = std::max(0, std::min(n, 255));
        answer.assign(buffer, static_cast<size_t>(n));
        if (answer.empty()) answer = "?";
    }
    copyText(answer, value, length);
}

void pgRouterDeviceTypeCount(int *n) {
    if (n) *n = pgDeviceTypeCount;
}

void pgRouterDeviceType(int n, char *type, int *typeLength, char *description,
                        int *descriptionLength, int *interactive) {
    // Types count from 1. Outside the range only the lengths and the flag are set to 0; the text
    // buffers are left alone, so callers must look at the lengths.
    if (n < 1 || n > pgDeviceTypeCount) {
        if (typeLength) *typeLength = 0;
        if (descriptionLength) *descriptionLength = 0;
        if (interactive) *interactive = 0;
        return;
    }
    const deviceTypeInfo &t = deviceTypes[n - 1];
    copyText(std::string("/") + t.name, type, typeLength);
    copyText(t.description, description, descriptionLength);
    if (interactive) *interactive = t.interactive ? 1 : 0;
}

void pgRouterListDevices() {
    tx_output("Device types available:\n");
    for (int i = 0; i < pgDeviceTypeCount; ++i)
        tx_output("/%-8s (%s)\n", deviceTypes[i].name, deviceTypes[i].description);
}

void pgRouterAsk(int flag) { askFlag = flag != 0; }

void pgRouterQueryColourRange(int *low, int *high) {
    // A window takes its colour range from its surface, the others from giza.
    const openDevice *d = currentDevice();
    if (d && d->type == pgTypeWindows && d->surface) {
        pgSurfaceColourRange(d->surface, low, high);
        return;
    }
    cpgqcol(low, high);
}

// ---- Pages and buffering -----------------------------------------------------------------

void pgRouterPage() {
    openDevice *d = currentDevice();
    // A device with a surface turns its page there, in place of the direct call to cpgpage.
    if (d && d->surface) {
        pgSurfacePage(d->surface);
        return;
    }
    cpgpage();
}

void pgRouterEnv(float xmin, float xmax, float ymin, float ymax, int just, int axis) {
    openDevice *d = currentDevice();
    // cpgenv starts a new page inside giza, past pgRouterPage, so the surface is told before and
    // after it.
    if (d && d->surface) pgSurfaceBeforeEnv(d->surface);
    cpgenv(xmin, xmax, ymin, ymax, just, axis);
    if (d && d->surface) pgSurfaceAfterEnv(d->surface);
}

void pgRouterBeginBuffer() {
    // The level is counted here as well as in giza, because the hand-off of the window's picture
    // depends on it.
    if (openDevice *d = currentDevice()) ++d->bufferLevel;
    cpgbbuf();
}

void pgRouterEndBuffer() {
    // An end without a begin leaves the level at 0; a negative level would never equal 0 in
    // pgRouterAfterCall and would hold back the picture.
    if (openDevice *d = currentDevice())
        if (d->bufferLevel > 0) --d->bufferLevel;
    cpgebuf();
}

void pgRouterUpdate() {
    // giza's pending drawing is flushed before the picture is handed over. Unlike
    // pgRouterAfterCall, this happens at any buffer level.
    cpgupdt();
    openDevice *d = currentDevice();
    if (d && d->surface) pgSurfaceHandOff(d->surface);
}

void pgRouterAfterCall() {
    // Meant to follow each drawing call. After two buffer starts and one end the level is 1, so
    // the picture is still held back until the second end or an explicit update.
    openDevice *d = currentDevice();
    if (d && d->surface && d->type == pgTypeWindows && d->bufferLevel == 0)
        pgSurfaceHandOff(d->surface);
}

// ---- Cursor ---------------------------------------------------------------------------------

int pgRouterBand(int mode, int posn, float xref, float yref, float *x, float *y, char *ch) {
    // Returns 0, with x, y and ch untouched, when there is no window or the reading fails. With
    // posn set the cursor starts at the caller's *x and *y, which must then hold values; otherwise
    // it starts where the last reading ended.
    openDevice *d = currentDevice();
    if (!d || d->type != pgTypeWindows || !d->surface) return 0;
    float sx = posn ? *x : d->cursorX;
    float sy = posn ? *y : d->cursorY;
    char key = 0;
    float rx = sx, ry = sy;
    if (!pgSurfaceReadCursor(d->surface, mode, xref, yref, sx, sy, &rx, &ry, &key)) return 0;
    *x = rx;
    *y = ry;
    if (ch) *ch = key;
    d->cursorX = rx;
    d->cursorY = ry;
    return 1;
}

int pgRouterCursor(float *x, float *y, char *ch) {
    // Always passes posn as 1, so the caller's x and y are the starting position as well as the
    // result.
    return pgRouterBand(0, 1, 0.0f, 0.0f, x, y, ch);
}

namespace {

// The same condition as in pgRouterBand, tested up front so that the three editing routines draw
// nothing and leave *npt alone on other devices.
bool interactiveDevice() {
    const openDevice *d = currentDevice();
    return d && d->type == pgTypeWindows && d->surface;
}

} // namespace

// PGLCUR: A adds a point (drawn as a growing polyline), D deletes the last
// one, X ends; any other key ends as well when it is not a plain letter of
// the three. Points beyond maxpt are refused.
void pgRouterLineCursor(int maxpt, int *npt, float *x, float *y) {
    if (!npt || !interactiveDevice()) return;
    // Holds the count within the arrays, which must have room for maxpt points: 12 points with
    // maxpt 10 become 10, and a negative count becomes 0.
    int n = std::max(0, std::min(*npt, maxpt));
    float cx = n > 0 ? x[n - 1] : 0.0f, cy = n > 0 ? y[n - 1] : 0.0f;
    if (n > 0) {
        float wx1, wx2, wy1, wy2;
        cpgqwin(&wx1, &wx2, &wy1, &wy2);
        cx = x[n - 1];
        cy = y[n - 1];
    } else {
        float wx1, wx2, wy1, wy2;
        cpgqwin(&wx1, &wx2, &wy1, &wy2);
        // With no points yet the cursor starts in the middle of the window; a range of 0 to 10
        // gives 5.
        cx = 0.5f * (wx1 + wx2);
        cy = 0.5f * (wy1 + wy2);
    }
    if (n > 1) cpgline(n, x, y);
    for (;;) {
        char key = 0;
        // Once there is a point, the band is anchored at the last one, which shows the segment
        // about to be added. Before that a plain cursor is used.
        const int mode = n > 0 ? 1 : 0;
        const float rx = n > 0 ? x[n - 1] : cx, ry = n > 0 ? y[n - 1] : cy;
        // A failed reading ends the loop like X, and the points gathered so far are still
        // returned.
        if (!pgRouterBand(mode, 1, rx, ry, &cx, &cy, &key)) break;
        const char k = static_cast<char>(std::toupper(static_cast<unsigned char>(key)));
        if (k == 'A') {
            // When the arrays are full the loop goes on, so that D and X still work.
            if (n >= maxpt) continue;
            x[n] = cx;
            y[n] = cy;
            ++n;
            // A segment needs two points, so the first one is shown by a marker instead.
            if (n > 1) {
                cpgmove(x[n - 2], y[n - 2]);
                cpgdraw(x[n - 1], y[n - 1]);
            } else {
                cpgpt1(x[0], y[0], 1);
            }
            // Hands the window the new drawing before the next reading waits for a key, unless the
            // caller is buffering.
            pgRouterAfterCall();
        } else if (k == 'D') {
            if (n > 0) --n;
        } else if (k == 'X') {
            break;
        }
    }
    *npt = n;
}

// PGOLIN: as PGLCUR, each point marked with the symbol.
void pgRouterOutlineCursor(int maxpt, int *npt, float *x, float *y, int symbol) {
    if (!npt || !interactiveDevice()) return;
    int n = std::max(0, std::min(*npt, maxpt));
    float wx1, wx2, wy1, wy2;
    cpgqwin(&wx1, &wx2, &wy1, &wy2);
    // Starts at the last point, or in the middle of the window when the list is empty.
    float cx = n > 0 ? x[n - 1] : 0.5f * (wx1 + wx2);
    float cy = n > 0 ? y[n - 1] : 0.5f * (wy1 + wy2);
    if (n > 0) cpgpt(n, x, y, symbol);
    for (;;) {
        char key = 0;
        const int mode = n > 0 ? 1 : 0;
        const float rx = n > 0 ? x[n - 1] : cx, ry = n > 0 ? y[n - 1] : cy;
        if (!pgRouterBand(mode, 1, rx, ry, &cx, &cy, &key)) break;
        const char k = static_cast<char>(std::toupper(static_cast<unsigned char>(key)));
        if (k == 'A') {
            if (n >= maxpt) continue;
            x[n] = cx;
            y[n] = cy;
            ++n;
            cpgpt1(cx, cy, symbol);
            pgRouterAfterCall();
        } else if (k == 'D') {
            if (n > 0) --n;
        } else if (k == 'X') {
            break;
        }
    }
    *npt = n;
}

// PGNCUR: the points kept in increasing x; D deletes the point nearest to
// the cursor.
void pgRouterPointCursor(int maxpt, int *npt, float *x, float *y, int symbol) {
    if (!npt || !interactiveDevice()) return;
    int n = std::max(0, std::min(*npt, maxpt));
    float wx1, wx2, wy1, wy2;
    cpgqwin(&wx1, &wx2, &wy1, &wy2);
    // Starts in the middle of the window even when points exist, since a new point may belong
    // anywhere in the list.
    float cx = 0.5f * (wx1 + wx2), cy = 0.5f * (wy1 + wy2);
    if (n > 0) cpgpt(n, x, y, symbol);
    for (;;) {
        char key = 0;
        if (!pgRouterBand(0, 1, 0.0f, 0.0f, &cx, &cy, &key)) break;
        const char k = static_cast<char>(std::toupper(static_cast<unsigned char>(key)));
        if (k == 'A') {
            if (n >= maxpt) continue;
            // Larger values move up one place from the end, so nothing is overwritten. With x of
            // 1, 3, 5 and a new 3, only the 5 moves and the new point lands at index 2, after its
            // equal. The points passed in must already be in increasing x.
            int at = n;
            while (at > 0 && x[at - 1] > cx) {
                x[at] = x[at - 1];
                y[at] = y[at - 1];
                --at;
            }
            x[at] = cx;
            y[at] = cy;
            ++n;
            cpgpt1(cx, cy, symbol);
            pgRouterAfterCall();
        } else if (k == 'D') {
            if (n == 0) continue;
            // Nearest in device terms: distances scaled by the window size.
            const float sx = wx2 != wx1 ? 1.0f / (wx2 - wx1) : 1.0f;
            // A window of zero height or width uses the factor 1 to avoid dividing by zero.
            const float sy = wy2 != wy1 ? 1.0f / (wy2 - wy1) : 1.0f;
            int best = 0;
            float bestDistance = -1.0f;
            for (int i = 0; i < n; ++i) {
                // In a window 100 wide and 1 high, a point 10 away in x scores 0.01 and one 0.5
                // away in y scores 0.25, so the first is nearer. Squares suffice for comparing,
                // and the sign of a reversed axis drops out.
                const float dx = (x[i] - cx) * sx, dy = (y[i] - cy) * sy;
                const float dist = dx * dx + dy * dy;
                // The negative start value makes the first point the best so far; of equal
                // distances the earlier point is kept.
                if (bestDistance < 0 || dist < bestDistance) {
                    bestDistance = dist;
                    best = i;
                }
            }
            // Closing the gap from the left keeps the increasing order.
            for (int i = best; i + 1 < n; ++i) {
                x[i] = x[i + 1];
                y[i] = y[i + 1];
            }
            --n;
        } else if (k == 'X') {
            break;
        }
    }
    *npt = n;
}

// ---- The on-screen device --------------------------------------------------------------------

void pgRouterInstallWindowsDriver(pgWindowsDriverEntry driver, pgWindowsHandOffEntry handOff) {
    // Must run before a WINDOWS device is opened. The entries are passed on at that moment, so a
    // later call affects only later opens.
    windowsDriver = driver;
    windowsHandOff = handOff;
}
