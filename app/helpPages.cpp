/*
 * Turns a help topic into a page address and reads a page's plain-text version for display without
 * a browser. Both the lookup and the start-up step can change settings.helppath, so settleHelpPath
 * has to run before the first lookup if the unset "/" is to become the default location.
 */
#include "helpPages.h"

#include <QCoreApplication>
#include <QFile>

#include "ZenSettings.h"

const char *const onlineHelpAddress = "https://zizuziv.invalid/doc/";

helpPageLookup lookUpHelpPage(const QString &topic) {
    QString page = topic;
    if (topic.isEmpty())
        page = QStringLiteral("index.html");
    else if (topic == QLatin1String("functions"))
        page = QStringLiteral("functions.html");
    else if (topic == QLatin1String("procedures"))
        page = QStringLiteral("procedures.html");
    else if (topic == QLatin1String("pgplot"))
        page = QStringLiteral("pgplot.html");
    helpPageLookup found;
    // An unset "/" is one character long and therefore leads to the online address too.
    if (settings.helppath.size() < 3) {
        found.address = QUrl(QString::fromLatin1(onlineHelpAddress) + page);
        return found;
    }
    if (!settings.helppath.endsWith(QLatin1Char('/'))) settings.helppath += QLatin1Char('/');
    const QString d = settings.helppath;
    // A web address is returned unchecked; only local pages are tested for existence.
    if (d.startsWith(QLatin1String("http"))) {
        found.address = QUrl(d + page);
    } else if (QFile::exists(d + page)) {
        found.address = QUrl::fromLocalFile(d + page);
    } else if (topic.isEmpty()) {
        // The start-up banner sends a new user here: say where the pages go.
        found.missing = QStringLiteral("no help pages installed: they go into ") + d +
                        QStringLiteral(" (Documentation location of Options -> Preferences)");
    } else {
        found.missing = QStringLiteral("no help available for ") + topic;
    }
    return found;
}

QStringList helpPageText(const QUrl &page) {
    if (!page.isLocalFile()) return {};
    QString path = page.toLocalFile();
    // /doc/functions.html becomes /doc/functions.txt; a path with another ending keeps it and gets
    // .txt after it.
    if (path.endsWith(QLatin1String(".html"))) path.chop(5);
    QFile file(path + QLatin1String(".txt"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
    QString text = QString::fromUtf8(file.readAll());
    // Without this, "a\nb\n" would split into three lines, the last one empty.
    if (text.endsWith(QLatin1Char('\n'))) text.chop(1);
    return text.split(QLatin1Char('\n'));
}

void settleHelpPath(const QString &programPath) {
    executablePath = programPath.isEmpty() ? QCoreApplication::applicationFilePath() : programPath;
    if (settings.helppath == QLatin1String("/")) settings.helppath = defaultHelpPath();
}
