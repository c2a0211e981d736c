#pragma once
// The PC speaker through the kernel's input layer: an event device that accepts EV_SND /
// SND_TONE (the pcspkr driver's "PC Speaker").

#include <string>

#include "platform/tone/tone_output.h"

namespace korvane::platform::tone {

class EvdevToneOutput : public ToneOutput {
  public:
    // Opens path for writing; throws std::runtime_error naming the device and what to do
    // when it cannot be opened or does not sound tones.
    explicit EvdevToneOutput(const std::string& path);
    ~EvdevToneOutput() override;

    std::string name() const override { return "evdev"; }
    void toneOn(unsigned frequencyHz) override;
    void toneOff() override;

    // The first /dev/input/event* that offers SND_TONE, or an empty text.
    static std::string findSpeaker();

  private:
    void send(int value);

    int fd_ = -1;
};

}  // namespace korvane::platform::tone
