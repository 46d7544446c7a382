// Every dialog the menus open, at the size it opens with: no text of a
// label, button, list or box title is cut off, no control lies outside its
// dialog and no two controls cover each other.
#include <QDialog>
#include <QPushButton>
#include <QTest>

#include <set>

#include "clipped_parts.h"
#include "gui_harness.h"
#include "imRedSetWCS.h"
#include "python_runner.h"
#include "txFitsExtensionDialog.h"
#include "txImportDialog.h"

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
        const QStringList parts = gui::clippedParts(d);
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
    const QStringList parts = gui::clippedParts(viewer);
    EXPECT_TRUE(parts.isEmpty()) << parts.join(QStringLiteral("\n")).toStdString();
    d.reject();
}
