/*
 * Decides what the PC's sound card carries for three sound lines and keeps the card open or closed
 * to match. Line events and direct calls set a line's state to nothing, live or tone;
 * UpdateRouting then looks at the active line alone and closes the card or opens it in the format
 * needed. From there Poll feeds the tone file, services the PC speaker and empties the two voice
 * queues. SetLive, ClearLive and StopTone leave the card as it is, so a caller has to follow them
 * with UpdateRouting. A sound error blocks the card until a reset event.
 */
#include "daemon/sound_handler.h"

#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "audio/codec/alaw.h"
#include "capi/coding/q931.h"
#include "capi/eicon_diva_intf.h"
#include "daemon/daemon_engine.h"
#include "daemon/professional_options.h"
#include "foundation/format.h"
#include "foundation/text.h"

namespace korvane {

namespace {

// A call ended with these reasons plays the busy tone.
constexpr std::uint32_t kBusyReasons[] = {0x3421, 0x34A1};
// Line events.
constexpr std::uint8_t kEventReset = 0;
constexpr std::uint8_t kEventEnded = 1;
constexpr std::uint8_t kEventSetup = 2;
constexpr std::uint8_t kEventConnected = 5;
constexpr std::uint8_t kEventDisconnectingB = 7;
constexpr std::uint8_t kEventHeld = 14;
constexpr std::uint8_t kEventConference = 22;
constexpr std::uint8_t kEventConferenceEnded = 23;

// Serves both as the tone file's read buffer and as the card's block size for tones. Ten blocks
// make 81920 bytes, about 5.1 s at 8000 Hz, 16 bit, mono, so a late poll does not leave a gap in
// the tone.
constexpr int kToneIoBuffer = 8192;
constexpr int kToneBuffers = 10;
// The nice value while the card is open: voice must not wait for other work.
constexpr int kHighPriority = -10;

// Places of the Berkom values in the options' device volumes.
constexpr std::size_t kBerkomSpeakerVolume = 0;
constexpr std::size_t kBerkomAfeMode = 1;
constexpr std::size_t kBerkomRingerVolume = 2;
// ... and of the Billion values.
constexpr std::size_t kBillionSpeakerVolume = 3;
constexpr std::size_t kBillionMicrophoneVolume = 4;

constexpr WaveFormatEx kTelephonyFormat = PcmWaveFormat(8000, 16, 1);

// The voice queues: A-law for the line (5 s), PCM for the card (5 s).
constexpr int kRecordQueueBytes = 40000;
// The card's side needs twice the bytes for the same time: A-law takes 1 byte a sample (40000 /
// 8000 = 5 s), 16-bit PCM takes 2 (80000 / 16000 = 5 s).
constexpr int kPlayQueueBytes = 80000;
constexpr Millis kPeriodicResetMs = 10000;

std::unique_ptr<TDataQueue> voiceQueue(TComponent* owner, int bytes) {
    auto queue = std::make_unique<TDataQueue>(owner);
    queue->SetCapacity(bytes);
    queue->SetMaxUnreadData(bytes);
    return queue;
}

// The starting value of waveParameters_, in force until SetWaveParameters replaces it. At 16000
// bytes a second a block of 320 bytes is 160 samples, and 8 blocks come to 160 ms.
TWaveDeviceSettings liveSettings() {
    TWaveDeviceSettings s;
    s.Player = {-1, 8, 320};  // 20 ms blocks
    s.Recorder = {-1, 8, 320};
    return s;
}

}  // namespace

TKVSoundHandler::TKVSoundHandler(TComponent* owner, TDaemonCapi& engine, Clock& clock)
    : TComponentEx(owner),
      engine_(engine),
      clock_(clock),
      beeper_(std::make_unique<TbtBeeper>(this, nullptr, clock)),
      wave_(this, clock),
      waveParameters_(liveSettings()),
      mixer_(this, clock),
      recordQueue_(voiceQueue(this, kRecordQueueBytes)),
      playQueue_(voiceQueue(this, kPlayQueueBytes)) {
    // Both queues hand out data only from Poll and only while DirectMode is off; in direct mode
    // these two callbacks have nothing to deliver.
    recordQueue_->OnDataAvailable = [this](TDataQueue*, const std::uint8_t* data, int count,
                                           int& used) { SendQueuedToLine(data, count, used); };
    playQueue_->OnDataAvailable = [this](TDataQueue*, const std::uint8_t* data, int count,
                                         int& used) { PlayQueuedToCard(data, count, used); };
    wave_.OnDataRecorded = [this](const std::uint8_t* data, int size) { DataRecorded(data, size); };
    wave_.OnError = [this](TComponent* sender, std::int32_t code) { DoError(sender, code); };
    mixer_.OnError = [this](TComponent* sender, std::int32_t code) { DoError(sender, code); };
    mixer_.OnMixerControlChange = [this](int) {
        if (OnMixerChange) {
            OnMixerChange();
        }
    };
    mixer_.OnMixerLineChange = [this](std::intptr_t, std::uint32_t) {
        if (OnMixerChange) {
            OnMixerChange();
        }
    };
}

// Unbinding takes this object off each line's list of B-channel sinks, so the engine has to
// outlive the handler. The callbacks go before the devices are closed, so that nothing a closing
// device still delivers reaches an object being torn down.
TKVSoundHandler::~TKVSoundHandler() {
    for (std::uint32_t line = 1; line <= kSoundLines; ++line) {
        BindLine(line, 0);
    }
    wave_.OnDataRecorded = nullptr;
    wave_.Close();
    mixer_.OnMixerControlChange = nullptr;
    mixer_.OnMixerLineChange = nullptr;
    mixer_.Close();
    RestorePriority();
}

// Does nothing unless UpdateRouting raised the priority earlier, so it may be called at any time
// and repeatedly. The flag falls before the system call: a failure is traced once and not tried
// again.
void TKVSoundHandler::RestorePriority() {
    if (!highPriority_) {
        return;
    }
    highPriority_ = false;
    if (::setpriority(PRIO_PROCESS, 0, normalPriority_) != 0) {
        Trace(formatText("setpriority: %s", std::strerror(errno)));
    }
}

// Both numbers are checked before anything changes, so a refused call leaves the old binding in
// force. Binding the same CAPI line again removes the sink and adds it back. The sound line's
// state, tone and speaker ring are not touched; a caller that wants silence has to stop them.
bool TKVSoundHandler::BindLine(std::uint32_t line, std::uint32_t capiLine) {
    if (!ValidLine(line) || (capiLine != 0 && !engine_.IsValidLine(capiLine))) {
        return false;
    }
    Line& record = lines_[line];
    if (record.CapiLine != 0 && engine_.IsValidLine(record.CapiLine)) {
        engine_.GetLine(record.CapiLine).RemoveBChannelSink(*this);
    }
    record.CapiLine = capiLine;
    if (capiLine != 0) {
        engine_.GetLine(capiLine).AddBChannelSink(*this);
    }
    return true;
}

std::uint32_t TKVSoundHandler::CapiLineOf(std::uint32_t line) const {
    return ValidLine(line) ? lines_[line].CapiLine : 0;
}

std::uint8_t TKVSoundHandler::LineState(std::uint32_t line) const {
    return ValidLine(line) ? lines_[line].State : kSoundNothing;
}

std::uint8_t TKVSoundHandler::ToneMode(std::uint32_t line) const {
    return ValidLine(line) && lines_[line].ToneRecord ? lines_[line].ToneRecord->Mode : 0;
}

TKVSoundHandler::Line* TKVSoundHandler::ActiveRecord() {
    return ValidLine(activeLine_) ? &lines_[activeLine_] : nullptr;
}

// Each case first ends what the line was doing and then starts what the new phase needs; the card
// itself follows only in the UpdateRouting at the end.
void TKVSoundHandler::LineEvent(std::uint32_t line, std::uint32_t capiLine, std::uint8_t code) {
    // Lifts the block that DoError set. It stands before the check of the line numbers, so a reset
    // event lifts it even when it comes with no valid line.
    if (code == kEventReset) {
        routingBlocked_ = false;
    }
    if (!ValidLine(line) || !engine_.IsValidLine(capiLine)) {
        UpdateRouting();
        return;
    }
    const TCapiLine& call = engine_.GetLine(capiLine);
    switch (code) {
        case kEventEnded: {
            // The old sounds end before the reason is looked at: a StopTone after the loop would
            // also silence the busy tone just started.
            StopTone(line);
            ClearLive(line);
            StopPCSpeakerRing(line);
            ReleasePort(line);
            const std::uint32_t reason = call.GetReason(kReasonDisconnect);
            for (const std::uint32_t busy : kBusyReasons) {
                if (reason == busy) {
                    PlayTone(line, kToneBusy);
                }
            }
            break;
        }
        case kEventSetup:
            ClearLive(line);
            StopTone(line);
            StopPCSpeakerRing(line);
            // The ways of ringing are independent and may sound together. A line that is not
            // active still gets its tone and speaker ring recorded, and they are heard once
            // SetActiveLine turns to it.
            if (call.IsIncomingCall()) {
                if (line == activeLine_) {
                    OpenDeviceAudio(line);
                }
                if (RingInWav) {
                    PlayTone(line, kToneRingIn);
                }
                if (RingInPCSpk) {
                    StartPCSpeakerRing(line, RingInPCSpkMelody, RingInPCSpkPause, RingInPCSpkLoop);
                }
                if (RingOnDevice) {
                    SelectRingPort(line);
                }
            } else if (call.Outgoing != 0) {
                OutgoingSetupTone(line, call);
            }
            break;
        case kEventConnected: {
            StopTone(line);
            StopPCSpeakerRing(line);
            ReleasePort(line);
            // A call the answering machine took is its own: the card neither hears nor
            // speaks on it.
            const bool script = engine_.IsScriptRunning(capiLine);
            if (line == activeLine_) {
                if (script) {
                    CloseDeviceAudio(line);
                } else {
                    OpenDeviceAudio(line);
                }
            }
            if (script) {
                ClearLive(line);
            } else {
                SetLive(line);
            }
            break;
        }
        case kEventDisconnectingB:
        case kEventHeld:
            ReleasePort(line);
            StopTone(line);
            ClearLive(line);
            StopPCSpeakerRing(line);
            break;
        case kEventConference:
            // The active line's state is left alone. Only the other member is marked here, so that
            // the voice goes on when the user switches to that line.
            if (line != activeLine_) {
                SetLive(line);
            }
            break;
        case kEventConferenceEnded:
            if (line != activeLine_) {
                ClearLive(line);
            }
            break;
        default:
            break;
    }
    UpdateRouting();
}

// LineEvent has already stopped the line's tone, so any message type not handled here leaves the
// line silent.
void TKVSoundHandler::OutgoingSetupTone(std::uint32_t line, const TCapiLine& call) {
    switch (call.MessageType) {
        case kQ931Alerting:
            PlayTone(line, kToneRingBack);
            break;
        case 0:
        case kQ931SetupAcknowledge:
            // The dial tone while the exchange waits for the first digit; a number that went
            // out with the set-up is complete and waits in silence.
            if (call.CalledNumber.Digits.empty()) {
                PlayTone(line, kToneDial);
            } else {
                StopTone(line);
            }
            break;
        default:
            break;
    }
}

void TKVSoundHandler::SetActiveLine(std::uint32_t line) {
    if (ValidLine(line) && line != activeLine_) {
        // The old line's device path closes while activeLine_ still names it. The new number must
        // be stored before the next three calls, since UpdateRouting works on activeLine_, and
        // FeedTone and ServicePCSpeaker refuse any other line. UpdateRouting comes before FeedTone
        // because a tone can only be fed to an open card.
        CloseDeviceAudio(activeLine_);
        OpenDeviceAudio(line);
        activeLine_ = line;
        UpdateRouting();
        FeedTone(line);
        ServicePCSpeaker(line);
    } else if (OnSoundLine) {
        // Nothing changed, or the number was out of range: the listener is told the present state
        // again, so every call is answered.
        OnSoundLine(activeLine_, wave_.Active());
    }
}

void TKVSoundHandler::ResetAll() {
    for (std::uint32_t line = 1; line <= kSoundLines; ++line) {
        StopTone(line);
        ClearLive(line);
        StopPCSpeakerRing(line);
    }
    SetActiveLine(1);
    UpdateRouting();
}

// Replaces whatever the line was doing. On an inactive line the file is opened but not fed until
// the line becomes active. When the file name is empty or the file won't open, the earlier tone or
// live state is gone all the same, and the result is false; the caller then has to call
// UpdateRouting to bring the card in line.
bool TKVSoundHandler::PlayTone(std::uint32_t line, std::uint8_t mode) {
    // With the voice on an external device only the incoming ring sounds from the card.
    if (!ValidLine(line) || mode < kToneDial || mode > kToneRingIn ||
        (VoiceOnDevice() && mode != kToneRingIn)) {
        return false;
    }
    Line& record = lines_[line];
    // A tone already set in this mode goes on from where it is; asking again does not start it
    // over.
    if (record.ToneRecord && record.ToneRecord->Mode == mode) {
        return true;
    }
    ClearLive(line);
    StopTone(line);
    if (ToneFiles[mode].empty()) {
        return false;
    }
    auto tone = std::make_unique<Tone>();
    tone->Mode = mode;
    tone->Loop = ToneLoops[mode];
    // The setting is text (Windows-1252); the file system names the file in UTF-8.
    const std::string file =
        (std::filesystem::path(SoundDir) / cp1252ToUtf8(ToneFiles[mode])).string();
    try {
        tone->Stream.OpenRead(file, kToneIoBuffer);
        tone->State = 1;
    } catch (const std::exception& error) {
        Trace(formatText("Tone %u: %s", mode, error.what()));
        // insert() gives true only for a path not yet in the set, so later failures are traced but
        // not reported. The path is entered even when no listener is set. The erase after a
        // successful opening makes the file reportable again.
        if (reportedFiles_.insert(file).second && OnFileError) {
            OnFileError(file, error);
        }
        return false;
    }
    reportedFiles_.erase(file);
    record.ToneRecord = std::move(tone);
    record.State = kSoundTone;
    // With the voice on a device, the ring is the one sound of the card: the system's.
    systemSoundPlaying_ = VoiceOnDevice();
    // Opens the card in the file's format first; FeedTone would find a closed player and give back
    // false.
    if (line == activeLine_) {
        UpdateRouting();
    }
    FeedTone(line);
    return true;
}

// Destroys the tone record and its open file, so a reference to the record must not be used after
// this call. The card stays open until the next UpdateRouting.
void TKVSoundHandler::StopTone(std::uint32_t line) {
    if (!ValidLine(line)) {
        return;
    }
    Line& record = lines_[line];
    if (record.State == kSoundTone) {
        record.State = kSoundNothing;
    }
    if (record.ToneRecord && VoiceOnDevice()) {
        systemSoundPlaying_ = false;
    }
    record.ToneRecord.reset();
}

void TKVSoundHandler::SetLive(std::uint32_t line) {
    if (ValidLine(line)) {
        lines_[line].State = kSoundLive;
    }
}

void TKVSoundHandler::ClearLive(std::uint32_t line) {
    if (ValidLine(line) && lines_[line].State == kSoundLive) {
        lines_[line].State = kSoundNothing;
    }
}

bool TKVSoundHandler::FeedTone(std::uint32_t line) {
    if (line != activeLine_ || !ValidLine(line)) {
        return false;
    }
    Line& record = lines_[line];
    if (record.State != kSoundTone || !record.ToneRecord || record.ToneRecord->State == 0) {
        return false;
    }
    Tone& tone = *record.ToneRecord;
    TAdvancedWavePlayer& player = wave_.Player();
    // The file has been read to its end, but the card may still hold blocks of it. The tone counts
    // as over only when none is pending; ending it sooner would cut off its last part.
    if (tone.State == 2) {
        if (player.BuffersPending() == 0) {
            // `tone` refers to a destroyed record from here on.
            StopTone(line);
            UpdateRouting();
        }
        return false;
    }
    if (!player.IsOpen()) {
        return false;
    }
    // Fills all free blocks in one go: with 10 blocks of 8192 bytes and 3 pending, 7 * 8192 =
    // 57344 bytes are read. With none free, one block is still prepared.
    const int free = std::max(player.BufferCount() - player.BuffersPending(), 1);
    std::vector<std::uint8_t> data(static_cast<std::size_t>(free * player.BufferSize()));
    std::size_t filled = 0;
    while (filled < data.size() && tone.State == 1) {
        int read = 0;
        tone.Stream.Read(data.data() + filled, static_cast<int>(data.size() - filled), read);
        filled += static_cast<std::size_t>(std::max(read, 0));
        if (filled < data.size() || tone.Stream.Eof()) {
            // A looping file is read again from its start until the free space is full, so a short
            // file may go round several times in one pass: 3000 bytes fit a little over 19 times
            // into 57344. A file that gives no data at all ends instead of looping.
            if (tone.Loop && (read > 0 || filled > 0)) {
                tone.Stream.Seek(0, SEEK_SET);
            } else {
                tone.State = 2;
            }
        }
        if (read <= 0 && filled == 0) {
            break;
        }
    }
    bool played = false;
    if (filled > 0) {
        int done = 0;
        wave_.Play(data.data(), static_cast<int>(filled), done);
        played = true;
    }
    return played;
}

// Format and settings are set while the card is closed and take effect with the new opening.
void TKVSoundHandler::OpenWave(const WaveFormatEx& format, const TWaveDeviceSettings& settings) {
    wave_.Close();
    wave_.SetFormat(format);
    wave_.SetDeviceSettings(settings);
    wave_.Open();
}

// Brings the card, the priority and the listener in line with the active line's state. It can be
// called again without harm to a running tone: a card already open with the right settings and
// format stays open.
void TKVSoundHandler::UpdateRouting() {
    Line* active = ActiveRecord();
    std::uint8_t mode = active != nullptr ? active->State : kSoundNothing;
    if (mode == kSoundTone && (active == nullptr || !active->ToneRecord)) {
        mode = kSoundNothing;
    }
    // A block or an external device overrides the line's state for the card only; the stored state
    // remains, so the sound can come back at the next routing once the reason is gone.
    if (routingBlocked_ ||
        (VoiceOnDevice() && (mode != kSoundTone || active->ToneRecord->Mode != kToneRingIn))) {
        mode = kSoundNothing;
    }
    if (mode == kSoundNothing) {
        wave_.Close();
    } else if (mode == kSoundLive) {
        if (!wave_.Active() || !SameWaveDeviceSettings(wave_.Settings(), waveParameters_) ||
            !SameWaveFormat(wave_.Format(), kTelephonyFormat)) {
            OpenWave(kTelephonyFormat, waveParameters_);
        }
        // Runs even when the card stayed open, so that voice queued before the change, perhaps
        // from another line, is not heard after it.
        ResetDevices();
    } else {
        const WaveFormatEx& format = active->ToneRecord->Stream.Format();
        if (!wave_.Active() || !wave_.Settings().IsFirstDeviceOnly() ||
            !SameWaveFormat(wave_.Format(), format)) {
            TWaveDeviceSettings settings;
            settings.RecorderFirst = 0;
            settings.FirstDeviceOnly = 1;
            settings.Player = {-1, kToneBuffers, kToneIoBuffer};
            OpenWave(format, settings);
        }
    }
    const bool open = wave_.Active();
    if (open) {
        // Zero is in the past for the clock, so with PeriodicReset on the next poll resets at once
        // and then every 10000 ms.
        nextResetTick_ = 0;
    }
    if (open && !highPriority_) {
        // getpriority may return -1 as a valid nice value, so only errno tells a failure, and it
        // has to be cleared beforehand.
        errno = 0;
        const int priority = ::getpriority(PRIO_PROCESS, 0);
        normalPriority_ = errno == 0 ? priority : 0;
        // Set even if raising fails, so that the attempt is made once per opening and
        // normalPriority_ is never read from an already raised process.
        highPriority_ = true;
        // A lower nice value means a higher priority. From 0 the process goes to -10; one that
        // already runs at -15 stays there.
        if (::setpriority(PRIO_PROCESS, 0, std::min(kHighPriority, normalPriority_)) != 0) {
            // Without the right to raise the priority the voice runs at the normal one.
            Trace(formatText("setpriority: %s", std::strerror(errno)));
        }
    } else if (!open) {
        RestorePriority();
    }
    if (OnSoundLine) {
        OnSoundLine(activeLine_, open);
    }
}

bool TKVSoundHandler::Poll() {
    bool done = false;
    if (ValidLine(activeLine_)) {
        done = FeedTone(activeLine_);
        // The call stands to the left of `||` here and below, so it is made even when something
        // was already done; the other way round, a fed tone would hold back the speaker and the
        // queues.
        done = ServicePCSpeaker(activeLine_) || done;
        if (!DirectMode) {
            done = playQueue_->DeliverData() || done;
            done = recordQueue_->DeliverData() || done;
        }
    }
    if (PeriodicReset && clock_.nowMs() >= nextResetTick_) {
        ResetDevices();
        wave_.ResetBuffers();
        nextResetTick_ = clock_.nowMs() + kPeriodicResetMs;
    }
    return done;
}

void TKVSoundHandler::ResetDevices() {
    recordQueue_->Clear();
    playQueue_->Clear();
}

void TKVSoundHandler::PlayQueuedToCard(const std::uint8_t* data, int count, int& used) {
    // Everything counts as used, even with the card closed: voice that can't be played now is
    // dropped, not heard late.
    used = count;
    if (ValidLine(activeLine_) && wave_.Active()) {
        int done = 0;
        wave_.Play(data, count, done);
    }
}

void TKVSoundHandler::SendQueuedToLine(const std::uint8_t* data, int count, int& used) {
    // Used up whether or not it can be sent. DataRecorded checks for a file too, but voice queued
    // just before the file began is only caught here.
    used = count;
    const std::uint32_t capiLine = VoiceLine(CapiLineOf(activeLine_));
    // A file sent into the call has the channel alone until it ends or is cancelled.
    if (engine_.IsValidLine(capiLine) && !engine_.IsSendingFile(capiLine)) {
        engine_.QueueSendData(capiLine, data, static_cast<std::size_t>(count));
    }
}

// --- the PC speaker ---------------------------------------------------------------------------

void TKVSoundHandler::UseToneOutput(std::shared_ptr<platform::tone::ToneOutput> output) {
    // The old beeper is destroyed together with any ring it was playing, and a reference taken
    // earlier from Beeper() is no longer valid.
    beeper_ = std::make_unique<TbtBeeper>(this, std::move(output), clock_);
}

void TKVSoundHandler::StartPCSpeakerRing(std::uint32_t line, std::uint8_t melody,
                                         std::uint32_t pause, bool loop) {
    if (!ValidLine(line)) {
        return;
    }
    // Clears an earlier ring. On the active line the stop is carried out at once and the new ring
    // starts below; on another line SpkStop stays set beside the new request until the line
    // becomes active.
    StopPCSpeakerRing(line);
    Line& record = lines_[line];
    record.SpkPending = true;
    record.SpkMelody = melody;
    record.SpkLoop = loop;
    record.SpkPause = pause;
    ServicePCSpeaker(line);
}

void TKVSoundHandler::StopPCSpeakerRing(std::uint32_t line) {
    if (!ValidLine(line)) {
        return;
    }
    lines_[line].SpkPending = false;
    lines_[line].SpkStop = true;
    ServicePCSpeaker(line);
}

bool TKVSoundHandler::ServicePCSpeaker(std::uint32_t line) {
    if (!ValidLine(line) || line != activeLine_) {
        return false;
    }
    Line& record = lines_[line];
    // A stop has precedence and takes a pass of its own. For a line that has just become active
    // this silences what the previous line left on the beeper, and its own pending ring starts at
    // the next poll.
    if (record.SpkStop) {
        record.SpkStop = false;
        beeper_->Stop();
        return false;
    }
    if (!record.SpkPending || beeper_->Busy()) {
        return false;
    }
    beeper_->PlayPreset(static_cast<int>(record.SpkMelody));
    // The pause is queued behind the melody, so Busy() should cover both. With a pause of 0 the
    // melody starts again at the first pass that finds the beeper idle.
    if (record.SpkLoop && record.SpkPause > 0) {
        beeper_->Pause(record.SpkPause);
    }
    // A looping ring starts again when the beeper has played it out.
    record.SpkPending = record.SpkLoop;
    return true;
}

// --- external audio devices -------------------------------------------------------------------

std::uint8_t TKVSoundHandler::DeviceKind() const {
    const std::uint8_t kind = engine_.DeviceKind;
    // Kinds outside the range from Berkom to Billion become none, so that VoiceOnDevice() does not
    // close the card for a device this class cannot serve.
    return kind >= kDeviceBerkom && kind <= kDeviceBillion ? kind : std::uint8_t{kDeviceNone};
}

void TKVSoundHandler::OpenDeviceAudio(std::uint32_t line) {
    const std::uint32_t capiLine = CapiLineOf(line);
    if (capiLine == 0) {
        return;
    }
    bool opened = false;
    switch (DeviceKind()) {
        case kDeviceBerkom:
            opened = engine_.TCapiBerkom::OpenAudio(capiLine);
            // The class is named because the engine has an OpenAudio for each kind of device; the
            // same holds for closing and for releasing the port.
            break;
        case kDeviceEicon:
            selectDivaPort();
            opened = engine_.TCapiEicon::OpenAudio(capiLine);
            break;
        case kDeviceBillion:
            opened = engine_.TCapiBillion::OpenAudio(capiLine);
            break;
        default:
            return;
    }
    // Volumes go out only after the path has opened.
    if (opened) {
        SetDeviceVolumes(line);
    }
}

void TKVSoundHandler::CloseDeviceAudio(std::uint32_t line) {
    const std::uint32_t capiLine = CapiLineOf(line);
    if (capiLine == 0) {
        return;
    }
    switch (DeviceKind()) {
        case kDeviceBerkom:
            engine_.TCapiBerkom::CloseAudio(capiLine);
            break;
        case kDeviceEicon:
            engine_.TCapiEicon::CloseAudio(capiLine);
            break;
        case kDeviceBillion:
            engine_.TCapiBillion::CloseAudio(capiLine);
            break;
        default:
            break;
    }
}

void TKVSoundHandler::SetDeviceVolumes(std::uint32_t line) {
    const std::uint32_t capiLine = CapiLineOf(line);
    if (capiLine == 0 || Options == nullptr) {
        return;
    }
    const auto& volumes = Options->DeviceVolumes;
    switch (DeviceKind()) {
        case kDeviceBerkom:
            engine_.SetInputVolume(capiLine, static_cast<std::uint16_t>(volumes[kBerkomAfeMode]));
            engine_.SetOutputVolume(capiLine,
                                    static_cast<std::uint16_t>(volumes[kBerkomSpeakerVolume]));
            break;
        case kDeviceEicon: {
            selectDivaPort();
            const auto& block = Options->EiconDivaVolume;
            TEiconVolumeSettings settings;
            settings.All = block[0];
            // The mask is stored low byte first: 0x34 followed by 0x12 gives 0x1234.
            settings.Mask = static_cast<std::uint16_t>(block[1] | (block[2] << 8));
            settings.LevelA = block[3];
            settings.PairX = block[4];
            settings.LevelB = block[5];
            settings.LevelE = block[6];
            settings.LevelC = block[7];
            settings.PairY = block[8];
            // The gains are stored as plain bytes but are signed: 0xF6 means -10.
            settings.GainA1 = static_cast<std::int8_t>(block[9]);
            settings.GainA2 = static_cast<std::int8_t>(block[10]);
            settings.GainB1 = static_cast<std::int8_t>(block[11]);
            settings.GainB2 = static_cast<std::int8_t>(block[12]);
            engine_.SetVolumes(capiLine, settings);
            if (OnDivaGains) {
                OnDivaGains(TEiconDIVACTIntf::EiconGainToPercent(settings.GainA1),
                            TEiconDIVACTIntf::EiconGainToPercent(settings.GainA2));
            }
            break;
        }
        case kDeviceBillion:
            engine_.TCapiBillion::SetOutputVolume(static_cast<int>(volumes[kBillionSpeakerVolume]));
            engine_.TCapiBillion::SetInputVolume(
                static_cast<int>(volumes[kBillionMicrophoneVolume]));
            break;
        default:
            break;
    }
}

void TKVSoundHandler::selectDivaPort() {
    if (Options != nullptr) {
        engine_.SetPortMode(Options->EiconDivaPort);
    }
}

void TKVSoundHandler::ApplyDeviceVolumes() {
    if (ValidLine(activeLine_) && engine_.IsValidLine(CapiLineOf(activeLine_))) {
        SetDeviceVolumes(activeLine_);
    }
}

void TKVSoundHandler::SelectRingPort(std::uint32_t line) {
    const std::uint32_t capiLine = CapiLineOf(line);
    if (capiLine == 0) {
        return;
    }
    switch (DeviceKind()) {
        case kDeviceBerkom:
            if (Options != nullptr) {
                engine_.SetPortLevel(Options->DeviceVolumes[kBerkomRingerVolume]);
            }
            // Sent even without options; then no new level is set beforehand.
            engine_.SendPortLevel(capiLine);
            break;
        case kDeviceEicon:
            selectDivaPort();
            engine_.SelectPort(capiLine);
            break;
        default:
            break;
    }
}

void TKVSoundHandler::ReleasePort(std::uint32_t line) {
    const std::uint32_t capiLine = CapiLineOf(line);
    if (capiLine == 0) {
        return;
    }
    switch (DeviceKind()) {
        case kDeviceBerkom:
            engine_.TCapiBerkom::ReleasePort(capiLine);
            break;
        case kDeviceEicon:
            engine_.TCapiEicon::ReleasePort(capiLine);
            break;
        default:
            break;
    }
}

// While the active line is live the settings go to the card at once. Otherwise they wait in
// waveParameters_, and UpdateRouting opens the card with them when live voice next needs it.
void TKVSoundHandler::SetWaveParameters(const TWaveDeviceSettings& settings) {
    waveParameters_ = settings;
    if (const Line* active = ActiveRecord(); active != nullptr && active->State == kSoundLive) {
        wave_.SetDeviceSettings(settings);
    }
}

std::uint32_t TKVSoundHandler::ConferencePartner(const TCapiLine& line) {
    if (line.State != kLineInConference) {
        return 0;
    }
    // Both members hold the same pair of line numbers, so the partner is the one that is not the
    // line's own.
    return line.LineNumber == line.ConferenceActive ? line.ConferenceHeld : line.ConferenceActive;
}

std::uint32_t TKVSoundHandler::VoiceLine(std::uint32_t capiLine) const {
    if (!engine_.IsValidLine(capiLine)) {
        return 0;
    }
    const TCapiLine& line = engine_.GetLine(capiLine);
    const std::uint32_t partner = ConferencePartner(line);
    if (line.NCCI == 0 && engine_.IsValidLine(partner)) {
        const TCapiLine& other = engine_.GetLine(partner);
        if (ConferencePartner(other) == capiLine && other.NCCI != 0) {
            return partner;
        }
    }
    return capiLine;
}

// Called for every bound line, so voice of inactive lines is dropped here. Each A-law byte becomes
// one 16-bit sample: 160 bytes received make 320 bytes for the card, which is 20 ms.
void TKVSoundHandler::BChannelReceived(TCapiLine& line, std::span<const std::uint8_t> data) {
    const Line* active = ActiveRecord();
    // In a conference the network mixes both parties onto one member's B channel: its voice
    // is the voice of the other member's line too.
    const bool forActiveLine =
        active != nullptr &&
        (active->CapiLine == line.LineNumber ||
         (ConferencePartner(line) != 0 && ConferencePartner(line) == active->CapiLine));
    if (!forActiveLine || active->State != kSoundLive || !wave_.Active() || VoiceOnDevice() ||
        data.empty()) {
        return;
    }
    std::vector<std::int16_t> pcm(data.size());
    AlawToPcm(data.data(), static_cast<int>(data.size()), pcm.data());
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(pcm.data());
    const int size = static_cast<int>(pcm.size() * sizeof(std::int16_t));
    int done = 0;
    if (DirectMode) {
        wave_.Play(bytes, size, done);
    } else {
        playQueue_->Write(bytes, size, done);
    }
    WakeUp();
}

void TKVSoundHandler::DataRecorded(const std::uint8_t* data, int size) {
    const Line* active = ActiveRecord();
    // While a file is sent into the call, the file is what the other party hears: the card's
    // voice beside it would garble it and keep the line's send queue from ever running
    // empty, so that the file would never end.
    if (active == nullptr || active->State != kSoundLive || size < 2 ||
        !engine_.IsValidLine(active->CapiLine) || engine_.IsSendingFile(active->CapiLine)) {
        return;
    }
    // Two bytes of PCM make one A-law byte, so 320 recorded bytes become 160; an odd last byte is
    // left out. The buffer starts as silence, which is what a muted line sends, so the stream to
    // the other party keeps its pace.
    std::vector<std::uint8_t> alaw(static_cast<std::size_t>(size / 2), kAlawSilence);
    if (!MuteToLine) {
        std::vector<std::int16_t> pcm(alaw.size());
        std::memcpy(pcm.data(), data, pcm.size() * sizeof(std::int16_t));
        PcmToAlaw(pcm.data(), size, alaw.data());
    }
    if (DirectMode) {
        engine_.QueueSendData(VoiceLine(active->CapiLine), alaw.data(), alaw.size());
    } else {
        int written = 0;
        recordQueue_->Write(alaw.data(), static_cast<int>(alaw.size()), written);
    }
    WakeUp();
}

// The block takes effect at the next UpdateRouting, which closes the card, and it lasts until a
// reset event reaches LineEvent.
void TKVSoundHandler::DoError(TComponent* sender, std::int32_t code) {
    // The mixer's trouble does not stop the voice.
    if (sender != &mixer_) {
        routingBlocked_ = true;
    }
    TComponentEx::DoError(sender, code);
}

}  // namespace korvane
