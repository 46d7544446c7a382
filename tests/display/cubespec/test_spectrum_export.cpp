// The cube spectrum panel's exports, its copy into a new buffer and the
// standard star, with the real main window and interpreter; files checked
// by numpy, astropy and fitsverify.
#include <QCheckBox>
#include "test_dir.h"
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QRegularExpression>
#include <QSpinBox>

#include <atomic>
#include <clocale>
#include <cmath>
#include <thread>

#include "ZenMarkers.h"
#include "ZenSettings.h"
#include "davaveType.h"
#include "cubespec_fixture.h"
#include "file_limits.h"
#include "save_dialog.h"

using cubespec::shown;

namespace {

// The small export cube: 20 x 20 x 50, value z + 0.1 x (1-based).
bool writeExportCube(const std::string &name, const std::string &cards) {
    return cubespec::writeCube(name, 20, 20, 50, "(z + 1) + 0.1 * (x + 1)", cards);
}

// Call this, like answerBox(), before the code that opens the dialog: a modal dialog keeps that
// code from returning until it is answered.
void answerSaveDialog(const QString &name, QString *caption = nullptr) {
    gui::answerSaveDialog(QString(), name, caption);
}

// The lambda copies the pointer, not the string, so *text has to outlive the box.
void answerBox(QString *text) {
    gui::onNextModalOf<QMessageBox>([=](QMessageBox *box) {
        *text = box->text();
        box->done(QMessageBox::Ok);
    });
}

// A file that cannot be opened reads as empty, so a missing export shows up as wrong contents in
// the comparisons.
QByteArray readAll(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

// The last line echoed as queued ("DAVAVE> " and the line), without the
// prompt.
QString lastQueued(shown &s) {
    // Searches from the end, since only the newest command is wanted. The prompt is 8 characters
    // long, hence mid(8); without a queued line the result is empty.
    const QStringList lines = s.h.consoleLines();
    for (int i = lines.size() - 1; i >= 0; --i)
        if (lines[i].startsWith(QStringLiteral("DAVAVE> ")))
            return lines[i].mid(8);
    return QString();
}

// The queued line with its first word (the new name) written as NEW
// wherever it appears.
QString withNewName(const QString &line) {
    // The panel picks the new name at run time, so the tests compare with a fixed word instead.
    // The word boundaries leave longer names that merely contain it untouched.
    const QString name = line.section(QLatin1Char(' '), 0, 0);
    QString out = line;
    return out.replace(QRegularExpression(QStringLiteral("\\b") + name + QStringLiteral("\\b")),
                       QStringLiteral("NEW"));
}

// std::to_string writes six decimals, which Python reads as a float. With units false, both CUNIT3
// and CTYPE3 are left out.
std::string cards(double crval, double crpix, double cdelt, bool units = true) {
    std::string s = "h.header['CRVAL3'] = " + std::to_string(crval) +
                    "\nh.header['CRPIX3'] = " + std::to_string(crpix) +
                    "\nh.header['CDELT3'] = " + std::to_string(cdelt) + "\n";
    if (units) s += "h.header['CUNIT3'] = 'um'\nh.header['CTYPE3'] = 'WAVE'\n";
    return s;
}

} // namespace

TEST(SpectrumExport, AsciiColumnsForEachAxis) {
    struct Case {
        const char *file;
        std::string cards;
        double x0, dx;
    };
    // The x of the first channel is (1 - crpix) * cdelt + crval. For "zero" that is (1 - 4) * 2 +
    // 6 = 0, so the axis starts at 0 itself; "plain" has no axis cards and counts the channels 1,
    // 2, 3; "down" falls from 100 in steps of 2.
    const Case cases[] = {
        {"wave", cards(5000, 1, 2), 5000, 2},
        {"plain", "", 1, 1},
        {"zero", cards(6, 4, 2), 0, 2},
        {"down", cards(100, 1, -2), 100, -2},
    };
    for (const Case &c : cases) ASSERT_TRUE(writeExportCube(c.file, c.cards));
    shown s("c", "wave");
    ASSERT_TRUE(s.ok);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_TRUE(s.h.run(QStringLiteral("c = readfits(\"{tmp}/cs/%1.fits\")").arg(c.file)));
        QApplication::processEvents();
        ZenBaseBuffer *b = s.h.window->currentDataBuffer;
        ASSERT_TRUE(b);
        s.panel->setMethod(0);
        s.panel->setPosition(3, 4);
        const QString out = zz::qInTestDir("{tmp}/cs/%1.txt").arg(c.file);
        // A file of an earlier run would make the panel ask before replacing.
        QFile::remove(out);
        QFile::remove(zz::qInTestDir("{tmp}/cs/de.txt"));
        QString caption;
        answerSaveDialog(out, &caption);
        s.panel->saveSpectrumAscii(b);
        EXPECT_EQ(caption, QStringLiteral("Zizuziv - Save as ASCII"));
        EXPECT_EQ(settings.savepath, zz::qInTestDir("{tmp}/cs"));
        const QByteArray text = readAll(out);
        // 50 channels give 50 lines of 41 characters and a newline. The split below also yields an
        // empty piece after the last newline, which is passed over.
        ASSERT_EQ(text.size(), 50 * 42);
        for (const QByteArray &line : text.split('\n'))
            if (!line.isEmpty()) {
                EXPECT_EQ(line.size(), 41);
            }
        // Position (3, 4) is c[:, 3, 2] in numpy. The R4 values are widened to float64, so the
        // bound of 1e-9 also asks for enough digits in the text: 1.3 is stored as about
        // 1.29999995.
        const std::string check = runPython(
            "import numpy as np\nfrom astropy.io import fits\n"
            "t = np.loadtxt('" + out.toStdString() + "')\n"
            "c = fits.getdata('{tmp}/cs/" + std::string(c.file) + ".fits').astype(np.float64)\n"
            "x = " + std::to_string(c.x0) + " + np.arange(50) * " + std::to_string(c.dx) + "\n"
            "print(np.abs(t[:, 0] - x).max() < 1e-9, np.abs(t[:, 1] - c[:, 3, 2]).max() < 1e-9)\n");
        EXPECT_EQ(check, "True True\n") << text.left(200).toStdString();
        if (std::string(c.file) == "down") {
            // The locale of the user does not change the bytes.
            const char *old = std::setlocale(LC_NUMERIC, nullptr);
            // A later setlocale() may overwrite the string behind the pointer, so the name is
            // copied before the locale changes. Where the German locale is not installed, this
            // comparison is skipped.
            const std::string keep = old ? old : "C";
            if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
                answerSaveDialog(zz::qInTestDir("{tmp}/cs/de.txt"));
                s.panel->saveSpectrumAscii(b);
                std::setlocale(LC_NUMERIC, keep.c_str());
                EXPECT_EQ(readAll(zz::qInTestDir("{tmp}/cs/de.txt")), text);
            }
        }
    }
}

