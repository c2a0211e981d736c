// The telephone window started through the hidden main form against the daemon and the
// simulated network, on Qt's offscreen platform, with no window shown by the form itself.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "app/frm_korvane.h"
#include "app/main/frm_main.h"
#include "controls/message_bridge.h"
#include "foundation/ez_registry.h"
#include "tests/daemon/daemon_fixture.h"
#include "tests/tools/isdnsim/sim_process.h"

namespace korvane::test {

// An 8 kHz mono 16-bit WAV file of silence, a tenth of a second unless told otherwise.
inline void writeWave(const std::filesystem::path& path, std::uint32_t samples = 800) {
    const std::uint32_t data = samples * 2;
    std::string bytes = "RIFF";
    auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            bytes += static_cast<char>((v >> (8 * i)) & 0xFF);
        }
    };
    auto u16 = [&](std::uint16_t v) {
        bytes += static_cast<char>(v & 0xFF);
        bytes += static_cast<char>(v >> 8);
    };
    u32(36 + data);
    bytes += "WAVEfmt ";
    u32(16);
    u16(1);
    u16(1);
    u32(8000);
    u32(16000);
    u16(2);
    u16(16);
    bytes += "data";
    u32(data);
    bytes.append(data, '\0');
    std::ofstream(path, std::ios::binary) << bytes;
}

const char* const kNetwork = R"(
[controller 1]
channels = 2
msn = 5551 5552
options = internal dtmf supplementary-services
services = hold ect 3pty mwi

[party 100]
name = Echo
script = alert; wait 300; answer; echo

[party 200]
name = Slow
script = alert; wait 100000

[party 300]
name = Busy
script = busy

[party 400]
name = Refusing
script = reject 21

[caller anna]
from = 030123
to = 5551
cip = 16
script = wait 100000
)";

// Writes a picture of `widget` into the screenshot folder, for a look by eye.
inline void SaveScreenshot(QWidget& widget, const std::string& name) {
    const std::filesystem::path folder = KORVANE_SCREENSHOT_DIR;
    std::filesystem::create_directories(folder);
    const QString file = QString::fromStdString((folder / (name + ".png")).string());
    EXPECT_TRUE(widget.grab().save(file, "PNG")) << name;
}

// Runs Qt's events and the message loop's until `done` (false after `timeoutMs`).
inline bool pumpQtAndLoop(platform::MessageLoop& loop, const std::function<bool()>& done,
                          int timeoutMs = 8000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) {
            return false;
        }
        QApplication::processEvents();
        loop.waitAndProcess(10);
    }
    return true;
}

// Every control the window's layout shows lies wholly inside its client area, and no button
// or volume bar lies under another control, where a click would not reach it.
inline void ExpectEveryControlWholeAndOnTop(const QMainWindow& window) {
    const QWidget* client = window.centralWidget();
    // The client area itself lies whole below the menu bar, whose height follows its font.
    EXPECT_TRUE(window.rect().contains(client->geometry()))
        << "the client area " << client->width() << "x" << client->height() << " at " << client->y()
        << " in a window of " << window.width() << "x" << window.height();
    const QRect room = client->rect();
    for (QWidget* child : client->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!child->isVisibleTo(&window)) {
            continue;
        }
        const QRect place = child->geometry();
        const std::string name = child->objectName().toStdString();
        EXPECT_TRUE(room.contains(place))
            << name << " at " << place.x() << "," << place.y() << " " << place.width() << "x"
            << place.height() << " in " << room.width() << "x" << room.height();
        if (qobject_cast<QAbstractButton*>(child) != nullptr ||
            qobject_cast<QAbstractSlider*>(child) != nullptr) {
            const QWidget* top = client->childAt(place.center());
            EXPECT_TRUE(top == child || child->isAncestorOf(top))
                << name << " lies under " << (top ? top->objectName().toStdString() : "nothing");
        }
    }
}

class MainWindowTest : public ::testing::Test {
  protected:
    // `network`: the simulator's configuration, the one above unless a test needs another.
    explicit MainWindowTest(const char* network = kNetwork) : sim{network} {
        std::vector<std::string> languages{kEnglishLanguageLine};
        localize.SetLanguageList(&languages);
    }
    ~MainWindowTest() override {
        hidden.reset();
        daemon.reset();
    }

