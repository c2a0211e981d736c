// The visual-style library: opens theme data per window class and draws the parts and
// states of controls. On Linux it draws with Qt's QStyle (QtVisualStyleLibrary); tests
// may install a library of their own. The binding loads it on first use and frees it when
// its last user lets go; both happen under one lock, because the services object and the
// theme manager share it.
#pragma once

#include <QPainter>
#include <QRect>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>

namespace korvane {

using HTHEME = std::uintptr_t;

// The application's theme properties (SetThemeAppProperties).
inline constexpr std::uint32_t STAP_ALLOW_NONCLIENT = 1;
inline constexpr std::uint32_t STAP_ALLOW_CONTROLS = 2;
inline constexpr std::uint32_t STAP_ALLOW_WEBCONTENT = 4;
// EnableThemeDialogTexture: the tab page's background for a dialog's controls.
inline constexpr int ETDT_ENABLETAB = 6;

class TVisualStyleLibrary {
  public:
    virtual ~TVisualStyleLibrary() = default;

    virtual bool IsAppThemed() const = 0;
    virtual bool IsThemeActive() const = 0;
    virtual std::uint32_t GetThemeAppProperties() const = 0;
    virtual void SetThemeAppProperties(std::uint32_t flags) = 0;
    // The version of the common controls in use, major * 0x10000 + minor; styles need 6.0.
    virtual std::uint32_t CommonControlsVersion() const = 0;

    // 0 for a class the library does not know.
    virtual HTHEME OpenThemeData(QWidget* window, const QString& className) = 0;
    virtual void CloseThemeData(HTHEME theme) = 0;
    virtual void DrawThemeBackground(HTHEME theme, QPainter& painter, int part, int state,
                                     const QRect& rect, const QRect* clip) = 0;
    virtual void DrawThemeText(HTHEME theme, QPainter& painter, int part, int state,
                               const QString& text, const QRect& rect, int flags) = 0;
    virtual QRect GetThemeBackgroundContentRect(HTHEME theme, int part, int state,
                                                const QRect& bounds) = 0;
    virtual bool IsThemeBackgroundPartiallyTransparent(HTHEME theme, int part, int state) = 0;
    // Draws the background of `control`'s parent into `rect` (control coordinates).
    virtual void DrawThemeParentBackground(QWidget* control, QPainter& painter,
                                           const QRect& rect) = 0;
    virtual void EnableThemeDialogTexture(QWidget* window, int flags) = 0;
};

// The library over Qt's style.
std::unique_ptr<TVisualStyleLibrary> MakeQtVisualStyleLibrary();

// The process-wide binding. Load counts a user and answers whether the library is there;
// Unload lets go of one use and frees the library with the last.
namespace VisualStyleBinding {
bool Load();
void Unload();
// The loaded library, or null.
TVisualStyleLibrary* Library();
// Replaces how the library is made (null: Qt's); a factory that answers null stands for a
// missing library. For tests; takes effect at the next first load.
void SetFactory(std::function<std::unique_ptr<TVisualStyleLibrary>()> factory);
}  // namespace VisualStyleBinding

}  // namespace korvane
