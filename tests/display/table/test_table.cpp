// The table display with the real main window and interpreter: the models'
// counts, cells and headers, the edit and copy commands as queued, spectra
// from header presses with their marked band, the context menu, the wheel,
// keys, and cells read while the interpreter holds the data lock.
#include <QAbstractButton>
#include "test_dir.h"
#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QImage>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>

#include "Fits.h"
#include "ZenBaseBuffer.h"
#include "ZenCubeSpectrum.h"
#include "ZenDummyMarkedView.h"
#include "ZenMainView.h"
#include "ZenTableModel.h"
#include "ZenTableModelMulti.h"
#include "ZenTableView.h"
#include "ZenWidgetTable.h"
#include "buffer_lookup.h"
#include "davaveType.h"
#include "gui_harness.h"
#include "python_runner.h"
#include "txStringList.h"
#include "variables.h"
#include "artifacts.h"

namespace {

// Looks the name up in the variable table and asks the main view for the buffer at that index. The
// result can be null, which tableOf checks before use. Callers that have run a new assignment ask
// again rather than keep an old pointer, since an assignment rebuilds the buffer.
ZenBaseBuffer *bufferOf(gui::windowHarness &h, const char *name) {
    return h.window->mainView->getBuffer(gui::variableIndex(name));
}

// Shows the variable's buffer in view mode 3 as the current buffer and
// returns its table widget.
ZenWidgetTable *tableOf(gui::windowHarness &h, const char *name) {
    ZenBaseBuffer *b = bufferOf(h, name);
    if (!b) return nullptr;
    // About 30 rows on screen.
    if (h.window->height() < 1300) h.window->resize(900, 1300);
    h.window->mainView->setFocus();
    // View mode is set before the buffer becomes current, and the pending events are then run so
    // that the layout and any posted updates are done before a caller measures cells or sends
    // mouse events.
    b->setViewMode(3);
    h.window->mainView->makeBufferCurrent(b);
    QApplication::processEvents();
    // A list buffer hands out its table widget directly. Any other buffer is taken to be a single
    // one, whose current widget is cast at run time, so a view that is not a table comes back as
    // null.
    if (auto *m = qobject_cast<ZenMultiBuffer *>(b)) return m->getTableWidget();
    return qobject_cast<ZenWidgetTable *>(static_cast<ZenSingleBuffer *>(b)->currentWidget);
}

// An empty queue gives a null string instead of calling last() on an empty list, so a comparison
// in a test simply fails.
QString lastQueued() {
    const QStringList lines = gui::queuedLines();
    return lines.isEmpty() ? QString() : lines.last();
}

// Images written by astropy: value = flat index (row * NAXIS1 + column).
void writeFixtures() {
    // astropy does not create missing directories when it writes, so the folder has to exist
    // before the script runs.
    QDir().mkpath(zz::qTestPath("tbl"));
    // numpy shapes run opposite to FITS axes: reshape(300, 100) becomes 100 columns (NAXIS1) by
    // 300 rows, and the cube has 10 columns, 8 rows and 15 planes. Three files depart from the
    // plain flat index so that a wrong source shows up: i2 runs from -3 to 8, w3 is raised by 0.5
    // and w4 by 100.
    const std::string out = runPython(R"(
import numpy as np
from astropy.io import fits
def save(name, data, **keys):
    h = fits.PrimaryHDU(data)
    for k, v in keys.items():
        h.header[k] = v
    h.writeto('{tmp}/tbl/' + name, overwrite=True)
save('img.fits', np.arange(300 * 100, dtype=np.float32).reshape(300, 100))
save('small.fits', np.arange(10 * 100, dtype=np.float32).reshape(10, 100))
save('img8.fits', np.arange(8 * 10, dtype=np.float32).reshape(8, 10))
save('cube.fits', np.arange(15 * 8 * 10, dtype=np.float64).reshape(15, 8, 10))
save('i2.fits', (np.arange(12, dtype=np.int16) - 3).reshape(3, 4), BSCALE=2.0, BZERO=0.0)
save('w3.fits', (np.arange(15, dtype=np.float32) + 0.5).reshape(5, 3))
save('w4.fits', (np.arange(24, dtype=np.float32) + 100).reshape(6, 4))
print('ok')
)");
    // The script prints only after the last file is written, so this output means all fixtures
    // exist. A fatal assertion in a helper leaves the helper only; the calling test goes on and
    // fails later at its first read.
    ASSERT_EQ(out, "ok\n");
}

// The first popup menu that opens: its entry texts, then the entry of that
// text is triggered (none when empty) and the menu closed.
struct popupWatch {
    QStringList entries;
    bool opened = false;
    QTimer timer;
    // Must be constructed before the press that opens the menu: the timer then fires from whatever
    // event loop runs while the menu is up. The callback captures this, and the timer is a member,
    // so it cannot fire after the watch is gone.
    explicit popupWatch(const QString &choose) {
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this, choose] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            // No popup yet, or one that is not a menu: the next tick looks again.
            if (!menu) return;
            // Stopped before any entry is triggered, because an action may run events itself and a
            // second tick would append the entries twice.
            timer.stop();
            opened = true;
            for (QAction *a : menu->actions()) entries.append(a->text());
            for (QAction *a : menu->actions())
                if (a->text() == choose) a->trigger();
            // Triggering an action from code does not close its menu as a click would, so it is
            // closed here to let the code that opened it go on.
            menu->close();
        });
        timer.start();
    }
};

// A right press over a cell (the pointer moved there first).
void rightPressOn(ZenTableView *view, int row, int column) {
    // visualRect answers in viewport coordinates, so the events go to the viewport and not to the
    // view. The cell has to be scrolled into sight for the point to lie on it.
    const QPoint p = view->visualRect(view->model()->index(row, column)).center();
    QTest::mouseMove(view->viewport(), p);
    QTest::mousePress(view->viewport(), Qt::RightButton, Qt::NoModifier, p);
    QTest::mouseRelease(view->viewport(), Qt::RightButton, Qt::NoModifier, p);
}

