#include "ZenMainWindow.h"

#include <QActionGroup>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QMutexLocker>
#include <QPainter>
#include <QProgressBar>
#include <QScrollArea>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "Fits.h"
#include "ImageDisplay.h"
#include "ZenBaseBuffer.h"
#include "ZenMainView.h"
#include "ZenStatusBar.h"
#include "helpWindow.h"
#include "bufferNames.h"
#include "evaluator.h"
#include "txOutput.h"
#include "ZenSettings.h"
#include "colourTables.h"
#include "davaveLiteral.h"
#include "pgplotWindows.h"
#include "davaveType.h"
#include "davave_thread.h"
#include "guiServices.h"
#include "helpPages.h"
#include "interpreterMain.h"
#include "qtdavave.h"
#include "scriptEditor.h"
#include "shellDialogs.h"
#include "variables.h"

ZenMainWindow *zenMainWindow = nullptr;

namespace {

// The program's small picture: a white "Z" on a dark blue square.
QPixmap programPixmap(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(QColor(0, 0, 60));
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::white, size / 8.0));
    const double m = size * 0.22, e = size - m;
    const QPointF z[] = {{m, m}, {e, m}, {m, e}, {e, e}};
    painter.drawPolyline(z, 4);
    return pixmap;
}

// Adds an entry; a null receiver leaves it unconnected.
QAction *addEntry(QMenu *menu, const QString &text, const QKeySequence &shortcut = {},
                  const QObject *receiver = nullptr, const char *slot = nullptr) {
    QAction *action = menu->addAction(text);
    if (!shortcut.isEmpty()) action->setShortcut(shortcut);
    if (receiver && slot) QObject::connect(action, SIGNAL(triggered()), receiver, slot);
    return action;
}

// The interpreter is asked to stop what it is doing.
void raiseInterruptFlags() {
    breakFlag.store(1);
    operationInterruptFlag.store(1);
}

// How long the shutdown waits for the interpreter before it gives up.
constexpr int shutdownLimitMs = 10000;

} // namespace

