/*
 * Replaces QTabBar's single row with several. layoutFor() works out the rectangles afresh for a
 * given width, and painting, hit tests and size hints ask it, so they agree without a stored
 * layout. Size hints use the width the bar will span, painting and clicks the width it has. The
 * base class still keeps the tabs and the current index; relayout() asks for new geometry when the
 * rows change.
 */
#include "controls/multi_row_tab_bar.h"

#include <QMouseEvent>
#include <QStyleOptionTab>
#include <QStylePainter>
#include <algorithm>

namespace korvane {

TMultiRowTabBar::TMultiRowTabBar(QWidget* parent) : QTabBar(parent) {
    setUsesScrollButtons(false);
    setExpanding(false);
    setElideMode(Qt::ElideNone);
    setDrawBase(false);
    // The chosen tab's row moves next to the page.
    connect(this, &QTabBar::currentChanged, this, [this] { update(); });
}

// The size hint is asked for before the bar has its final width, so the parent's width stands in;
// a bar without a parent uses its own.
int TMultiRowTabBar::spanWidth() const {
    return parentWidget() != nullptr ? parentWidget()->width() : width();
}

TMultiRowTabBar::Rows TMultiRowTabBar::layoutFor(int width) const {
    Rows result;
    result.rects.assign(static_cast<std::size_t>(count()), QRect());
    // Tabs in their order, a new row when the next one does not fit any more.
    std::vector<std::vector<int>> rows;
    int used = 0;
    for (int i = 0; i < count(); ++i) {
        if (!isTabVisible(i)) {
            continue;
        }
        const QSize size = tabSizeHint(i);
        result.height = std::max(result.height, size.height());
        // A tab wider than the bar is not refused: it gets a row to itself.
        if (rows.empty() || (used + size.width() > width && !rows.back().empty())) {
            rows.emplace_back();
            used = 0;
        }
        rows.back().push_back(i);
        used += size.width();
    }
    result.count = static_cast<int>(rows.size());
    // The chosen tab's row stands next to the page.
    const auto chosen = std::find_if(rows.begin(), rows.end(), [this](const std::vector<int>& row) {
        return std::find(row.begin(), row.end(), currentIndex()) != row.end();
    });
    if (chosen != rows.end()) {
        // The rows behind the chosen one move up and keep their order: with row 0 chosen, 0, 1, 2
        // become 1, 2, 0. Without a current tab nothing is moved.
        std::rotate(chosen, chosen + 1, rows.end());
    }
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const std::vector<int>& row = rows[r];
        int natural = 0;
        for (int i : row) {
            natural += tabSizeHint(i).width();
        }
        // More than one row: each row is spread over the whole width.
        const int extra = rows.size() > 1 ? std::max(0, width - natural) : 0;
        int x = 0;
        for (std::size_t k = 0; k < row.size(); ++k) {
            // The remainder goes to the first tabs a pixel each, so the row ends exactly at the
            // width: 11 pixels over 3 tabs add 4, 4 and 3.
            const int share = extra / static_cast<int>(row.size()) +
                              (static_cast<int>(k) < extra % static_cast<int>(row.size()) ? 1 : 0);
            const int w = tabSizeHint(row[k]).width() + share;
            result.rects[static_cast<std::size_t>(row[k])] =
                QRect(x, static_cast<int>(r) * result.height, w, result.height);
            x += w;
        }
    }
    return result;
}

QRect TMultiRowTabBar::RowTabRect(int index) const {
    const Rows rows = layoutFor(width());
    return index >= 0 && index < count() ? rows.rects[static_cast<std::size_t>(index)] : QRect();
}

int TMultiRowTabBar::RowCount() const {
    return layoutFor(width()).count;
}

int TMultiRowTabBar::RowTabAt(QPoint point) const {
    const Rows rows = layoutFor(width());
    for (int i = 0; i < count(); ++i) {
        // Hidden tabs have an empty rectangle, which contains no point, so they need no test.
        if (rows.rects[static_cast<std::size_t>(i)].contains(point)) {
            return i;
        }
    }
    return -1;
}

QSize TMultiRowTabBar::sizeHint() const {
    const Rows rows = layoutFor(spanWidth());
    return {spanWidth(), rows.count * rows.height};
}

QSize TMultiRowTabBar::minimumSizeHint() const {
    int widest = 0;
    for (int i = 0; i < count(); ++i) {
        if (isTabVisible(i)) {
            widest = std::max(widest, tabSizeHint(i).width());
        }
    }
    // The full height is also the minimum, or the lower rows could be cut off.
    return {widest, sizeHint().height()};
}

void TMultiRowTabBar::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    const Rows rows = layoutFor(width());
    // The chosen tab last, over its neighbours.
    std::vector<int> order;
    for (int i = 0; i < count(); ++i) {
        if (isTabVisible(i) && i != currentIndex()) {
            order.push_back(i);
        }
    }
    if (currentIndex() >= 0 && isTabVisible(currentIndex())) {
        order.push_back(currentIndex());
    }
    for (int i : order) {
        QStyleOptionTab option;
        initStyleOption(&option, i);
        option.rect = rows.rects[static_cast<std::size_t>(i)];
        const bool first = option.rect.left() == 0;
        // right() is the last pixel inside, hence width() - 1. A single row is not spread, so
        // there each tab counts as last: the first is drawn as the only one, the others as End.
        const bool last = option.rect.right() >= width() - 1 || rows.count == 1;
        option.position = first && last ? QStyleOptionTab::OnlyOneTab
                          : first       ? QStyleOptionTab::Beginning
                          : last        ? QStyleOptionTab::End
                                        : QStyleOptionTab::Middle;
        if (i == currentIndex()) {
            option.state |= QStyle::State_Selected;
        } else {
            option.state &= ~QStyle::State_Selected;
        }
        painter.drawControl(QStyle::CE_TabBarTab, option);
    }
}

// The base class is not called, since it would look the point up in its own single-row layout.
void TMultiRowTabBar::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        const int index = RowTabAt(event->position().toPoint());
        if (index >= 0 && isTabEnabled(index)) {
            setCurrentIndex(index);
        }
    }
    event->accept();
}

void TMultiRowTabBar::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
}

void TMultiRowTabBar::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
}

void TMultiRowTabBar::resizeEvent(QResizeEvent* event) {
    QTabBar::resizeEvent(event);
    relayout();
}

void TMultiRowTabBar::tabInserted(int index) {
    QTabBar::tabInserted(index);
    relayout();
}

void TMultiRowTabBar::tabRemoved(int index) {
    QTabBar::tabRemoved(index);
    relayout();
}

void TMultiRowTabBar::tabLayoutChange() {
    QTabBar::tabLayoutChange();
    relayout();
}

void TMultiRowTabBar::relayout() {
    const int rows = layoutFor(spanWidth()).count;
    // Geometry is asked for only on a real difference; a resize that changes neither rows nor
    // height thus starts no further layout pass.
    if (rows != rowCount_ || height() != sizeHint().height()) {
        rowCount_ = rows;
        updateGeometry();
    }
    update();
}

}  // namespace korvane
