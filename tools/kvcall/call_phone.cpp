/*
 * Follows one call through the engine's callbacks, prints what they report and moves voice between
 * the call and files. DoCanAcceptCall sets activeLine for an incoming call; the line must be known
 * when the call connects, or no recording starts. The connected state starts the playback clock
 * and the recorder. From then on PumpAudio sends the file bytes that are due and copies them to
 * side 1 of the recording, while RecordingSink writes the received bytes to side 2. Disconnection
 * or the destructor closes the recording.
 */
#include "tools/kvcall/call_phone.h"

#include <cstdio>
#include <iostream>

#include "capi/info_texts.h"
#include "foundation/text.h"
#include "platform/msg/message_loop.h"

namespace kvcall {

using namespace korvane;

namespace {
constexpr int kBytesPerMs = 8;  // 8000 A-law bytes a second
}

std::string terminalText(const std::string& cp1252) {
    return cp1252ToUtf8(cp1252);
}

CallPhone::CallPhone() = default;

CallPhone::~CallPhone() {
    finishRecording();
}

void CallPhone::SetPlayFile(const std::string& path) {
    playPath_ = path;
    play_ = std::make_unique<TWaveAsAlawStream>(path);  // fails early on a bad file
    // playDone_ starts out true, so PlayFinished() also holds when no file was ever set.
    playDone_ = false;
}

// Only notes the settings; the file is opened in startAudio, once the call connects.
void CallPhone::SetRecordFile(const std::string& path, std::uint8_t mode, bool mp3) {
    recordPath_ = path;
    recordMode_ = mode;
    recordMp3_ = mp3;
}

void CallPhone::DoTrace(const std::string& text) {
    if (verbose) {
        std::cerr << terminalText(text) << "\n";
    }
}

void CallPhone::DoSyncStateChange(TCapiLine& line, std::uint8_t state) {
    TCapiBasic::DoSyncStateChange(line, state);
    // While activeLine is 0, call lines of any number get through; once it is set, only that line
    // does.
    if (line.LineType != kLineCall || (activeLine != 0 && line.LineNumber != activeLine)) {
        return;
    }
    if (state == kLineIdle && !ended && activeLine == 0) {
        return;  // lines coming up at registration
    }
    // The engine may report the same state again; it is printed once.
    if (state != lastPrintedState_) {
        std::printf("line %u: state %u %s\n", line.LineNumber, state,
                    terminalText(GetLineStateText(line.LineNumber)).c_str());
        lastPrintedState_ = state;
    }
    // wasConnected stays true, so a second report of the connected state does not restart the
    // playback clock.
    if (state == kLineConnected && !wasConnected) {
        wasConnected = true;
        startAudio(steadyClock().nowMs());
    }
    if (state == kLineDisconnected) {
        endReason = line.GetReason(kReasonDisconnect);
        std::printf("line %u: ended, reason 0x%04x %s\n", line.LineNumber, endReason,
                    terminalText(GetInfoText(static_cast<std::uint16_t>(endReason))).c_str());
        ended = true;
        // Closes the recording now rather than in the destructor, so the file is complete as soon
        // as the call is over.
        finishRecording();
    }
    std::fflush(stdout);
}

void CallPhone::DoCanAcceptCall(TCapiLine& line, bool& accept) {
    accept = acceptMsn.empty() || line.CalledNumber.Digits == acceptMsn;
    // Nothing in this class sets activeLine back to 0, so further calls are refused until the
    // owner clears it, even after this one has ended.
    if (accept && activeLine == 0) {
        activeLine = line.LineNumber;
        offered = true;
        std::printf(
            "line %u: incoming call from %s to %s\n", line.LineNumber,
            line.CallingNumber.Digits.empty() ? "(unknown)" : line.CallingNumber.Digits.c_str(),
            line.CalledNumber.Digits.c_str());
        std::fflush(stdout);
    } else if (accept) {
        accept = false;  // one call at a time
    }
}

void CallPhone::DoDisplay(TCapiLine& line, const std::string& text) {
    std::printf("line %u: display \"%s\"\n", line.LineNumber, terminalText(text).c_str());
}

void CallPhone::DoCharging(TCapiLine& line, std::uint8_t kind, std::uint32_t value) {
    std::printf("line %u: charges %u %s\n", line.LineNumber, value,
                kind == 0 ? "units" : "currency units");
}

void CallPhone::DoDateTime(TCapiLine& line, const TCapiLineDateTime& t) {
    std::printf("line %u: network time %04d-%02d-%02d %02d:%02d\n", line.LineNumber, t.Year,
                t.Month, t.Day, t.Hour, t.Minute);
}

void CallPhone::DoCause(TCapiLine& line, std::uint16_t cause, std::uint8_t causeClass,
                        std::uint8_t causeValue, std::uint8_t location,
                        std::uint8_t codingStandard) {
    TCapiBasic::DoCause(line, cause, causeClass, causeValue, location, codingStandard);
    std::printf("line %u: cause %u %s\n", line.LineNumber, causeValue,
                terminalText(GetInfoText(cause)).c_str());
}

void CallPhone::startAudio(std::uint64_t nowMs) {
    if (play_) {
        playStartMs_ = nowMs;
    }
    // The !record_ test keeps a running recording from being opened a second time.
    if (!recordPath_.empty() && !record_ && activeLine != 0) {
        try {
            record_ = std::make_unique<TAlawMixStream>(recordPath_, recordMp3_, recordMode_);
        } catch (const std::exception& error) {
            std::fprintf(stderr, "kvcall: cannot record to \"%s\": %s\n", recordPath_.c_str(),
                         error.what());
            // A failed recording does not end the call; the empty path keeps startAudio from
            // trying again.
            recordPath_.clear();
            return;
        }
        // The sink holds a reference to *record_, so the recorder must exist first and outlive it.
        recordSink_ = std::make_unique<RecordingSink>(*record_);
        recordLine_ = activeLine;
        GetLine(recordLine_).AddBChannelSink(*recordSink_);
    }
}

void CallPhone::RecordingSink::BChannelReceived(TCapiLine&, std::span<const std::uint8_t> data) {
    recorder_.WriteSide(2, data.data(), static_cast<int>(data.size()));
}

void CallPhone::finishRecording() {
    // The line must let go of the sink before the sink is destroyed, or it would deliver data to a
    // dead object. The sink in turn goes before the recorder it refers to.
    if (recordSink_ && IsValidLine(recordLine_)) {
        GetLine(recordLine_).RemoveBChannelSink(*recordSink_);
    }
    recordSink_.reset();
    // Both pointers are empty afterwards, so the destructor's call does nothing when the
    // disconnection already finished the recording.
    if (record_) {
        if (!record_->Close()) {
            std::fprintf(stderr, "kvcall: the recording \"%s\" could not be written completely\n",
                         recordPath_.c_str());
        }
        record_.reset();
    }
}

// nowMs must come from steadyClock(), as playStartMs_ does, since their difference decides how
// much is sent.
void CallPhone::PumpAudio(std::uint64_t nowMs) {
    if (!playStartMs_ || playDone_ || activeLine == 0 ||
        GetLineState(activeLine) != kLineConnected) {
        return;
    }
    // Send what is due by now, so that the far end hears the file at its own pace.
    const std::uint64_t due = (nowMs - *playStartMs_) * kBytesPerMs;
    // 100 ms after the start 800 bytes are due; with 640 sent, this call sends up to 160 more.
    // After a late call the loop catches up.
    while (bytesSent_ < due) {
        if (pending_.empty()) {
            std::vector<std::uint8_t> chunk(1024);
            int done = 0;
            play_->Read(chunk.data(), static_cast<int>(chunk.size()), done);
            // Nothing more to read ends the playback for good.
            if (done <= 0) {
                playDone_ = true;
                return;
            }
            chunk.resize(static_cast<std::size_t>(done));
            pending_ = std::move(chunk);
        }
        // Never goes past what is due, even when pending_ holds a larger chunk.
        const std::size_t want =
            std::min<std::size_t>(pending_.size(), static_cast<std::size_t>(due - bytesSent_));
        std::size_t written = 0;
        Write(activeLine, pending_.data(), want, written);
        if (written == 0) {
            return;  // all send blocks are in flight; the rest goes next time
        }
        if (record_) {
            // What this side says, as the recording's side 1.
            record_->WriteSide(1, pending_.data(), static_cast<int>(written));
        }
        // Only what the line took is recorded, removed and counted. The rest stays at the front of
        // pending_, so the next call goes on with the same byte and none is recorded twice.
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(written));
        bytesSent_ += written;
    }
}

void CallPhone::DoDataReceived(TCapiLine& line, const std::uint8_t* data, std::size_t length) {
    // The base class gets the data too; here they are only counted.
    TCapiBasic::DoDataReceived(line, data, length);
    bytesReceived_ += length;
}

}  // namespace kvcall
