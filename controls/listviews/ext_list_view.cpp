/*
 * Adds to the enhanced list view a set of extended style bits, a virtual mode whose cells come
 * from handlers, hot tracking, activation by clicks and a movable column order. SetExtendedStyles
 * stores the bits and ApplyExtendedStyles passes them to the model, header and viewport; the
 * mouse, tip and paint code reads them again when it runs. Mouse and key events are handled around
 * the base class's own handling, with short-lived flags telling the signals raised meanwhile what
 * to do. In virtual mode no item objects are read: cut and drop marks live in a map by row, and
 * cell contents, searches and caption edits go to the On... handlers.
 */
#include "controls/listviews/ext_list_view.h"

#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QItemSelection>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QToolTip>
#include <algorithm>

#include "controls/qt_text.h"
#include "foundation/ez_registry.h"

namespace korvane {

// Gives the column indexes in display order, or an empty list if the text is not a permutation of
// 0 to columnCount - 1. A blank text means the natural order.
std::vector<int> ParseColumnOrder(const QString& stored, int columnCount) {
    std::vector<int> order;
    if (stored.trimmed().isEmpty()) {
        for (int i = 0; i < columnCount; ++i) {
            order.push_back(i);
        }
        return order;
    }
    for (const QString& item : stored.split(',')) {
        bool ok = false;
        const int column = item.trimmed().toInt(&ok);
        // An item that is not a number counts as 0, so "0,x,1" becomes 0,0,1 and fails the check
        // below, while "x,1,2" passes as 0,1,2.
        order.push_back(ok ? column : 0);
    }
    std::vector<int> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    // Once sorted, a permutation has each value equal to its position. "2,0,1" sorts to 0,1,2 and
    // passes; "1,1,0" sorts to 0,1,1 and fails at position 2, so duplicates, gaps and negative
    // numbers are all caught here.
    for (int i = 0; i < static_cast<int>(sorted.size()); ++i) {
        if (sorted[static_cast<std::size_t>(i)] != i) {
            return {};
        }
    }
    // A valid permutation of another length, such as "1,0" for three columns, was stored for a
    // different set of columns and is refused too.
    if (static_cast<int>(order.size()) != columnCount) {
        return {};
    }
    return order;
}

TCustomExtListView::TCustomExtListView(QWidget* parent) : TCustomEnhListView(parent) {
    // Enter, and a double click unless one or two clicks activate (the clicks then do).
    connect(this, &QAbstractItemView::activated, this, [this] {
        if (!quietActivation_) {
            ItemActivate();
        }
    });
    connect(this, &QAbstractItemView::entered, this,
            [this](const QModelIndex& index) { HoverEntered(index); });
    // Over the empty area no item is being rested on. The timer may still fire, but HoverCheck
    // then finds -1 and does nothing.
    connect(this, &QAbstractItemView::viewportEntered, this, [this] { hoverItem_ = -1; });
    hoverTimer_.setSingleShot(true);
    connect(&hoverTimer_, &QTimer::timeout, this, [this] { HoverCheck(); });
    // This binds to the selection model that exists now. Giving the view another model or
    // selection model later would leave the new one unconnected, and virtual mode would lose its
    // state notices.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& selected, const QItemSelection& deselected) {
                SelectionChanged(selected, deselected);
            });
    // Brings the model, header and scroll bars in line with the initial style bits, before anyone
    // calls SetExtendedStyles.
    ApplyExtendedStyles();
}

TCustomExtListView::~TCustomExtListView() {
    // Here, while the column order is still this class's to store.
    StoreSettingsOnDestroy();
}

// Adds the activation style that an underline needs. Cold underlining requires one-click
// activation even when two-click is given, so lvxUnderlineCold with lvxTwoClickActivate ends with
// both activation bits; hot underlining accepts either one and gets one-click only when both are
// absent.
void TCustomExtListView::SetExtendedStyles(TLVExtendedStyles styles) {
    if ((styles & lvxUnderlineCold) != 0 && (styles & lvxOneClickActivate) == 0) {
        styles |= lvxOneClickActivate;
    }
    if ((styles & lvxUnderlineHot) != 0 &&
        (styles & (lvxOneClickActivate | lvxTwoClickActivate)) == 0) {
        styles |= lvxOneClickActivate;
    }
    extendedStyles_ = styles;
    ApplyExtendedStyles();
}

