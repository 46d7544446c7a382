/*
 * Edits how a cube is displayed, with channel numbers in spin boxes and the matching wavelengths
 * in text fields. Signals link each box to its field in both directions: the slots ending in W
 * turn channels into wavelengths and go through showWavelength, those ending in C do the reverse
 * through takeChannels. Both helpers check the flag active and the keyboard focus, and
 * writingField stops a field written by the program from changing its box. The conversions use the
 * axis stored by setWavelengthAxis, while show fills the widgets from the current buffer with the
 * linking switched off.
 */
#include "CubeDisplayDialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpacerItem>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "Fits.h"
#include "ZenMainView.h"
#include "ZenMainWindow.h"
#include "ZenSingleBuffer.h"
#include "dataLock.h"
#include "davave_thread.h"
#include "davaveType.h"

namespace {

// The range goes first, because setValue clamps to the current range and a new spin box ends at
// 99: the movie speed of 200 would be cut. The box has no parent until a layout adopts it.
QSpinBox *spinBox(int minimum, int maximum, int value) {
    auto *box = new QSpinBox;
    box->setRange(minimum, maximum);
    box->setValue(value);
    return box;
}

QString wavelengthText(double value) { return QString::number(value, 'g', 6); }

// Nearest integer, halves away from zero; far values are cut to a range
// the spin boxes clamp anyway.
int roundedChannels(double value) {
    // A NaN or infinite value becomes 0, which a width box then raises to its minimum of 1.
    if (!std::isfinite(value)) return 0;
    return int(std::lround(std::max(-1e9, std::min(1e9, value))));
}

} // namespace

