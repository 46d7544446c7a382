// The extension chooser of multi-extension FITS files written by astropy:
// the listing (names, kinds, sizes, table columns with their tips), the one
// command each button queues, the header of a unit, and the file reaching
// the interpreter: the loaded buffer holds what astropy wrote.
#include <QDir>
#include "test_dir.h"
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "Fits.h"
#include "ZenBaseBuffer.h"
#include "ZenHeaderView.h"
#include "ZenMainView.h"
#include "ZenSettings.h"
#include "buffer_lookup.h"
#include "davaveType.h"
#include "python_runner.h"
#include "txFitsExtensionDialog.h"
#include "viewer_helpers.h"

namespace {

const QString dir = zz::qInTestDir("{tmp}/acc/ext");

// Primary without data; SCI and ERR images; a binary table of three
// columns and 1000 rows; a second table of two columns; an ASCII table; an
// image whose XTENSION is no known kind. The second table's second column
// has no TTYPE.
void writeListingFile(const QString &path) {
    QDir().mkpath(dir);
    const std::string out = runPython(
        "import numpy as np\n"
        "from astropy.io import fits\n"
        "sci = np.arange(30, dtype=np.float32).reshape(5, 6)\n"
        "t1 = fits.BinTableHDU.from_columns([\n"
        "    fits.Column(name='ID', format='1J', array=np.arange(1000)),\n"
        "    fits.Column(name='FLUX', format='4E', dim='(2,2)', array=np.ones((1000, 2, 2))),\n"
        "    fits.Column(name='NAME', format='8A', array=['x'] * 1000)])\n"
        "t2 = fits.BinTableHDU.from_columns([fits.Column(format='1D', name='A', array=[1.0, 2.0]),\n"
        "                                    fits.Column(format='1I', name='ZZ', array=[3, 4])])\n"
        "asc = fits.TableHDU.from_columns([fits.Column(name='V', format='F8.3', array=[1.5, 2.5])])\n"
        "odd = fits.ImageHDU(np.zeros((2, 2), np.int16), name='ODD')\n"
        "hdus = fits.HDUList([fits.PrimaryHDU(), fits.ImageHDU(sci, name='SCI'),\n"
        "                     fits.ImageHDU(sci * 2, name='ERR'), t1, t2, asc, odd])\n"
        "hdus.writeto('" + path.toStdString() + "', overwrite=True)\n"
        "raw = bytearray(open('" + path.toStdString() + "', 'rb').read())\n"
        "at = raw.rfind(b\"XTENSION= 'IMAGE   '\")\n"
        "raw[at:at + 20] = b\"XTENSION= 'FOOBAR  '\"\n"
        // The second column of the second table loses its name.
        "at = raw.find(b\"TTYPE2  = 'ZZ\")\n"
        "raw[at:at + 80] = b'COMMENT'.ljust(80)\n"
        "open('" + path.toStdString() + "', 'wb').write(raw)\n"
        "print('ok')\n");
    ASSERT_NE(out.find("ok"), std::string::npos) << out;
}

// The texts of a grid, row by row, cells joined by "|" (empty cells empty).
QStringList gridRows(QGridLayout *g) {
    QStringList rows;
    for (int r = 0; r < g->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < g->columnCount(); ++c) {
            QLayoutItem *item = g->itemAtPosition(r, c);
            QWidget *w = item ? item->widget() : nullptr;
            if (auto *l = qobject_cast<QLabel *>(w)) cells << l->text();
            else if (auto *b = qobject_cast<QPushButton *>(w)) cells << "[" + b->text() + "]";
            else cells << QString();
        }
        rows << cells.join("|");
    }
    return rows;
}

QGridLayout *tableGrid(txFitsExtensionDialog *d) {
    for (QGridLayout *g : d->findChildren<QGridLayout *>())
        if (g->horizontalSpacing() == 20) return g;
    return nullptr;
}

QGridLayout *columnGrid(txFitsExtensionDialog *d) {
    for (QGridLayout *g : d->findChildren<QGridLayout *>())
        if (g->horizontalSpacing() == 0) return g;
    return nullptr;
}

