// The headless telephone of kvcall: the call-control layer with a voice path from a WAV
// file into the call and from the call into a WAV file, and a line of text for everything
// the network reports.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "audio/file/wave_as_alaw_stream.h"
#include "audio/recorder/alaw_mix_stream.h"
#include "capi/b_channel_sink.h"
#include "capi/basic.h"

namespace kvcall {

class CallPhone : public korvane::TCapiBasic {
  public:
    CallPhone();
    ~CallPhone() override;

    // Plays this file into the call once it is connected (8 kHz A-law in real time).
    void SetPlayFile(const std::string& path);
    // Records the call as a 16-bit 8 kHz file: `mode` is the recorder's (1 what this side
    // sends, 2 what the far end sends, 3 both as stereo), MP3 when `mp3` and the encoder
    // can be loaded, else WAV.
    void SetRecordFile(const std::string& path, std::uint8_t mode, bool mp3);
    // Accept only calls to this number (empty: any).
    std::string acceptMsn;

    // Sends what the play file has due by now; call every few milliseconds.
    void PumpAudio(std::uint64_t nowMs);
    bool PlayFinished() const { return playDone_; }
    std::uint64_t BytesSent() const { return bytesSent_; }
    std::uint64_t BytesReceived() const { return bytesReceived_; }
    // The line that carries the call (0 before one is known).
    std::uint32_t activeLine = 0;
    // True once a call reached the connected state.
    bool wasConnected = false;
    // The reason the last call ended with (0 while none ended).
    std::uint32_t endReason = 0;
    bool ended = false;
    bool offered = false;  // an incoming call waits on activeLine

    void DoSyncStateChange(korvane::TCapiLine& line, std::uint8_t state) override;
    void DoCanAcceptCall(korvane::TCapiLine& line, bool& accept) override;
    void DoDisplay(korvane::TCapiLine& line, const std::string& text) override;
    void DoCharging(korvane::TCapiLine& line, std::uint8_t kind, std::uint32_t value) override;
    void DoDateTime(korvane::TCapiLine& line, const korvane::TCapiLineDateTime& time) override;
    void DoCause(korvane::TCapiLine& line, std::uint16_t cause, std::uint8_t causeClass,
                 std::uint8_t causeValue, std::uint8_t location,
                 std::uint8_t codingStandard) override;
    void DoDataReceived(korvane::TCapiLine& line, const std::uint8_t* data,
                        std::size_t length) override;
    // Engine trace lines go to standard error only with --verbose.
    void DoTrace(const std::string& text) override;
    bool TraceWanted() const override { return verbose; }
    bool verbose = false;

  private:
    // The far end's voice into the call recorder, as its side 2.
    class RecordingSink final : public korvane::TBChannelSink {
      public:
        explicit RecordingSink(korvane::TAlawMixStream& recorder) : recorder_(recorder) {}
        void BChannelReceived(korvane::TCapiLine& line,
                              std::span<const std::uint8_t> data) override;

      private:
        korvane::TAlawMixStream& recorder_;
    };

    void startAudio(std::uint64_t nowMs);
    void finishRecording();

    std::string playPath_;
    std::string recordPath_;
    std::uint8_t recordMode_ = korvane::TAlawMixStream::kModeSide2;
    bool recordMp3_ = false;
    std::unique_ptr<korvane::TWaveAsAlawStream> play_;
    std::unique_ptr<korvane::TAlawMixStream> record_;
    std::unique_ptr<RecordingSink> recordSink_;
    std::uint32_t recordLine_ = 0;
    std::vector<std::uint8_t> pending_;  // read from the file, not yet taken by the line
    std::optional<std::uint64_t> playStartMs_;
    std::uint64_t bytesSent_ = 0;
    std::uint64_t bytesReceived_ = 0;
    int lastPrintedState_ = -1;
    bool playDone_ = true;
};

// UTF-8 text of a Windows-1252 engine text, for the terminal.
std::string terminalText(const std::string& cp1252);

}  // namespace kvcall
