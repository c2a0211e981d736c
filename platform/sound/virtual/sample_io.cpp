/*
 * Stores or drops played bytes and generates or replays recorded ones for the virtual devices.
 * Sinks that keep data lock around each write. Sources are entered through SampleSource::read,
 * which holds the lock while the derived produce fills the buffer and moves its position on. That
 * position lasts from call to call, so devices sharing a source each get the next stretch of it,
 * not the same bytes.
 */
#include "platform/sound/virtual/sample_io.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <numbers>
#include <stdexcept>

#include "platform/base/atomic_file.h"
#include "platform/base/regular_file.h"

namespace korvane::platform::sound {
namespace {

// An hour of CD-quality stereo: more is no sound file for a test device.
constexpr std::size_t kMaxInputFileBytes = std::size_t{1} << 30;

}  // namespace

void MemorySink::write(const uint8_t* data, size_t size) {
    std::lock_guard lock(mutex_);
    bytes_.insert(bytes_.end(), data, data + size);
}

std::vector<uint8_t> MemorySink::contents() const {
    // The copy is made under the lock, so the caller can examine it while playing goes on.
    std::lock_guard lock(mutex_);
    return bytes_;
}

void MemorySink::clear() {
    std::lock_guard lock(mutex_);
    bytes_.clear();
}

FileSink::FileSink(const std::string& path) : path_(path) {
    file_ = std::fopen(path.c_str(), "wb");
    if (file_ == nullptr) {
        throw std::runtime_error("cannot create the sound output file \"" + path +
                                 "\": " + std::strerror(errno) +
                                 " (choose a writable path for the virtual sound device)");
    }
}

FileSink::~FileSink() {
    if (file_ != nullptr) {
        std::fclose(file_);
    }
}

void FileSink::write(const uint8_t* data, size_t size) {
    std::lock_guard lock(mutex_);
    if (std::fwrite(data, 1, size, file_) == size) {
        // Flushed after each write, so that the file can be read while the device is still open.
        std::fflush(file_);
    }
}

void SampleSource::read(uint8_t* data, size_t size, const WaveFormat& format) {
    std::lock_guard lock(mutex_);
    // The lock covers the whole call, so a derived produce can change its position without a lock
    // of its own.
    produce(data, size, format);
}

void SilenceSource::produce(uint8_t* data, size_t size, const WaveFormat& format) {
    std::memset(data, format.bitsPerSample == 8 ? 0x80 : 0x00, size);
}

void ToneSource::produce(uint8_t* data, size_t size, const WaveFormat& format) {
    const size_t frameBytes = format.blockAlign;
    // A rate of 0 would divide by zero below, and a frame size of 0 would keep the loop from
    // advancing.
    if ((format.bitsPerSample != 8 && format.bitsPerSample != 16) || frameBytes == 0 ||
        format.samplesPerSec == 0) {
        std::memset(data, format.bitsPerSample == 8 ? 0x80 : 0x00, size);
        return;
    }
    const double step = 2.0 * std::numbers::pi * frequencyHz_ / format.samplesPerSec;
    // frame_ goes on from the last call, so the sine has no jump between two buffers. Bytes after
    // the last whole frame are left untouched.
    for (size_t offset = 0; offset + frameBytes <= size; offset += frameBytes, ++frame_) {
        const double value = 0.5 * std::sin(step * static_cast<double>(frame_));
        for (uint16_t channel = 0; channel < format.channels; ++channel) {
            if (format.bitsPerSample == 8) {
                // 8-bit samples are unsigned around 128: the peak of 0.5 gives 63.5, rounded to
                // 64, so values run from 64 to 192.
                data[offset + channel] = static_cast<uint8_t>(128 + std::lround(value * 127));
            } else {
                // The peak gives 16384, stored low byte first as 0x00 0x40. Going through uint16_t
                // makes the split work for negative samples too: -16384 becomes 0xC000.
                const auto sample = static_cast<int16_t>(std::lround(value * 32767));
                const auto bits = static_cast<uint16_t>(sample);
                data[offset + 2 * channel] = static_cast<uint8_t>(bits & 0xFF);
                data[offset + 2 * channel + 1] = static_cast<uint8_t>(bits >> 8);
            }
        }
    }
}

void CounterSource::produce(uint8_t* data, size_t size, const WaveFormat&) {
    for (size_t i = 0; i < size; ++i) {
        // The 8-bit counter wraps from 255 to 0 by itself.
        data[i] = next_++;
    }
}

FileSource::FileSource(const std::string& path) {
    if (const IoResult read = readWholeFile(path, kMaxInputFileBytes, bytes_); !read.ok()) {
        // A FIFO or a device is named as such; other failures by the system's words.
        const bool special = read.error == kNotRegularFile || read.error == EISDIR;
        throw std::runtime_error("cannot read the sound input file \"" + path + "\": " +
                                 (special ? read.detail : std::string(std::strerror(read.error))) +
                                 " (name a readable raw PCM file for the virtual sound device)");
    }
    // produce indexes bytes_ and takes a remainder by its size, so it needs at least one byte.
    if (bytes_.empty()) {
        throw std::runtime_error("the sound input file \"" + path +
                                 "\" is empty (name a raw PCM file with data)");
    }
}

void FileSource::produce(uint8_t* data, size_t size, const WaveFormat&) {
    for (size_t i = 0; i < size; ++i) {
        // With 5 bytes, position_ 3 and size 4, this gives bytes 3, 4, 0 and 1 and leaves
        // position_ at 2. The format is not looked at: the file's bytes go out as they are.
        data[i] = bytes_[position_];
        position_ = (position_ + 1) % bytes_.size();
    }
}

}  // namespace korvane::platform::sound
