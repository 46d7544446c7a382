#pragma once
// The cube spectrum panel under the main view: the spectrum of the current
// data buffer's cube at the pixel under the pointer, or in a circular
// aperture with a sky annulus, with its controls (y limits, auto scale,
// aperture, radii, division by a standard star, combine mode), the plot
// and the channel/wavelength range strip. The panel also saves the
// spectrum, copies it into a new buffer and takes it as standard star.
#include <QString>
#include <QWidget>

#include "Fits.h"
#include "ZenCubeSpectrumViewer.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class ZenBaseBuffer;
class ZenMarkers;
class ZenSpectrumRangeControl;

class ZenCubeSpectrum : public QWidget {
    Q_OBJECT
public:
    explicit ZenCubeSpectrum(QWidget *parent = nullptr);

    void setPosition(int x, int y);
    void setIgnoreValue(bool on, double value);
    void enableControls(bool on);
    void updateSpectralAxis();
    void updateSpectralAxisFromSpectrum();
    void clearSpectralAxis();
    void setPhysicalRange(double a, double b);
    // Follows the current data buffer (or its pinned spectrum child): the
    // range strip takes its spectral axis, or that of the spectrum it
    // stores (a table's row or column), with the buffer's channel range;
    // the panel shows itself when the buffer has a spectrum and hides
    // otherwise (unless a mixed list is current); then it repaints.
    void updateFromDataBuffer();

    // Saving the spectrum of B's cube as a two-column text file or as a
    // one-axis FITS file, after asking for the file name.
    void saveSpectrumAscii(ZenBaseBuffer *b);
    void saveSpectrumFits(ZenBaseBuffer *b);
    // The spectrum into a new buffer: a queued command, or, for a
    // marked-pixel spectrum, a variable stored directly.
    void copySpectrumToBuffer(ZenBaseBuffer *b);
    // Takes the spectrum as standard star (with the marked source pixels of
    // m when it holds any).
    void useStandardStar(ZenBaseBuffer *b, ZenMarkers *m);

    // The spectrum of cube c held by b with the panel's settings (the
    // marked-pixel spectrum when b has one), into out. When divide is set
    // and "Divide Std" is checked, out is divided by the standard star;
    // a star of another length leaves out undivided, sets mismatch to the
    // message and returns false. The caller holds the read side.
    bool panelSpectrum(ZenBaseBuffer *b, const Fits &c, Fits &out, bool divide, QString *mismatch);
    // Divides s by the standard star; false (s untouched) with the message
    // when their lengths differ.
    bool divideByStar(Fits &s, QString *mismatch);
    // The interpreter variable of b's top-level buffer, and with b's
    // subscript.
    static QString variableNameOf(ZenBaseBuffer *b);
    // The array that b's value holds, or null.
    static Fits *arrayOf(ZenBaseBuffer *b);
    QString apertureArguments() const;
    QString combineOption() const;

    ZenCubeSpectrumViewer *viewer = nullptr;
    ZenSpectrumRangeControl *rangeControl = nullptr;
    QLabel *minLabel = nullptr, *maxLabel = nullptr, *r1Label = nullptr, *r2Label = nullptr;
    QLineEdit *minField = nullptr, *maxField = nullptr;
    QCheckBox *autoScaleBox = nullptr, *standardStarBox = nullptr;
    QComboBox *apertureBox = nullptr, *combineBox = nullptr;
    QSpinBox *r1Field = nullptr, *r2Field = nullptr;
    QLabel *closeButton = nullptr;

    // The settings (the aperture mode is `method`, the combine mode
    // `statistic`, as the buffers read them).
    int method = 0;
    int statistic = 0;
    int R1 = 1, R2 = 2;
    int pixelX = 0, pixelY = 0;
    bool ignore = true;
    double ignoreValue = -1e10;
    Fits standardStar;

signals:
    void closing();
    void sliceSelected(int);
    void statusbartext(const QString &);
    void statisticsChanged();

public slots:
    void setR1(int r);
    void setR2(int r);
    void setMin(const QString &text);
    void setMax(const QString &text);
    void useStandardStarClicked();
    void newSlice(int n);
    void setMethod(int m);
    void setStatistics(int s);
    void setupMarkers();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void enterEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

    // Places the row of controls for a panel width w and returns the
    // height the controls take: at their given places when they fit beside
    // the close button, else in as many rows as they need, each label with
    // its field, so that none is cut or covered.
    int layoutControls(int w);

private:
    // The steps of updateSpectralAxis, the caller holding the read side.
    void updateSpectralAxisHeld();
    void applyYLimits(const QString &minText, const QString &maxText);
    void saveSpectrum(ZenBaseBuffer *b, bool fits);
};