CubeDisplayDialog::CubeDisplayDialog(QWidget *parent) : QDialog(parent), mainWindow(parent) {
    setWindowTitle(QStringLiteral("CubeDisplay"));
    auto *layout = new QVBoxLayout(this);

    // 1. Display mode and movie.
    auto *top = new QHBoxLayout;
    auto *modeBox = new QGroupBox(QStringLiteral("CUBE display"));
    auto *modeLayout = new QVBoxLayout(modeBox);
    modeGroup = new QButtonGroup(this);
    modeGroup->setExclusive(true);
    // Shown as Single, Average, Median, Linemap with the ids 1 to 4; kept
    // in the order Median, Average, Linemap, Single.
    const char *shown[4] = {"Single", "Average", "Median", "Linemap"};
    // Maps the place on screen to the index in modeButtons: Single, shown first, is stored at 3.
    // The getters and setDisplayMode rely on these indices.
    const int slot[4] = {3, 1, 0, 2};
    for (int i = 0; i < 4; ++i) {
        auto *b = new QRadioButton(QString::fromLatin1(shown[i]));
        modeButtons[slot[i]] = b;
        modeGroup->addButton(b, i + 1);
        modeLayout->addWidget(b);
    }
    modeButtons[3]->setChecked(true);
    auto *movieBox = new QGroupBox(QStringLiteral("CUBE movie"));
    auto *movieLayout = new QVBoxLayout(movieBox);
    movieLayout->addWidget(new QLabel(QStringLiteral("Movie Speed")));
    movieSpeedBox = spinBox(0, 9999, 200);
    movieSpeedBox->setSingleStep(100);
    movieLayout->addWidget(movieSpeedBox);
    rescaleBox = new QCheckBox(QStringLiteral("rescale each image"));
    rescaleBox->setChecked(true);
    movieLayout->addWidget(rescaleBox);
    top->addWidget(modeBox);
    top->addWidget(movieBox);
    layout->addLayout(top);

    // 2. Channels and wavelengths.
    centerSpin = spinBox(1, 9999, 1);
    widthSpin = spinBox(1, 9999, 1);
    cont1OffsetSpin = spinBox(-9999, 9999, -10);
    cont1WidthSpin = spinBox(1, 9999, 1);
    cont2OffsetSpin = spinBox(-9999, 9999, 10);
    cont2WidthSpin = spinBox(1, 9999, 1);
    cont1Check = new QCheckBox;
    cont2Check = new QCheckBox;
    // Creates the six fields through pointers to the members; they get their parent when the
    // layout takes them.
    for (QLineEdit **e : {&centerEdit, &widthEdit, &cont1OffsetEdit, &cont1WidthEdit, &cont2OffsetEdit,
                          &cont2WidthEdit})
        *e = new QLineEdit;
    auto *grids = new QHBoxLayout;
    auto *channels = new QGridLayout;
    channels->addWidget(new QLabel(QStringLiteral("Channels")), 0, 1);
    channels->addWidget(new QLabel(QStringLiteral("Central Frame")), 1, 0);
    // The central row has a text label in this column instead of a check box, hence the null.
    QWidget *first[3] = {nullptr, cont1Check, cont2Check};
    QSpinBox *offsets[3] = {centerSpin, cont1OffsetSpin, cont2OffsetSpin};
    QSpinBox *widths[3] = {widthSpin, cont1WidthSpin, cont2WidthSpin};
    QLineEdit *offsetEdits[3] = {centerEdit, cont1OffsetEdit, cont2OffsetEdit};
    QLineEdit *widthEdits[3] = {widthEdit, cont1WidthEdit, cont2WidthEdit};
    auto *wavelengths = new QGridLayout;
    wavelengths->addWidget(new QLabel(QStringLiteral("Wavelength")), 0, 1);
    // Grid row 0 holds the headings, so entry r goes to row r + 1 in both grids, which keeps
    // channels and wavelengths side by side.
    for (int r = 0; r < 3; ++r) {
        if (first[r]) channels->addWidget(first[r], r + 1, 0);
        channels->addWidget(offsets[r], r + 1, 1);
        channels->addWidget(new QLabel(QStringLiteral("Width")), r + 1, 2);
        channels->addWidget(widths[r], r + 1, 3);
        wavelengths->addWidget(offsetEdits[r], r + 1, 1);
        wavelengths->addWidget(new QLabel(QStringLiteral("Width")), r + 1, 2);
        wavelengths->addWidget(widthEdits[r], r + 1, 3);
    }
    grids->addLayout(channels);
    grids->addItem(new QSpacerItem(50, 1, QSizePolicy::Expanding, QSizePolicy::Minimum));
    grids->addLayout(wavelengths);
    layout->addLayout(grids);

    // 3.-5. Spacer, wavelength labels, channel slider.
    layout->addItem(new QSpacerItem(1, 20, QSizePolicy::Minimum, QSizePolicy::Fixed));
    auto *labelRow = new QHBoxLayout;
    labels[0] = new QLabel(QStringLiteral("1"));
    labels[0]->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    labels[1] = new QLabel(QStringLiteral("No wavelength information available"));
    labels[1]->setAlignment(Qt::AlignCenter);
    labels[2] = new QLabel(QStringLiteral("9999"));
    labels[2]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    for (QLabel *l : labels) labelRow->addWidget(l);
    layout->addLayout(labelRow);
    channelSlider = new QSlider(Qt::Horizontal);
    channelSlider->setRange(1, 9999);
    channelSlider->setValue(500);
    channelSlider->setTracking(true);
    channelSlider->setTickInterval(1000);
    layout->addWidget(channelSlider);

    // 6. Ok, centred.
    auto *okRow = new QHBoxLayout;
    okButton = new QPushButton(QStringLiteral("Ok"));
    okRow->addStretch();
    okRow->addWidget(okButton);
    okRow->addStretch();
    layout->addLayout(okRow);

    // Tab walks along a row through both grids, channels first and then wavelengths, before it
    // goes to the next row. Creation order would visit the spin boxes before the fields.
    QWidget *order[] = {modeButtons[3], modeButtons[1], modeButtons[0], modeButtons[2], movieSpeedBox,
                        rescaleBox, centerSpin, widthSpin, centerEdit, widthEdit,
                        cont1Check, cont1OffsetSpin, cont1WidthSpin, cont1OffsetEdit, cont1WidthEdit,
                        cont2Check, cont2OffsetSpin, cont2WidthSpin, cont2OffsetEdit, cont2WidthEdit,
                        channelSlider, okButton};
    for (size_t i = 1; i < sizeof order / sizeof order[0]; ++i) setTabOrder(order[i - 1], order[i]);

    // The fields start with the wavelengths of their channels.
    setLinemapCenterW(centerSpin->value());
    setLinemapWidthW(widthSpin->value());
    setLinemapCont1W(cont1OffsetSpin->value());
    setLinemapWidth1W(cont1WidthSpin->value());
    setLinemapCont2W(cont2OffsetSpin->value());
    setLinemapWidth2W(cont2WidthSpin->value());

    // The main window applies the values after the dialog has closed.
    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
    // One way only: moving the slider sets the central channel, but nothing here moves the slider
    // when the box changes.
    connect(channelSlider, &QSlider::valueChanged, centerSpin, &QSpinBox::setValue);
    using spinSignal = void (QSpinBox::*)(int);
    const spinSignal changed = QOverload<int>::of(&QSpinBox::valueChanged);
    // From here on a box and its field call each other back. The loop ends in showWavelength and
    // takeChannels, so a new pair must go through them too.
    connect(centerSpin, changed, this, &CubeDisplayDialog::setLinemapCenterW);
    connect(centerEdit, &QLineEdit::textChanged, this, &CubeDisplayDialog::setLinemapCenterC);
    connect(widthSpin, changed, this, &CubeDisplayDialog::setLinemapWidthW);
    connect(widthEdit, &QLineEdit::textChanged, this, &CubeDisplayDialog::setLinemapWidthC);
    connect(cont1OffsetSpin, changed, this, &CubeDisplayDialog::setLinemapCont1W);
    connect(cont1OffsetEdit, &QLineEdit::textChanged, this, &CubeDisplayDialog::setLinemapCont1C);
    connect(cont1WidthSpin, changed, this, &CubeDisplayDialog::setLinemapWidth1W);
    connect(cont1WidthEdit, &QLineEdit::textChanged, this, &CubeDisplayDialog::setLinemapWidth1C);
    connect(cont2OffsetSpin, changed, this, &CubeDisplayDialog::setLinemapCont2W);
    connect(cont2OffsetEdit, &QLineEdit::textChanged, this, &CubeDisplayDialog::setLinemapCont2C);
    connect(cont2WidthSpin, changed, this, &CubeDisplayDialog::setLinemapWidth2W);
    connect(cont2WidthEdit, &QLineEdit::textChanged, this, &CubeDisplayDialog::setLinemapWidth2C);
    // With another kind of parent, or none, the rescale box and the movie speed stay unconnected.
    // The view is looked up once, so it has to exist before this dialog is built.
    if (auto *mw = qobject_cast<ZenMainWindow *>(parent)) {
        if (mw->mainView) {
            connect(rescaleBox, &QCheckBox::toggled, mw->mainView, &ZenMainView::setAutoScale);
            connect(movieSpeedBox, changed, mw->mainView, &ZenMainView::setMovieSpeed);
        }
    }
}

