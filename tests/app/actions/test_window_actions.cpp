// The main window's analysis, image-reduction and view actions as a user
// picks them from the menus: the statistics boxes, the spectral-scale
// switches, the flips they queue, the view menu's entries and modes, scale
// and zoom, and the line-map labels of the cube display dialog.
#include <QAction>
#include "test_dir.h"
#include <QActionGroup>
#include <QDoubleSpinBox>
#include <QInputDialog>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <QThread>

#include <atomic>
#include <cmath>

#include "Fits.h"
#include "ZenBaseBuffer.h"
#include "ZenMainView.h"
#include "ZenSingleBuffer.h"
#include "davaveType.h"
#include "displayWidgets.h"
#include "gui_harness.h"
#include "python_runner.h"
#include "shellDialogs.h"
#include "variables.h"

namespace {

QAction *entry(QMenu *menu, const QString &text) {
    // Looks only at the menu's own entries, not into submenus. The text must match in full,
    // trailing dots included, because callers trigger the result directly.
    for (QAction *a : menu->actions())
        if (a->text() == text) return a;
    return nullptr;
}

// Reads and closes the next message box.
void readNextBox(QString *title, QString *text) {
    // Must be called before the action that opens the box. The strings are filled later through
    // the pointers, so they have to outlive the box.
    gui::onNextModalOf<QMessageBox>([title, text](QMessageBox *box) {
        *title = box->windowTitle();
        *text = box->text();
        box->accept();
    });
}

// Answers the next wavelength dialog with the value (cancels it when the
// value is negative), after noting the dialog's lowest accepted value.
void answerWavelength(double value, double *minimum = nullptr) {
    gui::onNextModalOf<QInputDialog>([value, minimum](QInputDialog *d) {
        // Noted before the sign check, so a cancelled dialog reports its minimum too.
        if (minimum) *minimum = d->doubleMinimum();
        if (value < 0) {
            d->reject();
            return;
        }
        d->setDoubleValue(value);
        d->accept();
    });
}

Fits *arrayOf(const char *name) {
    // The lock covers only the lookup; the returned pointer is used after it is released. A
    // missing name or a variable that is not an array gives nullptr.
    DataReadLocker lock(&dataLock());
    const int i = findVariableGlobal(name);
    if (i < 0) return nullptr;
    const conValue &row = peekVariableRow(i);
    return row.type == typeFits ? row.fvalue : nullptr;
}

// An ASSERT that fails in here ends only this helper, and the calling test carries on.
void makeCurrent(gui::windowHarness &h, const char *name) {
    int index;
    {
        // The inner block releases the read lock before the wait below, so that a writer is not
        // held off while the buffer is awaited.
        DataReadLocker lock(&dataLock());
        index = findVariableGlobal(name);
    }
    ASSERT_GE(index, 0);
    // The buffer follows the interpreter's report of the variable.
    ASSERT_TRUE(gui::waitFor([&] { return h.window->mainView->getBuffer(index) != nullptr; }));
    h.window->mainView->setCurrentBuffer(index);
    // The window has its own pointer beside the view's current buffer, so both are set to the same
    // variable.
    h.window->currentDataBuffer = h.window->mainView->getBuffer(index);
    ASSERT_NE(h.window->currentDataBuffer, nullptr);
}

} // namespace

