#pragma once
// What a remote party sends on the B channel: silence, a file, a tone, DTMF digits or the
// echo of what it hears. Sources produce B-channel bytes on demand.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "tools/isdnsim/frame.h"

namespace isdnsim {

class AudioSource {
  public:
    virtual ~AudioSource() = default;
    // Appends at most `max` bytes to `out` and returns how many; fewer than asked means the
    // source has nothing more right now.
    virtual std::size_t read(Bytes& out, std::size_t max) = 0;
    // True once the source will never give more bytes.
    virtual bool finished() const = 0;
    // A source without end (silence, a looped file, an endless tone) is paced in real time
    // even in fast mode; finite sources go as fast as the receiver takes them there.
    virtual bool endless() const { return false; }
};

class BytesSource : public AudioSource {
  public:
    BytesSource(Bytes bytes, bool loop) : bytes_(std::move(bytes)), loop_(loop) {}
    std::size_t read(Bytes& out, std::size_t max) override;
    bool finished() const override { return !loop_ && pos_ >= bytes_.size(); }
    bool endless() const override { return loop_ && !bytes_.empty(); }

  private:
    Bytes bytes_;
    bool loop_;
    std::size_t pos_ = 0;
};

// Silence for a number of bytes, or for ever when the count is 0.
class SilenceSource : public AudioSource {
  public:
    explicit SilenceSource(std::size_t bytes = 0) : left_(bytes), endless_(bytes == 0) {}
    std::size_t read(Bytes& out, std::size_t max) override;
    bool finished() const override { return !endless_ && left_ == 0; }
    bool endless() const override { return endless_; }

  private:
    std::size_t left_;
    bool endless_;
};

// The echo of what the party hears: bytes arrive with feed() and leave with read().
class EchoSource : public AudioSource {
  public:
    void feed(const std::uint8_t* data, std::size_t size);
    std::size_t read(Bytes& out, std::size_t max) override;
    bool finished() const override { return false; }

  private:
    std::deque<std::uint8_t> queue_;
};

// A sine tone of `hz` for `ms` milliseconds (0: endless).
std::unique_ptr<AudioSource> makeTone(double hz, unsigned ms);
// DTMF digits as in-band tones: `toneMs` of each digit's pair, then `gapMs` of silence.
// Throws std::invalid_argument for a character that is no DTMF digit.
Bytes dtmfTones(const std::string& digits, unsigned toneMs, unsigned gapMs);
bool isDtmfDigit(char c);

}  // namespace isdnsim