ZenMainWindow::ZenMainWindow(QWidget *parent) : QMainWindow(parent) {
    // 1.-2. Fields and the colour tables, before anything that uses them.
    toolsWidth = 154;
    createColourTables();
    const int m = menuBar()->height();

    // 3. The main view.
    mainView = new ZenMainView(this);
    mainView->setGeometry(toolsWidth, m + 60, width() - toolsWidth, height() - m - 60);
    mainView->setMinimumHeight(100);

    // 4. Dialogs, built once and hidden.
    imageDisplay = new ImageDisplay(this);
    imageDisplay->hide();
    cubeDisplay = new CubeDisplayDialog(this);
    cubeDisplay->hide();
    plotOptions = new PlotOptionsDialog(this);
    plotOptions->hide();
    aboutDialog = new About(this);
    aboutDialog->hide();
    connect(aboutDialog->picture, &ZenSimplestButton::doubleClicked, mainView,
            &ZenMainView::playTetris);
    rgbDialog = new RGBDialog(this);
    rgbDialog->hide();
    combineDialog = new txCombineDialog(this);
    combineDialog->hide();
    prefDialog = new ZenPrefDialog(this);
    prefDialog->hide();
    blinkDialog = new BlinkDialog(this);
    blinkDialog->hide();
    headerView = new ZenHeaderView(this);
    headerView->hide();

    // 5. Blinking.
    blinkTimer = new QTimer(this);
    connect(blinkTimer, &QTimer::timeout, this, &ZenMainWindow::blinkTimerTimeout);

    // 6. The cube spectrum panel.
    cubeSpectrum = new ZenCubeSpectrum(this);
    cubeSpectrum->hide();
    cubeSpectrum->setMinimumSize(100, 150);

    // 7. The console, published, at the bottom.
    auto *console = new qtdavave(this);
    davaveConsole = console;
    console->setGeometry(0, height() - 100, width(), 100);

    // 8. The script editor: a window of its own.
    scriptEditor = new MainWindow(nullptr);
    scriptEditor->hide();

    // 9. The viewing tools.
    viewingTools = new ZenViewingTools(this, toolsWidth);
    viewingTools->move(0, m + 60);

    // 10. Splitters.
    upperSplitter = new QSplitter(Qt::Horizontal, this);
    // The panel scrolls when the window is lower than the panel.
    upperSplitter->addWidget(viewingTools->placeInScrollArea(upperSplitter));
    upperSplitter->addWidget(mainView);
    upperSplitter->setGeometry(0, 0, width(), 1000);
    upperSplitter->setChildrenCollapsible(false);
    upperSplitter->setHandleWidth(1);
    mainSplitter = new QSplitter(Qt::Vertical, this);
    mainSplitter->addWidget(upperSplitter);
    mainSplitter->addWidget(cubeSpectrum);
    mainSplitter->addWidget(console);
    mainSplitter->setChildrenCollapsible(false);
    // The console keeps its 100 pixels; the view takes what is left (the
    // cube spectrum panel's share: giveSpectrumPanelItsShare).
    mainSplitter->setStretchFactor(0, 1);
    mainSplitter->setStretchFactor(2, 0);
    mainSplitter->setSizes({1000, 150, 100});

    // 11. Scaling.
    scalingGroup = new QActionGroup(this);
    scalingGroup->setExclusive(true);
    for (const char *name : {"Linear", "Logarithmic", "Square root"}) {
        QAction *a = scalingGroup->addAction(QString::fromLatin1(name));
        a->setCheckable(true);
    }
    scalingGroup->actions().first()->setChecked(true);

    // 12. The tool bar.
    toolBar = new ZenToolBar(this);
    toolBar->setGeometry(0, m, width(), 60);
    connect(toolBar, &ZenToolBar::orientationChanged, this, &ZenMainWindow::updateOrientation);

    // 13. Menus.
    buildMenus();

    // 14. Status bar.
    setStatusBar(new ZenStatusBar(this));
    progressBar = new QProgressBar(this);
    statusBar()->addPermanentWidget(progressBar);
    progressBar->setFixedSize(100, progressBar->sizeHint().height());
    auto *logo = new QLabel(this);
    const int side = progressBar->height();
    logo->setPixmap(programPixmap(64).scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    logo->setToolTip(QStringLiteral("Zizuziv"));
    statusBar()->addPermanentWidget(logo);
    statusBar()->showMessage(QStringLiteral("Welcome to Zizuziv"));
    // The running command, left of the progress bar, shown only while one
    // runs.
    commandLabel = new QLabel(this);
    commandLabel->hide();
    statusBar()->insertPermanentWidget(0, commandLabel);
    commandTimer = new QTimer(this);
    commandTimer->setInterval(250);
    connect(commandTimer, &QTimer::timeout, this, &ZenMainWindow::showCommandState);
    commandTimer->start();

    // 15. Connections.
    connect(console, &qtdavave::statusbartext, statusBar(),
            [this](const QString &text) { statusBar()->showMessage(text); });
    connect(console, &qtdavave::davaveExited, this, [this, console] {
        if (!close()) console->exitRefused = true;
    });
    connect(cubeSpectrum->viewer, &ZenCubeSpectrumViewer::statusbartext, statusBar(),
            [this](const QString &text) { statusBar()->showMessage(text); });
    connect(cubeSpectrum, &ZenCubeSpectrum::statisticsChanged, mainView,
            &ZenMainView::slotRedoManualSpectrum);

    // 16. Panels hidden by the settings.
    if (settings.viewingtools == 0) viewingTools->hide();
    if (settings.davave == 0) console->hide();

    // 17. The 2-D fit.
    fit2D = new Zen2dFit(this);
    fit2D->setWindowTitle(QStringLiteral("Object fit"));
    fit2D->hide();

    // 18. Dialog connections.
    connect(plotOptions->widthBox, QOverload<int>::of(&QSpinBox::valueChanged),
            viewingTools->cutsPlot, &ZenCutsPlot::setCutsWidth);
    connect(plotOptions->styleBox, QOverload<int>::of(&QComboBox::activated),
            viewingTools->cutsPlot, &ZenCutsPlot::setCutsStyle);
    connect(plotOptions->limitsBox, &QCheckBox::toggled, viewingTools->cutsPlot,
            &ZenCutsPlot::setTakeLimits);
    connect(imageDisplay->brightnessBox, QOverload<int>::of(&QSpinBox::valueChanged), mainView,
            &ZenMainView::setBrightness);
    connect(imageDisplay->contrastBox, QOverload<int>::of(&QSpinBox::valueChanged), mainView,
            &ZenMainView::setContrast);
    connect(imageDisplay->closeButton, &QPushButton::clicked, this,
            &ZenMainWindow::updateImageOptions);
    connect(cubeDisplay->okButton, &QPushButton::clicked, this, &ZenMainWindow::updateCubeOptions);
    connect(cubeDisplay->centerSpin, QOverload<int>::of(&QSpinBox::valueChanged), this,
            &ZenMainWindow::updateLinemapInfo);
    connect(cubeDisplay->widthSpin, QOverload<int>::of(&QSpinBox::valueChanged), this,
            &ZenMainWindow::updateLinemapInfo);
    connect(toolBar->cubeCenterSpin, QOverload<int>::of(&QSpinBox::valueChanged), cubeSpectrum,
            &ZenCubeSpectrum::newSlice);
    connect(prefDialog, &QDialog::accepted, headerView, &ZenHeaderView::fontchanged);
    connect(prefDialog, &QDialog::accepted, console, &qtdavave::fontchanged);
    connect(prefDialog, &QDialog::accepted, scriptEditor, &MainWindow::fontchanged);

    // 19. Icon, layout, drops.
    setWindowIcon(QIcon(programPixmap(32)));
    arrangeWidgets();
    setAcceptDrops(true);

    // The end of a loop announces the current buffer once.
    setCurrentBufferProvider([this] { return mainView->getCurrentBufferIndex(); });
    setMainWindow(this);
}

void ZenMainWindow::buildMenus() {
    QMenuBar *bar = menuBar();

    QMenu *file = bar->addMenu(QStringLiteral("&File"));
    connect(file, &QMenu::aboutToShow, this, &ZenMainWindow::adaptFileMenu);
    addEntry(file, "Open...", QKeySequence("Ctrl+O"), this, SLOT(LoadClicked()));
    addEntry(file, "Import...", {}, this, SLOT(ImportClicked()));
    addEntry(file, "Reload", QKeySequence("Ctrl+R"), this, SLOT(reloadImage()));
    addEntry(file, "Save as FITS...", QKeySequence("Ctrl+S"), mainView, SLOT(saveFits()));
    addEntry(file, "Save as image...", QKeySequence("Ctrl+Shift+S"), mainView, SLOT(saveImage()));
    file->addSeparator();
    addEntry(file, "Print...", {}, mainView, SLOT(printImage()));
    headerAction =
        addEntry(file, "Display FITS Header...", QKeySequence("Ctrl+H"), this, SLOT(DisplayFITSHeader()));
    file->addSeparator();
    addEntry(file, "RGB Image Creator...", {}, this, SLOT(showRGBDialog()));
    addEntry(file, "Image Combine Dialog...", {}, this, SLOT(showCombineDialog()));
    addEntry(file, "Exit", QKeySequence("Ctrl+Q"), this, SLOT(close()));

    QMenu *edit = bar->addMenu(QStringLiteral("&Edit"));
    addEntry(edit, "Copy", {}, this, SLOT(copyImage()));
    addEntry(edit, "Paste", {}, this, SLOT(pasteImage()));

    scaleMenu = bar->addMenu(QStringLiteral("&Scale"));
    scaleMenu->addActions(scalingGroup->actions());
    connect(scalingGroup, &QActionGroup::triggered, this, &ZenMainWindow::scalingTriggered);

    colourmapMenu = bar->addMenu(QStringLiteral("&Colourmap"));
    colourmapGroup = new QActionGroup(this);
    colourmapGroup->setExclusive(true);
    for (const QString &name : colourTables.keys()) {
        QAction *a = colourmapGroup->addAction(name);
        a->setCheckable(true);
    }
    for (const char *shown : {"gray", "bb", "rainbow", "red", "green", "blue", "sauron"}) {
        for (QAction *a : colourmapGroup->actions()) {
            if (a->text() != QLatin1String(shown)) continue;
            colourmapMenu->addAction(a);
            if (a->text() == QLatin1String("bb")) a->setChecked(true);
        }
    }
    connect(colourmapGroup, &QActionGroup::triggered, mainView, &ZenMainView::setColormap);
    colourmapMenu->addSeparator();
    QAction *invert = colourmapMenu->addAction(QStringLiteral("invert"));
    invert->setCheckable(true);
    connect(invert, &QAction::triggered, mainView, &ZenMainView::setInvertColormap);
    colourmapMenu->addSeparator();
    addEntry(colourmapMenu, "more...", {}, this, SLOT(moreColormaps()));
    moreColourmapsDialog = new moreColourmaps(this);
    moreColourmapsDialog->hide();

    zoomMenu = bar->addMenu(QStringLiteral("&Zoom"));
    for (const char *z : {"Fit window", "Fit width", "Fit height"}) zoomMenu->addAction(z);
    zoomMenu->addSeparator();
    for (const char *z : {"3.125%", "6.25%", "12.5%", "25%", "50%", "100%", "200%", "400%", "800%",
                          "1600%", "3200%"})
        zoomMenu->addAction(z);
    connect(zoomMenu, &QMenu::triggered, this, &ZenMainWindow::menuZoomTriggered);

    optionsMenu = bar->addMenu(QStringLiteral("&Options"));
    addEntry(optionsMenu, "Image Display...", {}, imageDisplay, SLOT(show()));
    addEntry(optionsMenu, "Cube Display...", {}, cubeDisplay, SLOT(show()));
    addEntry(optionsMenu, "Plot Options...", {}, plotOptions, SLOT(show()));
    optionsMenu->addSeparator();
    addEntry(optionsMenu, "Preferences...", {}, prefDialog, SLOT(exec()));

    imredMenu = bar->addMenu(QStringLiteral("&ImRed"));
    filterMenu = imredMenu->addMenu(QStringLiteral("Create Filter"));
    for (const char *e : {"Gauss...", "Ellipse...", "Moffat...", "Airy..."}) filterMenu->addAction(e);
    connect(filterMenu, &QMenu::triggered, this, &ZenMainWindow::imfilterTriggered);
    analysisMenu = imredMenu->addMenu(QStringLiteral("Analysis"));
    for (const char *e : {"Velocity map...", "Correlation map...", "3D pseudo longslit...",
                          "Evaluate Velocity map...", "2D cut...", "Elliptical profile...",
                          "Statistics (on region)..."})
        analysisMenu->addAction(e);
    connect(analysisMenu, &QMenu::triggered, this, &ZenMainWindow::imcubeTriggered);
    spectralMenu = imredMenu->addMenu(QStringLiteral("Spectral scale"));
    for (const char *e : {"Switch to velocity...", "Switch to wavelength..."}) spectralMenu->addAction(e);
    connect(spectralMenu, &QMenu::triggered, this, &ZenMainWindow::spectralTriggered);
    userMenu = imredMenu->addMenu(QStringLiteral("User"));
    connect(userMenu, &QMenu::aboutToShow, this, &ZenMainWindow::fillUserMenu);
    connect(userMenu, &QMenu::triggered, this, &ZenMainWindow::userMenuTriggered);
    for (const char *e : {"Smooth...", "Smooth subtract...", "Rotate...", "Shift...", "Crop...",
                          "Resize...", "Rebin...", "Flip X", "Flip Y", "Flip Z", "Create PSF...",
                          "Wiener filter...", "Lucy deconvolve...", "Voronoi Tesselation...",
                          "Arithmetics (Image)...", "Arithmetics (Number)...",
                          "Clear blank values..."})
        imredMenu->addAction(e);
    connect(imredMenu, &QMenu::triggered, this, &ZenMainWindow::imredTriggered);

    QMenu *davaveMenu = bar->addMenu(QStringLiteral("&DAVAVE"));
    addEntry(davaveMenu, "Send Interrupt", {}, this, SLOT(davaveInterrupt()));
    addEntry(davaveMenu, "Change directory...", {}, this, SLOT(davaveChangeDirectory()));
    addEntry(davaveMenu, "Execute script...", {}, this, SLOT(davaveExecuteScript()));
    addEntry(davaveMenu, "Script Editor...", {}, scriptEditor, SLOT(show()));

    viewMenu = bar->addMenu(QStringLiteral("&View"));
    viewGroup = new QActionGroup(this);
    viewGroup->setExclusive(true);
    for (const char *e : {"Image", "Wiregrid", "Contour", "Table", "3D Cube"}) {
        QAction *a = viewGroup->addAction(QString::fromLatin1(e));
        a->setCheckable(true);
    }
    viewGroup->actions().first()->setChecked(true);
    viewMenu->addActions(viewGroup->actions());
    connect(viewGroup, &QActionGroup::triggered, this, &ZenMainWindow::viewTriggered);
    connect(viewMenu, &QMenu::aboutToShow, this, &ZenMainWindow::fillViewMenu);

    bufferMenu = bar->addMenu(QStringLiteral("&Buffer"));
    connect(bufferMenu, &QMenu::aboutToShow, this, &ZenMainWindow::fillBufferMenu);
    connect(bufferMenu, &QMenu::triggered, this, &ZenMainWindow::buffersTriggered);
    fillBufferMenu();

    windowMenu = bar->addMenu(QStringLiteral("&Window"));
    for (const char *e : {"Viewing Tools", "DAVAVE - Dav Ivur Udurizazav", "Spectrum"})
        windowMenu->addAction(e)->setCheckable(true);
    windowMenu->addSeparator();
    for (const char *e : {"Remove Grid", "Grid 2x1", "Grid 2x2"}) windowMenu->addAction(e);
    connect(windowMenu, &QMenu::triggered, this, &ZenMainWindow::windowsTriggered);
    connect(windowMenu, &QMenu::aboutToShow, this, &ZenMainWindow::updateWindowsMenu);

    helpMenu = bar->addMenu(QStringLiteral("&Help"));
    addEntry(helpMenu, "About", {}, aboutDialog, SLOT(show()));
    helpMenu->addSeparator();
    for (const char *e : {"&Introduction", "&Functions", "&Procedures"}) helpMenu->addAction(e);
    helpMenu->addSeparator();
    helpMenu->addAction(QStringLiteral("Check for updates..."))->setEnabled(false);
    connect(helpMenu, &QMenu::triggered, this, &ZenMainWindow::helpTriggered);
}

ZenMainWindow::~ZenMainWindow() {
    setMainWindow(nullptr);
    // 1. From now on the interpreter slots return at once.
    shutdownBegun.store(true);
    // 2. Stop a running loop, script or long operation; a plot-cursor read
    // ends with key "X", as do all later ones.
    raiseInterruptFlags();
    pgWindowsShutdown();
    // 3. The interpreter ends when it reads this.
    if (davaveConsole) davaveConsole->executeCommand(QStringLiteral("exit"));
    // 4. Wait in slices, delivering the GUI thread's queued events so that a
    // blocking variable notification completes, and interrupt again so that
    // no line queued before "exit" can start a long loop.
    davave_thread &thread = davave_thread::instance();
    QElapsedTimer waited;
    waited.start();
    // Short slices: every blocking call of the interpreter on its way out
    // (a variable notification, console text) waits for the next delivery,
    // and a slice of 100 ms made a few of them take a noticeable part of a
    // second. Only the calls are delivered: the windows that are going
    // need no more paints (a volume view painted now, with its OpenGL
    // context gone, would crash).
    while (!thread.wait(10)) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        raiseInterruptFlags();
        if (waited.elapsed() > shutdownLimitMs) {
            // The interpreter is stuck in a statement that polls no flag:
            // keep the settings and end the process without running the
            // static destructors, which the interpreter still uses.
            std::fprintf(stderr, "zizuziv: the interpreter did not stop; ending anyway\n");
            settings.save();
            std::fflush(nullptr);
            std::_Exit(0);
        }
    }
    setCurrentBufferProvider({}); // the interpreter has ended
    delete scriptEditor;
    scriptEditor = nullptr;
    delete combineDialog;
    combineDialog = nullptr;
    davaveConsole = nullptr;
    if (zenMainWindow == this) zenMainWindow = nullptr;
}

