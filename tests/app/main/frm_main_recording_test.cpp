// Recording calls from the telephone window: a tape button switches the recording of the
// connected call on and off at once, into a wave file of the recordings folder that
// python3's wave module reads; the switch shows on the buttons and the menu item, follows
// the daemon's reset after one recorded call, and is kept for the next start at once.
#include <QAction>
#include <fstream>

#include "controls/qt_text.h"
#include "daemon/daemon_messages.h"
#include "daemon/settings_values.h"
#include "tests/app/main_window_fixture.h"
#include "tests/app/options/options_fixture.h"
#include "tests/capi/audio_checks.h"
#include "tests/capi/outside_tools.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"

namespace korvane::test {
namespace {

class RecordingTest : public MainWindowTest {
  protected:
    RecordingTest() {
        environment.set("KORVANE_SOUND", "virtual");
        // A stand-in xdg-open early on PATH writes down what it was asked to open.
        const std::filesystem::path opener = bin.path() / "xdg-open";
        std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '"
                              << (bin.path() / "opened").string() << "'\n";
        std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
        const char* path = std::getenv("PATH");
        environment.set("PATH", bin.path().string() + ":" + (path ? path : ""));
    }
    void startWithFolder() {
        start([&](TEZRegistry& store) {
            store.WriteValue("MessageDir", Variant(recordings.path().string()));
        });
    }
    QAction* miTape() const { return window->findChild<QAction*>("miTape"); }
    std::uint32_t line() const { return window->GetActiveLineEntry(); }
    bool recording() const { return daemon->Engine().IsRecording(line()); }
    // Which tape button shows: "on", "off", or "none".
    std::string tapeShown() const {
        const bool on = window->BtnTapeEnabled->isVisibleTo(window);
        const bool off = window->BtnTapeDisabled->isVisibleTo(window);
        return on && off ? "both" : on ? "on" : off ? "off" : "none";
    }

    testing::ScopedEnvironment environment;
    testing::TempFolder recordings;
    testing::TempFolder bin;
};

TEST_F(RecordingTest, ATapeButtonRecordsTheCallToAWaveFileThatPythonReads) {
    startWithFolder();
    // Idle: nothing to record, the switch cannot be turned on.
    EXPECT_EQ(tapeShown(), "off");
    EXPECT_FALSE(window->BtnTapeDisabled->isEnabled());
    EXPECT_FALSE(miTape()->isEnabled());
    dialAndWait("100");
    EXPECT_TRUE(window->BtnTapeDisabled->isEnabled());
    EXPECT_TRUE(miTape()->isEnabled());
    EXPECT_FALSE(recording());

    click("BtnTapeDisabled");
    ASSERT_TRUE(recording());
    EXPECT_EQ(tapeShown(), "on");
    EXPECT_TRUE(miTape()->isChecked());
    EXPECT_TRUE(window->BtnTapeEnabled->isEnabled());
    // The switch is the recording at the next start too, kept at once.
    EXPECT_TRUE(ReadSettingBool(daemon->SettingsStore(), "StartupTapeOn", false));
    const std::string file = daemon->Engine().RecordingFileName(line());
    EXPECT_EQ(std::filesystem::path(file).parent_path(), recordings.path());
    ASSERT_TRUE(pump([&] { return daemon->Engine().RecordedBytes(line()) >= 4000; }));

    click("BtnTapeEnabled");
    EXPECT_FALSE(recording());
    EXPECT_EQ(tapeShown(), "off");
    EXPECT_FALSE(miTape()->isChecked());
    EXPECT_FALSE(ReadSettingBool(daemon->SettingsStore(), "StartupTapeOn", true));
    const auto frames = static_cast<long>(daemon->Engine().RecordedBytes(line()));
    click("BtnHangUp");

    if (!haveTool("python3")) {
        GTEST_SKIP() << "python3 reads the recording: install it (scripts/install-deps)";
    }
    const WaveParams wave = waveParams(file);
    EXPECT_EQ(wave.rate, 8000) << wave.text;
    EXPECT_EQ(wave.frames, frames) << wave.text;
    EXPECT_GE(wave.frames, 4000) << wave.text;
}

// The menu item does what the buttons do; after one call the daemon may reset the switch
// (record one connection), and the window follows at once.
TEST_F(RecordingTest, TheSwitchFollowsTheDaemonsResetAfterOneRecordedCall) {
    startWithFolder();
    daemon->Options().RecordOneConnection = true;
    dialAndWait("100");
    miTape()->trigger();
    ASSERT_TRUE(recording());
    EXPECT_EQ(tapeShown(), "on");
    click("BtnHangUp");
    ASSERT_TRUE(pump([&] { return state() == kLineIdle && !daemon->Options().RecordingSwitch; }));
    ASSERT_TRUE(pump([&] { return tapeShown() == "off"; }));
    EXPECT_FALSE(miTape()->isChecked());
    // The next call is not recorded.
    dialAndWait("100");
    EXPECT_FALSE(recording());
    click("BtnHangUp");
}

TEST_F(RecordingTest, TheLocksSwitchTakesTheTapeButtonsAway) {
    start([](TEZRegistry& store) {
        store.WriteValue("Terminal\\Enabled", Variant(true));
        store.WriteValue("Terminal\\DisableTapeOnOff", Variant(true));
    });
    dialAndWait("100");
    EXPECT_EQ(tapeShown(), "none");
    EXPECT_FALSE(miTape()->isEnabled());
    click("BtnHangUp");
}

TEST_F(RecordingTest, TheFolderButtonOpensTheRecordingsFolder) {
    startWithFolder();
    click("BtnTapeExplorer");
    std::string opened;
    ASSERT_TRUE(pump([&] {
        std::ifstream in(bin.path() / "opened");
        return static_cast<bool>(std::getline(in, opened));
    }));
    EXPECT_EQ(opened, recordings.path().string());
}

// Without a program that shows folders, the folder button says which folder it was to open
// and what to install, not that a web page cannot be shown.
TEST_F(RecordingTest, WithoutAFileManagerTheFolderButtonSaysWhatToInstall) {
    std::ofstream(bin.path() / "xdg-open") << "#!/bin/sh\necho 'xdg-open: no method' >&2\nexit 3\n";
    startWithFolder();
    ModalAnswer answer(QMessageBox::Ok);
    click("BtnTapeExplorer");
    ASSERT_TRUE(pump([&] { return answer.Seen(); }));
    EXPECT_TRUE(
        answer.Text().contains("\"" + QString::fromStdString(recordings.path().string()) + "\""))
        << fromQString(answer.Text());
    EXPECT_TRUE(answer.Text().contains("Dateimanager")) << fromQString(answer.Text());
    EXPECT_FALSE(answer.Text().contains("Web-Browser")) << fromQString(answer.Text());
}

}  // namespace
}  // namespace korvane::test
