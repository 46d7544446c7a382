// The colour wedge under the main view: its index ramp at two widths, and
// what it shows for a spectrum and for an image.
#include <QActionGroup>

#include "ZenMainView.h"
#include "view_fixture.h"

TEST(Wedge, IndexRampAndCurrentColours) {
    gui::windowHarness h;
    ZenWedge *wedge = h.window->mainView->getWedge();
    ASSERT_NE(wedge, nullptr);
    EXPECT_EQ(wedge->minimumHeight(), 10);
    EXPECT_EQ(wedge->maximumHeight(), 10);
    wedge->resize(100, 10);
    EXPECT_EQ(wedge->wedgeImage().pixelIndex(0, 0), 255);
    EXPECT_EQ(wedge->wedgeImage().pixelIndex(99, 9), 2);
    wedge->resize(1000, 10);
    for (int j : {997, 998, 999}) EXPECT_EQ(wedge->wedgeImage().pixelIndex(j, 5), 0) << j;
    EXPECT_EQ(wedge->wedgeImage().pixelIndex(996, 5), 1);

    // A spectrum has no colour scale: the wedge stays unpainted.
    ASSERT_TRUE(h.run("s = fits(100)"));
    ASSERT_EQ(h.window->getCurrentBuffer(), h.window->mainView->getBuffer(gui::variableIndex("s")));
    wedge->resize(200, 10);
    const QImage blank = wedge->grab().toImage();
    for (int x = 0; x < 200; x += 7) EXPECT_EQ(blank.pixel(x, 5), blank.pixel(0, 5)) << x;

    // An image shows its own colours, "gray" white at the left edge.
    ASSERT_TRUE(h.run("g = fits(20, 20)"));
    ZenSingleBuffer *g = gui::singleBuffer(h, "g");
    ASSERT_NE(g, nullptr);
    QAction *gray = nullptr;
    for (QAction *a : h.window->colourmapGroup->actions())
        if (a->iconText() == QLatin1String("gray")) gray = a;
    ASSERT_NE(gray, nullptr);
    QImage shown = wedge->grab().toImage();
    EXPECT_EQ(shown.pixel(0, 5), qRgb(255, 254, 189)); // a new buffer starts with "bb"
    g->setColormap(gray);
    shown = wedge->grab().toImage();
    view::saveArtifact(shown, "wedge_gray.png");
    EXPECT_EQ(shown.pixel(0, 5), qRgb(255, 255, 255));
    // The main view lays the wedge across its width W: column j shows the
    // image's display colour (W - j) * 255 / W.
    const int w = wedge->width();
    EXPECT_EQ(wedge->wedgeImage().width(), w);
    EXPECT_EQ(shown.width(), w);
    for (int j : {1, w / 2, w - 1}) {
        const int level = (w - j) * 255 / w;
        EXPECT_EQ(shown.pixel(j, 5), g->image->color(level)) << j << " of " << w;
    }
}