// Can be run again at any time, since each setting is derived afresh from the style bits,
// including switching off what is no longer asked for.
void TCustomExtListView::ApplyExtendedStyles() {
    Model().SetCheckBoxes(HasExtendedStyle(lvxCheckboxes));
    Model().SetInfoTips(HasExtendedStyle(lvxInfoTip));
    // The pointer is followed for hot tracking, the underlines and the hand over an item
    // that one click activates.
    setMouseTracking(HasExtendedStyle(lvxTrackSelect) || HasExtendedStyle(lvxUnderlineHot) ||
                     HasExtendedStyle(lvxUnderlineCold) || HasExtendedStyle(lvxOneClickActivate) ||
                     HasExtendedStyle(lvxTwoClickActivate));
    // Without tracking, no plain pointer move would arrive to clear the hot item, and its
    // underline and hand cursor would stay behind.
    if (!hasMouseTracking()) {
        SetHotItem(-1);
    }
    // Flat scroll bars: plain bars without the raised look of the buttons.
    const QString flat = HasExtendedStyle(lvxFlatScrollBar)
                             ? QStringLiteral(
                                   "QScrollBar { border: none; background: palette(base); }"
                                   "QScrollBar::handle { background: palette(mid); "
                                   "border: none; min-width: 16px; min-height: 16px; }"
                                   "QScrollBar::add-line, QScrollBar::sub-line { "
                                   "border: none; background: palette(button); }")
                             : QString();
    verticalScrollBar()->setStyleSheet(flat);
    horizontalScrollBar()->setStyleSheet(flat);
    viewport()->update();
    header()->setSectionsMovable(HasExtendedStyle(lvxHeaderDragDrop));
    Model().SetSubItemImages(HasExtendedStyle(lvxSubItemImages));
    SetRowSelect(HasExtendedStyle(lvxFullRowSelect));
    SetGridLines(HasExtendedStyle(lvxGridLines));
}

void TCustomExtListView::SetVirtualMode(bool on) {
    if (Model().VirtualMode() == on) {
        return;
    }
    Model().SetVirtualMode(on);
}

// Starts a virtual list over with a new count. The marks are kept by row number and would
// otherwise show on whichever item now has that row. No painted range equals {-1, -1}, so the next
// paint of a list with items sends a cache hint even if the same rows are visible.
void TCustomExtListView::SetItemCountEx(int count, int flags) {
    itemCountFlags_ = flags;
    virtualStates_.clear();
    lastCacheHint_ = {-1, -1};
    Model().SetVirtualCount(count);
}

// --- Items by state.

std::uint32_t TCustomExtListView::ItemStates(int item) const {
    if (item < 0 || item >= ItemCount()) {
        return 0;
    }
    // The cast is needed because ExtraStates is a non-const virtual; the override here only looks
    // the bits up and changes nothing.
    std::uint32_t states = const_cast<TCustomExtListView*>(this)->ExtraStates(item);
    if (IsItemSelected(item)) {
        states |= lvisSelected;
    }
    if (FocusedItem() == item) {
        states |= lvisFocused;
    }
    return states;
}

// Finds the nearest item past start that has all the given state bits, or -1. The start item
// itself is not tested and the search does not wrap: from 4, lvniAbove tries 3, 2, 1, 0. A
// negative start begins at item 0 when going down and finds nothing when going up. With states 0
// the first item tried matches.
int TCustomExtListView::GetNextItemIndex(int start, std::uint32_t direction,
                                         std::uint32_t states) const {
    const int count = ItemCount();
    int step = 1;
    if (direction == lvniAbove) {
        step = -1;
    } else if (direction != lvniAll && direction != lvniBelow) {
        return -1;  // a report has nothing left or right of an item
    }
    for (int item = start < 0 && step > 0 ? 0 : start + step; item >= 0 && item < count;
         item += step) {
        if ((ItemStates(item) & states) == states) {
            return item;
        }
    }
    return -1;
}

