/*
 * Paints widgets in a visual style by filtering their events. UpdateControl() decides whether a
 * widget is taken in, AddToList() puts it into the list of its class and installs the filter, and
 * eventFilter() hands its events to ControlProcedure(), which paints, passes on or notes them. New
 * forms reach the manager through a filter on the application, wait in waiting_ and are taken in
 * from a posted event. One manager is the main one, kept behind a mutex; others pass options and
 * new forms to it, and one takes over when it goes.
 */
#include "controls/theme_manager.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCursor>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMovie>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QSplitterHandle>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOption>
#include <QStyleOptionFocusRect>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <mutex>

#include "controls/graphic_control.h"
#include "controls/themed_check_list_delegate.h"
#include "controls/trace_exception.h"
#include "controls/xp_button_painter.h"
#include "controls/xp_push_button.h"

namespace korvane {

namespace {

// Asks a manager's application hook to become the main one (sent when the main one goes).
constexpr QEvent::Type kBecomeMainEvent = static_cast<QEvent::Type>(0xBCB2);
// Posted to the application object so that the hook collects waiting forms from the loop.
constexpr QEvent::Type kCollectFormsEvent = static_cast<QEvent::Type>(QEvent::User + 0x2B0);

// The lock guards the pointer and is held just long enough to read or set it. Calls into a manager
// come after it is released, since they can lead back here and std::mutex cannot be locked twice
// by one thread.
struct MainManager {
    std::mutex lock;
    TThemeManager* main = nullptr;
};

MainManager& mainManager() {
    static MainManager m;
    return m;
}

bool isTabSheet(const QWidget* w) {
    // QTabWidget keeps its pages in an inner QStackedWidget, so a page is recognised by its parent
    // and grandparent. A stack without a QTabWidget around it does not count.
    const QWidget* stack = w->parentWidget();
    return stack != nullptr && qobject_cast<const QStackedWidget*>(stack) != nullptr &&
           qobject_cast<const QTabWidget*>(stack->parentWidget()) != nullptr;
}

std::vector<QWidget*> childWidgets(QWidget* parent) {
    std::vector<QWidget*> out;
    for (QObject* o : parent->children()) {
        // Windows are left out although they may have a parent: a dialog owned by a form is a form
        // of its own and is collected through forms().
        if (o->isWidgetType() && !static_cast<QWidget*>(o)->isWindow()) {
            out.push_back(static_cast<QWidget*>(o));
        }
    }
    return out;
}

std::vector<QWidget*> forms() {
    std::vector<QWidget*> out;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (ThemedControlClass(w) == ccForm) {
            out.push_back(w);
        }
    }
    return out;
}

// A label filled with a colour of its own (a coloured display, not the colour it stands on)
// keeps its fill: only labels that would paint their parent's colour become transparent.
bool hasOwnBackground(const QLabel& label) {
    if (!label.autoFillBackground()) {
        return false;
    }
    const QWidget* parent = label.parentWidget();
    const QColor own = label.palette().color(label.backgroundRole());
    return parent == nullptr || own != parent->palette().color(parent->backgroundRole());
}

void traceListenerFailure() {
    TraceCurrentException("theme manager");
}

}  // namespace

// The first match wins, so narrower classes are asked first: QToolButton before QAbstractButton,
// QListWidget before QAbstractItemView, and a tab page before the plain frame it may be.
// kThemedControlClassCount stands for a widget that is not themed; it is one past the last list
// and must not be used as an index.
TThemedControlClass ThemedControlClass(const QWidget* w) {
    // The XP-style buttons paint themselves in their scheme, as the speed buttons do.
    if (w == nullptr || dynamic_cast<const TGraphicControl*>(w) != nullptr ||
        dynamic_cast<const TXPPushButton*>(w) != nullptr) {
        return kThemedControlClassCount;
    }
    if (w->isWindow()) {
        const Qt::WindowType type = w->windowType();
        return type == Qt::Window || type == Qt::Dialog ? ccForm : kThemedControlClassCount;
    }
    if (qobject_cast<const QToolButton*>(w) != nullptr) {
        return ccSpeedButton;
    }
    if (qobject_cast<const QAbstractButton*>(w) != nullptr) {
        return ccButtonControl;
    }
    if (qobject_cast<const QGroupBox*>(w) != nullptr) {
        return ccGroupBox;
    }
    if (isTabSheet(w)) {
        return ccTabSheet;
    }
    // Compared exactly, not by cast: labels, item views and stacked widgets also inherit QFrame
    // and would be taken for panels.
    if (w->metaObject() == &QFrame::staticMetaObject) {
        return ccPanel;
    }
    if (qobject_cast<const QListWidget*>(w) != nullptr) {
        return ccCheckListBox;
    }
    if (qobject_cast<const QAbstractItemView*>(w) != nullptr) {
        return ccListView;
    }
    if (qobject_cast<const QSlider*>(w) != nullptr) {
        return ccTrackBar;
    }
    if (qobject_cast<const QStatusBar*>(w) != nullptr) {
        return ccStatusBar;
    }
    if (qobject_cast<const QSplitterHandle*>(w) != nullptr) {
        return ccSplitter;
    }
    if (const auto* label = qobject_cast<const QLabel*>(w); label != nullptr && label->movie()) {
        return ccAnimate;
    }
    return ccWinControl;
}

// ---- TWindowProcList ----