// Takes the columns first and then the rows, the reverse of QModelIndex order; all four are
// 0-based and inclusive. selectBox(view, 2, 4, 0, 9) selects three columns by ten rows, replacing
// any earlier selection.
void selectBox(ZenTableView *view, int c1, int c2, int r1, int r2) {
    QAbstractItemModel *m = view->model();
    view->selectionModel()->select(QItemSelection(m->index(r1, c1), m->index(r2, c2)),
                                   QItemSelectionModel::ClearAndSelect);
}

// One notch of a usual wheel is 120, positive for scrolling up. The pointer is put on the row
// found 10 pixels below the top of the viewport, so it is over a visible cell however far the
// table has scrolled.
void wheel(ZenTableView *view, int delta) {
    const QPoint p = view->visualRect(view->model()->index(view->rowAt(10), 1)).center();
    QWheelEvent e(QPointF(p), QPointF(view->viewport()->mapToGlobal(p)), QPoint(),
                  QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view->viewport(), &e);
}

// Pixels darker than mid-grey inside a cell: its text.
int inkIn(const QImage &grab, ZenTableView *view, int row, int column) {
    // The grab covers the whole view with its headers, while visualRect counts from the viewport,
    // so the cell is moved by the viewport's position. Widget coordinates are then used as pixel
    // coordinates, which needs a device pixel ratio of 1.
    const QRect r = view->visualRect(view->model()->index(row, column))
                        .translated(view->viewport()->geometry().topLeft());
    int ink = 0;
    // The outermost pixels on each side are left out so that grid lines do not count as text. A
    // cell with an empty rectangle gives 0.
    for (int y = r.top() + 1; y < r.bottom(); ++y)
        for (int x = r.left() + 1; x < r.right(); ++x)
            if (qGray(grab.pixel(x, y)) < 128) ++ink;
    return ink;
}

// A variable holding a list built here, shown as the interpreter's
// assignments show one.
void storeList(gui::windowHarness &h, const char *name, davaveTypeList *list) {
    int index;
    {
        // One write lock covers creating the variable and filling its row, so no reader sees it
        // half set. The block ends before the window is told, so the display update does not run
        // with this thread holding the write lock.
        DataWriteLocker lock(&dataLock());
        index = createVariable(name);
        // Works on a copy of the row and stores it back, which keeps the fields createVariable has
        // set apart from the type and the list.
        conValue v = peekVariableRow(index);
        v.type = typeTxArr;
        v.txarrvalue = list;
        storeVariable(index, v);
    }
    h.window->davaveVar(index);
}

// Builds a string-array element on the heap, in the form push_back on a davaveTypeList takes.
davaveType *strings(std::initializer_list<const char *> texts) {
    txStringList s;
    for (const char *t : texts) s.append(t);
    auto *e = new davaveType;
    *e = s;
    return e;
}

} // namespace

// Follows one array from display to edit and back: the model's answers, the edits that must queue
// nothing, one made through setData and one typed into a cell editor. Each accepted edit only
// queues a command, and the new value is read after the interpreter has run it.
TEST(Table, SingleModelCountsHeadersAndEdits) {
    gui::windowHarness h;
    ASSERT_TRUE(h.run("buffer1 = [1.5, 2, 3, 4, 5]"));
    ZenWidgetTable *t = tableOf(h, "buffer1");
    ASSERT_NE(t, nullptr);
    ZenTableModel *m = t->getModel();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->rowCount(), 5);
    EXPECT_EQ(m->columnCount(), 1);
    // A column header has two lines, the upper one for an element's name, which is empty for a
    // plain array, and the lower one for the 1-based column number.
    EXPECT_EQ(m->headerData(0, Qt::Horizontal).toString(), "\n1");
    EXPECT_EQ(m->headerData(4, Qt::Vertical).toString(), "5");
    EXPECT_FALSE(m->headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());
    EXPECT_EQ(m->data(m->index(0, 0)).toDouble(), 1.5);
    EXPECT_EQ(m->data(m->index(0, 0), Qt::EditRole).toString(), "1.5");
    EXPECT_FALSE(m->data(m->index(0, 0), Qt::ToolTipRole).isValid());
    EXPECT_TRUE(m->flags(m->index(0, 0)) & Qt::ItemIsEditable);
    EXPECT_EQ(t->getView(), static_cast<QWidget *>(t->getPlaceholderView()));
    // The buffer gives its table view the focus.
    h.window->mainView->setFocus();
    bufferOf(h, "buffer1")->grabFocus();
    EXPECT_EQ(h.window->focusWidget(), t->getTableView());

    const int queued = gui::queuedLines().size();
    // The cell already reads 1.5, so entering the same text changes nothing, and an empty entry is
    // no value; both are refused without queueing a command.
    for (const QString &same : {QStringLiteral("1.5"), QString()})
        EXPECT_FALSE(m->setData(m->index(0, 0), same)) << same.toStdString();
    // Only an edit made with the edit role counts; a new value under the display role is turned
    // down.
    EXPECT_FALSE(m->setData(m->index(1, 0), "9", Qt::DisplayRole));
    EXPECT_EQ(gui::queuedLines().size(), queued);
    EXPECT_TRUE(m->setData(m->index(0, 0), "3"));
    // Row 0 of the model is element 1 in the interpreter's 1-based indexing.
    EXPECT_EQ(lastQueued(), "buffer1[1] = 3");
    EXPECT_EQ(gui::queuedLines().size(), queued + 1);
    // The interpreter assigns it and the buffer is rebuilt with the value.
    ASSERT_TRUE(h.waitIdle());
    // The table and model are fetched again because the rebuilt buffer may have replaced the ones
    // used so far.
    t = tableOf(h, "buffer1");
    ASSERT_NE(t, nullptr);
    m = t->getModel();
    EXPECT_EQ(m->data(m->index(0, 0)).toDouble(), 3.0);

    // Typed into the cell's editor as a user does: any expression.
    ZenTableView *view = t->getTableView();
    const QPoint cell = view->visualRect(m->index(1, 0)).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, cell);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, cell);
    // While a cell is being edited, indexWidget returns its editor; null here would mean the
    // double click opened none.
    QWidget *editor = view->indexWidget(m->index(1, 0));
    ASSERT_NE(editor, nullptr);
    // Selects the old text so that the typing replaces it instead of adding to it.
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, "2*4");
    QTest::keyClick(editor, Qt::Key_Return);
    // The delegate commits from the event loop.
    ASSERT_TRUE(gui::waitFor([] { return lastQueued() == "buffer1[2] = 2*4"; }));
    ASSERT_TRUE(h.waitIdle());
    t = tableOf(h, "buffer1");
    ASSERT_NE(t, nullptr);
    // The queue holds the expression as typed, and the interpreter works it out: 2*4 is stored as
    // 8.
    EXPECT_EQ(t->getModel()->data(t->getModel()->index(1, 0)).toDouble(), 8.0);
}

