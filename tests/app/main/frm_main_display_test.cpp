// The display of the telephone window against the daemon and the simulated network: each
// kind of line-data change updates its own control, a timed message takes the place of the
// state lines and hides the logo, the connection list shows both panels, selects a panel by
// a click and draws a timed message inside its row, and the network's charge at the end of
// a call is the message after it.
#include <QAction>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <filesystem>
#include <map>

#include "controls/bkgnd_info.h"
#include "controls/color_qt.h"
#include "controls/qt_text.h"
#include "daemon/daemon_messages.h"
#include "daemon/line_data.h"
#include "platform/msg/message_loop.h"
#include "tests/app/main_window_fixture.h"

namespace korvane::test {
namespace {

// The pixel tests look for exactly these colours in a grabbed image. Blended edge pixels of
// smoothed text do not match, so the tests ask for more than 10 hits rather than an exact number.
const QColor kGreen(0, 128, 0), kRed(255, 0, 0);
// The line data hold their texts in Windows-1252.
const char* const kPrompt = "Bitte Nr. w\xE4hlen";

// The tests read the window in two ways: display() takes the labels' texts and visibility,
// listImage() with count() takes the pixels of the connection list, whose rows are drawn and have
// no labels to ask. Input comes in by writing the daemon's line data directly or by a simulated
// call.
class DisplayTest : public MainWindowTest {
  protected:
    // Slots count from 1 and SlotLines from 0, so slot 2 reads SlotLines.at(1). The reference is
    // to the daemon's own data, not a copy: what a test writes here is what the window reads at
    // its next notice. Usable only after start().
    TDaemonLineData& lineData(int slot) {
        return *daemon->LineData(window->SlotLines.at(slot - 1));
    }
    // Text and visibility of the display's controls.
    std::map<std::string, QString> display() const {
        // The keys are the widgets' object names, which the expected maps of the tests repeat.
        // isVisibleTo(window) tells whether a label would show if the window did, so the result
        // does not depend on the window itself being on the screen.
        std::map<std::string, QString> all;
        for (QLabel* l : {window->LabDispTln, window->PanelDauer, window->PanelCharges,
                          window->PanelState, window->LabMessage, window->LabStatus,
                          window->LabDuration, window->LabCalledId, window->ImgIP}) {
            all[l->objectName().toStdString()] =
                l->text() + (l->isVisibleTo(window) ? " (shown)" : " (hidden)");
        }
        // An extra entry without the shown or hidden suffix. name() gives the form "#rrggbb", so
        // red reads "#ff0000".
        all["PanelState colour"] = window->PanelState->palette().color(QPalette::WindowText).name();
        return all;
    }
    // grab() paints the list afresh, so no repaint has to be waited for. The image covers the
    // whole list while rowRect() counts from the viewport: the two fit only where the viewport
    // starts at the list's top-left corner and the image is not scaled.
    QImage listImage() const { return window->ListBoxConnections->grab().toImage(); }
    QRect rowRect(int row) const {
        return window->ListBoxConnections->visualItemRect(window->ListBoxConnections->item(row));
    }
    static int count(const QImage& image, const QRect& area, const QColor& colour) {
        int n = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                n += image.pixelColor(x, y) == colour ? 1 : 0;
            }
        }
        return n;
    }
    // A plain-colour display, so that colours can be read back exactly.
    static void plainDisplay(TEZRegistry& store) {
        // Handed to start(), which passes it the settings store, so that the scheme is saved there
        // for the window to load. The colour tests work out their expected values from the 30,
        // 200, 100 set here.
        TCustomBkgndInfoDisplay scheme;
        scheme.SetScheme(1, rgbColor(30, 200, 100), false, "Arial", "", clBlack);
        scheme.SaveToRegistry(store);
    }
    // Either panel may get the call: panel 1 when both are idle, panel 2 when panel 1 is busy. A
    // failed ASSERT leaves only this helper and not the test, so tests that depend on the panel
    // check stateOf() again.
    void ringFromAnna() {
        simOk("call anna");
        ASSERT_TRUE(pump([&] { return stateOf(1) == kLineSetup || stateOf(2) == kLineSetup; }));
        // The condition is never true, so pump() runs for its whole time limit and its result
        // means nothing.
        pump([] { return false; }, 200);  // the display follows the last notices
    }
};

