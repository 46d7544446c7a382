/*
 * Keeps a floating panel beside a 1D plot with the numbers of a line fit, either the estimates
 * read off the plot or the fitted parameters with their errors. New data or a page button sets the
 * page and leads to a refresh, which builds the text of five parallel columns, fits the panel
 * round them and shows it. Text line k of each column belongs to the same table row, so the
 * pointer code finds a row by dividing the column height by the number of text lines. A double
 * click on an estimate marks its cell, records in the owner which quantity is being dragged and
 * moves the cursor to that point of the plot.
 */
#include "ZenTransparentLabel.h"

#include <QCursor>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>
#include <cmath>

#include "ZenView1D.h"
#include "ZenWidget1D.h"

namespace {

// Window and Button get the same background, and both text roles the same text colour, so one
// helper serves labels and tool buttons alike. The palette comes by value: the caller's own stays
// unchanged until it sets the returned one.
QPalette withColours(QPalette pal, const QColor &window, const QColor &text) {
    pal.setColor(QPalette::All, QPalette::Window, window);
    pal.setColor(QPalette::All, QPalette::Button, window);
    pal.setColor(QPalette::All, QPalette::WindowText, text);
    pal.setColor(QPalette::All, QPalette::ButtonText, text);
    return pal;
}

QPixmap redCross() {
    QPixmap cross(10, 10);
    cross.fill(Qt::transparent);
    QPainter p(&cross);
    p.setPen(QPen(Qt::red, 2));
    p.drawLine(1, 1, 8, 8);
    p.drawLine(1, 8, 8, 1);
    return cross;
}

// Six significant digits, with an exponent where that is shorter: 1234567 becomes 1.23457e+06. The
// minimum column width in the constructor is measured for this form.
QString number(double v) { return QString::number(v, 'g', 6); }

} // namespace

