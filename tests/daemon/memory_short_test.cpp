// The telephone on a machine that runs short of threads: a call whose sound card gets no
// thread goes on without sound, says why, and ends, as the telephone does.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "daemon/sound_handler.h"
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
};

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
    EXPECT_GE(errorsSaying("no thread"), 1u);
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
