/*
 * Edits the program's preferences in three tabs: image display, appearance and paths. The
 * constructor fills the controls from the global settings, and accept copies them back when the
 * user presses Ok. List choices are kept as positions in the list, the font as a plain family
 * name. A sample label follows the chosen font and size through updateFontSample. The settings are
 * read only at construction, so a dialog that is kept and shown again presents its controls as
 * they were left.
 */
#include "ZenPrefDialog.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFontComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "ZenSettings.h"

namespace {

// Fills a fixed choice list whose position is the stored setting. With six entries, 0 to 5 select
// one, while 6 or -1 leaves the list blank.
QComboBox *list(QWidget *parent, const QStringList &entries, int current) {
    auto *box = new QComboBox(parent);
    box->setEditable(false);
    box->addItems(entries);
    // An index outside the list leaves no entry current.
    box->setCurrentIndex(current >= 0 && current < entries.size() ? current : -1);
    return box;
}

// The family the font chooser shows, without the foundry that it appends
// in brackets when several foundries make the family ("Nimbus Mono PS
// [urw]"): the style sheets that take the family cannot read the brackets.
QString familyOf(const QFontComboBox *chooser) {
    QString text = chooser->currentText();
    const int bracket = text.lastIndexOf(QStringLiteral(" ["));
    // "Nimbus Mono PS [urw]" has its last " [" at position 14, so the first 14 characters remain.
    // The closing bracket must end the text, and a bracket at the very start is left alone so that
    // the name cannot become empty.
    if (bracket > 0 && text.endsWith(QLatin1Char(']'))) text.truncate(bracket);
    return text;
}

} // namespace