// The spectrum has one dimension, so the cards of the cube's third axis have to arrive as those of
// axis 1. The reference pixel is 3 rather than 1, which tells a copied CRPIX3 from a plain 1.
TEST(SpectrumExport, FitsFileCarriesTheAxis) {
    ASSERT_TRUE(writeExportCube("fits_wave", cards(5000, 3, 2)));
    ASSERT_TRUE(writeExportCube("bare", cards(5000, 3, 2, false)));
    shown s("c", "fits_wave");
    ASSERT_TRUE(s.ok);
    QString caption;
    answerSaveDialog(zz::qInTestDir("{tmp}/cs/spec.fits"), &caption);
    s.panel->setPosition(3, 4);
    s.panel->saveSpectrumFits(s.h.window->currentDataBuffer);
    EXPECT_EQ(caption, QStringLiteral("Zizuziv - Save spectrum as FITS"));
    EXPECT_EQ(runPython("import subprocess\n"
                        "r = subprocess.run(['" ZZ_FITSVERIFY "', '-q', '{tmp}/cs/spec.fits'], "
                        "capture_output=True, text=True)\nprint(r.returncode)\n"),
              "0\n");
    const std::string peer =
        "import numpy as np\nfrom astropy.io import fits\n"
        "h = fits.open('{tmp}/cs/spec.fits')[0]\nc = fits.open('{tmp}/cs/fits_wave.fits')[0].header\n"
        "print(h.header['NAXIS'], h.data.size, h.header['CRVAL1'] == c['CRVAL3'], "
        "h.header['CRPIX1'] == c['CRPIX3'], h.header['CDELT1'] == c['CDELT3'], "
        "h.header.get('CUNIT1'), h.header.get('CTYPE1'))\n";
    EXPECT_EQ(runPython(peer), "1 50 True True True um WAVE\n");

    // This cube has no CUNIT3, so the spectrum must not be given a CUNIT1.
    ASSERT_TRUE(s.h.run("c = readfits(\"{tmp}/cs/bare.fits\")"));
    QApplication::processEvents();
    answerSaveDialog(zz::qInTestDir("{tmp}/cs/bare_spec.fits"));
    s.panel->saveSpectrumFits(s.h.window->currentDataBuffer);
    EXPECT_EQ(runPython("from astropy.io import fits\n"
                        "print('CUNIT1' in fits.getheader('{tmp}/cs/bare_spec.fits'))\n"),
              "False\n");
}