int TWindowProcList::Find(const QObject* control) const {
    // Events tend to come in runs for one control, so the last hit is tried first. last_ is a
    // hint: its range and the element are checked, so it may be out of date after an Add() or a
    // sort.
    if (last_ >= 0 && last_ < static_cast<int>(controls_.size()) && controls_[last_] == control) {
        return last_;
    }
    // Sorting waits for the first search after an insertion, which is why this const method
    // changes the list's order. The binary search below relies on it.
    if (!sorted_) {
        std::sort(controls_.begin(), controls_.end(), std::less<>());
        sorted_ = true;
    }
    // std::less gives pointers a total order, which < does not promise for unrelated objects. Only
    // addresses are compared, so a control in destruction can still be found.
    const auto it = std::lower_bound(
        controls_.begin(), controls_.end(), control,
        [](const QWidget* a, const QObject* b) { return std::less<const QObject*>()(a, b); });
    if (it == controls_.end() || *it != control) {
        return -1;
    }
    last_ = static_cast<int>(it - controls_.begin());
    return last_;
}

bool TWindowProcList::Add(QWidget* control) {
    // Refusing a duplicate keeps each control at most once in a list, on which Remove() relies by
    // erasing one entry.
    if (Contains(control)) {
        return false;
    }
    controls_.push_back(control);
    sorted_ = controls_.size() < 2;
    return true;
}

bool TWindowProcList::Remove(const QObject* control) {
    const int index = Find(control);
    if (index < 0) {
        return false;
    }
    controls_.erase(controls_.begin() + index);
    // Erasing keeps the order, so sorted_ stays; the entries behind have moved, so the remembered
    // index is dropped.
    last_ = -1;
    return true;
}

bool TWindowProcList::Contains(const QObject* control) const {
    return Find(control) >= 0;
}

// ---- layout and glyph choice ----

TButtonLayout LayoutButtonParts(const QRect& rect, QSize glyph, QSize text,
                                TButtonGlyphLayout layout, int margin, int spacing) {
    // Works in two directions: along the line on which glyph and text follow each other, and
    // across it, where each is centred by itself. Along means horizontal for the side layouts and
    // vertical for top and bottom.
    const bool horizontal = layout == blGlyphLeftSide || layout == blGlyphRightSide;
    const int client = horizontal ? rect.width() : rect.height();
    const int clientAcross = horizontal ? rect.height() : rect.width();
    const int glyphAlong = horizontal ? glyph.width() : glyph.height();
    const int textAlong = horizontal ? text.width() : text.height();
    const int glyphAcross = (clientAcross - (horizontal ? glyph.height() : glyph.width()) + 1) / 2;
    const int textAcross = (clientAcross - (horizontal ? text.height() : text.width()) + 1) / 2;

    // With one part missing, no gap is kept for it, so that a computed margin centres the other
    // alone.
    if (text.width() == 0 || glyph.width() == 0) {
        spacing = 0;
    }
    // -1 asks for a computed value. With 100 pixels, a glyph of 16 and text of 40: both at -1 give
    // (100 - 56) / 3 = 14 for each; spacing 4 gives a margin of (100 - 16 - 4 - 40 + 1) / 2 = 20;
    // margin 10 gives a spacing of (100 - 10 - 56) / 2 = 17, which centres the text in the rest.
    if (margin == -1 && spacing == -1) {
        margin = (client - glyphAlong - textAlong) / 3;
        spacing = margin;
    } else if (margin == -1) {
        margin = (client - glyphAlong - spacing - textAlong + 1) / 2;
    } else if (spacing == -1) {
        spacing = (client - margin - glyphAlong - textAlong) / 2;
    }

    int glyphPos = 0, textPos = 0;
    if (layout == blGlyphLeftSide || layout == blGlyphTopSide) {
        glyphPos = margin;
        textPos = glyphPos + glyphAlong + spacing;
    } else {
        glyphPos = client - margin - glyphAlong;
        textPos = glyphPos - spacing - textAlong;
    }
    TButtonLayout out;
    const QPoint glyphAt =
        horizontal ? QPoint(glyphPos, glyphAcross) : QPoint(glyphAcross, glyphPos);
    const QPoint textAt = horizontal ? QPoint(textPos, textAcross) : QPoint(textAcross, textPos);
    out.GlyphPos = glyphAt + rect.topLeft();
    out.TextBounds = QRect(textAt + rect.topLeft(), text);
    return out;
}

// Image 0 is the normal one, 1 disabled, 2 pressed and 3 latched. A strip too short for the wanted
// image falls back to 0: a pressed button with two images shows image 0. Disabled is asked first
// and pressed before latched, so a latched button that is held down shows the pressed image.
int ButtonGlyphImage(bool bitButton, int element, bool enabled, bool pressed, bool latched,
                     int numGlyphs) {
    if (!enabled) {
        return numGlyphs > 1 ? 1 : 0;
    }
    if (bitButton) {
        return element == 4 && numGlyphs > 2 ? 2 : 0;
    }
    if (pressed) {
        return numGlyphs > 2 ? 2 : 0;
    }
    if (latched) {
        return numGlyphs > 3 ? 3 : 0;
    }
    return 0;
}

