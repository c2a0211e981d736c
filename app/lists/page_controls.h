// Small helpers of the lists window's pages: named buttons with their glyphs, named pop-up
// items, and a list's column widths and header sort kept in the settings (below
// "Windows\Telefon", "Windows\Journal", ...: "Col<n>", "SortCol", "SortOrder").
#pragma once

#include <string>

class QAction;
class QMenu;
class QPushButton;
class QWidget;

namespace korvane {

class TEZRegistry;
class TJDbDFSListView;

// A push button with an object name and, unless `glyph` is null, the glyph of that resource.
QPushButton* GlyphButton(QWidget* parent, const char* name, const char* glyph);
// An item appended to a menu, with an object name; its caption comes with the language.
QAction* NamedItem(QMenu* menu, const char* name);

// The widths of the list's columns, then its header sort (`defaultColumn` ascending when
// none is stored).
void LoadListSettings(TEZRegistry& store, const std::string& section, TJDbDFSListView& list,
                      const std::string& defaultColumn);
void SaveListSettings(TEZRegistry& store, const std::string& section, TJDbDFSListView& list);

}  // namespace korvane
