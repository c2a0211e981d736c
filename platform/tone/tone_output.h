#pragma once
// The PC-speaker stand-in: something that can sound one square-wave tone at a time.
// Backends: evdev/ (the kernel's SND_TONE event of the PC speaker) and null/ (logs tones).

#include <memory>
#include <string>

namespace korvane::platform::tone {

class ToneOutput {
  public:
    virtual ~ToneOutput() = default;

    // "evdev", "null".
    virtual std::string name() const = 0;
    // Sounds frequencyHz until toneOff or the next toneOn.
    virtual void toneOn(unsigned frequencyHz) = 0;
    virtual void toneOff() = 0;
};

struct ToneOutputChoice {
    std::unique_ptr<ToneOutput> output;
    // What was chosen and why, for the trace.
    std::string note;
};

// The PC speaker through evdev when a device with SND_TONE can be opened for writing, else
// the null output. KORVANE_TONE=null forces the null output, KORVANE_TONE=/dev/input/eventN
// names the device.
ToneOutputChoice chooseToneOutput();

}  // namespace korvane::platform::tone
