// Marker mask files through the image view's context-menu slots: the FITS
// written (checked with astropy and fitsverify), the save names, loading
// into images, cubes and lists, the refusals and a busy data lock.
#include <QAbstractButton>
#include "test_dir.h"
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>

#include <memory>
#include <string>
#include <thread>

#include "ZenMainView.h"
#include "ZenMainWindow.h"
#include "ZenMarkers.h"
#include "ZenSettings.h"
#include "ZenView2D.h"
#include "ZenWidget2D.h"
#include "buffer_lookup.h"
#include "gui_harness.h"
#include "markerMaskFiles.h"
#include "fits_verify.h"
#include "python_runner.h"

namespace {

void maskPython(const std::string &program, const std::string &expected = "ok\n") {
    // astropy does not create missing folders when it writes, so the output folder is made before
    // the program runs.
    QDir().mkpath(zz::qTestPath("acc/masks/out"));
    // The closing print shows that the program ran to its end. A caller that passes its own
    // expected output must therefore end it with "ok\n".
    ASSERT_EQ(runPython("import numpy as np\nfrom astropy.io import fits\n" + program +
                        "\nprint('ok')\n"),
              expected);
}


// Types the name into the next file dialog (empty: cancel) and records its
// caption and the name it proposed.
struct dialogAnswer {
    // Shared with the handler, which holds copies of the pointers, so the strings stay valid for
    // whichever of the two lives longer.
    std::shared_ptr<QString> caption = std::make_shared<QString>();
    std::shared_ptr<QString> proposal = std::make_shared<QString>();
    explicit dialogAnswer(const QString &name) {
        auto c = caption, p = proposal;
        // Installed before the slot is called: the slot shows the dialog and returns only after it
        // is closed, which leaves no later chance to answer.
        gui::onNextModalOf<QFileDialog>([=](QFileDialog *dialog) {
            *c = dialog->windowTitle();
            auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            // Read before the name is typed, because typing changes the selection and the proposal
            // would be lost.
            const QStringList selected = dialog->selectedFiles();
            *p = selected.value(0);
            // A dialog without the expected name field is cancelled as well, so the slot returns
            // and the test fails instead of hanging.
            if (!edit || name.isEmpty()) {
                dialog->reject();
                return;
            }
            edit->setText(name);
            // done() is public in QDialog but protected in QFileDialog, hence the cast. It also
            // passes by QFileDialog::accept() with its own overwrite question, so a question seen
            // by a test comes from the program.
            static_cast<QDialog *>(dialog)->done(QDialog::Accepted);
        });
    }
};

// Records and answers the next message box shown while it lives.
struct boxAnswer {
    QString text, title;
    bool seen = false;
    QTimer timer;
    explicit boxAnswer(QMessageBox::StandardButton button = QMessageBox::Ok) {
        timer.setInterval(10);
        // The timer fires inside the message box's own event loop, which is how a box that blocks
        // its caller gets answered. The lambda uses `this`, and the connection ends with the
        // timer, a member of the same object.
        QObject::connect(&timer, &QTimer::timeout, [this, button] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            // Nothing modal yet, or a file dialog in front: keep polling every 10 ms.
            if (!box) return;
            // Stopped before the click, so a second box is not answered and does not replace the
            // recorded text.
            timer.stop();
            seen = true;
            text = box->text();
            title = box->windowTitle();
            // Without the wanted button the box is rejected, so that the caller goes on in any
            // case.
            if (QAbstractButton *b = box->button(button)) b->click();
            else box->reject();
        });
        timer.start();
    }
};

// The marks come in stored order, unsorted, so the expected strings check the order too. No marks
// give an empty string.
QString pixels(const ZenMarkers *m, bool source) {
    QString s;
    const int n = source ? m->sourceCount() : m->backgroundCount();
    for (int i = 0; i < n; ++i) {
        int x, y;
        if (source) m->getSourcePixel(i, &x, &y);
        else m->getBackgroundPixel(i, &x, &y);
        s += QStringLiteral("(%1,%2)").arg(x).arg(y);
    }
    return s;
}