// Changes just the states named in the mask and leaves the others as they are; an index out of
// range is ignored.
void TCustomExtListView::SetItemStateIndex(int index, std::uint32_t states, bool on) {
    if (index < 0 || index >= ItemCount()) {
        return;
    }
    if (states & lvisSelected) {
        SetItemSelected(index, on);
    }
    if (states & lvisFocused) {
        // Taking the focus away has an effect only on the item that holds it. With item 3 focused,
        // switching lvisFocused off for item 5 sets the focus to 3 again.
        SetFocusedItem(on ? index : (FocusedItem() == index ? -1 : FocusedItem()));
    }
    const std::uint32_t extra = states & (lvisCut | lvisDropHilited);
    if (extra != 0) {
        // A virtual list has no item to hold the bits, so they go into the map, where the first
        // use of a row creates a zero entry.
        std::uint32_t& bits = VirtualMode() ? virtualStates_[index] : Model().Item(index).StateBits;
        bits = on ? bits | extra : bits & ~extra;
        Model().ItemChanged(index);
    }
}

std::uint32_t TCustomExtListView::ExtraStates(int item) {
    if (!VirtualMode()) {
        return TCustomEnhListView::ExtraStates(item);
    }
    // Looked up with find and not with [], so that asking about rows does not fill the map with
    // empty entries.
    const auto found = virtualStates_.find(item);
    return found == virtualStates_.end() ? 0 : found->second;
}

// --- Hot tracking, marquee and the selection mark.

void TCustomExtListView::HoverEntered(const QModelIndex& index) {
    if (!HasExtendedStyle(lvxTrackSelect) || !index.isValid()) {
        return;
    }
    // Moving to another cell of the same row updates the sub-item but not hoverSince_, so the
    // resting time counts for the whole row.
    if (index.row() == hoverItem_) {
        hoverSubItem_ = index.column() - 1;
        return;  // still resting on the same item
    }
    hoverItem_ = index.row();
    // Sub-items are counted from the column after the caption: column 0 gives -1, column 1 gives
    // 0.
    hoverSubItem_ = index.column() - 1;
    hoverSince_ = ViewClock().nowMs();
    hoverTimer_.start(hoverTime_ < 0 ? kDefaultHoverTime : hoverTime_);
    // With a hover time of 0 the item is handled at once, without waiting for the timer.
    HoverCheck();
}

// Selects the item under a resting pointer once the hover time has passed. The timer, mouse moves
// and HoverEntered all end up here, and the view's clock decides: a call that comes too early does
// nothing and leaves the hover pending.
void TCustomExtListView::HoverCheck() {
    if (hoverItem_ < 0 || hoverItem_ >= ItemCount()) {
        return;
    }
    const Millis hoverTime = hoverTime_ < 0 ? kDefaultHoverTime : hoverTime_;
    if (ViewClock().nowMs() - hoverSince_ < hoverTime) {
        return;
    }
    // Taken as a copy because HotTrack may change it; the item selected is the one the handler
    // leaves here. The pending hover is cleared before the handler runs, so one rest cannot be
    // reported twice.
    int item = hoverItem_;
    hoverItem_ = -1;
    hoverTimer_.stop();
    const QPoint location = viewport()->mapFromGlobal(QCursor::pos());
    if (HotTrack(item, hoverSubItem_, location)) {
        SelectOnly(item);
    }
}

bool TCustomExtListView::MarqueeBegin() {
    bool canBegin = true;
    if (OnMarqueeBegin) {
        OnMarqueeBegin(*this, canBegin);
    }
    return canBegin;
}

