// TThemeManager: makes the standard controls of every form follow the visual style in
// force. It finds the forms of the application, follows forms as they are created and
// destroyed, and puts its own handling in front of the controls' own (an event filter on
// each control takes the place of a replaced window procedure). While styles are in force
// it paints speed buttons, bit buttons, group boxes, panels, status bars, tab sheets and
// splitters with the parts of the services object and turns on the keyboard cues of a form;
// with styles off every control paints as a plain Qt widget.
//
// One manager in the process is the main one; a manager created while another is main is
// subordinate: it takes the main one's Options, hands Options changes and new forms to it,
// and takes over when the main one goes. Destroying a manager releases every control it
// filtered; a control destroyed first leaves the manager's lists at once.
#pragma once

#include <QAbstractButton>
#include <QEvent>
#include <QImage>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "controls/theme_services.h"

namespace korvane {

// Options, one bit each, in this order.
enum TThemeOption : std::uint32_t {
    toAllowNonClientArea = 1u << 0,
    toAllowControls = 1u << 1,
    toAllowWebContent = 1u << 2,
    toSubclassAnimate = 1u << 3,
    toSubclassButtons = 1u << 4,
    toSubclassCheckListbox = 1u << 5,
    toSubclassDBLookup = 1u << 6,
    toSubclassFrame = 1u << 7,
    toSubclassGroupBox = 1u << 8,
    toSubclassListView = 1u << 9,
    toSubclassPanel = 1u << 10,
    toSubclassTabSheet = 1u << 11,
    toSubclassSpeedButtons = 1u << 12,
    toSubclassSplitter = 1u << 13,
    toSubclassStatusBar = 1u << 14,
    toSubclassTrackBar = 1u << 15,
    toSubclassWinControl = 1u << 16,
    toResetMouseCapture = 1u << 17,
    toSetTransparency = 1u << 18,
    toAlternateTabSheetDraw = 1u << 19,
};
using TThemeOptions = std::uint32_t;
// Every flag but toSubclassAnimate and toAlternateTabSheetDraw.
inline constexpr TThemeOptions kDefaultThemeOptions = 0x7FFF7;
// What the hidden main form sets.
inline constexpr TThemeOptions kProgramThemeOptions = 0x4DD13;

// The control classes the manager tells apart, in the order a control is tested.
enum TThemedControlClass {
    ccButtonControl,  // push buttons, check boxes, radio buttons
    ccSpeedButton,    // tool buttons
    ccGroupBox,
    ccTabSheet,  // a page of a tab widget
    ccPanel,     // a plain frame
    ccListView,  // item views other than check lists
    ccTrackBar,  // sliders
    ccCheckListBox,
    ccStatusBar,
    ccSplitter,  // a splitter's handle
    ccAnimate,   // a label that plays a movie
    ccForm,      // a window
    ccWinControl,
    kThemedControlClassCount
};

// A control whose dynamic property of this name is true is never subclassed (it asks to
// be left alone, as a control that answers the subclassing query non-zero).
inline constexpr const char* kNoThemeProperty = "korvaneNoTheme";

// The class a widget counts as; kThemedControlClassCount for the controls that draw
// themselves without a window of their own (TGraphicControl).
TThemedControlClass ThemedControlClass(const QWidget* control);

// The subclassed controls of one class, sorted by identity and found by binary search;
// sorted lazily after additions.
class TWindowProcList {
  public:
    explicit TWindowProcList(TThemedControlClass cls = ccWinControl) : class_(cls) {}
    TThemedControlClass ControlClass() const { return class_; }
    bool Add(QWidget* control);
    bool Remove(const QObject* control);
    bool Contains(const QObject* control) const;
    std::size_t Count() const { return controls_.size(); }
    std::vector<QWidget*> Controls() const { return controls_; }

  private:
    int Find(const QObject* control) const;

    TThemedControlClass class_;
    mutable std::vector<QWidget*> controls_;
    mutable bool sorted_ = true;
    mutable int last_ = -1;
};

// Glyph and caption of a button in its content rectangle.
struct TButtonLayout {
    QPoint GlyphPos;
    QRect TextBounds;
};
enum TButtonGlyphLayout { blGlyphLeftSide, blGlyphRightSide, blGlyphTopSide, blGlyphBottomSide };
// `margin` and `spacing` -1: computed. `textSize` (0, 0) for an empty caption.
TButtonLayout LayoutButtonParts(const QRect& rect, QSize glyph, QSize textSize,
                                TButtonGlyphLayout layout, int margin, int spacing);

// The image of a glyph strip a button shows. `bitButton`: a push button with an icon
// (else a tool button); `element`: the drawn element (2 normal .. 5 disabled); `latched`:
// a tool button that is checked.
int ButtonGlyphImage(bool bitButton, int element, bool enabled, bool pressed, bool latched,
                     int numGlyphs);

// What a button the manager paints shows, and where, on the face `rect` drawn as `element`:
// the glyph strip (its images side by side, at the strip's own pixel ratio), the size of one
// image in the control's pixels, the face's content rectangle and where glyph and caption
// stand in it. The painting and the check that a caption has its room share it.
struct TButtonFace {
    QImage Glyph;
    int NumGlyphs = 1;
    QSize GlyphSize{0, 0};
    QRect Content;
    TButtonLayout Parts;
};
TButtonFace ButtonFace(const QAbstractButton& button, int element, const QRect& rect);

class TThemeManager : public QObject {
  public:
    using TAllowSubclassingEvent =
        std::function<void(TThemeManager* sender, QWidget* control, bool& allow)>;
    using TControlMessageEvent =
        std::function<void(TThemeManager* sender, QWidget* control, QEvent* event, bool& handled)>;
    using TMessageListener = std::function<bool(QWidget* control, QEvent* event)>;