TEST(WindowActions, RegionStatisticsOfMarksAndOfTheWholeArray) {
    gui::windowHarness h;
    ZenMainWindow *w = h.window;
    ASSERT_TRUE(h.run("img = fits(10, 10)"));
    ASSERT_TRUE(h.run("img[1,1] = 1"));
    ASSERT_TRUE(h.run("img[2,1] = 2"));
    ASSERT_TRUE(h.run("img[3,1] = 3"));
    makeCurrent(h, "img");
    auto *b = qobject_cast<ZenSingleBuffer *>(w->currentDataBuffer);
    ASSERT_NE(b, nullptr);
    ZenMarkers *m = b->getView2DMarkers();
    ASSERT_NE(m, nullptr);
    m->addSourcePixel(1, 1);
    m->addSourcePixel(2, 1);
    m->addSourcePixel(3, 1);
    // For the marked values 1, 2 and 3 the deviation is sqrt((1 + 0 + 1) / 2) = 1, with n - 1 as
    // divisor. The distances from the median are 1, 0 and 1, whose median is 1.
    const QString expected = "Number of pixels:  \t3\nTotal value:       \t6\nAverage value:     \t2\n"
                             "Standard deviation:\t1\nMedian value:      \t2\nMedian deviation:  \t1";
    QString title, text;
    readNextBox(&title, &text);
    w->imredClicked(206);
    EXPECT_EQ(title, "Statistics on region");
    EXPECT_EQ(text, expected);

    // A mark outside the image counts nowhere.
    m->addSourcePixel(500, 500);
    // Cleared so that the title of the previous box cannot satisfy the next check if no box comes
    // up.
    title.clear();
    readNextBox(&title, &text);
    w->imredClicked(206);
    EXPECT_EQ(title, "Statistics on region");
    EXPECT_EQ(text, expected);

    // Without marks: the whole array, reached through the menu entry.
    m->clear();
    // Makes all 100 pixels 1, so count and total are both 100.
    ASSERT_TRUE(h.run("img = img * 0 + 1"));
    makeCurrent(h, "img");
    title.clear();
    readNextBox(&title, &text);
    entry(w->analysisMenu, "Statistics (on region)...")->trigger();
    EXPECT_EQ(title, "Statistics on complete array");
    EXPECT_TRUE(text.startsWith("Number of pixels:  \t100\nTotal value:       \t100\n")) << text.toStdString();

    // While another thread writes, no box opens.
    std::atomic<bool> held{false}, release{false};
    // The writer keeps the lock until release is set, which happens only after imredClicked has
    // returned. The action therefore has to give up at once; if it waited for the lock, the test
    // would hang.
    QThread *writer = QThread::create([&] {
        DataWriteLocker lock(&dataLock());
        held = true;
        while (!release) QThread::msleep(2);
    });
    writer->start();
    // The click must not come before the lock is really held.
    ASSERT_TRUE(gui::waitFor([&] { return held.load(); }));
    w->imredClicked(206);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    release = true;
    writer->wait();
    delete writer;
}

TEST(WindowActions, SpectralScaleSwitchesBetweenWavelengthAndVelocity) {
    gui::windowHarness h;
    ZenMainWindow *w = h.window;
    ASSERT_TRUE(h.run("s = fits(100)"));
    ASSERT_TRUE(h.run("setfitskey s, \"CRPIX1\", 1.0"));
    ASSERT_TRUE(h.run("setfitskey s, \"CRVAL1\", 2.0"));
    ASSERT_TRUE(h.run("setfitskey s, \"CDELT1\", 0.001"));
    makeCurrent(h, "s");
    Fits *s = arrayOf("s");
    ASSERT_NE(s, nullptr);

    // A cancelled dialog changes nothing.
    answerWavelength(-1);
    entry(w->spectralMenu, "Switch to velocity...")->trigger();
    EXPECT_DOUBLE_EQ(s->getCRVAL(1), 2.0);

    double minimum = -1;
    answerWavelength(2.16611, &minimum);
    entry(w->spectralMenu, "Switch to velocity...")->trigger();
    EXPECT_GT(minimum, 0); // the dialog refuses 0
    // The chosen wavelength becomes the zero point, at pixel 1 + (2.16611 - 2.0) / 0.001 = 167.11.
    EXPECT_NEAR(s->getCRPIX(1), 167.11, 1e-9);
    EXPECT_EQ(s->getCRVAL(1), 0.0);
    // The step in km/s is 0.001 / 2.16611 * 299792.458 = 138.4013.
    EXPECT_NEAR(s->getCDELT(1) / 138.401308336, 1, 1e-9);

    answerWavelength(2.16611);
    entry(w->spectralMenu, "Switch to wavelength...")->trigger();
    // The way back keeps the reference pixel at 167.11 instead of restoring 1. The scale is still
    // the original one: pixel 1 lies at 2.16611 - 166.11 * 0.001 = 2.0.
    EXPECT_NEAR(s->getCRPIX(1), 167.11, 1e-9);
    EXPECT_NEAR(s->getCRVAL(1), 2.16611, 1e-12);
    EXPECT_NEAR(s->getCDELT(1) / 0.001, 1, 1e-12);

    // What astropy reads back.
    ASSERT_TRUE(h.run("writefits \"{tmp}/acc_spectral.fits\", s"));
    const std::string out = runPython(
        "from astropy.io import fits\n"
        "h = fits.getheader('{tmp}/acc_spectral.fits')\n"
        "print('%.9f %.9f %.12g' % (h['CRPIX1'], h['CRVAL1'], h['CDELT1']))\n");
    EXPECT_EQ(QString::fromStdString(out).trimmed(), "167.110000000 2.166110000 0.001");

    // CD1_1 stands in for CDELT1 and is gone afterwards.
    ASSERT_TRUE(h.run("c = fits(100)"));
    ASSERT_TRUE(h.run("setfitskey c, \"CRPIX1\", 1.0"));
    ASSERT_TRUE(h.run("setfitskey c, \"CRVAL1\", 2.0"));
    ASSERT_TRUE(h.run("setfitskey c, \"CD1_1\", 0.002"));
    makeCurrent(h, "c");
    Fits *c = arrayOf("c");
    ASSERT_NE(c, nullptr);
    answerWavelength(2.16611);
    w->imredClicked(300);
    // Twice the increment of s, so twice the velocity step, about 276.8 km/s.
    EXPECT_NEAR(c->getCDELT(1), 0.002 / 2.16611 * 299792.458, 1e-9);
    double cd = 0;
    EXPECT_FALSE(c->getFloatKey("CD1_1", cd));

    // An axis without increment: a box, and the header stays.
    ASSERT_TRUE(h.run("z = fits(100)"));
    ASSERT_TRUE(h.run("setfitskey z, \"CRVAL1\", 5.0"));
    ASSERT_TRUE(h.run("setfitskey z, \"CDELT1\", 0.0"));
    makeCurrent(h, "z");
    Fits *z = arrayOf("z");
    ASSERT_NE(z, nullptr);
    // Both replies are set up before the call, because the title is checked as soon as it returns.
    answerWavelength(2.16611);
    QString title, text;
    readNextBox(&title, &text);
    w->imredClicked(300);
    EXPECT_EQ(title, "Zizuziv");
    EXPECT_EQ(z->getCRVAL(1), 5.0);
}