// Reuses one variable for an image, a cube, scaled integers, complex numbers and strings, so each
// step also covers the change from the previous type. The table and model are fetched anew after
// every assignment.
TEST(Table, ImagesCubesTypesAndStrings) {
    writeFixtures();
    gui::windowHarness h;

    ASSERT_TRUE(h.run("buffer2 = readfits(\"{tmp}/tbl/img8.fits\")"));
    ZenWidgetTable *t = tableOf(h, "buffer2");
    ASSERT_NE(t, nullptr);
    ZenTableModel *m = t->getModel();
    EXPECT_EQ(m->rowCount(), 8);
    EXPECT_EQ(m->columnCount(), 10);
    EXPECT_EQ(m->headerData(5, Qt::Horizontal).toString(), "\n6");
    // Row 3, column 5 of a 10-column image is 3 * 10 + 5 = 35. It arrives as a float, the type in
    // the file, and not widened to double.
    EXPECT_EQ(m->data(m->index(3, 5)).toFloat(), 35.0f);
    EXPECT_EQ(m->data(m->index(3, 5)).userType(), QMetaType::Float);
    EXPECT_TRUE(m->setData(m->index(3, 5), "7.5"));
    // Commands name the column before the row, both 1-based: model cell (3, 5) becomes [6,4].
    EXPECT_EQ(lastQueued(), "buffer2[6,4] = 7.5");

    ASSERT_TRUE(h.run("buffer2 = readfits(\"{tmp}/tbl/cube.fits\")"));
    t = tableOf(h, "buffer2");
    ASSERT_NE(t, nullptr);
    m = t->getModel();
    ZenBaseBuffer *b = bufferOf(h, "buffer2");
    EXPECT_EQ(m->rowCount(), 8);
    EXPECT_EQ(m->columnCount(), 10);
    // Axis 3 picks the plane on show, counted from 1. Plane 12 has 11 planes of 8 rows before it,
    // so the cell is (3 + 88) * 10 + 5 = 915; for plane 4 below it is 275.
    b->setAxisCenter(12, 3, true);
    EXPECT_EQ(m->data(m->index(3, 5)).toDouble(), (3 + 11 * 8) * 10 + 5);
    EXPECT_TRUE(m->setData(m->index(3, 5), "7.5"));
    EXPECT_EQ(lastQueued(), "buffer2[6,4,12] = 7.5");
    b->setAxisCenter(4, 3, true);
    EXPECT_EQ(m->data(m->index(3, 5)).toDouble(), (3 + 3 * 8) * 10 + 5);
    EXPECT_TRUE(m->setData(m->index(3, 5), "7.5"));
    EXPECT_TRUE(lastQueued().endsWith(",4] = 7.5")) << lastQueued().toStdString();
    // A plane past the cube shows nothing.
    b->setAxisCenter(16, 3, true);
    EXPECT_FALSE(m->data(m->index(3, 5)).isValid());

    // Stored integers, without the scaling.
    ASSERT_TRUE(h.run("buffer2 = readfits(\"{tmp}/tbl/i2.fits\")"));
    t = tableOf(h, "buffer2");
    ASSERT_NE(t, nullptr);
    m = t->getModel();
    {
        // The lock is needed because the test reads the Fits object directly. It is scoped, so a
        // failed assertion that leaves the test releases it too.
        DataReadLocker lock(&dataLock());
        const Fits *f = bufferOf(h, "buffer2")->getValue()->fvalue;
        ASSERT_EQ(f->bitpix, Fits::I2);
        ASSERT_EQ(f->bscale, 2.0);
    }
    // With BSCALE applied this cell would read -6 and the last one 16 instead of 8. The 16-bit
    // values are handed out as plain int.
    EXPECT_EQ(m->data(m->index(0, 0)).toInt(), -3);
    EXPECT_EQ(m->data(m->index(2, 3)).toInt(), 8);
    EXPECT_EQ(m->data(m->index(2, 3)).userType(), QMetaType::Int);

    ASSERT_TRUE(h.run("buffer2 = complex([3, 1.5], [0, -2])"));
    t = tableOf(h, "buffer2");
    ASSERT_NE(t, nullptr);
    m = t->getModel();
    // A complex number with a zero imaginary part is shown as its real part alone.
    EXPECT_EQ(m->data(m->index(0, 0)).toString(), "3");
    EXPECT_EQ(m->data(m->index(1, 0)).toString(), "1.5-2i");

    // A string array is a table of its own; its edit is queued quoted and
    // unescaped, and reported as no array assignment.
    ASSERT_TRUE(h.run("buffer2 = [\"x\", \"y\", \"z\"]"));
    t = tableOf(h, "buffer2");
    ASSERT_NE(t, nullptr);
    m = t->getModel();
    EXPECT_EQ(m->rowCount(), 3);
    EXPECT_EQ(m->columnCount(), 1);
    EXPECT_EQ(m->data(m->index(1, 0)).toString(), "y");
    EXPECT_FALSE(m->data(m->index(3, 0)).isValid());
    EXPECT_FALSE(m->setData(m->index(1, 0), "abc"));
    EXPECT_EQ(lastQueued(), "buffer2[2] = \"abc\"");
    // The false returned above does not stop the queued command: once the interpreter is idle, the
    // stored array holds the new string.
    ASSERT_TRUE(h.waitIdle());
    {
        DataReadLocker lock(&dataLock());
        const conValue &v = peekVariableRow(gui::variableIndex("buffer2"));
        ASSERT_EQ(v.type, typeStrarr);
        EXPECT_STREQ(v.arrvalue->at(1).c_str(), "abc");
    }
}

