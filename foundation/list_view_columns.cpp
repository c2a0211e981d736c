/*
 * Keeps list view column widths in the registry as one integer per column, named Col0, Col1 and so
 * on below the section. Both directions run over the view's current columns, so values stored for
 * further columns are neither read nor removed.
 */
#include "foundation/list_view_columns.h"

#include <string>

namespace korvane {
namespace {

std::string columnValueName(int column) {
    return "Col" + std::to_string(column);
}

}  // namespace

void SaveListViewColumns(TEZRegistry& Registry, std::string_view Section,
                         const ListViewColumns& ListView) {
    for (int column = 0; column < ListView.ColumnCount(); ++column) {
        Registry.WriteValue(TEZRegistry::JoinPath(Section, columnValueName(column)),
                            Variant(static_cast<std::int32_t>(ListView.ColumnWidth(column))));
    }
}

void LoadListViewColumns(TEZRegistry& Registry, std::string_view Section,
                         ListViewColumns& ListView) {
    for (int column = 0; column < ListView.ColumnCount(); ++column) {
        const std::string name = columnValueName(column);
        // ReadValue raises for a missing value; checking first lets a column without one keep its
        // present width.
        if (!Registry.ValueExists(Section, name)) {
            continue;
        }
        const Variant width = Registry.ReadValue(TEZRegistry::JoinPath(Section, name));
        // Text, unassigned and negative values are passed over, while 0 is accepted.
        if (width.IsOrdinal() && width.AsInteger() >= 0) {
            ListView.SetColumnWidth(column, width.AsInteger());
        }
    }
}

}  // namespace korvane
