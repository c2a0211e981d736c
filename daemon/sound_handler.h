// TKVSoundHandler: the PC's sound card for the telephone lines. Three sound lines (1..3)
// are bound to CAPI lines; the active one owns the sound card. For it the handler bridges
// the call's voice live (B-channel A-law to 16-bit PCM on the card and back), or plays a
// tone file (dial tone, ring-back, busy, incoming ring), or leaves the card closed. An
// incoming call can also ring on the PC speaker. With an external audio device (Berkom,
// Eicon DIVA, Billion) the call's voice never passes the card: the handler opens and closes
// the device's audio path and sets its volumes instead, and only the incoming ring sounds
// from the card.
//
// Everything runs on the main thread: the engine hands received voice to the B-channel
// sink there, the recorder delivers on the main loop, and the daemon's timer polls.
#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <set>
#include <span>
#include <string>

#include "audio/data_queue.h"
#include "audio/device/advanced_wave.h"
#include "audio/device/advanced_wave_devices.h"
#include "audio/device/beeper.h"
#include "audio/file/wave_stream.h"
#include "capi/b_channel_sink.h"
#include "foundation/component.h"

namespace korvane {

class TDaemonCapi;
class TISDNDaemonProfessionalOptions;

// Tone modes.
inline constexpr std::uint8_t kToneDial = 1;
inline constexpr std::uint8_t kToneRingBack = 2;
inline constexpr std::uint8_t kToneBusy = 3;
inline constexpr std::uint8_t kToneRingIn = 4;

// Sound-line states.
inline constexpr std::uint8_t kSoundNothing = 0;
inline constexpr std::uint8_t kSoundLive = 1;
inline constexpr std::uint8_t kSoundTone = 2;

class TKVSoundHandler : public TComponentEx, public TBChannelSink {
  public:
    static constexpr std::uint32_t kSoundLines = 3;
    // (active line, sound card open): told at the end of every routing change.
    using TSoundLineEvent = std::function<void(std::uint32_t activeLine, bool cardOpen)>;

    TKVSoundHandler(TComponent* owner, TDaemonCapi& engine, Clock& clock = steadyClock());
    ~TKVSoundHandler() override;

    // Binds sound line 1..3 to a CAPI line (0 unbinds); other sound lines are refused.
    bool BindLine(std::uint32_t line, std::uint32_t capiLine);
    std::uint32_t CapiLineOf(std::uint32_t line) const;

    // A line event of the engine (codes 0..23) for sound line `line`.
    void LineEvent(std::uint32_t line, std::uint32_t capiLine, std::uint8_t code);
    void SetActiveLine(std::uint32_t line);
    void ResetAll();
    // True when the tone is playing.
    bool PlayTone(std::uint32_t line, std::uint8_t mode);
    void StopTone(std::uint32_t line);
    void SetLive(std::uint32_t line);
    void ClearLive(std::uint32_t line);
    // True when tone data were played.
    bool FeedTone(std::uint32_t line);
    void UpdateRouting();
    // From the daemon's timer: feeds the tone, services the PC speaker and, in queue mode,
    // delivers both voice queues; true when something was done (the timer then runs fast).
    bool Poll();
    // Forgets the voice waiting in both queues.
    void ResetDevices();
    // A-law from the card waiting for the line (queue mode).
    TDataQueue& RecordQueue() { return *recordQueue_; }
    // PCM from the line waiting for the card (queue mode).
    TDataQueue& PlayQueue() { return *playQueue_; }
    void SetWaveParameters(const TWaveDeviceSettings& settings);

    // --- the PC speaker ---
    void StartPCSpeakerRing(std::uint32_t line, std::uint8_t melody, std::uint32_t pause,
                            bool loop);
    void StopPCSpeakerRing(std::uint32_t line);
    // Starts, restarts (a looping ring whose melody has run out) or stops the active line's
    // ring; true when it did something.
    bool ServicePCSpeaker(std::uint32_t line);
    TbtBeeper& Beeper() { return *beeper_; }
    // The PC speaker's stand-in the ring plays on (tests give one that listens).
    void UseToneOutput(std::shared_ptr<platform::tone::ToneOutput> output);

    // --- external audio devices (by the engine's device kind; other kinds do nothing) ---
    void OpenDeviceAudio(std::uint32_t line);
    void CloseDeviceAudio(std::uint32_t line);
    void SetDeviceVolumes(std::uint32_t line);
    // The volumes again, for the active line.
    void ApplyDeviceVolumes();
    void SelectRingPort(std::uint32_t line);
    void ReleasePort(std::uint32_t line);
    // The engine's external device kind (3 Berkom, 4 Eicon DIVA, 5 Billion), else 0.
    std::uint8_t DeviceKind() const;

    std::uint32_t ActiveLine() const { return activeLine_; }
    std::uint8_t LineState(std::uint32_t line) const;
    std::uint8_t ToneMode(std::uint32_t line) const;
    bool CardOpen() const { return wave_.Active(); }
    TAdvancedWave& Wave() { return wave_; }
    // The sound card's mixer; the daemon opens it at the audio start.
    TAdvancedWaveMixer& Mixer() { return mixer_; }
    // The process's priority as it was before the open card raised it.
    void RestorePriority();
    // An incoming call rings through the system's sound playback (with the voice on an
    // external device).
    bool SystemSoundPlaying() const { return systemSoundPlaying_; }