// Handles two presses itself, a refused marquee and a Shift range, and leaves the rest to the base
// class. Both of these leave pressedItem_ at -1, so their release never counts as an activating
// click.
void TCustomExtListView::mousePressEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    const bool multi = selectionMode() == QAbstractItemView::ExtendedSelection ||
                       selectionMode() == QAbstractItemView::MultiSelection;
    marqueeRefused_ = false;
    pressedItem_ = -1;
    // The marquee question comes last in the condition, so the handler is asked just for a left
    // press on the empty area of a multi-select list.
    if (event->button() == Qt::LeftButton && !index.isValid() && multi && !MarqueeBegin()) {
        // The click still clears the selection; the drag after it selects nothing.
        marqueeRefused_ = true;
        ClearSelectedItems();
        event->accept();
        return;
    }
    const bool shift = (event->modifiers() & Qt::ShiftModifier) != 0;
    if (event->button() == Qt::LeftButton && index.isValid() && shift && multi &&
        selectionMark_ >= 0 && selectionMark_ < ItemCount()) {
        // The range runs from the selection mark to the clicked item.
        const int from = std::min(selectionMark_, index.row());
        const int to = std::max(selectionMark_, index.row());
        const bool keep = (event->modifiers() & Qt::ControlModifier) != 0;
        // While this is set, currentChanged leaves the selection mark alone, so later Shift clicks
        // keep the same anchor. With the mark at 5, Shift on 2 selects 2 to 5 and Shift on 8 then
        // selects 5 to 8.
        extendingSelection_ = true;
        // Moves the focus without touching the selection; the select call after it sets the whole
        // range in one step.
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
        selectionModel()->select(
            QItemSelection(Model().index(from, 0),
                           Model().index(to, std::max(0, ColumnCount() - 1))),
            (keep ? QItemSelectionModel::Select : QItemSelectionModel::ClearAndSelect) |
                QItemSelectionModel::Rows);
        extendingSelection_ = false;
        event->accept();
        return;
    }
    pressedItem_ = event->button() == Qt::LeftButton && index.isValid() ? index.row() : -1;
    // Recorded before the base class handles the press, because that press may itself select the
    // item. One item among several selected ones does not count, so the first click there merely
    // narrows the selection.
    pressedWasSelected_ =
        pressedItem_ >= 0 && IsItemSelected(pressedItem_) && SelectedItems().size() == 1;
    extendingSelection_ = shift;
    TCustomEnhListView::mousePressEvent(event);
    extendingSelection_ = false;
}

void TCustomExtListView::mouseMoveEvent(QMouseEvent* event) {
    const QModelIndex under = indexAt(event->position().toPoint());
    SetHotItem(under.isValid() ? under.row() : -1);
    // The base class must not see these moves, or it would start the marquee that the handler
    // refused.
    if (marqueeRefused_ && (event->buttons() & Qt::LeftButton)) {
        event->accept();
        return;
    }
    TCustomEnhListView::mouseMoveEvent(event);
    HoverCheck();
}

void TCustomExtListView::mouseReleaseEvent(QMouseEvent* event) {
    if (marqueeRefused_) {
        marqueeRefused_ = false;
        event->accept();
        return;
    }
    // Copied and reset first, so that no press state is left over whatever the base class or a
    // handler does during the release.
    const int pressed = pressedItem_;
    const bool wasSelected = pressedWasSelected_;
    pressedItem_ = -1;
    // A style that activates on a single click is followed unless the view's own clicks
    // activate.
    quietActivation_ =
        HasExtendedStyle(lvxOneClickActivate) || HasExtendedStyle(lvxTwoClickActivate);
    TCustomEnhListView::mouseReleaseEvent(event);
    quietActivation_ = false;
    // A click (press and release on the same item) activates with one-click activation,
    // and with two-click activation when the item was selected before the press.
    const QModelIndex released = indexAt(event->position().toPoint());
    // A click with Ctrl, Shift or another modifier changes the selection and must not activate;
    // neither does a release on a different row.
    if (event->button() != Qt::LeftButton || pressed < 0 || !released.isValid() ||
        released.row() != pressed || event->modifiers() != Qt::NoModifier) {
        return;
    }
    if (HasExtendedStyle(lvxOneClickActivate) ||
        (HasExtendedStyle(lvxTwoClickActivate) && wasSelected)) {
        ItemActivate();
    }
}

