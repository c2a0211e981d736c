/*
 * Starting and stopping a tone share one path that stores a time-stamped event, then reports it as
 * text. Frequency 0 means silence, so toneOn(0) is logged as "tone off".
 */
#include "platform/tone/null/null_tone.h"

namespace korvane::platform::tone {

NullToneOutput::NullToneOutput(std::function<uint64_t()> now,
                               std::function<void(const std::string&)> logLine)
    : now_(std::move(now)), logLine_(std::move(logLine)) {}

void NullToneOutput::toneOn(unsigned frequencyHz) {
    record(frequencyHz);
}

void NullToneOutput::toneOff() {
    record(0);
}

void NullToneOutput::record(unsigned frequencyHz) {
    {
        // now_ runs under this lock, so it must not call events(); logLine_ runs after the
        // release.
        std::lock_guard lock(mutex_);
        events_.push_back({frequencyHz, now_ ? now_() : 0});
    }
    if (logLine_) {
        logLine_(frequencyHz == 0 ? std::string("tone off")
                                  : "tone " + std::to_string(frequencyHz) + " Hz on");
    }
}

std::vector<NullToneOutput::Event> NullToneOutput::events() const {
    std::lock_guard lock(mutex_);
    return events_;
}

}  // namespace korvane::platform::tone
