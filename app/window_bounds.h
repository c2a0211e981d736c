// A window's place kept in the settings: 16 bytes, the left, top, right and bottom edges as
// 32-bit integers ("Windows\ListWndBounds", "Windows\CallPlanWndBounds").
#pragma once

#include <QSize>
#include <string>

class QWidget;

namespace korvane {

class TEZRegistry;

// Applies the stored place when there is one that the window can have had (at least its
// minimum size, not absurdly far); a place on a screen that has gone keeps only its size.
// `section` and `name` name the value ("Windows", "ListWndBounds").
void RestoreWindowBounds(QWidget& window, TEZRegistry& store, const std::string& section,
                         const std::string& name, QSize minimum);
// Stores the place while the window is neither minimised nor maximised.
void SaveWindowBounds(const QWidget& window, TEZRegistry& store, const std::string& section,
                      const std::string& name);

}  // namespace korvane