void TCustomExtListView::mouseDoubleClickEvent(QMouseEvent* event) {
    // With activation by clicks a double click is two clicks: the second press is a press,
    // and the view's own activation of a double click stays quiet.
    const bool byClicks =
        HasExtendedStyle(lvxOneClickActivate) || HasExtendedStyle(lvxTwoClickActivate);
    // Qt delivers the second press of a double click as this event and not as a press, so the
    // press state is recorded here for the release that follows.
    if (byClicks) {
        const QModelIndex index = indexAt(event->position().toPoint());
        pressedItem_ = index.isValid() && event->button() == Qt::LeftButton ? index.row() : -1;
        pressedWasSelected_ = pressedItem_ >= 0 && IsItemSelected(pressedItem_);
    }
    quietActivation_ = byClicks;
    TCustomEnhListView::mouseDoubleClickEvent(event);
    quietActivation_ = false;
}

void TCustomExtListView::leaveEvent(QEvent* event) {
    SetHotItem(-1);
    TCustomEnhListView::leaveEvent(event);
}

// Takes -1 for no item. Returning early when nothing changed spares a cursor change and a repaint
// on each mouse move within one row.
void TCustomExtListView::SetHotItem(int item) {
    if (item == hotItem_) {
        return;
    }
    hotItem_ = item;
    // The hand shows where the next click would activate: over any item with one-click activation,
    // but just over a selected one with two-click activation.
    const bool hand =
        item >= 0 && (HasExtendedStyle(lvxOneClickActivate) ||
                      (HasExtendedStyle(lvxTwoClickActivate) && IsItemSelected(item)));
    if (hand) {
        viewport()->setCursor(Qt::PointingHandCursor);
    } else {
        viewport()->unsetCursor();
    }
    if (HasExtendedStyle(lvxUnderlineHot) || HasExtendedStyle(lvxUnderlineCold)) {
        // The whole viewport is repainted because the underline changes on both the old and the
        // new hot item.
        viewport()->update();
    }
}

// Hot underlining marks the item under the pointer and cold underlining marks the others, so with
// both styles set every item is underlined.
void TCustomExtListView::StyleCell(QStyleOptionViewItem& cell, const QModelIndex& index) const {
    const bool hot = index.row() == hotItem_;
    if ((hot && HasExtendedStyle(lvxUnderlineHot)) ||
        (!hot && HasExtendedStyle(lvxUnderlineCold))) {
        cell.font.setUnderline(true);
    }
}

// Answers tool tip events here and returns true even without a tip, so the base class does not
// show one of its own. The cell's rectangle goes with the tip, which makes Qt hide it when the
// pointer leaves that cell.
bool TCustomExtListView::viewportEvent(QEvent* event) {
    if (event->type() != QEvent::ToolTip) {
        return TCustomEnhListView::viewportEvent(event);
    }
    const auto* help = static_cast<QHelpEvent*>(event);
    const QModelIndex index = indexAt(help->pos());
    const QString tip = index.isValid() ? TipOf(index) : QString();
    if (tip.isEmpty()) {
        QToolTip::hideText();
        event->ignore();
    } else {
        QToolTip::showText(help->globalPos(), tip, viewport(), visualRect(index));
    }
    return true;
}

// Builds the tip from up to two parts: the cell's whole text when it is cut and lvxLabelTip is
// set, and the info from the handler or, in item mode without a handler, the item's caption.
QString TCustomExtListView::TipOf(const QModelIndex& index) {
    const QString text = index.data(Qt::DisplayRole).toString();
    // Only the caption column makes room for a small image and an indent, so other columns are
    // measured by their text alone.
    const bool image = index.column() == 0 && SmallImages() != nullptr;
    const int indent = image ? index.data(TListViewModel::kIndentRole).toInt() : 0;
    // The cell is cut when its text needs more than the cell has: the tip unfolds it.
    const bool cut =
        !text.isEmpty() && CellWidthFor(text, image, indent) > visualRect(index).width();
    const QString whole = cut && HasExtendedStyle(lvxLabelTip) ? text : QString();
    if (!HasExtendedStyle(lvxInfoTip)) {
        return whole;
    }
    const int item = index.row();
    const int subItem = index.column() - 1;
    QString additional;
    if (OnInfoTip) {
        OnInfoTip(*this, item, subItem, text, additional);
    } else if (!VirtualMode()) {
        additional = GetSubItemText(item, -1);
    }
    // For a cut caption without a handler both parts are the same text, which is then shown once.
    if (additional.isEmpty() || additional == whole) {
        return whole;
    }
    // A cut cell's tip shows its whole text first; the info follows on its own line.
    return whole.isEmpty() ? additional : whole + QLatin1Char('\n') + additional;
}