int ZenMainWindow::getCurrentBufferIndex() const { return mainView->getCurrentBufferIndex(); }

ZenBaseBuffer *ZenMainWindow::getCurrentBuffer() const { return mainView->getCurrentBuffer(); }

void ZenMainWindow::arrangeWidgets() {
    const int w = width(), h = height();
    const int m = menuBar()->isHidden() ? 0 : menuBar()->height();
    const int s = statusBar()->isHidden() ? 0 : statusBar()->height();
    toolBar->setGeometry(0, m, w, 60);
    mainSplitter->setGeometry(0, m + 60, w, h - m - s - 60);
    // The splitter gives a larger window's height to the view alone (the
    // panel was hidden when the splitter was first laid out): the panel's
    // share is set here, only when the height changed since it was last
    // set (a splitter handle the user moved stays where it is while the
    // window keeps its size; the first share follows the panel's
    // appearance).
    if (cubeSpectrum->isVisible() && spectrumShareHeight >= 0 &&
        h - m - s - 60 != spectrumShareHeight)
        giveSpectrumPanelItsShare();
}

void ZenMainWindow::resizeEvent(QResizeEvent *event) {
    if (isMaximized()) {
        settings.maximized = true;
    } else {
        settings.xorigin = x();
        settings.yorigin = y();
        settings.width = width();
        settings.height = height();
        settings.maximized = false;
    }
    QMainWindow::resizeEvent(event);
    arrangeWidgets();
}