// ---- Setters and getters -----------------------------------------------------------

void CubeDisplayDialog::setWavelengthAxis(double refChannel, double step, double refWavelength, int channels) {
    crpix = refChannel;
    cdelt = step;
    crval = refWavelength;
    channelCount = channels;
}

// Lowering a maximum below the current value also lowers the value, which emits valueChanged and
// so updates the linked field. For the slider the change goes on to the central channel.
void CubeDisplayDialog::setCenterMaximum(int n) { centerSpin->setMaximum(n); }
void CubeDisplayDialog::setCont1Maximum(int n) { cont1OffsetSpin->setMaximum(n); }
void CubeDisplayDialog::setCont2Maximum(int n) { cont2OffsetSpin->setMaximum(n); }
void CubeDisplayDialog::setSliderMaximum(int n) { channelSlider->setMaximum(n); }
void CubeDisplayDialog::setLinemapCenter(int channel) { centerSpin->setValue(channel); }

// The middle text is replaced on each call; a null left or right keeps the label as it is.
void CubeDisplayDialog::setWavelengthLabels(const QString *left, const QString &middle, const QString *right) {
    labels[1]->setText(middle);
    if (left) labels[0]->setText(*left);
    if (right) labels[2]->setText(*right);
}

void CubeDisplayDialog::setWavelengthLabels(const char *left, const char *middle, const char *right) {
    if (left) labels[0]->setText(QString::fromUtf8(left));
    if (middle) labels[1]->setText(QString::fromUtf8(middle));
    if (right) labels[2]->setText(QString::fromUtf8(right));
}