TEST(SpectrumExport, FailuresShowTheirBoxes) {
    ASSERT_TRUE(writeExportCube("fail_wave", cards(5000, 1, 2)));
    shown s("c", "fail_wave");
    ASSERT_TRUE(s.ok);
    ZenBaseBuffer *cube = s.h.window->currentDataBuffer;
    ASSERT_TRUE(cube);

    // Cancel: nothing changes.
    settings.savepath = zz::qTestDir();
    // savepath was just set to a known folder, so a path stored in spite of the cancel would show.
    gui::onNextModalOf<QFileDialog>([](QFileDialog *d) { d->reject(); });
    s.panel->saveSpectrumAscii(cube);
    EXPECT_EQ(settings.savepath, zz::qTestDir());

    // A file that cannot be created.
    QString text;
    // Ordinary files cannot be created under /proc, not even by root, so the open fails whoever
    // runs the test.
    const QString bad = QStringLiteral("/proc/zz_no_such_dir/spec.txt");
    answerSaveDialog(bad);
    // Two answers are prepared, one for the save dialog and one for the message box that follows
    // it.
    answerBox(&text);
    s.panel->saveSpectrumAscii(cube);
    EXPECT_EQ(text, QStringLiteral("Could not open file ") + bad +
                        QStringLiteral(" for writing: No such file or directory"));

    // Writes that fail half way (a file-size limit, as on a full disk) over
    // existing files: the reason in the box, and each old file byte for
    // byte with nothing beside it.
    {
        const QString folder = zz::qInTestDir("{tmp}/cs/kept");
        ASSERT_TRUE(QDir().mkpath(folder));
        struct Case {
            bool fits;
            const char *file, *box;
        };
        const Case cases[] = {
            {false, "spectrum.txt", "Could not write data to %1: File too large; the previous file is unchanged"},
            {true, "spectrum.fits", "Could not write file %1: File too large; the previous file is unchanged"},
        };
        for (const Case &c : cases) {
            const QString path = folder + "/" + QString::fromLatin1(c.file);
            {
                QFile old(path);
                ASSERT_TRUE(old.open(QIODevice::WriteOnly));
                old.write("the old file\n");
            }
            // Hidden files are listed too, so a temporary file left beside the old one would show
            // in the comparison after the save.
            const QStringList before = QDir(folder).entryList(QDir::Files | QDir::Hidden);
            text.clear();
            answerSaveDialog(path);
            answerBox(&text);
            {
                // The limit is confined to this block, so the checks that follow run without it.
                zz::fileSizeLimit limit(1);
                ASSERT_TRUE(limit.isSet());
                if (c.fits)
                    s.panel->saveSpectrumFits(cube);
                else
                    s.panel->saveSpectrumAscii(cube);
            }
            EXPECT_EQ(text, QString::fromLatin1(c.box).arg(path)) << c.file;
            EXPECT_EQ(readAll(path), QByteArray("the old file\n")) << c.file;
            EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), before) << c.file;
        }
    }

    // A standard star of another length: the box, and no file (the panel
    // hidden, so that no paint meanwhile unchecks "Divide Std" itself).
    s.panel->hide();
    s.panel->standardStar.create(25, 1, Fits::R4);
    s.panel->standardStar.fill(2);
    s.panel->standardStarBox->setEnabled(true);
    s.panel->standardStarBox->setChecked(true);
    text.clear();
    answerSaveDialog(zz::qInTestDir("{tmp}/cs/star.txt"));
    answerBox(&text);
    s.panel->saveSpectrumAscii(cube);
    EXPECT_EQ(text, QStringLiteral("Standard star has 25 channels, spectrum has 50"));
    EXPECT_FALSE(QFile::exists(zz::qInTestDir("{tmp}/cs/star.txt")));
    // Unchecked again, so that the star of the wrong length plays no part in the 2-D case below.
    s.panel->standardStarBox->setChecked(false);

    // A 2-D buffer: the box and no dialog.
    ASSERT_TRUE(s.h.run("i = fltarr(20, 20)"));
    QApplication::processEvents();
    bool dialog = false;
    // This handler should not run: the 2-D buffer has to be refused before a file dialog opens.
    // The wait further down gives a late dialog time to appear before the flag is read.
    gui::onNextModalOf<QFileDialog>([&](QFileDialog *d) {
        dialog = true;
        d->reject();
    });
    text.clear();
    answerBox(&text);
    s.panel->saveSpectrumFits(s.h.window->currentDataBuffer);
    EXPECT_EQ(text, QStringLiteral("Need a FITS cube to extract spectrum"));
    QTest::qWait(50);
    EXPECT_FALSE(dialog);
}

