// A table view's header presses as a user meets them: the spectrum panel
// opens by itself with the pressed column or row, holding the array's
// values, and its range strip spans the whole spectrum.
#include <QApplication>
#include <QHeaderView>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <string>

#include "Fits.h"
#include "ZenBaseBuffer.h"
#include "ZenCubeSpectrum.h"
#include "ZenMainView.h"
#include "ZenSpectrumRangeControl.h"
#include "ZenTableView.h"
#include "ZenWidgetTable.h"
#include "buffer_lookup.h"
#include "gui_harness.h"
#include "python_runner.h"

namespace {

// A 100 x 50 image (NAXIS1 100 columns, NAXIS2 50 rows) written by astropy:
// the pixel in column x, row y (from 0) holds 1000 y + x.
std::string writeImage(const QTemporaryDir &dir) {
    const std::string path = dir.path().toStdString() + "/img.fits";
    const std::string out = runPython("import numpy as np\nfrom astropy.io import fits\n"
                                      "y, x = np.mgrid[0:50, 0:100]\n"
                                      "fits.PrimaryHDU((1000 * y + x).astype(np.float32))"
                                      ".writeto('" + path + "')\nprint('ok')\n");
    EXPECT_EQ(out, "ok\n");
    return path;
}

struct headerCase {
    const char *what;
    bool column;
    int section;   // the pressed column or row (from 0)
    int length;    // values of the spectrum
};

void pressHeader(QHeaderView *header, int section) {
    const int along = header->sectionViewportPosition(section) + header->sectionSize(section) / 2;
    const QPoint p = header->orientation() == Qt::Horizontal ? QPoint(along, header->height() / 2)
                                                             : QPoint(header->width() / 2, along);
    QTest::mousePress(header->viewport(), Qt::LeftButton, Qt::NoModifier, p);
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, Qt::NoModifier, p);
}

} // namespace

TEST(TableSpectrum, AHeaderPressOpensThePanelWithTheWholeSpectrum) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = writeImage(dir);
    gui::windowHarness h;
    ASSERT_TRUE(h.run(QString::fromStdString("img = readfits(\"" + path + "\")")));
    ZenBaseBuffer *b = h.window->mainView->getBuffer(gui::variableIndex("img"));
    ASSERT_NE(b, nullptr);
    b->setViewMode(3);
    h.window->mainView->makeBufferCurrent(b);
    QApplication::processEvents();
    auto *table = qobject_cast<ZenWidgetTable *>(static_cast<ZenSingleBuffer *>(b)->currentWidget);
    ASSERT_NE(table, nullptr);
    ZenTableView *view = table->getTableView();
    ZenCubeSpectrum *panel = h.window->cubeSpectrum;
    ZenSpectrumRangeControl *range = panel->rangeControl;

    const headerCase cases[] = {
        {"column header 7", true, 7, 50},
        {"row header 3", false, 3, 100},
        {"column header 0 again", true, 0, 50},
    };
    for (const headerCase &c : cases) {
        SCOPED_TRACE(c.what);
        // A click on a cell gives the spectrum up and closes the panel.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                          view->visualRect(view->model()->index(1, 1)).center());
        ASSERT_FALSE(view->hasSpectrum());
        EXPECT_FALSE(panel->isVisible());

        pressHeader(c.column ? view->horizontalHeader() : view->verticalHeader(), c.section);
        ASSERT_TRUE(view->hasSpectrum());
        EXPECT_TRUE(panel->isVisible());
        const Fits *s = b->getCubeSpectrum();
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(s->naxis[0], 1);
        ASSERT_EQ(s->naxis[1], c.length);
        for (int i = 0; i < c.length; ++i)
            ASSERT_EQ(s->valueAt(i), c.column ? 1000 * i + c.section : 1000 * c.section + i) << i;
        EXPECT_EQ(range->channelMin->value(), 1);
        EXPECT_EQ(range->channelMax->value(), c.length);
        EXPECT_EQ(range->channelMax->maximum(), c.length);
        EXPECT_EQ(b->getSpecChannelMin(), 1);
        EXPECT_EQ(b->getSpecChannelMax(), c.length);
        EXPECT_EQ(panel->viewer->count, c.length);
    }
}