// Loads a mask file through the slot; returns the warning shown, if any.
QString load(ZenView2D *v, const QString &file) {
    dialogAnswer open(file);
    // Both answers must be in place before the slot runs, since a warning follows the file dialog
    // within the same call.
    boxAnswer box;
    v->loadMarkersSlot();
    QApplication::processEvents();
    return box.seen ? box.text : QString();
}

// Each test starts without the files an earlier run of it wrote (a name
// that exists makes the view ask before overwriting); the files of the
// other tests, which may run at the same time, stay.
void clearOutput(const QString &prefix) {
    QDir out(zz::qInTestDir("{tmp}/acc/masks/out"));
    // The prefix "result" takes both result.fits and result.FITS.fits. "lmask" does not match
    // busymask.fits, as the pattern is tied to the start of the name.
    for (const QString &name : out.entryList({prefix + QStringLiteral("*")}, QDir::Files))
        out.remove(name);
}

} // namespace

TEST(MaskFiles, SaveNamesRoundTripAndFloatMasks) {
    clearOutput("result");
    maskPython("fits.PrimaryHDU(np.zeros((20, 20), np.float32)).writeto('{tmp}/acc/round.fits', overwrite=True)\n"
           "import os; os.makedirs('{tmp}/acc/x', exist_ok=True)\n"
           "fits.PrimaryHDU(np.zeros((4, 8, 8), np.float32)).writeto('{tmp}/acc/x/cube.fits.gz', overwrite=True)\n"
           "m = np.zeros((20, 20), np.float32); m[1, 2] = 5; m[3, 4] = 0.5; m[5, 6] = -0.1\n"
           "fits.PrimaryHDU(m).writeto('{tmp}/acc/float.fits', overwrite=True)");
    gui::windowHarness h;
    settings.savepath = zz::qInTestDir("{tmp}/acc/masks/out");
    ASSERT_TRUE(h.run("img = readfits(\"{tmp}/acc/round.fits\")"));
    ZenView2D *v = gui::view2D(gui::singleBuffer(h, "img"));
    ASSERT_NE(v, nullptr);
    ZenMarkers *m = v->getMarkers();
    m->addSourcePixel(7, 8);
    m->addSourcePixel(3, 4);
    m->addSourcePixel(5, 6);
    m->addBackgroundPixel(10, 11);
    m->addBackgroundPixel(1, 2);
    m->addSourcePixel(30, 2); // outside: skipped

    {
        dialogAnswer save(zz::qInTestDir("{tmp}/acc/masks/out/result"));
        v->saveMarkersSlot();
        EXPECT_EQ(*save.caption, "Zizuziv - Save Mask as FITS");
        // The proposal is the save path, the base name of the data's file and "_mask": round.fits
        // gives round_mask.fits. The typed name "result" got its ".fits" from the slot.
        EXPECT_EQ(*save.proposal, zz::qInTestDir("{tmp}/acc/masks/out/round_mask.fits"));
    }
    ASSERT_TRUE(QFileInfo::exists(zz::qInTestDir("{tmp}/acc/masks/out/result.fits")));
    EXPECT_NE(verify(zz::testPath("acc/masks/out/result.fits")).find("verification OK"), std::string::npos);
    // Markers count from 1 as (x, y), numpy from 0 as [row, column], so (3,4) is found at d[3, 2].
    // Three sources less two backgrounds sum to 1; the mark at (30,2) would have made it 2.
    maskPython("f = fits.open('{tmp}/acc/masks/out/result.fits'); d = f[0].data\n"
           "print(len(f), f[0].header['BITPIX'], f[0].header.get('BSCALE', 1), f[0].header.get('BZERO', 0), d.shape, (d == 1).sum(), (d == -1).sum(), d.sum())\n"
           "print(d[3, 2], d[5, 4], d[7, 6], d[1, 0], d[10, 9])",
           "1 16 1 0 (20, 20) 3 2 1\n1 1 1 -1 -1\nok\n");

    // The suffix test is case-sensitive.
    {
        dialogAnswer save(zz::qInTestDir("{tmp}/acc/masks/out/result.FITS"));
        v->saveMarkersSlot();
    }
    EXPECT_TRUE(QFileInfo::exists(zz::qInTestDir("{tmp}/acc/masks/out/result.FITS.fits")));
    EXPECT_FALSE(QFileInfo::exists(zz::qInTestDir("{tmp}/acc/masks/out/result.FITS")));

    // "result" becomes the existing result.fits: asked first, kept on No.
    m->addSourcePixel(15, 15);
    {
        dialogAnswer save(zz::qInTestDir("{tmp}/acc/masks/out/result"));
        boxAnswer ask(QMessageBox::No);
        v->saveMarkersSlot();
        EXPECT_TRUE(ask.seen);
        EXPECT_EQ(ask.title, "Zizuziv");
    }
    // The mark added at (15,15) tells the files apart: an overwritten file would count 4 sources.
    maskPython("print((fits.getdata('{tmp}/acc/masks/out/result.fits') == 1).sum())", "3\nok\n");

    // Loading into an unmarked view gives the sets back in x-major order.
    m->clear();
    EXPECT_EQ(load(v, zz::qInTestDir("{tmp}/acc/masks/out/result.fits")), "");
    // They were added as (7,8), (3,4), (5,6); a mask image keeps no such order, and loading walks
    // it column by column.
    EXPECT_EQ(pixels(m, true), "(3,4)(5,6)(7,8)");
    EXPECT_EQ(pixels(m, false), "(1,2)(10,11)");
    // Loading adds to the marks there are.
    m->clear();
    m->addSourcePixel(20, 20);
    EXPECT_EQ(load(v, zz::qInTestDir("{tmp}/acc/float.fits")), "");
    // The sign decides, not the size: 5 at m[1, 2] and 0.5 at m[3, 4] become sources (3,2) and
    // (5,4), and -0.1 at m[5, 6] becomes background (7,6). The mark already there stays first.
    EXPECT_EQ(pixels(m, true), "(20,20)(3,2)(5,4)");
    EXPECT_EQ(pixels(m, false), "(7,6)");
    // Loading also stores the folder of the chosen file as the new open path.
    EXPECT_EQ(settings.openpath, zz::qInTestDir("{tmp}/acc"));

    // The proposal keeps the complete suffix of the data's file.
    ASSERT_TRUE(h.run("gz = readfits(\"{tmp}/acc/x/cube.fits.gz\")"));
    ZenView2D *g = gui::view2D(gui::singleBuffer(h, "gz"));
    ASSERT_NE(g, nullptr);
    g->getMarkers()->addSourcePixel(1, 1);
    {
        // An empty name cancels the dialog, so only the proposal is looked at and no file is
        // written.
        dialogAnswer save{QString()};
        g->saveMarkersSlot();
        EXPECT_TRUE(save.proposal->endsWith("/cube_mask.fits.gz")) << save.proposal->toStdString();
    }
    EXPECT_EQ(maskSaveProposal("/s", "/data/ngc1068.fits"), "/s/ngc1068_mask.fits");
}

