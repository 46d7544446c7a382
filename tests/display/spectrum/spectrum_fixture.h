#pragma once
// Spectra written by astropy, and the ways to reach the spectrum view of a
// buffer and to point at a data x in it.
#include <QCursor>
#include "test_dir.h"
#include <QDir>
#include <QTest>

#include <string>

#include "ZenView1D.h"
#include "ZenMainView.h"
#include "ZenWidget1D.h"
#include "buffer_lookup.h"
#include "displayWidgets.h"
#include "gui_harness.h"
#include "python_runner.h"

namespace spec {

// Writes {tmp}/acc/<name>.fits: a spectrum whose physical values are the
// Python expression `values` (numpy as np, i = 0..n-1), with the axis keys
// and, for an integer type, BSCALE and BZERO.
inline bool writeSpectrum(const std::string &name, int n, const std::string &values,
                          double crpix, double crval, double cdelt,
                          const std::string &type = "float64", double bscale = 1,
                          double bzero = 0) {
    QDir().mkpath(zz::qTestPath("acc"));
    const std::string program =
        "import numpy as np\nfrom astropy.io import fits\n"
        "i = np.arange(" + std::to_string(n) + ", dtype=np.float64)\n"
        "v = np.asarray(" + values + ", dtype=np.float64)\n"
        "h = fits.PrimaryHDU(v)\n"
        "if '" + type + "' != 'float64': h.scale('" + type + "', bscale=" +
        std::to_string(bscale) + ", bzero=" + std::to_string(bzero) + ")\n"
        "h.header['CRPIX1'] = " + std::to_string(crpix) + "\n"
        "h.header['CRVAL1'] = " + std::to_string(crval) + "\n"
        "h.header['CDELT1'] = " + std::to_string(cdelt) + "\n"
        "h.writeto('{tmp}/acc/" + name + ".fits', overwrite=True)\nprint('ok')\n";
    return runPython(program) == "ok\n";
}

inline ZenWidget1D *widgetOf(gui::windowHarness &h, const char *variable) {
    ZenSingleBuffer *b = gui::singleBuffer(h, variable);
    return b ? qobject_cast<ZenWidget1D *>(b->getCurrentWidget()) : nullptr;
}

inline ZenView1D *viewOf(gui::windowHarness &h, const char *variable) {
    ZenWidget1D *w = widgetOf(h, variable);
    return w ? w->view1D() : nullptr;
}

// The widget position of a data x (on the vertical middle of the plot).
inline QPoint pointAt(ZenView1D *v, double x) {
    return QPoint(v->plotPixelFromX(x) + v->leftMargin + v->gap, v->height() / 2);
}

// Puts the pointer (global cursor) over the data x and y.
inline void pointerTo(ZenView1D *v, double x, double y) {
    QCursor::setPos(v->mapToGlobal(
        QPoint(v->plotPixelFromX(x) + v->leftMargin + v->gap, v->widgetPixelFromY(y))));
}

inline void moveTo(ZenView1D *v, const QPoint &p) {
    QCursor::setPos(v->mapToGlobal(p));
    QMouseEvent e(QEvent::MouseMove, QPointF(p), QPointF(v->mapToGlobal(p)), Qt::NoButton,
                  Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(v, &e);
}

// Shows a spectrum buffer alone in a large enough window.
inline void enlarge(gui::windowHarness &h) {
    h.window->resize(1000, 700);
    QApplication::processEvents();
}

// The main window, enlarged, with {tmp}/acc/<file>.fits read into the
// variable, and the spectrum widget and view that show it (null on failure).
struct loaded {
    gui::windowHarness h;
    ZenWidget1D *widget = nullptr;
    ZenView1D *view = nullptr;
    loaded(const char *variable, const char *file) {
        enlarge(h);
        const QString line = QString::fromLatin1(variable) + QStringLiteral(" = readfits(\"{tmp}/acc/") +
                             QString::fromLatin1(file) + QStringLiteral(".fits\")");
        if (!h.run(line)) return;
        widget = widgetOf(h, variable);
        view = widget ? widget->view1D() : nullptr;
    }
};

// The spectrum widget of child i of the multi buffer of a variable.
inline ZenWidget1D *childWidget(gui::windowHarness &h, const char *variable, int i) {
    auto *m = qobject_cast<ZenMultiBuffer *>(h.window->mainView->getBuffer(gui::variableIndex(variable)));
    ZenSingleBuffer *c = m ? m->getSingleBuffer(i) : nullptr;
    return c ? qobject_cast<ZenWidget1D *>(c->getCurrentWidget()) : nullptr;
}

} // namespace spec
