// The whole daemon against the simulated network, for the tests of what it does with
// calls: a network with parties that answer, are busy, refuse or only ring, two callers, and
// helpers that read the simulator's calls and wait for line states.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "audio/device/sound_backends.h"
#include "foundation/records/call_log_records.h"
#include "foundation/records/voice_box_records.h"
#include "tests/daemon/daemon_fixture.h"
#include "tests/daemon/wave_samples.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/skipping_clock.h"
#include "tests/tools/isdnsim/door_network.h"
#include "tests/tools/isdnsim/sim_process.h"

namespace korvane::test {

using testing::pumpUntil;

inline const char* const kCallNetwork = R"(
[controller 1]
channels = 2
msn = 5551 5552
options = internal dtmf

[party 201]
script = busy

[party 202]
script = alert; wait 100000

[party 203]
script = reject 21

[party *]
script = answer; wait 100000

[caller door]
from = 5550100
to = 5551
script = wait 100000

[caller stranger]
from = 5550199
to = 5552
script = wait 100000
)";

// A caller who speaks (a 440 Hz tone) once answered; the simulator records what it hears.
inline const std::string kSpeakingCallerNetwork =
    "[network]\nrecord-dir = rec\n" + isdnsim::test::doorNetwork("tone 440");

class DaemonCallTest : public ::testing::Test {
  public:
    void start(const char* network = kCallNetwork) {
        sim = std::make_unique<isdnsim::test::SimProcess>(network);
        daemon->RegisterClientWindow(window.handle());
        ASSERT_EQ(daemon->Start(false, 0, nullptr), kDaemonStarted);
        loop.processMessages();
        window.seen.clear();
    }
    void TearDown() override {
        if (daemon->Active()) {
            daemon->Stop();
        }
    }
    // The lines of the simulator's status that begin with `kind`.
    std::vector<std::string> simStatus(const std::string& kind) {
        std::vector<std::string> out;
        for (const auto& line : sim->command("status")) {
            if (line.rfind(kind, 0) == 0) {
                out.push_back(line);
            }
        }
        return out;
    }
    // The simulator's call lines ("call ID out ... state=...").
    std::vector<std::string> calls() { return simStatus("call "); }
    bool simCallWith(const std::string& part) {
        for (const auto& call : calls()) {
            if (call.find(part) != std::string::npos) {
                return true;
            }
        }
        return false;
    }
    std::uint32_t busyLine() { return busyCallLine(daemon->Engine()); }
    bool lineReaches(std::uint32_t line, std::uint8_t state) {
        return pumpUntil(
            loop, [&] { return daemon->Engine().GetLineState(line) == state; }, 10000);
    }
    // Dials `number` by command and waits until the call is connected.
    std::uint32_t connectedCall(const std::string& number) {
        TDaemonCommandOptions dial;
        dial.NumberGiven = 1;
        dial.Number = number;
        daemon->ExecuteCommand(dial);
        EXPECT_TRUE(pumpUntil(
            loop, [&] { return busyLine() != 0; }, 10000));
        const std::uint32_t line = busyLine();
        EXPECT_NE(line, 0u);
        EXPECT_TRUE(lineReaches(line, kLineConnected));
        return line;
    }
    // Hangs up every line by command and waits until all are idle.
    void hangUpAllLines() {
        TDaemonCommandOptions command;
        command.SwitchH = 1;
        daemon->ExecuteCommand(command);
        ASSERT_TRUE(pumpUntil(
            loop, [&] { return busyLine() == 0; }, 10000));
    }
    // The one entry the journal's file holds (after a stop); null when it holds none or more.
    const TJISDNCallLogData* onlySavedEntry() {
        saved_ = std::make_unique<TJISDNCallLogTable>();
        saved_->LoadFromFile(daemon->JournalFile);
        EXPECT_EQ(saved_->RecordCount(), 1u);
        return saved_->RecordCount() == 1
                   ? &static_cast<const TJISDNCallLogData&>(saved_->GetRecord(0))
                   : nullptr;
    }
    void execute(std::uint8_t TDaemonCommandOptions::*flag,
                 std::uint8_t TDaemonCommandOptions::*second) {
        TDaemonCommandOptions command;
        command.*flag = 1;
        command.*second = 1;
        daemon->ExecuteCommand(command);
        loop.processMessages();
    }

    // The one answering-machine profile: every day, it answers after a second with a short
    // announcement and beep and records at most two seconds. The caller posts it.
    TJVoiceBoxData& answeringProfile(const std::string& name) {
        auto& table = daemon->VoiceBoxTable();
        table.Clear();
        auto& profile = static_cast<TJVoiceBoxData&>(*table.Append());
        daemon->SetVoiceBoxDefaults(profile);
        profile.Name = name;
        profile.WeekDays.fill(1);
        profile.DelayUntilAccept = 1;
        profile.MaxRecordTime = 2;
        profile.AnnouncementFile = home.folder.write("ansage.wav", waveFile(sine(600, 1600, 6000)));
        profile.BeepFile = home.folder.write("signal.wav", waveFile(sine(1000, 800, 6000)));
        profile.BeforeHangUpAnnouncementFile = profile.BeepFile;
        return profile;
    }

    DaemonHome home;
    platform::MessageLoop loop;
    std::unique_ptr<isdnsim::test::SimProcess> sim;
    // The steady clock, moved on where a test needs a call to have lasted.
    ::korvane::testing::SkippingClock clock;
    std::unique_ptr<TISDNDmnKV20> daemon =
        std::make_unique<TISDNDmnKV20>(nullptr, TISDNDaemon::Environment{&loop, &clock, nullptr});
    RecordingWindow window{loop};

  private:
    std::unique_ptr<TJISDNCallLogTable> saved_;
};

// A controller that stands for the audio equipment `device` (none, berkom, eicon, billion),
// a party that rings without answering (202), parties that answer and sound a 440 Hz tone,
// and the caller "door" who sounds one once answered.
inline std::string deviceNetwork(const char* device) {
    return std::string(R"(
[controller 1]
channels = 2
msn = 5551 5552
options = internal dtmf
device = )") +
           device + R"(

[party 202]
script = alert; wait 100000

[party *]
script = answer; tone 440

[caller door]
from = 5550100
to = 5551
script = tone 440
)";
}

// The daemon's calls with the virtual sound card: its speaker writes into a file of the
// test, its microphone says `source` (silence when empty). The process chooses its sound
// system once; each test chooses it again, so that its virtual speaker is this test's file
// and not that of the test before it.
class VirtualCardCallTest : public DaemonCallTest {
  public:
    explicit VirtualCardCallTest(const std::string& source = {}) {
        environment.set("KORVANE_SOUND_SINK", speaker);
        if (source.empty()) {
            environment.unset("KORVANE_SOUND_SOURCE");
        } else {
            environment.set("KORVANE_SOUND_SOURCE", source);
        }
        ChooseSoundSystem("");
    }
    ~VirtualCardCallTest() override {
        environment.unset("KORVANE_SOUND_SINK");
        environment.unset("KORVANE_SOUND_SOURCE");
        ChooseSoundSystem("");
    }
    std::string speaker = (home.folder.path() / "speaker.raw").string();
    testing::ScopedEnvironment environment;
};

}  // namespace korvane::test
