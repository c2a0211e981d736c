/*
 * Draws numbered theme parts and states through the application's QStyle, and keeps one shared
 * library object for the process. OpenThemeData turns a class name into a small number, and the
 * drawing methods turn that number back into a class to choose the Qt style option and primitive
 * they fill in. Dialog texture flags travel on the widgets themselves, as a property that the
 * parent background drawing reads while it climbs the parents. The binding at the end counts users
 * under a mutex, makes the library for the first and destroys it after the last.
 */
#include "controls/visual_style_library.h"

#include <QApplication>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOption>
#include <QTabWidget>
#include <array>
#include <mutex>

namespace korvane {

namespace {

// The position of a name is its class index, so a name added in the middle shifts the handles
// after it and the values of ClassIndex with them.
constexpr std::array<const char*, 24> kStyleClassNames = {
    "button",   "clock",      "combobox", "edit",       "explorerbar", "header",
    "listview", "menu",       "page",     "progress",   "rebar",       "scrollbar",
    "spin",     "startpanel", "status",   "tab",        "taskband",    "taskbar",
    "toolbar",  "tooltip",    "trackbar", "traynotify", "treeview",    "window"};

// Positions in kStyleClassNames, kept in step by hand: "tab" is the sixteenth name, hence 15.
enum ClassIndex { kButton = 0, kEdit = 3, kStatus = 14, kTab = 15, kToolbar = 18 };

// Draws theme parts with the application's QStyle. A theme handle is the class index + 1.
class QtVisualStyleLibrary : public TVisualStyleLibrary {
  public:
    bool IsAppThemed() const override { return true; }
    bool IsThemeActive() const override {
        // Read anew at each call. Only the exact value "off" switches styles off, so an unset
        // variable leaves them on.
        return qEnvironmentVariable("KORVANE_VISUAL_STYLES") != QLatin1String("off");
    }
    std::uint32_t GetThemeAppProperties() const override { return properties_; }
    // The mask keeps the three STAP_ALLOW bits and drops the rest: 0xA is stored as 2.
    void SetThemeAppProperties(std::uint32_t flags) override { properties_ = flags & 7; }
    std::uint32_t CommonControlsVersion() const override { return 0x60000; }

    HTHEME OpenThemeData(QWidget*, const QString& className) override {
        for (std::size_t i = 0; i < kStyleClassNames.size(); ++i) {
            if (className.compare(QLatin1String(kStyleClassNames[i]), Qt::CaseInsensitive) == 0) {
                // The added 1 keeps 0 free for an unknown class: "Button" in any case gives 1,
                // "toolbar" gives 19.
                return i + 1;
            }
        }
        return 0;
    }
    // A handle is a plain number that owns nothing, so there is nothing to release.
    void CloseThemeData(HTHEME) override {}