// Shows a list as one table with its elements next to each other, and checks how a table column
// maps to an element and a column in it, for cells, headers, pointer readouts, shading and
// extracted spectra.
TEST(Table, ListsSideBySide) {
    writeFixtures();
    gui::windowHarness h;
    ASSERT_TRUE(h.run("a = readfits(\"{tmp}/tbl/w3.fits\")"));
    ASSERT_TRUE(h.run("b = readfits(\"{tmp}/tbl/w4.fits\")"));
    ASSERT_TRUE(h.run("s = [\"p\", \"q\", \"r\", \"s\", \"t\", \"u\", \"v\"]"));
    ASSERT_TRUE(h.run("l = list(a, s)"));
    ZenWidgetTable *t = tableOf(h, "l");
    ASSERT_NE(t, nullptr);
    auto *m = qobject_cast<ZenTableModelMulti *>(t->getModel());
    ASSERT_NE(m, nullptr);
    // Three image columns and one string column make 4, and the row count is that of the longest
    // element: 7 strings against 5 image rows.
    ASSERT_EQ(m->columnCount(), 4);
    EXPECT_EQ(m->rowCount(), 7);
    // Only the first column of an element carries its name line, and the numbers start again at 1
    // with each element.
    const char *headers[] = {"(none)\n1", "\n2", "\n3", "(none)\n1"};
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(m->headerData(c, Qt::Horizontal).toString(), headers[c]) << c;
    EXPECT_FALSE(m->flags(m->index(0, 0)) & Qt::ItemIsEditable);
    EXPECT_FALSE(m->setData(m->index(0, 0), "5"));
    // Row 1, column 2 of the 3-column image: 1 * 3 + 2 + 0.5 = 5.5.
    EXPECT_EQ(m->data(m->index(1, 2)).toFloat(), 5.5f);
    EXPECT_EQ(m->data(m->index(6, 3)).toString(), "v");
    EXPECT_FALSE(m->data(m->index(5, 0)).isValid()); // the image has 5 rows
    EXPECT_FALSE(m->data(m->index(0, 0), Qt::BackgroundRole).isValid());

    struct Walk {
        int column, element, relative;
    };
    // elementForColumn changes its argument to the column within the element, hence the copy in c.
    // Table column 3 comes after the image's three columns and so is column 0 of element 1. Column
    // 4 is one past the end and gives element 2, the number of elements.
    for (const Walk w : {Walk{0, 0, 0}, Walk{2, 0, 2}, Walk{3, 1, 0}, Walk{4, 2, 0}}) {
        int c = w.column;
        EXPECT_EQ(m->elementForColumn(c), w.element) << w.column;
        EXPECT_EQ(c, w.relative) << w.column;
    }
    EXPECT_EQ(m->rowCountForColumn(1), 5);
    EXPECT_EQ(m->rowCountForColumn(3), 7);
    EXPECT_EQ(t->bufferForColumn(3), static_cast<ZenMultiBuffer *>(bufferOf(h, "l"))->getSingleBuffer(1));

    // The pointer over a cell: the element's buffer gives the readouts (an
    // array only) and the title names the element.
    ZenTableView *view = t->getTableView();
    auto *l = static_cast<ZenMultiBuffer *>(bufferOf(h, "l"));
    QTest::mouseMove(view->viewport(), view->visualRect(m->index(1, 2)).center());
    EXPECT_EQ(h.window->currentDataBuffer, l->getSingleBuffer(0));
    EXPECT_TRUE(h.window->windowTitle().endsWith(", table # 1")) << h.window->windowTitle().toStdString();
    QTest::mouseMove(view->viewport(), view->visualRect(m->index(1, 3)).center());
    EXPECT_EQ(view->getMouseColumn(), 3);
    // The string array offers no readouts, so the data buffer stays with the image that had it,
    // while the title moves on to table # 2.
    EXPECT_EQ(h.window->currentDataBuffer, l->getSingleBuffer(0));
    EXPECT_EQ(h.window->windowTitle(), zz::qInTestDir("Zizuziv - l [{tmp}/tbl/w3.fits], table # 2"));

    // What the user sees: the second element's column shaded, the first not.

    const QImage grab = view->grab().toImage();
    gui::saveArtifact(grab, "table-list.png");
    // Row 5 lies below the image's last row but still within the table, so shading has to depend
    // on the column and not on whether the cell has a value. The sample is taken near the right
    // edge, away from the text and the grid line.
    for (int row : {0, 5}) {
        const QRect cell = view->visualRect(m->index(row, 3)).translated(view->viewport()->geometry().topLeft());
        EXPECT_EQ(grab.pixelColor(cell.right() - 3, cell.center().y()), QColor(245, 245, 245)) << row;
        const QRect plain = view->visualRect(m->index(row, 0)).translated(view->viewport()->geometry().topLeft());
        EXPECT_EQ(grab.pixelColor(plain.right() - 3, plain.center().y()), QColor(255, 255, 255)) << row;
    }
    EXPECT_GT(inkIn(grab, view, 5, 3), 0); // "u"
    EXPECT_EQ(inkIn(grab, view, 5, 1), 0); // past the image's rows

    // A row across images of widths 3 and 4 and a string array: 8 values,
    // each image's row as it holds it, a NaN for the strings.
    ASSERT_TRUE(h.run("l2 = list(a, b, s)"));
    t = tableOf(h, "l2");
    ASSERT_NE(t, nullptr);
    Fits *row = nullptr;
    {
        DataReadLocker lock(&dataLock());
        // Called with the read lock held by the caller. The Fits returned belongs to the caller,
        // which deletes it after the checks.
        row = t->getModel()->extractSpectrum(1, Qt::Horizontal);
    }
    ASSERT_NE(row, nullptr);
    // naxis[0] holds the number of axes and naxis[1] the length of the first: 3 + 4 + 1 = 8 values
    // here.
    ASSERT_EQ(row->naxis[0], 1);
    ASSERT_EQ(row->naxis[1], 8);
    EXPECT_EQ(row->bitpix, Fits::R8);
    // Row 1 of the first image starts at 3 + 0.5 and row 1 of the second at 4 + 100. These values
    // are exact in floating point, so they can be compared with ==.
    const double expected[] = {3.5, 4.5, 5.5, 104, 105, 106, 107};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(row->r8data[i], expected[i]) << i;
    EXPECT_TRUE(std::isnan(row->r8data[7]));
    delete row;
    // A column of the second image: its six values.
    {
        DataReadLocker lock(&dataLock());
        // Columns 0 to 2 belong to the first image, so table column 4 is column 1 of the second.
        // Its last value is 5 * 4 + 1 + 100 = 121.
        row = t->getModel()->extractSpectrum(4, Qt::Vertical);
    }
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->naxis[1], 6);
    EXPECT_EQ(row->valueAt(5), 121);
    delete row;
}

