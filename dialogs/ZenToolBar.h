#pragma once
// The main tool bar: two rows of small controls at fixed places below the
// main window's menu bar. The controls come in groups (file, orientation,
// zoom, 3-D zoom, limits, cube, arithmetic); the current buffer's tool-bar
// options decide which groups are shown, so a spectrum, an image, a cube and
// a 3-D view each see their own controls, partly at the same places.
//
// Every control acts on the current buffer or asks the main window or the
// main view to act; the arithmetic buttons compose a command line. While the
// tool bar writes into its own fields, acceptInput is false and the field
// slots do nothing, so that a refresh never writes back into the buffer.
// Other parts of the program reach the cube-centre spin box, the movie
// button and the zoom combos directly: their classes come with this header.
#include <QComboBox>
#include <QSpinBox>
#include <QString>
#include <QToolButton>
#include <QWidget>

class QAction;
class QKeyEvent;
class QLineEdit;
class QMenu;
class QPalette;
class QPushButton;
class QResizeEvent;
class QSlider;
class ActionComboBox;
class Fits;
class ZenBaseBuffer;

class ZenToolBar : public QWidget {
    Q_OBJECT
public:
    explicit ZenToolBar(QWidget *parent);

    // The bar's width with every control in place (the arithmetic buttons
    // in one row), and the narrowest width at which every control is still
    // reachable (the arithmetic buttons in two rows of three).
    static constexpr int fullWidth = 890;
    static constexpr int compactWidth = 800;

    QSpinBox *cubeCenterSpin = nullptr;  // plane of a cube (axis-3 centre)
    QToolButton *movieButton = nullptr;  // checkable: plays the planes
    QComboBox *zoomCombo = nullptr;      // image zoom, editable
    QComboBox *zoomCombo3D = nullptr;    // zoom of the 3-D and wire-grid views
    bool acceptInput = true;             // false while code fills the fields
    QToolButton *openButton = nullptr, *reloadButton = nullptr, *saveButton = nullptr,
                *copyButton = nullptr, *printButton = nullptr;
    QToolButton *rotateLeftButton = nullptr, *rotateRightButton = nullptr;
    QToolButton *flipXButton = nullptr, *flipYButton = nullptr;
    QToolButton *zoomInButton = nullptr, *zoomOutButton = nullptr;
    QToolButton *zoomInButton3D = nullptr, *zoomOutButton3D = nullptr;
    QToolButton *addButton = nullptr, *subtractButton = nullptr, *multiplyButton = nullptr,
                *divideButton = nullptr, *powerButton = nullptr, *convolveButton = nullptr;
    QComboBox *rotationCombo = nullptr;
    QComboBox *cubeModeCombo = nullptr;
    QComboBox *scaleRangeCombo = nullptr;
    ActionComboBox *scaleMethodCombo = nullptr;
    QSpinBox *specMinChannelSpin = nullptr, *specMaxChannelSpin = nullptr;
    QLineEdit *specMinWavelengthEdit = nullptr, *specMaxWavelengthEdit = nullptr;
    QLineEdit *specMinValueEdit = nullptr, *specMaxValueEdit = nullptr;
    QLineEdit *imageMinEdit = nullptr, *imageMaxEdit = nullptr;
    QSlider *cubeSlider = nullptr;
    QMenu *arithMenu = nullptr;
    int arithOperation = 0; // 1 add .. 6 convolve: the last pressed button
    QLineEdit *zMinEdit = nullptr, *zMaxEdit = nullptr;
    QPushButton *resetViewButton = nullptr;

    // Shows the groups the current buffer asks for, then refreshes the
    // fields from it.
    void adaptToCurrentBuffer();

    // Zoom: the combo that applies (the 3-D one for a 3-D widget), the
    // factor and fit mode its text gives (0 none, 1 window, 2 width, 3
    // height), and the factor written into it as a percentage.
    QComboBox *getZoomCombo();
    double getZoomFromCombo(int *fitMode);
    void setZoomText(double factor);
    void zoomCurrentBuffer(double factor);

    // Limits.
    void enableSpecLimits(bool on);
    void enableImageLimits(bool on);
    void enableSpecPhysicalLimits(bool on);
    void setLimitsPalette(const QPalette &palette);
    void showImageLimits(ZenBaseBuffer *buffer);
    void showSpecYLimits(ZenBaseBuffer *buffer);
    void showSpecXLimits();
    void clearSpecXLimits();

    void enableArithmeticButtons(bool on);

    // The 3-D view's range along the third axis.
    void setZMinText(const QString &text);
    void setZMaxText(const QString &text);
    void updateZLimits();

    // The single buffer whose data the limit, spectrum, cube and 3-D
    // controls work on: the main window's data buffer, else the data buffer
    // of a linked list buffer; null otherwise.
    ZenBaseBuffer *currentSingleBuffer() const;

signals:
    void orientationChanged();
    void updateZRange3D(double lo, double hi);

public slots:
    void incZoom();
    void decZoom();
    void incZoom_3Dwire();
    void decZoom_3Dwire();
    void comboZoomTriggered(const QString &text);
    void movieButtonToggled(bool on);
    void setImageLimitsManual();
    void setSpecYLimitsManual();
    void setImageLimitsScaleRange(int index);
    void incRotation();
    void decRotation();
    void flipped(bool on);
    void flopped(bool on);
    void setOrientation();
    void setRotation(int index);
    void setSpecChannelMinXVal(int channel);
    void setSpecChannelMinXVal2();
    void setSpecChannelMaxXVal(int channel);
    void setSpecChannelMaxXVal2();
    void setSpecPhysicalMinXVal();
    void setSpecPhysicalMaxXVal();
    void createArithPopupMenu();
    void doArithmetics(QAction *action);
    void plusButtonClicked();
    void minusButtonClicked();
    void mulButtonClicked();
    void divButtonClicked();
    void powButtonClicked();
    void convButtonClicked();
    void setZLimitsManual();

protected:
    // Every key that reaches the tool bar goes to the main view.
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildControls(QWidget *mainWindow);
    // The arithmetic buttons in one row at the full width, else in two.
    void placeArithmeticButtons();
    void showZoomGroup(bool on);
    void showOrientationGroup(bool on);
    void showLimitsGroup(bool on);
    void showCubeGroup(bool on);
    void showArithmeticGroup(bool on);
    void show3DGroup(bool on);
    void updateFromBuffer();
    // Step 2 of the refresh for a cube outside the 3-D view (lock held).
    void refreshCubeControls(ZenBaseBuffer *buffer, const Fits &cube);
    // The channel spin boxes' ranges for a spectrum of that array.
    void setChannelRanges(const Fits &spectrum);
    void setSpecChannelLimit(bool upper, int channel);
    void setSpecPhysicalLimit(bool upper);
    // Two limit texts ('g', 4 digits; empty when not shown), guarded.
    void showLimitPair(QLineEdit *minEdit, QLineEdit *maxEdit, bool shown, double lo, double hi);
    void openArithMenu(int operation, QToolButton *button);

    // The last number of the arithmetic number dialog.
    double lastArithNumber = 0;
    // The variable-table size the arithmetic menu was built with: its
    // "Number..." and "File..." entries carry it and it plus 1.
    int arithMenuCapacity = 0;
};