ZenTransparentLabel::ZenTransparentLabel(ZenWidget1D *o, ZenView1D *v)
    : QDialog(v, Qt::Tool | Qt::FramelessWindowHint), owner(o), view(v) {
    setAutoFillBackground(true);
    setPalette(withColours(palette(), QColor(0, 0, 0, 150), QColor(255, 255, 255, 255)));
    setMouseTracking(true);
    // A placeholder gives the results page an array to inspect before the first fit;
    // resultsAvailable still keeps it from printing numbers out of it.
    result.create(1, 1, Fits::R8);

    caption = new ZenTransparentCaption(this);
    caption->setText(QStringLiteral("1D fitting"));
    caption->setAlignment(Qt::AlignCenter);
    caption->adjustSize();
    closeButton = new QToolButton(caption);
    closeButton->setIcon(QIcon(redCross()));
    closeButton->setIconSize(QSize(10, 10));
    closeButton->setAutoRaise(true);
    closeButton->setFocusPolicy(Qt::NoFocus);
    closeButton->resize(14, 14);
    // The cross hands over to the owner's escape handling instead of hiding the panel here, so the
    // owner takes part in the closing.
    connect(closeButton, &QToolButton::clicked, owner, &ZenWidget1D::handleescape);

    estimatesButton = new QToolButton(this);
    estimatesButton->setText(QStringLiteral("fit estimates"));
    resultsButton = new QToolButton(this);
    resultsButton->setText(QStringLiteral("fit results"));
    for (QToolButton *b : {estimatesButton, resultsButton}) {
        b->setAutoFillBackground(true);
        b->setAutoRaise(true);
        b->setFocusPolicy(Qt::NoFocus);
    }
    connect(estimatesButton, &QToolButton::clicked, this, &ZenTransparentLabel::fitestimatesClicked);
    connect(resultsButton, &QToolButton::clicked, this, &ZenTransparentLabel::fitresultsClicked);

    content = new QWidgetWithoutMouse(this);
    struct Push {
        QPushButton **button;
        const char *text;
        int x;
        void (ZenWidget1D::*slot)();
    };
    const Push pushes[3] = {{&fitButton, "Fit", 5, &ZenWidget1D::dofit},
                            {&subtractButton, "- fit", 60, &ZenWidget1D::subtractfit},
                            {&addButton, "+ fit", 120, &ZenWidget1D::addfit}};
    for (const Push &p : pushes) {
        auto *b = new QPushButton(QString::fromLatin1(p.text), content);
        b->setGeometry(p.x, 5, 50, 20);
        // Push buttons in a QDialog are auto-default, so without this the Enter key could press
        // one of them.
        b->setAutoDefault(false);
        b->setDefault(false);
        b->setFocusPolicy(Qt::NoFocus);
        connect(b, &QPushButton::clicked, owner, p.slot);
        *p.button = b;
    }
    subtractButton->hide();
    addButton->hide();

    rowHighlight = new QLabel(content);
    rowHighlight->setAutoFillBackground(true);
    rowHighlight->setPalette(withColours(rowHighlight->palette(), QColor(0, 0, 255, 100),
                                         QColor(255, 255, 255)));
    rowHighlight->hide();

    QLabelWithoutMouse **columns[5] = {&typeColumn, &fluxColumn, &heightColumn, &centreColumn,
                                       &widthColumn};
    for (int i = 0; i < 5; ++i) {
        auto *c = new QLabelWithoutMouse(content);
        c->setAlignment(i == 0 ? Qt::AlignLeft | Qt::AlignTop : Qt::AlignHCenter | Qt::AlignTop);
        const QFontMetrics fm(c->font());
        // Room for the longest type label or for a negative number with six digits and an
        // exponent, so that the columns keep their width while ordinary values change.
        const int minWidth = fm.horizontalAdvance(i == 0 ? QStringLiteral("Lorentz:")
                                                         : QStringLiteral("-0.00000e-00"));
        c->setMinimumSize(minWidth, 10);
        c->resize(minWidth, std::max(10, fm.height()));
        *columns[i] = c;
    }
    // The type column is the lowest of the five in the stacking order, so a highlight beneath it
    // lies beneath all of them and leaves the text readable.
    rowHighlight->stackUnder(typeColumn);

    handleMarker = new QLabel(content);
    handleMarker->resize(100, 30);
    handleMarker->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    handleMarker->setAutoFillBackground(true);
    handleMarker->setPalette(withColours(handleMarker->palette(), QColor(255, 0, 0, 100),
                                         QColor(255, 255, 255)));
    // The marker covers the cell it marks; without this attribute it would take the pointer events
    // meant for what lies below.
    handleMarker->setAttribute(Qt::WA_TransparentForMouseEvents);
    handleMarker->hide();

    layoutColumns();
    setMinimumSize(size());
}

// Places the columns side by side with gaps of 5 pixels and derives the panel size from them. It
// reads the columns' present sizes, so they must be resized before the call.
void ZenTransparentLabel::layoutColumns() {
    QLabelWithoutMouse *cols[5] = {typeColumn, fluxColumn, heightColumn, centreColumn, widthColumn};
    int x = 5, tallest = 10;
    for (QLabelWithoutMouse *c : cols) {
        c->move(x, 30);
        x += c->width() + 5;
        tallest = std::max(tallest, c->height());
    }
    // After the loop x already includes the right margin. The 30 pixels beside the caption leave
    // room for the close button.
    const int width = std::max({x, caption->sizeHint().width() + 30, 180});
    const int ch = std::max(caption->sizeHint().height(), 16);
    caption->setGeometry(0, 0, width, ch);
    closeButton->move(width - closeButton->width() - 2, (ch - closeButton->height()) / 2);
    estimatesButton->setGeometry(0, ch, width / 2, 20);
    // The second button takes the remainder, so an odd width leaves no gap: 181 pixels split into
    // 90 and 91.
    resultsButton->setGeometry(width / 2, ch, width - width / 2, 20);
    content->setGeometry(0, ch + 20, width, 30 + tallest + 5);
    resize(width, content->y() + content->height());
}

// ---- Contents --------------------------------------------------------------------------

void ZenTransparentLabel::showEstimates(int n, double x1, double x2, double y1, double y2,
                                        const Fits &types, const Fits &xe, const Fits &ye) {
    // Brings the estimates page to the front even if the results were showing. The results stay
    // held and can be chosen again with the button.
    lineCount = n;
    regionX1 = x1;
    regionX2 = x2;
    regionY1 = y1;
    regionY2 = y2;
    lineTypes.copy(types);
    xEstimates.copy(xe);
    yEstimates.copy(ye);
    estimatesPage = true;
    refresh();
}