// Follows a header press through the table view, its buffer and the spectrum panel, which must
// agree after each step: selection, stored spectrum, band, toggle and removal. The steps build on
// each other, so their order matters.
TEST(Table, HeaderPressesMakeSpectraWithTheirBand) {
    writeFixtures();
    gui::windowHarness h;
    ASSERT_TRUE(h.run("buffer2 = readfits(\"{tmp}/tbl/img.fits\")"));
    ZenWidgetTable *t = tableOf(h, "buffer2");
    ASSERT_NE(t, nullptr);
    ZenTableView *view = t->getTableView();
    ZenBaseBuffer *b = bufferOf(h, "buffer2");
    ZenCubeSpectrum *panel = h.window->cubeSpectrum;
    ASSERT_EQ(t->getModel()->rowCount(), 300);
    ASSERT_EQ(t->getModel()->columnCount(), 100);
    EXPECT_FALSE(panel->isVisible());
    // The row under the last viewport pixel, plus one, counts the rows on screen including one cut
    // off at the bottom. It must stay well below 300, or there would be no part of the table for a
    // band to mark.
    const int visibleRows = view->rowAt(view->viewport()->height() - 1) + 1;
    EXPECT_GT(visibleRows, 25);
    EXPECT_LT(visibleRows, 100);
    const int loads = panel->viewer->spectrumLoads;

    QHeaderView *top = view->horizontalHeader();
    // Captures top by reference, so after top is pointed at another table's header further down,
    // the same lambda presses there.
    auto pressColumnHeader = [&](int column) {
        const QPoint p(top->sectionViewportPosition(column) + top->sectionSize(column) / 2,
                       top->height() / 2);
        QTest::mousePress(top->viewport(), Qt::LeftButton, Qt::NoModifier, p);
        QTest::mouseRelease(top->viewport(), Qt::LeftButton, Qt::NoModifier, p);
    };
    pressColumnHeader(3);
    ASSERT_TRUE(view->hasSpectrum());
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(view->getSpectrumColumn(), 3);
    gui::saveArtifact(view->grab().toImage(), "table-column-spectrum.png");
    EXPECT_TRUE(b->hasSpectrum());
    const Fits *stored = b->getCubeSpectrum();
    ASSERT_NE(stored, nullptr);
    ASSERT_EQ(stored->naxis[0], 1);
    ASSERT_EQ(stored->naxis[1], 300);
    // The spectrum of column 3 holds r * 100 + 3 for row r, so 29903 at the end.
    for (int r : {0, 1, 299}) EXPECT_EQ(stored->valueAt(r), r * 100 + 3) << r;
    // The channel range is 1-based and takes in all rows, while the spectrum index keeps the
    // 0-based column. Axis 2 says that the values run down the rows; a row spectrum further down
    // gives axis 1.
    EXPECT_EQ(b->getSpecChannelMin(), 1);
    EXPECT_EQ(b->getSpecChannelMax(), 300);
    EXPECT_EQ(b->getTableSpectrumIndex(), 3);
    EXPECT_EQ(b->getTableSpectrumAxis(), 2);
    EXPECT_GT(panel->viewer->spectrumLoads, loads);
    EXPECT_EQ(h.window->currentDataBuffer, b);

    // The band: from the first row on screen over the rows shown.
    auto bandStart = [&] { return b->getAxisCenter(2) - b->getAxisWidth(2); };
    auto bandEnd = [&] { return b->getAxisCenter(2) + b->getAxisWidth(2); };
    EXPECT_EQ(b->getCubeMode(), 3);
    EXPECT_EQ(bandStart(), 1);
    EXPECT_GE(bandEnd(), visibleRows - 1);
    EXPECT_LE(bandEnd(), visibleRows + 3);
    view->verticalScrollBar()->setValue(50);
    // The scroll bar counts rows, so value 50 puts row 50 at the top, and the band follows with
    // the 1-based start 51.
    EXPECT_EQ(view->rowAt(0), 50);
    EXPECT_EQ(bandStart(), 51);
    EXPECT_GE(bandEnd(), 50 + visibleRows - 1);
    view->verticalScrollBar()->setValue(0);

    // Entering the table brings its spectrum back (an activation of the
    // buffer clears the one stored).
    b->setCubeSpectrum(nullptr);
    h.window->currentDataBuffer = nullptr;
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(view, &enter);
    ASSERT_NE(b->getCubeSpectrum(), nullptr);
    EXPECT_EQ(b->getCubeSpectrum()->naxis[1], 300);
    EXPECT_EQ(h.window->currentDataBuffer, b);

    // A range chosen in the panel stays with the column spectrum.
    t->setSpectrumRange(5, 50);
    pressColumnHeader(4);
    EXPECT_EQ(view->getSpectrumColumn(), 4);
    EXPECT_EQ(b->getSpecChannelMin(), 5);
    EXPECT_EQ(b->getSpecChannelMax(), 50);
    // Channels 5 to 50 limit the range but do not cut the data: index 2 is still row 2, with 2 *
    // 100 + 4 = 204.
    EXPECT_EQ(b->getCubeSpectrum()->valueAt(2), 204);

    // The placeholder's toggle: the first call restores the selection and
    // the spectrum, the next clears the selection (and so the spectrum).
    ZenDummyMarkedView *placeholder = t->getPlaceholderView();
    const int before = panel->viewer->spectrumLoads;
    placeholder->selectionChanged();
    EXPECT_TRUE(view->toggleFlag);
    EXPECT_TRUE(view->hasSpectrum());
    EXPECT_TRUE(view->selectionModel()->isColumnSelected(4, QModelIndex()));
    EXPECT_GT(panel->viewer->spectrumLoads, before);
    placeholder->selectionChanged();
    EXPECT_FALSE(view->toggleFlag);
    EXPECT_TRUE(view->selectionModel()->selectedIndexes().isEmpty());
    EXPECT_FALSE(view->hasSpectrum());
    // The toggle has just removed the spectrum, and the click on a cell below needs one to drop.
    pressColumnHeader(3);
    ASSERT_TRUE(view->hasSpectrum());

    // A click on a cell drops the spectrum and the panel.
    const QPoint cell = view->visualRect(t->getModel()->index(2, 2)).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, cell);
    EXPECT_FALSE(view->hasSpectrum());
    EXPECT_FALSE(b->hasSpectrum());
    EXPECT_EQ(b->getCubeSpectrum(), nullptr);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(view->getSpectrumColumn(), -1);

    // A row header gives the row across the columns.
    QHeaderView *side = view->verticalHeader();
    const QPoint r5(side->width() / 2, side->sectionViewportPosition(5) + side->sectionSize(5) / 2);
    QTest::mousePress(side->viewport(), Qt::LeftButton, Qt::NoModifier, r5);
    QTest::mouseRelease(side->viewport(), Qt::LeftButton, Qt::NoModifier, r5);
    ASSERT_TRUE(view->hasSpectrum());
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(view->getSpectrumRow(), 5);
    stored = b->getCubeSpectrum();
    ASSERT_NE(stored, nullptr);
    ASSERT_EQ(stored->naxis[1], 100);
    // Index 7 of row 5 is 5 * 100 + 7.
    EXPECT_EQ(stored->valueAt(7), 507);
    EXPECT_EQ(b->getTableSpectrumAxis(), 1);
    EXPECT_EQ(b->getDimension(), 1);
    // All 100 columns do not fit: the band starts at the first column.
    EXPECT_EQ(b->getAxisCenter(1) - b->getAxisWidth(1), 1);

    // A table whose rows all fit marks no band.
    ASSERT_TRUE(h.run("buffer3 = readfits(\"{tmp}/tbl/small.fits\")"));
    t = tableOf(h, "buffer3");
    ASSERT_NE(t, nullptr);
    view = t->getTableView();
    b = bufferOf(h, "buffer3");
    // Needed for pressColumnHeader, which reads top at the moment of the press.
    top = view->horizontalHeader();
    pressColumnHeader(3);
    ASSERT_TRUE(view->hasSpectrum());
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(b->getCubeSpectrum()->naxis[1], 10);
    EXPECT_EQ(b->getCubeMode(), 3);
    // Ten rows fit in a window that shows over 25, so there is nothing to mark: the mode is set as
    // before, but centre and width stay 0.
    EXPECT_EQ(b->getAxisCenter(2), 0);
    EXPECT_EQ(b->getAxisWidth(2), 0);

    // Hand-over of the x range to the panel's viewer.
    double lo = 2, hi = 9;
    t->setSpecXRange(lo, hi);
    EXPECT_EQ(panel->viewer->lastXRange[0], 2);
    EXPECT_EQ(panel->viewer->lastXRange[1], 9);
}