// Works from the axis passed in, not the stored one, but takes centre and width from the spin
// boxes, so those must be set first. A width of 3 with a step of 0.5 is shown as +- 1.50000.
void CubeDisplayDialog::showWavelengthLabels(double refChannel, double step, double refWavelength,
                                             int n, const QString &unit, bool centreOnly) {
    // A zero step means that the axis carries no wavelengths. The end labels then show the channel
    // numbers 1 and n, even when centreOnly is set.
    if (step == 0) {
        setWavelengthLabels("1", "No wavelength information available",
                            QByteArray::number(n).constData());
        return;
    }
    auto at = [&](double c) { return channelWavelength(refChannel, step, refWavelength, c); };
    const QString middle = QString::asprintf("Center at %8.5f +- %8.5f ", at(linemapCenter()),
                                             linemapWidth() * step) + unit;
    // The end labels depend on the axis alone, so they can stay when just the centre or width has
    // changed.
    if (centreOnly) {
        setWavelengthLabels(nullptr, middle, nullptr);
        return;
    }
    const QString left = QString::asprintf("%8.5f", at(1)), right = QString::asprintf("%8.5f", at(n));
    setWavelengthLabels(&left, middle, &right);
}

int CubeDisplayDialog::linemapCenter() const { return centerSpin->value(); }
int CubeDisplayDialog::linemapWidth() const { return widthSpin->value(); }
int CubeDisplayDialog::linemapCont1() const { return cont1OffsetSpin->value(); }
int CubeDisplayDialog::linemapWidth1() const { return cont1WidthSpin->value(); }
int CubeDisplayDialog::linemapCont2() const { return cont2OffsetSpin->value(); }
int CubeDisplayDialog::linemapWidth2() const { return cont2WidthSpin->value(); }
bool CubeDisplayDialog::isMedian() const { return modeButtons[0]->isChecked(); }
bool CubeDisplayDialog::isAverage() const { return modeButtons[1]->isChecked(); }
bool CubeDisplayDialog::isLinemap() const { return modeButtons[2]->isChecked(); }
bool CubeDisplayDialog::isSingle() const { return modeButtons[3]->isChecked(); }
bool CubeDisplayDialog::useCont1() const { return cont1Check->isChecked(); }
bool CubeDisplayDialog::useCont2() const { return cont2Check->isChecked(); }

// Mode 0 checks button 3, Single. The button group is exclusive, so the earlier choice is cleared;
// a mode outside 0 to 3 changes nothing.
void CubeDisplayDialog::setDisplayMode(int mode) {
    // txCubeMode order: single, average, median, line map.
    static const int button[4] = {3, 1, 0, 2};
    if (mode >= 0 && mode <= 3) modeButtons[button[mode]]->setChecked(true);
}

// ---- Channels and wavelengths ------------------------------------------------------

void CubeDisplayDialog::showWavelength(QLineEdit *edit, double value) {
    // A focused field is being typed in: its text has just set the box, and writing the result
    // back would replace the user's text in mid-entry.
    if (!active || edit->hasFocus()) return;
    // setText emits textChanged at once, which would convert the rounded text back. With crpix 1,
    // crval 5000 and cdelt 0.001, channel 4 is 5000.003, shown with six digits as 5000, and that
    // would return as channel 1.
    writingField = true;
    edit->setText(wavelengthText(value));
    writingField = false;
}

// Sets a box from a typed wavelength. The box clamps the number to its range, and it is left alone
// while the user is editing it or while the program writes the field.
void CubeDisplayDialog::takeChannels(QSpinBox *box, double value) {
    if (!active || writingField || box->hasFocus()) return;
    box->setValue(roundedChannels(value));
}

void CubeDisplayDialog::setLinemapCenterW(int c) { showWavelength(centerEdit, channelWavelength(crpix, cdelt, crval, c)); }
// Widths and continuum offsets are differences, so the step alone converts them: -10 channels at a
// step of 0.5 give -5. The centre is a position and also needs crpix and crval.
void CubeDisplayDialog::setLinemapWidthW(int n) { showWavelength(widthEdit, n * cdelt); }
void CubeDisplayDialog::setLinemapCont1W(int n) { showWavelength(cont1OffsetEdit, n * cdelt); }
void CubeDisplayDialog::setLinemapWidth1W(int n) { showWavelength(cont1WidthEdit, n * cdelt); }
void CubeDisplayDialog::setLinemapCont2W(int n) { showWavelength(cont2OffsetEdit, n * cdelt); }
void CubeDisplayDialog::setLinemapWidth2W(int n) { showWavelength(cont2WidthEdit, n * cdelt); }

