// The telephone on a machine that runs short of memory or of threads: a journal that memory
// could not hold at the start stays whole (the calls after it neither replace it nor go into a
// new file), and a call whose sound card gets no thread goes on without sound, says why, and
// ends, as the telephone does.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "daemon/sound_handler.h"
#include "foundation/records/call_log_records.h"
#include "foundation/records/record_arena.h"
#include "platform/base/thread_start.h"
#include "tests/daemon/daemon_call_fixture.h"
#include "tests/support/step_watchdog.h"

namespace korvane::test {
namespace {

using namespace std::chrono_literals;

class MemoryShortTest : public VirtualCardCallTest {
  protected:
    // The daemon's errors so far whose text holds `part`.
    std::size_t errorsSaying(const std::string& part) {
        loop.processMessages();
        const auto errors = window.of(WM_DAEMON_ERROR);
        return static_cast<std::size_t>(std::count_if(errors.begin(), errors.end(), [&](auto& e) {
            return e.text2.find(part) != std::string::npos;
        }));
    }
    std::string saidErrors() {
        std::string said;
        for (const auto& error : window.of(WM_DAEMON_ERROR)) {
            said += error.text2 + "\n";
        }
        return said;
    }
    // A call to `number` that is connected and then hung up; waits until it is journaled.
    void callAndHangUp(const std::string& number) {
        const std::size_t journaled = daemon->CallLog().RecordCount();
        connectedCall(number);
        hangUpAllLines();
        ASSERT_TRUE(pumpUntil(
            loop, [&] { return daemon->CallLog().RecordCount() > journaled; }, 10000))
            << "the call to " << number << " was not journaled";
    }
};

// A journal of earlier calls that memory could not hold at the start is no damaged journal:
// it stays where it is, whole, the user is told why, and the calls of this run neither replace
// it nor go into a new file (the first call says it is not saved); the next start, with memory
// enough, reads every call it held.
TEST_F(MemoryShortTest, AJournalMemoryCouldNotHoldStaysWholeAndTheCallsAfterItDoNotReplaceIt) {
    TJISDNCallLogTable earlier;
    double time = 46000.25;
    for (int i = 0; i < 500; ++i) {
        earlier.AddCall({0, 1, 0, 0, "5551"}, {0, 1, 0, 0, "0301234"}, time += 0.01, {}, 0x3490,
                        "Anna", "", 1, i, i, 0, "", false);
    }
    std::filesystem::create_directories(home.dataFolder());
    const std::string journal = (home.dataFolder() / "journal.dat").string();
    earlier.SaveToFile(journal);
    const std::string bytes = testing::TempFolder::read(journal);
    const auto keptWhole = [&] {
        const std::string now = testing::TempFolder::read(journal);
        EXPECT_TRUE(now == bytes) << "\"journal.dat\" holds " << now.size() << " bytes instead of "
                                  << bytes.size();
    };

    sim = std::make_unique<isdnsim::test::SimProcess>(kCallNetwork);
    daemon->RegisterClientWindow(window.handle());
    {
        const TRecordArena::MemoryRefusal noMemory;
        ASSERT_EQ(daemon->Start(false, 0, nullptr), kDaemonStarted);
    }
    EXPECT_EQ(errorsSaying(journal + "\" konnte nicht gelesen werden: zu wenig Arbeitsspeicher"),
              1u);
    EXPECT_EQ(errorsSaying(".bad"), 0u);
    EXPECT_EQ(daemon->CallLog().RecordCount(), 0u);

    callAndHangUp("200");
    callAndHangUp("300");
    EXPECT_EQ(daemon->CallLog().RecordCount(), 2u);  // shown for this run
    EXPECT_EQ(errorsSaying("\"" + journal + "\" wird nicht gespeichert"), 1u);
    keptWhole();
    daemon->Stop();
    EXPECT_FALSE(daemon->SavedEverything());
    keptWhole();
    EXPECT_FALSE(std::filesystem::exists(journal + ".bad"));

    daemon =
        std::make_unique<TISDNDmnKV20>(nullptr, TISDNDaemon::Environment{&loop, &clock, nullptr});
    start();
    EXPECT_EQ(daemon->CallLog().RecordCount(), 500u);
}

// A call whose sound card gets no thread (the system has no memory left for its stack, or no
// room for another thread) goes on without sound: the open fails with a message that says why,
// the network keeps the call, the hang-up ends it and the telephone stops (an open that waited
// for the thread that never ran would hold the program for good, past SIGTERM).
TEST_F(MemoryShortTest, ACallWhoseSoundCardGetsNoThreadGoesOnWithoutSoundAndEnds) {
    start();
    {
        const testing::StepWatchdog watchdog("connecting a call whose sound card gets no thread",
                                             120s);
        const platform::ThreadStartRefusal noThreads;
        connectedCall("200");
        loop.processMessages();
    }
    EXPECT_FALSE(daemon->SoundHandler()->CardOpen());
    EXPECT_GE(errorsSaying("ein Thread"), 1u) << saidErrors();
    EXPECT_TRUE(simCallWith(" state=active"));
    {
        const testing::StepWatchdog watchdog("hanging up and stopping", 120s);
        hangUpAllLines();
        daemon->Stop();
    }
    EXPECT_FALSE(daemon->Active());
}

}  // namespace
}  // namespace korvane::test
