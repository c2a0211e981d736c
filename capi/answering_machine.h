// TCapiAB: plays a wave file into the B channel of a connected call through the line's
// send queue, and records the B-channel audio of a call, one side or both, into a WAV or
// MP3 file. A file being sent finishes wait slot 21, a recording wait slot 22: that is how
// the answering-machine script learns that an announcement has been played or a recording
// has stopped.
//
// Hooks this layer adds, in order: GetAutoRecordSettings, GetRecordingMode,
// DoSendFileProgress, StopSendFile, StartSendFile, SendFile, StartRecording,
// AutoStartRecording, StopRecording, RecordData; and DoRecordingFailed, which tells the
// user why a recording could not start or stopped early.
#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>

#include "audio/file/wave_as_alaw_stream.h"
#include "audio/recorder/alaw_mix_stream.h"
#include "capi/call_forwarding.h"

namespace korvane {

// Status codes of the play and record operations (beside 10 and 11 of call control).
enum CapiABStatus : std::int32_t {
    kCapiStatusFileNotFound = 101,
    kCapiStatusRecorderFailed = 102,
};

// Why a recording could not start, or stopped before its call ended.
struct TRecordingFailure {
    // False: the file could not be made, nothing was recorded. True: the file stopped taking
    // the call's sound (its disk is full); it keeps what it took, and its header says so.
    bool Started = false;
    std::string FileName;  // as the file system names it
    int ErrorNumber = 0;   // the errno of the call that failed; 0 when none failed
    std::string Detail;    // the file layer's own words, for the trace
};

class TCapiAB : public TCapiCF {
  public:
    // How long after a file has run out a line set to hang up after sending is hung up.
    static constexpr Millis kHangUpAfterSendMs = 3000;

    explicit TCapiAB(TComponent* owner = nullptr, Clock& clock = steadyClock());

    // --- hooks of this layer, in slot order ---
    virtual void GetAutoRecordSettings(TCapiLine& line, bool& record, std::string& fileName,
                                       int& limitSeconds);
    virtual std::uint8_t GetRecordingMode(TCapiLine& line);
    virtual void DoSendFileProgress(TCapiLine& line, std::uint8_t percent);
    virtual void StopSendFile(TCapiLine& line);
    virtual bool StartSendFile(std::uint32_t line, const std::string& fileName, std::uint32_t tag);
    virtual bool SendFile(std::uint32_t line, const std::string& fileName);
    virtual bool StartRecording(std::uint32_t line, const std::string& fileName, std::uint32_t tag,
                                int limitSeconds);
    virtual bool AutoStartRecording(std::uint32_t line);
    virtual bool StopRecording(std::uint32_t line);
    virtual void RecordData(std::uint32_t line, int side, std::size_t length,
                            const std::uint8_t* data);
    // Traces the failure; the daemon tells the user. The call goes on either way.
    virtual void DoRecordingFailed(TCapiLine& line, const TRecordingFailure& failure);

    // --- overrides ---
    void SyncTimerTick() override;
    void GetErrorText(std::int32_t code, std::string& text) override;
    void DoSyncStateChange(TCapiLine& line, std::uint8_t state) override;
    void DoDataReceived(TCapiLine& line, const std::uint8_t* data, std::size_t length) override;
    bool Write(std::uint32_t line, const std::uint8_t* data, std::size_t length,
               std::size_t& written) override;
    bool FlushSendQueue(std::uint32_t line) override;

    // --- operations ---
    bool IsSendingFile(std::uint32_t line) const;
    bool CancelSendFile(std::uint32_t line);
    bool IsRecording(std::uint32_t line) const;
    void UpdateSendFileProgress(TCapiLine& line);
    // The line is hung up once the file being sent has run out (set before SendFile).
    void SetHangUpAfterSend(std::uint32_t line, bool value);
    // The file the line's recording writes ("" when none): it may end in ".wav" where MP3
    // was asked for and could not be written.
    std::string RecordingFileName(std::uint32_t line) const;
    // The sample frames (A-law bytes of each recorded side) that the file of the line's
    // current or last recording has taken.
    std::uint64_t RecordedBytes(std::uint32_t line) const;

    bool UseMp3 = false;
    std::string SendFileErrorText;  // in English, for the trace
    // Why the last file could not be sent, for a message in the user's language: an
    // EFileStepError or what opening the file as sound threw.
    std::exception_ptr SendFileError;
    std::string SendFileName;  // the file it names
    std::string RecordErrorText;

  protected:
    ~TCapiAB() override;
    // False (status 101, SendFileErrorText set) unless the file to send exists.
    bool CheckFileToSend(const std::string& fileName);
    void SetTimerFast();

  private:
    // What this layer keeps of one line.
    struct TPlayRecordState {
        std::unique_ptr<TWaveAsAlawStream> SendStream;
        int SendProgress = -1;
        bool HangUpAfterSend = false;
        Millis HangUpTime = 0;  // 0: none
        std::unique_ptr<TAlawMixStream> Recorder;
        int RecordingLimit = 0;  // seconds; below 1: no limit
        Millis RecordingStart = 0;
        std::uint64_t RecordedBytes = 0;
    };
    TPlayRecordState& state(const TCapiLine& line);
    // The frame of an operation on a call: nullptr (status 10 or 11 set) unless the line
    // is valid and connected.
    TCapiLine* beginOnConnectedLine(std::uint32_t line, const char* context);
    const TPlayRecordState* stateOf(std::uint32_t line) const;
    // Ends the line's send; failed tells the waiting script that the file was cut short.
    void endSendFile(TCapiLine& line, bool failed);
    void refillSendQueue(TCapiLine& line);
    void closeRecorder(TCapiLine& line);

    std::array<TPlayRecordState, kMaxLines + 1> lines_;
    // Set while a send is being ended as cut short, read by StopSendFile.
    bool sendCutShort_ = false;
};

}  // namespace korvane
