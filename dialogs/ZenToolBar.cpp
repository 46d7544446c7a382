// The tool bar's controls, its groups and its refresh from the current
// buffer. The controls' own behaviour is in ZenToolBarZoom.cpp,
// ZenToolBarLimits.cpp, ZenToolBarCube.cpp and ZenToolBarArithmetic.cpp.
#include "ZenToolBar.h"

#include <QActionGroup>
#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleValidator>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>

#include <algorithm>

#include "ActionComboBox.h"
#include "Fits.h"
#include "ZenBaseBuffer.h"
#include "ZenCubeSpectrum.h"
#include "ZenMainView.h"
#include "ZenMainWindow.h"
#include "ZenSettings.h"
#include "dataLock.h"
#include "davave_thread.h"
#include "davaveType.h"
#include "toolBarIcons.h"

namespace {

// The bar has no layout: controls sit at fixed pixel positions in two rows, y = 0 and y = 30,
// which together fill its height of 60. The parent owns the button, as with the other helpers
// here.
QToolButton *toolButton(QWidget *parent, int x, int y, ToolBarIcon icon, const char *tip) {
    auto *b = new QToolButton(parent);
    b->setGeometry(x, y, 30, 30);
    b->setIcon(toolBarIcon(icon));
    b->setIconSize(QSize(16, 16));
    b->setToolTip(QString::fromLatin1(tip));
    return b;
}

QComboBox *comboBox(QWidget *parent, int x, int y, int w, const char *tip) {
    auto *c = new QComboBox(parent);
    c->setGeometry(x, y, w, 30);
    c->setToolTip(QString::fromLatin1(tip));
    return c;
}

QLineEdit *lineEdit(QWidget *parent, int x, int y, int w, const char *tip) {
    auto *e = new QLineEdit(parent);
    e->setGeometry(x, y, w, 30);
    e->setToolTip(QString::fromLatin1(tip));
    return e;
}

QSpinBox *channelSpin(QWidget *parent, int x, const char *tip) {
    auto *s = new QSpinBox(parent);
    s->setGeometry(x, 30, 80, 30);
    // Without keyboard tracking valueChanged waits until the entry is finished: typing 120 reports
    // 120 once, not 1 and 12 on the way. Arrow steps still report at once.
    s->setKeyboardTracking(false);
    s->setToolTip(QString::fromLatin1(tip));
    return s;
}

// Null when there is no buffer, when it has no value or when the value is of another type. The
// result points into the buffer's value, so the data lock must be held from before the call until
// the last use.
Fits *fitsOf(ZenBaseBuffer *b) {
    davaveType *v = b ? b->getValue() : nullptr;
    return v && v->type == typeFits ? v->fvalue : nullptr;
}

// Null entries are skipped. Callers name W as QWidget because a braced list of different control
// types gives the compiler no common type to deduce.
template <typename W> void setShown(bool on, std::initializer_list<W *> widgets) {
    for (W *w : widgets)
        if (w) w->setVisible(on);
}

} // namespace

ZenToolBar::ZenToolBar(QWidget *parent) : QWidget(parent) {
    // 1.
    setFocusPolicy(Qt::StrongFocus);
    // The bar takes the window's width between the width of its compact
    // form and that of its one-row form; the arithmetic buttons follow
    // (resizeEvent).
    setFixedHeight(60);
    setMinimumWidth(compactWidth);
    setMaximumWidth(fullWidth);
    // Starting at full width means that buildControls(), which asks for width(), first lays the
    // arithmetic buttons out in one row.
    resize(fullWidth, 60);
    // True while changes in the spectrum fields count as the user's; updateFromBuffer() clears it
    // while it fills those fields itself.
    acceptInput = true;
    // 2.-3.
    buildControls(parent);
    // 4.
    adaptToCurrentBuffer();
}