void TCustomExtListView::keyPressEvent(QKeyEvent* event) {
    // Shift with a moving key extends the selection, so the mark must stay where it is; without
    // Shift it follows the focused item through currentChanged.
    extendingSelection_ = (event->modifiers() & Qt::ShiftModifier) != 0;
    TCustomEnhListView::keyPressEvent(event);
    extendingSelection_ = false;
}

void TCustomExtListView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    TCustomEnhListView::currentChanged(current, previous);
    // An invalid current index leaves the mark unchanged; mousePressEvent therefore checks it
    // against the item count before using it.
    if (!extendingSelection_ && current.isValid()) {
        selectionMark_ = current.row();
    }
}

// --- Virtual mode.

void TCustomExtListView::paintEvent(QPaintEvent* event) {
    // The hint goes out before the base class paints, so a handler can fetch the visible rows in
    // one go before their cells are asked for.
    if (VirtualMode() && ItemCount() > 0) {
        const QModelIndex top = indexAt(QPoint(0, 0));
        const QModelIndex bottom = indexAt(QPoint(0, viewport()->height() - 1));
        TNMCacheHint hint;
        hint.From = top.isValid() ? top.row() : 0;
        // No item at the bottom edge means that the list ends above it. Five items in a tall view
        // give 0 to 4.
        hint.To = bottom.isValid() ? bottom.row() : ItemCount() - 1;
        if (hint.From != lastCacheHint_.From || hint.To != lastCacheHint_.To) {
            // Stored before the call because the handler receives the hint by reference and may
            // change it; the comparison must be with the range computed here.
            lastCacheHint_ = hint;
            VMCacheHint(hint);
        }
    }
    TCustomEnhListView::paintEvent(event);
}

void TCustomExtListView::keyboardSearch(const QString& search) {
    if (!VirtualMode()) {
        TCustomEnhListView::keyboardSearch(search);
        return;
    }
    // Asking every cell of a virtual list for its text would cost the whole list: the form
    // finds the item.
    const Millis now = ViewClock().nowMs();
    // Characters at most 1000 ms apart build one search text; a longer pause starts a new one.
    if (findText_.isEmpty() || now - lastFindTime_ > 1000) {
        findText_.clear();
    }
    findText_ += search;
    lastFindTime_ = now;
    TNMFindItem find;
    const int focused = FocusedItem();
    // A new search starts after the focused item, a longer text at it.
    find.Start = findText_.size() == search.size() ? focused + 1 : std::max(0, focused);
    // After the last item a new search goes on from the top.
    if (find.Start >= ItemCount()) {
        find.Start = 0;
    }
    find.Text = findText_;
    const int found = VMFindItem(find);
    if (found >= 0 && found < ItemCount()) {
        SelectOnly(found);
    }
}

void TCustomExtListView::VMCacheHint(TNMCacheHint& hint) {
    if (OnVMCacheHint) {
        OnVMCacheHint(*this, hint);
    }
}

int TCustomExtListView::VMFindItem(TNMFindItem& find) {
    int found = -1;
    if (OnVMFindItem) {
        OnVMFindItem(*this, find, found);
    }
    return found;
}

void TCustomExtListView::VMStateChanged(TNMODStateChange& change) {
    if (OnVMStateChanged) {
        OnVMStateChanged(*this, change);
    }
}

