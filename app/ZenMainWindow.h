#pragma once
// The program's one main window: menus, tool bar, the main view with its
// buffers, the viewing tools, the cube spectrum panel and the console, laid
// out by hand in two splitters below the tool bar.
#include <QElapsedTimer>
#include <QMainWindow>
#include <QMap>
#include <QStringList>

#include "helpPages.h"

class QAction;
class QActionGroup;
class QDragEnterEvent;
class QDropEvent;
class QLabel;
class QMenu;
class QProgressBar;
class QSplitter;
class QTimer;

class About;
class BlinkDialog;
class CubeDisplayDialog;
class ImageDisplay;
class MainWindow;
class PlotOptionsDialog;
class RGBDialog;
class Zen2dFit;
class ZenBaseBuffer;
class ZenCubeSpectrum;
class ZenHeaderView;
class ZenMainView;
class ZenPrefDialog;
class ZenToolBar;
class ZenViewingTools;
class moreColourmaps;
class txCombineDialog;

class ZenMainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit ZenMainWindow(QWidget *parent = nullptr);
    ~ZenMainWindow() override;

    int getCurrentBufferIndex() const;
    ZenBaseBuffer *getCurrentBuffer() const;

    void arrangeWidgets();
    void applyBufferOptions();
    // "Zizuziv - " (with the prefix), the variable's name and " [file]"
    // when its array was read from a file.
    QString bufferCaption(int index, bool withPrefix) const;

    // Panels, for the buffers, display widgets, tool bar and dialogs.
    void updateCursorInfo(int x, int y, int cx, int cy, bool repaintOverview);
    void setMagnifierCenter(int cx, int cy);
    void updateTotalView();
    void refreshCubeSpectrumViewer();
    void refreshViewingTools();
    void updateWedge();
    bool isHeaderViewVisible() const;
    void checkScalingAction(int index);

    QSplitter *mainSplitter = nullptr;
    QSplitter *upperSplitter = nullptr;
    QMenu *filterMenu = nullptr;
    QMenu *analysisMenu = nullptr;
    QMenu *scaleMenu = nullptr;
    QMenu *colourmapMenu = nullptr;
    QMenu *zoomMenu = nullptr;
    QMenu *optionsMenu = nullptr;
    QMenu *imredMenu = nullptr;
    QMenu *spectralMenu = nullptr;
    QMenu *viewMenu = nullptr;
    QMenu *bufferMenu = nullptr;
    QMenu *windowMenu = nullptr;
    QMenu *helpMenu = nullptr;
    QMenu *userMenu = nullptr;
    QMap<int, int> bufferMenuIndex;
    ZenViewingTools *viewingTools = nullptr;
    Zen2dFit *fit2D = nullptr;
    ZenCubeSpectrum *cubeSpectrum = nullptr;
    MainWindow *scriptEditor = nullptr;
    RGBDialog *rgbDialog = nullptr;
    txCombineDialog *combineDialog = nullptr;
    ZenHeaderView *headerView = nullptr;
    ZenPrefDialog *prefDialog = nullptr;
    About *aboutDialog = nullptr;
    moreColourmaps *moreColourmapsDialog = nullptr;
    ImageDisplay *imageDisplay = nullptr;
    CubeDisplayDialog *cubeDisplay = nullptr;
    PlotOptionsDialog *plotOptions = nullptr;
    BlinkDialog *blinkDialog = nullptr;
    QStringList blinkNames;
    ZenToolBar *toolBar = nullptr;
    QProgressBar *progressBar = nullptr;
    // "Running for 12 s: <line>" in the status bar while a line runs.
    QLabel *commandLabel = nullptr;
    QTimer *commandTimer = nullptr;
    QTimer *blinkTimer = nullptr;
    QActionGroup *colourmapGroup = nullptr;
    QActionGroup *viewGroup = nullptr;
    int toolsWidth = 154;
    int blinkPosition = 0;
    bool focusRequest = false;
    bool busy = false;
    bool spectrumPanelWasVisible = false;
    bool zoomChosenFlag = false;
    ZenMainView *mainView = nullptr;
    QActionGroup *scalingGroup = nullptr;
    double lastCentralWavelength = 2.16611;
    QAction *headerAction = nullptr;
    ZenBaseBuffer *currentDataBuffer = nullptr;