void ZenToolBar::buildControls(QWidget *parent) {
    // With a parent of another class the cast gives null: the controls are still built, but the
    // connections to the window and its view are left out. They are made only here, so the
    // window's mainView, scalingGroup and cubeSpectrum have to exist before the bar is created.
    auto *mw = qobject_cast<ZenMainWindow *>(parent);
    ZenMainView *view = mw ? mw->mainView : nullptr;

    // File group: always shown.
    openButton = toolButton(this, 0, 0, ToolBarIcon::Open, "Open File");
    reloadButton = toolButton(this, 30, 0, ToolBarIcon::Reload, "Reload current buffer from file");
    saveButton = toolButton(this, 60, 0, ToolBarIcon::Save, "Save file");
    copyButton = toolButton(this, 0, 30, ToolBarIcon::Copy, "Copy current buffer to clipboard");
    printButton = toolButton(this, 30, 30, ToolBarIcon::Print, "Print current buffer");
    if (mw) {
        connect(openButton, &QToolButton::clicked, mw, &ZenMainWindow::LoadClicked);
        connect(reloadButton, &QToolButton::clicked, mw, &ZenMainWindow::reloadImage);
        connect(copyButton, &QToolButton::clicked, mw, &ZenMainWindow::copyImage);
    }
    if (view) {
        connect(saveButton, &QToolButton::clicked, view, &ZenMainView::saveImage);
        connect(printButton, &QToolButton::clicked, view, &ZenMainView::printImage);
    }

    // Orientation.
    flipXButton = toolButton(this, 100, 0, ToolBarIcon::FlipX, "Flip x-axis");
    flipXButton->setCheckable(true);
    // toggled() also fires when code changes the check state, which is why updateFromBuffer()
    // blocks the signals of both flip buttons.
    connect(flipXButton, &QToolButton::toggled, this, &ZenToolBar::flipped);
    flipYButton = toolButton(this, 270, 0, ToolBarIcon::FlipY, "Flip y-axis");
    flipYButton->setCheckable(true);
    connect(flipYButton, &QToolButton::toggled, this, &ZenToolBar::flopped);
    rotateRightButton = toolButton(this, 240, 0, ToolBarIcon::RotateClockwise, "Rotate clockwise");
    connect(rotateRightButton, &QToolButton::clicked, this, &ZenToolBar::decRotation);
    rotateLeftButton =
        toolButton(this, 130, 0, ToolBarIcon::RotateCounterClockwise, "Rotate counter-clockwise");
    connect(rotateLeftButton, &QToolButton::clicked, this, &ZenToolBar::incRotation);
    rotationCombo = comboBox(this, 160, 0, 80, "Select rotation");
    rotationCombo->addItems({tr("0°"), tr("90°"), tr("180°"), tr("270°")});
    // activated() fires only for a choice by the user, so updateFromBuffer() can set the index
    // without calling setRotation() back. The index times 90 is the angle: entry 3 is 270°.
    connect(rotationCombo, QOverload<int>::of(&QComboBox::activated), this, &ZenToolBar::setRotation);

    // Zoom.
    zoomInButton = toolButton(this, 255, 30, ToolBarIcon::ZoomIn, "Zoom in");
    // Holding the button down repeats clicked(), and with it the zoom step.
    zoomInButton->setAutoRepeat(true);
    connect(zoomInButton, &QToolButton::clicked, this, &ZenToolBar::incZoom);
    zoomOutButton = toolButton(this, 115, 30, ToolBarIcon::ZoomOut, "Zoom out");
    zoomOutButton->setAutoRepeat(true);
    connect(zoomOutButton, &QToolButton::clicked, this, &ZenToolBar::decZoom);
    zoomCombo = comboBox(this, 145, 30, 110, "Select zoom factor");
    zoomCombo->setEditable(true);
    zoomCombo->addItems({QStringLiteral("Fit window"), QStringLiteral("Fit width"),
                         QStringLiteral("Fit height")});
    // The separator takes index 3 itself, so the percentages start at 4 and "100%" is entry 9.
    // Looking that entry up by its text below keeps the start value right when the list changes.
    zoomCombo->insertSeparator(3);
    zoomCombo->addItems({QStringLiteral("3.125%"), QStringLiteral("6.25%"), QStringLiteral("12.5%"),
                         QStringLiteral("25%"), QStringLiteral("50%"), QStringLiteral("100%"),
                         QStringLiteral("200%"), QStringLiteral("400%"), QStringLiteral("800%"),
                         QStringLiteral("1600%"), QStringLiteral("3200%")});
    zoomCombo->setCurrentIndex(zoomCombo->findText(QStringLiteral("100%")));
    zoomCombo->setMaxVisibleItems(20);
    connect(zoomCombo, &QComboBox::textActivated, this, &ZenToolBar::comboZoomTriggered);

    // 3-D zoom, on top of the image zoom.
    zoomInButton3D = toolButton(this, 255, 30, ToolBarIcon::ZoomIn, "Zoom in");
    // Lies at the same place as zoomInButton, as the other two 3-D controls do with their
    // counterparts; show3DGroup() decides which set can be reached.
    connect(zoomInButton3D, &QToolButton::clicked, this, &ZenToolBar::incZoom_3Dwire);
    zoomOutButton3D = toolButton(this, 115, 30, ToolBarIcon::ZoomOut, "Zoom out");
    connect(zoomOutButton3D, &QToolButton::clicked, this, &ZenToolBar::decZoom_3Dwire);
    zoomCombo3D = comboBox(this, 145, 30, 110, "Select zoom factor");
    zoomCombo3D->setEditable(true);
    zoomCombo3D->addItems({QStringLiteral("100%"), QStringLiteral("200%"), QStringLiteral("400%"),
                           QStringLiteral("800%"), QStringLiteral("1600%"), QStringLiteral("3200%")});
    // Starts at "200%", unlike the image zoom, which starts at "100%".
    zoomCombo3D->setCurrentIndex(1);
    zoomCombo3D->setMaxVisibleItems(20);
    // Both zoom lists share one slot, which receives the chosen text and not an index; the two
    // lists number their entries differently.
    connect(zoomCombo3D, &QComboBox::textActivated, this, &ZenToolBar::comboZoomTriggered);

    // Cube.
    cubeModeCombo = comboBox(this, 610, 0, 100, "Cube display mode");
    cubeModeCombo->addItems({QStringLiteral("Single"), QStringLiteral("Average"),
                             QStringLiteral("Median"), QStringLiteral("Linemap")});
    if (mw)
        connect(cubeModeCombo, QOverload<int>::of(&QComboBox::activated), mw,
                &ZenMainWindow::updateCubeMode);
    movieButton = new QToolButton(this);
    movieButton->setGeometry(680, 30, 30, 30);
    movieButton->setCheckable(true);
    movieButton->setIcon(QIcon(moviePicture(false)));
    movieButton->setIconSize(QSize(9, 9));
    movieButton->setToolTip(QStringLiteral("Play / Stop movie"));
    // Connected before the view's enableMovie, and Qt calls slots in the order of their
    // connection, so the bar reacts to a toggle first.
    connect(movieButton, &QToolButton::toggled, this, &ZenToolBar::movieButtonToggled);
    if (view) connect(movieButton, &QToolButton::toggled, view, &ZenMainView::enableMovie);
    cubeSlider = new QSlider(Qt::Horizontal, this);
    cubeSlider->setGeometry(520, 30, 160, 30);
    cubeSlider->setMinimum(1);
    cubeSlider->setTickPosition(QSlider::TicksBelow);
    cubeSlider->setTickInterval(10);
    cubeCenterSpin = new QSpinBox(this);
    cubeCenterSpin->setGeometry(520, 0, 90, 30);
    cubeCenterSpin->setRange(1, 99999);
    // Stepping up from the highest slice goes on at 1, and stepping down from 1 at the highest.
    cubeCenterSpin->setWrapping(true);
    cubeCenterSpin->setValue(1);
    cubeCenterSpin->setToolTip(QStringLiteral("Cube center"));
    // The spin box holds the slice, and the slider follows it. This does not run in a circle:
    // sliderMoved() fires only while the user drags, not when setValue() moves the slider in
    // answer to valueChanged().
    connect(cubeSlider, &QSlider::sliderMoved, cubeCenterSpin, &QSpinBox::setValue);
    connect(cubeCenterSpin, QOverload<int>::of(&QSpinBox::valueChanged), cubeSlider,
            &QSlider::setValue);
    // A slice picked in the cube spectrum also goes through the spin box, so it takes the same
    // path as a typed or dragged one.
    if (mw && mw->cubeSpectrum)
        connect(mw->cubeSpectrum, &ZenCubeSpectrum::sliceSelected, cubeCenterSpin,
                &QSpinBox::setValue);

    // Limits, image form.
    scaleRangeCombo = comboBox(this, 310, 30, 100, "Select scale range");
    scaleRangeCombo->addItems({QStringLiteral("minmax"), QStringLiteral("99.9%"),
                               QStringLiteral("99.5%"), QStringLiteral("99%"), QStringLiteral("98%"),
                               QStringLiteral("95%"), QStringLiteral("manual")});
    // The number comes from the settings store and may be out of range. With seven entries 2
    // selects "99.5%", while 7 or -1 leaves the first entry, "minmax".
    if (settings.defaultLimits >= 0 && settings.defaultLimits < scaleRangeCombo->count())
        scaleRangeCombo->setCurrentIndex(settings.defaultLimits);
    connect(scaleRangeCombo, QOverload<int>::of(&QComboBox::activated), this,
            &ZenToolBar::setImageLimitsScaleRange);
    // The width set below is the size hint kept between 100 and 110: a hint of 105 stays 105, one
    // of 130 becomes 110 and ends exactly at 520.
    scaleMethodCombo = new ActionComboBox(this);
    scaleMethodCombo->setToolTip(QStringLiteral("Select scale method"));
    if (mw && mw->scalingGroup) scaleMethodCombo->setActionGroup(mw->scalingGroup);
    // At least the longest method name in the bar's font ("Logarithmic"
    // does not fit 100 pixels in every style); the cube slider to the right
    // starts at 520.
    scaleMethodCombo->setGeometry(
        410, 30, std::min(std::max(100, scaleMethodCombo->sizeHint().width()), 110), 30);
    // Shares its place with specMinValueEdit, and imageMaxEdit with specMaxValueEdit;
    // showLimitsGroup() shows at most one of the two forms.
    imageMinEdit = lineEdit(this, 310, 0, 100, "Image scale min value");
    connect(imageMinEdit, &QLineEdit::returnPressed, this, &ZenToolBar::setImageLimitsManual);
    imageMaxEdit = lineEdit(this, 410, 0, 100, "Image scale max value");
    connect(imageMaxEdit, &QLineEdit::returnPressed, this, &ZenToolBar::setImageLimitsManual);

    // Limits, spectrum form.
    specMinChannelSpin = channelSpin(this, 330, "Spectrum min channel");
    // valueChanged() also fires when code sets the value or narrows the range, hence acceptInput.
    // editingFinished() comes on Enter or loss of focus, even when the number stayed the same.
    connect(specMinChannelSpin, QOverload<int>::of(&QSpinBox::valueChanged), this,
            &ZenToolBar::setSpecChannelMinXVal);
    connect(specMinChannelSpin, &QSpinBox::editingFinished, this, &ZenToolBar::setSpecChannelMinXVal2);
    specMaxChannelSpin = channelSpin(this, 410, "Spectrum max channel");
    connect(specMaxChannelSpin, QOverload<int>::of(&QSpinBox::valueChanged), this,
            &ZenToolBar::setSpecChannelMaxXVal);
    connect(specMaxChannelSpin, &QSpinBox::editingFinished, this, &ZenToolBar::setSpecChannelMaxXVal2);
    specMinWavelengthEdit = lineEdit(this, 230, 30, 100, "Spectrum min wavelength");
    // With a validator set, returnPressed() is held back until the text is an acceptable number.
    // The value and image limit fields have none, so their slots can meet any text.
    specMinWavelengthEdit->setValidator(new QDoubleValidator(specMinWavelengthEdit));
    connect(specMinWavelengthEdit, &QLineEdit::returnPressed, this,
            &ZenToolBar::setSpecPhysicalMinXVal);
    specMaxWavelengthEdit = lineEdit(this, 490, 30, 100, "Spectrum max wavelength");
    specMaxWavelengthEdit->setValidator(new QDoubleValidator(specMaxWavelengthEdit));
    connect(specMaxWavelengthEdit, &QLineEdit::returnPressed, this,
            &ZenToolBar::setSpecPhysicalMaxXVal);
    specMinValueEdit = lineEdit(this, 310, 0, 100, "Spectrum min value");
    connect(specMinValueEdit, &QLineEdit::returnPressed, this, &ZenToolBar::setSpecYLimitsManual);
    specMaxValueEdit = lineEdit(this, 410, 0, 100, "Spectrum max value");
    connect(specMaxValueEdit, &QLineEdit::returnPressed, this, &ZenToolBar::setSpecYLimitsManual);

    // The 3-D view's range and reset, hidden until a cube is shown in 3-D.
    zMinEdit = lineEdit(this, 520, 0, 90, "Wavelength scale min value");
    connect(zMinEdit, &QLineEdit::returnPressed, this, &ZenToolBar::setZLimitsManual);
    zMaxEdit = lineEdit(this, 610, 0, 90, "Wavelength scale max value");
    connect(zMaxEdit, &QLineEdit::returnPressed, this, &ZenToolBar::setZLimitsManual);
    resetViewButton = new QPushButton(QStringLiteral("Reset View"), this);
    resetViewButton->setGeometry(520, 30, 90, 30);
    resetViewButton->setToolTip(QStringLiteral("Reset 3D View"));
    if (view) connect(resetViewButton, &QPushButton::clicked, view, &ZenMainView::reset);
    // Hidden explicitly, because adaptToCurrentBuffer() calls show3DGroup() only when there is a
    // current buffer.
    zMinEdit->hide();
    zMaxEdit->hide();
    resetViewButton->hide();

    // Arithmetic.
    arithMenu = new QMenu(this);
    // All six operator buttons open this one menu. Its entries are made anew each time it is about
    // to show, so they can follow the buffers that exist then.
    connect(arithMenu, &QMenu::aboutToShow, this, &ZenToolBar::createArithPopupMenu);
    connect(arithMenu, &QMenu::triggered, this, &ZenToolBar::doArithmetics);
    // Holds the address of the member pointer, so that the loop below can store the new button in
    // its own field.
    struct Arith {
        QToolButton **button;
        ToolBarIcon icon;
        const char *tip;
        void (ZenToolBar::*slot)();
    };
    const Arith arith[] = {
        {&addButton, ToolBarIcon::Add, "Add buffer", &ZenToolBar::plusButtonClicked},
        {&subtractButton, ToolBarIcon::Subtract, "Subtract buffer",
         &ZenToolBar::minusButtonClicked},
        {&multiplyButton, ToolBarIcon::Multiply, "Multiply buffer", &ZenToolBar::mulButtonClicked},
        {&divideButton, ToolBarIcon::Divide, "Divide buffer", &ZenToolBar::divButtonClicked},
        {&powerButton, ToolBarIcon::Power, "Raise buffer to power", &ZenToolBar::powButtonClicked},
        {&convolveButton, ToolBarIcon::Convolve, "Convolve buffer", &ZenToolBar::convButtonClicked},
    };
    for (const Arith &a : arith) {
        *a.button = toolButton(this, 0, 0, a.icon, a.tip);
        (*a.button)->setMenu(arithMenu);
        // pressed() comes at mouse down, before the menu opens, so the operator's own slot runs
        // ahead of createArithPopupMenu() and doArithmetics().
        connect(*a.button, &QToolButton::pressed, this, a.slot);
    }
    // Until this call all six buttons lie on top of each other at 0, 0.
    placeArithmeticButtons();

    // Tab order among the spectrum fields.
    setTabOrder(specMinValueEdit, specMaxValueEdit);
    // Each call links just two fields, so the chain holds only if every pair begins with the field
    // that ended the pair before.
    setTabOrder(specMaxValueEdit, specMinWavelengthEdit);
    setTabOrder(specMinWavelengthEdit, specMinChannelSpin);
    setTabOrder(specMinChannelSpin, specMaxChannelSpin);
    setTabOrder(specMaxChannelSpin, specMaxWavelengthEdit);
}

