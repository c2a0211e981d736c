#pragma once
// A tone output without sound: it keeps a log of what it was asked to play and passes each
// line to an optional log function (the trace).

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/tone/tone_output.h"

namespace korvane::platform::tone {

class NullToneOutput : public ToneOutput {
  public:
    struct Event {
        unsigned frequencyHz;  // 0: tone off
        uint64_t atMs;
    };

    // now gives the time stamp of each event (0 without it); logLine receives a line such
    // as "tone 932 Hz on" for each event.
    explicit NullToneOutput(std::function<uint64_t()> now = {},
                            std::function<void(const std::string&)> logLine = {});

    std::string name() const override { return "null"; }
    void toneOn(unsigned frequencyHz) override;
    void toneOff() override;

    std::vector<Event> events() const;

  private:
    void record(unsigned frequencyHz);

    std::function<uint64_t()> now_;
    std::function<void(const std::string&)> logLine_;
    mutable std::mutex mutex_;
    std::vector<Event> events_;
};

}  // namespace korvane::platform::tone
