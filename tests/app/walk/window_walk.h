// The walk over a window's controls: every button, menu item, tab, list and label it shows
// is looked at as a user would, and activated with the mouse.
//
// Looked at: a control is enabled, or a rule names why not at that moment; its text is
// whole (not cut by its own room) and in the window's language; it lies whole inside its
// window. Activated: a click (a menu item through clicks on its menus) must do something a
// user sees: a dialog or a pop-up opens (pictured, then closed by the walk's guard), a
// window is shown, a page opens in the browser, or the window changes (texts, states,
// selections, what the window's own state function reports). What a control must do in
// particular is the window's table of expectations; no effect at all is a dead control.
//
// A failure the rules do not cover fails the test. A rule marked as a known fault lets a
// fault that another change is mending pass for now; the walk prints it each time it
// covers something, and fails when it covers nothing any more (the fault is mended: take
// the rule out).
#pragma once

#include <QAbstractItemView>
#include <QAction>
#include <QPointer>
#include <QString>
#include <QTabBar>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tests/foundation/language_words.h"

namespace korvane::test::walk {

using test::TextLanguage;

// What is walked now: names the pictures and every failure.
struct Scene {
    std::string window;  // "telephone", "lists", ...
    std::string state;   // "idle-mode0", "page3", ...
    TextLanguage language = TextLanguage::German;
    std::string Name() const;  // window-state-de-100
};

// True while the walk only looks (KORVANE_WALK_LOOK_ONLY set): what a click does is the same
// at every scale, so the runs at 150 % look at the texts, places and pictures and leave the
// clicks to the run at 100 %, which costs half the processor time.
bool LookOnly();
// The display scale in percent (150 while QT_SCALE_FACTOR is 1.5).
int ScalePercent();
const char* LanguageCode(TextLanguage language);

// What a check looks at.
enum class Aspect { Enabled, Whole, Inside, Language, Effect };
const char* AspectName(Aspect aspect);

// Why a control may fail an aspect at the moment `holds` says (always when empty).
// `controls` are object names; a name ending in '*' stands for every name it begins.
struct Rule {
    Aspect aspect;
    const char* name;
    const char* reason;
    std::vector<std::string> controls;
    std::function<bool()> holds = {};
    bool knownFault = false;  // a fault being mended elsewhere
    // Where the moment depends on the control too (which speed-dial key): the control's
    // name; always when empty.
    std::function<bool(const QString& control)> holdsFor = {};
};

// A control of a window.
struct Control {
    enum class Kind { Button, Action, Tab, List, Label, Group };
    Kind kind = Kind::Button;
    QPointer<QWidget> widget;  // the button, tab bar, list, label or group box
    QPointer<QAction> action;  // a menu item
    int tab = -1;              // the tab's index on its bar
    QString name;              // the object name, or what stands for it
    QString Text() const;      // what the control shows, with the access key's '&' taken out
    bool Enabled() const;
};

// The controls a window shows: its visible widgets and the items of its menu bar's menus
// (submenus too), in the order they are found.
std::vector<Control> ControlsOf(QWidget& window);
// The items of a menu and its submenus that are visible.
std::vector<Control> ItemsOf(QMenu& menu);

// What an activation brought about.
struct Outcome {
    struct Opened {
        QString kind;   // the class: "TfrmOptionen", "QMessageBox", "QMenu", ...
        QString name;   // its object name
        QString title;  // its title (a pop-up menu: its items' texts)
    };
    std::vector<Opened> dialogs;       // modal dialogs and pop-ups, closed again
    std::vector<QString> windows;      // windows shown that were hidden
    std::vector<std::string> viewers;  // what the stand-in xdg-open was started with
    std::string change;                // the first change the window shows, else empty
    bool Any() const;
    bool Opens(const QString& kind) const;  // a dialog or window of this class or name
    std::string Describe() const;
};

// Closes every modal dialog and pop-up that opens while it lives, after its picture and the
// check of its title's language; records what opened. Windows that open (not modal) are
// recorded and left to the walk.
class DialogGuard;

class Walk {
  public:
    // `windowState`: what the window's state function reports (the daemon's lines, ...),
    // part of what an activation may change.
    Walk(QWidget& window, Scene scene, std::vector<Rule> rules,
         std::function<std::string()> windowState = {});
    // A walk over a dialog that `outer`'s activation opened: the same guard serves both.
    Walk(QWidget& window, Scene scene, std::vector<Rule> rules, Walk& outer);
    ~Walk();
    Walk(const Walk&) = delete;
    Walk& operator=(const Walk&) = delete;