// ---- Width --------------------------------------------------------------------------------

void ZenToolBar::placeArithmeticButtons() {
    // In one row right of the cube controls where the bar has its full
    // width; in a block of three by two, which ends at compactWidth,
    // where the window is narrower, so that every button stays reachable.
    const bool oneRow = width() >= fullWidth;
    // The order here decides the places. powerButton, at index 4, goes to x = 830, y = 0 in one
    // row and to x = 740, y = 30 in the block.
    QToolButton *const buttons[] = {addButton,    subtractButton, multiplyButton,
                                    divideButton, powerButton,    convolveButton};
    for (int i = 0; i < 6; ++i) {
        if (!buttons[i]) continue;
        const int x = oneRow ? 710 + 30 * i : 710 + 30 * (i % 3);
        const int y = oneRow ? 0 : 30 * (i / 3);
        buttons[i]->move(x, y);
    }
}

void ZenToolBar::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // Only moves children, so it cannot change the bar's own size and set off another resize.
    placeArithmeticButtons();
}

// ---- The current buffer -------------------------------------------------------------------

ZenBaseBuffer *ZenToolBar::currentSingleBuffer() const {
    ZenMainWindow *mw = zenMainWindow;
    if (!mw) return nullptr;
    // The window's data buffer comes first. Failing that, a multi-buffer stands in with its data
    // buffer, but only while it is linked; otherwise the result is null and the refresh leaves the
    // controls alone.
    if (mw->currentDataBuffer) return mw->currentDataBuffer;
    if (auto *m = qobject_cast<ZenMultiBuffer *>(mw->getCurrentBuffer()))
        if (m->linked) return m->getDataBuffer();
    return nullptr;
}