QPushButton *buttonAt(QGridLayout *g, int row, int column) {
    QLayoutItem *item = g->itemAtPosition(row, column);
    return item ? qobject_cast<QPushButton *>(item->widget()) : nullptr;
}

// The command a button queues (the dialog closes with Rejected).
QString commandOf(QPushButton *b) {
    const int before = gui::queuedLines().size();
    b->click();
    const QStringList q = gui::queuedLines();
    return q.size() == before + 1 ? q.last() : QStringLiteral("<%1 lines>").arg(q.size() - before);
}

} // namespace

TEST(ExtensionDialog, ListsUnitsAndColumnsAndQueuesOneCommandPerChoice) {
    const QString file = dir + "/units.fits";
    writeListingFile(file);
    gui::windowHarness h;
    txFitsExtensionDialog d(h.window, file, false);
    EXPECT_EQ(d.windowTitle(), "Select FITS file extension - " + file);
    QGridLayout *t = tableGrid(&d), *c = columnGrid(&d);
    ASSERT_TRUE(t && c);
    const QStringList expected = {
        "|<b>Extension</b>|<b>Header</b>|<b>Type</b>|<b>Size</b>",
        "|[PRIMARY]|[...]|IMAGE|1 x 1",
        "1|[SCI]|[...]|IMAGE|6 x 5",
        "2|[ERR]|[...]|IMAGE|6 x 5",
        "3|[ext 3]|[...]|BINARY TABLE|3 x 1000",
        "4|[ext 4]|[...]|BINARY TABLE|2 x 2",
        "5|[ext 5]|[...]|TABLE|",
        "6|[ODD]|[...]|PRIMARY|",
    };
    const QStringList rows = gridRows(t);
    EXPECT_EQ(rows, expected);
    // Column headings for columns 1 to 3 only; load buttons for images;
    // one button per table column, named by TTYPE, else by its number.
    const QStringList columnRows = gridRows(c);
    const QStringList expectedColumns = {
        "<b>#1</b>|<b>#2</b>|<b>#3</b>", "[load]||", "[load]||", "[load]||", "[ID]|[FLUX]|[NAME]", "[A]|[2]|"};
    EXPECT_EQ(columnRows, expectedColumns);
    EXPECT_EQ(buttonAt(c, 4, 0)->toolTip(), "1 column, 4 byte integers");
    EXPECT_EQ(buttonAt(c, 4, 1)->toolTip(), "4 columns (2,2), 4 byte floats");
    EXPECT_EQ(buttonAt(c, 4, 2)->toolTip(), "8 columns, ASCII string");
    EXPECT_EQ(buttonAt(c, 5, 0)->toolTip(), "1 column, 8 byte doubles");
    EXPECT_EQ(buttonAt(c, 5, 1)->toolTip(), "1 column, 2 byte integers");
    // A narrow column area: no scroll bar below it; "Read All" is default.
    for (QScrollBar *bar : d.findChildren<QScrollBar *>())
        if (bar->parent() == &d) {
            EXPECT_FALSE(bar->isVisibleTo(&d));
        }
    EXPECT_TRUE(d.readAllButton->isDefault());
    EXPECT_FALSE(d.cancelButton->isDefault());
    viewers::keepGrab(&d, "extension_dialog");

    // Each choice queues one command for the current buffer and closes.
    struct Case {
        QPushButton *button;
        QString call;
    } cases[] = {
        {buttonAt(t, 1, 1), "readfits(\"%1\")"},
        {buttonAt(c, 1, 0), "readfits(\"%1\")"},
        {buttonAt(t, 2, 1), "readfitsextension(\"%1\", 1)"},
        {buttonAt(c, 3, 0), "readfitsextension(\"%1\", 2)"},
        {buttonAt(t, 4, 1), "readfitsbintable(\"%1\", 3, 0)"},
        {buttonAt(c, 4, 1), "readfitsbintable(\"%1\", 3, 2)"},
        {buttonAt(t, 6, 1), "readfitsbintable(\"%1\", 5, 0)"},
        {buttonAt(t, 7, 1), "readfitsbintable(\"%1\", 6, 0)"},
        {d.readAllButton, "readfitsall(\"%1\")"},
    };
    int finished = 0;
    QObject::connect(&d, &QDialog::finished, [&](int result) {
        EXPECT_EQ(result, QDialog::Rejected);
        ++finished;
    });
    for (const Case &k : cases) {
        ASSERT_NE(k.button, nullptr) << k.call.toStdString();
        settings.openpath = "/";
        EXPECT_EQ(commandOf(k.button), "buffer1 = " + k.call.arg(file));
        EXPECT_EQ(settings.openpath, dir);
        ASSERT_TRUE(h.waitIdle());
    }
    EXPECT_EQ(finished, int(sizeof cases / sizeof cases[0]));
    EXPECT_EQ(commandOf(d.cancelButton), "<0 lines>");
}

