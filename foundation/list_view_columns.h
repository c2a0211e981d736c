// Column widths of a list view kept in the settings: one integer value "Col<n>" per column
// (n from 0) in a section below the settings component's key. The list views of the windows
// implement ListViewColumns; the helpers know nothing else of them.
#pragma once

#include <string_view>

#include "foundation/ez_registry.h"

namespace korvane {

class ListViewColumns {
  public:
    virtual ~ListViewColumns() = default;
    virtual int ColumnCount() const = 0;
    virtual int ColumnWidth(int column) const = 0;
    virtual void SetColumnWidth(int column, int width) = 0;
};

// Writes every column's width as the integer value "Col%d" of Section.
void SaveListViewColumns(TEZRegistry& Registry, std::string_view Section,
                         const ListViewColumns& ListView);

// Sets the width of each column whose "Col%d" value exists in Section. A value that is no
// integer, or a negative one, leaves its column as it is. Raises what the store raises for
// a value it cannot read.
void LoadListViewColumns(TEZRegistry& Registry, std::string_view Section,
                         ListViewColumns& ListView);

}  // namespace korvane
