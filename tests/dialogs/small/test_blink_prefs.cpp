// The blink dialog behind "Blink buffers..." and the preferences dialog.
#include <QComboBox>
#include "test_dir.h"
#include <QFontInfo>
#include <QFileDialog>
#include <QFontComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>

#include "BlinkDialog.h"
#include "ZenPrefDialog.h"
#include "ZenSettings.h"
#include "buffer_lookup.h"
#include "gui_harness.h"
#include "qtdavave.h"
#include "small_helpers.h"

namespace {

struct BlinkRun {
    QStringList listed;
    QString stepText;
};

// Opens "Blink buffers..." and lets `act` work on the dialog before it
// presses the button it returns.
BlinkRun blink(ZenMainWindow *w, std::function<QPushButton *(BlinkDialog *)> act) {
    BlinkRun run;
    gui::onNextModalOf<BlinkDialog>([&run, act](BlinkDialog *d) {
        for (int i = 0; i < d->bufferList->count(); ++i) {
            QListWidgetItem *item = d->bufferList->item(i);
            run.listed << item->text() + (item->checkState() == Qt::Checked ? "+" : "-");
        }
        QPushButton *button = act(d);
        run.stepText = d->timeStepBox->text();
        QTest::mouseClick(button, Qt::LeftButton);
    });
    emit w->bufferMenu->aboutToShow();
    QAction *entry = small::entry(w->bufferMenu, QStringLiteral("Blink buffers..."));
    EXPECT_NE(entry, nullptr);
    if (entry) emit w->bufferMenu->triggered(entry);
    return run;
}

void check(BlinkDialog *d, const QString &name, bool on) {
    for (int i = 0; i < d->bufferList->count(); ++i)
        if (d->bufferList->item(i)->text() == name)
            d->bufferList->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

// The chooser's family without a foundry suffix.
QString family(ZenPrefDialog *d) {
    QString t = d->fontList->currentText();
    const int b = t.indexOf(" [");
    return b > 0 ? t.left(b) : t;
}

} // namespace

TEST(Blink, ListsArraysAndStartsWithTwoOrMoreChecked) {
    gui::windowHarness h;
    ZenMainWindow *w = h.window;
    for (const char *line : {"a = fits(2, 2)", "s = [\"x\", \"y\"]", "b = fits(3, 3)",
                             "l = list(a, b)", "c = fits(4, 4)"})
        ASSERT_TRUE(h.run(line)) << line;

    // Layout and the default time step; "Cancel" starts nothing.
    BlinkRun run = blink(w, [](BlinkDialog *d) {
        EXPECT_EQ(d->bufferList->geometry(), QRect(10, 10, 400, 300));
        EXPECT_EQ(d->okButton->geometry(), QRect(230, 360, 100, 30));
        EXPECT_EQ(d->cancelButton->geometry(), QRect(90, 360, 100, 30));
        EXPECT_EQ(d->timeStepBox->geometry(), QRect(320, 320, 90, 30));
        // Fitted to the children, with their 10-pixel margin on every side.
        EXPECT_EQ(d->size(), QSize(420, 400));
        small::saveArtifact(d, QStringLiteral("blink-dialog.png"));
        return d->cancelButton;
    });
    // Arrays only (the start-up buffer1 among them), in variable-table
    // order, all checked.
    QStringList arrays{"buffer1", "a", "b", "c"};
    std::sort(arrays.begin(), arrays.end(), [](const QString &x, const QString &y) {
        return gui::variableIndex(x.toLatin1().constData()) < gui::variableIndex(y.toLatin1().constData());
    });
    QStringList allChecked;
    for (const QString &n : arrays) allChecked << n + "+";
    EXPECT_EQ(run.listed, allChecked);
    EXPECT_EQ(run.stepText, "200ms");
    EXPECT_FALSE(w->blinkTimer->isActive());

    // Two left checked: they blink at the chosen step.
    run = blink(w, [](BlinkDialog *d) {
        check(d, "b", false);
        check(d, "buffer1", false);
        d->timeStepBox->setValue(300);
        return d->okButton;
    });
    EXPECT_TRUE(w->blinkTimer->isActive());
    EXPECT_EQ(w->blinkTimer->interval(), 300);
    QStringList two = arrays;
    two.removeAll("b");
    two.removeAll("buffer1");
    EXPECT_EQ(w->blinkNames, two);
    // The entry now stops it.
    emit w->bufferMenu->aboutToShow();
    QAction *stop = small::entry(w->bufferMenu, QStringLiteral("Stop blinking"));
    ASSERT_NE(stop, nullptr);
    emit w->bufferMenu->triggered(stop);
    EXPECT_FALSE(w->blinkTimer->isActive());

    // The list is rebuilt (all checked again); the step is kept; 0 reads
    // "fastest" and blinks with a zero interval.
    run = blink(w, [](BlinkDialog *d) {
        EXPECT_EQ(d->timeStepBox->value(), 300);
        QTest::mouseClick(d->findChildren<QPushButton *>().at(1), Qt::LeftButton); // "Deselect All"
        QTest::mouseClick(d->findChildren<QPushButton *>().at(0), Qt::LeftButton); // "Select All"
        d->timeStepBox->setValue(0);
        return d->okButton;
    });
    EXPECT_EQ(run.listed, allChecked);
    EXPECT_EQ(run.stepText, "fastest");
    EXPECT_TRUE(w->blinkTimer->isActive());
    EXPECT_EQ(w->blinkTimer->interval(), 0);
    EXPECT_EQ(w->blinkNames, arrays);
    w->blinkTimer->stop();

    // "Deselect All", or one left: no blinking.
    for (int left = 0; left < 2; ++left) {
        blink(w, [left](BlinkDialog *d) {
            for (QPushButton *p : d->findChildren<QPushButton *>())
                if (p->text() == "Deselect All") QTest::mouseClick(p, Qt::LeftButton);
            if (left) check(d, "c", true);
            return d->okButton;
        });
        EXPECT_FALSE(w->blinkTimer->isActive()) << left;
        EXPECT_EQ(w->blinkNames.size(), left);
    }
}

TEST(Preferences, ShowsTheStoreAndStoresOnlyOnOk) {
    gui::windowHarness h;
    ZenMainWindow *w = h.window;
    ZenPrefDialog *d = w->prefDialog;
    const QString startPath = settings.helppath;
    QWidget *console = h.console()->outputArea();
    ASSERT_NE(console, nullptr);
    const QString consoleStyle = console->styleSheet();

    // An empty store: what the dialog shows.
    EXPECT_EQ(d->limitsList->currentText(), "minmax");
    EXPECT_EQ(d->zoomList->currentText(), "Fit window");
    EXPECT_EQ(d->getInitialZoom(), "Fit window");
    EXPECT_EQ(d->toolsList->currentText(), "In Dock");
    EXPECT_EQ(d->consoleList->currentText(), "In Dock");
    EXPECT_EQ(d->sizeBox->value(), 12);
    EXPECT_FALSE(d->fontList->currentText().isEmpty());
    EXPECT_EQ(d->docuEdit->text(), startPath);
    EXPECT_FALSE(d->helpButton->isEnabled());
    EXPECT_TRUE(d->okButton->isDefault());
    EXPECT_EQ(d->tabs->count(), 3);
    EXPECT_EQ(d->tabs->tabText(0), "Image Display");
    EXPECT_EQ(d->tabs->tabText(2), "Paths");
    EXPECT_FALSE(d->limitsList->isEditable());
    EXPECT_EQ(d->sampleLabel->text(), "DAVAVE> Sample text");
    EXPECT_EQ(d->sampleLabel->styleSheet(),
              "font-family: " + family(d) + "; font-size: 12pt");
    // The sample shows the chosen family.
    d->sampleLabel->ensurePolished();
    EXPECT_EQ(d->sampleLabel->font().family(), family(d));

    // Changing the size restyles only the sample; "Set Default", a folder
    // from "...", then "Cancel": only the picked folder stays.
    QDir().mkpath(zz::qTestPath("acc/prefs/docs"));
    gui::onNextModalOf<ZenPrefDialog>([&](ZenPrefDialog *p) {
        p->tabs->setCurrentIndex(1);
        small::saveArtifact(p, QStringLiteral("preferences-appearance.png"));
        p->sizeBox->setValue(15);
        EXPECT_TRUE(p->sampleLabel->styleSheet().endsWith("; font-size: 15pt"));
        EXPECT_EQ(console->styleSheet(), consoleStyle);
        QTest::mouseClick(p->setDefaultButton, Qt::LeftButton);
        EXPECT_EQ(p->docuEdit->text(), defaultHelpPath());
        gui::onNextModalOf<QFileDialog>([](QFileDialog *f) {
            f->setDirectory(zz::qInTestDir("{tmp}/acc/prefs/docs"));
            f->selectFile(zz::qInTestDir("{tmp}/acc/prefs/docs"));
            static_cast<QDialog *>(f)->accept();
        });
        QTest::mouseClick(p->browseButton, Qt::LeftButton);
        EXPECT_EQ(p->docuEdit->text(), zz::qInTestDir("{tmp}/acc/prefs/docs"));
        QTest::mouseClick(p->cancelButton, Qt::LeftButton);
    });
    small::entry(small::menu(w, QStringLiteral("&Options")), QStringLiteral("Preferences..."))->trigger();
    EXPECT_EQ(settings.helppath, zz::qInTestDir("{tmp}/acc/prefs/docs"));
    EXPECT_EQ(settings.textsize, 12);
    // The cancelled values stay in the controls.
    EXPECT_EQ(d->sizeBox->value(), 15);

    // "Ok": every control into the settings, the path as typed, and the
    // console's font follows at once; "Hide" keeps the console visible.
    gui::onNextModalOf<ZenPrefDialog>([&](ZenPrefDialog *p) {
        p->limitsList->setCurrentIndex(3);
        p->zoomList->setCurrentIndex(1);
        p->consoleList->setCurrentIndex(0);
        p->docuEdit->setFocus();
        p->docuEdit->selectAll();
        QTest::keyClicks(p->docuEdit, zz::qInTestDir("{tmp}/acc/prefs/typed"));
        QTest::mouseClick(p->okButton, Qt::LeftButton);
    });
    small::entry(small::menu(w, QStringLiteral("&Options")), QStringLiteral("Preferences..."))->trigger();
    EXPECT_EQ(settings.defaultLimits, 3);
    EXPECT_EQ(settings.defaultZoom, 1);
    EXPECT_EQ(settings.davave, 0);
    EXPECT_EQ(settings.viewingtools, 1);
    EXPECT_EQ(settings.textsize, 15);
    EXPECT_EQ(settings.textfont, family(d));
    EXPECT_EQ(settings.helppath, zz::qInTestDir("{tmp}/acc/prefs/typed"));
    EXPECT_EQ(d->getInitialZoom(), "50%");
    EXPECT_NE(console->styleSheet(), consoleStyle);
    EXPECT_TRUE(h.console()->isVisible());
}

TEST(Preferences, ZoomOutOfRangeGivesOneHundredPercent) {
    gui::application();
    settings.defaultZoom = 9;
    ZenPrefDialog d(nullptr);
    EXPECT_EQ(d.zoomList->currentIndex(), -1);
    EXPECT_EQ(d.getInitialZoom(), "100%");
}
