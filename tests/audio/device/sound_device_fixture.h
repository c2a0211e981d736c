#pragma once
// A message loop on the test's thread and virtual sound devices on a manual clock: one
// playback device that keeps what it plays, one recording device that delivers the bytes
// 0, 1, 2, ...

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/msg/message_loop.h"
#include "platform/sound/virtual/virtual_backend.h"

namespace korvane::testing {

class SoundDeviceFixture : public ::testing::Test {
  protected:
    SoundDeviceFixture() {
        platform::sound::VirtualWaveConfig config;
        config.clock = deviceClock;
        config.playback.push_back({"Test speaker", speaker, nullptr});
        config.capture.push_back(
            {"Test microphone", nullptr, std::make_shared<platform::sound::CounterSource>()});
        backend = std::make_shared<platform::sound::VirtualWaveBackend>(std::move(config));
    }

    // Moves the devices' time on and handles what they handed back.
    void advance(std::chrono::microseconds step) {
        deviceClock->advance(step);
        loop.processMessages();
    }

    // Collects a component's trace lines.
    template <typename Component>
    void collectTrace(Component& component) {
        component.OnTrace = [this](TComponent*, const std::string& text) {
            traces.push_back(text);
        };
    }

    platform::MessageLoop loop;
    std::shared_ptr<platform::sound::VirtualClock> deviceClock =
        std::make_shared<platform::sound::VirtualClock>(platform::sound::VirtualPacing::Manual);
    std::shared_ptr<platform::sound::MemorySink> speaker =
        std::make_shared<platform::sound::MemorySink>();
    std::shared_ptr<platform::sound::VirtualWaveBackend> backend;
    std::vector<std::string> traces;
};

}  // namespace korvane::testing