    explicit TThemeManager(QObject* owner = nullptr, bool designing = false);
    ~TThemeManager() override;

    TThemeOptions Options() const { return options_; }
    void SetOptions(TThemeOptions value);

    TAllowSubclassingEvent OnAllowSubclassing;
    TControlMessageEvent OnControlMessage;
    std::function<void(TThemeManager* sender)> OnThemeChange;

    // With a form: subclasses it and its controls. Without: releases everything, then
    // subclasses every window of the application and its controls.
    void CollectForms(QWidget* form = nullptr);
    // Subclasses (inserting) or releases one control.
    virtual void UpdateControl(QWidget* control, bool inserting);
    virtual bool DoAllowSubclassing(QWidget* control);
    // OnControlMessage, then each further listener until one handles the event.
    virtual bool DoControlMessage(QWidget* control, QEvent* event);
    virtual void DoOnThemeChange();
    virtual void BecomeMainManager();
    // Controls that scroll their content (scroll areas, grids, rich texts): the window-control
    // procedure draws their parent's background behind them.
    virtual bool IsScrollingKind(const QWidget* control) const;

    // A further listener, asked after OnControlMessage; answers its entry's id. A listener
    // that throws is removed, and the one after it is asked for the same event.
    int AddMessageListener(TMessageListener listener);
    void RemoveMessageListener(int id);
    std::size_t MessageListenerCount() const { return listeners_.size(); }

    bool IsMainManager() const;
    // The main manager of the process, or none.
    static TThemeManager* Main();
    bool IsSubordinate() const { return subordinate_; }
    bool IsSubclassed(const QWidget* control) const;
    const TWindowProcList& List(TThemedControlClass cls) const { return lists_[cls]; }
    // Forms waiting to be collected at the next event the application receives.
    std::size_t WaitingForms() const { return waiting_.size(); }

    // Turns on the form's keyboard cues: focus rectangles for Tab and the arrows,
    // accelerator underlines for Alt (then repaints the form's static texts). Until then the
    // controls the manager paints show neither.
    void HandleFocusKey(QWidget* control, int key);
    static bool FocusCuesShown(const QWidget* control);
    static bool AcceleratorCuesShown(const QWidget* control);
    void InvalidateStaticTexts(QWidget* control);
    // Dialog texture for every control below the forms, transparent labels with
    // toSetTransparency, tool buttons without mouse capture with both flags.
    void AdjustFormControls(QWidget* form = nullptr);

    // Painting of the controls the manager draws (public for the gallery and tests).
    void PaintButton(QWidget* control, int element, bool focused, const QRect& rect,
                     QPainter& painter);
    void PaintGroupBox(QWidget* groupBox, QPainter& painter);
    void PaintParentBackground(QWidget* control, QPainter& painter);
    // The procedures of track bars and of other window controls on a paint: what they draw
    // before and after the control paints itself (through PaintAround).
    bool PaintTrackBar(QWidget* slider, QEvent* paint);
    bool PaintWinControl(QWidget* control, QEvent* paint);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    class ApplicationFilter;
    friend class ApplicationFilter;

    bool ApplicationHook(QEvent* event);
    // Paints `before`, lets the control paint itself with the same event, then `after`.
    void PaintAround(QWidget* control, QEvent* paint, const std::function<void(QPainter&)>& before,
                     const std::function<void(QPainter&)>& after);
    void ThemeCheckList(QWidget* list, bool on);
    bool ControlProcedure(QWidget* control, TThemedControlClass cls, QEvent* event);
    void NoteNewForm(QWidget* form);
    void DrainWaitingForms();
    void SubclassChildren(QWidget* control);
    void ReleaseChildren(QWidget* control);
    void ReleaseAll();
    void AddToList(TWindowProcList& list, QWidget* control);
    void RemoveFromLists(const QObject* control);
    void ControlDestroyed(QObject* control);
    void ResyncAppProperties();
    void BroadcastThemeChange();
    void AdjustChildren(QWidget* parent, bool transparency, bool resetCapture);
    TThemeOptions OptionOf(TThemedControlClass cls) const;

    TThemeOptions options_ = kDefaultThemeOptions;
    std::array<TWindowProcList, kThemedControlClassCount> lists_;
    std::vector<QPointer<QWidget>> waiting_;
    struct Listener {
        int id;
        TMessageListener call;
    };
    std::vector<Listener> listeners_;
    int nextListenerId_ = 1;
    QPointer<QObject> appFilter_;
    bool designing_ = false;
    bool subordinate_ = false;
    bool hooked_ = false;
    bool collectPosted_ = false;
    // The control whose own painting runs inside PaintAround.
    QWidget* paintingItself_ = nullptr;
};

}  // namespace korvane
