#pragma once
// The floating, half-transparent panel of the line fit: on one page the
// continuum and lines that the user has marked, on the other the fitted
// values with their errors. A double click on an estimate grabs its handle
// for dragging in the plot.
#include <QDialog>

#include "Fits.h"

class QLabel;
class QPushButton;
class QToolButton;
class QLabelWithoutMouse;
class QWidgetWithoutMouse;
class ZenTransparentCaption;
class ZenView1D;
class ZenWidget1D;

class ZenTransparentLabel : public QDialog {
    Q_OBJECT
public:
    ZenTransparentLabel(ZenWidget1D *owner, ZenView1D *view);

    // Flux factors of a Gaussian (sqrt(pi / (4 ln 2))) and a Lorentzian
    // (pi / 2): flux = factor * height * FWHM.
    static constexpr double gaussFluxFactor = 1.0644670194312262;
    static constexpr double lorentzFluxFactor = 1.5707963267948966;

    void showEstimates(int lineCount, double x1, double x2, double y1, double y2,
                       const Fits &types, const Fits &xEstimates, const Fits &yEstimates);
    void showResults(double x1, double x2, double y1, double y2, const Fits &parameters);
    void refresh();
    // The row under a panel position on the estimates layout (0 the
    // headings, 1 the "Base:" row, 2.. the lines); -1 when none.
    int rowAt(int y) const;

    ZenWidget1D *owner = nullptr;
    ZenView1D *view = nullptr;
    ZenTransparentCaption *caption = nullptr;
    QWidgetWithoutMouse *content = nullptr;
    QLabelWithoutMouse *typeColumn = nullptr;
    QLabelWithoutMouse *fluxColumn = nullptr;
    QLabelWithoutMouse *heightColumn = nullptr;
    QLabelWithoutMouse *centreColumn = nullptr;
    QLabelWithoutMouse *widthColumn = nullptr;
    QLabel *rowHighlight = nullptr;
    QLabel *handleMarker = nullptr;
    // Page selectors and the close cross (plain tool buttons).
    QToolButton *estimatesButton = nullptr;
    QToolButton *resultsButton = nullptr;
    QToolButton *closeButton = nullptr;
    QPushButton *fitButton = nullptr;
    QPushButton *addButton = nullptr;
    QPushButton *subtractButton = nullptr;
    int rowCount = -1;
    // A refresh under way, and one asked for while it ran (see refresh).
    bool refreshing = false;
    bool refreshAgain = false;
    bool estimatesPage = true;
    bool resultsAvailable = false;
    double regionX1 = 0, regionX2 = 0, regionY1 = 0, regionY2 = 0;
    int lineCount = 0;
    Fits lineTypes, xEstimates, yEstimates;
    Fits result;

public slots:
    void fitestimatesClicked();
    void fitresultsClicked();

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    // One pass of refresh.
    void refreshOnce();
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void layoutColumns();
    QLabelWithoutMouse *columnAt(int x) const;
    // Grabs a handle: the widget's drag field is set by the caller; the
    // marker covers the cells and the pointer goes to (x, y) in the plot.
    void warpTo(double x, double y);
};
