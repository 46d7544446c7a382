/*
 * Wraps a text browser in a window with Back, Forward and Introduction buttons. The browser keeps
 * the page history and its signals drive the rest: they enable the buttons and refresh the title
 * when the page changes, whether by a link or by showPage. One shared instance is reused while it
 * exists.
 */
#include "helpWindow.h"

#include <QAction>
#include <QKeySequence>
#include <QPointer>
#include <QTextBrowser>
#include <QToolBar>

helpWindow::helpWindow(QWidget *parent) : QMainWindow(parent), view(new QTextBrowser(this)) {
    setObjectName(QStringLiteral("helpWindow"));
    // Closing only hides the window, so its page and history are still there at the next showPage.
    setAttribute(Qt::WA_DeleteOnClose, false);
    // Its own window, also when a parent owns it.
    setWindowFlag(Qt::Window, true);
    view->setOpenLinks(true);
    // Links to other sites go to the desktop (a local page stays here).
    view->setOpenExternalLinks(true);
    setCentralWidget(view);
    QToolBar *bar = addToolBar(QStringLiteral("Navigation"));
    bar->setMovable(false);
    QAction *back = bar->addAction(QStringLiteral("Back"), view, &QTextBrowser::backward);
    back->setShortcut(QKeySequence::Back);
    QAction *forward = bar->addAction(QStringLiteral("Forward"), view, &QTextBrowser::forward);
    forward->setShortcut(QKeySequence::Forward);
    // The introduction beside the page shown.
    bar->addAction(QStringLiteral("Introduction"), this,
                   [this] { view->setSource(view->source().resolved(QUrl(QStringLiteral("index.html")))); });
    back->setEnabled(false);
    forward->setEnabled(false);
    connect(view, &QTextBrowser::backwardAvailable, back, &QAction::setEnabled);
    connect(view, &QTextBrowser::forwardAvailable, forward, &QAction::setEnabled);
    QAction *close = new QAction(this);
    close->setShortcut(QKeySequence::Close);
    connect(close, &QAction::triggered, this, &QWidget::close);
    // The action has no button; adding it to the window is what makes its shortcut work.
    addAction(close);
    connect(view, &QTextBrowser::sourceChanged, this, [this] { pageChanged(); });
    resize(760, 640);
}

void helpWindow::showPage(const QUrl &page) {
    if (view->source() == page)
        view->reload();
    else
        view->setSource(page);
    pageChanged();
    show();
    raise();
    activateWindow();
}

void helpWindow::pageChanged() {
    const QString title = view->documentTitle();
    setWindowTitle(title.isEmpty() ? QStringLiteral("Zizuziv help")
                                   : QStringLiteral("Zizuziv help: ") + title);
}

helpWindow *sharedHelpWindow(QWidget *parent) {
    // The QPointer turns null when the parent deletes the window, so the next call builds a new
    // one; while a window exists, the parent argument is ignored.
    static QPointer<helpWindow> window;
    if (!window) window = new helpWindow(parent);
    return window;
}
