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
    helpPageLookup found;
    if (settings.helppath.size() < 3) {
        found.address = QUrl(QString::fromLatin1(onlineHelpAddress) + page);
        return found;
    }
    if (!settings.helppath.endsWith(QLatin1Char('/'))) settings.helppath += QLatin1Char('/');
    const QString d = settings.helppath;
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

void settleHelpPath() {
    executablePath = QCoreApplication::applicationFilePath();
    if (settings.helppath == QLatin1String("/")) settings.helppath = defaultHelpPath();
}