void ZenTransparentLabel::showResults(double x1, double x2, double y1, double y2,
                                      const Fits &parameters) {
    regionX1 = x1;
    regionX2 = x2;
    regionY1 = y1;
    regionY2 = y2;
    result.copy(parameters);
    // The lines of the result are the owner's lines at the time of the fit.
    if (owner) {
        lineCount = owner->lineCount;
        lineTypes.copy(owner->lineTypes);
    }
    resultsAvailable = true;
    estimatesPage = false;
    refresh();
}

void ZenTransparentLabel::fitestimatesClicked() {
    if (estimatesPage) return;
    estimatesPage = true;
    refresh();
    view->update();
    if (owner) owner->update();
}

void ZenTransparentLabel::fitresultsClicked() {
    if (!estimatesPage) return;
    estimatesPage = false;
    refresh();
    view->update();
    if (owner) owner->update();
}

void ZenTransparentLabel::refresh() {
    // The first show() makes the panel's window, and the platform may hand
    // over pending pointer events meanwhile (the offscreen one does), whose
    // handlers refresh the panel again. Run inside show(), that refresh would
    // make a second window for the same panel (the first one is lost) and
    // have its row count overwritten by this one's: it runs after this one.
    if (refreshing) {
        refreshAgain = true;
        return;
    }
    refreshing = true;
    // The flag is cleared before each pass, so a request arriving during the pass causes one more.
    // Several such requests merge into a single extra pass, which works from the latest fields.
    do {
        refreshAgain = false;
        refreshOnce();
    } while (refreshAgain);
    refreshing = false;
}

