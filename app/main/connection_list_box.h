// The owner-drawn connection list of the telephone window: one row per line panel (row 0
// panel 1, row 1 panel 2), each painted on the number display's colour scheme with the
// panel's circled number, the state text in the colour of the call's state, the remote
// party, the called own number, the duration and the charges, or a timed message.
//
// The rows are measured to share the list's height: row 0 takes half of it (rounded toward
// zero), row 1 the rest. The list knows nothing of lines: a row source hands it the texts
// of a panel when it paints.
#pragma once

#include <QColor>
#include <QListWidget>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <QStyledItemDelegate>
#include <cstdint>
#include <functional>

namespace korvane {

// What one row shows of its panel's line.
struct TConnectionRow {
    int panel = 1;       // 1 or 2: the circled number
    bool valid = false;  // the panel has a line; an invalid row shows "--"
    bool idle = true;
    bool connected = false;
    QString stateText;
    QString timedText;
    bool timedActive = false;
    QString duration;
    QString charges;
    QString remoteName;  // the name, else the number description
    QString calledMsn;   // the called own number's name, else the own number
    // A file's progress lies over the row's foot (ConnectionRowProgressBand): the called own
    // number gives it the place, and a timed message ends above it.
    bool sendingFile = false;
};

// How the rows look: the view (1 single connection, 2 connection list), the number
// display's scheme (background type 0 standard tiles, 1 plain colour, 2 bitmap file) and the
// window's zoom.
struct TConnectionRowLook {
    int view = 2;
    int schemeType = 0;
    QColor schemeColour{0x60, 0xE0, 0x28};
    QString schemeFont{"Arial"};
    // A zoomed window's factor: the fonts and the places in the row grow with it.
    double scale = 1.0;
    // The list's top-right corner that a control lies over (the window's minimise button):
    // the texts of the row under it end before it.
    QSize corner{0, 0};
};

// The height of `row` (0 or 1) in a list of `clientHeight` pixels.
int ConnectionRowHeight(int row, int clientHeight);

// The band at the foot of `row` where a file's progress and its cancel button lie, at the
// window's zoom `scale`.
QRect ConnectionRowProgressBand(const QRect& row, double scale);

// The text colour of a row's state: a busy line is green when connected, else red; an idle
// line is black when selected, else grey.
QColor ConnectionStateColour(const TConnectionRow& row, bool selected);

// Paints one row into `place`.
void DrawConnectionRow(QPainter& painter, const QRect& place, const TConnectionRow& row,
                       const TConnectionRowLook& look, bool selected);

class TConnectionListDelegate : public QStyledItemDelegate {
  public:
    using RowSource = std::function<TConnectionRow(int row)>;
    using LookSource = std::function<TConnectionRowLook()>;
    TConnectionListDelegate(RowSource rows, LookSource look, QObject* parent);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

  private:
    RowSource rows_;
    LookSource look_;
};

// The list box: rows measured to its height, its whole area painted by the delegate.
class TConnectionListBox : public QListWidget {
  public:
    explicit TConnectionListBox(QWidget* parent);
    // Refills the list with `rows` rows (1 or 2), keeping the current row within range.
    void SetRowCount(int rows);
    // Gives every row its share of the list's height.
    void MeasureItems();

  protected:
    void resizeEvent(QResizeEvent* event) override;
};

}  // namespace korvane