// Turns Qt's selection change into notices by row range, for virtual mode with a handler set.
// Deselected rows are reported before newly selected ones.
void TCustomExtListView::SelectionChanged(const QItemSelection& selected,
                                          const QItemSelection& deselected) {
    if (!VirtualMode() || !OnVMStateChanged) {
        return;
    }
    // One notice per run of neighbouring rows.
    auto report = [this](const QItemSelection& ranges, std::uint32_t newState,
                         std::uint32_t oldState) {
        std::vector<std::pair<int, int>> runs;
        for (const QItemSelectionRange& range : ranges) {
            runs.emplace_back(range.top(), range.bottom());
        }
        std::sort(runs.begin(), runs.end());
        std::vector<std::pair<int, int>> merged;
        for (const auto& run : runs) {
            // Sorting has put neighbours side by side, so runs that touch or overlap are joined:
            // 3-5, 6-6 and 9-10 become 3-6 and 9-10. Ranges covering the same rows in different
            // columns also fall together.
            if (!merged.empty() && run.first <= merged.back().second + 1) {
                merged.back().second = std::max(merged.back().second, run.second);
            } else {
                merged.push_back(run);
            }
        }
        for (const auto& [from, to] : merged) {
            TNMODStateChange change{from, to, newState, oldState};
            VMStateChanged(change);
        }
    };
    report(deselected, 0, lvisSelected);
    report(selected, lvisSelected, 0);
}

void TCustomExtListView::VMCaptionEdited(int item, bool canceled, const QString& text) {
    if (OnVMCaptionEdited) {
        OnVMCaptionEdited(*this, item, canceled, text);
    }
}

// In virtual mode the new text is handed to OnVMCaptionEdited and not stored here, so the handler
// has to keep it.
bool TCustomExtListView::CaptionEdited(int item, QString& text) {
    if (!VirtualMode()) {
        return TCustomEnhListView::CaptionEdited(item, text);
    }
    VMCaptionEdited(item, false, text);
    return false;
}

// In virtual mode a cancelled edit is reported through OnVMCaptionEdited with canceled set and no
// text, and then to the base class as well.
void TCustomExtListView::DoEditCanceled(int item) {
    if (VirtualMode()) {
        VMCaptionEdited(item, true, QString());
    }
    TCustomEnhListView::DoEditCanceled(item);
}

// Lists column indexes from left to right as displayed: with column 2 dragged to the front of
// three, 2,0,1. Returns false when there are no columns.
bool TCustomExtListView::GetColumnOrder(std::vector<int>& order) const {
    order.clear();
    for (int position = 0; position < ColumnCount(); ++position) {
        order.push_back(header()->logicalIndex(position));
    }
    return !order.empty();
}

bool TCustomExtListView::SetColumnOrder(const std::vector<int>& order) {
    std::vector<int> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    // Everything is checked before the first move, so a refused order leaves the header untouched.
    if (static_cast<int>(order.size()) != ColumnCount()) {
        return false;
    }
    for (int i = 0; i < static_cast<int>(sorted.size()); ++i) {
        if (sorted[static_cast<std::size_t>(i)] != i) {
            return false;
        }
    }
    // Filling positions from the left never disturbs those already set, since the column wanted
    // next still stands at or right of its target. For 2,0,1 from the natural order, the first
    // move does it all and the other two find their columns in place.
    for (int position = 0; position < static_cast<int>(order.size()); ++position) {
        const int column = order[static_cast<std::size_t>(position)];
        header()->moveSection(header()->visualIndex(column), position);
    }
    return true;
}

int TCustomExtListView::ActualColumnIndex(int index) const {
    const int column = header()->logicalIndex(index);
    // A position that the header does not have is returned unchanged.
    return column >= 0 ? column : index;
}

void TCustomExtListView::ColumnFormatChanged(int column) {
    Model().ColumnChanged(column);
    ApplyColumnResizeModes();
}

bool TCustomExtListView::ColumnResizable(int column) const {
    return TCustomEnhListView::ColumnResizable(column) && Model().Column(column).AllowResize;
}

bool TCustomExtListView::GetCheckState(int item) const {
    if (item < 0 || item >= ItemCount()) {
        return false;
    }
    if (VirtualMode()) {
        return Model().data(Model().index(item, 0), Qt::CheckStateRole).toInt() == Qt::Checked;
    }
    return Model().Item(item).Checked;
}

// Sets the check of an item in item mode; a virtual list is left alone, as its checks come from
// the handler. An unchanged value raises no event, and the new one is stored before ItemChecked,
// so a handler reading the item sees it.
void TCustomExtListView::SetCheckState(int item, bool checked) {
    if (item < 0 || item >= ItemCount() || VirtualMode()) {
        return;
    }
    TListItem& entry = Model().Item(item);
    if (entry.Checked == checked) {
        return;
    }
    entry.Checked = checked;
    Model().ItemChanged(item);
    ItemChecked(item, checked);
}