TButtonFace ButtonFace(const QAbstractButton& button, int element, const QRect& rect) {
    TButtonFace face;
    // The glyph: a strip in the "Glyph" property with "NumGlyphs" images, else the icon at the
    // window's pixel ratio.
    face.Glyph = button.property("Glyph").value<QImage>();
    // Without a stated number the images are taken to be square: a strip of 64 by 16 holds 64 / 16
    // = 4. The inner max avoids a division by zero, the outer one gives a tall picture one image.
    face.NumGlyphs =
        button.property("NumGlyphs").isValid()
            ? button.property("NumGlyphs").toInt()
            : (face.Glyph.isNull()
                   ? 1
                   : std::max(1, face.Glyph.width() / std::max(1, face.Glyph.height())));
    if (face.Glyph.isNull() && !button.icon().isNull()) {
        face.Glyph = button.icon().pixmap(button.iconSize(), button.devicePixelRatio()).toImage();
        face.NumGlyphs = 1;
    }
    if (!face.Glyph.isNull() && face.NumGlyphs >= 1) {
        // In the control's pixels: on a scaled screen the picture has more pixels than the
        // room it takes, and a caption laid out beside its pixels would be pushed off the face.
        const qreal ratio = face.Glyph.devicePixelRatio();
        // A strip of 64 by 16 with four images at ratio 1 takes 16 by 16, and so does a single 32
        // by 32 icon at ratio 2.
        face.GlyphSize = QSize(qRound(face.Glyph.width() / face.NumGlyphs / ratio),
                               qRound(face.Glyph.height() / ratio));
    }
    const auto* tool = qobject_cast<const QToolButton*>(&button);
    // PaintButton() chooses its part by the same test; the two must agree, or the content
    // rectangle would belong to another face.
    const TThemedElementDetails details =
        tool != nullptr && tool->autoRaise() ? ToolBarDetails(element) : ButtonDetails(element);
    face.Content = ThemeServices().PartContentRect(details, rect);
    QSize textSize(0, 0);
    if (!button.text().isEmpty()) {
        // TextShowMnemonic keeps the access-key mark out of the measured width. Without text the
        // size stays 0, which makes LayoutButtonParts() drop the spacing.
        textSize = QFontMetrics(button.font(), &button)
                       .boundingRect(QRect(0, 0, face.Content.width(), 0), Qt::TextShowMnemonic,
                                     button.text())
                       .size();
    }
    const QVariant layoutProperty = button.property("Layout");
    TButtonGlyphLayout layout = blGlyphLeftSide;
    if (layoutProperty.isValid()) {
        layout = static_cast<TButtonGlyphLayout>(layoutProperty.toInt());
    } else if (tool != nullptr && tool->toolButtonStyle() == Qt::ToolButtonTextUnderIcon) {
        layout = blGlyphTopSide;
    }
    const int margin = button.property("Margin").isValid() ? button.property("Margin").toInt() : -1;
    const int spacing =
        button.property("Spacing").isValid() ? button.property("Spacing").toInt() : 4;
    face.Parts = LayoutButtonParts(face.Content, face.GlyphSize, textSize, layout, margin, spacing);
    return face;
}

// ---- the application hook ----

// Watches the application object (its own events, and every new window), as the hook on
// the application's window did.
class TThemeManager::ApplicationFilter : public QObject {
  public:
    // An event filter on the application object sees the events of all objects in the
    // application's thread, so new windows need no registration. The filter is a child of the
    // application and goes with it if the manager has not deleted it before.
    explicit ApplicationFilter(TThemeManager& manager)
        : QObject(QCoreApplication::instance()), manager_(manager) {
        parent()->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        try {
            if (watched == parent()) {
                return manager_.ApplicationHook(event);
            }
            // Both events are watched, so a form that was polished before the manager existed is
            // caught when it is next shown; NoteNewForm() ignores repeats.
            if ((event->type() == QEvent::Polish || event->type() == QEvent::Show) &&
                watched->isWidgetType()) {
                auto* w = static_cast<QWidget*>(watched);
                if (w->isWindow() && ThemedControlClass(w) == ccForm) {
                    manager_.NoteNewForm(w);
                }
            }
        } catch (...) {
            traceListenerFailure();  // nothing may unwind through Qt's event loop
        }
        return false;
    }

  private:
    TThemeManager& manager_;
};

// ---- TThemeManager ----

TThemeManager::TThemeManager(QObject* owner, bool designing)
    : QObject(owner), designing_(designing) {
    for (int c = 0; c < kThemedControlClassCount; ++c) {
        // The index of a list is the value of its class; eventFilter() turns it back into the
        // class.
        lists_[c] = TWindowProcList(static_cast<TThemedControlClass>(c));
    }
    if (designing_) {
        subordinate_ = true;
        return;
    }
    if (ThemeServices().StylesAvailable() && QCoreApplication::instance() != nullptr) {
        appFilter_ = new ApplicationFilter(*this);
        hooked_ = true;
    }
    MainManager& m = mainManager();
    std::lock_guard guard(m.lock);
    if (m.main == nullptr) {
        m.main = this;
    } else {
        subordinate_ = true;
        options_ = m.main->options_;
    }
}

TThemeManager::~TThemeManager() {
    try {
        ReleaseAll();
        // This must come before the event below: with its hook still in place, the dying manager
        // would take the main role back itself.
        delete appFilter_.data();
        if (designing_) {
            return;
        }
        bool wasMain = false;
        {
            MainManager& m = mainManager();
            std::lock_guard guard(m.lock);
            if (m.main == this) {
                // The role is vacated before the event goes out, because a hook takes it only
                // while it is empty. The first remaining manager whose hook gets the event fills
                // it, and the others find it taken.
                m.main = nullptr;
                wasMain = true;
            }
        }
        if (wasMain && QCoreApplication::instance() != nullptr) {
            QEvent takeOver(kBecomeMainEvent);
            QCoreApplication::sendEvent(QCoreApplication::instance(), &takeOver);
        }
    } catch (...) {
        traceListenerFailure();
    }
}

