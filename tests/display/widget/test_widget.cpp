// The display widget base, the scroller and the image widget with the main
// window and the real interpreter: copies to the clipboard, list-element
// titles, the movie timer, brightness and contrast from a click, saving the
// displayed image and following slider drags.
#include <QAbstractButton>
#include "test_dir.h"
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPixmap>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <string>

#include "ZenBaseBuffer.h"
#include "ZenMainView.h"
#include "ZenScroller.h"
#include "ZenView2D.h"
#include "buffer_lookup.h"
#include "displayWidgets.h"
#include "gui_harness.h"
#include "python_runner.h"
#include "save_dialog.h"
#include "shellDialogs.h"
#include "artifacts.h"
#include "file_limits.h"

namespace {

// The least display widget: the base's own behaviour.
class plainWidget : public ZenBaseWidget {
public:
    explicit plainWidget(QWidget *parent) : ZenBaseWidget(parent) {}
    // With no view to offer, whatever this widget copies or shows comes from the base class and
    // from its own size.
    QWidget *getView() override { return nullptr; }
};

// Runs a Python fixture program with np and fits already imported. The closing print is the
// success signal: an exception or a failed Python assert stops the script before it, so the output
// is not exactly "ok\n". A program that prints anything itself fails too.
void writeFixtures(const std::string &program) {
    QDir().mkpath(zz::qTestPath("acc/w"));
    // A fatal assertion returns only from this helper, not from the calling test. The test goes on
    // after a failed fixture and stops at its own checks on the missing data.
    ASSERT_EQ(runPython("import numpy as np\nfrom astropy.io import fits\n" + program +
                        "\nprint('ok')\n"),
              "ok\n");
}

ZenSingleBuffer *single(gui::windowHarness &h, const char *name) {
    return gui::singleBuffer(h, name);
}

// Null stands for both failures, no buffer and a current widget of another class, so callers need
// only one check before they use the result.
ZenWidget2D *imageWidget(ZenSingleBuffer *b) {
    return b ? qobject_cast<ZenWidget2D *>(b->getCurrentWidget()) : nullptr;
}

// Runs the assignment and gives the image widget of the variable's buffer.
ZenWidget2D *shownImage(gui::windowHarness &h, const char *line, const char *name,
                        ZenSingleBuffer *&buffer) {
    // A failed run leaves the buffer null, and imageWidget() passes that on as a null widget.
    // Checking the returned widget therefore also covers the buffer.
    buffer = h.run(QString::fromLatin1(line)) ? single(h, name) : nullptr;
    return imageWidget(buffer);
}

// Answers the next message box with the button and records its texts.
void answerMessageBox(QMessageBox::StandardButton button, QString *title, QString *text,
                      bool *seen) {
    // The capture copies the pointers, not the strings behind them, so the caller's variables must
    // outlive the box. This has to be set up before the call that opens the box, because that call
    // blocks until the box closes. If no box appears, the caller's seen flag keeps its initial
    // false.
    gui::onNextModalOf<QMessageBox>([=](QMessageBox *box) {
        *seen = true;
        *title = box->windowTitle();
        *text = box->text();
        // button() gives null when the box does not carry that standard button. Closing the box
        // with done() then still ends the modal loop, so a wrong expectation fails the test
        // instead of hanging it.
        if (QAbstractButton *b = box->button(button)) b->click();
        else box->done(button);
    });
}

// A file that is missing or unreadable gives the same empty array as an empty file, so a caller
// that compares contents should first check that the result is not empty.
QByteArray fileBytes(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(WidgetCopy, SpectrumLinesAndThePicture) {
    // The expected texts follow from these headers. In wcs the axis value is CRVAL1 + (pixel -
    // CRPIX1) * CDELT1, so pixel 2 gives 10 + 1 * 0.5 = 10.5. In scaled the file stores (value -
    // 10) / 2, so 12, 14, 16 become 1, 2, 3, and the Python assert confirms that the raw integers
    // are really what is on disk.
    writeFixtures(R"(
h = fits.PrimaryHDU(np.array([1, 2, 3], dtype=np.float32))
h.header['CRVAL1'] = 10.0
h.header['CRPIX1'] = 1.0
h.header['CDELT1'] = 0.5
h.writeto('{tmp}/acc/w/wcs.fits', overwrite=True)
fits.PrimaryHDU(np.array([1, 2, 3], dtype=np.float32)).writeto('{tmp}/acc/w/plain.fits', overwrite=True)
s = fits.PrimaryHDU(np.array([12.0, 14.0, 16.0]))
s.scale('int16', bscale=2, bzero=10)
s.writeto('{tmp}/acc/w/scaled.fits', overwrite=True)
assert list(fits.getdata('{tmp}/acc/w/scaled.fits', do_not_scale_image_data=True)) == [1, 2, 3]
fits.PrimaryHDU(np.arange(12, dtype=np.float32).reshape(3, 4)).writeto('{tmp}/acc/w/image.fits', overwrite=True)
)");
    gui::windowHarness h;
    struct Case {
        const char *file, *text;
    };
    // Each text row is the axis value, a tab and the data value, with no newline after the last
    // row. Without axis keywords the pixels count from 1. The scaled case expects the physical 12,
    // 14, 16 and not the stored 1, 2, 3. A null text marks the two-dimensional image, which is
    // copied as a picture only.
    const Case cases[] = {
        {"wcs", "10\t1\n10.5\t2\n11\t3"},
        {"plain", "1\t1\n2\t2\n3\t3"},
        {"scaled", "1\t12\n2\t14\n3\t16"},
        {"image", nullptr},
    };
    QClipboard *clipboard = QApplication::clipboard();
    for (const Case &c : cases) {
        // Each pass assigns v again, so the buffer has to be looked up anew and no pointer from
        // the previous pass may be used.
        ASSERT_TRUE(h.run(QStringLiteral("v = readfits(\"{tmp}/acc/w/%1.fits\")").arg(c.file)));
        ZenSingleBuffer *b = single(h, "v");
        ASSERT_NE(b, nullptr) << c.file;
        // Known text goes in first, so that the image case can prove the copy replaced the
        // clipboard: if this text survived, hasText() would be true.
        clipboard->setText(QStringLiteral("before"));
        plainWidget *w = new plainWidget(b);
        ASSERT_EQ(w->getMyBuffer(), b);
        w->resize(120, 80);
        w->copyImage(0);
        const QMimeData *data = clipboard->mimeData();
        ASSERT_NE(data, nullptr) << c.file;
        // A spectrum puts two forms on the clipboard at once, the table as text and a picture of
        // the widget. The picture must have the widget's size, 120 x 80.
        if (c.text) {
            EXPECT_EQ(data->text(), QString::fromLatin1(c.text)) << c.file;
            ASSERT_TRUE(data->hasImage()) << c.file;
            const QImage picture = qvariant_cast<QImage>(data->imageData());
            EXPECT_EQ(picture.size(), w->size()) << c.file;
            gui::saveArtifact(picture, QStringLiteral("widget-copy-%1.png").arg(c.file));
        } else {
            EXPECT_FALSE(data->hasText()) << c.file;
            EXPECT_EQ(clipboard->pixmap().size(), w->size()) << c.file;
        }
        delete w;
    }
}

TEST(WidgetTitles, ListElementsNameTheirExtension) {
    // The four units cover the title forms: the primary one, an extension without a name, and one
    // named SCI. The fourth is kept for the selection check further down.
    writeFixtures(R"(
d = np.arange(16, dtype=np.float32).reshape(4, 4)
sci = fits.ImageHDU(d * 2, name='SCI')
fits.HDUList([fits.PrimaryHDU(d), fits.ImageHDU(d), sci, fits.ImageHDU(d)]).writeto('{tmp}/acc/w/mef.fits', overwrite=True)
fits.PrimaryHDU(d).writeto('{tmp}/acc/w/one.fits', overwrite=True)
)");
    gui::windowHarness h;
    ASSERT_TRUE(h.run("a = readfitsall(\"{tmp}/acc/w/mef.fits\")"));
    auto *m = qobject_cast<ZenMultiBuffer *>(h.window->mainView->getBuffer(gui::variableIndex("a")));
    ASSERT_NE(m, nullptr);
    // The primary unit is a child too, so an index into children equals the extension number: 0 is
    // the primary, 2 is SCI.
    ASSERT_EQ(m->children.size(), 4);
    const QString caption = m->toolbarOptions.caption;
    ASSERT_FALSE(caption.isEmpty());

    struct Case {
        int element;
        QString title;
    };
    const Case cases[] = {
        {0, caption + ", primary"},
        {1, caption + ", ext #1"},
        {2, caption + ", ext #2, SCI"},
    };
    for (const Case &c : cases) {
        auto *child = qobject_cast<ZenSingleBuffer *>(m->children.at(c.element));
        ASSERT_NE(child, nullptr);
        ZenBaseWidget *w = child->getCurrentWidget();
        ASSERT_NE(w, nullptr) << c.element;
        // A foreign title before each enter shows that enterBuffer() really writes its own. It
        // also shows that leaveBuffer() puts back the list's caption and not whatever title stood
        // there before.
        h.window->setWindowTitle(QStringLiteral("something else"));
        w->enterBuffer();
        EXPECT_EQ(h.window->windowTitle(), c.title);
        EXPECT_EQ(h.window->currentDataBuffer, child);
        w->leaveBuffer();
        EXPECT_EQ(h.window->windowTitle(), caption);
        // Nothing selected or pinned: no buffer is under the pointer.
        EXPECT_EQ(h.window->currentDataBuffer, nullptr);
    }

    // A selected child takes the record back when the pointer leaves another.
    m->setSelectedChild(m->children.at(3), true);
    // Entering child 1 moves the record away from the selected child 3, so the check after the
    // leave sees a real return. In the loop above, with nothing selected, the same pair of calls
    // ended with a null record.
    m->children.at(1)->getCurrentWidget()->enterBuffer();
    m->children.at(1)->getCurrentWidget()->leaveBuffer();
    EXPECT_EQ(h.window->currentDataBuffer, m->children.at(3));

    // A top-level buffer's widget leaves the title alone.
    ASSERT_TRUE(h.run("one = readfits(\"{tmp}/acc/w/one.fits\")"));
    ZenSingleBuffer *one = single(h, "one");
    ASSERT_NE(one, nullptr);
    h.window->setWindowTitle(QStringLiteral("kept"));
    one->getCurrentWidget()->enterBuffer();
    EXPECT_EQ(h.window->windowTitle(), "kept");
    EXPECT_EQ(h.window->currentDataBuffer, one);
    one->getCurrentWidget()->leaveBuffer();
    EXPECT_EQ(h.window->windowTitle(), "kept");

    // A widget without an owner ignores both.
    plainWidget orphan(nullptr);
    // Without a buffer behind it the widget has nothing to record or name. The window must keep
    // both the title and the record of the buffer visited before.
    orphan.enterBuffer();
    orphan.leaveBuffer();
    EXPECT_EQ(h.window->windowTitle(), "kept");
    EXPECT_EQ(h.window->currentDataBuffer, one);
}

TEST(WidgetMovie, StepsTheCubeCentreAtTheChosenSpeed) {
    gui::windowHarness h;
    // The cube has 20 planes, so the step from 7 to 8 below stays well inside the range and no
    // wrap at the end comes into play.
    ASSERT_TRUE(h.run("c = fits(8, 8, 20)"));
    ZenSingleBuffer *b = single(h, "c");
    ASSERT_NE(b, nullptr);
    ZenBaseWidget *w = b->getCurrentWidget();
    ASSERT_NE(w, nullptr);
    QSpinBox *spin = h.window->toolBar->cubeCenterSpin;
    spin->setValue(7);
    EXPECT_EQ(w->movieInterval, 200);
    EXPECT_FALSE(w->movieTimer->isActive());

    QSignalSpy ticks(w->movieTimer, &QTimer::timeout);
    w->enableMovie(true);
    EXPECT_EQ(w->movieTimer->interval(), 200);
    // The long limit only allows for a slow machine; the wait ends once a tick is seen. Stopping
    // right after it keeps the count at exactly one, which ties a single tick to a single step of
    // the spin box. A wait that looked less often than the 200 ms interval could let a second tick
    // in.
    ASSERT_TRUE(gui::waitFor([&] { return ticks.count() >= 1; }, 30000));
    w->enableMovie(false);
    EXPECT_EQ(ticks.count(), 1);
    EXPECT_EQ(spin->value(), 8);

    // Stopped: the speed is only stored, and the next start uses it.
    w->setMovieSpeed(100);
    EXPECT_FALSE(w->movieTimer->isActive());
    EXPECT_EQ(w->movieInterval, 100);
    // The value differs from both the initial 200 and the 100 stored just before, so an interval
    // of 300 after the start can only come from the latest stored speed. The number is the timer
    // interval in milliseconds: a smaller one plays faster.
    w->setMovieSpeed(300);
    w->enableMovie(true);
    EXPECT_EQ(w->movieTimer->interval(), 300);
    // Running: the new speed at once.
    w->setMovieSpeed(100);
    EXPECT_TRUE(w->movieTimer->isActive());
    EXPECT_EQ(w->movieTimer->interval(), 100);
    w->enableMovie(false);
    EXPECT_FALSE(w->movieTimer->isActive());
}

TEST(Scroller, ClickSetsBrightnessAndContrast) {
    gui::windowHarness h;
    ZenSingleBuffer *b = nullptr;
    ZenWidget2D *w = shownImage(h, "i = fits(64, 32)", "i", b);
    ASSERT_NE(w, nullptr);
    ZenScroller *s = w->getScroller();
    ASSERT_NE(s, nullptr);
    // The scroller holds the very view that the widget reports, so a click emitted by that view
    // below is one that belongs to this scroller.
    EXPECT_EQ(s->widget(), w->getView());
    EXPECT_TRUE(s->widgetResizable());
    EXPECT_TRUE(s->horizontalScrollBar()->invertedControls());
    w->resize(400, 300);
    // The expected values below are fractions of the scroller's size, so they hold only if the
    // widget's resize has already reached it.
    ASSERT_EQ(s->size(), QSize(400, 300));

    struct Case {
        int x, y, brightness, contrast;
    };
    // Brightness is x * 1000 / width and contrast is y * 1000 / height, both cut to whole numbers.
    // At (399, 299) that is 399000 / 400 = 997.5, kept as 997, and 299000 / 300 = 996.67, kept as
    // 996. At (100, 30) it is 250 and 100. Even the last pixel stays below 1000.
    const Case cases[] = {{0, 0, 0, 0}, {200, 150, 500, 500}, {399, 299, 997, 996}, {100, 30, 250, 100}};
    for (const Case &c : cases) {
        // None of the cases expects 321 or 123, so a click that never arrives cannot pass by
        // leaving the values of an earlier case in place.
        b->setBrightnessContrast(321, 123, false);
        // The view's click reaches the scroller through the connection.
        emit static_cast<ZenView2D *>(w->getView())->mouseClicked(c.x, c.y);
        EXPECT_EQ(b->brightness, c.brightness) << c.x << "," << c.y;
        EXPECT_EQ(b->contrast, c.contrast) << c.x << "," << c.y;
        EXPECT_LT(b->brightness, 1000);
    }

    // A scroller of another widget changes nothing.
    b->setBrightnessContrast(321, 123, false);
    // The click at (200, 150) in a 400 x 300 scroller would give 500 and 500 if it were accepted.
    // The scroller is declared after its parent widget on purpose: locals are destroyed in reverse
    // order, so it is gone before the parent deletes its remaining children.
    plainWidget other(b);
    ZenScroller foreign(&other);
    foreign.resize(400, 300);
    foreign.processMouseClick(200, 150);
    EXPECT_EQ(b->brightness, 321);
    EXPECT_EQ(b->contrast, 123);

    // The slider-held flag follows the sliders' press and release.
    emit s->verticalScrollBar()->sliderPressed();
    EXPECT_TRUE(s->sliderHeld);
    emit s->verticalScrollBar()->sliderReleased();
    EXPECT_FALSE(s->sliderHeld);
    emit s->horizontalScrollBar()->sliderPressed();
    EXPECT_TRUE(s->sliderHeld);
    emit s->horizontalScrollBar()->sliderReleased();
    EXPECT_FALSE(s->sliderHeld);
}

TEST(SaveImage, ZoomNamesOverwriteAndFailure) {
    // The fixed seed gives the same noise on every run. Because neighbouring pixels differ, a
    // shifted or smoothed copy would show up in the pixel comparison.
    writeFixtures(R"(
rng = np.random.default_rng(7)
fits.PrimaryHDU(rng.integers(0, 1000, (512, 512)).astype(np.float32)).writeto('{tmp}/acc/w/m512.fits', overwrite=True)
)");
    gui::windowHarness h;
    ASSERT_TRUE(h.run("m = readfits(\"{tmp}/acc/w/m512.fits\")"));
    ZenSingleBuffer *b = single(h, "m");
    ASSERT_NE(imageWidget(b), nullptr);
    ASSERT_TRUE(b->image && b->image->size() == QSize(512, 512));
    // Image equality depends on the pixel format as well, and a PNG may load in another one. Both
    // sides are therefore converted to the same format before they are compared.
    const QImage display = b->image->convertToFormat(QImage::Format_RGB32);
    // Start without the files an earlier run wrote: an existing name makes
    // the widget ask before overwriting.
    QDir(zz::qInTestDir("{tmp}/acc/w/out")).removeRecursively();
    QDir().mkpath(zz::qTestPath("acc/w/out"));

    struct Case {
        double zoom;
        const char *typed, *written;
        int side;
    };
    // The side is 512 * zoom cut to a whole number: 512 / 3 = 170.67 gives 170. The suffix test is
    // case-sensitive, so "map.PNG" does not count as having one and becomes "map.PNG.png".
    const Case cases[] = {
        {1, "map", "map.png", 512},
        {2, "map2", "map2.png", 1024},
        {1.0 / 3, "map.PNG", "map.PNG.png", 170},
    };
    for (const Case &c : cases) {
        settings.savepath = zz::qInTestDir("{tmp}/acc/w/out");
        b->setZoomFactor(c.zoom);
        QString caption, start, first;
        // The answer is arranged before saveImage(), since the dialog is modal and the call
        // returns only after it has closed. The three strings are filled while the dialog is open.
        gui::answerSaveDialog("*.png", QString::fromLatin1(c.typed), &caption, &start, &first);
        settings.savepath = zz::qInTestDir("{tmp}/acc/w/out");
        b->saveImage();
        EXPECT_EQ(caption, "Zizuziv - Save as image");
        EXPECT_EQ(start, zz::qInTestDir("{tmp}/acc/w/out"));
        EXPECT_EQ(first, "*.png");
        const QString path = zz::qInTestDir("{tmp}/acc/w/out/") + QString::fromLatin1(c.written);
        QImage saved(path);
        ASSERT_FALSE(saved.isNull()) << c.written;
        EXPECT_EQ(saved.size(), QSize(c.side, c.side)) << c.written;
        EXPECT_EQ(settings.savepath, zz::qInTestDir("{tmp}/acc/w/out"));
        saved = saved.convertToFormat(QImage::Format_RGB32);
        if (c.zoom == 1) {
            EXPECT_EQ(saved, display);
        }
        // At zoom 2 every source pixel must fill a 2 x 2 block without blending. The bits of k
        // give the offsets: 0 to 3 are (0,0), (1,0), (0,1) and (1,1). Mismatches are counted, so a
        // broken scaler gives one failure and not up to a million messages.
        if (c.zoom == 2) {
            int wrong = 0;
            for (int y = 0; y < 512; ++y)
                for (int x = 0; x < 512; ++x) {
                    const QRgb p = display.pixel(x, y);
                    for (int k = 0; k < 4; ++k)
                        if (saved.pixel(2 * x + (k & 1), 2 * y + (k >> 1)) != p) ++wrong;
                }
            EXPECT_EQ(wrong, 0);
            gui::saveArtifact(saved, QStringLiteral("image-save-zoom2.png"));
        }
    }
    EXPECT_FALSE(QFile::exists(zz::qInTestDir("{tmp}/acc/w/out/map.PNG")));
    EXPECT_FALSE(QFile::exists(zz::qInTestDir("{tmp}/acc/w/out/map")));

    // map.png exists: the name grows after the dialog, so the widget asks.
    b->setZoomFactor(2);
    const QByteArray before = fileBytes(zz::qInTestDir("{tmp}/acc/w/out/map.png"));
    ASSERT_FALSE(before.isEmpty());
    struct Answer {
        const char *typed;
        QMessageBox::StandardButton button;
        const char *named;
    };
    // The order matters: No is compared with the bytes read beforehand, and the Yes after it
    // replaces that file for good.
    const Answer answers[] = {
        {"map", QMessageBox::No, "map.png"},
        {"map", QMessageBox::Yes, "map.png"},
        // A folder that cannot be written (even by the superuser): a
        // warning box that names the file.
        {"/proc/zz-map", QMessageBox::Ok, "/proc/zz-map.png"},
    };
    for (const Answer &a : answers) {
        settings.savepath = zz::qInTestDir("{tmp}/acc/w/out");
        QString title, text;
        bool seen = false;
        gui::answerSaveDialog("*.png", QString::fromLatin1(a.typed));
        answerMessageBox(a.button, &title, &text, &seen);
        b->saveImage();
        EXPECT_TRUE(seen) << a.typed;
        EXPECT_EQ(title, "Zizuziv");
        EXPECT_TRUE(text.contains(QString::fromLatin1(a.named))) << text.toStdString();
        // The folder setting must also survive the failed save, where the typed name pointed to
        // another folder.
        EXPECT_EQ(settings.savepath, zz::qInTestDir("{tmp}/acc/w/out"));
        if (a.button == QMessageBox::No) {
            EXPECT_EQ(fileBytes(zz::qInTestDir("{tmp}/acc/w/out/map.png")), before);
        } else if (a.button == QMessageBox::Yes) {
            EXPECT_EQ(QImage(zz::qInTestDir("{tmp}/acc/w/out/map.png")).size(), QSize(1024, 1024));
        }
    }

    // Cancelled: nothing written.
    const QStringList files = QDir(zz::qInTestDir("{tmp}/acc/w/out")).entryList(QDir::Files);
    gui::answerSaveDialog("*.png", QString());
    b->saveImage();
    EXPECT_EQ(QDir(zz::qInTestDir("{tmp}/acc/w/out")).entryList(QDir::Files), files);

    // A write that fails half way (a file-size limit, as on a full disk):
    // the old picture stays byte for byte with nothing beside it, and the
    // box gives the system's reason.
    {
        const QString path = zz::qInTestDir("{tmp}/acc/w/out/map.png");
        const QByteArray kept = fileBytes(path);
        settings.savepath = zz::qInTestDir("{tmp}/acc/w/out");
        QString title, text;
        bool seen = false;
        // The full name is typed here, so no suffix is added after the dialog and no overwrite
        // question comes from the widget. The single box answered is then the failure message.
        gui::answerSaveDialog("*.png", QStringLiteral("map.png"));
        answerMessageBox(QMessageBox::Ok, &title, &text, &seen);
        {
            // The inner block confines the limit to the save itself, so the checks after it run
            // without the limit object. If the limit did not take hold, the save would succeed and
            // the test would exercise the wrong path, hence the fatal check.
            zz::fileSizeLimit limit(1);
            ASSERT_TRUE(limit.isSet());
            b->saveImage();
        }
        EXPECT_TRUE(seen);
        EXPECT_EQ(text, "Could not write the image file " + path +
                            ":\nFile too large; the previous file is unchanged");
        EXPECT_EQ(fileBytes(path), kept);
        // Hidden files are included only in this listing, so a leftover temporary file with a
        // leading dot would make it differ from the earlier one.
        EXPECT_EQ(QDir(zz::qInTestDir("{tmp}/acc/w/out")).entryList(QDir::Files | QDir::Hidden),
                  files);
    }
}

TEST(CopyImage, ModesAndTheCursor) {
    gui::windowHarness h;
    ZenSingleBuffer *b = nullptr;
    ZenWidget2D *w = shownImage(h, "i = fits(60, 40)", "i", b);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(b->image && b->image->size() == QSize(60, 40));
    QClipboard *clipboard = QApplication::clipboard();

    // A zoom other than 1 is needed to tell the modes apart. For the 60 x 40 image, mode 0 gives
    // the unzoomed 60 x 40, mode 2 gives the zoomed 120 x 80, and mode 1 gives the view at its
    // current size on screen.
    b->setZoomFactor(2);
    w->copyImage(0);
    EXPECT_EQ(clipboard->image().size(), QSize(60, 40));
    w->copyImage(2);
    EXPECT_EQ(clipboard->image().size(), QSize(120, 80));
    w->copyImage(1);
    const QPixmap shown = clipboard->pixmap();
    EXPECT_EQ(shown.size(), w->getView()->size());
    gui::saveArtifact(shown.toImage(), QStringLiteral("image-copy-view.png"));
    // The main window's copy uses mode 2.
    clipboard->clear();
    h.window->copyImage();
    EXPECT_EQ(clipboard->image().size(), QSize(120, 80));

    // Another mode leaves the clipboard as it was.
    clipboard->setText(QStringLiteral("kept"));
    w->copyImage(7);
    EXPECT_EQ(clipboard->text(), "kept");
    EXPECT_FALSE(clipboard->mimeData()->hasImage());

    // The cursor of another operation survives the copy.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // Override cursors form a stack in Qt. A null result here shows that the copy removed whatever
    // it pushed.
    w->copyImage(2);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    QApplication::setOverrideCursor(Qt::CrossCursor);
    w->copyImage(0);
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::CrossCursor);
    // One restore must empty the stack. If the copy had left an entry of its own, a cursor would
    // still be set afterwards.
    QApplication::restoreOverrideCursor();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(ImageWidget, SliderDragMovesTheCentreAndTheWheelWaits) {
    gui::windowHarness h;
    ZenSingleBuffer *b = nullptr;
    ZenWidget2D *w = shownImage(h, "big = fits(2000, 2000)", "big", b);
    ASSERT_NE(w, nullptr);
    b->setZoomFactor(1);
    w->resize(500, 500);
    // Zoom and layout have to settle, pending events included, before the scroll bar's range and
    // size can be relied on.
    w->applyZoom(1);
    QApplication::processEvents();
    auto *view = static_cast<ZenView2D *>(w->getView());
    ASSERT_FALSE(view->fitsVertically()) << "a 2000 x 2000 image at zoom 1 in a 500 x 500 widget";
    QScrollBar *bar = w->getScroller()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);

    // Press on the slider handle (at the top for value 0), drag it down.
    bar->setValue(0);
    const double startY = b->imageCenterY;
    // About 500 of 2000 rows are visible, so the handle covers roughly the top quarter of the bar
    // at value 0. An eighth of the height lands near the middle of the handle.
    const QPoint grip(bar->width() / 2, bar->height() / 8);
    QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, grip);
    // This proves that the press hit the handle: a press on the groove beside it does not emit
    // sliderPressed, and the drag below would then test nothing.
    ASSERT_TRUE(w->getScroller()->sliderHeld);
    // QTest's move only places the cursor; the drag needs the button held.
    const QPoint to = grip + QPoint(0, 60);
    QMouseEvent move(QEvent::MouseMove, to, bar->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    // sendEvent() delivers the move at once, so the bar's value can be read on the next line
    // without running the event loop.
    QApplication::sendEvent(bar, &move);
    const int dragged = bar->value();
    EXPECT_GT(dragged, 0);
    EXPECT_NE(b->imageCenterY, startY); // during the drag
    QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, grip + QPoint(0, 60));
    EXPECT_FALSE(w->getScroller()->sliderHeld);

    // The wheel moves the bar but not the stored centre ...
    const double kept = b->imageCenterY;
    // An angle of -120 is one wheel notch downwards. The event goes to the viewport, where a
    // scroll area receives its wheel events.
    QWheelEvent wheel(QPointF(250, 250), QPointF(w->mapToGlobal(QPoint(250, 250))), QPoint(),
                      QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w->getScroller()->viewport(), &wheel);
    EXPECT_NE(bar->value(), dragged);
    EXPECT_EQ(b->imageCenterY, kept);
    // ... until a slider is released.
    emit bar->sliderReleased();
    EXPECT_NE(b->imageCenterY, kept);
    gui::saveArtifact(w->grab().toImage(), QStringLiteral("image-widget-scrolled.png"));
}
