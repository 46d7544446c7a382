#pragma once
// Where the help command finds its pages: below the documentation location
// of Options -> Preferences (the setting "helppath"), or at the built-in
// documentation address while that setting is too short to be one.
#include <QString>
#include <QStringList>
#include <QUrl>

// The documentation address used when "helppath" is shorter than 3
// characters; ends in "/".
extern const char *const onlineHelpAddress;

struct helpPageLookup {
    QUrl address;    // the page to open; empty when there is none
    QString missing; // then the one console line that says so
};

// The page of a topic: "index.html" (the introduction) for an empty topic,
// "functions.html", "procedures.html" and "pgplot.html" for those words,
// else the topic itself as a page name. Ends the setting with "/" when it
// lacks one.
helpPageLookup lookUpHelpPage(const QString &topic);

// The plain-text version of a local page (the file beside it with ".txt"
// for ".html"), as lines; empty when there is none.
QStringList helpPageText(const QUrl &page);

// Records the program's path (by default the running executable's) and
// gives the documentation location its default, which follows that path,
// while the setting is unset ("/").
void settleHelpPath(const QString &programPath = QString());