TThemeManager* TThemeManager::Main() {
    MainManager& m = mainManager();
    std::lock_guard guard(m.lock);
    return m.main;
}

bool TThemeManager::IsMainManager() const {
    MainManager& m = mainManager();
    std::lock_guard guard(m.lock);
    return m.main == this;
}

TThemeOptions TThemeManager::OptionOf(TThemedControlClass cls) const {
    switch (cls) {
        case ccButtonControl:
            return toSubclassButtons;
        case ccSpeedButton:
            return toSubclassSpeedButtons;
        case ccGroupBox:
            return toSubclassGroupBox;
        case ccTabSheet:
            return toSubclassTabSheet;
        case ccPanel:
            return toSubclassPanel;
        case ccListView:
            return toSubclassListView;
        case ccTrackBar:
            return toSubclassTrackBar;
        case ccCheckListBox:
            return toSubclassCheckListbox;
        case ccStatusBar:
            return toSubclassStatusBar;
        case ccSplitter:
            return toSubclassSplitter;
        case ccAnimate:
            return toSubclassAnimate;
        case ccForm:
            // Forms have no option of their own: any set bit lets them in, and with options_ at 0
            // they stay out too.
            return ~0u;
        default:
            return toSubclassWinControl;
    }
}

void TThemeManager::SetOptions(TThemeOptions value) {
    TThemeManager* main = nullptr;
    {
        MainManager& m = mainManager();
        std::lock_guard guard(m.lock);
        main = m.main;
    }
    // Options belong to the main manager. A subordinate passes them on and leaves its own copy as
    // it is.
    if (main != nullptr && main != this) {
        main->SetOptions(value);
        return;
    }
    options_ = value;
    TVisualStyleLibrary* library = VisualStyleBinding::Library();
    if (library != nullptr && !subordinate_ && !designing_) {
        // The low three bits are the library's application properties. They are written, the style
        // state is refreshed and then the library's answer is read back, so options_ holds that
        // answer before the widgets are told.
        library->SetThemeAppProperties(options_ & 7);
    }
    ThemeServices().RefreshStyleState();
    ResyncAppProperties();
    BroadcastThemeChange();
}

void TThemeManager::ResyncAppProperties() {
    if (TVisualStyleLibrary* library = VisualStyleBinding::Library()) {
        // Takes the low three bits from the library and keeps the rest: options_ 0x1F with an
        // answer of 3 becomes 0x18 | 3 = 0x1B.
        options_ = (options_ & ~7u) | (library->GetThemeAppProperties() & 7);
    }
}

void TThemeManager::BroadcastThemeChange() {
    const std::vector<QWidget*> all = forms();
    // Each parent hears of the change before its children. The application object follows, where a
    // manager's hook refreshes the style state and calls OnThemeChange; repainting is asked for
    // last, when both are done.
    std::function<void(QWidget*)> tell = [&](QWidget* w) {
        QEvent change(QEvent::StyleChange);
        QApplication::sendEvent(w, &change);
        for (QWidget* child : childWidgets(w)) {
            tell(child);
        }
    };
    for (QWidget* form : all) {
        tell(form);
    }
    if (QCoreApplication::instance() != nullptr) {
        QEvent themeChanged(QEvent::ThemeChange);
        QCoreApplication::sendEvent(QCoreApplication::instance(), &themeChanged);
    }
    for (QWidget* form : all) {
        form->update();
        for (QWidget* child : form->findChildren<QWidget*>()) {
            child->update();
        }
    }
}

bool TThemeManager::ApplicationHook(QEvent* event) {
    if (event->type() == kBecomeMainEvent) {
        bool became = false;
        {
            MainManager& m = mainManager();
            std::lock_guard guard(m.lock);
            // Several hooks may get the event, but the first to find the role empty fills it, so
            // one manager takes over.
            if (m.main == nullptr) {
                m.main = this;
                subordinate_ = false;
                became = true;
            }
        }
        if (became) {
            // Done after the lock is released, as collecting runs the OnAllowSubclassing callback,
            // which may ask for the main manager.
            CollectForms(nullptr);
        }
    }
    // Any event of the application serves to take in waiting forms; the one NoteNewForm() posts
    // makes sure that one comes.
    DrainWaitingForms();
    if (event->type() == QEvent::ThemeChange) {
        ThemeServices().RefreshStyleState();
        ResyncAppProperties();
        DoOnThemeChange();
    }
    return false;
}

void TThemeManager::NoteNewForm(QWidget* form) {
    // A form can report several times, by Polish and by Show; one already listed or waiting is not
    // queued again.
    if (designing_ || IsSubclassed(form) ||
        std::any_of(waiting_.begin(), waiting_.end(), [&](const auto& w) { return w == form; })) {
        return;
    }
    if (subordinate_) {
        TThemeManager* main = nullptr;
        {
            MainManager& m = mainManager();
            std::lock_guard guard(m.lock);
            main = m.main;
        }
        if (main != nullptr && main != this) {
            main->NoteNewForm(form);
        }
        return;
    }
    // The form is still inside its Polish or Show event, so it is taken in later from the event
    // loop.
    waiting_.emplace_back(form);
    QCoreApplication::postEvent(QCoreApplication::instance(), new QEvent(kCollectFormsEvent));
}

void TThemeManager::DrainWaitingForms() {
    while (!waiting_.empty()) {
        // Taken off the list before any work, so a nested call does not handle it again. The
        // pointer is null if the form was deleted while it waited.
        QPointer<QWidget> form = waiting_.front();
        waiting_.erase(waiting_.begin());
        if (form == nullptr) {
            continue;
        }
        UpdateControl(form, true);
        if (IsMainManager()) {
            SubclassChildren(form);
        }
        if (options_ & (toResetMouseCapture | toSetTransparency)) {
            AdjustFormControls(form);
        }
        form->update();
    }
}

