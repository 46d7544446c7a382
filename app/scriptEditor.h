#pragma once
// The script editor: a window of its own with several documents, in which
// Davave scripts are written, opened, saved and handed to the interpreter.
#include <QMainWindow>
#include <QTextEdit>

class Highlighter;
class QAction;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QSignalMapper;
class QToolBar;

// One document of the editor.
class MdiChild : public QTextEdit {
    Q_OBJECT
public:
    MdiChild();

    // Names the document "script<N>.davave" from the run-wide counter.
    void initUntitled();
    bool loadFile(const QString &fileName);
    bool save();
    bool saveAs();
    bool saveFile(const QString &fileName);
    QString currentFile() const { return curFile; }
    // The file-name part of the current file.
    QString displayName() const;
    bool isUntitled() const { return untitled; }

protected:
    void closeEvent(QCloseEvent *event) override;

private slots:
    void documentWasModified();

private:
    bool confirmClose();
    void setCurrentFile(const QString &fileName);

    Highlighter *highlighter = nullptr;
    QString curFile;
    bool untitled = true;
};

// The editor window.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // The documents, in the order of their windows' creation.
    QList<MdiChild *> documents() const;
    MdiChild *activeDocument() const { return activeMdiChild(); }
    QMdiArea *area() const { return mdiArea; }
    QMenu *windowMenuOf() const { return windowMenu; }

public slots:
    void open();
    void fontchanged();

protected:
    void closeEvent(QCloseEvent *event) override;

private slots:
    void newFile();
    void save();
    void saveAs();
    void undo();
    void redo();
    void cut();
    void copy();
    void paste();
    void about();
    void runDavaveScript();
    void updateMenus();
    void updateWindowMenu();
    MdiChild *createMdiChild();
    void setActiveSubWindow(QWidget *window);

private:
    void createActions();
    void createMenus();
    void createToolBars();
    MdiChild *activeMdiChild() const;
    QMdiSubWindow *findMdiChild(const QString &canonicalPath) const;
    // Connects the document's undo and redo availability to the actions.
    void connectUndoRedo(MdiChild *child);

    QString fontFamily;
    int fontSize = 12;
    QMdiArea *mdiArea = nullptr;
    QSignalMapper *windowMapper = nullptr;
    QMenu *fileMenu = nullptr;
    QMenu *editMenu = nullptr;
    QMenu *windowMenu = nullptr;
    QMenu *helpMenu = nullptr;
    QToolBar *fileToolBar = nullptr;
    QToolBar *editToolBar = nullptr;
    QAction *newAct = nullptr;
    QAction *openAct = nullptr;
    QAction *saveAct = nullptr;
    QAction *saveAsAct = nullptr;
    QAction *exitAct = nullptr;
    QAction *undoAct = nullptr;
    QAction *redoAct = nullptr;
    QAction *cutAct = nullptr;
    QAction *copyAct = nullptr;
    QAction *pasteAct = nullptr;
    QAction *runAct = nullptr;
    QAction *closeAct = nullptr;
    QAction *closeAllAct = nullptr;
    QAction *tileAct = nullptr;
    QAction *cascadeAct = nullptr;
    QAction *nextAct = nullptr;
    QAction *previousAct = nullptr;
    QAction *separatorAct = nullptr;
    QAction *aboutAct = nullptr;
    QAction *aboutQtAct = nullptr;
};
