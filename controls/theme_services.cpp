/*
 * Turns element numbers into parts and states, keeps one handle per theme class and draws through
 * the bound visual style library. DrawPart and its siblings take their handle from Theme, which
 * opens it on first need and gives 0 while styles are off, so that they then draw nothing. A theme
 * change enters through the hook and runs ThemeChanged, which closes the handles and recomputes
 * the flags before OnThemeChange is told. The object sits in a static slot that ThemeServices
 * fills and ReleaseThemeServices empties.
 */
#include "controls/theme_services.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QScrollBar>
#include <QStyle>
#include <memory>

#include "controls/trace_exception.h"
#include "foundation/trace.h"

namespace korvane {

namespace {

// Both bounds are inclusive, so a part with a single state has first equal to last.
struct Range {
    int first, last, part;
};

// The first range that holds the element wins. ButtonDetails(8) falls in {7, 14, 2} and gives part
// 2, state 8 - 7 + 1 = 2; ButtonDetails(30) is in no range and gives part 0, state 31.
TThemedElementDetails mapElement(TThemedClass cls, int element,
                                 std::initializer_list<Range> ranges) {
    for (const Range& r : ranges) {
        if (element >= r.first && element <= r.last) {
            return {cls, r.part, element - r.first + 1};
        }
    }
    return {cls, 0, element + 1};
}

// Indexed by TThemedClass, so the order must match the enumerators; a name out of place would open
// another class's theme data.
const char* const kClassNames[24] = {
    "button",   "clock",      "combobox", "edit",       "explorerbar", "header",
    "listview", "menu",       "page",     "progress",   "rebar",       "scrollbar",
    "spin",     "startpanel", "status",   "tab",        "taskband",    "taskbar",
    "toolbar",  "tooltip",    "trackbar", "traynotify", "treeview",    "window"};

std::unique_ptr<TThemeServices>& servicesSlot() {
    VisualStyleBinding::Library();  // the binding is made first, so that it outlives the object
    static std::unique_ptr<TThemeServices> services;
    return services;
}

}  // namespace

TThemedElementDetails ButtonDetails(int e) {
    return mapElement(tcButton, e,
                      {{0, 1, 0}, {2, 6, 1}, {7, 14, 2}, {15, 26, 3}, {27, 28, 4}, {29, 29, 5}});
}
TThemedElementDetails EditDetails(int e) {
    return mapElement(tcEdit, e, {{2, 8, 1}, {9, 9, 2}});
}
TThemedElementDetails RebarDetails(int e) {
    return mapElement(tcRebar, e, {{2, 2, 1}, {3, 3, 2}, {4, 9, 3}, {10, 13, 4}, {14, 17, 5}});
}
TThemedElementDetails StatusDetails(int e) {
    return mapElement(tcStatus, e, {{2, 2, 1}, {3, 3, 2}, {4, 4, 3}});
}
TThemedElementDetails TabDetails(int e) {
    return mapElement(tcTab, e,
                      {{2, 6, 1},
                       {7, 11, 2},
                       {12, 16, 3},
                       {17, 21, 4},
                       {22, 26, 5},
                       {27, 31, 6},
                       {32, 36, 7},
                       {37, 41, 8},
                       {42, 42, 9},
                       {43, 43, 10}});
}
TThemedElementDetails ToolBarDetails(int e) {
    return mapElement(tcToolBar, e,
                      {{2, 7, 1}, {8, 13, 2}, {14, 19, 3}, {20, 25, 4}, {26, 31, 5}, {32, 37, 6}});
}
TThemedElementDetails TrackBarDetails(int e) {
    return mapElement(tcTrackBar, e,
                      {{2, 2, 1},
                       {3, 3, 2},
                       {4, 8, 3},
                       {9, 13, 4},
                       {14, 18, 5},
                       {19, 23, 6},
                       {24, 28, 7},
                       {29, 33, 8},
                       {34, 34, 9},
                       {35, 35, 10}});
}

// Watches the application object for theme changes; owned by it, so that it never
// outlives the object it watches.
class TThemeServices::Hook : public QObject {
  public:
    // The application becomes the hook's parent, which is what eventFilter compares `watched`
    // with.
    Hook(QObject* application, TThemeServices& services)
        : QObject(application), services_(services) {
        application->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parent() && event->type() == QEvent::ThemeChange) {
            try {
                services_.ThemeChanged();
            } catch (...) {
                TraceCurrentException("theme change");  // nothing unwinds through Qt's loop
            }
        }
        // False lets the application object handle the event as usual.
        return false;
    }