    // The line's voice to the card (the engine's B-channel sink).
    void BChannelReceived(TCapiLine& line, std::span<const std::uint8_t> data) override;
    // The card's voice to the line (PCM from the recorder).
    void DataRecorded(const std::uint8_t* data, int size);

    void DoError(TComponent* sender, std::int32_t code) override;

    // Tone files by mode 1..4, relative to SoundDir.
    std::array<std::string, 5> ToneFiles{"", "dialtone.wav", "ringout.wav", "busy.wav",
                                         "ringin.wav"};
    std::array<bool, 5> ToneLoops{false, true, true, false, true};
    std::string SoundDir;
    bool RingInWav = true;
    bool RingInPCSpk = true;
    std::uint8_t RingInPCSpkMelody = 10;
    bool RingInPCSpkLoop = true;
    std::uint32_t RingInPCSpkPause = 0;
    // The device's ringer port sounds an incoming call.
    bool RingOnDevice = true;
    // The device volumes and ports (null: the devices keep theirs).
    const TISDNDaemonProfessionalOptions* Options = nullptr;
    // The voice runs through an external device: the card stays closed.
    bool ExternalDevice = false;
    // Sends silence to the line instead of what the card records.
    bool MuteToLine = false;
    // Voice goes straight from the line to the card and from the card to the line; off (the
    // default), it waits in the two queues until the poll delivers it on the main thread.
    bool DirectMode = false;
    // Every ten seconds the poll forgets the queued voice and the card's buffers, so that a
    // card that drifts against the line's clock cannot build up delay.
    bool PeriodicReset = false;
    // Voice was queued: the daemon's timer should poll soon.
    std::function<void()> OnWakeUp;
    // The mixer's controls or lines changed.
    std::function<void()> OnMixerChange;
    TSoundLineEvent OnSoundLine;
    // A sound file that cannot be played (missing, unreadable, not a wave file): the file (as
    // the file system names it) and why. Told once per file until it plays again, so that a
    // missing ring tone is reported once and not at every call.
    std::function<void(const std::string& file, const std::exception& why)> OnFileError;
    // The Eicon DIVA's speaker and microphone gains as percentages, each time they are sent
    // to the device (the remote control's transmitter tells them on).
    std::function<void(int speakerPercent, int microphonePercent)> OnDivaGains;

  private:
    // The DIVA takes the options' port (headset or speakerphone) before a path or a ring
    // port is chosen by it: the open, the ring and the volumes all follow the port.
    void selectDivaPort();
    struct Tone {
        TWaveStream Stream;
        bool Loop = false;
        std::uint8_t State = 0;  // 0 not open, 1 playing, 2 file finished
        std::uint8_t Mode = 0;
    };
    struct Line {
        std::uint32_t CapiLine = 0;
        std::uint8_t State = kSoundNothing;
        std::unique_ptr<Tone> ToneRecord;
        bool SpkPending = false;
        std::uint8_t SpkMelody = 0;
        bool SpkLoop = false;
        std::uint32_t SpkPause = 0;
        bool SpkStop = false;
    };
    static bool ValidLine(std::uint32_t line) { return line >= 1 && line <= kSoundLines; }
    Line* ActiveRecord();
    void OpenWave(const WaveFormatEx& format, const TWaveDeviceSettings& settings);
    // The external device carries the voice: the card is only for the incoming ring.
    bool VoiceOnDevice() const { return ExternalDevice || DeviceKind() != 0; }
    // What an outgoing call in set-up should sound like.
    void OutgoingSetupTone(std::uint32_t line, const TCapiLine& call);
    // The other member of the conference `line` is in; 0 when it is in none.
    static std::uint32_t ConferencePartner(const TCapiLine& line);
    // The CAPI line whose B channel carries the voice of `capiLine`: the line itself, or in a
    // conference the member whose B channel the network runs the conference on.
    std::uint32_t VoiceLine(std::uint32_t capiLine) const;

    TDaemonCapi& engine_;
    Clock& clock_;
    std::unique_ptr<TbtBeeper> beeper_;
    TAdvancedWave wave_;
    TWaveDeviceSettings waveParameters_;
    std::array<Line, kSoundLines + 1> lines_;
    std::uint32_t activeLine_ = 1;
    bool routingBlocked_ = false;
    // Queue mode's deliveries.
    void PlayQueuedToCard(const std::uint8_t* data, int count, int& used);
    void SendQueuedToLine(const std::uint8_t* data, int count, int& used);
    void WakeUp() {
        if (OnWakeUp) {
            OnWakeUp();
        }
    }

    TAdvancedWaveMixer mixer_;
    bool highPriority_ = false;
    int normalPriority_ = 0;
    bool systemSoundPlaying_ = false;
    Millis nextResetTick_ = 0;
    std::unique_ptr<TDataQueue> recordQueue_;
    std::unique_ptr<TDataQueue> playQueue_;
    std::set<std::string> reportedFiles_;
};

}  // namespace korvane
