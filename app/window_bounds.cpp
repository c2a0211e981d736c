/*
 * Keeps a window's edges in one binary registry value and reads them back through range checks
 * before they touch the window. RestoreWindowBounds and SaveWindowBounds depend on the same order
 * of four integers, so a change to one must be made in both. HideWhenMinimised clears the
 * minimised flag on the hidden window, which lets BringWindowToFront simply show it.
 */
#include "app/window_bounds.h"

#include <QEvent>
#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <array>
#include <cstdlib>
#include <vector>

#include "foundation/ez_registry.h"
#include "platform/base/bytes.h"

namespace korvane {

void RestoreWindowBounds(QWidget& window, TEZRegistry& store, const std::string& section,
                         const std::string& name, QSize minimum) {
    const std::string value = section + "\\" + name;
    if (!store.ValueExists(section, name) || store.GetValueSize(value) != 16) {
        return;
    }
    std::array<std::uint8_t, 16> bytes{};
    store.ReadBinary(value, bytes);
    ByteReader in(std::span<const std::uint8_t>(bytes), "window place");
    // Held in 64 bits so that the differences below cannot overflow: stored edges of -2147483648
    // and 2147483647 are 4294967295 apart.
    const std::int64_t left = in.i32(), top = in.i32(), right = in.i32(), bottom = in.i32();
    constexpr std::int64_t kFar = 1 << 20;
    if (right - left < minimum.width() || bottom - top < minimum.height() || right - left > kFar ||
        bottom - top > kFar || std::abs(left) > kFar || std::abs(top) > kFar) {
        return;  // not a place this window can have had
    }
    const QRect bounds(static_cast<int>(left), static_cast<int>(top),
                       static_cast<int>(right - left), static_cast<int>(bottom - top));
    // The size is applied before the screen is checked, so it survives even when the position is
    // refused.
    window.resize(bounds.size());
    // A place on a screen that has gone is not taken: the window would open out of sight.
    if (QGuiApplication::screenAt(bounds.topLeft()) != nullptr) {
        window.move(bounds.topLeft());
    }
}

void SaveWindowBounds(const QWidget& window, TEZRegistry& store, const std::string& section,
                      const std::string& name) {
    if (window.windowState() != Qt::WindowNoState) {
        return;
    }
    const QRect r(window.pos(), window.size());
    ByteWriter out;
    // QRect::right() is left + width - 1, so the edges are summed here; with right() the window
    // would lose a pixel at each save and restore.
    out.i32(r.left()).i32(r.top()).i32(r.left() + r.width()).i32(r.top() + r.height());
    const std::vector<std::uint8_t> bytes = out.take();
    store.WriteBinary(section + "\\" + name, bytes);
}

void BringWindowToFront(QWidget& window) {
    if (window.isMinimized()) {
        window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    }
    window.show();
    window.raise();
    window.activateWindow();
}

void HideWhenMinimised(QWidget& window, const QEvent& event) {
    if (event.type() != QEvent::WindowStateChange || !window.isMinimized()) {
        return;
    }
    // Waits until the current event has been handled. With the window as context, the call is
    // dropped if the window is destroyed first, and a second queued call finds the flag already
    // cleared.
    QTimer::singleShot(0, &window, [&window] {
        if (window.isMinimized()) {
            window.hide();
            // Cleared after hiding, since clearing it on a visible window would bring that window
            // back onto the screen.
            window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
        }
    });
}

}  // namespace korvane