void ZenToolBar::adaptToCurrentBuffer() {
    ZenMainWindow *mw = zenMainWindow;
    if (ZenBaseBuffer *b = mw && mw->mainView ? mw->getCurrentBuffer() : nullptr) {
        // Entries 7 to 12 of the buffer's options belong to the bar's six groups. Without a buffer
        // this is skipped and the groups keep the visibility they had.
        const ToolbarOptions o = b->getToolbarOptions();
        showZoomGroup(o.option[7]);
        showOrientationGroup(o.option[8]);
        showLimitsGroup(o.option[9]);
        showCubeGroup(o.option[10]);
        showArithmeticGroup(o.option[11]);
        show3DGroup(o.option[12]);
    }
    updateFromBuffer();
}

// ---- Groups -------------------------------------------------------------------------------

void ZenToolBar::showZoomGroup(bool on) {
    setShown<QWidget>(on, {zoomOutButton, zoomCombo, zoomInButton});
}

void ZenToolBar::showOrientationGroup(bool on) {
    setShown<QWidget>(on, {flipXButton, flipYButton, rotateRightButton, rotateLeftButton, rotationCombo});
}

void ZenToolBar::showLimitsGroup(bool on) {
    // Stays false unless the current buffer is a ZenSingleBuffer with exactly one axis, so the
    // image form is the fallback.
    bool spectrum = false;
    if (on) {
        if (auto *s = qobject_cast<ZenSingleBuffer *>(currentSingleBuffer()))
            spectrum = s->getNaxis(0) == 1;
    }
    // Both calls run every time: showing one form hides the other, and with `on` false both
    // disappear.
    setShown<QWidget>(on && !spectrum, {imageMinEdit, imageMaxEdit, scaleRangeCombo, scaleMethodCombo});
    setShown<QWidget>(on && spectrum, {specMinChannelSpin, specMaxChannelSpin, specMinWavelengthEdit,
                                       specMaxWavelengthEdit, specMinValueEdit, specMaxValueEdit});
}

