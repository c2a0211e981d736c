// A CAPI object of the layer under test against a simulator whose folder holds the caller's
// speech as "speech.wav", for the tests that check audio files with sox and python3.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "capi/capi_instance.h"
#include "platform/msg/message_loop.h"
#include "tests/capi/audio_checks.h"
#include "tests/capi/engine_fixture.h"
#include "tests/tools/isdnsim/sim_process.h"

namespace korvane::test {

template <typename Phone>
class SpeechSimFixture : public ::testing::Test {
  protected:
    // Starts the simulator with `network` (fast_ chooses its B-channel pace) and registers.
    void startWith(const char* network) {
        if (!haveTool("sox") || !haveTool("python3")) {
            GTEST_SKIP() << "sox and python3 check the files: install them (scripts/install-deps)";
        }
        sim_ = std::make_unique<isdnsim::test::SimProcess>(
            network, fast_,
            std::vector<std::pair<std::string, std::string>>{{"speech.wav", fileBytes(kSpeech)}});
        beforeRegister();
        ASSERT_TRUE(phone.Register(2, 7, 2048)) << phone.ErrorCode();
    }
    // What must be set before the engine's threads start (its trace handler).
    virtual void beforeRegister() {}
    void TearDown() override {
        phone.Release();
        sim_.reset();
    }
    void pumpUntil(const std::function<bool()>& ready, const std::string& what,
                   int boundMs = 30000) {
        ASSERT_TRUE(eventually(
            [&] {
                loop.waitAndProcess(10);
                return ready();
            },
            boundMs))
            << what;
    }
    std::string file(const std::string& name) const { return sim_->folder() + "/" + name; }

    platform::MessageLoop loop;
    bool fast_ = true;
    std::unique_ptr<isdnsim::test::SimProcess> sim_;
    TCapiInstance<Phone> phone;
};

}  // namespace korvane::test