void ZenMainWindow::closeEvent(QCloseEvent *event) {
    if (scriptEditor && scriptEditor->isVisible() && !scriptEditor->close()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
    event->accept();
    // Another top-level window (a plot window, the game, a dialog without
    // parent) would keep the event loop running; it ends here. Without a
    // running loop (the window built by a test) there is nothing to end.
    if (thread()->loopLevel() > 0) QCoreApplication::quit();
}

bool ZenMainWindow::event(QEvent *event) {
    const bool handled = QMainWindow::event(event);
    // The menu and status bars get their final heights when the window's
    // layout runs (at the first show, or when they change).
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show) arrangeWidgets();
    return handled;
}

void ZenMainWindow::dragEnterEvent(QDragEnterEvent *event) {
    if (event->mimeData()->hasFormat(QStringLiteral("text/uri-list")))
        event->acceptProposedAction();
    else
        event->ignore();
}

void ZenMainWindow::keyPressEvent(QKeyEvent *event) { QMainWindow::keyPressEvent(event); }

QString ZenMainWindow::bufferCaption(int index, bool withPrefix) const {
    QString caption = withPrefix ? QStringLiteral("Zizuziv - ") : QString();
    DataReadLocker lock(&dataLock());
    if (index < 0 || index >= variableSlotCount()) return caption;
    caption += QString::fromStdString(variableName(index));
    const conValue &v = peekVariableRow(index);
    QString fileName;
    if (v.type == typeFits && v.fvalue) {
        fileName = QString::fromStdString(v.fvalue->fileName);
    } else if (v.type == typeTxArr && v.txarrvalue && v.txarrvalue->size() > 0) {
        const davaveType *first = v.txarrvalue->at(0);
        if (first && first->type == typeFits && first->fvalue)
            fileName = QString::fromStdString(first->fvalue->fileName);
    }
    if (!fileName.isEmpty()) caption += QStringLiteral(" [") + fileName + QStringLiteral("]");
    return caption;
}