    void DrawThemeBackground(HTHEME theme, QPainter& painter, int part, int state,
                             const QRect& rect, const QRect* clip) override {
        painter.save();
        if (clip != nullptr) {
            // Intersecting keeps a clip the caller has already set in force; restore at the end
            // brings it back.
            painter.setClipRect(*clip, Qt::IntersectClip);
        }
        QStyle* style = QApplication::style();
        // Handle 0 becomes -1, which matches no class and so ends in the plain window-colour fill
        // of the last branch.
        const int cls = static_cast<int>(theme) - 1;
        if (cls == kButton && (part == 1 || part == 5)) {
            QStyleOptionButton o;
            o.rect = rect;
            o.palette = QApplication::palette();
            // Here state 4 is the disabled one; 2, 3 and 5 add hover, pressed and default to an
            // enabled button.
            o.state = stateFlags(state, 4);
            if (state == 2) {
                o.state |= QStyle::State_MouseOver;
            }
            if (state == 3) {
                o.state |= QStyle::State_Sunken;
            }
            if (state == 5) {
                o.features |= QStyleOptionButton::DefaultButton;
            }
            style->drawControl(QStyle::CE_PushButtonBevel, &o, &painter);
        } else if (cls == kButton && (part == 2 || part == 3)) {
            QStyleOptionButton o;
            o.rect = rect;
            o.palette = QApplication::palette();
            // States run in groups of four, counted from 1. State 7 gives kind 6 / 4 = 1 and sub 6
            // % 4 = 2, a checked box held down; state 12 gives kind 2 and sub 3, a mixed box that
            // is disabled.
            const int kind = (state - 1) / 4;  // unchecked, checked, mixed
            const int sub = (state - 1) % 4;   // normal, hot, pressed, disabled
            // sub counts from 0 while stateFlags compares with a state counted from 1, hence the +
            // 1.
            o.state = stateFlags(sub + 1, 4);
            o.state |= kind == 0   ? QStyle::State_Off
                       : kind == 1 ? QStyle::State_On
                                   : QStyle::State_NoChange;
            if (sub == 1) {
                o.state |= QStyle::State_MouseOver;
            }
            if (sub == 2) {
                o.state |= QStyle::State_Sunken;
            }
            style->drawPrimitive(
                part == 2 ? QStyle::PE_IndicatorRadioButton : QStyle::PE_IndicatorCheckBox, &o,
                &painter);
        } else if (cls == kButton && part == 4) {
            QStyleOptionFrame o;
            o.rect = rect;
            o.palette = QApplication::palette();
            o.state = state == 2 ? QStyle::State_None : QStyle::State_Enabled;
            o.lineWidth = 1;
            style->drawPrimitive(QStyle::PE_FrameGroupBox, &o, &painter);
        } else if (cls == kToolbar && part == 1) {
            QStyleOptionToolButton o;
            o.rect = rect;
            o.palette = QApplication::palette();
            o.state = stateFlags(state, 4) | QStyle::State_AutoRaise;
            if (state == 2 || state == 6) {
                o.state |= QStyle::State_MouseOver | QStyle::State_Raised;
            }
            if (state == 3) {
                o.state |= QStyle::State_Sunken;
            }
            if (state == 5 || state == 6) {
                o.state |= QStyle::State_On;
            }
            // A button that is neither hovered, pressed nor checked, as in states 1 and 4, draws
            // nothing, so what lies behind it stays visible.
            if (o.state & (QStyle::State_MouseOver | QStyle::State_Sunken | QStyle::State_On)) {
                style->drawPrimitive(QStyle::PE_PanelButtonTool, &o, &painter);
            }
        } else if (cls == kEdit) {
            QStyleOptionFrame o;
            o.rect = rect;
            o.palette = QApplication::palette();
            o.state = QStyle::State_Enabled | QStyle::State_Sunken;
            o.lineWidth = style->pixelMetric(QStyle::PM_DefaultFrameWidth);
            // Must stand before the general tab branch below, which would otherwise take part 9 as
            // well and fill it flat.
            style->drawPrimitive(QStyle::PE_FrameLineEdit, &o, &painter);
        } else if (cls == kTab && part == 9) {
            QStyleOptionTabWidgetFrame o;
            o.rect = rect;
            o.palette = QApplication::palette();
            style->drawPrimitive(QStyle::PE_FrameTabWidget, &o, &painter);
        } else if (cls == kTab) {
            painter.fillRect(rect, QApplication::palette().color(QPalette::Base));
        } else {
            painter.fillRect(rect, QApplication::palette().color(QPalette::Window));
        }
        painter.restore();
    }

    void DrawThemeText(HTHEME, QPainter& painter, int, int state, const QString& text,
                       const QRect& rect, int flags) override {
        painter.save();
        const QPalette& p = QApplication::palette();
        painter.setPen(state == 2 || state == 4 ? p.color(QPalette::Disabled, QPalette::WindowText)
                                                : p.color(QPalette::WindowText));
        // The flags go to QPainter as they are, so callers pass Qt's alignment and text flags.
        painter.drawText(rect, flags, text);
        painter.restore();
    }

    QRect GetThemeBackgroundContentRect(HTHEME theme, int part, int state,
                                        const QRect& bounds) override {
        const int cls = static_cast<int>(theme) - 1;
        if (cls == kButton && (part == 1 || part == 5)) {
            QStyleOptionButton o;
            o.rect = bounds;
            o.state = stateFlags(state, 4);
            // The style knows how wide its own bevel is, so push buttons ask it instead of using a
            // fixed margin.
            return QApplication::style()->subElementRect(QStyle::SE_PushButtonContents, &o);
        }
        if (cls == kToolbar || cls == kButton) {
            // A fixed margin of 3 pixels a side: bounds of 100 by 30 leave 94 by 24.
            return bounds.adjusted(3, 3, -3, -3);
        }
        return bounds;
    }

