/*
 * Fills the preference fields from the per-user store when the global object is constructed and
 * writes them back when it is destroyed. Both directions open a QSettings store with the same
 * scope, organisation and application name and split the keys into the groups "display" and "gui",
 * so a new field needs a line in load() and one in save() under the same group and key.
 * defaultHelpPath() stands apart from that cycle: it works from executablePath, which has to be
 * set before the call, and tests which documentation folder is present.
 */
#include "ZenSettings.h"

#include <QDir>
#include <QFile>
#include <QSettings>

// executablePath is defined before settings in this one unit, so it is
// constructed first and destroyed last: the settings are saved while it
// still exists.
QString executablePath;
ZenSettings settings;

// A pointer to a literal is set before any constructor runs, so load(), called while `settings`
// above is being built, can already use it.
const char *const settingsOrganisation = "Zizuziv";
const char *const fallbackHelpPath = ZZ_INSTALLED_HELP_PATH;

namespace {

const char *const applicationName = "zizuziv";

QString homeFolder() { return QDir::toNativeSeparators(QDir::homePath()); }

} // namespace

// The field initialisers of the class run first, which lets load() take them as fallbacks.
ZenSettings::ZenSettings() { load(); }

ZenSettings::~ZenSettings() {
    if (saveAtExit) save();
}

void ZenSettings::load() {
    QSettings store(QSettings::NativeFormat, QSettings::UserScope,
                    QString::fromLatin1(settingsOrganisation), QString::fromLatin1(applicationName));
    store.beginGroup(QStringLiteral("display"));
    // The field is its own fallback: an absent key leaves it as it was, while stored text that is
    // no number gives 0 through toInt().
    defaultLimits = store.value(QStringLiteral("defaultLimits"), defaultLimits).toInt();
    defaultZoom = store.value(QStringLiteral("defaultZoom"), defaultZoom).toInt();
    wiregridwidth = store.value(QStringLiteral("wiregridwidth"), wiregridwidth).toInt();
    wiregridheight = store.value(QStringLiteral("wiregridheight"), wiregridheight).toInt();
    plotstyle = store.value(QStringLiteral("plotstyle"), plotstyle).toInt();
    store.endGroup();

    store.beginGroup(QStringLiteral("gui"));
    viewingtools = store.value(QStringLiteral("viewingtools"), viewingtools).toInt();
    davave = store.value(QStringLiteral("davave"), davave).toInt();
    helppath = store.value(QStringLiteral("helppath"), helppath).toString();
    // Keeps the rule that the path ends in a slash. An empty path becomes "/" here, so it no
    // longer tests as empty after load().
    if (!helppath.endsWith(QLatin1Char('/'))) helppath += QLatin1Char('/');
    xorigin = store.value(QStringLiteral("xorigin"), xorigin).toInt();
    yorigin = store.value(QStringLiteral("yorigin"), yorigin).toInt();
    width = store.value(QStringLiteral("width"), width).toInt();
    height = store.value(QStringLiteral("height"), height).toInt();
    textfont = store.value(QStringLiteral("textfont"), textfont).toString();
    textsize = store.value(QStringLiteral("textsize"), textsize).toInt();
    maximized = store.value(QStringLiteral("maximized"), maximized).toBool();
    linux_start_home = store.value(QStringLiteral("linux_start_home"), linux_start_home).toBool();
    loadAllExt = store.value(QStringLiteral("loadAllExt"), loadAllExt).toBool();
    openpath = store.value(QStringLiteral("openpath"), openpath).toString();
    // A stored empty folder counts as unset, just like an absent key.
    if (openpath.isEmpty()) openpath = homeFolder();
    savepath = store.value(QStringLiteral("savepath"), savepath).toString();
    if (savepath.isEmpty()) savepath = homeFolder();
    store.endGroup();
}

void ZenSettings::save() const {
    // A home folder that does not exist is never created just to hold the
    // store: a process run with HOME pointing nowhere leaves no trace.
    if (!QDir(QDir::homePath()).exists()) return;
    QSettings store(QSettings::NativeFormat, QSettings::UserScope,
                    QString::fromLatin1(settingsOrganisation), QString::fromLatin1(applicationName));
    store.beginGroup(QStringLiteral("display"));
    store.setValue(QStringLiteral("defaultLimits"), defaultLimits);
    store.setValue(QStringLiteral("defaultZoom"), defaultZoom);
    store.setValue(QStringLiteral("wiregridwidth"), wiregridwidth);
    store.setValue(QStringLiteral("wiregridheight"), wiregridheight);
    store.setValue(QStringLiteral("plotstyle"), plotstyle);
    store.endGroup();

    store.beginGroup(QStringLiteral("gui"));
    store.setValue(QStringLiteral("viewingtools"), viewingtools);
    store.setValue(QStringLiteral("davave"), davave);
    store.setValue(QStringLiteral("helppath"), helppath);
    store.setValue(QStringLiteral("xorigin"), xorigin);
    store.setValue(QStringLiteral("yorigin"), yorigin);
    store.setValue(QStringLiteral("width"), width);
    store.setValue(QStringLiteral("height"), height);
    store.setValue(QStringLiteral("textfont"), textfont);
    store.setValue(QStringLiteral("textsize"), textsize);
    store.setValue(QStringLiteral("maximized"), maximized);
    store.setValue(QStringLiteral("linux_start_home"), linux_start_home);
    store.setValue(QStringLiteral("loadAllExt"), loadAllExt);
    store.setValue(QStringLiteral("openpath"), openpath);
    store.setValue(QStringLiteral("savepath"), savepath);
    store.endGroup();
    store.sync(); // failures are ignored: nothing can be done about them at exit
}

QString defaultHelpPath() {
    // The last match is taken so that a folder of the same name higher up does not cut the path
    // short: "/opt/Zizuziv/bin/zizuziv" matches at 17 and leaves "/opt/Zizuziv/bin/".
    const int at = executablePath.lastIndexOf(QLatin1String("zizuziv"), -1, Qt::CaseInsensitive);
    const QString base = at >= 0 ? executablePath.left(at) : executablePath;
    // The style sheet stands for the whole folder: a "doc/" without it is passed over.
    if (QFile::exists(base + QLatin1String("doc/davave.css"))) return base + QLatin1String("doc/");
    const QString system = QStringLiteral("/usr/share/doc/davave/");
    if (QFile::exists(system + QLatin1String("davave.css"))) return system;
    return QString::fromLatin1(fallbackHelpPath);
}
