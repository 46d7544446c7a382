#pragma once
// The viewing tools panel beside the image: from top to bottom the position
// readout (pixel position, pixel value, sky or world position), the
// magnifier, the overview and the cuts plot. It follows the cursor over the
// main window's current data buffer.
#include <QWidget>

#include <cmath>

#include "ZenCutsPlot.h"
#include "ZenMag.h"
#include "ZenTotal.h"

class QEvent;
class QFrame;
class QScrollArea;
class QLabel;
class Fits;
class QToolButton;
class ZenSingleBuffer;

class ZenViewingTools : public QWidget {
    Q_OBJECT
public:
    // A panel of the fixed width w and the height 2w + 120.
    ZenViewingTools(QWidget *mainWindow, int width, Qt::WindowFlags flags = Qt::WindowFlags());
    // Lays the panel out for a column of the given height: the readout,
    // the magnifier and the overview (w x w squares where the three fit,
    // smaller ones otherwise) above the cuts plot; the panel takes the
    // height its parts need.
    void fitToHeight(int available);

    // Shows the readout for the 1-based data pixel (x, y) of the current
    // data buffer and moves the cuts plot there. The caller holds the read
    // side of the data lock.
    void updatePositionInfo(int x, int y);
    // The three views show only their background until their next paint
    // with data.
    void clearViews();
    // Shows or hides the cuts plot (with its frame).
    void showCutsPlot(bool on);
    // Puts the panel into a scroll area (a child of parent) that shows it
    // whole when there is room and lets it scroll vertically when the
    // window is lower than the panel (which first fits itself to the
    // area's height); the area is as wide as the panel
    // plus the scroll bar while that is needed. The area is shown and
    // hidden with the panel.
    QScrollArea *placeInScrollArea(QWidget *parent);
    // Showing and hiding the panel shows and hides its scroll area.
    void setVisible(bool visible) override;

    // The main window's current data buffer as a single buffer, or null;
    // null too when it shows a table (the tools have no image to show).
    static ZenSingleBuffer *currentDataBuffer();
    // With the clear flag set: fills the whole widget with its palette's
    // background colour, resets the flag and returns true.
    static bool paintClear(QWidget *widget, bool &clearFlag);
    // Fills the whole widget with its palette's background colour.
    static void fillBackground(QWidget *widget);
    // The point size the panel's labels use for a panel width: the largest
    // from 20 down to 9 whose sample text is narrower than the width, else 8.
    static int chooseFontSize(int width);
    // The value to print: a NaN of either sign as the positive NaN, so that
    // every NaN reads "nan" (the C library prints "-nan" for the one that
    // 0/0 gives), as in the table display.
    static double printableValue(double v) { return v != v ? std::fabs(v) : v; }
    // Says once per buffer in the console which projection of its array the
    // readout takes as linear (as long as the projection stays the same).
    static void noteLinearProjection(ZenSingleBuffer *buffer, const Fits &f);

    ZenMag *magnifier = nullptr;
    ZenTotal *overview = nullptr;
    ZenCutsPlot *cutsPlot = nullptr;
    QWidget *mainWindow = nullptr;
    QLabel *positionLabel = nullptr;
    QLabel *valueLabel = nullptr;
    QLabel *worldLabel = nullptr;
    QToolButton *closeButton = nullptr;
    QFrame *magnifierFrame = nullptr;
    QFrame *overviewFrame = nullptr;
    QFrame *cutsFrame = nullptr;
    int fontSize = 8;
    QScrollArea *scrollHolder = nullptr;

public slots:
    // Repaints the magnifier, the overview and the cuts plot.
    void refreshViews();

protected:
    void enterEvent(QEvent *event) override;
};