  private:
    TThemeServices& services_;
};

TThemeServices::TThemeServices(QObject* application) {
    if (application != nullptr) {
        hook_ = new Hook(application, *this);
    }
    // Load comes before RefreshStyleState, which asks the binding for its library. With a null
    // application there is no hook, and the flags change only when RefreshStyleState or
    // ThemeChanged is called directly.
    libraryAvailable_ = VisualStyleBinding::Load();
    RefreshStyleState();
}

TThemeServices::~TThemeServices() {
    // The hook goes first because it holds a reference to this object. If the application was
    // destroyed earlier it took the hook with it, and the QPointer is null here.
    delete hook_.data();
    if (TVisualStyleLibrary* library = VisualStyleBinding::Library()) {
        for (HTHEME& h : handles_) {
            if (h != 0) {
                library->CloseThemeData(h);
                h = 0;
            }
        }
    }
    // Only after the handles are closed, since closing them needs the library.
    VisualStyleBinding::Unload();
}

void TThemeServices::RefreshStyleState() {
    TVisualStyleLibrary* library = VisualStyleBinding::Library();
    // Tests the flag from the previous refresh: Theme opens handles only while it is true, so on
    // the first refresh there is nothing to close.
    if (useThemes_ && library != nullptr) {
        for (HTHEME& h : handles_) {
            if (h != 0) {
                library->CloseThemeData(h);
            }
        }
    }
    handles_ = {};
    // 0x60000 is 6 << 16, version 6.0 with the major number in the upper word. A null library ends
    // the test early, so a true useThemes_ also guarantees the pointer used for controlsThemed_.
    useThemes_ = library != nullptr && library->IsAppThemed() && library->IsThemeActive() &&
                 library->CommonControlsVersion() >= 0x60000;
    controlsThemed_ = useThemes_ && (library->GetThemeAppProperties() & STAP_ALLOW_CONTROLS) != 0;
}

// An open that yields 0 is not remembered as a failure; the next call tries again. Don't keep the
// result across a theme change, because RefreshStyleState closes it.
HTHEME TThemeServices::Theme(TThemedClass cls) {
    TVisualStyleLibrary* library = VisualStyleBinding::Library();
    if (useThemes_ && library != nullptr && handles_[cls] == 0) {
        handles_[cls] = library->OpenThemeData(nullptr, QString::fromLatin1(kClassNames[cls]));
    }
    return handles_[cls];
}

void TThemeServices::DrawPart(QPainter& painter, const TThemedElementDetails& d, const QRect& rect,
                              const QRect* clip) {
    if (TVisualStyleLibrary* library = VisualStyleBinding::Library(); Theme(d.Element) != 0) {
        library->DrawThemeBackground(Theme(d.Element), painter, d.Part, d.State, rect, clip);
    }
}

void TThemeServices::DrawPartText(QPainter& painter, const TThemedElementDetails& d,
                                  const QString& text, const QRect& rect, int flags) {
    if (TVisualStyleLibrary* library = VisualStyleBinding::Library(); Theme(d.Element) != 0) {
        library->DrawThemeText(Theme(d.Element), painter, d.Part, d.State, text, rect, flags);
    }
}

