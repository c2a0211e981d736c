#pragma once
// TAlawMixStream: records a call from the A-law bytes of its two directions, one side as
// a mono file or both sides as a stereo file (left side 1, right side 2) kept in step by
// two voice byte queues.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/data_queue.h"
#include "audio/recorder/wav_mp3_select_stream.h"

namespace korvane {

class TAlawMixStream {
  public:
    // Modes: 0 nothing is recorded, 1 side 1 alone, 2 side 2 alone, 3 both sides in stereo.
    static constexpr std::uint8_t kModeNone = 0;
    static constexpr std::uint8_t kModeSide1 = 1;
    static constexpr std::uint8_t kModeSide2 = 2;
    static constexpr std::uint8_t kModeStereo = 3;
    // The queue size of stereo recording: 2.5 s of A-law per side.
    static constexpr int kStereoQueueCapacity = 20000;

    // Keeps the three and opens the file; throws what Open throws.
    TAlawMixStream(const std::string& fileName, bool useMp3, std::uint8_t mode);
    // Closes.
    ~TAlawMixStream();
    TAlawMixStream(const TAlawMixStream&) = delete;
    TAlawMixStream& operator=(const TAlawMixStream&) = delete;

    // Creates the file (8 kHz 16-bit PCM, mono for modes 1 and 2, stereo for mode 3) and
    // the queues. Nothing when already open or when the requested mode is 0. Throws
    // EFOpenError when the file cannot be created; nothing stays open then.
    void Open();
    void SetMode(std::uint8_t mode);

    // Feeds count A-law bytes of a side (1 or 2; anything else is ignored).
    void WriteSide(int side, const std::uint8_t* data, int count);

    // Writes what is still queued (the shorter side padded with silence), finishes the file
    // and frees the queues. False when something could not be written.
    bool Close();

    bool IsOpen() const { return isOpen_; }
    // The errno of the first write the file refused (ENOSPC: its disk is full), also after
    // Close; 0 while everything went in. The file then holds what was written up to the
    // failure, and its header says so.
    int WriteError() const { return target_ ? target_->WriteError() : writeError_; }
    // Sample frames the file has taken so far (one A-law byte of each recorded side each),
    // the padding of a silent side included; what is still queued is not.
    std::uint64_t FramesWritten() const { return framesWritten_; }
    std::uint8_t Mode() const { return mode_; }
    // The file written by the last Open ("" before): it may end in ".wav" where MP3 was
    // asked for and could not be written.
    const std::string& FileName() const { return writtenFileName_; }

  private:
    void writeMono(const std::uint8_t* data, int count);
    void writeStereoPairs();
    void flushSide(int side);
    void padWithSilence(TDataQueue& queue, int count);
    TDataQueue& queue(int side) { return side == 1 ? *queue1_ : *queue2_; }

    std::unique_ptr<TWavMP3SelectStream> target_;
    std::unique_ptr<TDataQueue> queue1_;
    std::unique_ptr<TDataQueue> queue2_;
    std::uint8_t mode_ = kModeNone;
    bool isOpen_ = false;
    std::uint64_t framesWritten_ = 0;
    int writeError_ = 0;  // of the file, once it is closed
    bool useMp3_;
    std::string fileName_;
    std::string writtenFileName_;
    std::uint8_t requestedMode_;
    std::vector<std::int16_t> pcm_;
    std::vector<std::uint8_t> silence_;
};

}  // namespace korvane
