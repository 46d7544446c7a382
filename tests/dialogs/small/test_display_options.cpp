// The image display and plot options dialogs as the user drives them from
// the "&Options" menu.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>

#include <algorithm>

#include "ImageDisplay.h"
#include "PlotOptionsDialog.h"
#include "ZenCubeSpectrum.h"
#include "ZenCutsPlot.h"
#include "ZenMainView.h"
#include "ZenSingleBuffer.h"
#include "ZenViewingTools.h"
#include "buffer_lookup.h"
#include "gui_harness.h"
#include "small_helpers.h"

namespace {

// Replaces the text of a spin box or line edit as typed, then Return.
void typeInto(QWidget *field, const QString &text) {
    field->setFocus();
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
}

QLineEdit *editOf(QSpinBox *box) { return box->findChild<QLineEdit *>(); }

} // namespace

TEST(ImageDisplayDialog, BrightnessContrastAndTheIgnoreValue) {
    gui::windowHarness h;
    ZenMainWindow *w = h.window;
    ASSERT_TRUE(h.run("img = fits(16, 16)"));
    ZenSingleBuffer *b = gui::singleBuffer(h, "img");
    ASSERT_NE(b, nullptr);
    ImageDisplay *d = w->imageDisplay;
    EXPECT_FALSE(d->isVisible());
    small::entry(small::menu(w, QStringLiteral("&Options")), QStringLiteral("Image Display..."))->trigger();
    ASSERT_TRUE(d->isVisible());
    EXPECT_EQ(d->windowTitle(), "Zizuziv - Image Display");
    // The current buffer's brightness and contrast.
    EXPECT_EQ(d->brightnessSlider->value(), 500);
    EXPECT_EQ(d->contrastSlider->value(), 500);
    EXPECT_EQ(d->contrastBox->value(), 500);
    EXPECT_EQ(d->ignoreBox->text(), "Ignore value of:");
    EXPECT_TRUE(d->ignoreBox->isChecked());
    EXPECT_EQ(d->ignoreValueEdit->text(), "-1e10");
    small::saveArtifact(d, QStringLiteral("image-display.png"));

    // Typed 750: the slider follows and the current buffer takes it.
    typeInto(d->brightnessBox, QStringLiteral("750"));
    EXPECT_EQ(d->brightnessBox->value(), 750);
    EXPECT_EQ(d->brightnessSlider->value(), 750);
    EXPECT_EQ(b->getBrightness(), 750);
    // The slider moves the spin box and the buffer's contrast.
    d->contrastSlider->setFocus();
    QTest::keyClick(d->contrastSlider, Qt::Key_Right);
    EXPECT_EQ(d->contrastBox->value(), 501);
    EXPECT_EQ(b->getContrast(), 501);
    // Out of range: the spin boxes keep to 0 to 999.
    typeInto(d->contrastBox, QStringLiteral("1500"));
    EXPECT_LE(d->contrastBox->value(), 999);
    EXPECT_EQ(editOf(d->contrastBox)->text().toInt(), d->contrastBox->value());
    // The buffer's own change reaches the dialog.
    b->setBrightness(321, false);
    EXPECT_EQ(d->brightnessBox->value(), 321);
    EXPECT_EQ(d->brightnessSlider->value(), 321);

    // Unchecked: the value field greys out; "Close" passes false with the
    // field's number.
    QTest::mouseClick(d->ignoreBox, Qt::LeftButton);
    EXPECT_FALSE(d->ignoreValueEdit->isEnabled());
    QTest::mouseClick(d->closeButton, Qt::LeftButton);
    EXPECT_FALSE(d->isVisible());
    EXPECT_FALSE(b->ignore);
    EXPECT_DOUBLE_EQ(b->ignoreValue, -1e10);
    EXPECT_FALSE(w->cubeSpectrum->ignore);

    // A changed value left with Escape changes nothing until "Close".
    d->show();
    QTest::mouseClick(d->ignoreBox, Qt::LeftButton);
    EXPECT_TRUE(d->ignoreValueEdit->isEnabled());
    d->ignoreValueEdit->setText(QString());
    QTest::keyClicks(d->ignoreValueEdit, QStringLiteral("2.5"));
    QTest::keyClick(d, Qt::Key_Escape);
    EXPECT_FALSE(d->isVisible());
    EXPECT_FALSE(b->ignore);
    d->show();
    EXPECT_EQ(d->ignoreValueEdit->text(), "2.5");
    QTest::mouseClick(d->closeButton, Qt::LeftButton);
    EXPECT_TRUE(b->ignore);
    EXPECT_DOUBLE_EQ(b->ignoreValue, 2.5);
    // No number: 0.
    d->show();
    d->ignoreValueEdit->setText(QStringLiteral("none"));
    QTest::mouseClick(d->closeButton, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(b->ignoreValue, 0);
}

// The dialog shows the brightness and contrast of the buffer that is
// current, and a step of a control starts from that buffer's value.
TEST(ImageDisplayDialog, FollowsTheCurrentBuffer) {
    gui::windowHarness h;
    ZenMainWindow *w = h.window;
    ASSERT_TRUE(h.run("a = fits(8, 8)"));
    ASSERT_TRUE(h.run("b = fits(8, 8)"));
    ZenSingleBuffer *a = gui::singleBuffer(h, "a");
    ZenSingleBuffer *b = gui::singleBuffer(h, "b");
    ASSERT_TRUE(a && b);
    ImageDisplay *d = w->imageDisplay;
    w->mainView->makeBufferCurrent(a);
    a->setBrightnessContrast(200, 700, false);
    small::entry(small::menu(w, QStringLiteral("&Options")), QStringLiteral("Image Display..."))->trigger();
    EXPECT_EQ(d->brightnessBox->value(), 200);
    EXPECT_EQ(d->contrastSlider->value(), 700);
    // Another buffer current: its own values, and it keeps them.
    w->mainView->makeBufferCurrent(b);
    QApplication::processEvents();
    EXPECT_EQ(d->brightnessBox->value(), 500);
    EXPECT_EQ(d->contrastBox->value(), 500);
    EXPECT_EQ(b->getContrast(), 500);
    EXPECT_EQ(a->getContrast(), 700);
    // Back to the first: one step up from 700 changes only that buffer.
    w->mainView->makeBufferCurrent(a);
    QApplication::processEvents();
    EXPECT_EQ(d->contrastBox->value(), 700);
    d->contrastSlider->setFocus();
    QTest::keyClick(d->contrastSlider, Qt::Key_Right);
    EXPECT_EQ(a->getContrast(), 701);
    EXPECT_EQ(a->getBrightness(), 200);
    EXPECT_EQ(b->getContrast(), 500);
}

TEST(PlotOptions, ControlsDriveTheCutsPlotAtOnce) {
    gui::windowHarness h({}, false);
    ZenMainWindow *w = h.window;
    PlotOptionsDialog *d = w->plotOptions;
    ZenCutsPlot *cuts = w->viewingTools->cutsPlot;
    EXPECT_FALSE(d->isVisible());
    small::entry(small::menu(w, QStringLiteral("&Options")), QStringLiteral("Plot Options..."))->trigger();
    ASSERT_TRUE(d->isVisible());
    EXPECT_EQ(d->windowTitle(), "Zizuziv - Plot Options");
    EXPECT_EQ(d->styleBox->currentText(), "horizontal");
    EXPECT_EQ(d->styleBox->count(), 3);
    EXPECT_EQ(d->styleBox->itemText(2), "radial average");
    EXPECT_EQ(d->widthBox->text(), "30 Pixels");
    EXPECT_EQ(d->limitsBox->text(), "Plot limits from display");
    EXPECT_FALSE(d->limitsBox->isChecked());
    EXPECT_EQ(d->minimumSize(), d->maximumSize());
    small::saveArtifact(d, QStringLiteral("plot-options.png"));

    // Layout: labels of one size, "Width" 5 below "Style", the fields 5 to
    // their right, "Close" centred 20 below the box.
    QLabel *style = nullptr, *width = nullptr;
    for (QLabel *l : d->findChildren<QLabel *>()) {
        if (l->text() == "Style") style = l;
        if (l->text() == "Width") width = l;
    }
    ASSERT_TRUE(style && width);
    EXPECT_EQ(style->pos(), QPoint(20, 30));
    EXPECT_EQ(style->size(), width->size());
    EXPECT_EQ(width->pos(), QPoint(20, 30 + style->height() + 5));
    EXPECT_EQ(d->styleBox->geometry(),
              QRect(style->geometry().right() + 1 + 5, 30,
                    std::max(100, d->styleBox->sizeHint().width()), style->height()));
    EXPECT_EQ(d->limitsBox->geometry().left(), 20);
    EXPECT_GE(d->limitsBox->geometry().right(), d->widthBox->geometry().right());
    EXPECT_GE(d->limitsBox->width(), d->limitsBox->sizeHint().width());
    QWidget *box = d->styleBox->parentWidget();
    EXPECT_EQ(d->closeButton->geometry(),
              QRect(box->x() + box->width() / 2 - 50, box->geometry().bottom() + 1 + 20, 100, 25));

    // The style goes at once, also when chosen again.
    int sent = 0, last = -1;
    QObject::connect(d->styleBox, QOverload<int>::of(&QComboBox::activated), [&](int i) {
        ++sent;
        last = i;
    });
    d->styleBox->setFocus();
    QTest::keyClick(d->styleBox, Qt::Key_End);
    EXPECT_EQ(cuts->cutStyle, 2);
    EXPECT_EQ(d->styleBox->currentText(), "radial average");
    emit d->styleBox->activated(2);
    EXPECT_EQ(sent, 2);
    EXPECT_EQ(last, 2);
    EXPECT_EQ(cuts->cutStyle, 2);
    // Width: never above 300 (a typed 400 stops at 40), arrows step by 5.
    typeInto(d->widthBox, QStringLiteral("400"));
    EXPECT_LE(d->widthBox->value(), 300);
    EXPECT_EQ(cuts->cutWidth, d->widthBox->value());
    d->widthBox->setValue(400);
    EXPECT_EQ(cuts->cutWidth, 300);
    typeInto(d->widthBox, QStringLiteral("100"));
    QTest::keyClick(d->widthBox, Qt::Key_Up);
    EXPECT_EQ(cuts->cutWidth, 105);
    QTest::mouseClick(d->limitsBox, Qt::LeftButton);
    EXPECT_TRUE(cuts->takeLimits);

    // Closed and reopened: the values stay, nothing is sent.
    QTest::mouseClick(d->closeButton, Qt::LeftButton);
    EXPECT_FALSE(d->isVisible());
    cuts->cutWidth = 1;
    d->show();
    EXPECT_EQ(d->widthBox->value(), 105);
    EXPECT_EQ(d->styleBox->currentIndex(), 2);
    EXPECT_TRUE(d->limitsBox->isChecked());
    EXPECT_EQ(cuts->cutWidth, 1);
    QTest::keyClick(d, Qt::Key_Escape);
    EXPECT_FALSE(d->isVisible());
}
