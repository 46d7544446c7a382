// Multi buffers with the main window and the real interpreter: the grid of
// child buffers, the link decision, linked settings, the fit zoom, the
// operations passed on and the tool-bar options of a list.
#include <QApplication>
#include "test_dir.h"
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <string>
#include <vector>

#include "Fits.h"
#include "ZenBaseBuffer.h"
#include "ZenMainView.h"
#include "davaveType.h"
#include "displayWidgets.h"
#include "gui_harness.h"
#include "python_runner.h"
#include "shellDialogs.h"
#include "txStringList.h"
#include "variables.h"
#include "artifacts.h"
#include "buffer_lookup.h"

namespace {

// Lists of images written by astropy under {tmp}/acc/m.
void writeLists() {
    // The folder must exist before the script runs, since astropy's writeto does not create
    // missing folders.
    QDir().mkpath(zz::qTestPath("acc/m"));
    // In write() the first image becomes the primary HDU, so element 0 of each list read back is
    // an image and no empty header comes first. Shapes are in numpy order, slowest axis first:
    // (10, 20) is 20 wide and 10 high, and (20, 8, 8) is a cube of 20 planes. The last image of
    // off.fits differs from the others only in CRVAL3, by 1e-5, which is enough for the list not
    // to be linked.
    const std::string out = runPython(R"(
import numpy as np
from astropy.io import fits
def img(shape, crval3=1.0):
    d = np.arange(np.prod(shape), dtype=np.float32).reshape(shape)
    h = fits.ImageHDU(d)
    h.header['CRVAL3'] = crval3
    return h
def write(name, hdus):
    first = hdus[0]
    prim = fits.PrimaryHDU(first.data, header=first.header) if first is not None else fits.PrimaryHDU()
    fits.HDUList([prim] + hdus[1:]).writeto('{tmp}/acc/m/' + name, overwrite=True)
write('five.fits', [img((10, 20)) for _ in range(5)])
write('off.fits', [img((10, 20)) for _ in range(4)] + [img((10, 20), 1.0 + 1e-5)])
write('one.fits', [img((10, 20))])
write('mixed.fits', [img((100,)), img((10, 20))])
write('three16.fits', [img((16, 16)) for _ in range(3)])
write('cubes.fits', [img((20, 8, 8)) for _ in range(3)])
write('four.fits', [img((50, 100)) for _ in range(4)])
write('specimg.fits', [img((100,)), img((50, 100))])
write('twospec.fits', [img((100,)), img((100,))])
print('ok')
)");
    // An exception in the script stops it before the final print, so the exact text shows that
    // every file was written.
    ASSERT_EQ(out, "ok\n");
}

// The payloads of a list's elements, nested lists with theirs: a value never
// owns its payload, and those of the lists built here are the test's.
void deletePayloads(davaveTypeList *list) {
    for (davaveType *e : *list) {
        if (!e) continue;
        if (e->type == typeFits) {
            delete e->fvalue;
        } else if (e->type == typeStrarr) {
            delete e->arrvalue;
        } else if (e->type == typeTxArr && e->txarrvalue) {
            // The recursion reads the elements through the inner list, so their payloads have to
            // go before the list itself.
            deletePayloads(e->txarrvalue);
            delete e->txarrvalue;
        }
    }
}

// A list record over C++-built elements, and a top-level buffer of it that
// the test deletes before the list (and the elements' payloads).
struct ownList {
    davaveTypeList *list = new davaveTypeList;
    davaveType record;
    // The record holds the same pointer as the list member, so elements may still be pushed after
    // construction, as long as that happens before buffer() is called.
    ownList() {
        record.type = typeTxArr;
        record.txarrvalue = list;
    }
    // deletePayloads walks the list, so it has to run before the list is deleted. Each payload may
    // stand in the list only once, or it would be deleted twice.
    ~ownList() {
        deletePayloads(list);
        delete list;
    }
    ZenMultiBuffer *buffer(QWidget *parent) {
        return new ZenMultiBuffer(parent, new davaveType(record), 0, QString());
    }
};

// Returns a heap element with a payload of its own, which deletePayloads can later delete without
// touching the interpreter's variable. The read lock is held until the return, so the row cannot
// change between the lookup and the end of the deep copy.
davaveType *copyOfVariable(const char *name) {
    DataReadLocker lock(&dataLock());
    davaveType row(peekVariableRow(gui::variableIndex(name)));
    auto *e = new davaveType;
    e->deep_copy(row);
    return e;
}

// A string array on the heap of its own (not an interpreter temporary, which
// only a statement's end would release).
davaveType *stringArray() {
    auto *s = new txStringList;
    s->append("alpha");
    s->append("beta");
    auto *e = new davaveType;
    e->type = typeStrarr;
    e->arrvalue = s;
    return e;
}

// A display widget that records the tracking calls it receives.
class trackingRecorder : public ZenBaseWidget {
public:
    // Recorders given the same log write into one sequence, so the log shows the order of calls
    // across panels as well as the calls of each one.
    trackingRecorder(QWidget *parent, QStringList *log, const QString &name)
        : ZenBaseWidget(parent), log(log), name(name) {}
    QWidget *getView() override { return nullptr; }
    void setTracking(bool on) override { log->append(name + (on ? "+" : "-")); }
    QStringList *log;
    QString name;
};

} // namespace