void TThemeManager::CollectForms(QWidget* form) {
    if (subordinate_ || designing_) {
        return;
    }
    if (form != nullptr) {
        UpdateControl(form, true);
        SubclassChildren(form);
    } else {
        ReleaseAll();
        for (QWidget* f : forms()) {
            UpdateControl(f, true);
            SubclassChildren(f);
        }
    }
    if (options_ & (toResetMouseCapture | toSetTransparency)) {
        AdjustFormControls(form);
    }
}

// UpdateControl() already goes down into a child it accepts. The walk here also reaches the
// children of one that was refused or is not themed, for instance a panel switched off by its
// option; those listed already are skipped by Add().
void TThemeManager::SubclassChildren(QWidget* control) {
    for (QWidget* child : childWidgets(control)) {
        UpdateControl(child, true);
        if (!childWidgets(child).empty()) {
            SubclassChildren(child);
        }
    }
}

void TThemeManager::ReleaseChildren(QWidget* control) {
    for (QWidget* child : childWidgets(control)) {
        RemoveFromLists(child);
        ReleaseChildren(child);
    }
}

void TThemeManager::UpdateControl(QWidget* control, bool inserting) {
    const TThemedControlClass cls = ThemedControlClass(control);
    if (cls == kThemedControlClassCount) {
        return;
    }
    TWindowProcList* list = nullptr;
    if (!ThemeServices().StylesAvailable()) {
        // Without styles the list views are the one class still taken in.
        if (cls == ccListView && ((options_ & toSubclassListView) || !inserting)) {
            list = &lists_[ccListView];
        }
    } else {
        if ((options_ & OptionOf(cls)) || !inserting) {
            list = &lists_[cls];
        }
        if (cls == ccForm && inserting) {
            std::erase_if(waiting_, [&](const auto& w) { return w == control; });
        }
    }
    // Taking in needs the option, the callback's consent and no kNoThemeProperty. If one is
    // missing the control is released below together with its children, so a repeated call also
    // undoes an earlier acceptance.
    if (list != nullptr && inserting && DoAllowSubclassing(control) &&
        !control->property(kNoThemeProperty).toBool()) {
        AddToList(*list, control);
        SubclassChildren(control);
        return;
    }
    RemoveFromLists(control);
    ReleaseChildren(control);
}

void TThemeManager::AddToList(TWindowProcList& list, QWidget* control) {
    if (!list.Add(control)) {
        return;
    }
    if (list.ControlClass() == ccCheckListBox) {
        ThemeCheckList(control, true);
    }
    control->installEventFilter(this);
    // The lists hold plain pointers, so a control must be struck out when it is destroyed.
    QObject::connect(control, &QObject::destroyed, this,
                     [this](QObject* gone) { ControlDestroyed(gone); });
}

void TThemeManager::RemoveFromLists(const QObject* control) {
    for (TWindowProcList& list : lists_) {
        if (list.Remove(control)) {
            auto* live = const_cast<QObject*>(control);
            if (list.ControlClass() == ccCheckListBox) {
                ThemeCheckList(static_cast<QWidget*>(live), false);
            }
            // The control is touched only if a list held it. Filter and connection go together
            // with the entry, so neither its events nor its destruction are reported to this
            // manager any more.
            live->removeEventFilter(this);
            QObject::disconnect(live, &QObject::destroyed, this, nullptr);
        }
    }
}

void TThemeManager::ControlDestroyed(QObject* control) {
    // The object is being destroyed: only its identity is used.
    for (TWindowProcList& list : lists_) {
        list.Remove(control);
    }
}

void TThemeManager::ReleaseAll() {
    for (TWindowProcList& list : lists_) {
        for (QWidget* control : list.Controls()) {
            RemoveFromLists(control);
        }
    }
}

bool TThemeManager::IsSubclassed(const QWidget* control) const {
    return std::any_of(lists_.begin(), lists_.end(),
                       [&](const TWindowProcList& l) { return l.Contains(control); });
}

bool TThemeManager::DoAllowSubclassing(QWidget* control) {
    bool allow = true;
    if (OnAllowSubclassing) {
        OnAllowSubclassing(this, control, allow);
    }
    return allow;
}

bool TThemeManager::DoControlMessage(QWidget* control, QEvent* event) {
    bool handled = false;
    if (OnControlMessage) {
        OnControlMessage(this, control, event, handled);
    }
    std::size_t i = 0;
    while (!handled && i < listeners_.size()) {
        const int id = listeners_[i].id;
        // After OnControlMessage, listeners are asked in the order they were added until one
        // handles the event. One that throws is traced and removed for good, and the next still
        // gets this event.
        try {
            handled = listeners_[i].call(control, event);
            ++i;
        } catch (...) {
            traceListenerFailure();
            RemoveMessageListener(id);  // the next listener now stands at i
        }
    }
    return handled;
}

void TThemeManager::DoOnThemeChange() {
    if (OnThemeChange) {
        OnThemeChange(this);
    }
}

void TThemeManager::BecomeMainManager() {
    {
        MainManager& m = mainManager();
        std::unique_lock guard(m.lock);
        if (m.main == this) {
            return;
        }
        TThemeManager* old = m.main;
        m.main = this;
        subordinate_ = false;
        // The old manager has to let go of its controls before this one collects them, or two
        // filters would paint the same widget. That work needs no lock, as the role has already
        // changed hands.
        guard.unlock();
        if (old != nullptr) {
            old->subordinate_ = true;
            old->ReleaseAll();
        }
    }
    CollectForms(nullptr);
}