void ZenToolBar::showCubeGroup(bool on) {
    // cubeModeCombo is left out because it depends on the view mode as well; show3DGroup() sets
    // it.
    setShown<QWidget>(on, {movieButton, cubeSlider, cubeCenterSpin});
}

void ZenToolBar::showArithmeticGroup(bool on) {
    setShown<QWidget>(on, {addButton, subtractButton, multiplyButton, divideButton, powerButton,
                           convolveButton});
}

void ZenToolBar::show3DGroup(bool on) {
    bool view3D = false;
    // View modes 1 and 4 both count as 3-D here, whereas updateFromBuffer() fills the z range for
    // mode 4 only. With the group on but no single buffer, the mode list shows and the 3-D
    // controls stay hidden.
    if (on)
        if (ZenBaseBuffer *b = currentSingleBuffer()) view3D = b->viewMode == 4 || b->viewMode == 1;
    cubeModeCombo->setVisible(on && !view3D);
    setShown<QWidget>(view3D, {zoomCombo3D, zoomInButton3D, zoomOutButton3D});
    if (ZenMainWindow *mw = zenMainWindow)
        if (mw->zoomMenu) {
            const QList<QAction *> entries = mw->zoomMenu->actions();
            // Only the first nine menu entries, separators included, go away in 3-D; later ones
            // stay visible. The size test covers a shorter menu.
            for (int i = 0; i < 9 && i < entries.size(); ++i) entries[i]->setVisible(!view3D);
        }
    setShown<QWidget>(view3D, {zMinEdit, zMaxEdit, resetViewButton});
    // The 3-D zoom controls lie on top of the image zoom at the same places.
    if (view3D) {
        zoomOutButton3D->raise();
        zoomCombo3D->raise();
        zoomInButton3D->raise();
    }
}

