// The items of a check-list box while visual styles are in force: the theme manager puts this
// delegate in place of the list's own (only where the list uses Qt's plain one) and takes it
// away again when it lets go of the list. Each checkable item shows the check-box element of
// its state in a check strip at its left, its text beside it, and the focus rectangle while
// it has the focus; a click in the strip toggles the item.
#pragma once

#include <QStyledItemDelegate>

class QListWidget;

namespace korvane {

class TThemedCheckListDelegate : public QStyledItemDelegate {
  public:
    explicit TThemedCheckListDelegate(QListWidget& list);

    // The width of the check strip: the check glyph and a pixel either side.
    int CheckWidth() const;
    // The check glyph's place in an item's rectangle.
    QRect GlyphRect(const QRect& item) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

  private:
    bool Themed(const QModelIndex& index) const;

    QListWidget& list_;
};

}  // namespace korvane