// Without a channel step (CDELT3 = 0) a wavelength names no channel: the
// channel boxes stay as they are.
void CubeDisplayDialog::setLinemapCenterC(const QString &text) {
    // With crpix 1, crval 2 and cdelt 0.5, a typed 3.2 gives 1 + 1.2 / 0.5 = 3.4, so channel 3.
    // Text that is not a number reads as 0.
    if (cdelt != 0) takeChannels(centerSpin, crpix + (text.toDouble() - crval) / cdelt);
}
void CubeDisplayDialog::setLinemapWidthC(const QString &text) {
    // A result below 1, as from an empty field, ends at the box's minimum of 1.
    if (cdelt != 0) takeChannels(widthSpin, text.toDouble() / cdelt);
}
void CubeDisplayDialog::setLinemapCont1C(const QString &text) {
    // Offsets may be negative: -5 at a step of 0.5 selects -10, within the limits of the box.
    if (cdelt != 0) takeChannels(cont1OffsetSpin, text.toDouble() / cdelt);
}
void CubeDisplayDialog::setLinemapWidth1C(const QString &text) {
    if (cdelt != 0) takeChannels(cont1WidthSpin, text.toDouble() / cdelt);
}
void CubeDisplayDialog::setLinemapCont2C(const QString &text) {
    if (cdelt != 0) takeChannels(cont2OffsetSpin, text.toDouble() / cdelt);
}
void CubeDisplayDialog::setLinemapWidth2C(const QString &text) {
    if (cdelt != 0) takeChannels(cont2WidthSpin, text.toDouble() / cdelt);
}

// ---- Showing -----------------------------------------------------------------------

void CubeDisplayDialog::show() {
    auto *b = zenMainWindow ? qobject_cast<ZenSingleBuffer *>(zenMainWindow->getCurrentBuffer()) : nullptr;
    if (!b) return;
    const davaveType *v = b->getValue();
    if (!v || v->type != typeFits || !v->fvalue) return;
    // Stops boxes and fields from converting each other while both are set below, since the stored
    // axis may differ from the one read here.
    active = false;
    double refChannel, step, refWavelength;
    int n;
    {
        // Held just while the axis values are copied; the widget updates and the slots they call
        // run after its release.
        DataReadLocker lock(&dataLock());
        const Fits *f = v->fvalue;
        refChannel = f->getCRPIX(3);
        step = f->getCDELT(3);
        refWavelength = f->getCRVAL(3);
        n = int(f->axisLength(3));
    }
    setDisplayMode(b->getCubeMode());
    // Ranges come before values, because setValue would clamp to the old range. The slider's
    // maximum must also precede the central channel: if it cuts the slider's value, the slider
    // writes that value into centerSpin.
    centerSpin->setMaximum(n);
    cont1OffsetSpin->setRange(-n, n);
    cont2OffsetSpin->setRange(-n, n);
    channelSlider->setMaximum(n);
    const double c = b->getAxisCenter(3), w = b->getAxisWidth(3);
    // The field keeps a fractional centre while the box rounds it: c = 12.4 shows the wavelength
    // of 12.4 next to channel 12. With the linking on, one would overwrite the other.
    centerEdit->setText(wavelengthText((c - refChannel) * step + refWavelength));
    centerSpin->setValue(int(c + 0.5));
    widthEdit->setText(wavelengthText(w * step));
    widthSpin->setValue(int(w + 0.5));
    // The three arrays share one order: offset and width of the first continuum, then of the
    // second.
    const int values[4] = {b->getLinemapCont1(), b->getLinemapWidth1(), b->getLinemapCont2(),
                           b->getLinemapWidth2()};
    QLineEdit *edits[4] = {cont1OffsetEdit, cont1WidthEdit, cont2OffsetEdit, cont2WidthEdit};
    QSpinBox *boxes[4] = {cont1OffsetSpin, cont1WidthSpin, cont2OffsetSpin, cont2WidthSpin};
    for (int i = 0; i < 4; ++i) {
        edits[i]->setText(wavelengthText(values[i] * step));
        boxes[i]->setValue(values[i]);
    }
    cont1Check->setChecked(b->getUseCont1());
    cont2Check->setChecked(b->getUseCont2());
    // Set again before the dialog appears, so that the user's first edit is already converted.
    active = true;
    QDialog::show();
}