// Without a handle the bounds come back unchanged, so a caller can lay out its content the same
// way with styles off.
QRect TThemeServices::PartContentRect(const TThemedElementDetails& d, const QRect& bounds) {
    if (TVisualStyleLibrary* library = VisualStyleBinding::Library(); Theme(d.Element) != 0) {
        return library->GetThemeBackgroundContentRect(Theme(d.Element), d.Part, d.State, bounds);
    }
    return bounds;
}

void TThemeServices::DrawPartEdge(QPainter& painter, const TThemedElementDetails& d,
                                  const QRect& rect, int edge, int flags, QRect* content) {
    // Set beforehand so that the caller has a usable rectangle even when no handle is open and
    // nothing is drawn.
    if (content != nullptr) {
        *content = rect;
    }
    if (TVisualStyleLibrary* library = VisualStyleBinding::Library(); Theme(d.Element) != 0) {
        library->DrawThemeEdge(Theme(d.Element), painter, d.Part, d.State, rect, edge, flags,
                               content);
    }
}

void TThemeServices::DrawParentPart(QWidget* control, QPainter& painter,
                                    const TThemedElementDetails& d, bool onlyIfTransparent,
                                    const QRect& rect) {
    TVisualStyleLibrary* library = VisualStyleBinding::Library();
    if (library == nullptr) {
        return;
    }
    // With `onlyIfTransparent` false the part is not looked at and no handle is opened; the
    // request goes straight to the library.
    if (!onlyIfTransparent ||
        (Theme(d.Element) != 0 &&
         library->IsThemeBackgroundPartiallyTransparent(Theme(d.Element), d.Part, d.State))) {
        library->DrawThemeParentBackground(control, painter, rect);
    }
}

void TThemeServices::PaintClientEdge(QWidget* control, QPainter& painter, bool eraseCorner) {
    auto* frame = qobject_cast<QFrame*>(control);
    if (frame == nullptr || frame->frameShadow() != QFrame::Sunken ||
        frame->frameShape() == QFrame::NoFrame) {
        return;
    }
    const QRect outer = control->rect();
    // The edge is 2 pixels wide: a 100 x 50 control leaves an inner rectangle of 96 x 46 at (2,
    // 2).
    const QRect inner = outer.adjusted(2, 2, -2, -2);
    const auto* area = qobject_cast<const QAbstractScrollArea*>(control);
    const bool bothBars = area != nullptr && area->horizontalScrollBar()->isVisible() &&
                          area->verticalScrollBar()->isVisible();
    // Done before the clip is set, as the corner lies inside the inner rectangle and would be
    // clipped away.
    if (eraseCorner && bothBars) {
        const int w = QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        // QRect's right and bottom are the last pixels inside, hence the + 1: with inner.right()
        // 97 and w 17 the square covers columns 81 to 97.
        painter.fillRect(QRect(inner.right() - w + 1, inner.bottom() - w + 1, w, w),
                         control->palette().color(QPalette::Button));
    }
    painter.save();
    QRegion ring(outer);
    // Clipping to the ring keeps the text field's fill off the content the control has already
    // painted.
    painter.setClipRegion(ring.subtracted(QRegion(inner)));
    DrawPart(painter, EditDetails(2), outer);
    painter.restore();
}

void TThemeServices::DoOnThemeChange() {
    // Calling an empty std::function would throw.
    if (OnThemeChange) {
        OnThemeChange();
    }
}

void TThemeServices::ThemeChanged() {
    // Refreshed first, so that the handler reads the new flags and any handle it asks for belongs
    // to the new theme.
    RefreshStyleState();
    DoOnThemeChange();
}

TThemeServices& ThemeServices() {
    auto& slot = servicesSlot();
    if (!slot) {
        // Without an application object at this moment the services are made unhooked and stay so
        // until released and created again.
        slot = std::make_unique<TThemeServices>(QCoreApplication::instance());
    }
    return *slot;
}

// References obtained from ThemeServices dangle after this; the next call to it builds a new
// object, with OnThemeChange unset.
void ReleaseThemeServices() {
    servicesSlot().reset();
}

}  // namespace korvane
