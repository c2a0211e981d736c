/*
 * Holds what the list views share: the tie to a table by name, the header sort state, the sort
 * mark in captions and the popup entries. A binding listens to the database for its whole life and
 * passes on only the notices of its own table. A header click goes through the form's handler, and
 * only an accepted sort is remembered and run.
 */
#include "controls/listviews/jdb_view_support.h"

#include <QAction>
#include <QMenu>
#include <QWidget>

#include "foundation/records/jtable.h"

namespace korvane {

TJDbTableBinding::TJDbTableBinding(std::function<void(TJTable&, TJRecord&)> recordChanged,
                                   std::function<void(TJTable&)> tableChanged)
    : recordChanged_(std::move(recordChanged)), tableChanged_(std::move(tableChanged)) {
    // The database gets this object's address, so the binding must stay in place until its
    // destructor removes it.
    JDatabase().AddListener(this);
}

TJDbTableBinding::~TJDbTableBinding() {
    JDatabase().RemoveListener(this);
}

// Looked up by name on each call and not cached, so a table that comes or goes later is noticed.
TJTable* TJDbTableBinding::FindTable() const {
    return JDatabase().FindTable(name_);
}

void TJDbTableBinding::DispatchDbMessage(const TJDBMessage& message) {
    TJTable* table = JDBTable(message);
    if (table == nullptr || table->TableName() != name_) {
        return;
    }
    if (message.Msg == JDB_RECORDCHANGED && JDBRecord(message) != nullptr) {
        recordChanged_(*table, *JDBRecord(message));
    } else if (message.Msg == JDB_TABLECHANGED) {
        tableChanged_(*table);
    }
}

TJSortOrder THeaderSortState::NextDirection(const std::string& key, TJSortOrder direction) const {
    if (direction != kSortUnset) {
        return direction;
    }
    // With Key "2" sorted ascending, another "2" gives descending and the next one ascending
    // again; a different key starts ascending.
    return key == Key && Direction != kSortDescending ? kSortDescending : kSortAscending;
}

bool THeaderSortState::SortByHeader(
    QWidget& sender, const TDBColumnClickEvent& handler, const std::string& key,
    TJSortOrder direction, const std::function<void(const std::string&, TJSortOrder)>& sort) {
    TJSortOrder newOrder = NextDirection(key, direction);
    std::string newColumns = key;
    bool doSort = false;
    if (handler) {
        handler(sender, newOrder, newColumns, doSort);
    }
    // Without a handler, or when it leaves doSort false, the remembered sort stays untouched.
    // Otherwise the columns and direction kept are those the handler left.
    if (doSort) {
        Key = newColumns;
        Direction = newOrder;
        sort(newColumns, newOrder);
    }
    return doSort;
}

// "Name+" becomes "Name-" for descending and "Name" for kSortUnset.
QString WithSortMark(const QString& caption, TJSortOrder direction) {
    QString text = caption;
    if (text.endsWith('+') || text.endsWith('-')) {
        text.chop(1);
    }
    if (direction == kSortAscending) {
        text += '+';
    } else if (direction == kSortDescending) {
        text += '-';
    }
    return text;
}

// Only the first menu is taken; later calls do nothing. Items must be filled in before, since an
// entry that is null here is never connected. This object must live as long as the view's
// connections, as Update is called through it.
void TJDbPopupEntries::Hook(QWidget& view, QMenu* menu, std::function<bool(int)> enabled,
                            std::function<void(int)> run) {
    if (menu_ != nullptr || menu == nullptr) {
        return;
    }
    menu_ = menu;
    enabled_ = std::move(enabled);
    QObject::connect(menu, &QMenu::aboutToShow, &view, [this] { Update(); });
    for (int index = 0; index < 3; ++index) {
        if (Items[index] != nullptr) {
            QObject::connect(Items[index], &QAction::triggered, &view,
                             [run, index] { run(index); });
        }
    }
    view.setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(&view, &QWidget::customContextMenuRequested, &view,
                     [&view, menu](const QPoint& at) { menu->popup(view.mapToGlobal(at)); });
}

// Runs each time the menu is about to show, so the entries match the selection and lock of that
// moment.
void TJDbPopupEntries::Update() {
    for (int index = 0; index < 3; ++index) {
        if (Items[index] != nullptr) {
            Items[index]->setEnabled(enabled_ ? enabled_(index) : true);
            Items[index]->setVisible(Show[index]);
        }
    }
}

bool ViewMayChangeSelection(const QWidget& view, int selectedCount) {
    if (selectedCount < 1) {
        return false;
    }
    // The window's focusWidget is still the view while a popup menu is open, so the entries are
    // not disabled by the menu itself.
    const QWidget* focus = view.window()->focusWidget();
    return focus == &view || view.window() == &view;
}

}  // namespace korvane