TEST(ExtensionDialog, ShowsTheHeaderOfAUnitInItsOwnViewer) {
    const QString file = dir + "/units.fits";
    writeListingFile(file);
    gui::windowHarness h;
    auto *d = new txFitsExtensionDialog(h.window, file, false);
    d->show();
    ZenHeaderViewExt *v = d->headerView;
    ASSERT_NE(v, nullptr);
    EXPECT_FALSE(v->isVisible());
    EXPECT_TRUE(v->windowFlags() & Qt::WindowStaysOnTopHint);
    QPushButton *header = buttonAt(tableGrid(d), 2, 2);
    QTest::mouseClick(header, Qt::LeftButton);
    ASSERT_TRUE(v->isVisible());
    EXPECT_FALSE(v->wcsButton->isVisible());
    const QString text = v->content->toPlainText();
    EXPECT_TRUE(text.startsWith("SIMPLE  =")) << text.left(80).toStdString();
    EXPECT_TRUE(text.contains("EXTNAME = 'SCI     '"));
    EXPECT_EQ(text.split('\n')[0].size(), 80);
    // Another "..." replaces the text; the viewer stays where it is.
    const QPoint at = v->pos();
    QTest::mouseClick(buttonAt(tableGrid(d), 4, 2), Qt::LeftButton);
    EXPECT_TRUE(v->content->toPlainText().contains("TTYPE1  = 'ID      '"));
    EXPECT_EQ(v->pos(), at);
    // Closing the dialog removes the viewer; nothing was queued.
    const int before = gui::queuedLines().size();
    QPointer<ZenHeaderViewExt> gone(v);
    d->reject();
    EXPECT_TRUE(gone.isNull());
    EXPECT_EQ(d->headerView, nullptr);
    EXPECT_EQ(gui::queuedLines().size(), before);
    delete d;
}

