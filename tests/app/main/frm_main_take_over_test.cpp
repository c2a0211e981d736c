// Taking a call over from the answering machine, end to end: the machine answers a call
// from the simulated network and plays its announcement; the window offers the take-over
// in place of the dial button; its click ends the machine's part while the call stays
// connected to the user.
#include <QAction>
#include <filesystem>

#include "foundation/records/voice_box_records.h"
#include "tests/app/main_window_fixture.h"

namespace korvane::test {
namespace {

TEST_F(MainWindowTest, TheTakeOverButtonTakesTheCallFromTheAnsweringMachine) {
    start();
    // One profile: answer at once, with an announcement long enough to be cut short.
    const std::filesystem::path folder = home.dataFolder();
    writeWave(folder / "announcement.wav", 8000 * 30);
    writeWave(folder / "beep.wav");
    TJVoiceBoxTable& profiles = daemon->VoiceBoxTable();
    profiles.Clear();
    auto& profile = static_cast<TJVoiceBoxData&>(*profiles.Append());
    daemon->SetVoiceBoxDefaults(profile);
    profile.DelayUntilAccept = 0;
    profile.WeekDays.fill(1);  // every day
    profile.AnnouncementFile = (folder / "announcement.wav").string();
    profile.BeepFile = (folder / "beep.wav").string();
    profile.BeforeHangUpAnnouncementFile = (folder / "beep.wav").string();
    profiles.PostCurrent();
    daemon->SetVoiceBoxEnabled(true);

    TDaemonEngine& engine = daemon->Engine();
    QPushButton* takeOver = button("BtnPickUpFromAB");
    QAction* takeOverItem = window->findChild<QAction*>("miPickUpFromAB");
    ASSERT_NE(takeOverItem, nullptr);
    EXPECT_TRUE(takeOver->isHidden());
    EXPECT_FALSE(takeOverItem->isEnabled());

    simOk("call anna");
    ASSERT_TRUE(pump([&] {
        const std::uint32_t line = window->GetActiveLineEntry();
        return state() == kLineConnected && engine.IsScriptRunning(line) &&
               engine.IsSendingFile(line);
    })) << int(state())
        << " script " << engine.IsScriptRunning(window->GetActiveLineEntry()) << " sending "
        << engine.IsSendingFile(window->GetActiveLineEntry()) << " line "
        << window->GetActiveLineEntry();
    pump([] { return false; }, 200);  // the display follows the last notices
    const std::uint32_t line = window->GetActiveLineEntry();
    EXPECT_TRUE(simSays("call 1 in", "state=active"));
    EXPECT_FALSE(takeOver->isHidden());
    EXPECT_TRUE(takeOver->isEnabled());
    EXPECT_TRUE(button("BtnDial")->isHidden());
    EXPECT_TRUE(takeOverItem->isEnabled());
    EXPECT_TRUE(takeOverItem->isVisible());
    const std::filesystem::path pictures = KORVANE_SCREENSHOT_DIR;
    std::filesystem::create_directories(pictures);
    EXPECT_TRUE(window->grab().save(
        QString::fromStdString((pictures / "main-take-over.png").string()), "PNG"));

    click("BtnPickUpFromAB");
    EXPECT_FALSE(engine.IsScriptRunning(line));
    EXPECT_FALSE(engine.IsSendingFile(line));
    pump([] { return false; }, 300);
    // The call goes on, with the user.
    EXPECT_EQ(state(), kLineConnected);
    EXPECT_TRUE(simSays("call 1 in", "state=active"));
    EXPECT_FALSE(engine.IsScriptRunning(line));
    EXPECT_TRUE(takeOver->isHidden());
    EXPECT_FALSE(button("BtnDial")->isHidden());
    EXPECT_TRUE(button("BtnHangUp")->isEnabled());

    click("BtnHangUp");
    ASSERT_TRUE(
        pump([&] { return simSays("call 1 in", "state=cleared") && state() == kLineIdle; }));
}

}  // namespace
}  // namespace korvane::test