TEST(MultiBuffer, GridsContentFlagsAndLinks) {
    writeLists();
    gui::windowHarness h;
    struct Case {
        const char *file;
        int columns, rows;
        bool linked, mixed;
    };
    // Five elements take 3 columns and 2 rows with the sixth cell left empty. off.fits has the
    // same grid as five.fits and differs only in the link decision; mixed.fits holds a spectrum
    // beside an image, which sets the mixed flag and prevents linking.
    const Case cases[] = {
        {"five.fits", 3, 2, true, false},  {"off.fits", 3, 2, false, false},
        {"mixed.fits", 2, 1, false, true},
    };
    for (const Case &c : cases) {
        // Each pass assigns l again, so the buffer is looked up after the run and not kept from
        // the pass before.
        ASSERT_TRUE(h.run(QStringLiteral("l = readfitsall(\"{tmp}/acc/m/%1\")").arg(c.file)));
        ZenMultiBuffer *m = gui::multiBuffer(h, "l");
        ASSERT_NE(m, nullptr) << c.file;
        EXPECT_EQ(m->columnCount(), c.columns) << c.file;
        EXPECT_EQ(m->rowCount(), c.rows) << c.file;
        EXPECT_EQ(m->linked, c.linked) << c.file;
        EXPECT_EQ(m->mixedDimensions, c.mixed) << c.file;
        EXPECT_EQ(m->viewMode, 0) << c.file;
        EXPECT_FALSE(m->toolbarOptions.option[1]) << c.file;
        // Children fill the grid row by row.
        for (int i = 0; i < m->children.size(); ++i) {
            int row, column, rs, cs;
            // getItemPosition wants the item's index within the layout, which indexOf supplies;
            // the two spans are filled in because the call requires them, but are not checked.
            m->gridLayout->getItemPosition(m->gridLayout->indexOf(m->children[i]), &row, &column,
                                           &rs, &cs);
            // With 3 columns, child 4 belongs in row 4 / 3 = 1 and column 4 % 3 = 1.
            EXPECT_EQ(row, i / c.columns) << c.file << i;
            EXPECT_EQ(column, i % c.columns) << c.file << i;
            EXPECT_EQ(m->indexOfChild(m->children[i]), i);
            EXPECT_EQ(m->children[i]->getIndexInParent(), i);
        }
    }

    // A header-only primary before three images: element 1 is the reference
    // and the data child, and the group's cube settings are its own.
    ASSERT_TRUE(h.run("a = fits(20, 10)"));
    {
        ownList prim;
        auto *header = new davaveType;
        header->type = typeFits;
        header->fvalue = new Fits;
        prim.list->push_back(header);
        // Every element gets its own deep copy, because the list's destructor deletes the payload
        // of each one.
        for (int i = 0; i < 3; ++i) prim.list->push_back(copyOfVariable("a"));
        ZenMultiBuffer *p = prim.buffer(h.window->mainView);
        ASSERT_EQ(p->children.size(), 4);
        EXPECT_EQ(p->columnCount(), 2);
        EXPECT_EQ(p->rowCount(), 2);
        EXPECT_TRUE(p->linked);
        EXPECT_EQ(p->viewMode, 0);
        EXPECT_EQ(p->getDataBuffer(), p->children[1]);
        EXPECT_EQ(p->getDimension(), p->children[1]->dimension);
        EXPECT_EQ(p->getLinemapCont1(), p->children[1]->linemapCont1);
        EXPECT_EQ(p->getSpecChannelMax(), p->children[1]->getSpecChannelMax());
        EXPECT_EQ(p->getSpecChannelMax(), 10); // the second axis of 20 x 10
        delete p;
    }

    // Lists built in C++: one image; string arrays and the empty list show
    // as a table.
    {
        ASSERT_TRUE(h.run("a = fits(20, 10)"));
        ownList one;
        one.list->push_back(copyOfVariable("a"));
        ZenMultiBuffer *o = one.buffer(h.window->mainView);
        EXPECT_EQ(o->columnCount(), 1);
        EXPECT_EQ(o->rowCount(), 1);
        EXPECT_TRUE(o->linked);
        EXPECT_EQ(o->viewMode, 0);
        delete o;

        // Lists without images open in view mode 3, the table, and option 1 is on for them, while
        // the image lists above have mode 0 and option 1 off.
        ownList strings;
        strings.list->push_back(stringArray());
        strings.list->push_back(stringArray());
        ZenMultiBuffer *s = strings.buffer(h.window->mainView);
        EXPECT_EQ(s->columnCount(), 2);
        EXPECT_EQ(s->rowCount(), 1);
        EXPECT_FALSE(s->linked);
        EXPECT_EQ(s->viewMode, 3);
        EXPECT_TRUE(s->toolbarOptions.option[1]);
        EXPECT_TRUE(s->isStringArray);
        delete s;

        ownList empty;
        ZenMultiBuffer *e = empty.buffer(h.window->mainView);
        EXPECT_TRUE(e->children.isEmpty());
        EXPECT_FALSE(e->linked);
        EXPECT_EQ(e->viewMode, 3);
        EXPECT_TRUE(e->toolbarOptions.option[1]);
        // With no children there is no data buffer to hand out, but the table widget exists all
        // the same.
        EXPECT_EQ(e->getDataBuffer(), nullptr);
        EXPECT_NE(e->getTableWidget(), nullptr);
        // Fitting an empty grid in image mode does nothing.
        e->setViewMode(0);
        // The size is ample and the mode is already the image mode, so only the lack of children
        // can keep the zoom level as it is.
        e->resize(806, 406);
        const int level = e->zoomLevel;
        e->fitZoom(0, 1);
        EXPECT_EQ(e->zoomLevel, level);
        delete e;
    }
}

