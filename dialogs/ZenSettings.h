#pragma once
// The program's preferences and remembered window geometry and folders.
//
// One process-wide object, `settings`, is built before main (defaults, then
// the per-user settings store is read) and destroyed after main has
// returned, which writes the store back. Nothing is written while the
// program runs. The GUI reads and writes the public fields directly, on the
// GUI thread; there are no accessors and no change signal.
#include <QString>

class ZenSettings {
public:
    ZenSettings();
    ~ZenSettings();

    // Reads every key; an absent key keeps the field's current value.
    void load();
    // Writes every field under its key.
    void save() const;

    int defaultLimits = 0;    // display: scale-limits method of new buffers
    int defaultZoom = 5;      // display: entry of the preferences' initial zoom
    int viewingtools = 1;     // gui: 0 hides the viewing tools
    int davave = 1;           // gui: 0 hides the console
    int xorigin = 50;         // gui: window position when last not maximised
    int yorigin = 100;        // gui
    int width = 800;          // gui: window size when last not maximised
    int height = 500;         // gui
    int wiregridheight = 50;  // display: stored and restored only
    int wiregridwidth = 50;   // display: stored and restored only
    bool maximized = false;   // gui: the window was maximised when last resized
    int plotstyle = 0;        // display: 0 lines, 1 histogram
    QString textfont = QStringLiteral("Courier"); // gui: console, editor, header font
    int textsize = 12;        // gui: their point size
    QString helppath;         // gui: documentation folder or address, ends in "/"
    QString openpath;         // gui: start folder of open dialogs
    QString savepath;         // gui: start folder of save dialogs
    bool linux_start_home = false; // gui: stored and restored only
    bool loadAllExt = false;       // gui: stored and restored only
    // False in programs that only read the settings (davave-console): the
    // store is then left as it is at exit.
    bool saveAtExit = true;
};

// The full path of the running executable; main sets it.
extern QString executablePath;
// The one settings object.
extern ZenSettings settings;

// The organisation under which the settings store lives
// ($XDG_CONFIG_HOME/Zizuziv/zizuziv.conf on Linux).
extern const char *const settingsOrganisation;
// The documentation location used when none lies beside the executable or
// in the system's documentation folder; ends in "/".
extern const char *const fallbackHelpPath;

// Where the documentation lies, ending in "/": "doc/" beside the executable
// (the part of executablePath before its last "zizuziv", any case, or the
// whole path), else /usr/share/doc/davave/, else fallbackHelpPath.
QString defaultHelpPath();
