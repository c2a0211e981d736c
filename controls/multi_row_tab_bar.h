// TMultiRowTabBar: the tabs of a multi-line page control. Tabs that do not fit into one row
// go on into further rows, every row is spread over the whole width, and the row of the
// chosen tab stands last, next to the page, as a multi-line page control shows them. No tab
// is ever cut or hidden behind scroll buttons. Rows are laid out for the bar's width; a page
// control asks the bar for its height again when the width changes.
#pragma once

#include <QRect>
#include <QTabBar>
#include <vector>

namespace korvane {

class TMultiRowTabBar : public QTabBar {
  public:
    explicit TMultiRowTabBar(QWidget* parent = nullptr);

    // Where a tab stands (empty for a hidden tab or one out of range).
    QRect RowTabRect(int index) const;
    int RowCount() const;
    // The tab at a point, or -1.
    int RowTabAt(QPoint point) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void tabInserted(int index) override;
    void tabRemoved(int index) override;
    void tabLayoutChange() override;

  private:
    struct Rows {
        std::vector<QRect> rects;  // one per tab; empty for a hidden tab
        int count = 0;
        int height = 0;
    };
    // The rows for a width (the width the bar has, or will have).
    Rows layoutFor(int width) const;
    // A change that may change the rows: the page control lays the bar out again.
    void relayout();
    // The width the bar will span: its page control's.
    int spanWidth() const;
    int rowCount_ = 0;
};

}  // namespace korvane