// ---- Adapting to the current buffer ---------------------------------------------

void ZenMainWindow::applyBufferOptions() {
    ZenBaseBuffer *b = getCurrentBuffer();
    if (!b) return;
    const ToolbarOptions o = b->updateToolbarOptions();
    imredMenu->setEnabled(o.option[13]);
    colourmapMenu->setEnabled(o.option[15]);
    scaleMenu->setEnabled(o.option[16]);
    zoomMenu->setEnabled(o.option[17]);
    toolBar->enableArithmeticButtons(o.option[14]);
    viewingTools->setVisible(!o.option[2]);
    viewingTools->showCutsPlot(!o.option[3]);
    mainView->getWedge()->setVisible(!o.option[1]);
    if (o.option[4]) {
        cubeSpectrum->hide();
    } else {
        const bool appearing = cubeSpectrum->isHidden();
        cubeSpectrum->enableControls(o.option[5]);
        cubeSpectrum->show();
        // After the buffer's first fit zoom, which counts on the panel
        // not being laid out yet (ZenSingleBuffer::fitZoom).
        if (appearing) QTimer::singleShot(0, this, &ZenMainWindow::giveSpectrumPanelItsShare);
    }
    updateToolbar();
    // The image display dialog shows the brightness and contrast of the
    // buffer it acts on, so that a step of its controls starts from what
    // the image shows (the buffer takes back an equal value unchanged).
    if (b->getBrightness() >= 0 && b->getBrightness() <= 999 && b->getContrast() >= 0 &&
        b->getContrast() <= 999) {
        imageDisplay->brightnessBox->setValue(b->getBrightness());
        imageDisplay->contrastBox->setValue(b->getContrast());
    }
    if (QAction *a = b->getColourmapAction()) a->setChecked(true);
    setWindowTitle(o.caption);
    arrangeWidgets();
    // The tools show the buffer that is current now; a buffer without an
    // image (a table, a list without a shown element) clears them.
    if (ZenViewingTools::currentDataBuffer())
        viewingTools->refreshViews();
    else
        viewingTools->clearViews();
}