TEST(MaskFiles, CubesListsAndRefusals) {
    clearOutput("lmask");
    maskPython("fits.PrimaryHDU(np.zeros((40, 100, 100), np.float32)).writeto('{tmp}/acc/cube.fits', overwrite=True)\n"
           "m = np.zeros((100, 100), np.int16); m[9, 4] = 1; m[19, 14] = -1\n"
           "fits.PrimaryHDU(m).writeto('{tmp}/acc/m100.fits', overwrite=True)\n"
           "fits.PrimaryHDU(np.ones((2, 100, 100), np.int16)).writeto('{tmp}/acc/m3d.fits', overwrite=True)\n"
           "fits.PrimaryHDU(np.ones((50, 50), np.int16)).writeto('{tmp}/acc/m50.fits', overwrite=True)\n"
           "a = np.zeros((5, 6), np.float32)\n"
           "fits.HDUList([fits.PrimaryHDU(a)] + [fits.ImageHDU(a) for i in range(3)]).writeto('{tmp}/acc/list4.fits', overwrite=True)\n"
           "fits.HDUList([fits.PrimaryHDU(a)] + [fits.ImageHDU(a) for i in range(2)]).writeto('{tmp}/acc/mask3.fits', overwrite=True)");
    gui::windowHarness h;
    settings.savepath = zz::qInTestDir("{tmp}/acc/masks/out");
    ASSERT_TRUE(h.run("cube = readfits(\"{tmp}/acc/cube.fits\")"));
    ZenView2D *v = gui::view2D(gui::singleBuffer(h, "cube"));
    ASSERT_NE(v, nullptr);
    ZenMarkers *m = v->getMarkers();
    EXPECT_EQ(load(v, zz::qInTestDir("{tmp}/acc/m100.fits")), "");
    // A two-dimensional mask is accepted for a cube if the image axes agree. m[9, 4] = 1 is the
    // source (5,10), m[19, 14] = -1 the background (15,20).
    EXPECT_EQ(pixels(m, true), "(5,10)");
    EXPECT_EQ(pixels(m, false), "(15,20)");
    // Refused for its third axis, although its planes are 100 x 100 like those of the cube.
    EXPECT_EQ(load(v, zz::qInTestDir("{tmp}/acc/m3d.fits")), "Mask must be an image!");
    EXPECT_EQ(load(v, zz::qInTestDir("{tmp}/acc/m50.fits")), "Data and mask are of different dimensions!");
    EXPECT_EQ(load(v, zz::qInTestDir("{tmp}/acc/list4.fits")),
              "Data and mask don't match!\n\nData is a plain FITS file without extensions, mask "
              "is a FITS with extensions.");
    // The three refused files left the marks of the first load alone: one source and one
    // background.
    EXPECT_EQ(m->sourceCount() + m->backgroundCount(), 2);

    // A list of four arrays.
    ASSERT_TRUE(h.run("l = readfitsall(\"{tmp}/acc/list4.fits\")"));
    ZenMultiBuffer *mb = gui::multiBuffer(h, "l");
    ASSERT_NE(mb, nullptr);
    ZenView2D *cv = gui::view2D(mb->getSingleBuffer(1));
    // The primary array is not counted as an extension: four arrays make 3 extensions, the three
    // of the mask file make 2.
    EXPECT_EQ(load(cv, zz::qInTestDir("{tmp}/acc/mask3.fits")),
              "Data and mask don't match!\n\nData has 3 extensions,\nmask has 2 extensions.");
    // The sizes differ as well, 100 x 100 against 6 x 5, but the difference in structure is what
    // gets reported.
    EXPECT_EQ(load(cv, zz::qInTestDir("{tmp}/acc/m100.fits")),
              "Data and mask don't match!\n\nData is a FITS with extensions, the mask is a plain "
              "FITS file without extensions.");

    // Saving the children's marks: a primary array and three IMAGE units.
    mb->getSingleBuffer(1)->getView2DMarkers()->addSourcePixel(2, 3);
    // (6,5) is the last pixel of the 6 x 5 array, so a swap of the axes would fall outside it.
    // Child 0 stays unmarked on purpose of the checks below.
    mb->getSingleBuffer(2)->getView2DMarkers()->addBackgroundPixel(6, 5);
    mb->getSingleBuffer(3)->getView2DMarkers()->addSourcePixel(1, 1);
    {
        dialogAnswer save(zz::qInTestDir("{tmp}/acc/masks/out/lmask"));
        cv->saveMarkersSlot();
        EXPECT_EQ(*save.proposal, zz::qInTestDir("{tmp}/acc/masks/out/list4_mask.fits"));
    }
    ASSERT_TRUE(QFileInfo::exists(zz::qInTestDir("{tmp}/acc/masks/out/lmask.fits")));
    EXPECT_NE(verify(zz::testPath("acc/masks/out/lmask.fits")).find("verification OK"), std::string::npos);
    // The unmarked child 0 still gets its unit, with sum 0, so the units keep the positions of the
    // children. (2,3) is read back at data[2, 1] and (6,5) at data[4, 5].
    maskPython("f = fits.open('{tmp}/acc/masks/out/lmask.fits')\n"
           "print(len(f), [type(u).__name__ for u in f], [u.header['BITPIX'] for u in f])\n"
           "print([int(u.data.sum()) for u in f], f[1].data[2, 1], f[2].data[4, 5])",
           "4 ['PrimaryHDU', 'ImageHDU', 'ImageHDU', 'ImageHDU'] [16, 16, 16, 16]\n"
           "[0, 1, -1, 1] 1 -1\nok\n");

    // Loaded back onto cleared children.
    for (int i = 0; i < 4; ++i) mb->getSingleBuffer(i)->getView2DMarkers()->clear();
    // The children had to be cleared first: loading adds to existing marks, and leftovers would
    // make a load that did nothing look right.
    EXPECT_EQ(load(cv, zz::qInTestDir("{tmp}/acc/masks/out/lmask.fits")), "");
    EXPECT_EQ(pixels(mb->getSingleBuffer(1)->getView2DMarkers(), true), "(2,3)");
    EXPECT_EQ(pixels(mb->getSingleBuffer(2)->getView2DMarkers(), false), "(6,5)");
    EXPECT_EQ(pixels(mb->getSingleBuffer(3)->getView2DMarkers(), true), "(1,1)");
    EXPECT_FALSE(mb->getSingleBuffer(0)->getView2DMarkers()->hasPixels());
}

