#pragma once
// Receives the URLs that the program hands to the desktop.
#include <QObject>
#include <QUrl>
#include <QList>

class urlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void handle(const QUrl &url) { urls.append(url); }
};