int ZenMainWindow::spectrumPanelShare() const {
    // A quarter of the splitter's height, at least the panel's minimum: in
    // a large window the spectrum's axes have room to be read (at the
    // default 800 x 500 the panel has its minimum).
    const int total = mainSplitter->height() - 2 * mainSplitter->handleWidth();
    return std::max(cubeSpectrum->minimumHeight(), total / 4);
}

void ZenMainWindow::giveSpectrumPanelItsShare() {
    // The console keeps its height, the view takes the rest.
    if (!cubeSpectrum->isVisible()) return;
    QList<int> sizes = mainSplitter->sizes();
    if (sizes.size() != 3) return;
    const int total = mainSplitter->height() - 2 * mainSplitter->handleWidth();
    const int console = sizes[2];
    const int panel = spectrumPanelShare();
    const int view = total - panel - console;
    if (view < 50) return; // too low a window: the splitter's own share stands
    mainSplitter->setSizes({view, panel, console});
    spectrumShareHeight = mainSplitter->height();
}

void ZenMainWindow::updateToolbar() {
    ZenBaseBuffer *d = currentDataBuffer ? currentDataBuffer : mainView->getBuffer(getCurrentBufferIndex());
    if (!d) return;
    ZenBaseBuffer *b = getCurrentBuffer();
    if (!b) b = d;
    // The zoom of the view shown, the limits of the data buffer, and the
    // limit fields enabled for a single buffer or a linked list buffer,
    // their palette telling the two kinds apart.
    toolBar->setZoomText(b->viewMode == 4 || b->viewMode == 1 ? b->getZoomFactor3D() : b->getZoomFactor());
    toolBar->showImageLimits(d);
    toolBar->showSpecYLimits(d);
    auto *m = qobject_cast<ZenMultiBuffer *>(b);
    const bool on = !m || m->linked;
    toolBar->enableSpecLimits(on);
    toolBar->enableImageLimits(on);
    QPalette palette = toolBar->palette();
    if (m) palette.setColor(QPalette::Base, QColor(255, 255, 220));
    toolBar->setLimitsPalette(palette);
    toolBar->enableSpecPhysicalLimits(d->getToolbarOptions().option[6]);
    toolBar->adaptToCurrentBuffer();
}

void ZenMainWindow::DisplayFITSHeader() {
    ZenBaseBuffer *b = getCurrentBuffer();
    if (auto *m = qobject_cast<ZenMultiBuffer *>(b)) b = m->selectedChild;
    if (!b) return;
    davaveType *v = b->getValue();
    if (v && v->type == typeFits && v->fvalue) headerView->showHeader(v->fvalue);
}

// ---- Panels ------------------------------------------------------------------------

void ZenMainWindow::updateCursorInfo(int x, int y, int cx, int cy, bool repaintOverview) {
    if (viewingTools->isVisible()) {
        viewingTools->magnifier->setCenter(cx, cy);
        viewingTools->updatePositionInfo(x, y);
        if (repaintOverview) viewingTools->overview->update();
    }
    if (cubeSpectrum->isVisible() && currentDataBuffer) cubeSpectrum->setPosition(x, y);
    fit2D->setPosition(cx, cy, x, y);
}

void ZenMainWindow::setMagnifierCenter(int cx, int cy) { viewingTools->magnifier->setCenter(cx, cy); }

void ZenMainWindow::updateTotalView() {
    if (!mainView->hasGrid()) viewingTools->overview->update();
}

void ZenMainWindow::refreshCubeSpectrumViewer() { cubeSpectrum->viewer->refreshDisplays(); }

void ZenMainWindow::refreshViewingTools() { viewingTools->refreshViews(); }