    bool IsThemeBackgroundPartiallyTransparent(HTHEME theme, int, int) override {
        const int cls = static_cast<int>(theme) - 1;
        return cls == kButton || cls == kToolbar;
    }

    void DrawThemeEdge(HTHEME, QPainter& painter, int, int, const QRect& rect, int edge, int flags,
                       QRect* content) override {
        // The borders from the outside in, each one pixel: the colours of a 3-D edge.
        const QPalette& p = QApplication::palette();
        struct Border {
            bool drawn;
            QColor topLeft, bottomRight;
        };
        // Two rows for each ring, raised before sunken, outer ring first; the loop below finds
        // them as ring * 2 and ring * 2 + 1, so the order of the rows matters.
        const Border borders[] = {
            {(edge & BDR_RAISEDOUTER) != 0, p.color(QPalette::Midlight), p.color(QPalette::Shadow)},
            {(edge & BDR_SUNKENOUTER) != 0, p.color(QPalette::Dark), p.color(QPalette::Light)},
            {(edge & BDR_RAISEDINNER) != 0, p.color(QPalette::Light), p.color(QPalette::Dark)},
            {(edge & BDR_SUNKENINNER) != 0, p.color(QPalette::Shadow), p.color(QPalette::Midlight)},
        };
        QRect r = rect;
        painter.save();
        for (int ring = 0; ring < 2; ++ring) {
            // When an edge names both raised and sunken for one ring, raised wins.
            const Border& b = borders[ring * 2].drawn ? borders[ring * 2] : borders[ring * 2 + 1];
            // A ring that is not drawn does not shrink r either, so an edge with only an inner
            // border is drawn at the rim of rect.
            if (!b.drawn || r.width() < 1 || r.height() < 1) {
                continue;
            }
            if (flags & BF_TOP) {
                painter.fillRect(QRect(r.left(), r.top(), r.width(), 1), b.topLeft);
            }
            if (flags & BF_LEFT) {
                painter.fillRect(QRect(r.left(), r.top(), 1, r.height()), b.topLeft);
            }
            // Bottom and right come after top and left, so the corners they share take the
            // bottom-right colour.
            if (flags & BF_BOTTOM) {
                painter.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), b.bottomRight);
            }
            if (flags & BF_RIGHT) {
                painter.fillRect(QRect(r.right(), r.top(), 1, r.height()), b.bottomRight);
            }
            // Only the sides drawn move inwards. With EDGE_RAISED and BF_RECT, a 10 by 10
            // rectangle is 8 by 8 after the first ring and 6 by 6 after the second.
            r.adjust(flags & BF_LEFT ? 1 : 0, flags & BF_TOP ? 1 : 0, flags & BF_RIGHT ? -1 : 0,
                     flags & BF_BOTTOM ? -1 : 0);
        }
        // Filled after the rings, when r has shrunk to the inside, so the borders are not painted
        // over.
        if (flags & BF_MIDDLE) {
            painter.fillRect(r, p.color(QPalette::Button));
        }
        painter.restore();
        if (content != nullptr) {
            *content = flags & BF_ADJUST ? r : rect;
        }
    }

    void DrawThemeParentBackground(QWidget* control, QPainter& painter,
                                   const QRect& rect) override {
        // The first ancestor that fills its background decides the colour; on a tab page
        // with the dialog texture, the tab page's body shows.
        bool textured = hasDialogTexture(control);
        QWidget* w = control->parentWidget();
        // Climbs until a widget fills its own background or is a window. A page that fills its
        // background thus ends the search before the tab widget's stack is reached.
        while (w != nullptr && !w->autoFillBackground() && !w->isWindow()) {
            auto* pages = qobject_cast<QTabWidget*>(w->parentWidget());
            // Qt keeps the pages in a QStackedWidget inside the QTabWidget, so this pair marks the
            // step out of a page. The texture flag counts when set on the control or on a parent
            // below the stack, because the stack's own flag is added only after this test.
            if (textured && pages != nullptr && qobject_cast<QStackedWidget*>(w) != nullptr) {
                drawTabBody(*pages, *w, *control, painter, rect);
                return;
            }
            textured = textured || hasDialogTexture(w);
            w = w->parentWidget();
        }
        // w is null only for a control without a parent, which then supplies its own background
        // colour.
        const QWidget* source = w != nullptr ? w : control;
        painter.fillRect(rect, source->palette().brush(source->backgroundRole()));
    }

