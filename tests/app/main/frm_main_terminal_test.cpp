// The terminal restrictions of the telephone window: each switch of the user-interface lock
// takes its button, menu item or menu away, only while the lock is on, and switching the
// lock off gives everything back.
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <optional>

#include "tests/app/main_window_fixture.h"

namespace korvane::test {
namespace {

// The options record's order of the switches.
enum : std::size_t {
    // The values are used as indexes into TerminalRestrictions, so each must match its place in
    // that array. Place 5 has no name here because no case below uses it.
    kMenuTelefon = 0,
    kMenuAnsicht = 1,
    kMenuKurzwahl = 2,
    kMenuHilfe = 3,
    kPhonebook = 4,
    kJournal = 6,
    kAWS = 7,
    kCD = 8,
    kMWI = 9,
    kCallPlanner = 10,
    kMSNSelector = 11,
    // A marker and not an index: lock() compares against it first and then sets no switch, so 99
    // never reaches at().
    kNoSwitch = 99,
};

// One snapshot of a control, read the same way for buttons, menus and menu items so that the table
// can compare them alike.
struct Seen {
    bool enabled = false;
    bool visible = false;
    QString caption;
};

class TerminalTest : public MainWindowTest {
  protected:
    // Puts the lock and at most one switch in force. The earlier switches are cleared first, so
    // cases do not add up: after lock(true, kPhonebook), lock(true, kJournal) leaves the journal
    // switch alone set. The options are written directly, so the window has to be told to apply
    // them.
    void lock(bool on, std::size_t restriction) {
        TISDNDaemonProfessionalOptions& options = daemon->Options();
        options.TerminalMode = on;
        options.TerminalRestrictions.fill(false);
        if (restriction != kNoSwitch) {
            options.TerminalRestrictions.at(restriction) = true;
        }
        window->ApplyTerminalRestrictions();
    }
    // Looks the name up as a button, then as a menu, then as a menu item, and reads the first
    // match. A button counts as visible unless it was hidden itself, whatever its parents' state.
    Seen seen(const char* name) const {
        if (auto* b = window->findChild<QPushButton*>(name)) {
            return {b->isEnabled(), !b->isHidden(), b->text()};
        }
        if (auto* m = window->findChild<QMenu*>(name)) {
            // A QMenu's own visibility says whether it is popped up at the moment. Whether it
            // stands in the menu bar, and can be opened, is held by its menuAction().
            return {m->menuAction()->isEnabled(), m->menuAction()->isVisible(), m->title()};
        }
        if (auto* a = window->findChild<QAction*>(name)) {
            return {a->isEnabled(), a->isVisible(), a->text()};
        }
        // A function with a return value cannot use a fatal assertion, so a wrong name is recorded
        // as a failure and the empty snapshot goes back to the caller.
        ADD_FAILURE() << "no control " << name;
        return {};
    }
};

// The extended layout, which shows the buttons of the lists window.
void extendedLayout(TEZRegistry& store) {
    // Handed to start() as the preparation of the settings store.
    store.WriteValue("Windows\\DisplayMode", Variant(std::int32_t{2}));
}

// The table fixes how the controls are taken away: list buttons stay in place but are disabled and
// lose their caption, the mailbox and own-number buttons are hidden, menu items are disabled and
// hidden, and whole menus stay visible but disabled.
TEST_F(TerminalTest, EachSwitchTakesItsControlsAwayOnlyWhileTheLockIsOn) {
    start(extendedLayout);
    struct Expect {
        const char* name;
        std::optional<bool> enabled;  // none: not looked at (a separator)
        bool visible;
        const char* caption;  // nullptr: not looked at
    };
    struct Case {
        const char* name;
        bool locked;
        std::size_t restriction;
        std::vector<Expect> expect;
    };
    // The order matters at the end: the last case means something only because the cases before it
    // have locked the same window.
    const Case cases[] = {
        {"the switches do nothing without the lock",
         false,
         kPhonebook,
         {{"BtnPhoneBook", true, true, "Telefonbuch"},
          {"BtnAB", true, true, "AB"},
          {"miPhoneBook", true, true, nullptr},
          {"miAnrufbeantworter", true, true, nullptr}}},
        {"the lock alone takes the answering machine away",
         true,
         kNoSwitch,
         {{"BtnPhoneBook", true, true, "Telefonbuch"},
          {"BtnAB", false, true, ""},
          {"miAnrufbeantworter", false, false, nullptr},
          {"BtnPreferences", true, true, "Optionen"},
          {"BtnMSNExtended", true, true, nullptr}}},
        {"phone book",
         true,
         kPhonebook,
         {{"BtnPhoneBook", false, true, ""},
          {"miPhoneBook", false, false, nullptr},
          {"BtnJournal", true, true, "Journal"}}},
        {"journal, with the mailbox button",
         true,
         kJournal,
         {{"BtnJournal", false, true, ""},
          {"miJournal", false, false, nullptr},
          {"BtnMWI", true, false, nullptr}}},
        {"call forwarding",
         true,
         kAWS,
         {{"BtnAws", false, true, ""}, {"miAws", false, false, nullptr}}},
        {"call deflection",
         true,
         kCD,
         {{"BtnCD", false, true, ""}, {"miCD", false, false, nullptr}}},
        {"message waiting",
         true,
         kMWI,
         {{"miMWI", false, false, nullptr}, {"BtnMWI", true, true, nullptr}}},
        {"call planner, with its separator",
         true,
         kCallPlanner,
         {{"miCallPlanner", false, false, nullptr}, {"N3", std::nullopt, false, nullptr}}},
        {"own-number choice", true, kMSNSelector, {{"BtnMSNExtended", true, false, nullptr}}},
        {"telephone menu",
         true,
         kMenuTelefon,
         {{"miTelefon", false, true, nullptr}, {"miDial", false, true, nullptr}}},
        {"view menu",
         true,
         kMenuAnsicht,
         {{"miAnsicht", false, true, nullptr}, {"miDisplayStandard", false, true, nullptr}}},
        {"speed-dial menu", true, kMenuKurzwahl, {{"miKurzwahl", false, true, nullptr}}},
        {"help menu",
         true,
         kMenuHilfe,
         {{"miHilfe", false, true, nullptr}, {"miAbout", false, true, nullptr}}},
        {"the lock off gives everything back",
         false,
         kNoSwitch,
         {{"miTelefon", true, true, nullptr},
          {"miDial", true, true, nullptr},
          {"miAbout", true, true, nullptr},
          {"BtnPhoneBook", true, true, "Telefonbuch"},
          {"BtnAB", true, true, "AB"},
          {"miAnrufbeantworter", true, true, nullptr},
          {"N3", std::nullopt, true, nullptr}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lock(c.locked, c.restriction);
        // The line state's own refresh must not give a locked menu's items back.
        window->UpdateDisplay(window->GetActiveLineEntry());
        for (const Expect& e : c.expect) {
            SCOPED_TRACE(e.name);
            const Seen s = seen(e.name);
            // This asks whether an expectation is given, not whether it is true: an expected false
            // is compared too, and only nullopt skips the check.
            if (e.enabled) {
                EXPECT_EQ(s.enabled, *e.enabled) << e.name;
            }
            EXPECT_EQ(s.visible, e.visible) << e.name;
            // An empty string is a real expectation, that the caption was taken away; nullptr
            // alone leaves the caption unchecked.
            if (e.caption != nullptr) {
                EXPECT_EQ(s.caption, QString::fromUtf8(e.caption));
            }
        }
    }
}

// The restrictions survive a language switch and a display-mode change, which re-caption
// and re-place the controls.
TEST_F(TerminalTest, RestrictionsAreAppliedAgainAfterTheLanguageAndTheLayoutChange) {
    start(extendedLayout);
    lock(true, kPhonebook);
    localize.SetLanguage("English");
    EXPECT_EQ(seen("BtnPhoneBook").caption, "");
    // The button that is not restricted keeps its caption, so the empty ones beside it come from
    // the lock and not from the language switch.
    EXPECT_EQ(seen("BtnJournal").caption, "Journal");
    EXPECT_EQ(seen("BtnAB").caption, "");
    window->findChild<QAction*>("miExtendedKw20")->trigger();
    EXPECT_EQ(window->DisplayMode, 5);
    EXPECT_FALSE(seen("BtnPhoneBook").enabled);
    EXPECT_EQ(seen("BtnPhoneBook").caption, "");
}

}  // namespace
}  // namespace korvane::test