// The cases run in order on one window and each starts from what the earlier ones left: the timed
// text case expects "Besetzt" and "00:01:05" to be hidden, which two cases before it put there.
// Moving or removing a case changes what the later ones must expect.
TEST_F(DisplayTest, EachKindOfLineDataChangeUpdatesItsOwnControl) {
    start();
    window->SetConnectionView(1);  // two B channels start in the list
    const std::uint32_t line = window->GetActiveLineEntry();
    TDaemonLineData& data = lineData(1);
    // Taken from the loaded scheme and not written as a fixed colour, so the case that ends the
    // red highlight holds for whichever scheme is in use.
    const QString text = toQColor(window->DisplayScheme().TextColor()).name();
    struct Case {
        const char* name;
        std::uint32_t kind;
        std::function<void()> prepare;
        std::map<std::string, QString> changed;  // every other control stays as it was
    };
    // Each prepare writes the line data, and the notice of the given kind decides what the window
    // takes from it. TimeText1 reaches PanelDauer with kLineDataTime2, while kLineDataTime1 must
    // leave the old time standing. LabDispTln gets its text although it stays hidden without a
    // call.
    const std::vector<Case> cases{
        {"numbers: the remote name",
         kLineDataNumbers,
         [&] { data.DisplayName = "Anna Berg"; },
         {{"LabDispTln", "Anna Berg (hidden)"}}},
        {"numbers: the number description without a name",
         kLineDataNumbers,
         [&] {
             // The name set by the case before must go first, as this case is about the text used
             // when there is none.
             data.DisplayName.clear();
             data.DescribedNumber = "030 123 (Berlin)";
         },
         {{"LabDispTln", "030 123 (Berlin) (hidden)"}}},
        {"duration",
         kLineDataTime2,
         [&] { data.TimeText1 = "00:01:05"; },
         {{"PanelDauer", "00:01:05 (shown)"}}},
        {"charges",
         kLineDataCharge,
         [&] { data.ChargeTextValue = "0,12 EUR"; },
         {{"PanelCharges", "0,12 EUR (shown)"}}},
        {"highlighted state in red",
         kLineDataState,
         [&] {
             data.StateText = "Besetzt";
             // The flag alone makes the text red: the next case clears it, leaves StateText as it
             // is and expects only the colour entry to change.
             data.StateTextFlag = true;
         },
         {{"PanelState", "Besetzt (shown)"}, {"PanelState colour", "#ff0000"}}},
        {"state in the display's colour",
         kLineDataState,
         [&] { data.StateTextFlag = false; },
         {{"PanelState colour", text}}},
        {"a timed text is shown",
         kLineDataTimedShown,
         [&] { data.TimedText = "Hallo"; },
         {{"LabMessage", "Hallo (shown)"},
          {"PanelState", "Besetzt (hidden)"},
          {"PanelDauer", "00:01:05 (hidden)"},
          {"PanelCharges", "0,12 EUR (hidden)"},
          {"LabStatus", "Status (hidden)"},
          {"LabDuration", "Dauer (hidden)"},
          {"LabCalledId", " (hidden)"},
          {"ImgIP", " (hidden)"}}},
        {"the timed text ends",
         kLineDataTimedRemoved,
         [] {},
         {{"LabMessage", "Hallo (hidden)"},
          {"PanelState", "Besetzt (shown)"},
          {"PanelDauer", "00:01:05 (shown)"},
          {"PanelCharges", "0,12 EUR (shown)"},
          {"LabStatus", "Status (shown)"},
          {"LabDuration", "Dauer (shown)"},
          {"LabCalledId", " (shown)"},
          {"ImgIP", " (shown)"}}},
        {"names: nothing", kLineDataNames, [&] { data.DisplayName = "Other"; }, {}},
        {"first time: nothing", kLineDataTime1, [&] { data.TimeText1 = "00:02:00"; }, {}},
        {"end of a change: the list only", kLineDataEnd, [] {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The snapshot is taken before prepare and overlaid with the expected changes. Comparing
        // the whole map then also fails when a notice touches a control that the case does not
        // name.
        std::map<std::string, QString> want = display();
        for (const auto& [name, value] : c.changed) {
            want[name] = value;
        }
        c.prepare();
        // A direct call, so the display can be read right after it without pumping messages.
        window->LineDataChanged(line, c.kind);
        EXPECT_EQ(display(), want);
    }
    // The other panel's changes do not reach the display of the selected panel.
    TDaemonLineData& other = lineData(2);
    // Texts unlike those of panel 1, so that one reaching the display would show up in the
    // comparison.
    other.StateText = "Anruf";
    other.TimeText1 = "00:09:99";
    const auto before = display();
    for (std::uint32_t kind : {kLineDataState, kLineDataTime2, kLineDataTimedShown}) {
        window->LineDataChanged(window->SlotLines[1], kind);
    }
    EXPECT_EQ(display(), before);
}

TEST_F(DisplayTest, ChargingInformationChangesOnlyTheChargesOfTheSelectedCall) {
    start();
    window->SetConnectionView(1);
    window->NumberBox()->setEditText("0301234");  // being typed
    // Both lines get a charge, but a different one: 9,99 EUR in the display would mean that the
    // notice for the other line was taken for the selected call.
    lineData(1).ChargeTextValue = "0,24 EUR";
    lineData(2).ChargeTextValue = "9,99 EUR";
    std::map<std::string, QString> want = display();
    want["PanelCharges"] = "0,24 EUR (shown)";
    lineData(1).StateText = "Verbunden";  // not announced: the state line waits for its notice
    // The message carries the line it is about. The display is compared without pumping, so the
    // test counts on the message being handled before sendMessage() returns.
    platform::sendMessage(window->Handle(), WM_DAEMON_CHARGING, window->SlotLines[0]);
    EXPECT_EQ(display(), want);
    platform::sendMessage(window->Handle(), WM_DAEMON_CHARGING, window->SlotLines[1]);
    EXPECT_EQ(display(), want);
    EXPECT_EQ(window->NumberBox()->currentText(), "0301234");
}

TEST_F(DisplayTest, ATimedMessageHidesTheLogoWhichShowsOnlyWhileTheLineIsIdle) {
    start();
    window->SetConnectionView(1);  // two B channels start in the list
    auto logo = [&] { return window->ImgIP->isVisibleTo(window); };
    auto message = [&] { return window->LabMessage->isVisibleTo(window); };
    EXPECT_TRUE(window->LineIdle());
    EXPECT_TRUE(logo());
    EXPECT_FALSE(message());

    // Unlike a plain write to a field, ShowTimedText() and ClearTimedText() bring the change to
    // the window themselves, so no LineDataChanged() call follows. The prompt's byte E4 must
    // arrive as the letter ä.
    lineData(1).ShowTimedText(kPrompt, 20);
    EXPECT_TRUE(message());
    EXPECT_EQ(window->LabMessage->text(), "Bitte Nr. wählen");
    EXPECT_TRUE(window->TimedMessageShown());
    EXPECT_FALSE(logo());
    EXPECT_FALSE(window->PanelState->isVisibleTo(window));
    lineData(1).ClearTimedText();
    EXPECT_FALSE(message());
    EXPECT_TRUE(logo());
    EXPECT_TRUE(window->PanelState->isVisibleTo(window));

    // A message of the other panel stays there; selecting that panel shows it.
    lineData(2).ShowTimedText("Nachricht auf Leitung 2", 20);
    EXPECT_FALSE(message());
    window->SelectLineSlot(2, false);
    EXPECT_TRUE(message());
    EXPECT_EQ(window->LabMessage->text(), "Nachricht auf Leitung 2");
    window->SelectLineSlot(1, false);
    EXPECT_FALSE(message());
    EXPECT_TRUE(logo());

    // Now no timed message is showing, so it is the busy line alone that hides the logo.
    dialAndWait("100");
    EXPECT_FALSE(window->LineIdle());
    EXPECT_FALSE(logo());
    EXPECT_TRUE(window->LabDispTln->isVisibleTo(window));
}

TEST_F(DisplayTest, AnIncomingCallShowsTheStateAndTheCalledOwnNumber) {
    start();
    ringFromAnna();
    ASSERT_EQ(stateOf(1), kLineSetup);
    const TDaemonLineData& data = lineData(1);
    // The label prefers the name of the own number and falls back to its digits. The check that
    // follows keeps the comparison from passing with an empty second line.
    const std::string own = !data.MsnName.empty() ? data.MsnName : data.OwnNumberText;
    ASSERT_FALSE(own.empty());
    EXPECT_EQ(window->LabCalledId->text(), toQString(data.StateText + "\n" + own));
    EXPECT_TRUE(window->LabCalledId->text().contains("5551"));
    window->ExecuteCommand(cmdReject);
    ASSERT_TRUE(pump([&] { return state() == kLineIdle; }));
    EXPECT_TRUE(window->LabCalledId->text().isEmpty());
}

TEST_F(DisplayTest, AnIncomingCallOnPanelOneSwitchesFromTheIdlePanelTwo) {
    start();
    // Both lines are idle, so the call still comes in on panel 1. The window may leave panel 2
    // because nothing goes on there; with a connected call on the selected panel the selection
    // stays, as the test of the list's rows checks.
    window->SelectLineSlot(2, false);
    ASSERT_EQ(window->SelectedSlot, 2);
    ringFromAnna();
    ASSERT_EQ(stateOf(1), kLineSetup);  // the call came in on panel 1's line
    EXPECT_EQ(window->SelectedSlot, 1);
    EXPECT_TRUE(window->miShowLine1->isChecked());
    EXPECT_TRUE(button("BtnAccept")->isVisible());
}

TEST_F(DisplayTest, TheConnectionListHasARowPerConnectionAndItsMenuItems) {
    for (const int channels : {1, 2}) {
        SCOPED_TRACE(channels);
        start([&](TEZRegistry& store) {
            // Written to the store during start(), since the number of connections decides the
            // view in which the window opens.
            store.WriteValue("CapiMaxCon", Variant(std::int32_t{channels}));
        });
        // The engine's start shows the list with two B channels, the single view with one.
        EXPECT_EQ(window->miShowLine1->isVisible(), channels == 2);
        EXPECT_EQ(window->miDisplaySingleCon->isChecked(), channels == 1);
        EXPECT_EQ(window->miDisplayListCon->isChecked(), channels == 2);
        // With one channel too the list can be chosen. It then has a single row, yet both line
        // items appear in the menu.
        window->SetConnectionView(2);
        EXPECT_EQ(window->ListBoxConnections->count(), channels);
        EXPECT_TRUE(window->PanelDisplayList->isVisibleTo(window));
        EXPECT_TRUE(window->miDisplayListCon->isChecked());
        EXPECT_TRUE(window->miShowLine1->isVisible());
        EXPECT_TRUE(window->miShowLine2->isVisible());
        EXPECT_FALSE(window->PanelState->isVisibleTo(window));
        // Row 0 takes half the list's height, the last row the rest.
        const int height = window->ListBoxConnections->viewport()->height();
        // Whole-number division: a height of 101 gives row 0 50 pixels and row 1 the other 51, so
        // no gap is left at the bottom.
        EXPECT_EQ(rowRect(0).height(), height / 2);
        if (channels == 2) {
            EXPECT_EQ(rowRect(1).height(), height - height / 2);
            EXPECT_EQ(rowRect(1).top(), height / 2);
        } else {
            // Below the one row the display's colour, not what lies under the list.
            const QImage image = window->ImgDisplay->grab().toImage();
            const QColor display = toQColor(window->DisplayScheme().BkgColor());
            const QRect list = window->PanelDisplayList->geometry();
            const QRect below(list.left(), list.top() + height / 2 + 1, list.width(),
                              list.height() - height / 2 - 1);
            EXPECT_EQ(count(image, below, display), below.width() * below.height());
        }
        window->SetConnectionView(1);
        EXPECT_FALSE(window->PanelDisplayList->isVisibleTo(window));
        EXPECT_TRUE(window->PanelState->isVisibleTo(window));
        EXPECT_FALSE(window->miShowLine2->isVisible());
        // The next pass calls start() again, so this one's objects are released here, hidden
        // before daemon.
        hidden.reset();
        daemon.reset();
    }
}

TEST_F(DisplayTest, TheListsRowsShowTheSchemeAndTheStateOfEachCall) {
    start(plainDisplay);
    window->SetConnectionView(2);
    const QImage idle = listImage();
    // Two pixels in from the bottom-right corner, where the row's plain background is expected and
    // no text.
    const QPoint corner0 = rowRect(0).bottomRight() - QPoint(2, 2);
    const QPoint corner1 = rowRect(1).bottomRight() - QPoint(2, 2);
    EXPECT_EQ(idle.pixelColor(corner0), QColor(30, 200, 100));  // selected: the scheme colour
    // 50 is taken from each part and the result stops at 0: 30, 200, 100 becomes 0, 150, 50.
    EXPECT_EQ(idle.pixelColor(corner1), QColor(0, 150, 50));    // not selected: 50 darker

    // The order matters: only with panel 1 busy does the ringing call go to panel 2. Connected is
    // then drawn in green and ringing in red, each in its own row only.
    dialAndWait("100");  // panel 1 connected
    ringFromAnna();      // and a call rings on panel 2
    ASSERT_EQ(stateOf(2), kLineSetup);
    EXPECT_EQ(window->SelectedSlot, 1);
    const QImage calls = listImage();
    EXPECT_GT(count(calls, rowRect(0), kGreen), 10);
    EXPECT_EQ(count(calls, rowRect(0), kRed), 0);
    EXPECT_GT(count(calls, rowRect(1), kRed), 10);
    EXPECT_EQ(count(calls, rowRect(1), kGreen), 0);
}

TEST_F(DisplayTest, ClickingARowSelectsItsPanel) {
    start();
    window->SetConnectionView(2);
    ASSERT_EQ(window->SelectedSlot, 1);
    // The click goes to the viewport, which receives the mouse events of an item view and whose
    // coordinates rowRect() uses.
    QTest::mouseClick(window->ListBoxConnections->viewport(), Qt::LeftButton, {},
                      rowRect(1).center());
    EXPECT_EQ(window->SelectedSlot, 2);
    EXPECT_TRUE(window->miShowLine2->isChecked());
    EXPECT_EQ(window->GetActiveLineEntry(), window->SlotLines[1]);
    QTest::mouseClick(window->ListBoxConnections->viewport(), Qt::LeftButton, {},
                      rowRect(0).center());
    EXPECT_EQ(window->SelectedSlot, 1);
    // Selecting a panel from the menu moves the list's selection too.
    window->miShowLine2->trigger();
    // Rows count from 0, so row 1 is panel 2.
    EXPECT_EQ(window->ListBoxConnections->currentRow(), 1);
}

TEST_F(DisplayTest, ATimedMessageInTheListIsDrawnInsideItsRow) {
    start(plainDisplay);
    window->SetConnectionView(2);
    const QRect row0 = rowRect(0);
    // The lower two thirds of the row: a height of 60 leaves out the top 20 and keeps 40.
    const QRect lower(row0.left(), row0.top() + row0.height() / 3, row0.width(),
                      row0.height() - row0.height() / 3);
    // No red before the message, so the red counted afterwards comes from it.
    EXPECT_EQ(count(listImage(), lower, kRed), 0);
    lineData(1).ShowTimedText(kPrompt, 20);
    const QImage shown = listImage();
    EXPECT_GT(count(shown, lower, kRed), 10);
    EXPECT_EQ(count(shown, rowRect(1), kRed), 0);
    EXPECT_FALSE(window->LabMessage->isVisibleTo(window));  // not the single view's label
}

// The minimise button lies over the connection list's top-right corner: the rows are told to
// keep their texts clear of it, at the window's zoom too.
TEST_F(DisplayTest, TheListsRowsKeepClearOfTheMinimiseButton) {
    for (const int zoom : {0, 1}) {
        SCOPED_TRACE(zoom == 0 ? "not zoomed" : "zoomed to 150 %");
        restart([&](TEZRegistry& s) {
            // The factor is stored in both passes; only this switch differs, so the first pass
            // also shows that the factor alone does not zoom.
            s.WriteValue("Windows\\MainWndZoom", Variant(std::int32_t{zoom}));
            s.WriteValue("Windows\\MainWndZoomFactor", Variant(std::int32_t{150}));
        });
        window->SetConnectionView(2);
        const QWidget* rows = window->ListBoxConnections->viewport();
        // Button and viewport have different parents, so both are mapped to the window and
        // subtracted: a button at 300, 10 over a viewport at 200, 5 lies at 100, 5 in the rows'
        // coordinates.
        const QRect button(window->BtnMinimizeWindow->mapTo(window, QPoint(0, 0)) -
                               rows->mapTo(window, QPoint(0, 0)),
                           window->BtnMinimizeWindow->size());
        // Without an overlap there would be nothing to keep clear of, and the checks below would
        // prove nothing.
        ASSERT_TRUE(button.intersects(rows->rect()));
        const QSize corner = window->ConnectionRowLook().corner;
        // The corner is only a size, laid against the viewport's top-right: with rows 200 wide and
        // a corner 40 wide it begins at 160.
        const QRect kept(rows->width() - corner.width(), 0, corner.width(), corner.height());
        EXPECT_TRUE(kept.contains(button)) << "corner " << corner.width() << "x" << corner.height();
        EXPECT_GT(kept.left(), rows->width() / 2);  // a corner, not the row
    }
}

// Pictures for a look by eye: the list with a connected and a ringing call, and timed
// messages in both views.
TEST_F(DisplayTest, WritesScreenshotsOfTheListAndATimedMessage) {
    start();
    const std::filesystem::path folder = KORVANE_SCREENSHOT_DIR;
    std::filesystem::create_directories(folder);
    // Checks only that the picture could be written; what it shows is left to the eye.
    auto save = [&](const std::string& name) {
        const QString file = QString::fromStdString((folder / (name + ".png")).string());
        EXPECT_TRUE(window->grab().save(file, "PNG")) << name;
    };
    save("display-idle");
    window->SetConnectionView(2);
    dialAndWait("100");
    ringFromAnna();
    save("list-connected-and-ringing");
    lineData(1).ShowTimedText(kPrompt, 20);
    save("list-timed-message");
    // Panel 1 is still selected and its message still runs, so the single view shows the same text
    // in its label.
    window->SetConnectionView(1);
    save("display-timed-message");
}

// Party 104 charges its calls: 1.50 EUR at the end (AOC-E).
const char* const kChargingNetwork = R"(
[controller 1]
channels = 2
msn = 5551 5552
options = internal dtmf supplementary-services
services = hold

[party 104]
name = Charging
script = answer; aoce 1.50 EUR; echo
)";

class ChargedCallTest : public MainWindowTest {
  protected:
    // Replaces the fixture's usual network, so only the party defined above can be dialled here.
    ChargedCallTest() : MainWindowTest(kChargingNetwork) {}
};

TEST_F(ChargedCallTest, TheNetworksChargeIsTheMessageAfterTheCall) {
    start();
    window->SetConnectionView(1);
    const std::filesystem::path folder = KORVANE_SCREENSHOT_DIR;
    std::filesystem::create_directories(folder);
    const struct {
        const char* language;
        QString message;
    } cases[] = {{"Default", QString::fromUtf8("Geb\u00fchren: 1,50 EUR")},  // the German form
                 {"English", "Charges: 1.50 EUR"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        // Set before dialling, so that the message at the end of the call is made in this
        // language, decimal sign included.
        localize.SetLanguage(c.language);
        dialAndWait("104");
        click("BtnHangUp");
        ASSERT_TRUE(pump([&] { return state() == kLineIdle; }));
        pump([] { return false; }, 200);  // the display follows the last notices
        EXPECT_TRUE(window->LabMessage->isVisibleTo(window));
        EXPECT_EQ(window->LabMessage->text(), c.message);
        EXPECT_TRUE(window->grab().save(
            QString::fromStdString(
                (folder / (std::string("display-charge-at-end-") + c.language + ".png")).string()),
            "PNG"));
        // Ends the message before the next round, which could otherwise find the text of the call
        // before.
        daemon->LineData(window->GetActiveLineEntry())->ClearTimedText();
    }
    localize.SetLanguage("Default");
}

}  // namespace
}  // namespace korvane::test