TEST(MultiBuffer, GrabShowsTheCellsOfTheGrid) {
    writeLists();
    gui::windowHarness h;
    // Read files open at their own size (the initial zoom starts as "Fit window").
    h.window->prefDialog->zoomList->setCurrentText(QStringLiteral("100%"));
    ASSERT_TRUE(h.run("l = readfitsall(\"{tmp}/acc/m/three16.fits\")"));
    ZenMultiBuffer *m = gui::multiBuffer(h, "l");
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->columnCount(), 2);
    // Without a parent the buffer is a window of its own, so no surrounding layout changes the
    // size set next. Qt hides a widget when its parent changes, hence the show() further down.
    m->setParent(nullptr);
    // Margin, cell, spacing, cell, margin: 41 pixels each way. The second cell therefore starts at
    // 3 + 16 + 3 = 22.
    m->resize(3 + 16 + 3 + 16 + 3, 3 + 16 + 3 + 16 + 3);
    m->setAutoFillBackground(true);
    QPalette pal = m->palette();
    pal.setColor(QPalette::Window, QColor(0, 0, 10));
    m->setPalette(pal);
    m->show();
    m->updateToolbarOptions();
    // The layout is activated and pending events are handled before the geometry is read;
    // otherwise the children could still have their old places.
    m->gridLayout->activate();
    QApplication::processEvents();
    EXPECT_EQ(m->children[0]->geometry(), QRect(3, 3, 16, 16));
    EXPECT_EQ(m->children[1]->geometry(), QRect(22, 3, 16, 16));
    EXPECT_EQ(m->children[2]->geometry(), QRect(3, 22, 16, 16));

    const QImage g = m->grab().toImage();
    gui::saveArtifact(g, "multi_buffer_grid.png");
    // Cells cover pixels 3 to 18 and 22 to 37. Of the points below, x = 20 and y = 20 fall in the
    // spacing, 1 and 40 in the margins, and (30, 30) in the cell that has no child.
    const QRgb background = qRgb(0, 0, 10);
    // The margins, the spacing and the empty fourth cell show the background.
    for (QPoint p : {QPoint(1, 1), QPoint(20, 10), QPoint(10, 20), QPoint(30, 30),
                     QPoint(40, 40), QPoint(1, 30)})
        EXPECT_EQ(g.pixel(p), background) << p.x() << "," << p.y();
    // Each cell shows its image: the bottom rows of the ramp are dark, the top
    // rows bright (the image is shown with row 1 at the bottom).
    for (QPoint origin : {QPoint(3, 3), QPoint(22, 3), QPoint(3, 22)}) {
        // Column 8 of the 16 x 16 ramp holds 8 in its first row and 15 * 16 + 8 = 248 in its last,
        // so the two ends lie far apart on the 0 to 255 range.
        const QRgb top = g.pixel(origin + QPoint(8, 0));
        const QRgb bottom = g.pixel(origin + QPoint(8, 15));
        EXPECT_GT(qGray(top), 200) << origin.x() << "," << origin.y();
        EXPECT_LT(qGray(bottom), 30) << origin.x() << "," << origin.y();
    }
    m->hide();
}