    void EnableThemeDialogTexture(QWidget* window, int flags) override {
        // Only stores the flags, replacing earlier ones; they are read when a background is next
        // drawn.
        window->setProperty(kDialogTextureProperty, flags);
    }

  private:
    static bool hasDialogTexture(const QWidget* w) {
        // Both bits of ETDT_ENABLETAB must be set: flags of 2 give 2 & 6 = 2 and do not count. A
        // widget without the property reads as 0.
        return (w->property(kDialogTextureProperty).toInt() & ETDT_ENABLETAB) == ETDT_ENABLETAB;
    }

    // The pane of a tab widget as its style paints it, behind `control`, clipped to `rect`.
    static void drawTabBody(QTabWidget& pages, QWidget& stack, QWidget& control, QPainter& painter,
                            const QRect& rect) {
        QStyleOptionTabWidgetFrame o;
        o.initFrom(&pages);
        // The pane: the pages' stack within the pane's frame.
        const int frame = pages.style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
        o.rect = stack.geometry().adjusted(-frame, -frame, frame, frame);
        // Moves the pane from the tab widget's coordinates to the control's, keeping its size.
        // With the pane at (0, 28) and the control at (20, 50) in the tab widget, it lands at
        // (-20, -22). mapFrom needs pages to be a parent of control, which the climb in the caller
        // ensures.
        o.rect.moveTopLeft(control.mapFrom(&pages, o.rect.topLeft()));
        painter.save();
        painter.setClipRect(rect, Qt::IntersectClip);
        // The pane is larger than the control: only its inside shows here.
        painter.fillRect(rect, pages.palette().brush(QPalette::Window));
        pages.style()->drawPrimitive(QStyle::PE_FrameTabWidget, &o, &painter, &pages);
        painter.restore();
    }

    static QStyle::State stateFlags(int state, int disabledState) {
        return state == disabledState ? QStyle::State_None : QStyle::State_Enabled;
    }

    // Belongs to the object, so a library loaded anew starts with all three allowed again.
    std::uint32_t properties_ = STAP_ALLOW_NONCLIENT | STAP_ALLOW_CONTROLS | STAP_ALLOW_WEBCONTENT;
};

// The mutex guards the three fields after it; each function of VisualStyleBinding takes it first.
struct Binding {
    std::mutex lock;
    int count = 0;
    std::unique_ptr<TVisualStyleLibrary> library;
    std::function<std::unique_ptr<TVisualStyleLibrary>()> factory;
};

Binding& binding() {
    // Built on the first call, which C++ makes thread-safe for a local static.
    static Binding b;
    return b;
}

}  // namespace

std::unique_ptr<TVisualStyleLibrary> MakeQtVisualStyleLibrary() {
    return std::make_unique<QtVisualStyleLibrary>();
}

namespace VisualStyleBinding {

bool Load() {
    Binding& b = binding();
    std::lock_guard guard(b.lock);
    // A load that yields no library counts as well, so it needs its Unload too, and the factory is
    // not asked again until the count is back at 0. The factory runs with the lock held and must
    // not call into the binding itself.
    if (b.count++ == 0) {
        b.library = b.factory ? b.factory() : MakeQtVisualStyleLibrary();
    }
    return b.library != nullptr;
}

void Unload() {
    Binding& b = binding();
    std::lock_guard guard(b.lock);
    // An Unload without a matching Load is ignored, so the count never drops below 0. The
    // library's destructor runs under the lock.
    if (b.count > 0 && --b.count == 0) {
        b.library.reset();
    }
}

TVisualStyleLibrary* Library() {
    Binding& b = binding();
    std::lock_guard guard(b.lock);
    // The pointer adds no use of its own: it is good only while the caller holds a Load, since the
    // last Unload destroys the object.
    return b.library.get();
}

void SetFactory(std::function<std::unique_ptr<TVisualStyleLibrary>()> factory) {
    Binding& b = binding();
    std::lock_guard guard(b.lock);
    // A library already loaded stays in place; the factory is kept and called at each later load
    // that starts from a count of 0.
    b.factory = std::move(factory);
}

}  // namespace VisualStyleBinding

}  // namespace korvane