TEST(WindowActions, FlipsAreQueuedOnceForArraysOnly) {
    gui::windowHarness h;
    ZenMainWindow *w = h.window;
    ASSERT_TRUE(h.run("img = fits(3, 2)"));
    ASSERT_TRUE(h.run("img[1,1] = 5"));
    makeCurrent(h, "img");
    // The count beforehand lets mid() pick out just the lines these entries add.
    const int before = gui::queuedLines().size();
    for (const char *e : {"Flip X", "Flip Y", "Flip Z"}) entry(w->imredMenu, e)->trigger();
    const QStringList q = gui::queuedLines().mid(before);
    EXPECT_EQ(q, QStringList({"flip img, 1", "flip img, 2", "flip img, 3"}));
    ASSERT_TRUE(h.waitIdle());
    // Flipped along x, then y, then (a no-op on an image) z.
    Fits *img = arrayOf("img");
    ASSERT_NE(img, nullptr);
    // The first index runs fastest, so on the 3 by 2 image the 5 starts at offset 0. The flip
    // along x moves it to offset 2, and the flip along y one row of 3 further, to 5.
    EXPECT_EQ(img->valueAt(5), 5.0);

    // A string array, or no data buffer: nothing.
    ASSERT_TRUE(h.run("t = [\"a\", \"b\"]"));
    makeCurrent(h, "t");
    const int n = gui::queuedLines().size();
    entry(w->imredMenu, "Flip X")->trigger();
    // 7 is sent directly with no data buffer set; the single count below covers this call and the
    // string array.
    w->currentDataBuffer = nullptr;
    w->imredClicked(7);
    EXPECT_EQ(gui::queuedLines().size(), n);
}

TEST(WindowActions, ViewMenuFollowsTheCurrentBuffer) {
    gui::windowHarness h;
    ZenMainWindow *w = h.window;
    const QList<QAction *> a = w->viewGroup->actions();
    // One digit per entry in the group's order: "10010" means that only Image and Table can be
    // chosen.
    const auto states = [&] {
        QString s;
        for (QAction *x : a) s += x->isEnabled() ? '1' : '0';
        return s;
    };
    ASSERT_TRUE(h.run("im = fits(64, 64)"));
    ASSERT_TRUE(h.run("cube = fits(16, 16, 40)"));
    ASSERT_TRUE(h.run("sp = fits(100)"));
    ASSERT_TRUE(h.run("li = list(fits(64, 64), fits(64, 64))"));
    const struct {
        const char *name;
        const char *expected; // Image, Wiregrid, Contour, Table, 3D Cube
    } cases[] = {{"im", "11110"}, {"cube", "10001"}, {"sp", "10010"}, {"li", "11110"}};
    for (const auto &c : cases) {
        makeCurrent(h, c.name);
        w->fillViewMenu();
        EXPECT_EQ(states(), c.expected) << c.name;
    }

    // "Contour" on the image, twice.
    makeCurrent(h, "im");
    ZenBaseBuffer *b = w->getCurrentBuffer();
    a.at(2)->trigger();
    EXPECT_EQ(b->viewMode, 2);
    EXPECT_TRUE(a.at(2)->isChecked());
    // Choosing the active mode again must leave it on; it must not toggle back.
    a.at(2)->trigger();
    EXPECT_EQ(b->viewMode, 2);
    a.at(0)->trigger();
    EXPECT_EQ(b->viewMode, 0);

    // "3D Cube" on a cube in image mode drops both continua.
    makeCurrent(h, "cube");
    b = w->getCurrentBuffer();
    // Both are switched on first, so that the checks below show the mode change clearing them.
    b->setUseCont1(true);
    b->setUseCont2(true);
    w->viewClicked(4);
    EXPECT_EQ(b->viewMode, 4);
    EXPECT_FALSE(b->getUseCont1());
    EXPECT_FALSE(b->getUseCont2());
}

