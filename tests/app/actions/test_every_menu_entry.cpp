// Every entry of every menu, chosen as a user does with a spectrum, an
// image, a cube and a table current in turn, on a virtual X server: each
// one runs (the boxes and file choosers it opens are cancelled), the
// window stays up with a current buffer and the interpreter answers.
#include <QAction>
#include <QDialog>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

#include <string>
#include <vector>

#include "ZenMainView.h"
#include "buffer_lookup.h"
#include "gui_harness.h"
#include "python_runner.h"
#include "x_display.h"

namespace {

// The entries left out of the rounds: the one that ends the program, the
// help pages that go to the desktop's browser (their own tests catch the
// addresses), and the one that deletes the buffer, run once at the end.
bool leftOut(const QString &text) {
    return text == "Exit" || text == "&Introduction" || text == "&Functions" ||
           text == "&Procedures" || text == "Delete current";
}

// Every enabled entry of the menu and its submenus, after the menu has
// brought itself up to date as it does when it opens.
void collect(QMenu *menu, std::vector<QAction *> &out) {
    emit menu->aboutToShow();
    for (QAction *a : menu->actions()) {
        if (a->isSeparator() || !a->isEnabled()) continue;
        if (a->menu())
            collect(a->menu(), out);
        else
            out.push_back(a);
    }
}

// Cancels each box or chooser that comes up, and closes what an entry
// left open.
void closeWhatOpened() {
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<QDialog *>(w))
            if (d->isVisible()) d->reject();
}

} // namespace

TEST(EveryMenuEntry, RunsWithEachKindOfBufferCurrent) {
    ON_X_DISPLAY_OR_SKIP("1280x1024x24", "no virtual X server (Xvfb)");
    gui::expectSeconds(120);
    ASSERT_EQ(runPython("import numpy as np\nfrom astropy.io import fits\n"
                        "h = fits.PrimaryHDU(np.linspace(1, 2, 200).astype('f4'))\n"
                        "h.header['CRVAL1'] = 6500.0\nh.header['CDELT1'] = 0.5\n"
                        "h.header['CRPIX1'] = 1.0\nh.writeto('{tmp}/spec.fits')\n"
                        "fits.PrimaryHDU(np.arange(1200, dtype='f4').reshape(30, 40))"
                        ".writeto('{tmp}/image.fits')\n"
                        "c = fits.PrimaryHDU(np.arange(6000, dtype='f4').reshape(10, 20, 30))\n"
                        "c.header['CRVAL3'] = 5000.0\nc.header['CDELT3'] = 2.0\n"
                        "c.header['CRPIX3'] = 1.0\nc.writeto('{tmp}/cube.fits')\n"
                        "cols = [fits.Column(name='WAVE', format='D', array=np.arange(20.0)),\n"
                        "        fits.Column(name='FLUX', format='E', array=np.ones(20))]\n"
                        "fits.HDUList([fits.PrimaryHDU(), fits.BinTableHDU.from_columns(cols)])"
                        ".writeto('{tmp}/table.fits')\n"
                        "print('ok')\n"),
              "ok\n");
    gui::windowHarness h({zz::qTestPath("table.fits[1]")});
    ZenMainWindow *w = h.window;
    ASSERT_TRUE(h.run("spec = readfits(\"{tmp}/spec.fits\")"));
    ASSERT_TRUE(h.run("img = readfits(\"{tmp}/image.fits\")"));
    ASSERT_TRUE(h.run("cube = readfits(\"{tmp}/cube.fits\")"));
    // A modal box or chooser is cancelled as soon as it shows.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget())) d->reject();
    });
    closer.start(20);

    int ran = 0;
    for (const char *name : {"spec", "img", "cube", "buffer1"}) {
        SCOPED_TRACE(name);
        const int index = gui::variableIndex(name);
        ASSERT_GE(index, 0);
        ZenBaseBuffer *b = w->mainView->getBuffer(index);
        ASSERT_NE(b, nullptr);
        w->mainView->makeBufferCurrent(b);
        w->applyBufferOptions();
        QApplication::processEvents();
        std::vector<QAction *> entries;
        for (QAction *m : w->menuBar()->actions())
            if (m->menu() && m->isEnabled()) collect(m->menu(), entries);
        for (QAction *a : entries) {
            if (leftOut(a->text())) continue;
            SCOPED_TRACE(a->text().toStdString());
            // The buffer of this round is current for every entry.
            if (w->mainView->getBuffer(index)) w->mainView->makeBufferCurrent(w->mainView->getBuffer(index));
            a->trigger();
            ASSERT_TRUE(h.waitIdle());
            closeWhatOpened();
            QApplication::processEvents();
            ++ran;
            ASSERT_TRUE(w->isVisible());
        }
        ASSERT_TRUE(h.run("alive = 1"));
        EXPECT_NE(w->getCurrentBuffer(), nullptr);
    }
    EXPECT_GT(ran, 200);
    // The entries that change what is left: the current buffer goes.
    w->mainView->makeBufferCurrent(w->mainView->getBuffer(gui::variableIndex("img")));
    for (QAction *m : w->menuBar()->actions()) {
        if (!m->menu()) continue;
        std::vector<QAction *> entries;
        collect(m->menu(), entries);
        for (QAction *a : entries)
            if (a->text() == "Delete current") a->trigger();
    }
    ASSERT_TRUE(h.waitIdle());
    EXPECT_EQ(gui::singleBuffer(h, "img"), nullptr);
    EXPECT_NE(w->getCurrentBuffer(), nullptr);
    ASSERT_TRUE(h.run("alive = 2"));
}
