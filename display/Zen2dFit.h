#pragma once
// The two-dimensional object fit tool: a small modeless dialog that fits an
// elliptical Gaussian or a Sersic profile to the object under the pointer of
// the current image, lists the parameters with their errors, draws the
// fitted ellipse over an enlarged cut-out of the display image and turns the
// model into a new buffer through one command line.
//
// The main window builds it once (hidden) and passes every cursor position
// to setPosition; the image view's fit key calls startFit, which freezes the
// position and fits. The fits run on the GUI thread: a cube is fitted on the
// image the buffer shows for it (owned by the GUI, no lock), a plain array
// under the read side of the data lock for the whole fit.
#include <QDialog>
#include <QString>
#include <QVector>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QSpinBox;

class Zen2dFit : public QDialog {
    Q_OBJECT
public:
    explicit Zen2dFit(QWidget *mainWindow = nullptr);

    // Stores the latest cursor position (1-based; display rows counted from
    // the bottom); nothing else.
    void setPosition(int displayX, int displayY, int dataX, int dataY);
    // Freezes the cursor position and fits there; an image narrower than 4
    // pixels along axis 1 or 2 gives an information box instead.
    void startFit();

    // The result vector of the last fit (p values, then p errors) and the
    // three label texts; setFitResults replaces the vector without a fit.
    const QVector<double> &fitResults() const { return results; }
    void setFitResults(const QVector<double> &values);
    double lastChiSquare() const { return chiSquare; }
    // Why the last fit failed, empty after one that succeeded. A failed fit
    // (one that reported a reason, gave a value or error that is not
    // finite, or put the centre outside its window) shows the reason in
    // place of the result rows, keeps no results and makes no model.
    const QString &failure() const { return failureReason; }
    int zoom() const { return zoomLevel; }
    int frozenDataX() const { return fitDataX; }
    int frozenDataY() const { return fitDataY; }

    // The controls, in the order of the dialog's fields.
    QLabel *namesLabel = nullptr;
    QLabel *valuesLabel = nullptr;
    QLabel *errorsLabel = nullptr;
    QSpinBox *halfWidthBox = nullptr;
    QDoubleSpinBox *sersicIndexBox = nullptr;
    QCheckBox *fixIndexBox = nullptr;
    QComboBox *functionList = nullptr;
    QPushButton *fitAgainButton = nullptr;
    QPushButton *closeButton = nullptr;
    QPushButton *createButton = nullptr;

    // The top rows of the dialog that show the picture.
    static constexpr int pictureHeight = 150;

public slots:
    // Fits again at the frozen position with the current settings.
    void refit();
    // Zoom level 150 / (2 halfWidth) + 8 for the picture; no refit.
    void zoomChanged(int halfWidth);
    // Shows the Sersic index controls for "Sersic" only, then refits.
    void fitfunctionChanged(const QString &name);
    // Queues "<new buffer> = offset + height * model(...)" for the
    // interpreter.
    void createFitFunction();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // The reason the fit just made failed, or an empty text.
    QString failedFit(const QString &reports, long long n1, long long n2) const;
    void showFailure();

    QString failureReason;
    int zoomLevel = 11;
    QVector<double> results;
    double chiSquare = 0;
    // The index a Sersic fit held (negative: the index was fitted).
    double heldIndex = -1;
    int cursorDataX = 0, cursorDataY = 0;
    int cursorDisplayX = 0, cursorDisplayY = 0;
    int fitDisplayX = 0, fitDisplayY = 0;
    int halfWidth = 20;
    int fitDataX = 0, fitDataY = 0;
    QWidget *mainWindow = nullptr;
};
