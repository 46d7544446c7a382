// Every dialog the menus open, at the size it opens with: no text of a
// label, button or box title is cut off and no control lies outside its
// dialog.
#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>

#include <algorithm>
#include <set>

#include "gui_harness.h"
#include "imRedSetWCS.h"
#include "python_runner.h"
#include "txFitsExtensionDialog.h"
#include "txImportDialog.h"

namespace {

// Whether the widget shows a one-line text of its own that must fit: not
// labels with word wrap, pictures or no text, nor editable lists.
bool needsItsHint(QWidget *w) {
    if (auto *l = qobject_cast<QLabel *>(w))
        return !l->text().isEmpty() && !l->wordWrap() && !l->pixmap() && !l->movie();
    if (auto *b = qobject_cast<QAbstractButton *>(w)) return !b->text().isEmpty();
    if (auto *c = qobject_cast<QComboBox *>(w)) return c->count() > 0 && !c->isEditable();
    return false;
}

// The width the widget's text takes, measured here apart from the code
// under test: a label's widest line within its contents (a rich text its
// hint), a push button's text with a little room on each side, a check
// box's, radio button's or list's whole hint (indicator, spacing and text;
// the longest entry).
int needed(QWidget *w) {
    auto *l = qobject_cast<QLabel *>(w);
    if (l && !Qt::mightBeRichText(l->text())) {
        int widest = 0;
        for (const QString &line : l->text().split(QLatin1Char('\n')))
            widest = std::max(widest, w->fontMetrics().horizontalAdvance(line));
        return widest + w->width() - l->contentsRect().width();
    }
    if (auto *b = qobject_cast<QPushButton *>(w))
        return w->fontMetrics().horizontalAdvance(b->text().remove(QLatin1Char('&'))) + 6 +
               (b->icon().isNull() ? 0 : b->iconSize().width());
    return w->sizeHint().width();
}

// Lists each shown child of the dialog whose text is cut off or that
// reaches outside the dialog.
QStringList clippedParts(QDialog *d) {
    QStringList found;
    const QRect inside = d->rect();
    for (QWidget *w : d->findChildren<QWidget *>()) {
        if (!w->isVisibleTo(d) || w->isWindow()) continue;
        // What a scroll area shows may be larger than the area.
        bool scrolled = false;
        for (QWidget *p = w->parentWidget(); p && p != d; p = p->parentWidget())
            if (qobject_cast<QAbstractScrollArea *>(p)) scrolled = true;
        if (scrolled) continue;
        const QString what = QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(' ') +
                             (qobject_cast<QLabel *>(w)             ? qobject_cast<QLabel *>(w)->text()
                              : qobject_cast<QAbstractButton *>(w) ? qobject_cast<QAbstractButton *>(w)->text()
                              : qobject_cast<QGroupBox *>(w)       ? qobject_cast<QGroupBox *>(w)->title()
                                                                   : w->objectName());
        const QRect r(w->mapTo(d, QPoint(0, 0)), w->size());
        if (!inside.contains(r))
            found << what + QStringLiteral(" outside the dialog");
        else if (needsItsHint(w) && w->width() < needed(w))
            found << what + QStringLiteral(": ") + QString::number(w->width()) +
                         QStringLiteral(" wide, its text needs ") + QString::number(needed(w));
        else if (auto *g = qobject_cast<QGroupBox *>(w))
            if (!g->title().isEmpty() && g->width() < g->fontMetrics().horizontalAdvance(g->title()))
                found << what + QStringLiteral(": title cut off");
    }
    return found;
}

} // namespace

TEST(NothingClipped, EveryDialogOfTheMenusShowsItsTextsWhole) {
    gui::windowHarness h;
    ZenMainWindow *w = h.window;
    ASSERT_TRUE(h.run("img = fits(64, 64)"));
    // The dialogs the window owns, and those the reduction menus open.
    const int reductions[] = {0,   1,   2,   3,   4,   5,   6,   10,  11,  12,  13,  14, 15,
                              16,  100, 101, 102, 103, 200, 201, 202, 203, 204, 205};
    for (int which : reductions) w->imredClicked(which);
    // The header viewer's "Edit WCS", and the dialogs for a file with
    // extensions and for a text table.
    imRedSetWCS::createAndShow(w);
    ASSERT_EQ(runPython("import numpy as np\nfrom astropy.io import fits\n"
                        "t = fits.BinTableHDU.from_columns([fits.Column(name='WAVE', format='D',"
                        " array=np.arange(5.0))])\n"
                        "fits.HDUList([fits.PrimaryHDU(np.zeros((4, 4))), t,"
                        " fits.ImageHDU(np.zeros((3, 3, 2)))]).writeto('{tmp}/ext.fits')\n"
                        "open('{tmp}/table.txt', 'w').write('# a b\\n1 2\\n3 4\\n')\n"
                        "print('ok')\n"),
              "ok\n");
    new txFitsExtensionDialog(w, zz::qTestPath("ext.fits"), true);
    new txImportDialog(w, zz::qTestPath("table.txt"));
    QApplication::processEvents();
    std::set<QDialog *> seen;
    for (QDialog *d : w->findChildren<QDialog *>()) {
        // The extension dialog's own header viewer opens from its rows (below).
        if (seen.count(d) || d->parentWidget() != w) continue;
        seen.insert(d);
        d->show();
        QApplication::processEvents();
        SCOPED_TRACE(d->windowTitle().toStdString() + " (" + d->metaObject()->className() + ")");
        const QStringList parts = clippedParts(d);
        EXPECT_TRUE(parts.isEmpty()) << parts.join(QStringLiteral("\n")).toStdString();
        d->hide();
    }
    EXPECT_GE(seen.size(), 33u);
}

// The header viewer of the extension dialog, opened with a row's "..."
// button, shows its text area, search field and "Close" whole.
TEST(NothingClipped, TheExtensionHeaderViewerOpensWhole) {
    gui::windowHarness h({}, false);
    ASSERT_EQ(runPython("import numpy as np\nfrom astropy.io import fits\n"
                        "fits.HDUList([fits.PrimaryHDU(np.zeros((4, 4))),"
                        " fits.ImageHDU(np.zeros((3, 3)))]).writeto('{tmp}/ext.fits')\n"
                        "print('ok')\n"),
              "ok\n");
    txFitsExtensionDialog d(h.window, zz::qTestPath("ext.fits"), true);
    d.show();
    QApplication::processEvents();
    QPushButton *headerButton = nullptr;
    for (QPushButton *b : d.findChildren<QPushButton *>())
        if (b->text() == "..." && !headerButton) headerButton = b;
    ASSERT_NE(headerButton, nullptr);
    QTest::mouseClick(headerButton, Qt::LeftButton);
    QApplication::processEvents();
    QDialog *viewer = nullptr;
    for (QDialog *v : d.findChildren<QDialog *>())
        if (v->windowTitle() == "Zizuziv - Header Display") viewer = v;
    ASSERT_NE(viewer, nullptr);
    ASSERT_TRUE(viewer->isVisible());
    EXPECT_GE(viewer->width(), 400);
    EXPECT_GE(viewer->height(), 200);
    const QStringList parts = clippedParts(viewer);
    EXPECT_TRUE(parts.isEmpty()) << parts.join(QStringLiteral("\n")).toStdString();
    d.reject();
}