TEST(WindowActions, ScaleAndZoomMenus) {
    gui::windowHarness h;
    ZenMainWindow *w = h.window;
    ASSERT_TRUE(h.run("im = fits(64, 64)"));
    makeCurrent(h, "im");
    ZenBaseBuffer *b = w->getCurrentBuffer();
    entry(w->scaleMenu, "Logarithmic")->trigger();
    EXPECT_EQ(b->getScaling(), 1);
    // Checks the whole menu, so an entry that stayed ticked beside the chosen one would fail as
    // well.
    for (QAction *a : w->scaleMenu->actions()) EXPECT_EQ(a->isChecked(), a->text() == "Logarithmic");
    entry(w->zoomMenu, "200%")->trigger();
    EXPECT_DOUBLE_EQ(b->getZoomFactor(), 2.0);
}

TEST(WindowActions, LinemapLabelsOfTheCubeDialog) {
    gui::windowHarness h;
    ZenMainWindow *w = h.window;
    ASSERT_TRUE(h.run("cube = fits(8, 8, 40)"));
    ASSERT_TRUE(h.run("setfitskey cube, \"CRPIX3\", 1.0"));
    ASSERT_TRUE(h.run("setfitskey cube, \"CDELT3\", 0.5"));
    ASSERT_TRUE(h.run("setfitskey cube, \"CRVAL3\", 2000.0"));
    ASSERT_TRUE(h.run("setfitskey cube, \"CUNIT3\", \"um\""));
    makeCurrent(h, "cube");
    w->cubeDisplay->centerSpin->setValue(15);
    w->cubeDisplay->widthSpin->setValue(5);
    w->updateLinemapInfo(0);
    // Plane 15 lies at 2000 + (15 - 1) * 0.5 = 2007, and a width of 5 planes gives 5 * 0.5 = 2.5
    // to either side.
    EXPECT_EQ(w->cubeDisplay->labels[1]->text(), "Center at 2007.00000 +-  2.50000 um");

    // With a zero increment no wavelength can be derived, so the outer labels fall back to the
    // first and last plane numbers, 1 and 40.
    ASSERT_TRUE(h.run("setfitskey cube, \"CDELT3\", 0.0"));
    w->updateLinemapInfo(0);
    EXPECT_EQ(w->cubeDisplay->labels[0]->text(), "1");
    EXPECT_EQ(w->cubeDisplay->labels[1]->text(), "No wavelength information available");
    EXPECT_EQ(w->cubeDisplay->labels[2]->text(), "40");

    // "Linemap" chosen in the dialog with centre 15 and width 5.
    w->cubeDisplay->modeButtons[2]->setChecked(true);
    // Button index 2 corresponds to cubeMode 3, and the centre set in the dialog also reaches the
    // toolbar's spin box.
    w->updateCubeOptions();
    ZenBaseBuffer *b = w->getCurrentBuffer();
    EXPECT_EQ(b->cubeMode, 3);
    EXPECT_EQ(w->toolBar->cubeCenterSpin->value(), 15);
}

TEST(WindowActions, UserMenuListsTheRegisteredDialogs) {
    gui::windowHarness h;
    ZenMainWindow *w = h.window;
    ASSERT_TRUE(h.run("userDialog \"fit\", [\"a\", \"b\"]"));
    // The menu is never opened here, so the signal it sends on opening is emitted by hand before
    // its entries are read.
    emit w->userMenu->aboutToShow();
    QStringList names;
    for (QAction *a : w->userMenu->actions()) names << a->text();
    EXPECT_TRUE(names.contains("fit")) << names.join(",").toStdString();
}