void ZenMainWindow::updateWedge() { mainView->updateWedge(); }

bool ZenMainWindow::isHeaderViewVisible() const { return headerView->isVisible(); }

void ZenMainWindow::checkScalingAction(int index) {
    const QList<QAction *> actions = scalingGroup->actions();
    for (int i = 0; i < actions.size(); ++i) actions[i]->setChecked(i == index);
}

// ---- Interpreter signals -------------------------------------------------------------

namespace {

bool displayableType(nodeEnum type) {
    return type == typeFits || type == typeStrarr || type == typeTxArr;
}

} // namespace

void ZenMainWindow::davaveVar(int index) {
    if (shutdownBegun.load()) return;
    debugOutput("---------- davaveVar() ----------\n");
    DataReadLocker lock(&dataLock());
    const bool inRange = index >= 0 && index < variableSlotCount();
    if (!inRange || !displayableType(peekVariableRow(index).type)) {
        // The variable no longer holds anything to show.
        if (mainView->hasBuffer(index)) {
            if (index == mainView->getCurrentBufferIndex()) {
                int lowest = -1;
                for (int i = 0; i < variableSlotCount() && lowest < 0; ++i)
                    if (!variableName(i).empty() && displayableType(peekVariableRow(i).type))
                        lowest = i;
                lock.unlock();
                if (lowest >= 0 && mainView->hasBuffer(lowest)) {
                    mainView->setCurrentBuffer(lowest);
                    mainView->getBuffer(lowest)->activateBuffer();
                    applyBufferOptions();
                }
            }
            mainView->deleteBuffer(index);
        }
        keepDisplaySettings.store(1);
        return;
    }
    const txString name = variableName(index);
    releaseBufferName(QString::fromStdString(name));
    if (name.empty() || name.back() == '_') {
        keepDisplaySettings.store(1);
        return;
    }
    const bool quiet = name.front() == '_' ||
                       (name.size() >= 13 && name.compare(name.size() - 13, 13, "_standardstar") == 0);
    auto *copy = new davaveType(peekVariableRow(index));
    spectrumPanelWasVisible = cubeSpectrum->isVisible();
    ZenBaseBuffer *buffer = mainView->hasBuffer(index) ? mainView->updateBuffer(index, copy)
                                                        : mainView->createBuffer(index, copy);
    if (!buffer) {
        delete copy;
    } else {
        const QString shown = QString::fromStdString(name);
        if (auto *m = qobject_cast<ZenMultiBuffer *>(buffer)) m->shownName = shown;
        mainView->setCurrentBuffer(index);
        if (quiet) {
            mainView->relayout();
        } else {
            lock.unlock();
            buffer->activateBuffer();
            applyBufferOptions();
            if (!keepDisplaySettings.load()) {
                // Freshly read data starts at the preferences' initial zoom.
                toolBar->zoomCombo->setEditText(prefDialog->getInitialZoom());
                int mode = 0;
                const double factor = toolBar->getZoomFromCombo(&mode);
                buffer->fitZoom(factor, mode);
            }
            buffer->updateScaling();
            mainView->relayout();
        }
    }
    keepDisplaySettings.store(1);
}

void ZenMainWindow::davaveProgress(int value, const QString &text) {
    if (shutdownBegun.load()) return;
    if (value < 0) {
        progressBar->setRange(0, -value);
        progressBar->setValue(0);
    } else if (value == 0) {
        progressBar->reset();
        statusBar()->showMessage(text);
        restoreWaitCursor();
    } else if (value < progressBar->maximum()) {
        if (!busy) {
            busy = true;
            if (!waitCursorSet) {
                QApplication::setOverrideCursor(Qt::WaitCursor);
                waitCursorSet = true;
            }
            headerAction->setEnabled(false);
        }
        progressBar->setValue(value);
        statusBar()->showMessage(text);
    } else {
        busy = false;
        restoreWaitCursor();
        headerAction->setEnabled(true);
        progressBar->reset();
        statusBar()->clearMessage();
    }
}

void ZenMainWindow::showCommandState() {
    int size = 0, taken = 0;
    QString line;
    {
        QMutexLocker lock(&commandQueueMutex());
        size = commandQueue().size();
        taken = commandsTaken();
        if (taken > 0 && taken <= size) line = commandQueue().at(taken - 1);
    }
    // The reader waits on the queue with every line taken: idle. So it is
    // too without an interpreter thread, or once it has ended.
    const bool idle = queueReaderIdleIndex.load() == size ||
                      !davave_thread::instance().isRunning() || shutdownBegun.load();
    if (idle || taken != commandTaken) {
        commandTaken = idle ? -1 : taken;
        commandClock.start();
        if (commandLabel->isVisible()) commandLabel->hide();
        if (davaveConsole) davaveConsole->showQueueState(false, 0);
        return;
    }
    // Short commands pass without a sign.
    const qint64 ms = commandClock.elapsed();
    if (ms < 500) return;
    const QString shown =
        commandLabel->fontMetrics().elidedText(line.simplified(), Qt::ElideRight, 300);
    commandLabel->setText(QStringLiteral("Running for %1 s: %2").arg(ms / 1000).arg(shown));
    commandLabel->setToolTip(line);
    if (!commandLabel->isVisible()) commandLabel->show();
    if (davaveConsole) davaveConsole->showQueueState(true, size - taken);
}