    // Starts the daemon through the hidden form, with no window shown; `settings` may
    // prepare the settings store before the window reads it; `switches` are the program's
    // command line, each as it came.
    void start(const std::function<void(TEZRegistry&)>& settings = {},
               std::vector<std::string> switches = {"-Q"}) {
        daemon = std::make_unique<TISDNDmnKV20>(
            nullptr, TISDNDaemon::Environment{&loop, &steadyClock(), nullptr});
        // Two B channels: both line panels get a line.
        daemon->SettingsStore().WriteValue("CapiMaxCon", Variant(std::int32_t{2}));
        daemon->MaxCon = 2;
        if (settings) {
            settings(daemon->SettingsStore());
        }
        hidden = std::make_unique<TfrmKorvane>(loop, *daemon, localize,
                                               TfrmKorvane::Options{std::move(switches), false});
        ASSERT_EQ(hidden->FormCreate(), kDaemonStarted);
        ASSERT_NE(hidden->MainForm(), nullptr);
        window = hidden->MainForm();
        window->show();
    }
    // Makes the daemon and the hidden form anew, with `settings` written to the store first,
    // and starts them, keeping each box the start shows (caption, text) in `boxes` instead of
    // showing it; the start's result.
    int startKeepingBoxes(const std::function<void(TEZRegistry&)>& settings) {
        hidden.reset();
        daemon.reset();
        daemon = std::make_unique<TISDNDmnKV20>(
            nullptr, TISDNDaemon::Environment{&loop, &steadyClock(), nullptr});
        settings(daemon->SettingsStore());
        hidden = std::make_unique<TfrmKorvane>(loop, *daemon, localize,
                                               TfrmKorvane::Options{{"-Q"}, false});
        boxes.clear();
        hidden->ShowError = [this](const QString& caption, const QString& text) {
            boxes.emplace_back(caption, text);
        };
        return hidden->FormCreate();
    }
    // Ends the window and the daemon and starts them again on a fresh settings store.
    void restart(const std::function<void(TEZRegistry&)>& settings) {
        hidden.reset();
        daemon.reset();
        std::filesystem::remove_all(home.configFolder());
        start(settings);
    }
    bool pump(const std::function<bool()>& done, int timeoutMs = 8000) {
        return pumpQtAndLoop(loop, done, timeoutMs);
    }
    QPushButton* button(const char* name) const { return window->findChild<QPushButton*>(name); }
    std::uint8_t state() const {
        return daemon->Engine().GetLineState(window->GetActiveLineEntry());
    }
    std::uint8_t stateOf(int slot) const {
        return daemon->Engine().GetLineState(window->SlotLines.at(slot - 1));
    }
    void dialAndWait(const char* number) {
        window->NumberBox()->setEditText(number);
        click("BtnDial");
        ASSERT_TRUE(pump([&] { return state() == kLineConnected; })) << int(state());
        pump([] { return false; }, 200);  // the display follows the last notices
    }
    void click(const char* name) {
        QPushButton* b = button(name);
        ASSERT_NE(b, nullptr) << name;
        ASSERT_TRUE(b->isEnabled()) << name << " is disabled";
        QTest::mouseClick(b, Qt::LeftButton);
    }
    // A command the simulator must answer with "ok". Its "wait ID ..." fails at once for a
    // call it has not seen yet, and a dial reaches the network only once the loop has run:
    // the loop runs until the simulator knows the call first.
    std::string simOk(const std::string& command) {
        if (command.rfind("wait ", 0) == 0) {
            const std::string id = command.substr(5, command.find(' ', 5) - 5);
            pump([&] { return simSays("call " + id + " ", ""); }, 30000);
        }
        return sim.ok(command);
    }
    // True when the simulator's status line of a call holds `text`.
    bool simSays(const std::string& call, const std::string& text) {
        for (const std::string& line : sim.command("status")) {
            if (line.rfind(call, 0) == 0 && line.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    // The boxes a start kept (startKeepingBoxes).
    std::vector<std::pair<QString, QString>> boxes;
    isdnsim::test::SimProcess sim{kNetwork};
    DaemonHome home;
    platform::MessageLoop loop;
    QtMessageBridge bridge{loop};
    TLocalize localize;
    std::unique_ptr<TISDNDmnKV20> daemon;
    std::unique_ptr<TfrmKorvane> hidden;
    TfrmMain* window = nullptr;
};

}  // namespace korvane::test