// Checks the commands that copying queues, first from a plain image and then from a list inside a
// list. Names and queued text depend on what is already stored, so each copy is run, and some
// results freed, before the next name is expected.
TEST(Table, CopyCommandsAndTheirMenu) {
    writeFixtures();
    gui::windowHarness h;
    ZenMainView *mv = h.window->mainView;
    mv->setGridMode(2);
    ASSERT_TRUE(h.run("buffer7 = readfits(\"{tmp}/tbl/img.fits\")"));
    ZenWidgetTable *t = tableOf(h, "buffer7");
    ASSERT_NE(t, nullptr);
    // Another buffer is made current while the table stays in the second pane, so the copy has to
    // name the table's own buffer and not the current one.
    mv->makeBufferCurrent(bufferOf(h, "buffer1"));
    ASSERT_EQ(mv->getCurrentBuffer(), bufferOf(h, "buffer1"));
    ASSERT_EQ(mv->getGrid()->panes.value(1), static_cast<QWidget *>(bufferOf(h, "buffer7")));
    ZenTableView *view = t->getTableView();
    ASSERT_TRUE(view->isVisible());

    // A plain table: no menu without a selection, one entry with one.
    {
        popupWatch none{QString()};
        rightPressOn(view, 1, 1);
        EXPECT_FALSE(none.opened);
    }
    selectBox(view, 2, 4, 0, 9);
    {
        popupWatch menu(QStringLiteral("Copy selection to new buffer"));
        rightPressOn(view, 3, 3);
        EXPECT_TRUE(menu.opened);
        EXPECT_EQ(menu.entries, QStringList{"Copy selection to new buffer"});
    }
    // Columns 2 to 4 and rows 0 to 9 of the model turn into 1-based inclusive ranges, columns
    // first.
    EXPECT_EQ(lastQueued(), "buffer2 = buffer7[3:5,1:10]");
    ASSERT_TRUE(h.waitIdle());
    {
        DataReadLocker lock(&dataLock());
        const Fits *f = peekVariableRow(gui::variableIndex("buffer2")).fvalue;
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->naxis[1], 3);
        EXPECT_EQ(f->naxis[2], 10);
        // The copy starts at row 0, column 2 and ends, at index 29 of its 3 * 10 values, at row 9,
        // column 4: 904.
        EXPECT_EQ(f->valueAt(0), 2);
        EXPECT_EQ(f->valueAt(29), 904);
    }
    // Two quick copies take two names.
    t = qobject_cast<ZenWidgetTable *>(static_cast<ZenSingleBuffer *>(bufferOf(h, "buffer7"))->currentWidget);
    ASSERT_NE(t, nullptr);
    view = t->getTableView();
    selectBox(view, 0, 0, 0, 0);
    const int queued = gui::queuedLines().size();
    // The second call comes before the test waits for the first command, so the name choice has to
    // allow for names that are only queued.
    view->copySelectionToNewBuffer();
    view->copySelectionToNewBuffer();
    const QStringList two = gui::queuedLines().mid(queued);
    ASSERT_EQ(two.size(), 2);
    EXPECT_EQ(two[0].section(' ', 0, 0), "buffer3");
    EXPECT_EQ(two[1].section(' ', 0, 0), "buffer4");
    EXPECT_EQ(two[0].section(' ', 1), "= buffer7[1:1,1:1]");
    ASSERT_TRUE(h.waitIdle());
    // Frees both names so that the sub-table copy further down gets buffer3 again.
    ASSERT_TRUE(h.run("free, buffer3"));
    ASSERT_TRUE(h.run("free, buffer4"));

    // A nested list: the outer list shows a grid, its third element (a list
    // of string arrays) a table of two elements.
    auto *inner = new davaveType;
    inner->type = typeTxArr;
    inner->txarrvalue = new davaveTypeList;
    inner->txarrvalue->push_back(strings({"a", "b"}));
    inner->txarrvalue->push_back(strings({"c", "d", "e"}));
    auto *outer = new davaveTypeList;
    outer->push_back(strings({"x"}));
    outer->push_back(strings({"y"}));
    outer->push_back(inner);
    mv->setGridMode(1);
    storeList(h, "buffer7", outer);
    auto *top = qobject_cast<ZenMultiBuffer *>(bufferOf(h, "buffer7"));
    ASSERT_NE(top, nullptr);
    ASSERT_TRUE(top->hasNestedLists);
    h.window->applyBufferOptions();
    auto *nested = qobject_cast<ZenMultiBuffer *>(top->children.value(2));
    ASSERT_NE(nested, nullptr);
    nested->updateToolbarOptions();
    QApplication::processEvents();
    t = nested->getTableWidget();
    ASSERT_NE(t, nullptr);
    view = t->getTableView();
    ASSERT_TRUE(view->isVisible());
    ASSERT_EQ(view->model()->columnCount(), 2);
    {
        popupWatch menu(QStringLiteral("Copy sub-table to new buffer"));
        rightPressOn(view, 0, 1);
        EXPECT_EQ(menu.entries,
                  (QStringList{"Copy sub-table to new buffer", "Copy whole table to new buffer"}));
    }
    // List elements are addressed from 0, unlike array ranges: [2] is the nested list and [1] its
    // second string array, the one under the pointer.
    EXPECT_EQ(lastQueued(), "buffer3 = buffer7[2][1]");
    ASSERT_TRUE(h.waitIdle());
    {
        DataReadLocker lock(&dataLock());
        const conValue &v = peekVariableRow(gui::variableIndex("buffer3"));
        ASSERT_EQ(v.type, typeStrarr);
        EXPECT_EQ(v.arrvalue->count(), 3);
    }
    ASSERT_TRUE(h.run("free, buffer3"));
    // The whole chain from the outer buffer down is walked again instead of keeping the earlier
    // pointers across the commands just run.
    t = qobject_cast<ZenMultiBuffer *>(
            qobject_cast<ZenMultiBuffer *>(bufferOf(h, "buffer7"))->children.value(2))
            ->getTableWidget();
    view = t->getTableView();
    {
        popupWatch menu(QStringLiteral("Copy whole table to new buffer"));
        rightPressOn(view, 0, 1);
        EXPECT_TRUE(menu.opened);
    }
    EXPECT_EQ(lastQueued(), "buffer3 = buffer7[2]");
    // A selection inside one element copies from that element; one over two
    // elements opens no menu.
    selectBox(view, 1, 1, 0, 1);
    {
        popupWatch menu(QStringLiteral("Copy selection to new buffer"));
        // The press falls on row 2, outside the selected rows 0 and 1, and the menu still offers
        // the selection.
        rightPressOn(view, 2, 1);
        EXPECT_EQ(menu.entries, QStringList{"Copy selection to new buffer"});
    }
    // Both kinds of index meet here: 0-based steps to the element, then the 1-based range 1:2 for
    // rows 0 and 1. The target name is cut off before comparing.
    EXPECT_EQ(lastQueued().section(' ', 1), "= buffer7[2][1][1:2]");
    selectBox(view, 0, 1, 0, 1);
    {
        popupWatch none{QString()};
        rightPressOn(view, 0, 0);
        EXPECT_FALSE(none.opened);
    }
    // Lets the copies still queued finish before the harness is destroyed.
    ASSERT_TRUE(h.waitIdle());
}