void ZenMainWindow::restoreWaitCursor() {
    if (!waitCursorSet) return;
    QApplication::restoreOverrideCursor();
    waitCursorSet = false;
}

void ZenMainWindow::davaveHelp(const QString &topic) {
    if (shutdownBegun.load()) return;
    const helpPageLookup page = lookUpHelpPage(topic);
    if (page.address.isEmpty()) {
        tx_output("%s\n", page.missing.toLocal8Bit().constData());
        return;
    }
    if (QDesktopServices::openUrl(page.address)) return;
    // The desktop has no program for the page (no xdg-open, for one): a
    // local page is shown in the program's own help window, and the
    // console says once where the pages are.
    static bool told = false;
    if (!page.address.isLocalFile()) {
        tx_output("no program here opens web pages: the help is at %s\n",
                  page.address.toString().toLocal8Bit().constData());
        return;
    }
    if (!told) {
        told = true;
        tx_output("help pages: %s (no program opens them here, so the help window shows them)\n",
                  QFileInfo(page.address.toLocalFile()).absolutePath().toLocal8Bit().constData());
    }
    sharedHelpWindow(this)->showPage(page.address);
}

void ZenMainWindow::helpTriggered(QAction *action) {
    if (!action || !davaveConsole) return;
    QString entry = action->text();
    entry.remove(QLatin1Char('&'));
    entry.remove(QLatin1String("..."));
    if (entry == QLatin1String("Check for updates") || entry == QLatin1String("About")) return;
    if (entry == QLatin1String("Introduction"))
        davaveConsole->executeCommand(QStringLiteral("help"));
    else
        davaveConsole->executeCommand(QStringLiteral("help ") + entry.toLower());
}

void ZenMainWindow::davaveInterrupt() {
    operationInterruptFlag.store(1);
    breakFlag.store(1);
    tx_output("Interrupt Encountered\n");
    restoreWaitCursor();
    busy = false;
    headerAction->setEnabled(true);
    progressBar->reset();
    statusBar()->clearMessage();
}

void ZenMainWindow::davaveChangeDirectory() {
    const QString dir = QFileDialog::getExistingDirectory(this, QStringLiteral("Select working directory"),
                                                          settings.openpath, QFileDialog::ShowDirsOnly);
    if (dir.isEmpty() || !davaveConsole) return;
    const QString literal = davaveStringLiteral(dir);
    if (literal.isNull()) return;
    davaveConsole->executeCommand(QStringLiteral("cd ") + literal);
    settings.openpath = dir;
}

void ZenMainWindow::davaveExecuteScript() {
    scriptEditor->show();
    scriptEditor->open();
}

// ---- Command-line files ------------------------------------------------------------

void loadCommandLineFile(const QString &argument, int number) {
    if (!davaveConsole) return;
    QString arg = argument;
    arg.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QString bufferName = QStringLiteral("buffer") + QString::number(number);
    QString file = arg;
    if (arg.endsWith(QLatin1Char(']')) && arg.lastIndexOf(QLatin1Char('[')) >= 0) {
        const int i = arg.lastIndexOf(QLatin1Char('['));
        const QString selector = arg.mid(i + 1, arg.size() - i - 2);
        file = arg.left(i);
        const QString literal = davaveStringLiteral(file);
        if (selector == QLatin1String("*")) {
            if (!literal.isNull())
                davaveConsole->executeCommand(bufferName + QStringLiteral(" = readfitsall(") + literal +
                                              QStringLiteral(")"));
        } else {
            bool number = false;
            const int extension = selector.toInt(&number); // no number gives 0
            if (number && extension == 0) {
                // "[0]", as CFITSIO and ds9 write it, is the primary HDU.
                if (!literal.isNull())
                    davaveConsole->executeCommand(bufferName + QStringLiteral(" = readfits(") +
                                                  literal + QStringLiteral(")"));
            } else if (extension >= 0 && !literal.isNull())
                davaveConsole->executeCommand(bufferName + QStringLiteral(" = readfitsextension(") +
                                              literal + QStringLiteral(", ") +
                                              QString::number(extension) + QStringLiteral(")"));
        }
    } else if (holdsExtensions(arg)) {
        txFitsExtensionDialog dialog(nullptr, arg, number > 1);
        dialog.exec();
    } else {
        const QString literal = davaveStringLiteral(arg);
        if (!literal.isNull())
            davaveConsole->executeCommand(bufferName + QStringLiteral(" = readfits(") + literal +
                                          QStringLiteral(")"));
    }
    settings.openpath = QFileInfo(file).absoluteDir().absolutePath().replace(QLatin1Char('\\'),
                                                                             QLatin1Char('/'));
}