// ---- Refresh ------------------------------------------------------------------------------

void ZenToolBar::setChannelRanges(const Fits &f) {
    // naxis[0] is the number of axes, naxis[1] the length of the first one.
    const int n = int(f.naxis[1]);
    // The minimum is meant along the physical axis, which runs against the channels when CDELT is
    // negative. With 1000 channels a positive step allows 1 to 999 for the minimum and 2 to 1000
    // for the maximum; a negative step swaps the two ranges.
    if (f.getCDELT(1) >= 0) {
        specMinChannelSpin->setRange(1, n - 1);
        specMaxChannelSpin->setRange(2, n);
    } else {
        specMinChannelSpin->setRange(2, n);
        specMaxChannelSpin->setRange(1, n - 1);
    }
}

void ZenToolBar::updateFromBuffer() {
    ZenBaseBuffer *b = currentSingleBuffer();
    if (!b) return;
    // Taken before the FITS pointer is fetched and held to the end of the method. Slots set off by
    // the setters below therefore run while this read lock is held.
    DataReadLocker lock(&dataLock());
    const Fits *f = fitsOf(b);
    // Without FITS data this is 0, so neither branch below is entered and *f is never used on a
    // null pointer.
    const int axes = f ? int(f->naxis[0]) : 0;
    // 1. A spectrum.
    if (axes == 1) {
        // setRange() and setValue() both emit valueChanged(); the flag marks those signals as not
        // coming from the user.
        acceptInput = false;
        // The ranges must be set before the values, or the old range would cut the new value: 500
        // set while the range still ends at 99 would become 99.
        setChannelRanges(*f);
        specMinChannelSpin->setValue(b->getSpecChannelMin());
        specMaxChannelSpin->setValue(b->getSpecChannelMax());
        // Shows six significant digits, so 6562.8191 appears as 6562.82. setText() does not emit
        // returnPressed(), so nothing is written back.
        specMinWavelengthEdit->setText(QString::number(b->getSpecPhysicalMin(), 'g', 6));
        specMaxWavelengthEdit->setText(QString::number(b->getSpecPhysicalMax(), 'g', 6));
        acceptInput = true;
    }
    // 2. A cube.
    if (axes == 3) {
        // In view mode 4 the z range fields stand in for the slice controls, so only one of the
        // two sets is refreshed.
        if (b->viewMode == 4)
            updateZLimits();
        else
            refreshCubeControls(b, *f);
    }
    // 4. Orientation and scaling. The flip buttons are set without their
    // slots: the values come from the buffer they would write to.
    rotationCombo->setCurrentIndex(b->getRotation() / 90);
    {
        const QSignalBlocker bx(flipXButton), by(flipYButton);
        flipXButton->setChecked(b->getFlipX());
        flipYButton->setChecked(b->getFlipY());
    }
    // Used directly as an index, so the buffer's numbering has to match the order in which
    // buildControls() adds the entries, with "minmax" as 0.
    scaleRangeCombo->setCurrentIndex(b->getScaleRange());
    scaleMethodCombo->setCurrentIndex(b->getScaling());
    // Keeps the checked menu entry in step with the list, both from the same scaling number.
    if (ZenMainWindow *mw = zenMainWindow) mw->checkScalingAction(b->getScaling());
}

// ---- Keys ---------------------------------------------------------------------------------

void ZenToolBar::keyPressEvent(QKeyEvent *event) {
    // sendEvent() returns after the view has handled the key and does not take over the event, so
    // it can still be accepted below. Without a main view the key is simply consumed.
    if (zenMainWindow && zenMainWindow->mainView)
        QCoreApplication::sendEvent(zenMainWindow->mainView, event);
    // Handled once: not passed on to the main window as well.
    event->accept();
}
