/*
 * Lists the units of a FITS file with buttons to load them or view their headers, and turns the
 * chosen one into a read command for the console. The constructor scans the file once and closes
 * it; from then on a button carries just its unit and column numbers, and headerButtonClicked()
 * opens the file again. A column of -1 marks an image, 0 a table as a whole and 1 or more a single
 * column. Loading goes through queueAndClose(), and closing the dialog by done(0) also removes the
 * header viewer.
 */
#include "txFitsExtensionDialog.h"

#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

#include "Fits.h"
#include "ZenHeaderView.h"
#include "ZenMainWindow.h"
#include "ZenSettings.h"
#include "bufferNames.h"
#include "davaveLiteral.h"
#include "qtdavave.h"

namespace {

// FITS tables hold at most 999 columns; a larger TFIELDS is a damaged
// header and must not make the listing build buttons without end.
constexpr int maxTableColumns = 999;

// A header value without the blanks that pad FITS strings.
QString keyText(const Fits &f, const char *key) {
    txString value;
    // A missing key gives a null string; callers that must tell it from a blank value ask hasKey()
    // first.
    if (!f.getStringKey(key, value)) return QString();
    QString text = QString::fromLatin1(value.c_str());
    while (text.endsWith(QLatin1Char(' '))) text.chop(1);
    return text;
}

bool hasKey(const Fits &f, const char *key) {
    txString value;
    return f.getStringKey(key, value);
}

QLabel *centredLabel(const QString &text) {
    auto *label = new QLabel(text);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// Axis 1, then " x " and each further axis up to the axis count.
QString imageSize(const Fits &f) {
    // naxis[0] is the number of axes and the lengths start at index 1. Three axes of 100, 200 and
    // 50 give "100 x 200 x 50"; a fourth axis is not shown.
    if (f.naxis[1] == 0) return QStringLiteral("empty");
    QString text = QString::number(f.naxis[1]);
    for (int i = 2; i <= f.naxis[0] && i <= 3; ++i) text += QStringLiteral(" x ") + QString::number(f.naxis[i]);
    return text;
}

// What a table column holds, from its TFORMn and TDIMn; empty without TFORMn.
QString columnTip(const Fits &f, int column) {
    int width = 0, repeat = 0;
    char letter = 0;
    if (!f.parseTFORM(column, width, repeat, letter)) return QString();
    // Repeat 6 with letter D and a TDIM of (2,3) gives "6 columns (2,3), 8 byte doubles". A letter
    // without a case adds no type text.
    QString tip = QString::number(repeat) + QStringLiteral(" column");
    if (repeat > 1) tip += QLatin1Char('s');
    const QByteArray dim = "TDIM" + QByteArray::number(column);
    if (hasKey(f, dim.constData())) tip += QLatin1Char(' ') + keyText(f, dim.constData());
    switch (letter) {
    case 'A': tip += QStringLiteral(", ASCII string"); break;
    case 'B': tip += QStringLiteral(", B"); break;
    case 'D': tip += QStringLiteral(", 8 byte doubles"); break;
    case 'E': tip += QStringLiteral(", 4 byte floats"); break;
    case 'I': tip += QStringLiteral(", 2 byte integers"); break;
    case 'J': tip += QStringLiteral(", 4 byte integers"); break;
    case 'L': tip += QStringLiteral(", 1 byte integers"); break;
    default: break;
    }
    return tip;
}

QString kindText(int kind) {
    switch (kind) {
    case Fits::ExtNone: return QStringLiteral("UNKNOWN");
    case Fits::ExtImage: return QStringLiteral("IMAGE");
    case Fits::ExtTable: return QStringLiteral("TABLE");
    case Fits::ExtBinTable: return QStringLiteral("BINARY TABLE");
    default: return QStringLiteral("PRIMARY");
    }
}

} // namespace

QPushButton *txFitsExtensionDialog::unitButton(const QString &text, QWidget *parent, int hdu, int column,
                                               bool header) {
    auto *button = new QPushButton(text, parent);
    connect(button, &QPushButton::clicked, this, [this, hdu, column, header] {
        // The slots take int references, and the captured values are const inside the lambda, so
        // they are given local copies.
        int h = hdu, c = column;
        if (header) headerButtonClicked(h, c);
        else extensionButtonClicked(h, c);
    });
    return button;
}

txFitsExtensionDialog::txFitsExtensionDialog(QWidget *parent, const QString &name, bool toNewBuffer)
    : QDialog(parent), newBuffer(toNewBuffer), fileName(name) {
    setWindowTitle(QStringLiteral("Select FITS file extension - ") + name);
    // A separate viewer shared by the header buttons. It lives until the dialog is rejected or
    // destroyed.
    headerView = new ZenHeaderViewExt(this);
    headerView->setWindowFlags(headerView->windowFlags() | Qt::WindowStaysOnTopHint);

    auto *outer = new QScrollArea(this);
    outer->setFrameShape(QFrame::NoFrame);
    // As wide as the listing and its vertical scroll bar: it scrolls only
    // vertically.
    outer->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *container = new QWidget;
    auto *table = new QFrame(container);
    table->setFrameShape(QFrame::StyledPanel);
    auto *tableGrid = new QGridLayout(table);
    tableGrid->setHorizontalSpacing(20);
    tableGrid->setVerticalSpacing(0);
    auto *columnArea = new QScrollArea(container);
    columnArea->setFrameShape(QFrame::NoFrame);
    // Its horizontal scroll bar is placed below the listing; it is as high
    // as the extension table, whose rows its rows match, and the outer
    // area scrolls both vertically.
    columnArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    columnArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *columns = new QFrame;
    columns->setFrameShape(QFrame::StyledPanel);
    auto *columnGrid = new QGridLayout(columns);
    columnGrid->setSpacing(0);

    int headings = 0;     // column headings in the column area
    int buttonHeight = 0; // of the first column-area button of an extension
    // Expects j to be one more than the last heading, as headings simply takes over its value.
    auto addHeading = [&](int j) {
        columnGrid->addWidget(centredLabel(QStringLiteral("<b>#") + QString::number(j) + QStringLiteral("</b>")),
                              0, j - 1, Qt::AlignCenter);
        headings = j;
    };
    // Notes the height of the first button placed through here; the row heights of both grids are
    // derived from it later.
    auto placeColumnButton = [&](QPushButton *b, int row, int col) {
        columnGrid->addWidget(b, row, col);
        if (buttonHeight == 0) buttonHeight = b->sizeHint().height();
    };

    // One object serves the whole scan, and each header read replaces the last, so a unit's values
    // must be used before the next step.
    Fits f;
    if (f.openFile(QFile::encodeName(name).constData())) {
        tableGrid->addWidget(centredLabel(QStringLiteral("<b>Extension</b>")), 0, 1, Qt::AlignCenter);
        tableGrid->addWidget(centredLabel(QStringLiteral("<b>Header</b>")), 0, 2, Qt::AlignCenter);
        typeHeading = centredLabel(QStringLiteral("<b>Type</b>"));
        tableGrid->addWidget(typeHeading, 0, 3, Qt::AlignCenter);
        tableGrid->addWidget(centredLabel(QStringLiteral("<b>Size</b>")), 0, 4, Qt::AlignCenter);

        // The primary row is listed even when its header cannot be read; then parsing is skipped.
        if (f.readHeader() >= 0) f.parseHeader();
        tableGrid->addWidget(unitButton(QStringLiteral("PRIMARY"), table, 0, -1, false), 1, 1);
        tableGrid->addWidget(unitButton(QStringLiteral("..."), table, 0, -1, true), 1, 2);
        tableGrid->addWidget(centredLabel(QStringLiteral("IMAGE")), 1, 3, Qt::AlignCenter);
        tableGrid->addWidget(centredLabel(imageSize(f)), 1, 4, Qt::AlignCenter);
        // Placed directly, not through placeColumnButton, so it does not set buttonHeight.
        columnGrid->addWidget(unitButton(QStringLiteral("load"), columns, 0, -1, false), 1, 0);

        // Numbering starts at 1 after the primary unit, and the first header that cannot be read
        // ends the listing. Unit n sits in row n + 1 of both grids, below the heading and the
        // primary row.
        for (int n = 1; f.readExtensionHeader(n, true) >= 0; ++n) {
            const int row = n + 1;
            tableGrid->addWidget(new QLabel(QString::number(n)), row, 0);
            f.parseHeader();
            const int kind = f.extensionKind;
            const bool image = kind == Fits::ExtImage;
            // A unit without EXTNAME is shown by its number, such as "ext 3".
            const QString unitName = hasKey(f, "EXTNAME") ? keyText(f, "EXTNAME")
                                                          : QStringLiteral("ext ") + QString::number(n);
            // Units that are not images get column 0, which extensionButtonClicked() passes on to
            // readfitsbintable.
            tableGrid->addWidget(unitButton(unitName, table, n, image ? -1 : 0, false), row, 1);
            tableGrid->addWidget(unitButton(QStringLiteral("..."), table, n, image ? -1 : 0, true), row, 2);
            tableGrid->addWidget(centredLabel(kindText(kind)), row, 3, Qt::AlignCenter);
            QString size;
            int fields = 0;
            if (kind == Fits::ExtBinTable) {
                f.getIntKey("TFIELDS", fields);
                // Clamps to 0 to 999: -5 becomes 0 and 2000 becomes 999.
                fields = std::max(0, std::min(fields, maxTableColumns));
            }
            // An empty unit is named so whatever its kind. A binary table shows columns by rows,
            // as NAXIS2 counts the rows; other kinds have no size text.
            if (f.naxis[1] == 0) size = QStringLiteral("empty");
            else if (image) size = imageSize(f);
            else if (kind == Fits::ExtBinTable)
                size = QString::number(fields) + QStringLiteral(" x ") + QString::number(f.naxis[2]);
            tableGrid->addWidget(centredLabel(size), row, 4, Qt::AlignCenter);

            if (image) {
                if (headings == 0) addHeading(1);
                placeColumnButton(unitButton(QStringLiteral("load"), columns, n, -1, false), row, 0);
            } else if (kind == Fits::ExtBinTable) {
                for (int j = 1; j <= fields; ++j) {
                    // Headings are shared by the units and grow with the widest table so far:
                    // after one with 3 columns, a table with 5 adds just #4 and #5.
                    if (j > headings) addHeading(j);
                    const QByteArray ttype = "TTYPE" + QByteArray::number(j);
                    // An unnamed column is shown by its number.
                    const QString text = hasKey(f, ttype.constData()) ? keyText(f, ttype.constData())
                                                                      : QString::number(j);
                    // The button carries the FITS column number, counted from 1, while the grid
                    // counts from 0.
                    QPushButton *b = unitButton(text, columns, n, j, false);
                    const QString tip = columnTip(f, j);
                    if (!tip.isEmpty()) b->setToolTip(tip);
                    placeColumnButton(b, row, j - 1);
                }
            }
        }
        f.closeFile();
    }
    if (!typeHeading) {
        // Nothing listed: the heading still anchors the header viewer.
        typeHeading = new QLabel(table);
        typeHeading->hide();
    }

    // Every row of both grids as high as a listing button and 2 more.
    for (int r = 0; r < tableGrid->rowCount(); ++r) tableGrid->setRowMinimumHeight(r, buttonHeight + 2);
    for (int r = 0; r < columnGrid->rowCount(); ++r) columnGrid->setRowMinimumHeight(r, buttonHeight + 2);
    // Nothing has been shown yet, so the sizes must be settled here before the geometry below is
    // computed from them.
    table->adjustSize();
    columns->adjustSize();
    columnArea->setWidget(columns);
    const QRect t = table->geometry();
    // The extra pixel matters for the scroll bar test below: a listing 300 wide gets an area of
    // 301 and no bar, one 700 wide is cut to 500 and gets one.
    columnArea->setGeometry(t.x() + t.width() + 5, t.y(), std::min(columns->width() + 1, 500), t.height() + 20);
    container->adjustSize();
    outer->setWidget(container);
    // The height is capped at 400, beyond which the outer area scrolls; the 20 added to the width
    // leave room for its scroll bar.
    outer->setGeometry(10, 10, container->width() + 20, std::min(container->height(), 400));
    // Once the cap is reached, the bar and the buttons below move down by 20.
    const int e = container->height() >= 400 ? 20 : 0;

    // The column area's horizontal scroll bar sits below the listing.
    QScrollBar *bar = columnArea->horizontalScrollBar();
    // The bar still drives the column area after it moves to the dialog. Changing the parent hides
    // a widget, so setVisible below decides whether it shows.
    bar->setParent(this);
    bar->setMinimumWidth(columnArea->width());
    // The area's position is relative to the container, so the 10 by which the outer area is inset
    // is added.
    bar->setGeometry(columnArea->x() + container->x() + 10, outer->height() + e,
                     std::max(columnArea->width(), bar->sizeHint().width()), bar->sizeHint().height());
    bar->setVisible(columns->width() >= columnArea->width());

    cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    readAllButton = new QPushButton(QStringLiteral("Read All"), this);
    cancelButton->setGeometry(10, outer->height() + e + 10, 100, 30);
    readAllButton->setGeometry(210, outer->height() + e + 10, 100, 30);
    cancelButton->setDefault(true);
    readAllButton->setDefault(true);
    adjustSize();
    setFixedSize(size());

    connect(cancelButton, &QPushButton::clicked, this, &txFitsExtensionDialog::closeDialog);
    connect(readAllButton, &QPushButton::clicked, this, &txFitsExtensionDialog::readAllExtensionsClicked);
    // QDialog emits rejected for done(0) as well as for Escape, since 0 is the Rejected result.
    // Cancel and loading therefore reach rejectDialog() too.
    connect(this, &QDialog::rejected, this, &txFitsExtensionDialog::rejectDialog);
}

// After rejectDialog() the pointer is null, and deleting null does nothing.
txFitsExtensionDialog::~txFitsExtensionDialog() { delete headerView; }

void txFitsExtensionDialog::updateExtensionNumber(const int &number) { extensionNumber = number; }

void txFitsExtensionDialog::updateColumnNumber(const int &number) { columnNumber = number; }

// Uses the main view's current variable unless a new buffer was asked for. Without a main window,
// or when that name is empty, a name is reserved.
QString txFitsExtensionDialog::targetName() const {
    QString name;
    if (!newBuffer && zenMainWindow) name = currentVariableName(zenMainWindow->mainView);
    if (name.isEmpty()) name = reserveBufferName();
    return name;
}

// The arguments text starts with its own comma or is empty, as it follows the file name directly.
// With a null literal or no console no command is sent, but the folder is still remembered and the
// dialog closes.
void txFitsExtensionDialog::queueAndClose(const QString &call, const QString &arguments) {
    const QString literal = davaveStringLiteral(fileName);
    if (!literal.isNull() && davaveConsole)
        davaveConsole->executeCommand(targetName() + QStringLiteral(" = ") + call + QLatin1Char('(') + literal +
                                      arguments + QLatin1Char(')'));
    settings.openpath =
        QFileInfo(fileName).absoluteDir().absolutePath().replace(QLatin1Char('\\'), QLatin1Char('/'));
    done(0);
}

// Unit 0 with column -1 calls readfits with the file alone, unit 2 with -1 adds ", 2" for
// readfitsextension, and unit 2 with column 3 adds ", 2, 3" for readfitsbintable.
void txFitsExtensionDialog::extensionButtonClicked(int &hdu, int &column) {
    if (column < 0 && hdu == 0) queueAndClose(QStringLiteral("readfits"), QString());
    else if (column < 0)
        queueAndClose(QStringLiteral("readfitsextension"), QStringLiteral(", ") + QString::number(hdu));
    else
        queueAndClose(QStringLiteral("readfitsbintable"),
                      QStringLiteral(", ") + QString::number(hdu) + QStringLiteral(", ") + QString::number(column));
}

void txFitsExtensionDialog::readAllExtensionsClicked() { queueAndClose(QStringLiteral("readfitsall"), QString()); }

// The column plays no part, since a header belongs to the whole unit. Nothing happens once the
// viewer is gone or when the file cannot be opened.
void txFitsExtensionDialog::headerButtonClicked(int &hdu, int &) {
    if (hdu < 0 || !headerView) return;
    Fits f;
    if (!f.openFile(QFile::encodeName(fileName).constData())) return;
    const txint64 read = hdu == 0 ? f.readHeader() : f.readExtensionHeader(hdu, true);
    if (read >= 0) {
        // Positioned just when it is about to appear, so a viewer already open stays where the
        // user put it.
        if (!headerView->isVisible()) headerView->move(mapToGlobal(typeHeading->pos()));
        // f is local to this call, and the file is closed after the viewer has been given the
        // header.
        headerView->showHeader(&f);
    }
    f.closeFile();
}

void txFitsExtensionDialog::rejectDialog() {
    delete headerView;
    // Cleared so that headerButtonClicked() and the destructor do not touch the deleted viewer.
    headerView = nullptr;
}

void txFitsExtensionDialog::closeDialog() { done(0); }
