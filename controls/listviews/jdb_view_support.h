// What the views bound to the record store share: the binding to a table by name that hears
// the store's change notices, the header-click sort with its caption marks, and the popup
// entries for add, edit and delete.
#pragma once

#include <QString>
#include <functional>
#include <string>

#include "controls/listviews/list_view_types.h"
#include "foundation/records/jdatabase.h"

class QAction;
class QMenu;
class QWidget;

namespace korvane {

class TJRecord;
class TJTable;

// Registered with JDatabase for its lifetime; notices for the bound table (its name equal to
// JTableName, case-sensitive) go to the two handlers, others are ignored.
class TJDbTableBinding : public TJDBListenerTarget {
  public:
    TJDbTableBinding(std::function<void(TJTable&, TJRecord&)> recordChanged,
                     std::function<void(TJTable&)> tableChanged);
    ~TJDbTableBinding();
    TJDbTableBinding(const TJDbTableBinding&) = delete;
    TJDbTableBinding& operator=(const TJDbTableBinding&) = delete;

    const std::string& JTableName() const { return name_; }
    void SetJTableName(std::string name) { name_ = std::move(name); }
    // The registered table of that name, looked up afresh (a table registered later is found,
    // one that has gone is not used); nullptr when there is none.
    TJTable* FindTable() const;

    void DispatchDbMessage(const TJDBMessage& message) override;

  private:
    std::string name_;
    std::function<void(TJTable&, TJRecord&)> recordChanged_;
    std::function<void(TJTable&)> tableChanged_;
};

// A header click turned into a sort of the table's columns: the handler may change the
// columns and order and must set DoSort to accept.
using TDBColumnClickEvent = std::function<void(QWidget& sender, TJSortOrder& newSortOrder,
                                               std::string& newSortColumns, bool& doSort)>;

// The last header sort a handler accepted.
struct THeaderSortState {
    std::string Key;
    TJSortOrder Direction = kSortUnset;

    // Direction 0 becomes descending for a second click on the same key, else ascending.
    TJSortOrder NextDirection(const std::string& key, TJSortOrder direction) const;
    // Runs the protocol: asks the handler, and on acceptance remembers the sort and calls
    // `sort` and `markColumns`. Returns whether it sorted.
    bool SortByHeader(QWidget& sender, const TDBColumnClickEvent& handler, const std::string& key,
                      TJSortOrder direction,
                      const std::function<void(const std::string&, TJSortOrder)>& sort);
};

// A caption with its sort mark: a trailing "+" or "-" is dropped, then "+" added for
// ascending and "-" for descending.
QString WithSortMark(const QString& caption, TJSortOrder direction);

// The add, edit and delete entries (index 0, 1, 2) of a view's popup menu: at each popup
// each entry is enabled by `enabled(index)` and shown by its Show flag; a click runs
// `run(index)`.
class TJDbPopupEntries {
  public:
    QAction* Items[3] = {nullptr, nullptr, nullptr};
    bool Show[3] = {true, true, true};

    void Hook(QWidget& view, QMenu* menu, std::function<bool(int)> enabled,
              std::function<void(int)> run);
    // What a popup shows now (also run by the menu before it shows).
    void Update();
    QMenu* Menu() const { return menu_; }

  private:
    QMenu* menu_ = nullptr;
    std::function<bool(int)> enabled_;
};

// Hooks a data-bound view's popup menu: the entries run the view's AddRecord, EditSelected
// and DeleteSelected and are enabled by its ActionEnabled.
template <class View>
void HookViewPopup(TJDbPopupEntries& popup, View& view, QMenu* menu) {
    popup.Hook(
        view, menu, [&view](int index) { return view.ActionEnabled(index); },
        [&view](int index) {
            if (index == 0) {
                view.AddRecord();
            } else if (index == 1) {
                view.EditSelected();
            } else {
                view.DeleteSelected();
            }
        });
}

// A header sort of a data-bound view: on acceptance the view sorts by the columns and the
// sorted column's caption takes the mark, every other column loses it.
template <class View>
bool SortViewByHeader(THeaderSortState& state, View& view, const TDBColumnClickEvent& handler,
                      const std::string& key, TJSortOrder direction) {
    return state.SortByHeader(
        view, handler, key, direction, [&view](const std::string& columns, TJSortOrder order) {
            view.SortByColumns(columns, order);
            for (int column = 0; column < view.ColumnCount(); ++column) {
                view.SetColumnSortMark(column,
                                       std::to_string(column) == columns ? order : kSortUnset);
            }
        });
}

// Whether edit and delete may act: a selected item, and the view is its window's focused
// control (or the window itself).
bool ViewMayChangeSelection(const QWidget& view, int selectedCount);

}  // namespace korvane
