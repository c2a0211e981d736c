// The owner-drawn connection list: measuring, painting and the list box itself.
#include "app/main/connection_list_box.h"

#include <QFontMetrics>
#include <QPainter>
#include <QResizeEvent>
#include <algorithm>
#include <cmath>

#include "app/main/display_artwork.h"

namespace korvane {
namespace {

// Positions in the row, in pixels from its top-left corner, for a window that is not zoomed.
constexpr int kDigitLeft = 4;
constexpr int kTextLeft = 25;
constexpr int kTimeLeft = 140;
constexpr int kGap = 4;  // kept free before the duration column
// The band of a file's progress: as high as the display's state line, clear of the row's
// lower edge by the room its cancel button takes beyond it.
constexpr int kProgressBandHeight = 16;
constexpr int kProgressBandFoot = 2;
// Unselected rows of a plain-colour scheme are this much darker in each of R, G and B.
constexpr int kUnselectedShade = 50;

const QColor kGreen{0x00, 0x80, 0x00};
const QColor kConnectionRed{0xFF, 0x00, 0x00};
const QColor kConnectionGrey{0x80, 0x80, 0x80};
const QColor kBlack{0x00, 0x00, 0x00};

// The row's places and fonts at the window's zoom: a zoomed window reads as the unzoomed
// one does, only larger.
class RowScale {
  public:
    explicit RowScale(double scale) : scale_(scale > 0 ? scale : 1.0) {}
    double factor() const { return scale_; }
    int x(int pixels) const { return static_cast<int>(std::lround(pixels * scale_)); }
    QFont font(const QString& family, int points, bool bold, bool italic = false) const {
        QFont f(family);
        f.setPointSizeF(points * scale_);
        f.setBold(bold);
        f.setItalic(italic);
        return f;
    }

  private:
    double scale_;
};

// Text with its top-left corner at `at`, cut with an ellipsis at `right`.
void drawTextAt(QPainter& p, const QRect& row, QPoint at, int right, const QString& text) {
    if (text.isEmpty()) {
        return;
    }
    const QFontMetrics metrics(p.font());
    const QRect box(row.left() + at.x(), row.top() + at.y(), right - (row.left() + at.x()),
                    metrics.height());
    p.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
               metrics.elidedText(text, Qt::ElideRight, box.width()));
}

// The panel's number in a circle, the size of a 12-point character. Painted rather than
// taken from a symbol font, so that it looks the same whichever fonts a desktop has.
void drawCircledDigit(QPainter& p, const QRect& row, int panel, const QColor& colour,
                      const RowScale& at) {
    const int size = QFontMetrics(at.font("Arial", 12, false)).ascent();
    const QRectF circle(row.left() + at.x(kDigitLeft) + 0.5, row.top() + 1.5, size, size);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour, 1.2 * at.factor()));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(circle);
    QFont digit = at.font("Arial", 8, true);
    digit.setPixelSize(std::max(6, size * 2 / 3));
    p.setFont(digit);
    p.drawText(circle, Qt::AlignCenter, QString::number(panel));
    p.restore();
}

void drawBackground(QPainter& p, const QRect& place, const TConnectionRowLook& look,
                    bool selected) {
    if (look.schemeType == 0) {
        p.save();
        p.setBrushOrigin(place.topLeft());
        p.fillRect(place, QBrush(DisplayLineTile(selected)));
        p.restore();
        return;
    }
    QColor colour = look.schemeColour.toRgb();
    if (!selected) {
        colour = QColor(std::max(0, colour.red() - kUnselectedShade),
                        std::max(0, colour.green() - kUnselectedShade),
                        std::max(0, colour.blue() - kUnselectedShade));
    }
    p.fillRect(place, colour);
}

// How far a text that starts `top` pixels below the row's top may reach: to the row's right
// edge, or, beside a control lying over the list's top-right corner, to the control.
int rightFor(const QRect& row, int top, QSize corner) {
    return row.top() + top < corner.height() ? row.right() - corner.width() : row.right();
}

// The duration and charges column, in `font`: where it begins, from the row's left edge: at
// its place, or as far left as the longer of the two needs to end before a control in the
// list's corner.
int timeLeft(const QRect& row, const TConnectionRow& r, const QFont& font, const RowScale& at,
             QSize corner) {
    // Measured as the ellipsis measures, in fractions of a pixel, and rounded up.
    const QFontMetricsF metrics(font);
    const int wide = static_cast<int>(std::ceil(
        std::max(metrics.horizontalAdvance(r.duration), metrics.horizontalAdvance(r.charges))));
    return std::min(at.x(kTimeLeft), rightFor(row, 0, corner) - row.left() - wide);
}

// Where the state text ends: before the duration column when the row shows a duration or
// charges, else at the row's edge (or the corner's control).
int stateRight(const QRect& row, const TConnectionRow& r, int time, const RowScale& at,
               QSize corner) {
    return r.duration.isEmpty() && r.charges.isEmpty() ? rightFor(row, 0, corner)
                                                       : row.left() + time - at.x(kGap);
}

// View 1: small texts, state and remote name on the left, duration and charges on the right.
void drawSingleView(QPainter& p, const QRect& row, const TConnectionRow& r, const QColor& state,
                    const RowScale& at, QSize corner) {
    p.setFont(at.font("Arial", 7, true));
    const int height = QFontMetrics(p.font()).height();
    const int text = at.x(kTextLeft), time = timeLeft(row, r, p.font(), at, corner);
    p.setPen(state);
    drawTextAt(p, row, {text, 0}, stateRight(row, r, time, at, corner), r.stateText);
    p.setPen(kBlack);
    drawTextAt(p, row, {text, height}, row.left() + time - at.x(kGap), r.remoteName);
    drawTextAt(p, row, {time, 0}, rightFor(row, 0, corner), r.duration);
    drawTextAt(p, row, {time, height}, rightFor(row, height, corner), r.charges);
}

