/*
 * Makes the named buttons and menu items of the lists pages and carries a list's column widths and
 * header sort to and from the settings. Loading and saving use the same keys below the given
 * section, so a change to one needs the same change in the other.
 */
#include "app/lists/page_controls.h"

#include <QMenu>
#include <QPushButton>

#include "app/lists/list_glyphs.h"
#include "controls/listviews/jdb_dfs_list_view.h"
#include "daemon/settings_values.h"
#include "foundation/ez_registry.h"
#include "foundation/list_view_columns.h"

namespace korvane {

QPushButton* GlyphButton(QWidget* parent, const char* name, const char* glyph) {
    auto* button = new QPushButton(parent);
    button->setObjectName(name);
    if (glyph != nullptr) {
        button->setIcon(ListsGlyph(glyph));
    }
    return button;
}

QAction* NamedItem(QMenu* menu, const char* name) {
    QAction* action = menu->addAction(QString());
    action->setObjectName(name);
    return action;
}

void LoadListSettings(TEZRegistry& store, const std::string& section, TJDbDFSListView& list,
                      const std::string& defaultColumn) {
    LoadListViewColumns(store, section, list);
    const std::string column = ReadSettingText(store, section + "\\SortCol", defaultColumn);
    const std::int32_t order = ReadSettingInt(store, section + "\\SortOrder", kSortAscending);
    // Any stored number other than kSortDescending counts as ascending, so an unknown value still
    // gives a valid direction.
    list.SortByHeader(column, order == kSortDescending ? kSortDescending : kSortAscending);
}

void SaveListSettings(TEZRegistry& store, const std::string& section, TJDbDFSListView& list) {
    store.WriteValue(section + "\\SortCol", Variant(list.HeaderSortKey()));
    // Stored as a 32-bit integer, the form in which LoadListSettings() reads it back.
    store.WriteValue(section + "\\SortOrder",
                     Variant(static_cast<std::int32_t>(list.HeaderSortDirection())));
    SaveListViewColumns(store, section, list);
}

}  // namespace korvane