int TThemeManager::AddMessageListener(TMessageListener listener) {
    listeners_.push_back({nextListenerId_, std::move(listener)});
    return nextListenerId_++;
}

void TThemeManager::RemoveMessageListener(int id) {
    const auto it = std::find_if(listeners_.begin(), listeners_.end(),
                                 [&](const Listener& l) { return l.id == id; });
    if (it != listeners_.end()) {
        listeners_.erase(it);
    }
}

// ---- the procedures of the subclassed controls ----

bool TThemeManager::eventFilter(QObject* watched, QEvent* event) {
    if (!watched->isWidgetType()) {
        return false;
    }
    auto* control = static_cast<QWidget*>(watched);
    for (int c = 0; c < kThemedControlClassCount; ++c) {
        // The class is the one under which the control was taken in; it is not worked out again
        // for each event.
        if (lists_[c].Contains(control)) {
            try {
                return ControlProcedure(control, static_cast<TThemedControlClass>(c), event);
            } catch (...) {
                traceListenerFailure();
                return false;
            }
        }
    }
    return false;
}

bool TThemeManager::ControlProcedure(QWidget* control, TThemedControlClass cls, QEvent* event) {
    if (control == paintingItself_ && event->type() == QEvent::Paint) {
        return false;  // the control's own painting inside PaintAround
    }
    const bool handled = DoControlMessage(control, event);
    // Check-list boxes go on even when a listener has handled the event, and end at the default
    // below: their events reach the widget in any case.
    if (handled && cls != ccCheckListBox) {
        return true;
    }
    if (!ThemeServices().StylesAvailable()) {
        return false;
    }
    const QEvent::Type type = event->type();
    if (type == QEvent::KeyPress &&
        (cls == ccButtonControl || cls == ccGroupBox || cls == ccWinControl)) {
        HandleFocusKey(control, static_cast<QKeyEvent*>(event)->key());
        return false;
    }
    // True ends the event here and replaces the widget's own painting; false lets the widget go
    // on, over what was drawn before.
    switch (cls) {
        case ccButtonControl: {
            auto* push = qobject_cast<QPushButton*>(control);
            // Push buttons with an icon are painted here; check boxes, radio buttons and buttons
            // with text alone keep their own painting.
            const bool bitButton = push != nullptr && !push->icon().isNull();
            if (bitButton && (type == QEvent::Enter || type == QEvent::Leave)) {
                control->update();
            }
            if (bitButton && type == QEvent::Paint) {
                // By the tests below, 2 is the resting face, 5 disabled, 4 pressed, 3 under the
                // mouse and 6 default or focused. The first match wins, so a disabled default
                // button shows 5 and a pressed one 4.
                int element = 2;
                if (!push->isEnabled()) {
                    element = 5;
                } else if (push->isDown()) {
                    element = 4;
                } else if (push->underMouse()) {
                    element = 3;
                } else if (push->isDefault() || push->hasFocus()) {
                    element = 6;
                }
                QPainter painter(control);
                PaintParentBackground(control, painter);
                PaintButton(control, element, push->hasFocus(), control->rect(), painter);
                return true;
            }
            return false;
        }
        case ccSpeedButton: {
            auto* tool = static_cast<QToolButton*>(control);
            // Auto-raise buttons repaint by themselves on enter and leave; the others need the
            // call.
            if ((type == QEvent::Enter || type == QEvent::Leave) && tool->isEnabled() &&
                !tool->autoRaise()) {
                control->update();
            }
            if (type != QEvent::Paint) {
                return false;
            }
            int element = 2;
            if (!tool->isEnabled()) {
                element = 5;
            } else if (tool->isDown() || tool->isChecked()) {
                element = 4;
            } else if (QApplication::widgetAt(QCursor::pos()) == control || tool->underMouse()) {
                element = 3;
            }
            QPainter painter(control);
            PaintParentBackground(control, painter);
            PaintButton(control, element, false, control->rect(), painter);
            return true;
        }
        case ccForm:
            // ChildPolished rather than ChildAdded: when a child is added its constructor may not
            // have finished, and its class could not be told yet.
            if (type == QEvent::ChildPolished) {
                auto* child = static_cast<QChildEvent*>(event)->child();
                if (child->isWidgetType() && !static_cast<QWidget*>(child)->isWindow()) {
                    UpdateControl(static_cast<QWidget*>(child), true);
                    SubclassChildren(static_cast<QWidget*>(child));
                }
            } else if (type == QEvent::ChildRemoved) {
                QObject* child = static_cast<QChildEvent*>(event)->child();
                if (child->isWidgetType() && IsSubclassed(static_cast<QWidget*>(child))) {
                    UpdateControl(static_cast<QWidget*>(child), false);
                }
            }
            return false;
        case ccGroupBox:
            if (type == QEvent::Paint) {
                QPainter painter(control);
                PaintGroupBox(control, painter);
                return true;
            }
            return false;
        case ccPanel: {
            // Only a paint is the panel's: other events (hiding, children leaving) also come
            // while a panel is being destroyed, when it is no frame any more.
            if (type != QEvent::Paint) {
                return false;
            }
            auto* panel = static_cast<QFrame*>(control);
            const QWidget* parent = panel->parentWidget();
            // A panel with a fill colour that differs from its parent's keeps its own painting;
            // the themed background would cover the colour.
            const bool parentColoured =
                !panel->autoFillBackground() ||
                (parent != nullptr && panel->palette().color(panel->backgroundRole()) ==
                                          parent->palette().color(parent->backgroundRole()));
            if (!parentColoured) {
                return false;
            }
            QPainter painter(panel);
            QRect r = panel->rect();
            const int bevel = panel->frameShape() == QFrame::NoFrame ? 0 : panel->lineWidth();
            // Raised: highlight top and left, shadow bottom and right; lowered the other way.
            const int edge =
                panel->frameShadow() != QFrame::Sunken ? BDR_RAISEDINNER : BDR_SUNKENOUTER;
            // BF_ADJUST shrinks r by the edge just drawn, so the next one lies inside it. With a
            // line width of 2 two edges are nested, and the background fills what remains.
            for (int i = 0; i < bevel; ++i) {
                ThemeServices().DrawPartEdge(painter, ButtonDetails(2), r, edge,
                                             BF_RECT | BF_ADJUST, &r);
            }
            ThemeServices().DrawParentPart(panel, painter, ButtonDetails(2), false, r);
            return true;
        }
        case ccStatusBar:
            if (type == QEvent::Paint) {
                // The part is laid under the status bar's own painting. The painter ends with this
                // block, before the widget opens one of its own.
                QPainter painter(control);
                ThemeServices().DrawPart(painter, StatusDetails(1), control->rect());
            }
            return false;
        case ccTabSheet:
            if (type == QEvent::Paint) {
                QPainter painter(control);
                if (options_ & toAlternateTabSheetDraw) {
                    ThemeServices().DrawPart(painter, TabDetails(43), control->rect());
                } else {
                    ThemeServices().DrawParentPart(control, painter, TabDetails(43), false,
                                                   control->rect());
                }
            }
            return false;
        case ccSplitter:
            if (type == QEvent::Paint) {
                QPainter painter(control);
                PaintParentBackground(control, painter);
                return true;
            }
            return false;
        case ccTrackBar:
            return type == QEvent::Paint && PaintTrackBar(control, event);
        case ccWinControl:
            return type == QEvent::Paint && PaintWinControl(control, event);
        default:
            // Check-list boxes draw their items through the manager's delegate.
            return false;
    }
}