TEST(MultiBuffer, LinkedSettingsTravelUpOnceAndDownOnce) {
    writeLists();
    gui::windowHarness h;
    ASSERT_TRUE(h.run("l = readfitsall(\"{tmp}/acc/m/cubes.fits\")"));
    ZenMultiBuffer *m = gui::multiBuffer(h, "l");
    ASSERT_NE(m, nullptr);
    ASSERT_TRUE(m->linked);
    ASSERT_EQ(m->children.size(), 3);
    EXPECT_TRUE(m->is3D);

    // The value is set on a middle child, so it has to go up to the group and from there to the
    // siblings on both sides. The last argument is false here and true for the width below, and
    // both calls reach every child.
    m->children[1]->setAxisCenter(12, 3, false);
    EXPECT_DOUBLE_EQ(m->getAxisCenter(3), 12);
    for (ZenBaseBuffer *c : m->children) EXPECT_DOUBLE_EQ(c->getAxisCenter(3), 12);
    m->children[0]->setAxisWidth(4, 3, true);
    EXPECT_DOUBLE_EQ(m->getAxisWidth(3), 4);
    // The qualified call reads the base class's width even where a child's class overrides the
    // getter.
    for (ZenBaseBuffer *c : m->children) EXPECT_DOUBLE_EQ(c->ZenBaseBuffer::getAxisWidth(3), 4);
    // The dimension goes up, then down with propagate false, and ends.
    m->children[2]->setDimension(3, true);
    EXPECT_EQ(m->dimension, 3);
    for (ZenBaseBuffer *c : m->children) EXPECT_EQ(c->dimension, 3);

    // The window's own listeners are cut off before the spy is attached. In the other order this
    // disconnect, which names no receiver, would remove the spy too.
    QObject::disconnect(m, &ZenBaseBuffer::newBrightness, nullptr, nullptr);
    QSignalSpy brightness(m, &ZenBaseBuffer::newBrightness);
    QSignalSpy contrast(m, &ZenBaseBuffer::newContrast);
    m->setBrightness(700, false);
    EXPECT_EQ(brightness.count(), 1);
    EXPECT_EQ(brightness.at(0).at(0).toInt(), 700);
    // The group's own table is the reference: each child image must carry exactly the same colours
    // after the change.
    const std::vector<QRgb> table = m->buildColourTable();
    for (ZenBaseBuffer *c : m->children) {
        EXPECT_EQ(c->getBrightness(), 700);
        auto *s = qobject_cast<ZenSingleBuffer *>(c);
        EXPECT_EQ(s->image->colorTable(), QVector<QRgb>(table.begin(), table.end()));
    }
    // Setting the value already in force emits nothing, so the count stays at 1.
    m->setBrightness(700, false);
    EXPECT_EQ(brightness.count(), 1);
    // Scaling reaches the children without a brightness or contrast signal from the group.
    m->setScaling(1, false);
    for (ZenBaseBuffer *c : m->children) EXPECT_EQ(c->getScaling(), 1);
    EXPECT_EQ(brightness.count(), 1);
    EXPECT_EQ(contrast.count(), 0);
}

