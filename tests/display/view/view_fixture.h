#pragma once
// An image buffer of the real main window shown by an image view of its
// own, in a scroll area that resizes the view to at least its viewport.
#include <gtest/gtest.h>

#include <QDir>
#include <QScrollArea>
#include <QTest>

#include <functional>

#include "Fits.h"
#include "ZenMarkers.h"
#include "ZenSingleBuffer.h"
#include "ZenView2D.h"
#include "buffer_lookup.h"
#include "davaveType.h"
#include "displayWidgets.h"
#include "gui_harness.h"
#include "test_paths.h"
#include "artifacts.h"

namespace view {

// The buffer of a new variable `name` = fits(nx, ny), its pixels set by
// value(x, y) (1-based), its display image rebuilt.
inline ZenSingleBuffer *imageBuffer(gui::windowHarness &h, const char *name, int nx, int ny,
                                    const std::function<float(int, int)> &value) {
    if (!h.run(QStringLiteral("%1 = fits(%2, %3)").arg(name).arg(nx).arg(ny))) return nullptr;
    ZenSingleBuffer *b = gui::singleBuffer(h, name);
    if (!b) return nullptr;
    {
        DataWriteLocker lock(&dataLock());
        Fits *f = b->value->fvalue;
        if (!f || f->bitpix != Fits::R4) return nullptr;
        for (int y = 1; y <= ny; ++y)
            for (int x = 1; x <= nx; ++x)
                f->r4data[(y - 1) * static_cast<txint64>(nx) + (x - 1)] = value(x, y);
    }
    b->needRescale = true;
    b->rebuildDisplayImage();
    return b;
}

struct host {
    QScrollArea *area = nullptr;
    ZenView2D *view = nullptr;
    host(ZenSingleBuffer *b, int w, int h) {
        area = new QScrollArea;
        area->setFrameShape(QFrame::NoFrame);
        area->setWidgetResizable(true);
        view = new ZenView2D(area, b->getWidget2D());
        area->setWidget(view);
        area->resize(w, h);
        area->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(area, 30000));
        QApplication::processEvents();
    }
    ~host() { delete area; }
    QImage grab() const { return view->grab().toImage().convertToFormat(QImage::Format_RGB32); }
    // The image pixel (truncated) that the view converts the widget pixel to.
    QPoint pixelAt(int wx, int wy) const {
        double x = -7, y = -7;
        view->widgetToImage(wx, wy, &x, &y);
        return QPoint(static_cast<int>(x), static_cast<int>(y));
    }
};

inline void saveArtifact(const QImage &image, const QString &name) {
    const QString dir = gui::artifactDir();
    QDir().mkpath(dir);
    image.save(dir + QLatin1Char('/') + name);
}

} // namespace view
