/*
 * Plays a sound file into a connected call as A-law and records the call's two sides, keeping one
 * state entry per line, indexed by line number. StartSendFile opens the stream, and FlushSendQueue
 * then tops up the line's queue from it until file and queue are both empty. RecordData takes side
 * 1 from Write and FlushSendQueue and side 2 from DoDataReceived. SyncTimerTick applies the
 * recording limit and the delayed hang-up, and a disconnect ends both activities. Starting opens a
 * wait slot that StopSendFile or closeRecorder finishes, so a stream or recorder must not be
 * dropped around them.
 */
#include "capi/answering_machine.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <vector>

#include "audio/file/file_open_error.h"
#include "capi/receive_threads.h"
#include "foundation/format.h"
#include "foundation/user_error.h"
#include "platform/base/regular_file.h"

namespace korvane {

TCapiAB::TCapiAB(TComponent* owner, Clock& clock) : TCapiCF(owner, clock) {}

// The streams close their files as they go; no hook runs this late.
TCapiAB::~TCapiAB() = default;

TCapiAB::TPlayRecordState& TCapiAB::state(const TCapiLine& line) {
    // The bounds-checked at() throws std::out_of_range for a line number beyond the table, so
    // callers need a line that is known to fit.
    return lines_.at(line.LineNumber);
}

// The const queries take any number from outside, so a number past the table gives nullptr here
// instead of an exception. Entry 0 does exist, which is why IsSendingFile and IsRecording also ask
// IsValidLine.
const TCapiAB::TPlayRecordState* TCapiAB::stateOf(std::uint32_t line) const {
    return line < lines_.size() ? &lines_[line] : nullptr;
}

TCapiLine* TCapiAB::beginOnConnectedLine(std::uint32_t n, const char* context) {
    TCapiLine* line = BeginOperation(n, context);
    if (line != nullptr && line->State != kLineConnected) {
        SetErrorCode(kCapiStatusInvalidState);
        return nullptr;
    }
    return line;
}

void TCapiAB::SetTimerFast() {
    if (TimerThread() != nullptr) {
        TimerThread()->SetMode(TCapiTimerThread::kModeFast);
    }
}

// --- hooks --------------------------------------------------------------------------------------

void TCapiAB::GetAutoRecordSettings(TCapiLine&, bool& record, std::string& fileName,
                                    int& limitSeconds) {
    // All three outputs are set, so without an override AutoStartRecording records nothing and
    // still returns true.
    record = false;
    fileName.clear();
    limitSeconds = 0;
}

// Asked once at the start of each recording and handed to the recorder's constructor, so a changed
// answer takes effect only with the next recording.
std::uint8_t TCapiAB::GetRecordingMode(TCapiLine&) {
    return TAlawMixStream::kModeStereo;
}

// Percentages from 0 to 99 come from UpdateSendFileProgress. The value 100 comes from StopSendFile
// when it drops a stream, even one that was cut short, so 100 means ended and not necessarily
// played.
void TCapiAB::DoSendFileProgress(TCapiLine&, std::uint8_t) {}

// --- playing a file -----------------------------------------------------------------------------

void TCapiAB::StopSendFile(TCapiLine& line) {
    TPlayRecordState& s = state(line);
    if (s.SendStream) {
        DoSendFileProgress(line, 100);
        s.SendStream.reset();
        s.SendProgress = -1;
    }
    // A send that did not run to its end (the caller hung up, another file took its
    // place) is reported as failed, so that a waiting script does not take it as played.
    FinishWaitSlot(line, fnWriteFile, sendCutShort_);
    // Whatever is still queued goes too, so a cancelled file falls silent early and its tail
    // cannot run into the next one. This happens even when no file was being sent.
    line.SendQueue().Clear();
}

// StopSendFile is a virtual hook without a parameter for the outcome, so the outcome travels in
// sendCutShort_. The old value is put back afterwards, which leaves a direct call of StopSendFile
// reporting success.
void TCapiAB::endSendFile(TCapiLine& line, bool failed) {
    const bool saved = sendCutShort_;
    sendCutShort_ = failed;
    StopSendFile(line);
    sendCutShort_ = saved;
}

bool TCapiAB::StartSendFile(std::uint32_t n, const std::string& fileName, std::uint32_t tag) {
    TCapiLine* line = beginOnConnectedLine(n, "AB.StartSendFile");
    if (line == nullptr || QueryMode) {
        // In query mode the answer is only whether the line would accept the operation; no file is
        // opened and nothing changes.
        return line != nullptr;
    }
    // The file is opened first: a file that cannot be read ends the operation at once
    // instead of leaving a wait that nothing would finish.
    std::unique_ptr<TWaveAsAlawStream> stream;
    try {
        stream = std::make_unique<TWaveAsAlawStream>(fileName);
    } catch (const std::exception& e) {
        SendFileErrorText = formatText("Error in SendFile \"%s\": %s", fileName.c_str(), e.what());
        SendFileError = std::current_exception();
        SendFileName = fileName;
        SetErrorCode(kCapiStatusFileNotFound);
        return false;
    }
    // The running send is ended only after the new file has opened, so a bad file name leaves it
    // playing. It must end before OpenWaitSlot below, because ending it finishes the same slot and
    // clears the queue, which would otherwise hit the new send.
    if (state(*line).SendStream) {
        endSendFile(*line, true);
    }
    OpenWaitSlot(*line, fnWriteFile, tag);
    TDataQueue& queue = line->SendQueue();
    // A queue of capacity 0 has not been sized yet; without this, refillSendQueue would find no
    // room and the file would never advance.
    if (queue.Capacity() == 0) {
        queue.SetCapacity(TDataQueue::kDefaultCapacity);
        queue.SetMaxUnreadData(TDataQueue::kDefaultCapacity);
    }
    TPlayRecordState& s = state(*line);
    s.SendStream = std::move(stream);
    // No percentage equals -1, so the UpdateSendFileProgress call below reports a first value,
    // even 0.
    s.SendProgress = -1;
    SetTimerFast();
    UpdateSendFileProgress(*line);
    return ErrorCode() == 0;
}

bool TCapiAB::SendFile(std::uint32_t n, const std::string& fileName) {
    // The file is checked before StartSendFile looks at the connection, and in query mode too, so
    // a missing file is reported with its own status either way.
    if (BeginOperation(n, "AB.SendFile") == nullptr || !CheckFileToSend(fileName)) {
        return false;
    }
    return StartSendFile(n, fileName, 0);
}

bool TCapiAB::CheckFileToSend(const std::string& fileName) {
    struct stat info {};
    SendFileName = fileName;
    if (fileName.empty() || ::stat(fileName.c_str(), &info) != 0) {
        // For an empty name stat is not called and errno would be stale, so ENOENT stands in. The
        // value is saved before formatText can disturb errno.
        const int error = fileName.empty() ? ENOENT : errno;
        SendFileErrorText =
            formatText("Error in SendFile \"%s\": File not found", fileName.c_str());
        SendFileError = std::make_exception_ptr(EFileStepError(
            platform::IoResult(error, SendFileErrorText, platform::IoStep::Open, fileName)));
        SetErrorCode(kCapiStatusFileNotFound);
        return false;
    }
    // stat follows symbolic links, so a link to a regular file passes, while a folder, pipe or
    // device is refused here.
    if (!S_ISREG(info.st_mode)) {
        // There is something, but nothing to play: say what stands there.
        SendFileErrorText =
            formatText("Error in SendFile \"%s\": it is %s, not a sound file", fileName.c_str(),
                       platform::fileKindText(info.st_mode).c_str());
        SendFileError = std::make_exception_ptr(EFileStepError(platform::IoResult(
            platform::kNotRegularFile, SendFileErrorText, platform::IoStep::NotRegular, fileName)));
        SetErrorCode(kCapiStatusFileNotFound);
        return false;
    }
    return true;
}

bool TCapiAB::IsSendingFile(std::uint32_t n) const {
    const TPlayRecordState* s = stateOf(n);
    return IsValidLine(n) && s != nullptr && s->SendStream != nullptr;
}

bool TCapiAB::CancelSendFile(std::uint32_t n) {
    if (!IsSendingFile(n)) {
        return false;
    }
    // In query mode the result true means that there is a send to cancel; it keeps running.
    if (!QueryMode) {
        endSendFile(GetLine(n), true);
    }
    return true;
}

void TCapiAB::UpdateSendFileProgress(TCapiLine& line) {
    TPlayRecordState& s = state(line);
    if (!s.SendStream) {
        return;
    }
    const double total = s.SendStream->AlawLength();
    // Unsent audio sits in three places: the file, the queue and the blocks in use. Each block
    // counts as full, so the remainder may be overestimated. With a total of 80000, 40000 in the
    // file, 8000 queued and two blocks of 2048, 52096 are left and the progress is 35 percent.
    const double left = static_cast<double>(s.SendStream->AlawRemaining()) +
                        line.SendQueue().UnreadCount() +
                        static_cast<double>(line.CountBlocksInUse()) * MaxBDataLen();
    int percent = 0;
    if (total > 0) {
        // The lower bound catches a short file whose full-sized block estimate exceeds its total
        // and gives a negative value. The upper bound keeps 100 for StopSendFile.
        percent = std::clamp(static_cast<int>(std::lround((total - left) / total * 100)), 0, 99);
    }
    if (percent != s.SendProgress) {
        s.SendProgress = percent;
        DoSendFileProgress(line, static_cast<std::uint8_t>(percent));
    }
}

void TCapiAB::refillSendQueue(TCapiLine& line) {
    TPlayRecordState& s = state(line);
    TDataQueue& queue = line.SendQueue();
    // Limits one read to the free part of the queue and to MaxUnreadData: with a capacity of 8000
    // and 6000 unread, at most 2000 bytes are read. A full queue gives 0 and skips the read.
    const int room = std::min(queue.Capacity() - queue.UnreadCount(), queue.MaxUnreadData());
    if (room > 0) {
        std::vector<std::uint8_t> buffer(static_cast<std::size_t>(room));
        int done = 0;
        s.SendStream->Read(buffer.data(), room, done);
        if (done > 0) {
            QueueSendData(line.LineNumber, buffer.data(), static_cast<std::size_t>(done));
        }
    }
    UpdateSendFileProgress(line);
    SetTimerFast();
    // Reaching the end of the file is not enough, since the bytes just queued have yet to be
    // flushed and endSendFile clears the queue. The end is therefore normally seen on a later
    // flush, once the queue has drained.
    if (s.SendStream->Eof() && queue.UnreadCount() == 0) {
        endSendFile(line, false);
        if (s.HangUpAfterSend) {
            // Only a send that ran out arms the hang-up; one that is cancelled or replaced does
            // not. SyncTimerTick carries it out.
            s.HangUpTime = clock().nowMs() + kHangUpAfterSendMs;
        }
    }
}

bool TCapiAB::FlushSendQueue(std::uint32_t n) {
    if (!IsValidLine(n)) {
        return false;
    }
    TCapiLine& line = GetLine(n);
    // Refilling comes before the base flush, so that audio just read from the file can go out, and
    // be recorded, in the same call.
    if (line.LineType == kLineCall && state(line).SendStream) {
        refillSendQueue(line);
    }
    if (!IsRecording(n)) {
        return TCapiCF::FlushSendQueue(n);
    }
    // What the flush takes from the queue is what this side says: it goes to the recording.
    TDataQueue& queue = line.SendQueue();
    std::vector<std::uint8_t> queued;
    if (queue.UnreadCount() > 0) {
        // The bytes are copied because the base flush consumes them from the queue, and how many
        // it takes is known only afterwards.
        queued.assign(queue.ReadPointer(), queue.ReadPointer() + queue.UnreadCount());
    }
    const bool sent = TCapiCF::FlushSendQueue(n);
    // The drop in the unread count is what was taken: 2048 before and 1024 after means the first
    // 1024 copied bytes are recorded. The min keeps the unsigned subtraction from wrapping if the
    // queue holds more afterwards than before.
    const std::size_t taken =
        queued.size() - static_cast<std::size_t>(std::min<int>(queue.UnreadCount(), queued.size()));
    if (taken > 0) {
        RecordData(n, 1, taken, queued.data());
    }
    return sent;
}

// --- recording ----------------------------------------------------------------------------------

bool TCapiAB::StartRecording(std::uint32_t n, const std::string& fileName, std::uint32_t tag,
                             int limitSeconds) {
    TCapiLine* line = beginOnConnectedLine(n, "AB.StartRecording");
    if (line == nullptr || QueryMode) {
        return line != nullptr;
    }
    // The old recording is closed before the new file is opened, so a failed start leaves the line
    // with no recording at all. It also finishes the old wait slot before a new one is opened
    // below.
    StopRecording(n);
    // The result at the end is read from ErrorCode(), so a status left by StopRecording must not
    // count against the new recording.
    SetErrorCode(0);
    const std::uint8_t mode = GetRecordingMode(*line);
    std::unique_ptr<TAlawMixStream> recorder;
    TRecordingFailure failure;
    try {
        recorder = std::make_unique<TAlawMixStream>(fileName, UseMp3, mode);
    } catch (const EFOpenError& e) {
        failure.ErrorNumber = e.SystemError();
        failure.Detail = e.what();
    } catch (const std::exception& e) {
        failure.Detail = e.what();
    }
    if (!recorder) {
        // No call goes on into a recording that writes nowhere: the call goes on unrecorded,
        // and the user learns why.
        RecordErrorText = formatText("Error in StartRecording \"%s\": %s", fileName.c_str(),
                                     failure.Detail.c_str());
        failure.FileName = fileName;
        DoRecordingFailed(*line, failure);
        SetErrorCode(kCapiStatusRecorderFailed);
        return false;
    }
    TPlayRecordState& s = state(*line);
    s.Recorder = std::move(recorder);
    s.RecordingStart = clock().nowMs();
    s.RecordingLimit = limitSeconds;
    s.RecordedBytes = 0;
    OpenWaitSlot(*line, fnTapeDataStart, tag);
    return ErrorCode() == 0;
}

bool TCapiAB::AutoStartRecording(std::uint32_t n) {
    SetErrorCode(0);
    if (IsRecording(n)) {
        return true;
    }
    if (!IsValidLine(n)) {
        SetErrorCode(kCapiStatusInvalidLine);
        return false;
    }
    // The settings hook is not called in query mode, so the answer is true whether or not the call
    // would be recorded.
    if (QueryMode) {
        return true;
    }
    bool record = false;
    std::string fileName;
    int limit = 0;
    GetAutoRecordSettings(GetLine(n), record, fileName, limit);
    if (record) {
        return StartRecording(n, fileName, 0, limit);
    }
    return true;
}

void TCapiAB::closeRecorder(TCapiLine& line) {
    TPlayRecordState& s = state(line);
    if (!s.Recorder) {
        return;
    }
    // Close comes before the name, error and frame count are read, so that they describe the
    // finished file, and all are copied before the reset destroys the recorder. The failure
    // details are filled in each time but used only when Close reports false.
    const bool written = s.Recorder->Close();
    TRecordingFailure failure;
    failure.Started = true;
    failure.FileName = s.Recorder->FileName();
    failure.ErrorNumber = s.Recorder->WriteError();
    failure.Detail = failure.ErrorNumber != 0 ? SysErrorText(failure.ErrorNumber)
                                              : std::string("the file could not be finished");
    s.RecordedBytes = s.Recorder->FramesWritten();
    s.Recorder.reset();
    // The recording has ended either way, and its file keeps what it took: a waiting script
    // goes on (to its closing announcement and the hang-up) instead of waiting for a
    // recording that no longer runs.
    FinishWaitSlot(line, fnTapeDataStart, false);
    if (!written) {
        // Reported last, when the recorder is gone and the wait slot finished, so a handler
        // already sees IsRecording as false.
        DoRecordingFailed(line, failure);
    }
}

bool TCapiAB::StopRecording(std::uint32_t n) {
    TCapiLine* line = BeginOperation(n, "AB.StopRecording");
    if (line == nullptr) {
        return false;
    }
    if (!QueryMode) {
        closeRecorder(*line);
    }
    return ErrorCode() == 0;
}

// Side 1 is what this end sends and side 2 what the other end says. Without a recorder the data is
// dropped, so callers need not check first.
void TCapiAB::RecordData(std::uint32_t n, int side, std::size_t length, const std::uint8_t* data) {
    if (!IsValidLine(n) || length == 0 || data == nullptr) {
        return;
    }
    TPlayRecordState& s = lines_.at(n);
    if (!s.Recorder) {
        return;
    }
    s.Recorder->WriteSide(side, data, static_cast<int>(length));
    if (s.Recorder->WriteError() != 0) {
        // The disk is full (or failed): the recording ends now, with a true header, and is
        // reported once; the call goes on.
        closeRecorder(GetLine(n));
    }
}

void TCapiAB::DoRecordingFailed(TCapiLine& line, const TRecordingFailure& failure) {
    Trace(formatText("[#%u] recording \"%s\" %s: %s", line.LineNumber, failure.FileName.c_str(),
                     failure.Started ? "stopped" : "could not start", failure.Detail.c_str()));
}

bool TCapiAB::IsRecording(std::uint32_t n) const {
    const TPlayRecordState* s = stateOf(n);
    return IsValidLine(n) && s != nullptr && s->Recorder != nullptr;
}

std::string TCapiAB::RecordingFileName(std::uint32_t n) const {
    const TPlayRecordState* s = stateOf(n);
    return s != nullptr && s->Recorder ? s->Recorder->FileName() : std::string();
}

std::uint64_t TCapiAB::RecordedBytes(std::uint32_t n) const {
    const TPlayRecordState* s = stateOf(n);
    if (s == nullptr) {
        return 0;
    }
    // What the file took, not what was offered: a side the mode leaves out, or audio
    // still queued for its other side, is not in the file.
    return s->Recorder ? s->Recorder->FramesWritten() : s->RecordedBytes;
}

void TCapiAB::SetHangUpAfterSend(std::uint32_t n, bool value) {
    if (IsValidLine(n)) {
        lines_.at(n).HangUpAfterSend = value;
    }
}

// --- overrides ----------------------------------------------------------------------------------

void TCapiAB::SyncTimerTick() {
    // Both deadlines below are tested only on a tick, so they take effect at the first tick at or
    // after their time, not exactly on it.
    TCapiCF::SyncTimerTick();
    const Millis now = clock().nowMs();
    for (std::uint32_t n = 1; n <= LineCount(); ++n) {
        TPlayRecordState& s = lines_.at(n);
        // Whole seconds are compared: with a limit of 60 and a start at 1000 ms, 60999 ms still
        // gives 59 and 61000 ms stops the recording. A limit below 1 never stops it.
        if (s.Recorder && s.RecordingLimit >= 1 &&
            (now - s.RecordingStart) / 1000 >= static_cast<Millis>(s.RecordingLimit)) {
            StopRecording(n);
        }
        if (s.HangUpAfterSend && s.HangUpTime != 0 && now >= s.HangUpTime) {
            // Cleared before HangUp so that later ticks do not hang up the line again. Clearing
            // HangUpAfterSend before the deadline holds the hang-up back.
            s.HangUpTime = 0;
            HangUp(n, 0);
        }
    }
}

// Both texts are kept once for the whole object and not per line, so they describe the latest
// failure on any line.
void TCapiAB::GetErrorText(std::int32_t code, std::string& text) {
    if (code == kCapiStatusFileNotFound) {
        text = SendFileErrorText;
    } else if (code == kCapiStatusRecorderFailed) {
        text = RecordErrorText;
    } else {
        TCapiCF::GetErrorText(code, text);
    }
}

void TCapiAB::DoSyncStateChange(TCapiLine& line, std::uint8_t newState) {
    TCapiCF::DoSyncStateChange(line, newState);
    // state() would throw for a number outside the table, so such a line gets only the base
    // class's handling.
    if (line.LineNumber >= lines_.size()) {
        return;
    }
    if (newState == kLineDisconnected) {
        closeRecorder(line);
        TPlayRecordState& s = state(line);
        s.HangUpTime = 0;
        s.HangUpAfterSend = false;
        // The send counts as failed only if a stream was still open. Without one the call still
        // clears the queue and finishes the slot as not failed. The hang-up fields are reset above
        // so that they cannot act on the line's next call.
        endSendFile(line, s.SendStream != nullptr);
    } else if (newState == kLineConnected) {
        AutoStartRecording(line.LineNumber);
    }
}

void TCapiAB::DoDataReceived(TCapiLine& line, const std::uint8_t* data, std::size_t length) {
    TCapiCF::DoDataReceived(line, data, length);
    if (length >= 1) {
        RecordData(line.LineNumber, 2, length, data);
    }
}

bool TCapiAB::Write(std::uint32_t n, const std::uint8_t* data, std::size_t length,
                    std::size_t& written) {
    const bool ok = TCapiCF::Write(n, data, length, written);
    // Only the bytes the base class reports as written are recorded, even when it returns false
    // after a partial write.
    if (written > 0) {
        RecordData(n, 1, written, data);
    }
    return ok;
}

}  // namespace korvane
