/*
 * Holds the path shared by the reduction dialogs, from reading the current array to queuing a
 * command. A subclass constructor copies the axis lengths under the data lock, builds its fields
 * with the static helpers and ends with addButtonRow, which wires Ok to the virtual accepted().
 * The override composes a line with target() or inPlaceOrNew() and hands it to queueAndClose(),
 * which passes it to the console and disposes of the dialog. The dialogs change no array
 * themselves; they send text.
 */
#include "imRedGeneric.h"

#include <QDoubleValidator>
#include <QFont>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

#include "Fits.h"
#include "ZenBaseBuffer.h"
#include "ZenMainWindow.h"
#include "bufferNames.h"
#include "dataLock.h"
#include "davaveType.h"
#include "davave_thread.h"
#include "qtdavave.h"

namespace {

// 32 x 32, black on white: the language's name in small capitals with a
// large prompt sign across it.
QPixmap familyIcon() {
    QImage image(32, 32, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        p.setPen(Qt::black);
        QFont small(QStringLiteral("Sans"));
        small.setPixelSize(8);
        small.setCapitalization(QFont::SmallCaps);
        p.setFont(small);
        p.drawText(QRect(0, 0, 32, 12), Qt::AlignCenter, QStringLiteral("Davave"));
        QPen pen(Qt::black, 3);
        p.setPen(pen);
        p.drawLine(6, 14, 24, 22);
        p.drawLine(24, 22, 6, 30);
    }
    // The inner block has ended the painter by now. Thresholding turns any grey edge pixels of the
    // text into plain black or white instead of a dither pattern.
    return QPixmap::fromImage(image.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither));
}

} // namespace

// A missing window, buffer or value, or a value of another type, gives null. The pointer refers to
// live data, so use it only while the caller's lock is held.
Fits *currentDataArray() {
    ZenBaseBuffer *b = zenMainWindow ? zenMainWindow->currentDataBuffer : nullptr;
    davaveType *v = b ? b->getValue() : nullptr;
    return v && v->type == typeFits ? v->fvalue : nullptr;
}

imRedGeneric::imRedGeneric(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    // The label is rich text, so the name is escaped to keep characters such as < or & from being
    // read as markup.
    bufferLabel = new QLabel(QStringLiteral("<b>Current buffer is:</b>  ") + currentBufferName().toHtmlEscaped());
    bufferLabel->setTextFormat(Qt::RichText);
    mainLayout = new QVBoxLayout;
    mainLayout->addWidget(bufferLabel);
    mainLayout->addSpacing(10);
    setLayout(mainLayout);
    setWindowIcon(familyIcon());
}

imRedGeneric::~imRedGeneric() = default;

// The lengths are copied out so that callers can use them after the lock is released. On false,
// naxis is left untouched, so a caller must not read it then.
bool imRedGeneric::currentArrayAxes(txint64 naxis[4]) {
    DataReadLocker lock(&dataLock());
    const Fits *a = currentDataArray();
    if (!a) return false;
    for (int i = 0; i < 4; ++i) naxis[i] = a->naxis[i];
    return true;
}

bool imRedGeneric::haveCurrentArray() {
    DataReadLocker lock(&dataLock());
    return currentDataArray() != nullptr;
}

QString imRedGeneric::currentBufferName() {
    return zenMainWindow && zenMainWindow->mainView ? currentVariableName(zenMainWindow->mainView) : QString();
}

// This hides the non-virtual QWidget::show, so a call through a QWidget or QDialog pointer skips
// the title. functionName must be set before, giving for example "Zizuziv: lucy".
void imRedGeneric::show() {
    setWindowTitle(QStringLiteral("Zizuziv: ") + functionName);
    QDialog::show();
}

void imRedGeneric::help() {
    emitHelpRequest(QStringLiteral("function_") + functionName + QStringLiteral(".html"));
}

void imRedGeneric::accepted() {}