// View 2: the state in the scheme's font, below it the remote name and the called own
// number, or a timed message in their place.
void drawListView(QPainter& p, const QRect& row, const TConnectionRow& r, const QColor& state,
                  const QString& family, const RowScale& at, QSize corner) {
    const QFont small = at.font("Arial", 7, true);
    const int time = timeLeft(row, r, small, at, corner);
    p.setFont(at.font(family, 10, true));
    const int height = QFontMetrics(p.font()).height();
    const int digit = at.x(kDigitLeft), text = at.x(kTextLeft);
    p.setPen(state);
    drawTextAt(p, row, {text, 0}, stateRight(row, r, time, at, corner), r.stateText);
    // What lies below a file's progress is not drawn.
    const int bottom =
        r.sendingFile ? ConnectionRowProgressBand(row, at.factor()).top() - at.x(kProgressBandFoot)
                      : row.bottom();
    if (r.timedActive) {
        p.setFont(at.font("Arial", 8, true));
        p.setPen(kConnectionRed);
        const QRect box(QPoint(row.left() + text, row.top() + height + 2),
                        QPoint(rightFor(row, height + 2, corner) - 1, bottom - 1));
        p.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, r.timedText);
        return;
    }
    p.setPen(kBlack);
    p.setFont(at.font(family, 12, true));
    drawTextAt(p, row, {digit, height}, rightFor(row, height, corner), r.remoteName);
    const int nameHeight = QFontMetrics(p.font()).height();
    p.setFont(at.font(family, 10, true, true));
    if (!r.sendingFile) {
        drawTextAt(p, row, {digit, height + nameHeight}, rightFor(row, height + nameHeight, corner),
                   r.calledMsn);
    }
    p.setFont(small);
    const int line = QFontMetrics(small).height();
    drawTextAt(p, row, {time, 0}, rightFor(row, 0, corner), r.duration);
    drawTextAt(p, row, {time, line}, rightFor(row, line, corner), r.charges);
}

}  // namespace

int ConnectionRowHeight(int row, int clientHeight) {
    const int first = clientHeight / 2;
    return row == 0 ? first : clientHeight - first;
}

QRect ConnectionRowProgressBand(const QRect& row, double scale) {
    const RowScale at(scale);
    const int height = at.x(kProgressBandHeight);
    return {row.left(), row.bottom() + 1 - at.x(kProgressBandFoot) - height, row.width(), height};
}

QColor ConnectionStateColour(const TConnectionRow& row, bool selected) {
    if (!row.idle) {
        return row.connected ? kGreen : kConnectionRed;
    }
    return selected ? kBlack : kConnectionGrey;
}

void DrawConnectionRow(QPainter& painter, const QRect& place, const TConnectionRow& row,
                       const TConnectionRowLook& look, bool selected) {
    painter.save();
    painter.setClipRect(place);
    drawBackground(painter, place, look, selected);
    TConnectionRow shown = row;
    if (!row.valid) {
        shown = TConnectionRow{};
        shown.panel = row.panel;
        shown.stateText = "--";
    }
    const QColor state = ConnectionStateColour(shown, selected);
    const RowScale at(look.scale);
    drawCircledDigit(painter, place, shown.panel, state, at);
    if (look.view == 1) {
        drawSingleView(painter, place, shown, state, at, look.corner);
    } else {
        drawListView(painter, place, shown, state, look.schemeFont, at, look.corner);
    }
    painter.restore();
}

// --- the delegate and the list box -----------------------------------------------------------

TConnectionListDelegate::TConnectionListDelegate(RowSource rows, LookSource look, QObject* parent)
    : QStyledItemDelegate(parent), rows_(std::move(rows)), look_(std::move(look)) {}

void TConnectionListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const {
    const bool selected = (option.state & QStyle::State_Selected) != 0;
    DrawConnectionRow(*painter, option.rect, rows_(index.row()), look_(), selected);
}

TConnectionListBox::TConnectionListBox(QWidget* parent) : QListWidget(parent) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSpacing(0);
    // A click selects a line but leaves the keyboard with the window, whose digits dial.
    setFocusPolicy(Qt::NoFocus);
    // The rows paint the whole area; the list's own background never shows.
    viewport()->setAutoFillBackground(false);
}

void TConnectionListBox::SetRowCount(int rows) {
    rows = std::clamp(rows, 1, 2);
    const int previous = currentRow();
    const QSignalBlocker block(this);
    while (count() > rows) {
        delete takeItem(count() - 1);
    }
    while (count() < rows) {
        addItem(QString());
    }
    MeasureItems();
    setCurrentRow(std::clamp(previous, 0, rows - 1));
}

void TConnectionListBox::MeasureItems() {
    const QSize area = viewport()->size();
    for (int row = 0; row < count(); ++row) {
        item(row)->setSizeHint(QSize(area.width(), ConnectionRowHeight(row, area.height())));
    }
    doItemsLayout();
}

void TConnectionListBox::resizeEvent(QResizeEvent* event) {
    QListWidget::resizeEvent(event);
    MeasureItems();
}

}  // namespace korvane