ZenPrefDialog::ZenPrefDialog(QWidget *parent) : QDialog(parent) {
    helpButton = new QPushButton(QStringLiteral("Help"), this);
    cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    okButton = new QPushButton(QStringLiteral("Ok"), this);
    tabs = new QTabWidget(this);

    auto *display = new QWidget(tabs);
    auto *displayGrid = new QGridLayout(display);
    // The setting is an index into these entries, 1 meaning "99.9%". Inserting or reordering
    // entries changes the meaning of values already stored; the same holds for the lists below.
    limitsList = list(display,
                      {QStringLiteral("minmax"), QStringLiteral("99.9%"), QStringLiteral("99.5%"),
                       QStringLiteral("99%"), QStringLiteral("98%"), QStringLiteral("95%")},
                      settings.defaultLimits);
    zoomList = list(display,
                    {QStringLiteral("25%"), QStringLiteral("50%"), QStringLiteral("100%"),
                     QStringLiteral("200%"), QStringLiteral("400%"), QStringLiteral("Fit window")},
                    settings.defaultZoom);
    displayGrid->addWidget(new QLabel(QStringLiteral("Image scaling limits"), display), 0, 0);
    displayGrid->addWidget(limitsList, 0, 1);
    displayGrid->addWidget(new QLabel(QStringLiteral("Initial zoom"), display), 1, 0);
    displayGrid->addWidget(zoomList, 1, 1);
    tabs->addTab(display, QStringLiteral("Image Display"));

    auto *appearance = new QWidget(tabs);
    auto *appearanceGrid = new QGridLayout(appearance);
    const QStringList placements{QStringLiteral("Hide"), QStringLiteral("In Dock"),
                                 QStringLiteral("Floating")};
    toolsList = list(appearance, placements, settings.viewingtools);
    consoleList = list(appearance, placements, settings.davave);
    sizeBox = new QSpinBox(appearance);
    // No range is set, so the limits of QSpinBox, 0 to 99, apply to the font size.
    sizeBox->setValue(settings.textsize);
    fontList = new QFontComboBox(appearance);
    fontList->setCurrentFont(QFont(settings.textfont));
    sampleLabel = new QLabel(QStringLiteral("DAVAVE> Sample text"), appearance);
    appearanceGrid->addWidget(new QLabel(QStringLiteral("Viewing Tools"), appearance), 0, 0);
    appearanceGrid->addWidget(toolsList, 0, 1);
    appearanceGrid->addWidget(new QLabel(QStringLiteral("Davave Console"), appearance), 1, 0);
    appearanceGrid->addWidget(consoleList, 1, 1);
    appearanceGrid->addWidget(new QLabel(QStringLiteral("Text Font"), appearance), 2, 0);
    appearanceGrid->addWidget(fontList, 2, 1);
    appearanceGrid->addWidget(sizeBox, 2, 2);
    appearanceGrid->addWidget(sampleLabel, 3, 1);
    tabs->addTab(appearance, QStringLiteral("Appearance"));

    auto *paths = new QWidget(tabs);
    auto *pathsGrid = new QGridLayout(paths);
    docuEdit = new QLineEdit(settings.helppath, paths);
    browseButton = new QPushButton(QStringLiteral("..."), paths);
    setDefaultButton = new QPushButton(QStringLiteral("Set Default"), paths);
    pathsGrid->addWidget(new QLabel(QStringLiteral("Documentation location:"), paths), 0, 0);
    pathsGrid->addWidget(setDefaultButton, 0, 1);
    pathsGrid->addWidget(docuEdit, 1, 0);
    pathsGrid->addWidget(browseButton, 1, 1);
    tabs->addTab(paths, QStringLiteral("Paths"));

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(helpButton);
    buttons->addItem(new QSpacerItem(20, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    buttons->addWidget(okButton);
    buttons->addWidget(cancelButton);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    layout->addLayout(buttons);

    for (QPushButton *b : {helpButton, okButton, cancelButton}) b->setAutoDefault(true);
    okButton->setDefault(true);
    // No slot is connected to this button.
    helpButton->setEnabled(false);
    // Each call puts its second widget directly behind its first, so the chain has to be built
    // from front to back.
    setTabOrder(helpButton, okButton);
    setTabOrder(okButton, cancelButton);
    setTabOrder(cancelButton, limitsList);
    setTabOrder(limitsList, zoomList);
    setTabOrder(zoomList, toolsList);
    setTabOrder(toolsList, consoleList);
    setTabOrder(consoleList, docuEdit);
    setTabOrder(docuEdit, browseButton);

    connect(okButton, &QPushButton::clicked, this, &ZenPrefDialog::accept);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    // activated is emitted only when the user picks an entry, not when the code sets the font.
    connect(fontList, QOverload<int>::of(&QComboBox::activated), this, &ZenPrefDialog::updateFontSample);
    connect(sizeBox, QOverload<int>::of(&QSpinBox::valueChanged), this, &ZenPrefDialog::updateFontSample);
    connect(browseButton, &QPushButton::clicked, this, &ZenPrefDialog::docuButtonClicked);
    connect(setDefaultButton, &QPushButton::clicked, this, &ZenPrefDialog::docuSearchButtonPressed);
    // The controls got their values before the connections were made, so the first sample has to
    // be requested here. The argument is ignored.
    updateFontSample(0);
}

// Reads the list, not the settings, so it reflects the choice shown in the dialog even before Ok.
// A list without a current entry gives "100%". The result can also be "Fit window", so callers
// cannot rely on a number.
QString ZenPrefDialog::getInitialZoom() const {
    const QString text = zoomList->currentText();
    return text.isEmpty() ? QStringLiteral("100%") : text;
}

// Stores the values before calling the base class, which hides the dialog and emits accepted():
// whatever reacts to that signal finds the new settings. A list still without a current entry
// stores -1.
void ZenPrefDialog::accept() {
    settings.defaultLimits = limitsList->currentIndex();
    settings.defaultZoom = zoomList->currentIndex();
    settings.viewingtools = toolsList->currentIndex();
    settings.davave = consoleList->currentIndex();
    settings.textfont = familyOf(fontList);
    settings.textsize = sizeBox->value();
    settings.helppath = docuEdit->text();
    QDialog::accept();
}

// Changes only the field; the path reaches the settings through accept.
void ZenPrefDialog::docuSearchButtonPressed() { docuEdit->setText(defaultHelpPath()); }

// Uses the same cleaned family name that accept stores, so the sample shows the font that the
// settings will get.
void ZenPrefDialog::updateFontSample(int) {
    sampleLabel->setStyleSheet(QStringLiteral("font-family: ") + familyOf(fontList) +
                               QStringLiteral("; font-size: ") + QString::number(sizeBox->value()) +
                               QStringLiteral("pt"));
}

void ZenPrefDialog::docuButtonClicked() {
    const QString folder =
        QFileDialog::getExistingDirectory(this, QString(), QString(), QFileDialog::ShowDirsOnly);
    // A cancelled folder dialog returns an empty string, and the path then stays as it was.
    if (folder.isEmpty()) return;
    docuEdit->setText(folder);
    // The chosen folder goes into the settings at once, whereas a path typed into the field waits
    // for accept.
    settings.helppath = folder;
}
