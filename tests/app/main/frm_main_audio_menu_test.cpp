// The audio items of the telephone menu: the sound-line message enables the reset while the
// sound card is started and the full-duplex test while no call holds the card; the test
// asks first and tells its result.
#include <QAction>
#include <QMessageBox>
#include <QTimer>

#include "daemon/daemon_messages.h"
#include "daemon/sound_handler.h"
#include "tests/app/main_window_fixture.h"
#include "tests/support/scoped_environment.h"

namespace korvane::test {
namespace {

TEST_F(MainWindowTest, TheSoundLineMessageEnablesTheAudioItems) {
    start();
    QAction* reset = window->findChild<QAction*>("miAudioReset");
    QAction* duplex = window->findChild<QAction*>("miTestFullDuplex");
    ASSERT_NE(reset, nullptr);
    ASSERT_NE(duplex, nullptr);
    const bool card = daemon->SoundHandler() != nullptr;
    struct Case {
        const char* name;
        std::int64_t deviceState;
        bool reset;
    };
    const Case cases[] = {{"sound started", 1, true}, {"sound stopped", 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window->SoundLineChanged(c.deviceState);
        EXPECT_EQ(reset->isEnabled(), c.reset);
        EXPECT_EQ(duplex->isEnabled(), card && !daemon->SoundHandler()->CardOpen());
    }
    // A call holds the card: the test cannot open it.
    if (card) {
        dialAndWait("100");
        window->SoundLineChanged(1);
        EXPECT_EQ(duplex->isEnabled(), !daemon->SoundHandler()->CardOpen());
    }
}

TEST_F(MainWindowTest, TheFullDuplexTestAsksFirst) {
    start();
    if (daemon->SoundHandler() == nullptr) {
        GTEST_SKIP() << "the daemon started without a sound card";
    }
    QStringList shown;
    std::function<void()> answer = [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shown << box->text();
            const bool question = shown.size() == 1;
            box->done(question ? QMessageBox::Cancel : QMessageBox::Ok);
        }
    };
    QTimer::singleShot(0, answer);
    EXPECT_EQ(window->TestFullDuplex(), -1);  // cancelled: nothing tested
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith("Schließen Sie alle Anwendungen"));
}

// "Audio zurücksetzen" during a call drops the voice that waits in the sound handler's two
// queues, on the way to the card and on the way to the line.
TEST_F(MainWindowTest, TheAudioResetDropsTheVoiceWaitingInBothQueues) {
    testing::ScopedEnvironment environment;
    environment.set("KORVANE_SOUND", "virtual");
    start();
    TKVSoundHandler* sound = daemon->SoundHandler();
    ASSERT_NE(sound, nullptr);
    dialAndWait("100");
    QAction* reset = window->findChild<QAction*>("miAudioReset");
    ASSERT_TRUE(pump([&] { return reset->isEnabled(); }));
    const std::vector<std::uint8_t> voice(800, 0x55);
    int written = 0;
    sound->PlayQueue().Write(voice.data(), static_cast<int>(voice.size()), written);
    sound->RecordQueue().Write(voice.data(), static_cast<int>(voice.size()), written);
    ASSERT_GT(sound->PlayQueue().UnreadCount(), 0);
    reset->trigger();
    EXPECT_EQ(sound->PlayQueue().UnreadCount(), 0);
    EXPECT_EQ(sound->RecordQueue().UnreadCount(), 0);
    click("BtnHangUp");
}

}  // namespace
}  // namespace korvane::test
