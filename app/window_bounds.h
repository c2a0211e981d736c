// A window's place kept in the settings: 16 bytes, the left, top, right and bottom edges as
// 32-bit integers ("Windows\ListWndBounds", "Windows\CallPlanWndBounds"); and the ways of a
// window that lives behind the tray icon: minimising hides it, and it is brought back to the
// front as it was.
#pragma once

#include <QSize>
#include <string>

class QEvent;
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

// Shows the window as it was before it was minimised or hidden, in front and active.
void BringWindowToFront(QWidget& window);
// For the window's changeEvent (after the base's): a window being minimised is hidden
// instead and comes back as it was. A minimising may announce itself more than once.
void HideWhenMinimised(QWidget& window, const QEvent& event);

}  // namespace korvane