int TCustomExtListView::GetSubItemImage(int item, int subItem) const {
    if (item < 0 || item >= ItemCount() || VirtualMode() || subItem < 0) {
        return -1;
    }
    // Sub-item 0 is column 1, hence the shift by one; the caption's image is not reachable here.
    return Model().Item(item).Image(subItem + 1);
}

void TCustomExtListView::SetSubItemImage(int item, int subItem, int image) {
    if (item < 0 || item >= ItemCount() || VirtualMode() || subItem < 0 ||
        subItem + 1 >= ColumnCount()) {
        return;
    }
    std::vector<int>& images = Model().Item(item).SubItemImages;
    if (images.size() <= static_cast<std::size_t>(subItem)) {
        // The list grows only as far as needed, with -1 for no image: setting sub-item 2 on an
        // empty list gives -1, -1, image.
        images.resize(static_cast<std::size_t>(subItem) + 1, -1);
    }
    images[static_cast<std::size_t>(subItem)] = image;
    Model().ItemChanged(item);
}

void TCustomExtListView::ItemChecked(int item, bool checked) {
    if (OnItemChecked) {
        OnItemChecked(*this, item, checked);
    }
}

void TCustomExtListView::ItemActivate() {
    if (OnItemActivate) {
        OnItemActivate(*this);
    }
}

// Lets the handler replace the item and veto the selection; without a handler the hovered item is
// selected.
bool TCustomExtListView::HotTrack(int& item, int subItem, QPoint location) {
    bool allowSelect = true;
    if (OnHotTrack) {
        OnHotTrack(*this, item, subItem, location, allowSelect);
    }
    return allowSelect;
}

void TCustomExtListView::VMGetItemInfo(int item, int subItem, TLVCellInfo& info) {
    if (OnVMGetItemInfo) {
        OnVMGetItemInfo(*this, item, subItem, info);
    }
}

// The mask tells the handler which parts of the cell are wanted. Whatever it does not fill in
// keeps the defaults of TLVCellInfo.
TLVCellInfo TCustomExtListView::VirtualCell(int item, int subItem, TLVVMMaskItems mask) {
    TLVCellInfo info;
    info.Mask = mask;
    VMGetItemInfo(item, subItem, info);
    return info;
}

QString TCustomExtListView::CellTip(int item, int subItem, const QString& current) {
    QString additional;
    if (OnInfoTip) {
        OnInfoTip(*this, item, subItem, current, additional);
        // A handler's answer is final, even when blank; the caption serves as the tip only without
        // a handler and in item mode.
        return additional;
    }
    return VirtualMode() ? QString() : GetSubItemText(item, -1);
}

void TCustomExtListView::CheckClicked(int item, bool checked) {
    ItemChecked(item, checked);
}

void TCustomExtListView::StoreSettingsTo(TEZRegistry& registry) {
    if (SaveSettings().SaveColumnOrder) {
        std::vector<int> order;
        if (GetColumnOrder(order)) {
            QStringList items;
            for (const int column : order) {
                items << QString::number(column);
            }
            // Written as column indexes separated by commas, such as "2,0,1", the form that
            // ParseColumnOrder reads.
            registry.WriteValue("Columns\\Order", Variant(fromQString(items.join(','))));
        }
    }
    TCustomEnhListView::StoreSettingsTo(registry);
}

void TCustomExtListView::LoadSettingsFrom(TEZRegistry& registry) {
    if (SaveSettings().SaveColumnOrder) {
        const Variant stored = registry.ReadValueDef("Columns\\Order", Variant(std::string()));
        const QString text =
            stored.Type() == TVarType::String ? toQString(stored.AsString()) : QString();
        // A text that does not fit the present columns parses to an empty list, which
        // SetColumnOrder refuses, so the current order stays.
        SetColumnOrder(ParseColumnOrder(text, ColumnCount()));
    }
    TCustomEnhListView::LoadSettingsFrom(registry);
}

}  // namespace korvane
