// TThemeServices: the one services object of the visual styles. It decides whether styles
// are in force, opens the theme data of each window class on demand, maps control
// elements to parts and states, draws them, and tells its users when the desktop's theme
// changes (a ThemeChange event reaching the application object).
//
// Styles are in force when the library is there, the application is themed, the theme is
// active and the common controls are version 6.0 or newer; controls are themed while the
// application's theme properties allow controls. While styles are off, every class handle
// stays 0 and the controls paint as plain Qt widgets.
#pragma once

#include <QObject>
#include <QPainter>
#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>

#include "controls/visual_style_library.h"

namespace korvane {

// The theme classes, each with its handle slot.
enum TThemedClass {
    tcButton,
    tcClock,
    tcComboBox,
    tcEdit,
    tcExplorerBar,
    tcHeader,
    tcListView,
    tcMenu,
    tcPage,
    tcProgress,
    tcRebar,
    tcScrollBar,
    tcSpin,
    tcStartPanel,
    tcStatus,
    tcTab,
    tcTaskBand,
    tcTaskBar,
    tcToolBar,
    tcToolTip,
    tcTrackBar,
    tcTrayNotify,
    tcTreeview,
    tcWindow
};

// What the drawing operations draw: a class, a part and a state.
struct TThemedElementDetails {
    TThemedClass Element = tcButton;
    int Part = 0;
    int State = 0;
    bool operator==(const TThemedElementDetails&) const = default;
};

// The element-details family: each maps an element number of its group by fixed ranges;
// the state is the offset in the range + 1. Elements outside give part 0, state element + 1.
TThemedElementDetails ButtonDetails(int element);
TThemedElementDetails EditDetails(int element);
TThemedElementDetails RebarDetails(int element);
TThemedElementDetails StatusDetails(int element);
TThemedElementDetails TabDetails(int element);
TThemedElementDetails ToolBarDetails(int element);
TThemedElementDetails TrackBarDetails(int element);

class TThemeServices {
  public:
    // Hooks `application` (the object that receives the desktop's theme changes).
    explicit TThemeServices(QObject* application);
    virtual ~TThemeServices();
    TThemeServices(const TThemeServices&) = delete;
    TThemeServices& operator=(const TThemeServices&) = delete;

    bool LibraryAvailable() const { return libraryAvailable_; }
    bool UseThemes() const { return useThemes_; }
    bool ControlsThemed() const { return controlsThemed_; }
    bool StylesAvailable() const { return libraryAvailable_ && useThemes_ && controlsThemed_; }

    // The class's handle, opened on first use; 0 while styles are off.
    HTHEME Theme(TThemedClass cls);
    // The handle as it stands, without opening it.
    HTHEME OpenHandle(TThemedClass cls) const { return handles_[cls]; }

    void DrawPart(QPainter& painter, const TThemedElementDetails& details, const QRect& rect,
                  const QRect* clip = nullptr);
    void DrawPartText(QPainter& painter, const TThemedElementDetails& details, const QString& text,
                      const QRect& rect, int flags);
    QRect PartContentRect(const TThemedElementDetails& details, const QRect& bounds);
    // The borders of `edge` (BDR_..., EDGE_...) on the sides of `flags` (BF_...); `content`
    // (may be null) takes the rectangle inside them with BF_ADJUST.
    void DrawPartEdge(QPainter& painter, const TThemedElementDetails& details, const QRect& rect,
                      int edge, int flags, QRect* content = nullptr);
    // The parent's background behind `control`: always when `onlyIfTransparent` is false,
    // else only where the part lets it show.
    void DrawParentPart(QWidget* control, QPainter& painter, const TThemedElementDetails& details,
                        bool onlyIfTransparent, const QRect& rect);
    // The sunken client edge of a framed control, drawn as the edit class's text field; with
    // `eraseCorner` the square between two shown scroll bars takes the button face.
    void PaintClientEdge(QWidget* control, QPainter& painter, bool eraseCorner);

    // Closes the open handles and recomputes the three flags.
    void RefreshStyleState();

    std::function<void()> OnThemeChange;
    virtual void DoOnThemeChange();

    // The desktop's theme changed (what the hook does with a ThemeChange event).
    void ThemeChanged();

  private:
    class Hook;

    bool libraryAvailable_ = false;
    bool useThemes_ = false;
    bool controlsThemed_ = false;
    std::array<HTHEME, 24> handles_{};
    QPointer<QObject> hook_;
};

// The process-wide services object, created with the application object on first use.
TThemeServices& ThemeServices();
// Frees it (program end; tests that change the library).
void ReleaseThemeServices();

}  // namespace korvane