TEST(MultiBuffer, FitZoomOverTheCells) {
    writeLists();
    gui::windowHarness h;
    struct Case {
        const char *file;
        double zoom; // 0: unchanged
    };
    // The images are 100 x 50. In a 2 x 2 grid with 3 pixel margins and spacing, a cell of the 806
    // x 406 buffer is (806 - 9) / 2 = 398.5 wide and (406 - 9) / 2 = 198.5 high, giving 3.98 and
    // 3.97, so 3 is the largest whole zoom. For specimg.fits the width limits it in the same way.
    // twospec.fits has no image to fit.
    const Case cases[] = {{"four.fits", 3}, {"specimg.fits", 3}, {"twospec.fits", 0}};
    for (const Case &c : cases) {
        ASSERT_TRUE(h.run(QStringLiteral("l = readfitsall(\"{tmp}/acc/m/%1\")").arg(c.file)));
        ZenMultiBuffer *m = gui::multiBuffer(h, "l");
        ASSERT_NE(m, nullptr);
        m->resize(806, 406);
        const int level = m->zoomLevel;
        // The combo text is emptied and the flag raised by hand, so that the checks below can tell
        // what fitZoom itself did. The flag is cleared even when nothing fits, but the text is
        // filled in only when a zoom was found.
        h.window->toolBar->zoomCombo->setEditText(QString());
        h.window->zoomChosenFlag = true;
        m->fitZoom(0, 1);
        EXPECT_FALSE(h.window->zoomChosenFlag);
        if (c.zoom == 0) {
            EXPECT_EQ(m->zoomLevel, level) << c.file;
            EXPECT_TRUE(h.window->toolBar->zoomCombo->currentText().isEmpty()) << c.file;
            continue;
        }
        EXPECT_DOUBLE_EQ(m->getZoomFactor(), c.zoom) << c.file;
        EXPECT_EQ(h.window->toolBar->zoomCombo->currentText(), "300%") << c.file;
        for (ZenBaseBuffer *b : m->children)
            if (b->is2D) {
                EXPECT_DOUBLE_EQ(b->getZoomFactor(), c.zoom) << c.file;
            }
        // In table mode the fit does nothing.
        m->setViewMode(3);
        m->fitZoom(0, 1);
        // An explicit zoom is ignored in table mode as well, so the factor remains 3 until the
        // same call is repeated in image mode.
        m->setZoomFactor(2.0);
        EXPECT_DOUBLE_EQ(m->getZoomFactor(), c.zoom) << c.file;
        m->setViewMode(0);
        m->setZoomFactor(2.0);
        EXPECT_DOUBLE_EQ(m->getZoomFactor(), 2.0);
        for (ZenBaseBuffer *b : m->children)
            if (b->is2D) {
                EXPECT_DOUBLE_EQ(b->getZoomFactor(), 2.0) << c.file;
            }
    }
}