void ZenTransparentLabel::refreshOnce() {
    // A region from 0 to 0 stands for no region: the panel disappears, and the baseline slope
    // below is not computed from a zero width.
    if (regionX1 == 0 && regionX2 == 0) {
        hide();
        return;
    }
    QToolButton *shown = estimatesPage ? estimatesButton : resultsButton;
    QToolButton *other = estimatesPage ? resultsButton : estimatesButton;
    shown->setPalette(withColours(shown->palette(), QColor(0, 0, 255, 100), Qt::white));
    other->setPalette(withColours(other->palette(), QColor(50, 50, 50, 150), QColor(150, 150, 150)));

    QString type = QStringLiteral("Type\n"), flux = QStringLiteral("Flux\n"),
            height = QStringLiteral("Height\n"), centre = QStringLiteral("Center\n"),
            width = QStringLiteral("FWHM\n");
    // Each value brings its own leading line break, so the base row must be written without a
    // trailing one. Every column has to receive the same number of appends, or the rows no longer
    // line up.
    auto append = [](QString &column, double v) { column += QLatin1Char('\n') + number(v); };
    const int n = lineCount;
    if (estimatesPage) {
        type += QStringLiteral("Base:");
        flux += QStringLiteral("x1=") + number(regionX1);
        height += QStringLiteral("y1=") + number(regionY1);
        centre += QStringLiteral("x2=") + number(regionX2);
        width += QStringLiteral("y2=") + number(regionY2);
        // Slope of the straight baseline between the region's ends. From (10, 2) to (20, 4) it is
        // 0.2, so the baseline at x = 15 is 3, and a peak at y = 8 has the height 5.
        const double s = (regionY2 - regionY1) / (regionX2 - regionX1);
        // Each line owns two x entries, the centre and a point at half height, and its peak is the
        // first of its two y entries. The loop ends at the shortest array, so a line count ahead
        // of the arrays reads nothing beyond them.
        for (int i = 0; i < n && 2 * i + 1 < xEstimates.elementCount &&
                        2 * i < yEstimates.elementCount && i < lineTypes.elementCount;
             ++i) {
            const bool lorentz = lineTypes.valueAt(i) == 1;
            const double c = xEstimates.r8data[2 * i];
            const double h = yEstimates.r8data[2 * i] - (c * s + regionY1 - regionX1 * s);
            // The half-height point may lie on either side of the centre: centre 15 with 16.5 or
            // 13.5 gives the full width 3.
            const double w = 2 * std::fabs(c - xEstimates.r8data[2 * i + 1]);
            type += lorentz ? QStringLiteral("\nLorentz:") : QStringLiteral("\nGauss:");
            append(flux, h * (lorentz ? lorentzFluxFactor : gaussFluxFactor) * w);
            append(height, h);
            append(centre, c);
            append(width, w);
        }
        fitButton->show();
        subtractButton->hide();
        addButton->hide();
    } else {
        // The array holds p values followed by their p errors. Entries 0 and 1 are the base, then
        // come height, centre and width for each line: the second line uses entries 5, 6 and 7 and
        // is shown only if p is at least 8.
        const int p = static_cast<int>(result.naxis[1]);
        if (resultsAvailable && result.bitpix == Fits::R8 && result.elementCount >= 2 * p && p >= 2) {
            const double *v = result.r8data, *e = result.r8data + p;
            type += QStringLiteral("Base:");
            flux += number(v[0]);
            height += number(v[1]);
            for (int i = 0; i < n && 4 + 3 * i < p; ++i) {
                const int t = static_cast<int>(lineTypes.valueAt(i));
                const double k = t == 0 ? gaussFluxFactor : t == 1 ? lorentzFluxFactor : 0;
                const double h = v[2 + 3 * i], c = v[3 + 3 * i], w = v[4 + 3 * i];
                const double sh = e[2 + 3 * i], sc = e[3 + 3 * i], sw = e[4 + 3 * i];
                // The sign of a fitted width does not matter to the area, so the flux takes its
                // sign from the height alone.
                const double F = k * h * std::fabs(w);
                // Error of the product of height and width with the two errors taken as
                // independent. Height 4 and width 3, each with error 1, give k * 5 for a flux of k
                // * 12.
                const double sF = k * std::sqrt(w * w * sh * sh + h * h * sw * sw);
                type += t == 1 ? QStringLiteral("\nLorentz") : QStringLiteral("\nGauss");
                type += QStringLiteral("\nErrors");
                append(flux, F);
                append(height, h);
                append(centre, c);
                append(width, w);
                // Appended after all four values, so the errors form the row below them, beside
                // the label Errors.
                append(flux, sF);
                append(height, sh);
                append(centre, sc);
                append(width, sw);
            }
        }
        fitButton->hide();
        subtractButton->show();
        addButton->show();
    }
    QLabelWithoutMouse *cols[5] = {typeColumn, fluxColumn, heightColumn, centreColumn, widthColumn};
    const QString texts[5] = {type, flux, height, centre, width};
    for (int i = 0; i < 5; ++i) {
        cols[i]->setText(texts[i]);
        const QSize hint = cols[i]->sizeHint();
        // Widths only grow, so switching pages does not make the panel shrink and jump; the height
        // follows the text, since rowAt derives the row height from it.
        cols[i]->resize(std::max(cols[i]->width(), hint.width()), std::max(10, hint.height()));
    }
    layoutColumns();
    show();
    rowCount = lineCount;
}

// ---- Pointer over the panel ------------------------------------------------------------

int ZenTransparentLabel::rowAt(int y) const {
    // Takes y in panel coordinates. The text has a heading, a base row and one row per line, hence
    // the 2 added: with 3 lines and a column 80 pixels high a row is 16 high, and 40 pixels into
    // the column is row 2, the first line. The result may exceed the last row, so callers check
    // the upper end; -1 means above the table or no usable row height.
    if (rowCount < 0) return -1;
    const int rowHeight = typeColumn->height() / (rowCount + 2);
    if (rowHeight <= 0) return -1;
    const int offset = y - content->y() - typeColumn->y();
    if (offset < 0) return -1;
    return offset / rowHeight;
}

// Takes x relative to the content widget, unlike rowAt, whose y is relative to the panel. The gaps
// between columns belong to none and give null.
QLabelWithoutMouse *ZenTransparentLabel::columnAt(int x) const {
    for (QLabelWithoutMouse *c : {typeColumn, fluxColumn, heightColumn, centreColumn, widthColumn})
        if (x >= c->x() && x < c->x() + c->width()) return c;
    return nullptr;
}

