// The telephone window when the CAPI engine becomes active: the connection view follows the
// number of B channels, the call-control buttons say whether the ISDN device supports their
// service, the window zooms once (and then keeps its layout), and the handset's hook state
// goes to the daemon's hook log.
#include <QAction>
#include <QListWidget>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "app/main/glyph_resources.h"
#include "daemon/daemon_messages.h"
#include "daemon/professional_options.h"
#include "tests/app/main_window_fixture.h"

namespace korvane::test {
namespace {

constexpr int kStarted = static_cast<int>(DaemonPhase::StartEnded);

void writeSetting(TEZRegistry& s, const char* path, std::int32_t value) {
    s.WriteValue(path, Variant(value));
}

TEST_F(MainWindowTest, TheConnectionViewFollowsTheNumberOfBChannels) {
    struct Case {
        const char* name;
        std::int32_t channels;
        std::int32_t storedView;
        int view;
    };
    const Case cases[] = {
        {"one channel shows one call even when the list was chosen", 1, 2, 1},
        {"two channels show the list", 2, 2, 2},
        {"two channels show the list even when the single view was chosen", 2, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart([&](TEZRegistry& s) {
            writeSetting(s, "CapiMaxCon", c.channels);
            writeSetting(s, "Windows\\ConnectionDisplay", c.storedView);
        });
        ASSERT_EQ(daemon->MaxCon, c.channels);
        EXPECT_EQ(window->ConnectionView, c.view);
        EXPECT_EQ(window->ListBoxConnections->isVisibleTo(window), c.view == 2);
        EXPECT_TRUE(window->ListBoxConnections->isEnabled());
    }
    // An engine that stops leaves the list disabled.
    window->CapiStateChanged(false, static_cast<int>(DaemonPhase::StopEnded));
    EXPECT_FALSE(window->ListBoxConnections->isEnabled());
}

bool sameGlyph(const QIcon& a, const QIcon& b) {
    return a.pixmap(16, 16).toImage() == b.pixmap(16, 16).toImage();
}

// The simulated controller supports hold, transfer and the conference, not terminal
// portability (park and unpark).
TEST_F(MainWindowTest, TheServiceButtonsSayWhatTheControllerSupports) {
    start();
    struct Case {
        const char* button;
        bool supported;
    };
    const Case cases[] = {{"BtnHold", true},    {"BtnRetrieve", true},  {"BtnSuspend", false},
                          {"BtnResume", false}, {"BtnBegin3PTY", true}, {"BtnEnd3Pty", true},
                          {"BtnECT", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        QPushButton* b = button(c.button);
        ASSERT_NE(b, nullptr);
        EXPECT_TRUE(sameGlyph(b->icon(),
                              GlyphResource(c.supported ? "BTN_YES2_DOUBLE" : "BTN_NO2_DOUBLE")));
        EXPECT_FALSE(sameGlyph(b->icon(),
                               GlyphResource(c.supported ? "BTN_NO2_DOUBLE" : "BTN_YES2_DOUBLE")));
        EXPECT_EQ(b->toolTip(),
                  c.supported ? "Diese Funktion wird von Ihrem ISDN-Gerät unterstützt."
                              : "Diese Funktion wird von Ihrem ISDN-Gerät nicht unterstützt.");
    }
    localize.SetLanguage("English");
    EXPECT_EQ(button("BtnSuspend")->toolTip(), "Your ISDN device does not support this function.");
}

const char* const kNoServicesNetwork = R"(
[controller 1]
channels = 2
msn = 5551 5552
options = internal dtmf supplementary-services
services =
)";

class NoServicesWindowTest : public MainWindowTest {
  protected:
    NoServicesWindowTest() : MainWindowTest(kNoServicesNetwork) {}
};

TEST_F(NoServicesWindowTest, AControllerWithoutServicesMarksEveryServiceButton) {
    start();
    for (const char* name : {"BtnHold", "BtnRetrieve", "BtnSuspend", "BtnResume", "BtnBegin3PTY",
                             "BtnEnd3Pty", "BtnECT"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(sameGlyph(button(name)->icon(), GlyphResource("BTN_NO2_DOUBLE")));
    }
}

TEST_F(MainWindowTest, TheWindowZoomsOnceByTheStoredFactor) {
    struct Case {
        const char* name;
        std::int32_t zoom;
        std::int32_t factor;
        QSize client;
        bool zoomed;
    };
    const Case cases[] = {
        {"no zoom", 0, 200, {216, 357}, false},
        {"150 %", 1, 150, {324, 535}, true},
        // The settings keep the factor within 100..500: one outside is not taken.
        {"a factor beyond 500 % is not taken", 1, 900, {216, 357}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart([&](TEZRegistry& s) {
            writeSetting(s, "Windows\\MainWndZoom", c.zoom);
            writeSetting(s, "Windows\\MainWndZoomFactor", c.factor);
        });
        EXPECT_EQ(window->Zoomed(), c.zoomed);
        EXPECT_EQ(window->centralWidget()->size(), c.client);
        EXPECT_EQ(window->NumberBox()->font().pointSizeF(),
                  c.zoomed ? button("BtnKeyClear")->font().pointSizeF()
                           : window->NumberBox()->font().pointSizeF());
        // The logo is drawn at the size its place has now, not stretched or cut.
        EXPECT_EQ(window->ImgIP->pixmap().size(), window->ImgIP->size());
        // A second activation does not zoom again.
        window->CapiStateChanged(true, kStarted);
        EXPECT_EQ(window->centralWidget()->size(), c.client);
    }
    // A factor from outside the range, given directly, goes to the nearest end of it.
    const QSize before = window->centralWidget()->size();
    window->ZoomBy(20);
    EXPECT_EQ(window->centralWidget()->size(), before);
}

TEST_F(MainWindowTest, FittingToTheWorkAreaUsesTheScreen) {
    start([](TEZRegistry& s) { writeSetting(s, "Windows\\MainWndZoom", 2); });
    ASSERT_TRUE(window->Zoomed());
    const QRect area = window->screen()->availableGeometry();
    const QSize frame = window->frameGeometry().size();
    EXPECT_LE(frame.width(), area.width());
    EXPECT_LE(frame.height(), area.height());
    // A few percent more would no longer fit.
    EXPECT_TRUE(frame.width() * 102 / 100 > area.width() ||
                frame.height() * 102 / 100 > area.height())
        << frame.width() << "x" << frame.height() << " in " << area.width() << "x" << area.height();
}

TEST_F(MainWindowTest, AZoomedWindowKeepsItsLayoutAndSaysWhy) {
    start([](TEZRegistry& s) {
        writeSetting(s, "Windows\\MainWndZoom", 1);
        writeSetting(s, "Windows\\MainWndZoomFactor", 120);
    });
    ASSERT_TRUE(window->Zoomed());
    const QSize client = window->centralWidget()->size();
    QString shown;
    QTimer::singleShot(0, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shown = box->text();
            box->accept();
        }
    });
    window->findChild<QAction*>("miExtendedKw10")->trigger();
    EXPECT_EQ(shown,
              "Das Hauptfenster wird derzeit vergrössert dargestellt. Eine Änderung des "
              "Ansichts-Layouts ist daher nicht möglich. \nBitte schalten Sie die Vergrösserung "
              "ab, um das Layout zu ändern");
    EXPECT_EQ(window->DisplayMode, 0);
    EXPECT_TRUE(window->findChild<QAction*>("miDisplayStandard")->isChecked());
    EXPECT_FALSE(window->findChild<QAction*>("miExtendedKw10")->isChecked());
    EXPECT_EQ(window->centralWidget()->size(), client);
}

std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST_F(MainWindowTest, TheHookStateGoesToTheDaemonsHookLog) {
    start();
    TISDNDaemonProfessionalOptions& options = daemon->Options();
    const std::filesystem::path log = std::filesystem::path(options.LogFolder) / kHookLogName;
    ASSERT_FALSE(options.LogFolder.empty());
    // The log is off by default: the window's rule writes nothing.
    window->NumberBox()->setEditText("100");
    click("BtnDial");
    ASSERT_TRUE(pump([&] { return state() == kLineConnected; }));
    EXPECT_FALSE(std::filesystem::exists(log));
    window->ExecuteCommand(cmdHangUp);
    ASSERT_TRUE(pump([&] { return state() == kLineIdle; }));

    options.HookLog = true;
    window->CapiStateChanged(true, kStarted);
    EXPECT_TRUE(window->TimerHookStateSave.isActive());
    EXPECT_EQ(window->TimerHookStateSave.interval(), 250);
    EXPECT_EQ(fileText(log), "Aufgelegt\r\n");

    struct Step {
        const char* name;
        std::function<void()> act;
        std::function<bool()> reached;
        const char* logged;
    };
    const Step steps[] = {
        {"an outgoing call is off the hook while it rings at the other end",
         [&] {
             window->NumberBox()->setEditText("200");
             click("BtnDial");
         },
         [&] { return simSays("call 2 out", "state=alerting"); }, "Abgehoben\r\n"},
        {"hung up", [&] { window->ExecuteCommand(cmdHangUp); },
         [&] { return state() == kLineIdle; }, "Aufgelegt\r\n"},
        {"a ringing call leaves the handset on the hook", [&] { simOk("call anna"); },
         [&] { return state() == kLineSetup; }, "Aufgelegt\r\n"},
        {"the answered call is off the hook", [&] { click("BtnAccept"); },
         [&] { return state() == kLineConnected; }, "Abgehoben\r\n"},
        {"the caller hangs up", [&] { simOk("hangup 3"); }, [&] { return state() == kLineIdle; },
         "Aufgelegt\r\n"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        s.act();
        ASSERT_TRUE(pump(s.reached));
        pump([] { return false; }, 100);  // the line-change notices reach the window
        EXPECT_EQ(fileText(log), s.logged);
    }
    // The timer writes the state again, also over a file that went away.
    std::filesystem::remove(log);
    window->TimerHookStateSaveTimer();
    EXPECT_EQ(fileText(log), "Aufgelegt\r\n");
    // The engine stopping stops the timer.
    window->CapiStateChanged(false, static_cast<int>(DaemonPhase::StopBegins));
    EXPECT_FALSE(window->TimerHookStateSave.isActive());
}

// The switch of the hook log is a stored setting: a start with it on logs the state at
// once and every 250 ms after; with it off or never stored no log is written at all.
TEST_F(MainWindowTest, TheHookLogIsWrittenOnlyWhileItsStoredSwitchIsOn) {
    struct Case {
        const char* name;
        std::optional<bool> stored;
        bool logged;
    };
    const Case cases[] = {
        {"never stored", std::nullopt, false},
        {"stored off", false, false},
        {"stored on", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart([&](TEZRegistry& s) {
            if (c.stored) {
                s.WriteValue("Hook2Disk", Variant(*c.stored));
            }
        });
        const std::filesystem::path log =
            std::filesystem::path(daemon->Options().LogFolder) / kHookLogName;
        std::filesystem::remove(log);  // a start before this one may have left it
        EXPECT_EQ(daemon->Options().HookLog, c.logged);
        EXPECT_EQ(window->TimerHookStateSave.isActive(), c.logged);
        dialAndWait("100");  // off the hook: the rule tells the daemon's log, if it is on
        EXPECT_EQ(std::filesystem::exists(log), c.logged);
        if (c.logged) {
            EXPECT_EQ(fileText(log), "Abgehoben\r\n");
        }
        window->ExecuteCommand(cmdHangUp);
        ASSERT_TRUE(pump([&] { return state() == kLineIdle; }));
    }
}

}  // namespace
}  // namespace korvane::test

namespace korvane::test {
namespace {

// Pictures to look at: the service glyphs in the extended layout, a window under the
// terminal lock, a zoomed window, and both button schemes.
TEST_F(MainWindowTest, PicturesOfTheActivatedWindow) {
    const std::filesystem::path folder = KORVANE_SCREENSHOT_DIR;
    std::filesystem::create_directories(folder);
    auto save = [&](const std::string& name) {
        const QString file = QString::fromStdString((folder / (name + ".png")).string());
        EXPECT_TRUE(window->grab().save(file, "PNG")) << name;
    };
    start([](TEZRegistry& s) { writeSetting(s, "Windows\\DisplayMode", 2); });
    save("main-service-glyphs");
    dialAndWait("100");
    save("main-service-glyphs-connected");
    window->ExecuteCommand(cmdHangUp);
    ASSERT_TRUE(pump([&] { return state() == kLineIdle; }));
    TISDNDaemonProfessionalOptions& options = daemon->Options();
    options.TerminalMode = true;
    for (std::size_t r : {0u, 4u, 6u, 11u}) {
        options.TerminalRestrictions.at(r) = true;
    }
    window->ApplyTerminalRestrictions();
    save("main-terminal-restricted");
    options.TerminalMode = false;
    window->ApplyTerminalRestrictions();
    TEZRegistry& store = daemon->SettingsStore();
    for (int preset : {3, 5}) {
        TCustomBkgndInfoDisplay display;
        TCustomBkgndInfoPanel panel;
        ApplyColorSchemePreset(preset, &display, &panel);
        display.SaveToRegistry(store);
        panel.SaveToRegistry(store);
        window->LoadColorSchemes();
        save("main-modern-buttons-preset" + std::to_string(preset));
    }
    restart([](TEZRegistry& s) {
        writeSetting(s, "Windows\\MainWndZoom", 1);
        writeSetting(s, "Windows\\MainWndZoomFactor", 150);
    });
    save("main-zoomed-150");
    // The connection list of the zoomed window: its rows' texts grow with it.
    window->SetConnectionView(2);
    dialAndWait("100");
    save("main-zoomed-150-list");
}

}  // namespace
}  // namespace korvane::test