signals:
    void longslitCenterChanged(int x, int y);
    void longslitAngleChanged(double angle);

public slots:
    void updateToolbar();
    void DisplayFITSHeader();

    // Interpreter signals.
    void davaveVar(int index);
    void davaveProgress(int value, const QString &text);
    void davaveHelp(const QString &topic);
    void helpTriggered(QAction *action);
    void davaveInterrupt();
    void davaveChangeDirectory();
    void davaveExecuteScript();

    // File, buffer and window commands.
    void LoadFile(bool newBuffer);
    void LoadClicked();
    void ImportClicked();
    void reloadImage();
    void copyImage();
    void pasteImage();
    void adaptFileMenu();
    void fillBufferMenu();
    void buffersTriggered(QAction *action);
    void buffersClicked(int which);
    void blinkTimerTimeout();
    void windowsTriggered(QAction *action);
    void updateWindowsMenu();
    // Gives every displayable variable without a buffer of its kind one.
    void syncBuffersWithVariables();

    // Analysis, image-reduction and view actions.
    void scalingTriggered(QAction *action);
    void menuZoomTriggered(QAction *action);
    void imredTriggered(QAction *action);
    void imfilterTriggered(QAction *action);
    void imcubeTriggered(QAction *action);
    void spectralTriggered(QAction *action);
    void userMenuTriggered(QAction *action);
    void fillUserMenu();
    void viewTriggered(QAction *action);
    void fillViewMenu();
    void moreColormaps();
    void showRGBDialog();
    void showCombineDialog();
    void updateOrientation();
    void updateImageOptions();
    void updateCubeOptions();
    void updateLinemapInfo(int value);
    void updateScaling();
    void longslitChangedValues(int x, int y, double angle, int width);
    void ellipticalProfileChangedValues(int x, int y, double angle, double ratio, int width);
    void updateCubeMode(int mode);
    void longslitChangedCenter(int x, int y);
    void longslitChangedAngle(double angle);
    void imredClicked(int which);
    void viewClicked(int mode);

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    // The program ends with its main window, whatever other top-level
    // windows are open; the script editor asks about unsaved scripts first,
    // and a cancelled question keeps the window open.
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void buildMenus();
    // The statistics box of the marked pixels (or of the whole array), and
    // the switch of the spectral axis between wavelength and velocity.
    void regionStatistics();
    void switchSpectralScale(bool toVelocity);
    void restoreWaitCursor();
    // When the cube spectrum panel appears and when the window's height
    // changes: the panel's share of the height.
    void giveSpectrumPanelItsShare();

public:
    // The height the cube spectrum panel is given in the window as it is.
    int spectrumPanelShare() const;

private:
    // Polled by commandTimer: while the interpreter has been running one
    // queue line for more than half a second, the status bar's command
    // label shows the line and how long it runs, and the console's prompt
    // that typed lines wait; idle, both are cleared.
    void showCommandState();
    // Runs the blink dialog and starts the blink timer.
    void startBlinking();
    // The progress display set the wait cursor (and restores only that one).
    bool waitCursorSet = false;
    // The queue line count taken when the running line was first seen, and
    // since when it runs.
    int commandTaken = -1;
    // The splitter height the cube spectrum panel's share was last set for.
    int spectrumShareHeight = -1;
    QElapsedTimer commandClock;
};

// The one main window, null before it is built and after it is gone.
extern ZenMainWindow *zenMainWindow;

// Turns one command-line argument (1-based position `number`) into its load
// command, queued through the console, or opens the extension dialog; sets
// "openpath" to the folder of the file.
void loadCommandLineFile(const QString &argument, int number);

// The name of the current buffer's variable; empty without one.
QString currentVariableName(const ZenMainView *view);
// Whether the name is a regular FITS file with extensions (which the
// extension chooser then offers).
bool holdsExtensions(const QString &file);
