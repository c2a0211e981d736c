// The record-calls switch records connected calls into tape files, but not a call the
// answering machine has taken: its script records the caller's message itself.
#include <gtest/gtest.h>

#include <filesystem>

#include "foundation/records/call_log_records.h"
#include "foundation/records/voice_box_records.h"
#include "tests/daemon/daemon_call_fixture.h"
#include "tests/daemon/wave_samples.h"

namespace korvane::test {
namespace {

class DaemonAutoRecordTest : public DaemonCallTest {
  public:
    // The wave files in the message folder.
    std::vector<std::string> recordings() const {
        std::vector<std::string> out;
        for (const auto& entry : std::filesystem::directory_iterator(daemon->MessageDir)) {
            if (entry.path().extension() == ".WAV") {
                out.push_back(entry.path().filename().string());
            }
        }
        return out;
    }
};

TEST_F(DaemonAutoRecordTest, ACallTheAnsweringMachineTookIsRecordedOnlyAsItsMessage) {
    sim = std::make_unique<isdnsim::test::SimProcess>(kSpeakingCallerNetwork);
    ASSERT_EQ(daemon->Start(false, 0, nullptr), kDaemonStarted);
    auto& table = daemon->VoiceBoxTable();
    table.Clear();
    auto& profile = static_cast<TJVoiceBoxData&>(*table.Append());
    daemon->SetVoiceBoxDefaults(profile);
    profile.Name = "Immer";
    profile.WeekDays.fill(1);
    profile.DelayUntilAccept = 1;
    profile.MaxRecordTime = 2;
    profile.AnnouncementFile = home.folder.write("ansage.wav", waveFile(sine(600, 1600, 6000)));
    profile.BeepFile = home.folder.write("signal.wav", waveFile(sine(1000, 800, 6000)));
    profile.BeforeHangUpAnnouncementFile = profile.BeepFile;
    table.PostCurrent();
    daemon->Options().NamePrefix = true;
    daemon->Options().RecordingSwitch = true;
    daemon->SetVoiceBoxEnabled(true);

    sim->ok("call door");
    ASSERT_TRUE(pumpUntil(
        loop, [&] { return daemon->CallLog().RecordCount() == 1; }, 30000))
        << calls().back();
    const auto& record = static_cast<const TJISDNCallLogData&>(daemon->CallLog().CurrentRecord());
    const std::string message = std::filesystem::path(record.Message.View()).filename().string();
    EXPECT_EQ(message.rfind("VM - ", 0), 0u) << message;
    EXPECT_EQ(recordings(), std::vector<std::string>{message});
}

}  // namespace
}  // namespace korvane::test