TEST(ExtensionDialog, OpenedFromTheFileMenuLoadsTheChosenUnit) {
    const QString file = dir + "/units.fits";
    writeListingFile(file);
    gui::windowHarness h;
    ZenMainWindow *w = h.window;
    ASSERT_TRUE(h.run("target = fits(2, 2)"));
    viewers::chooseFile(file);
    gui::onNextModalOf<txFitsExtensionDialog>([](txFitsExtensionDialog *d) {
        // The current buffer's variable is the target.
        EXPECT_FALSE(d->newBuffer);
        buttonAt(columnGrid(d), 3, 0)->click(); // "load" of ERR
    });
    QAction *open = viewers::menuEntry(w, "Open...");
    ASSERT_NE(open, nullptr);
    settings.openpath = "/";
    open->trigger();
    EXPECT_EQ(viewers::lastQueued(), zz::qInTestDir("target = readfitsextension(\"{tmp}/acc/ext/units.fits\", 2)"));
    ASSERT_TRUE(h.waitIdle());
    ZenSingleBuffer *b = gui::singleBuffer(h, "target");
    ASSERT_NE(b, nullptr);
    const Fits *f = b->getValue()->fvalue;
    ASSERT_TRUE(f);
    ASSERT_EQ(f->naxis[1], 6);
    ASSERT_EQ(f->naxis[2], 5);
    for (int i = 0; i < 30; ++i) EXPECT_EQ(f->r4data[i], 2.0f * i) << i;
    EXPECT_EQ(settings.openpath, dir);

    // A table column of a file whose name holds a double quote and a
    // backslash: the name reaches the built-in as it is, and the column
    // holds the values astropy wrote.
    const QString odd = dir + "/we\"ird\\name.fits";
    QFile::remove(odd); // left by an earlier run
    ASSERT_TRUE(QFile::copy(file, odd));
    txFitsExtensionDialog d(w, odd, true);
    const QString command = commandOf(buttonAt(columnGrid(&d), 4, 0));
    EXPECT_EQ(command, zz::qInTestDir("buffer2 = readfitsbintable(\"{tmp}/acc/ext/we\\\"ird\\\\name.fits\", 3, 1)"));
    ASSERT_TRUE(h.waitIdle());
    ZenSingleBuffer *column = gui::singleBuffer(h, "buffer2");
    ASSERT_NE(column, nullptr);
    const Fits *ids = column->getValue()->fvalue;
    ASSERT_TRUE(ids);
    ASSERT_EQ(ids->elementCount, 1000);
    EXPECT_EQ(ids->bitpix, Fits::I4);
    EXPECT_EQ(ids->i4data[999], 999);
}

TEST(ExtensionDialog, LongAndWideListingsScroll) {
    QDir().mkpath(dir);
    const std::string out = runPython(
        "import numpy as np\n"
        "from astropy.io import fits\n"
        "cols = [fits.Column(name='C%d' % j, format='1E', array=[0.0]) for j in range(40)]\n"
        "hdus = [fits.PrimaryHDU(), fits.BinTableHDU.from_columns(cols)]\n"
        "hdus += [fits.ImageHDU(np.zeros((2, 3), np.float32)) for k in range(25)]\n"
        "fits.HDUList(hdus).writeto('{tmp}/acc/ext/big.fits', overwrite=True)\n"
        "print('ok')\n");
    ASSERT_NE(out.find("ok"), std::string::npos) << out;
    gui::windowHarness h;
    txFitsExtensionDialog d(h.window, dir + "/big.fits", true);
    d.show();
    auto *outer = d.findChild<QScrollArea *>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_NE(outer, nullptr);
    EXPECT_EQ(outer->height(), 400);
    EXPECT_EQ(d.cancelButton->geometry(), QRect(10, 430, 100, 30));
    EXPECT_EQ(d.readAllButton->geometry(), QRect(210, 430, 100, 30));
    QScrollBar *detached = nullptr;
    for (QScrollBar *bar : d.findChildren<QScrollBar *>())
        if (bar->parent() == &d) detached = bar;
    ASSERT_NE(detached, nullptr);
    EXPECT_TRUE(detached->isVisible());
    EXPECT_EQ(detached->width(), 500);
    EXPECT_GT(detached->maximum(), 0);
    EXPECT_EQ(gridRows(tableGrid(&d))[2], "1|[ext 1]|[...]|BINARY TABLE|40 x 1");
    EXPECT_EQ(gridRows(tableGrid(&d))[3], "2|[ext 2]|[...]|IMAGE|3 x 2");
    EXPECT_EQ(d.size(), d.minimumSize());
    EXPECT_EQ(d.size(), d.maximumSize());
    viewers::keepGrab(&d, "extension_dialog_big");
}

TEST(ExtensionDialog, AnUnreadableFileListsNothingButCanStillBeReadWhole) {
    gui::windowHarness h;
    txFitsExtensionDialog d(h.window, zz::qInTestDir("{tmp}/acc/ext/none.fits"), true);
    EXPECT_TRUE(gridRows(tableGrid(&d)).join("").isEmpty());
    EXPECT_EQ(commandOf(d.readAllButton), zz::qInTestDir("buffer2 = readfitsall(\"{tmp}/acc/ext/none.fits\")"));
}
