#pragma once
// The program's own window for the help pages, used when the desktop has
// no program to open them (no URL handler such as xdg-open): a browser on
// the page's HTML whose links lead to the other pages in the same window.
#include <QMainWindow>
#include <QUrl>

class QTextBrowser;

class helpWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit helpWindow(QWidget *parent = nullptr);
    // Shows the local page (a file URL, with or without a fragment) and
    // brings the window to the front.
    void showPage(const QUrl &page);
    QTextBrowser *browser() const { return view; }

private:
    void pageChanged();
    QTextBrowser *view;
};

// The one window of the session (made on first use, owned by `parent`).
helpWindow *sharedHelpWindow(QWidget *parent);