TEST(MultiBuffer, NestedListsKeepSettingsToThemselves) {
    gui::windowHarness h;
    ASSERT_TRUE(h.run("a = fits(8, 8)"));
    ownList outer;
    outer.list->push_back(copyOfVariable("a"));
    // The inner list and its two images are released by the recursion in deletePayloads when outer
    // goes out of scope.
    auto *inner = new davaveType;
    inner->type = typeTxArr;
    inner->txarrvalue = new davaveTypeList;
    inner->txarrvalue->push_back(copyOfVariable("a"));
    inner->txarrvalue->push_back(copyOfVariable("a"));
    outer.list->push_back(inner);
    ZenMultiBuffer *m = outer.buffer(h.window->mainView);
    ASSERT_EQ(m->children.size(), 2);
    EXPECT_TRUE(m->hasNestedLists);
    EXPECT_FALSE(m->linked);
    auto *nested = qobject_cast<ZenMultiBuffer *>(m->children[1]);
    ASSERT_NE(nested, nullptr);
    // An element that is itself a list has no single buffer, so the lookup gives null for it.
    EXPECT_EQ(m->getSingleBuffer(1), nullptr);
    EXPECT_NE(m->getSingleBuffer(0), nullptr);
    // The subscript runs from the outermost list inwards: element 1 of outer, then element 1 of
    // inner.
    EXPECT_EQ(nested->children[1]->getChildSubscript(), "[1][1]");

    // The child's own dimension is kept for comparison: in a list that is not linked, the calls
    // below change the group alone, even with propagate true.
    const int childDim = m->children[0]->dimension;
    m->setDimension(3, true);
    m->setAxisCenter(5, 3, true);
    m->setAxisWidth(2, 3, true);
    EXPECT_EQ(m->dimension, 3);
    EXPECT_DOUBLE_EQ(m->getAxisCenter(3), 5);
    EXPECT_DOUBLE_EQ(m->getAxisWidth(3), 2);
    EXPECT_EQ(m->children[0]->dimension, childDim);
    EXPECT_DOUBLE_EQ(m->children[0]->getAxisCenter(3), 0);
    EXPECT_EQ(nested->dimension, 2);

    // Tracking asked of the inner list goes to the top first, then down to
    // every panel in list order.
    QStringList log;
    // Replaces a panel's current widget by a recorder. The recorder is a child of the panel, so Qt
    // deletes it along with the panel.
    auto record = [&log](ZenBaseBuffer *b, const QString &name) {
        auto *s = qobject_cast<ZenSingleBuffer *>(b);
        ASSERT_NE(s, nullptr);
        s->currentWidget = new trackingRecorder(s, &log, name);
    };
    record(m->children[0], "[0]");
    record(nested->children[0], "[1][0]");
    record(nested->children[1], "[1][1]");
    nested->setTracking(true, true);
    // Comparing the whole log also shows that each panel was called exactly once, although the
    // request began in the middle of the tree.
    EXPECT_EQ(log, QStringList({"[0]+", "[1][0]+", "[1][1]+"}));
    log.clear();
    nested->children[1]->setTracking(false, true);
    EXPECT_EQ(log, QStringList({"[0]-", "[1][0]-", "[1][1]-"}));

    m->setViewMode(3);
    m->show();
    m->updateToolbarOptions();
    // m itself is shown at this point, so the table is hidden because of the nested content and
    // not because of a hidden parent.
    EXPECT_FALSE(m->getTableWidget()->isVisible());
    EXPECT_EQ(m->getCurrentWidget(), nullptr);
    m->hide();
    // The buffer has to go before outer, whose destructor deletes the list and payloads it shows.
    delete m;
}