    Scene& Current() { return scene_; }
    QWidget& Window() const { return *window_; }
    // The next dialog of this class (or object name) that opens is handed to `inspect`
    // (which may walk it) before the guard closes it.
    void InspectWhenOpen(const QString& kind, std::function<void(QWidget&)> inspect);
    // Widgets whose changes are no effect of a click (a call's running duration).
    void Ignore(std::set<QString> names) { ignored_ = std::move(names); }
    // The windows of the program the walk hides again after an activation showed them.
    void SetOtherWindows(std::vector<QWidget*> windows) { others_ = std::move(windows); }

    // The static checks on every control `ControlsOf` finds (menu items: enabled and
    // language), and the window's picture. Returns the controls.
    std::vector<Control> Look();
    // The same checks on the given controls.
    void LookAt(const std::vector<Control>& controls);
    void CheckEnabled(const Control& control);
    void CheckWhole(const Control& control);
    void CheckInside(const Control& control);
    void CheckLanguage(const QString& what, const QString& text);
    // Writes the window's (or `widget`'s) picture: build/walk/<scene>.png, or with a suffix.
    void Picture(const std::string& suffix = {});
    void Picture(QWidget& widget, const std::string& name);

    // The pop-up menu a right click on the first row of `list` opens (its items, for the
    // look and for clicks through `Activate`), or none.
    std::vector<Control> PopupOf(QAbstractItemView& list);

    // Clicks the control as a user does (a menu item through its menus; a list on its
    // first row, and double-clicks it; a tab on itself) and returns what happened.
    Outcome Activate(const Control& control);
    // Activates and checks that something happened and, where `expect` says more, what:
    // `expect` returns an empty text when the outcome is right, else what is wrong.
    void ActivateAndCheck(const Control& control,
                          const std::function<std::string(const Outcome&)>& expect = {});

    // How `ClickEach` goes: controls it leaves alone, what runs before and after each click
    // (the restoring of what a click changed) and what each must do.
    struct Clicks {
        std::function<bool(const Control&)> leave = {};
        std::function<void(const Control&)> before = {};
        std::function<void()> after = {};
        std::function<std::string(const Control&, const Outcome&)> expect = {};
    };
    // Clicks each enabled control not clicked yet (`clicked` keeps their names), those that
    // delete entries (a name ending in Del, Delete or Clear) last.
    void ClickEach(const std::vector<Control>& controls, std::set<QString>& clicked,
                   const Clicks& how);

    // True when a rule of the aspect covers the control now (a known fault is printed).
    bool Covered(Aspect aspect, const QString& control);
    // Fails for every known-fault rule that held for a control the walk checked and yet
    // covered nothing: the fault is mended.
    void ExpectEveryKnownFaultSeen();
    // What the stand-in xdg-open has been given so far.
    std::vector<std::string> Viewers() const;

    // Runs Qt's events until `done` (asked every `checkEveryMs`) or `timeoutMs`.
    static bool Pump(const std::function<bool()>& done, int timeoutMs = 8000,
                     int checkEveryMs = 10);
    // Waits until the window shows the same for a while: what follows a change of state (the
    // daemon's notices, a new layout) has arrived.
    void WaitUntilStill();
    // Runs Qt's events that are due now (several turns, no waiting).
    static void Settle();

  private:
    QString fingerprint() const;
    QMenu* openPopup(QAbstractItemView& list);
    // A radio item or button that is chosen already, or the tab shown: a click on it
    // changes nothing.
    static bool alreadyChosen(const Control& control);
    // A known fault's rule holds for a control that is checked now.
    void note(Aspect aspect, const QString& control);
    void fail(const Control& control, Aspect aspect, const std::string& what);

    QPointer<QWidget> window_;
    Scene scene_;
    std::vector<Rule> rules_;
    std::function<std::string()> windowState_;
    std::vector<QWidget*> others_;
    std::shared_ptr<DialogGuard> guard_;
    std::map<const Rule*, int> faultsSeen_;
    std::set<const Rule*> faultsApplicable_;
    std::set<QString> ignored_;
    // The pop-up menus of the lists, each with the list whose right click opens it.
    std::map<const QMenu*, QPointer<QAbstractItemView>> popups_;
    bool waitForEffect_ = true;
};

// A stand-in xdg-open early on PATH that records its arguments, one line each; the same
// for the whole test program (the help finds its viewer once).
std::filesystem::path ViewerLog();

// A name matches a rule's pattern.
bool NameMatches(const std::string& pattern, const QString& name);

// The folder of the walk's pictures.
std::filesystem::path PictureFolder();

}  // namespace korvane::test::walk
