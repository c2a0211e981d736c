#pragma once
// Where the virtual devices put played audio (sinks) and where they take recorded audio
// from (sources).

#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/sound/wave_format.h"

namespace korvane::platform::sound {

class SampleSink {
  public:
    virtual ~SampleSink() = default;
    virtual void write(const uint8_t* data, size_t size) = 0;
};

// Drops what it is given.
class DiscardSink : public SampleSink {
  public:
    void write(const uint8_t*, size_t) override {}
};

// Keeps everything played, for tests.
class MemorySink : public SampleSink {
  public:
    void write(const uint8_t* data, size_t size) override;
    std::vector<uint8_t> contents() const;
    void clear();

  private:
    mutable std::mutex mutex_;
    std::vector<uint8_t> bytes_;
};

// Writes raw PCM to a file, which it creates or empties.
class FileSink : public SampleSink {
  public:
    // Throws std::runtime_error naming the file when it cannot be created.
    explicit FileSink(const std::string& path);
    ~FileSink() override;
    void write(const uint8_t* data, size_t size) override;

  private:
    std::mutex mutex_;
    std::FILE* file_ = nullptr;
    std::string path_;
};

// A source may feed several open devices at once; read() serialises them.
class SampleSource {
  public:
    virtual ~SampleSource() = default;
    // Fills size bytes (a whole number of frames of format).
    void read(uint8_t* data, size_t size, const WaveFormat& format);

  protected:
    virtual void produce(uint8_t* data, size_t size, const WaveFormat& format) = 0;

  private:
    std::mutex mutex_;
};

// Digital silence of the format (0x80 for 8-bit, 0 otherwise).
class SilenceSource : public SampleSource {
  protected:
    void produce(uint8_t* data, size_t size, const WaveFormat& format) override;
};

// A sine tone at half of full scale on every channel (8 or 16 bits; silence otherwise).
class ToneSource : public SampleSource {
  public:
    explicit ToneSource(double frequencyHz) : frequencyHz_(frequencyHz) {}

  protected:
    void produce(uint8_t* data, size_t size, const WaveFormat& format) override;

  private:
    double frequencyHz_;
    uint64_t frame_ = 0;
};

// The bytes 0, 1, 2, ... 255, 0, 1, ..., so that tests can see order and losses.
class CounterSource : public SampleSource {
  protected:
    void produce(uint8_t* data, size_t size, const WaveFormat& format) override;

  private:
    uint8_t next_ = 0;
};

// Raw PCM from a file, started again from its beginning at its end. Throws
// std::runtime_error naming the file when it cannot be read or is empty.
class FileSource : public SampleSource {
  public:
    explicit FileSource(const std::string& path);

  protected:
    void produce(uint8_t* data, size_t size, const WaveFormat& format) override;

  private:
    std::vector<uint8_t> bytes_;
    size_t position_ = 0;
};

}  // namespace korvane::platform::sound