// Compares the text of the commands the panel queues, and then the arrays it fills itself. The
// waitIdle() calls let the interpreter finish one command before the test goes on to the next.
TEST(SpectrumToBuffer, QueuedCommands) {
    ASSERT_TRUE(writeExportCube("cmd_down", cards(100, 1, -2)));
    ASSERT_TRUE(writeExportCube("cmd_up", cards(100, 1, 2)));
    shown s("buffer1", "cmd_down");
    ASSERT_TRUE(s.ok);
    ZenCubeSpectrum *p = s.panel;
    ZenBaseBuffer *b = s.h.window->currentDataBuffer;
    ASSERT_TRUE(b);
    p->setPosition(10, 20);
    p->r1Field->setValue(3);
    p->r2Field->setValue(6);
    // Method 2 passes the position and both radii, statistic 1 is /average, and the checked box
    // adds the division by the buffer's _standardstar variable. The axis falls, so a flip of the
    // new variable is queued on the same line.
    p->setMethod(2);
    p->setStatistics(1);
    p->standardStarBox->setEnabled(true);
    p->standardStarBox->setChecked(true);
    p->copySpectrumToBuffer(b);
    EXPECT_EQ(withNewName(lastQueued(s)),
              QStringLiteral("NEW = 3dspec(buffer1, 10, 20, 3, 6, /average) / "
                             "buffer1_standardstar; flip NEW, 1"));
    s.h.waitIdle();
    p->standardStarBox->setChecked(false);

    ASSERT_TRUE(s.h.run("buffer1 = readfits(\"{tmp}/cs/cmd_up.fits\")"));
    QApplication::processEvents();
    b = s.h.window->currentDataBuffer;
    struct Case {
        int method, statistic;
        const char *line;
    };
    // This cube's axis rises, so no flip follows. Method 0 passes no radius and method 1 only the
    // first; statistic 0 is /sum and 2 is /median.
    const Case cases[] = {
        {0, 0, "NEW = 3dspec(buffer1, 10, 20, /sum)"},
        {0, 2, "NEW = 3dspec(buffer1, 10, 20, /median)"},
        {1, 0, "NEW = 3dspec(buffer1, 10, 20, 3, /sum)"},
    };
    for (const Case &c : cases) {
        p->setMethod(c.method);
        p->setStatistics(c.statistic);
        p->copySpectrumToBuffer(b);
        EXPECT_EQ(withNewName(lastQueued(s)), QString::fromLatin1(c.line));
        s.h.waitIdle();
    }

    // The standard star: circular sum, then with marked source pixels.
    p->setMethod(1);
    p->setStatistics(0);
    // Fills the panel's own standardStar and also queues a command for a variable. That variable
    // is named after the buffer, so withNewName() is not needed for the comparison.
    p->useStandardStar(b, nullptr);
    EXPECT_EQ(lastQueued(s), QStringLiteral("buffer1_standardstar = 3dspec(buffer1, 10, 20, 3, /sum)"));
    EXPECT_TRUE(p->standardStarBox->isEnabled());
    EXPECT_EQ(p->standardStar.elementCount, 50);
    s.h.waitIdle();

    auto *single = qobject_cast<ZenSingleBuffer *>(b);
    ASSERT_TRUE(single);
    // The marked spectrum is 3 z and three source pixels are marked below. useStandardStar()
    // divides by their number, so index 4, which is channel 5, holds 15 / 3 = 5. The queued
    // command then gives the position without radius or statistic.
    single->manualSpectrum->create(50, 1, Fits::R8);
    for (int z = 1; z <= 50; ++z) single->manualSpectrum->setValue(3.0 * z, z, 1, 1);
    single->hasManualSpectrum = true;
    ZenMarkers *m = ZenMarkers::withBufferPens();
    m->addSourcePixel(2, 2);
    m->addSourcePixel(3, 2);
    m->addSourcePixel(4, 2);
    p->useStandardStar(b, m);
    EXPECT_EQ(lastQueued(s), QStringLiteral("buffer1_standardstar = 3dspec(buffer1, 10, 20)"));
    ASSERT_EQ(p->standardStar.elementCount, 50);
    EXPECT_DOUBLE_EQ(p->standardStar.valueAt(4), 5.0);
    s.h.waitIdle();
    // All source pixels outside: the undivided marked spectrum.
    m->clear();
    // x runs from 1 to 20, so 0 and 21 both lie outside and no source pixel counts. Dividing by
    // that number would be a division by zero; channel 5 keeps its 3 * 5 = 15.
    m->addSourcePixel(0, 5);
    m->addSourcePixel(21, 5);
    p->useStandardStar(b, m);
    EXPECT_DOUBLE_EQ(p->standardStar.valueAt(4), 15.0);
    s.h.waitIdle();
    delete m;

    // The marked path stores the divided copy and queues only the view.
    p->standardStar.create(50, 1, Fits::R8);
    // Divided by a star of 3 throughout, the marked spectrum 3 z becomes z, so index 9, read from
    // the stored variable below, holds 10.
    p->standardStar.fill(3);
    p->standardStarBox->setChecked(true);
    p->copySpectrumToBuffer(b);
    const QString first = lastQueued(s);
    ASSERT_TRUE(first.startsWith(QStringLiteral("view buffer"))) << first.toStdString();
    // A second copy gets a name of its own and does not replace the first.
    p->copySpectrumToBuffer(b);
    const QString second = lastQueued(s);
    EXPECT_NE(first, second);
    s.h.waitIdle();
    {
        // The lock is held while the variable and its Fits data are read, so that no writer
        // changes or frees them meanwhile. mid(5) drops "view " and leaves the name.
        DataReadLocker lock(&dataLock());
        const int i = findVariableGlobal(first.mid(5).toStdString().c_str());
        ASSERT_GE(i, 0);
        ZenSingleBuffer *made = gui::singleBuffer(s.h, first.mid(5).toStdString().c_str());
        ASSERT_TRUE(made);
        const Fits *f = made->getValue()->fvalue;
        ASSERT_TRUE(f);
        ASSERT_EQ(f->elementCount, 50);
        EXPECT_DOUBLE_EQ(f->valueAt(9), 10.0);
    }
    single->hasManualSpectrum = false;
    p->standardStarBox->setChecked(false);

    // The write side held elsewhere: nothing happens.
    std::atomic<int> phase{0};
    // Phase 1 says that the writer holds the lock, phase 2 lets it go. The main thread sets 2 only
    // after copySpectrumToBuffer() has returned, so that call has to give up when it cannot get
    // the lock; waiting for it would hang the test.
    std::thread writer([&] {
        DataWriteLocker w(&dataLock());
        phase = 1;
        while (phase.load() != 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    while (phase.load() != 1) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const int before = s.h.consoleLines().size();
    p->copySpectrumToBuffer(b);
    phase = 2;
    writer.join();
    EXPECT_EQ(s.h.consoleLines().size(), before);
}

TEST(SpectrumToBuffer, QueuedLineGivesThePanelSpectrum) {
    ASSERT_TRUE(writeExportCube("e2e_up", cards(100, 1, 2)));
    shown s("c", "e2e_up");
    ASSERT_TRUE(s.ok);
    ZenBaseBuffer *b = s.h.window->currentDataBuffer;
    s.panel->setMethod(0);
    s.paintAt(7, 9);
    Fits shownSpectrum;
    // A copy is kept, so that the comparison does not depend on what the buffer's own spectrum
    // holds after the command has run.
    shownSpectrum.copy(*b->getCubeSpectrum());
    s.panel->copySpectrumToBuffer(b);
    const QString line = lastQueued(s);
    ASSERT_TRUE(s.h.waitIdle());
    // waitIdle() waits for the interpreter; events still pending in this thread are handled here,
    // before the new buffer is looked up.
    QApplication::processEvents();
    const QString name = line.section(QLatin1Char(' '), 0, 0);
    ZenSingleBuffer *made = gui::singleBuffer(s.h, name.toStdString().c_str());
    ASSERT_TRUE(made) << line.toStdString();
    DataReadLocker lock(&dataLock());
    const Fits *f = made->getValue()->fvalue;
    ASSERT_EQ(f->elementCount, 50);
    for (int i = 0; i < 50; ++i) EXPECT_NEAR(f->valueAt(i), shownSpectrum.valueAt(i), 1e-6);
}

// The marked-pixel spectrum stored into a new variable belongs to the
// interpreter like any other value: reassigning the variable frees it (the
// sanitizer build reports it as leaked otherwise), and the next store of
// that name still works.
TEST(SpectrumToBuffer, TheStoredSpectrumIsFreedWithItsVariable) {
    ASSERT_TRUE(writeExportCube("own_up", cards(100, 1, 2)));
    shown s("c", "own_up");
    ASSERT_TRUE(s.ok);
    ZenBaseBuffer *b = s.h.window->currentDataBuffer;
    auto *single = qobject_cast<ZenSingleBuffer *>(b);
    ASSERT_TRUE(single);
    // The values shift with the round, so a spectrum left from an earlier one would show: channel
    // 50 holds 50, 51 and 52 in turn.
    for (int round = 0; round < 3; ++round) {
        single->manualSpectrum->create(50, 1, Fits::R8);
        for (int z = 1; z <= 50; ++z) single->manualSpectrum->setValue(round + z, z, 1, 1);
        single->hasManualSpectrum = true;
        s.panel->copySpectrumToBuffer(b);
        const QString line = lastQueued(s);
        ASSERT_TRUE(line.startsWith(QStringLiteral("view "))) << line.toStdString();
        const QString name = line.mid(5);
        ASSERT_TRUE(s.h.waitIdle());
        QApplication::processEvents();
        {
            // The read lock taken here ends with the block, before the interpreter is asked to
            // assign to the same variable.
            ZenSingleBuffer *made = gui::singleBuffer(s.h, name.toStdString().c_str());
            ASSERT_TRUE(made) << name.toStdString();
            DataReadLocker lock(&dataLock());
            const Fits *f = made->getValue()->fvalue;
            ASSERT_TRUE(f);
            ASSERT_EQ(f->elementCount, 50);
            EXPECT_DOUBLE_EQ(f->valueAt(49), round + 50.0);
        }
        // Gone with its buffer once the variable holds a number.
        ASSERT_TRUE(s.h.run((name + QStringLiteral(" = 0")).toStdString().c_str()));
        ASSERT_TRUE(s.h.run("x = 1"));
        QApplication::processEvents();
        EXPECT_EQ(gui::singleBuffer(s.h, name.toStdString().c_str()), nullptr);
    }
}