// Checks that the wheel moves by whole rows and stops at both ends, that a spectrum child freezes
// the table, and that a key meant for the main view does not move the current cell.
TEST(Table, WheelAndKeys) {
    writeFixtures();
    gui::windowHarness h;
    ASSERT_TRUE(h.run("buffer2 = readfits(\"{tmp}/tbl/img.fits\")"));
    ASSERT_TRUE(h.run("buffer3 = fits(4, 4)"));
    ZenWidgetTable *t = tableOf(h, "buffer2");
    ASSERT_NE(t, nullptr);
    ZenTableView *view = t->getTableView();
    QScrollBar *bar = view->verticalScrollBar();
    QTest::mouseMove(view->viewport(), view->visualRect(view->model()->index(2, 1)).center());
    EXPECT_EQ(view->getMouseRow(), 2);
    EXPECT_EQ(view->getMouseColumn(), 1);
    ASSERT_EQ(bar->value(), 0);
    wheel(view, 120);
    EXPECT_EQ(bar->value(), 0);
    for (int i = 0; i < 3; ++i) wheel(view, -120);
    // Three notches at three rows each. The pointer's row moves along without a mouse move, from 2
    // to 2 + 9 = 11.
    EXPECT_EQ(bar->value(), 9);
    EXPECT_EQ(view->getMouseRow(), 11); // the same place on screen
    // Four rows from the end, three notches ask for nine, so the bar has to stop at its maximum.
    bar->setValue(bar->maximum() - 4);
    for (int i = 0; i < 3; ++i) wheel(view, -120);
    EXPECT_EQ(bar->value(), bar->maximum());
    wheel(view, -120);
    EXPECT_EQ(bar->value(), bar->maximum());

    // With a pinned spectrum child the table keeps still.
    ZenBaseBuffer *b = bufferOf(h, "buffer2");
    // Here the buffer simply serves as its own child, which is enough to have one set.
    b->setSpectrumChild(b);
    wheel(view, -120);
    EXPECT_EQ(bar->value(), bar->maximum() - 0);
    // From the top a turn down would otherwise scroll three rows, so a bar still at 0 shows that
    // the table is held.
    bar->setValue(0);
    wheel(view, -120);
    EXPECT_EQ(bar->value(), 0);
    QHeaderView *top = view->horizontalHeader();
    QTest::mousePress(top->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(top->sectionViewportPosition(2) + 5, top->height() / 2));
    EXPECT_FALSE(view->hasSpectrum());
    EXPECT_TRUE(view->selectionModel()->selectedIndexes().isEmpty());
    // Removed again so that the key checks run on a table in its normal state.
    b->setSpectrumChild(nullptr);

    // Keys act as in the main view: Ctrl+Right goes to the next buffer and
    // the current cell stays.
    bar->setValue(0);
    view->setFocus();
    view->setCurrentIndex(view->model()->index(2, 2));
    ASSERT_EQ(h.window->mainView->getCurrentBuffer(), bufferOf(h, "buffer2"));
    QTest::keyClick(view, Qt::Key_Right, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_EQ(h.window->mainView->getCurrentBuffer(), bufferOf(h, "buffer3"));
    EXPECT_EQ(view->currentIndex(), view->model()->index(2, 2));
}

// Paints the table while another thread holds the write lock. Cells whose values cannot be read at
// that moment are drawn empty instead of making the paint wait, and the next paint after the
// release shows them.
TEST(Table, PaintsAtOnceWhileTheLockIsHeld) {
    writeFixtures();
    gui::windowHarness h;
    ASSERT_TRUE(h.run("buffer2 = readfits(\"{tmp}/tbl/img8.fits\")"));
    ZenWidgetTable *t = tableOf(h, "buffer2");
    ASSERT_NE(t, nullptr);
    ZenTableView *view = t->getTableView();
    ASSERT_GT(inkIn(view->grab().toImage(), view, 3, 5), 0);

    // The writer holds the lock until the paint is done (or half a minute has
    // passed): a paint that waited for the lock ends only after it.
    std::atomic<int> state{0};
    std::atomic<bool> release{false};
    std::thread writer([&state, &release] {
        dataLock().lockForWrite();
        state = 1;
        // 3000 sleeps of 10 ms bound the wait to about 30 seconds, so a paint that blocks on the
        // lock makes the test fail instead of hanging it.
        for (int i = 0; i < 3000 && !release; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        dataLock().unlock();
        state = 2;
    });
    while (state.load() == 0) std::this_thread::yield();
    QElapsedTimer timer;
    timer.start();
    view->viewport()->update();
    const QImage busy = view->grab().toImage();
    const qint64 took = timer.elapsed();
    // Read before release is set; afterwards the writer may let go at any time and the answer
    // would mean nothing.
    const bool stillHeld = state.load() == 1;
    release = true;
    // Joined before the first assertion that can leave the test, since destroying a std::thread
    // that is still joinable ends the program.
    writer.join();
    gui::saveArtifact(busy, "table-busy.png");
    EXPECT_LT(took, 30000);
    ASSERT_TRUE(stillHeld);
    for (int r = 0; r < 4; ++r) EXPECT_EQ(inkIn(busy, view, r, 5), 0) << r;
    // The row count does not suffer from the busy paint: the rows remain, only their text was
    // missing.
    EXPECT_EQ(view->model()->rowCount(), 8);
    const QImage after = view->grab().toImage();
    gui::saveArtifact(after, "table-after.png");
    for (int r = 0; r < 4; ++r) EXPECT_GT(inkIn(after, view, r, 5), 0) << r;
}

// A table of 52 rows and 6 columns, read from a binary table as a user
// opens one, at the default window size and a smaller one: the first row's
// cells are in the view with their values drawn, beside the headers.
TEST(Table, ValuesShowAtTheDefaultWindowSize) {
    // This test does not call writeFixtures, so it makes the folder itself.
    QDir().mkpath(zz::qTestPath("tbl"));
    ASSERT_EQ(runPython("import numpy as np\nfrom astropy.io import fits\n"
                        "cols = [fits.Column(name='c%d' % k, format='D', array=np.arange(52) * 1.5 + k)"
                        " for k in range(6)]\n"
                        "fits.HDUList([fits.PrimaryHDU(), fits.BinTableHDU.from_columns(cols)])"
                        ".writeto('{tmp}/tbl/t6.fits')\nprint('ok')\n"),
              "ok\n");
    gui::windowHarness h;
    ASSERT_EQ(h.window->size(), QSize(800, 500)) << "the default window size";
    // Extension 1 is the binary table; the empty primary HDU before it counts as 0.
    ASSERT_TRUE(h.run("buffer1 = readfitsextension(\"{tmp}/tbl/t6.fits\", 1)"));
    auto *b = qobject_cast<ZenMultiBuffer *>(bufferOf(h, "buffer1"));
    ASSERT_NE(b, nullptr);
    // Taken from the buffer directly, because tableOf would enlarge the window to 900 by 1300 and
    // undo the size under test.
    ZenWidgetTable *t = b->getTableWidget();
    ASSERT_NE(t, nullptr);
    ZenTableView *view = t->getTableView();
    for (const QSize size : {QSize(800, 500), QSize(640, 400)}) {
        SCOPED_TRACE(size.width());
        h.window->resize(size);
        // A resize may take effect only after events have run, so the new size is awaited before
        // anything is grabbed.
        ASSERT_TRUE(gui::waitFor([&] { return h.window->size() == size; }));
        QApplication::processEvents();
        ASSERT_TRUE(view->isVisible());
        const QImage grab = view->grab().toImage();
        for (int c = 0; c < 6; ++c) {
            const QRect cell = view->visualRect(view->model()->index(0, c));
            EXPECT_GT(cell.height(), 0) << c;
            // The whole cell has to lie inside the viewport, so a column cut off at the right edge
            // fails even if part of its text is drawn.
            EXPECT_TRUE(view->viewport()->rect().contains(cell)) << c;
            EXPECT_GT(inkIn(grab, view, 0, c), 0) << c;
        }
        // Row 1 of the last column holds 1 * 1.5 + 5, which shows that the rows after the first
        // are drawn too.
        EXPECT_GT(inkIn(grab, view, 1, 5), 0) << "6.5";
    }
}
