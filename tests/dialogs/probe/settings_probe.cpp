// Test probe of the settings object: sets fields from its arguments, prints
// every field as a key=value line and exits; the settings are saved after
// main returns, like the program does.
//
// Arguments, in order: "exe=PATH" sets executablePath, "defaultHelpPath"
// prints "defaultHelpPath=" and its result, "KEY=VALUE" sets that field.
#include <cstdio>
#include <cstring>

#include <QString>

#include "ZenSettings.h"

namespace {

// The overloads choose the format by the field's type. Without the bool one, a flag would promote
// to int and print as 1 or 0.
void print(const char *key, int v) { std::printf("%s=%d\n", key, v); }
void print(const char *key, bool v) { std::printf("%s=%s\n", key, v ? "true" : "false"); }
void print(const char *key, const QString &v) {
    // The temporary byte array lives until printf returns, which keeps the pointer valid.
    std::printf("%s=%s\n", key, v.toUtf8().constData());
}

// Returns false only for an unknown key. A bad value is not refused: "width=abc" stores 0, and a
// flag is true only for the exact text "true".
bool set(const QString &key, const QString &value) {
    const bool flag = value == QLatin1String("true");
    const int number = value.toInt();
// The macro makes the key text from the member's own name, so the two cannot differ. The return
// ends the search at the first match.
#define ZZ_INT(f) if (key == QLatin1String(#f)) { settings.f = number; return true; }
#define ZZ_BOOL(f) if (key == QLatin1String(#f)) { settings.f = flag; return true; }
#define ZZ_STR(f) if (key == QLatin1String(#f)) { settings.f = value; return true; }
    ZZ_INT(defaultLimits) ZZ_INT(defaultZoom) ZZ_INT(viewingtools) ZZ_INT(davave)
    ZZ_INT(xorigin) ZZ_INT(yorigin) ZZ_INT(width) ZZ_INT(height) ZZ_INT(wiregridheight)
    ZZ_INT(wiregridwidth) ZZ_BOOL(maximized) ZZ_INT(plotstyle) ZZ_STR(textfont)
    ZZ_INT(textsize) ZZ_STR(helppath) ZZ_STR(openpath) ZZ_STR(savepath)
    ZZ_BOOL(linux_start_home) ZZ_BOOL(loadAllExt)
#undef ZZ_INT
#undef ZZ_BOOL
#undef ZZ_STR
    return false;
}

} // namespace

int main(int argc, char **argv) {
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromUtf8(argv[i]);
        // Tested before the search for '=', since this argument has none and would be refused. It
        // prints at once, so only assignments to its left have taken effect.
        if (arg == QLatin1String("defaultHelpPath")) {
            print("defaultHelpPath", defaultHelpPath());
            continue;
        }
        // Only the first '=' splits: "helppath=/a=b" gives the key helppath and the value /a=b.
        const int eq = arg.indexOf(QLatin1Char('='));
        if (eq < 0) {
            std::fprintf(stderr, "settings_probe: bad argument %s\n", argv[i]);
            return 2;
        }
        const QString key = arg.left(eq), value = arg.mid(eq + 1);
        // This key goes to a global outside the settings object, so it is handled before set,
        // which would reject it.
        if (key == QLatin1String("exe")) {
            executablePath = value;
        } else if (!set(key, value)) {
            std::fprintf(stderr, "settings_probe: unknown field %s\n", argv[i]);
            return 2;
        }
    }
    // The fields are listed after all arguments are applied; a bad argument returns 2 before this
    // point and lists none.
    const ZenSettings &s = settings;
    print("defaultLimits", s.defaultLimits);
    print("defaultZoom", s.defaultZoom);
    print("viewingtools", s.viewingtools);
    print("davave", s.davave);
    print("xorigin", s.xorigin);
    print("yorigin", s.yorigin);
    print("width", s.width);
    print("height", s.height);
    print("wiregridheight", s.wiregridheight);
    print("wiregridwidth", s.wiregridwidth);
    print("maximized", s.maximized);
    print("plotstyle", s.plotstyle);
    print("textfont", s.textfont);
    print("textsize", s.textsize);
    print("helppath", s.helppath);
    print("openpath", s.openpath);
    print("savepath", s.savepath);
    print("linux_start_home", s.linux_start_home);
    print("loadAllExt", s.loadAllExt);
    // Puts the listing out before the work that follows main begins.
    std::fflush(stdout);
    return 0;
}