void ZenTransparentLabel::mouseMoveEvent(QMouseEvent *event) {
    const int y = static_cast<int>(std::lround(event->localPos().y()));
    if (estimatesPage && rowCount >= 0) {
        const int rowHeight = typeColumn->height() / (rowCount + 2);
        const int row = rowAt(y);
        // Row 0 is the heading and is not highlighted; the last line's row is rowCount + 1.
        if (row > 0 && row <= rowCount + 1) {
            rowHighlight->setGeometry(0, typeColumn->y() + row * rowHeight, width(), rowHeight);
            rowHighlight->show();
        } else {
            rowHighlight->hide();
        }
    } else {
        rowHighlight->hide();
    }
    // The plot gets the move in global coordinates, so it can go on following the pointer while
    // the panel covers it.
    view->forwardMouseMove(event->globalPos());
    event->ignore();
    update();
}

void ZenTransparentLabel::leaveEvent(QEvent *event) {
    rowHighlight->hide();
    update();
    QDialog::leaveEvent(event);
}

void ZenTransparentLabel::warpTo(double x, double y) {
    // The plot's x pixels count from inside the left margin and gap, while its y pixels count from
    // the top of the widget, so only x needs an offset.
    const QPoint origin = view->mapToGlobal(QPoint(view->leftMargin + view->gap, 0));
    QCursor::setPos(origin + QPoint(view->plotPixelFromX(x), view->widgetPixelFromY(y)));
}

void ZenTransparentLabel::mouseDoubleClickEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton || rowCount < 0 || !owner) return;
    const QPoint p(static_cast<int>(std::lround(event->localPos().x())),
                   static_cast<int>(std::lround(event->localPos().y())));
    const int row = rowAt(p.y());
    QLabelWithoutMouse *cell = columnAt(p.x() - content->x());
    const int rowHeight = typeColumn->height() / (rowCount + 2);
    const int rowY = typeColumn->y() + row * rowHeight;
    ZenWidget1D *w = owner;
    // At most one drag may be active, so all four are reset before one is set. They hold numbers
    // from 1, with 0 for none.
    auto clearDrags = [w] { w->heightDrag = w->centreDrag = w->widthDrag = w->regionEndDrag = 0; };
    if (row == 1 && cell && cell != typeColumn) {
        // The base row shows x1 and y1 under flux and height, x2 and y2 under centre and width.
        // Either cell of a pair therefore picks the same end of the region, and the marker spans
        // both.
        const int end = cell == fluxColumn || cell == heightColumn ? 1 : 2;
        QLabelWithoutMouse *first = end == 1 ? fluxColumn : centreColumn;
        QLabelWithoutMouse *second = end == 1 ? heightColumn : widthColumn;
        clearDrags();
        // Set before the cursor is moved, so that pointer moves caused by the jump already find
        // the drag.
        w->regionEndDrag = end;
        handleMarker->setGeometry(first->x(), rowY, second->x() + second->width() - first->x(),
                                  rowHeight);
        handleMarker->show();
        handleMarker->raise();
        warpTo(end == 1 ? w->regionX1 : w->regionX2, end == 1 ? w->regionY1 : w->regionY2);
    } else if (row >= 2 && row <= rowCount + 1 &&
               (cell == heightColumn || cell == centreColumn || cell == widthColumn) &&
               row - 1 <= w->lineCount) {
        // Lines count from 1, starting at row 2. The check against the owner's line count above
        // matters because the owner may hold fewer lines than the table on show, and its estimates
        // are indexed below.
        const int m = row - 1;
        clearDrags();
        if (cell == heightColumn) w->heightDrag = m;
        else if (cell == centreColumn) w->centreDrag = m;
        else w->widthDrag = m;
        handleMarker->setGeometry(cell->x(), rowY, cell->width(), rowHeight);
        handleMarker->show();
        handleMarker->raise();
        const double *xe = w->lineXEstimates.r8data, *ye = w->lineYEstimates.r8data;
        // Line m has its centre at x entry 2m - 2 and its half-height point at 2m - 1: for the
        // second line these are entries 2 and 3.
        warpTo(cell == widthColumn ? xe[2 * m - 1] : xe[2 * m - 2], ye[2 * m - 2]);
    } else {
        handleMarker->hide();
    }
}
