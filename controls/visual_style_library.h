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
// The dynamic property that holds a window's EnableThemeDialogTexture flags.
inline constexpr const char* kDialogTextureProperty = "themeDialogTexture";

// DrawThemeEdge: the borders of an edge (outer and inner, raised or sunken)...
inline constexpr int BDR_RAISEDOUTER = 0x1;
inline constexpr int BDR_SUNKENOUTER = 0x2;
inline constexpr int BDR_RAISEDINNER = 0x4;
inline constexpr int BDR_SUNKENINNER = 0x8;
inline constexpr int EDGE_RAISED = BDR_RAISEDOUTER | BDR_RAISEDINNER;
inline constexpr int EDGE_SUNKEN = BDR_SUNKENOUTER | BDR_SUNKENINNER;
// ... and the sides drawn, with BF_ADJUST the content rectangle inside the edge.
inline constexpr int BF_LEFT = 0x1;
inline constexpr int BF_TOP = 0x2;
inline constexpr int BF_RIGHT = 0x4;
inline constexpr int BF_BOTTOM = 0x8;
inline constexpr int BF_RECT = BF_LEFT | BF_TOP | BF_RIGHT | BF_BOTTOM;
inline constexpr int BF_MIDDLE = 0x800;
inline constexpr int BF_ADJUST = 0x2000;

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
    // Draws the edge's borders on the sides `flags` names; `content` (may be null) takes the
    // rectangle inside them.
    virtual void DrawThemeEdge(HTHEME theme, QPainter& painter, int part, int state,
                               const QRect& rect, int edge, int flags, QRect* content) = 0;
    // Draws the background of `control`'s parent into `rect` (control coordinates). A
    // control on a tab page whose controls have the dialog texture (ETDT_ENABLETAB) shows the
    // tab page's body.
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