TEST(MultiBuffer, PassOnColoursOptionsAndActivation) {
    writeLists();
    gui::windowHarness h;
    ASSERT_TRUE(h.run("l = readfitsall(\"{tmp}/acc/m/cubes.fits\")"));
    ZenMultiBuffer *m = gui::multiBuffer(h, "l");
    ASSERT_NE(m, nullptr);
    // Table mode: zoom is ignored, the cube mode still goes to every child.
    m->setViewMode(3);
    const int level = m->zoomLevel;
    m->setZoomFactor(2.0);
    EXPECT_EQ(m->zoomLevel, level);
    m->setCubeMode(2, true);
    for (ZenBaseBuffer *c : m->children) EXPECT_EQ(c->getCubeMode(), 2);
    // View mode and cube mode are both put back, so the colour and option checks below start from
    // image mode.
    m->setViewMode(0);
    m->setCubeMode(0, true);

    m->setContrast(400, false);
    m->updateColourtable();
    const std::vector<QRgb> table = m->buildColourTable();
    // One entry for each value of an 8-bit pixel.
    ASSERT_EQ(table.size(), 256u);
    for (ZenBaseBuffer *c : m->children)
        EXPECT_EQ(qobject_cast<ZenSingleBuffer *>(c)->image->colorTable(),
                  QVector<QRgb>(table.begin(), table.end()));

    // Options of a linked list of cubes are those of its data child.
    h.window->mainView->makeBufferCurrent(m);
    ToolbarOptions o = m->updateToolbarOptions();
    // The window's data buffer is the first cube inside the list, not the list's own buffer.
    EXPECT_EQ(h.window->currentDataBuffer, m->children[0]);
    EXPECT_EQ(o.caption, m->children[0]->getToolbarOptions().caption);
    for (int i : {7, 10, 12}) EXPECT_TRUE(o.option[i]) << i;
    for (int i : {1, 2, 4, 8, 13, 14}) EXPECT_FALSE(o.option[i]) << i;

    // A second variable is used so that l and its buffer m stay alive for the comparison further
    // down.
    ASSERT_TRUE(h.run("s = readfitsall(\"{tmp}/acc/m/mixed.fits\")"));
    ZenMultiBuffer *s = gui::multiBuffer(h, "s");
    ASSERT_NE(s, nullptr);
    o = s->updateToolbarOptions();
    // Option 4 is on for this mixed list, while it is off for the linked cubes above.
    for (int i : {4, 7}) EXPECT_TRUE(o.option[i]) << i;
    for (int i : {1, 2, 8, 9, 13, 14}) EXPECT_FALSE(o.option[i]) << i;

    // The data buffer inside a list goes with the list, replaced or deleted.
    h.window->mainView->makeBufferCurrent(s);
    ASSERT_NE(h.window->currentDataBuffer, nullptr);
    ASSERT_NE(h.window->currentDataBuffer, s);
    // The assignment replaces the list, so the old s must not be used afterwards; the new buffer
    // is fetched as now.
    ASSERT_TRUE(h.run("s = readfitsall(\"{tmp}/acc/m/cubes.fits\")"));
    ZenMultiBuffer *now = gui::multiBuffer(h, "s");
    ASSERT_NE(now, nullptr);
    ZenBaseBuffer *d = h.window->currentDataBuffer;
    // After the replacement the data buffer may be none, the new list, one of its children or a
    // child of the other list m; a leftover pointer to a child of the old list fails. contains()
    // compares addresses only, so d is not dereferenced.
    EXPECT_TRUE(d == nullptr || d == now || now->children.contains(d) || m->children.contains(d));
    h.window->mainView->makeBufferCurrent(now);
    ASSERT_TRUE(now->children.contains(h.window->currentDataBuffer));
    // The check above made sure that the data buffer lies inside this list, so the null expected
    // next can only come from the deletion.
    h.window->mainView->deleteBuffer(gui::variableIndex("s"));
    EXPECT_EQ(h.window->currentDataBuffer, nullptr);
}