// Call this last in a constructor: the size is computed from what the layout holds now and then
// fixed, at least 275 wide. The tab chain runs from lastField through the new-buffer button and
// Help, where present, to Cancel and Ok.
void imRedGeneric::addButtonRow(QWidget *lastField, bool withHelp, bool withNewBuffer) {
    mainLayout->addSpacing(10);
    if (withNewBuffer) {
        newBufferButton = new QRadioButton(QStringLiteral("Store result in new buffer"));
        // Without auto-exclusion the button toggles like a check box, independent of other radio
        // buttons.
        newBufferButton->setAutoExclusive(false);
        mainLayout->addWidget(newBufferButton);
    }
    okButton = new QPushButton(QStringLiteral("Ok"));
    okButton->setDefault(true);
    cancelButton = new QPushButton(QStringLiteral("Cancel"));
    helpButton = new QPushButton(QStringLiteral("Help"));
    auto *row = new QGridLayout;
    row->addWidget(helpButton, 0, 0);
    row->addWidget(cancelButton, 0, 2);
    row->addWidget(okButton, 0, 3);
    mainLayout->addLayout(row);
    if (!withHelp) helpButton->hide();

    QWidget *previous = lastField;
    const auto chain = [&previous](QWidget *next) {
        if (previous) QWidget::setTabOrder(previous, next);
        previous = next;
    };
    if (newBufferButton) chain(newBufferButton);
    if (withHelp) chain(helpButton);
    chain(cancelButton);
    chain(okButton);

    // Connections to virtual members reach the overrides, so subclasses need not reconnect Ok or
    // Cancel.
    connect(okButton, &QPushButton::clicked, this, &imRedGeneric::accepted);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(helpButton, &QPushButton::clicked, this, &imRedGeneric::help);

    setMinimumWidth(275);
    const QSize size = sizeHint().expandedTo(minimumSizeHint()).expandedTo(QSize(275, 0));
    setFixedSize(size);
}

// "0.0" and "abc" both become "0", while "1e-3" passes unchanged.
QString imRedGeneric::numberOrZero(const QString &text) {
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || value == 0) return QStringLiteral("0");
    return text;
}

bool imRedGeneric::storeInNewBuffer() const { return newBufferButton && newBufferButton->isChecked(); }

// With the button checked, each call reserves another name, so call it once per command.
QString imRedGeneric::target() const { return storeInNewBuffer() ? newBuffer() : currentBufferName(); }

QString imRedGeneric::newBuffer() { return reserveBufferName(); }

// For name rebin, buffer a and arguments ", 10, 20" this gives "b = rebin(a, 10, 20)" with a
// reserved name b, or "rebin a, 10, 20" in place.
QString imRedGeneric::inPlaceOrNew(const QString &name, const QString &arguments) const {
    const QString cur = currentBufferName();
    if (storeInNewBuffer())
        return newBuffer() + QStringLiteral(" = ") + name + QLatin1Char('(') + cur + arguments + QLatin1Char(')');
    return name + QLatin1Char(' ') + cur + arguments;
}

void imRedGeneric::execute(const QString &line) {
    // Without a console the line is dropped, and queueAndClose still closes the dialog.
    if (davaveConsole) davaveConsole->executeCommand(line);
}

// This runs inside the click handler of one of the dialog's own buttons, so an immediate delete
// would destroy the sender during its signal.
void imRedGeneric::finish() {
    hide();
    deleteLater();
}

void imRedGeneric::queueAndClose(const QString &line) {
    execute(line);
    finish();
}

QString imRedGeneric::textOr(const QString &text, const char *empty) {
    return text.isEmpty() ? QString::fromLatin1(empty) : text;
}

double imRedGeneric::textValue(const QString &text) {
    bool ok = false;
    const double v = text.toDouble(&ok);
    return ok ? v : 0.0;
}

QLabel *imRedGeneric::addRow(QGridLayout *grid, const char *label, QWidget *field) {
    // An empty grid already reports one row, so the cells of row 0 tell an empty grid from one
    // with a single row.
    const int row = grid->rowCount() == 1 && !grid->itemAtPosition(0, 0) && !grid->itemAtPosition(0, 1)
                        ? 0
                        : grid->rowCount();
    auto *l = new QLabel(QString::fromLatin1(label));
    grid->addWidget(l, row, 0);
    if (field) grid->addWidget(field, row, 1);
    return l;
}

QLabel *imRedGeneric::addRow(QGridLayout *grid, const char *label, QWidget *first, QWidget *second) {
    QLabel *l = addRow(grid, label, nullptr);
    auto *box = new QHBoxLayout;
    box->addWidget(first);
    box->addWidget(second);
    // The call above has just added the label's row, so it is the last one.
    grid->addLayout(box, grid->rowCount() - 1, 1);
    return l;
}

QLineEdit *imRedGeneric::realEdit(const char *text) {
    auto *e = new QLineEdit(QString::fromLatin1(text));
    e->setValidator(new QDoubleValidator(e));
    return e;
}

QLineEdit *imRedGeneric::integerEdit(const char *text) {
    auto *e = new QLineEdit(QString::fromLatin1(text));
    e->setValidator(new QIntValidator(e));
    return e;
}

// The value is clamped in 64 bits before it is narrowed, so 50000 in 1 to 32000 gives 32000. The
// range comes first because a new spin box stops at 99 and would cut a larger value.
QSpinBox *imRedGeneric::spinBox(txint64 minimum, txint64 maximum, txint64 value) {
    auto *s = new QSpinBox;
    s->setRange(int(minimum), int(maximum));
    s->setValue(int(std::min(std::max(value, minimum), maximum)));
    return s;
}

QString imRedGeneric::spinText(const QSpinBox *spin) { return QString::number(spin->value()); }
