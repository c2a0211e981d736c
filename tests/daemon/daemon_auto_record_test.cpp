// The record-calls switch records connected calls into tape files, but not a call the
// answering machine has taken: its script records the caller's message itself.
#include <gtest/gtest.h>

#include <filesystem>

#include "foundation/records/call_log_records.h"
#include "tests/daemon/daemon_call_fixture.h"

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
    answeringProfile("Immer");
    daemon->VoiceBoxTable().PostCurrent();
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