TEST(MaskFiles, BusyDataWritesNothingAndSaysSo) {
    clearOutput("busymask");
    maskPython("fits.PrimaryHDU(np.zeros((10, 10), np.float32)).writeto('{tmp}/acc/busy.fits', overwrite=True)");
    gui::windowHarness h;
    ASSERT_TRUE(h.run("img = readfits(\"{tmp}/acc/busy.fits\")"));
    ZenView2D *v = gui::view2D(gui::singleBuffer(h, "img"));
    ASSERT_NE(v, nullptr);
    v->getMarkers()->addSourcePixel(2, 2);

    // Another thread writes until the save has given up (at most 8 s).
    std::atomic<bool> held{false}, done{false};
    std::thread writer([&] {
        dataLock().lockForWrite();
        // Set only after the lock is taken, so the main thread, which spins on it, cannot start
        // the save too early.
        held = true;
        // 800 steps of 10 ms. A save that waited without limit would get the lock after about 8 s
        // and write the file, and the checks would fail instead of the test hanging.
        for (int i = 0; i < 800 && !done; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        dataLock().unlock();
    });
    while (!held) std::this_thread::yield();
    dialogAnswer save(zz::qInTestDir("{tmp}/acc/masks/out/busymask"));
    boxAnswer box;
    v->saveMarkersSlot();
    // Must come before join(), which would otherwise wait for the rest of the 8 s.
    done = true;
    writer.join();
    EXPECT_TRUE(box.seen);
    EXPECT_EQ(box.title, "Zizuziv");
    EXPECT_EQ(box.text, "Data busy, mask not written");
    EXPECT_FALSE(QFileInfo::exists(zz::qInTestDir("{tmp}/acc/masks/out/busymask.fits")));
}