// ---- painting ----

void TThemeManager::PaintParentBackground(QWidget* control, QPainter& painter) {
    ThemeServices().DrawParentPart(control, painter, ButtonDetails(2), false, control->rect());
}

void TThemeManager::PaintButton(QWidget* control, int element, bool focused, const QRect& rect,
                                QPainter& painter) {
    auto* button = qobject_cast<QAbstractButton*>(control);
    if (button == nullptr) {
        return;
    }
    auto* tool = qobject_cast<QToolButton*>(control);
    const bool bitButton = tool == nullptr;
    const TButtonFace face = ButtonFace(*button, element, rect);
    const int image = ButtonGlyphImage(bitButton, element, control->isEnabled(), button->isDown(),
                                       button->isChecked(), face.NumGlyphs);

    const TThemedElementDetails details =
        tool != nullptr && tool->autoRaise() ? ToolBarDetails(element) : ButtonDetails(element);
    ThemeServices().DrawPart(painter, details, rect);

    painter.save();
    painter.setFont(control->font());
    painter.setPen(element == 5 ? control->palette().color(QPalette::Disabled, QPalette::ButtonText)
                                : control->palette().color(QPalette::ButtonText));
    // The access key is underlined after Alt has been pressed in this window; until then the mark
    // is left out of the text.
    const int mnemonic =
        AcceleratorCuesShown(control) ? Qt::TextShowMnemonic : Qt::TextHideMnemonic;
    painter.drawText(face.Parts.TextBounds, Qt::AlignCenter | mnemonic, button->text());
    if (!face.GlyphSize.isEmpty()) {
        const int stride = face.Glyph.width() / face.NumGlyphs;  // in the strip's own pixels
        // Cuts one image from the strip: with 64 pixels and four images the stride is 16, and
        // image 2 covers 32 to 47.
        QImage frame = face.Glyph.copy(image * stride, 0, stride, face.Glyph.height())
                           .convertToFormat(QImage::Format_ARGB32);
        // The lower left pixel names the colour to be seen through, so it must belong to the
        // background of the picture.
        MakeTransparent(frame, frame.pixel(0, frame.height() - 1));
        painter.drawImage(face.Parts.GlyphPos, frame);
    }
    painter.restore();
    if (focused && FocusCuesShown(control)) {
        QStyleOptionFocusRect option;
        option.initFrom(control);
        option.rect = face.Content;
        control->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, control);
    }
}

void TThemeManager::PaintGroupBox(QWidget* control, QPainter& painter) {
    auto* box = qobject_cast<QGroupBox*>(control);
    if (box == nullptr) {
        return;
    }
    painter.save();
    painter.setFont(box->font());
    const QString caption = box->title();
    QRect captionRect;
    QRect tickRect;
    if (box->isCheckable()) {
        // Tick box and caption stand where the style takes the clicks that toggle the box.
        QStyleOptionGroupBox option;
        option.initFrom(box);
        option.text = caption;
        option.subControls = QStyle::SC_GroupBoxCheckBox | QStyle::SC_GroupBoxLabel;
        option.textAlignment = box->alignment();
        option.state |= box->isChecked() ? QStyle::State_On : QStyle::State_Off;
        if (box->isFlat()) {
            option.features |= QStyleOptionFrame::Flat;
        }
        tickRect = box->style()->subControlRect(QStyle::CC_GroupBox, &option,
                                                QStyle::SC_GroupBoxCheckBox, box);
        captionRect = box->style()->subControlRect(QStyle::CC_GroupBox, &option,
                                                   QStyle::SC_GroupBoxLabel, box);
        captionRect = captionRect.united(tickRect);
    } else if (!caption.isEmpty()) {
        const QFontMetrics m = painter.fontMetrics();
        const int width = m.boundingRect(QRect(), Qt::TextShowMnemonic, caption).width();
        captionRect = QRect(QPoint(8, 0), QSize(width, m.height()));
    }
    QRect frame = box->rect();
    // The frame's upper line runs through the middle of the caption: one 16 pixels high at the top
    // puts it at 8. Without a caption the rectangle is empty and the frame keeps its full height.
    frame.setTop(captionRect.top() + captionRect.height() / 2);
    const TThemedElementDetails details = ButtonDetails(box->isEnabled() ? 27 : 28);
    // Keeps the frame from running through caption and tick box. The clip is lifted before those
    // are drawn, as they lie in the area left out.
    painter.setClipRegion(QRegion(box->rect()).subtracted(QRegion(captionRect)));
    ThemeServices().DrawPart(painter, details, frame);
    painter.setClipping(false);
    if (!tickRect.isEmpty()) {
        // The check-box elements: unchecked 15, checked 19 (18 and 22 while disabled).
        int element = box->isChecked() ? 19 : 15;
        if (!box->isEnabled()) {
            element += 3;
        }
        ThemeServices().DrawPart(painter, ButtonDetails(element), tickRect);
        // The rectangle still spans tick box and caption, so the text is moved to start behind the
        // box.
        captionRect.setLeft(
            tickRect.right() + 1 +
            box->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, box));
    }
    if (!caption.isEmpty()) {
        const int mnemonic =
            AcceleratorCuesShown(box) ? Qt::TextShowMnemonic : Qt::TextHideMnemonic;
        ThemeServices().DrawPartText(painter, details, caption, captionRect,
                                     (box->isCheckable() ? int(Qt::AlignVCenter) : 0) | mnemonic);
    }
    painter.restore();
}

// ---- keys and form adjustment ----

void TThemeManager::HandleFocusKey(QWidget* control, int key) {
    QWidget* form = control->window();
    if (ThemedControlClass(form) != ccForm) {
        return;
    }
    switch (key) {
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
        case Qt::Key_Left:
        case Qt::Key_Up:
        case Qt::Key_Right:
        case Qt::Key_Down:
            // Cue flags sit on the window as properties, so its controls share them; nothing here
            // turns them off again.
            form->setProperty("showFocusCues", true);
            // Qt's own controls draw their focus frames from here on as well.
            form->setAttribute(Qt::WA_KeyboardFocusChange);
            form->update();
            break;
        case Qt::Key_Alt:
            form->setProperty("showAcceleratorCues", true);
            InvalidateStaticTexts(form);
            form->update();
            break;
        default:
            break;
    }
}

bool TThemeManager::FocusCuesShown(const QWidget* control) {
    const QWidget* form = control->window();
    // Either sign will do: the property set by HandleFocusKey() or the attribute, which Qt also
    // sets by itself when focus moves by key.
    return form->property("showFocusCues").toBool() ||
           form->testAttribute(Qt::WA_KeyboardFocusChange);
}

bool TThemeManager::AcceleratorCuesShown(const QWidget* control) {
    return control->window()->property("showAcceleratorCues").toBool();
}

void TThemeManager::InvalidateStaticTexts(QWidget* control) {
    if (qobject_cast<QLabel*>(control) != nullptr) {
        control->update();
    }
    for (QWidget* child : childWidgets(control)) {
        InvalidateStaticTexts(child);
    }
}

void TThemeManager::AdjustFormControls(QWidget* form) {
    const bool transparency = options_ & toSetTransparency;
    const bool resetCapture = options_ & toResetMouseCapture;
    if (form != nullptr) {
        AdjustChildren(form, transparency, resetCapture);
        return;
    }
    for (QWidget* f : forms()) {
        AdjustChildren(f, transparency, resetCapture);
    }
}

void TThemeManager::AdjustChildren(QWidget* parent, bool transparency, bool resetCapture) {
    TVisualStyleLibrary* library = VisualStyleBinding::Library();
    const bool styles = ThemeServices().StylesAvailable();
    for (QWidget* child : childWidgets(parent)) {
        if (styles && library != nullptr) {
            library->EnableThemeDialogTexture(child, ETDT_ENABLETAB);
        }
        if (auto* bar = qobject_cast<QToolBar*>(child)) {
            // Both options are needed for tool bars. Buttons with a separate menu arrow are left
            // as they are.
            if (transparency && resetCapture) {
                for (auto* tool : bar->findChildren<QToolButton*>()) {
                    if (tool->popupMode() != QToolButton::MenuButtonPopup) {
                        tool->setProperty("mouseCapture", false);
                    }
                }
            }
        } else if (auto* label = qobject_cast<QLabel*>(child)) {
            // A label that merely repeats its parent's colour stops filling, so the themed
            // background shows through; a coloured one keeps its fill.
            if (transparency && !hasOwnBackground(*label)) {
                label->setAutoFillBackground(false);
            }
        } else if (!childWidgets(child).empty()) {
            // Tool bars and labels are not entered; other containers are walked to any depth.
            AdjustChildren(child, transparency, resetCapture);
        }
    }
}

}  // namespace korvane
