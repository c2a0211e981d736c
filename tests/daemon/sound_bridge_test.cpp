// The sound card on a telephone line, end to end: the simulated network calls in, the ring
// tone file reaches the virtual speaker, the answered call carries the party's 440 Hz tone
// to the virtual speaker and the virtual microphone's 1 kHz tone to the party, and a muted
// line carries A-law silence.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <mutex>

#include "audio/codec/alaw.h"
#include "audio/device/sound_backends.h"
#include "daemon/sound_handler.h"
#include "foundation/ez_registry.h"
#include "tests/daemon/bridge_delay.h"
#include "tests/daemon/daemon_call_fixture.h"
#include "tests/daemon/wave_samples.h"
#include "tests/support/scoped_environment.h"

namespace korvane::test {
namespace {

// The PC speaker's stand-in that keeps the tones it is asked to sound.
class ListeningToneOutput : public platform::tone::ToneOutput {
  public:
    std::string name() const override { return "listening"; }
    void toneOn(unsigned frequencyHz) override {
        std::lock_guard lock(mutex_);
        tones_.push_back(frequencyHz);
    }
    void toneOff() override {}
    std::vector<unsigned> tones() {
        std::lock_guard lock(mutex_);
        return tones_;
    }

  private:
    std::mutex mutex_;
    std::vector<unsigned> tones_;
};

struct Measure {
    double hz = 0;
    double rms = 0;
};

// Frequency by zero crossings and the level, over 8 kHz samples.
Measure measure(const std::vector<std::int16_t>& samples) {
    Measure m;
    if (samples.size() < 2) {
        return m;
    }
    int crossings = 0;
    double sum = 0;
    for (std::size_t i = 1; i < samples.size(); ++i) {
        if ((samples[i - 1] < 0) != (samples[i] < 0)) {
            ++crossings;
        }
        sum += double(samples[i]) * samples[i];
    }
    m.hz = crossings / 2.0 / (double(samples.size()) / 8000.0);
    m.rms = std::sqrt(sum / double(samples.size()));
    return m;
}

// The virtual microphone sounds a 1 kHz tone.
class SoundBridgeTest : public VirtualCardCallTest {
  public:
    SoundBridgeTest() : VirtualCardCallTest("tone:1000") {}
};

TEST_F(SoundBridgeTest, AnIncomingCallRingsAndCarriesVoiceBothWays) {
    sim = std::make_unique<isdnsim::test::SimProcess>(kSpeakingCallerNetwork);
    daemon->RegisterClientWindow(window.handle());
    ASSERT_EQ(daemon->Start(false, 0, nullptr), kDaemonStarted);
    TKVSoundHandler* sound = daemon->SoundHandler();
    ASSERT_NE(sound, nullptr);
    const auto ring = sine(425, 4000, 8000);
    sound->SoundDir = home.folder.path().string();
    home.folder.write("ringin.wav", waveFile(ring));

    sim->ok("call door");
    ASSERT_TRUE(pumpUntil(
        loop, [&] { return busyLine() != 0; }, 10000));
    const std::uint32_t line = busyLine();
    const std::uint32_t slot = daemon->LineData(line)->AudioSlot;
    EXPECT_EQ(sound->ToneMode(slot), kToneRingIn);
    // The ring file reaches the speaker as it is.
    const std::string ringStart(reinterpret_cast<const char*>(ring.data()), 800);
    EXPECT_TRUE(pumpUntil(
        loop, [&] { return readAll(speaker).find(ringStart) != std::string::npos; }, 10000))
        << readAll(speaker).size();

    TDaemonCommandOptions answer;
    answer.SwitchA = 1;
    daemon->ExecuteCommand(answer);
    ASSERT_TRUE(lineReaches(line, kLineConnected));
    EXPECT_EQ(sound->LineState(slot), kSoundLive);
    EXPECT_TRUE(sound->CardOpen());
    const std::size_t ringBytes = readAll(speaker).size();

    // A second and a half of conversation.
    pumpUntil(
        loop, [] { return false; }, 1500);
    const std::string heard = readAll(speaker);
    ASSERT_GT(heard.size(), ringBytes + 8000);
    const Measure atSpeaker = measure(pcmTail(heard, 4000));
    EXPECT_NEAR(atSpeaker.hz, 440, 20);
    EXPECT_GT(atSpeaker.rms, 1000);

    const std::string status = calls().front();
    const std::string recording = status.substr(status.find("record=") + 7);
    const std::string party = readAll(recording);
    ASSERT_GT(party.size(), 4000u) << calls().front();
    std::vector<std::int16_t> said;
    for (std::size_t i = party.size() - 4000; i < party.size(); ++i) {
        said.push_back(AlawToPcmSample(static_cast<std::uint8_t>(party[i])));
    }
    const Measure atParty = measure(said);
    EXPECT_NEAR(atParty.hz, 1000, 30);
    EXPECT_GT(atParty.rms, 1000);

    // Muted, the line carries A-law silence.
    sound->MuteToLine = true;
    const std::size_t before = readAll(recording).size();
    pumpUntil(
        loop, [] { return false; }, 1000);
    const std::string muted = readAll(recording);
    ASSERT_GT(muted.size(), before + 1600);
    const std::string last = muted.substr(muted.size() - 800);
    EXPECT_EQ(last, std::string(800, static_cast<char>(kAlawSilence)));

    daemon->Stop();
}

TEST_F(SoundBridgeTest, TheVoiceComesBackFromAnEchoingPartyWithinABoundedDelay) {
    sim = std::make_unique<isdnsim::test::SimProcess>(kSpeakingCallerNetwork);
    ASSERT_EQ(daemon->Start(false, 0, nullptr), kDaemonStarted);
    TKVSoundHandler& sound = *daemon->SoundHandler();
    auto speakerBlocks = std::make_shared<TimedSpeaker>();
    auto microphone = std::make_shared<NoiseMicrophone>();
    sound.Wave().SetBackend(virtualCard(speakerBlocks, microphone));

    sim->ok("call door script=echo");
    ASSERT_TRUE(pumpUntil(
        loop, [&] { return busyLine() != 0; }, 10000));
    const std::uint32_t line = busyLine();
    TDaemonCommandOptions answer;
    answer.SwitchA = 1;
    daemon->ExecuteCommand(answer);
    ASSERT_TRUE(lineReaches(line, kLineConnected));
    const SteadyTime since = std::chrono::steady_clock::now();
    // Two seconds of speaker blocks after the answer.
    ASSERT_TRUE(pumpUntil(
        loop,
        [&] {
            const auto blocks = speakerBlocks->blocks();
            return !blocks.empty() && blocks.back().at - since > std::chrono::seconds(2);
        },
        20000));
    const std::vector<double> delays = echoDelaysMs(*microphone, *speakerBlocks, since);
    // Most blocks carry the echo, each later than the microphone gave it, and the delay the
    // bridge, the line and the party add stays well below what a conversation bears even on
    // a loaded machine (the figure itself is measured by bench_daemon_audio).
    ASSERT_GE(delays.size(), 6u);
    for (const double delay : delays) {
        EXPECT_GT(delay, 0);
    }
    const double median = medianOf(delays);
    RecordProperty("echo_delay_median_ms", static_cast<int>(median));
    EXPECT_LT(median, 1500) << "median round trip of " << delays.size() << " blocks";
    daemon->Stop();
}

TEST_F(SoundBridgeTest, SoundLinesOutsideOneToThreeAreRefused) {
    sim = std::make_unique<isdnsim::test::SimProcess>(kSpeakingCallerNetwork);
    ASSERT_EQ(daemon->Start(false, 0, nullptr), kDaemonStarted);
    TKVSoundHandler& sound = *daemon->SoundHandler();
    for (std::uint32_t line : {0u, 4u, 0xFFFFFFFFu}) {
        EXPECT_FALSE(sound.BindLine(line, 1)) << line;
        EXPECT_FALSE(sound.PlayTone(line, kToneRingIn)) << line;
        EXPECT_EQ(sound.CapiLineOf(line), 0u);
        sound.SetLive(line);
        EXPECT_EQ(sound.LineState(line), kSoundNothing);
    }
    // A tone file that is missing plays nothing and leaves the card closed.
    sound.SoundDir = home.folder.path().string();
    EXPECT_FALSE(sound.PlayTone(1, kToneBusy));
    EXPECT_FALSE(sound.CardOpen());
    daemon->Stop();
}

TEST_F(SoundBridgeTest, AnOutgoingCallHearsRingBackWhileThePartyRingsAndTheVoiceOnceItAnswers) {
    sim = std::make_unique<isdnsim::test::SimProcess>(deviceNetwork("none"));
    ASSERT_EQ(daemon->Start(false, 0, nullptr), kDaemonStarted);
    TKVSoundHandler& sound = *daemon->SoundHandler();
    sound.SoundDir = home.folder.path().string();
    const auto ringBack = sine(425, 8000, 6000);
    home.folder.write("ringout.wav", waveFile(ringBack));
    const std::string ringBackStart(reinterpret_cast<const char*>(ringBack.data()), 800);

    std::uint32_t line = 0;
    ASSERT_TRUE(daemon->Engine().Dial(line, "202"));
    const std::uint32_t slot = daemon->LineData(line)->AudioSlot;
    EXPECT_TRUE(pumpUntil(
        loop, [&] { return sound.ToneMode(slot) == kToneRingBack; }, 10000));
    EXPECT_TRUE(pumpUntil(
        loop, [&] { return readAll(speaker).find(ringBackStart) != std::string::npos; }, 10000));
    hangUpAllLines();
    EXPECT_EQ(sound.ToneMode(slot), 0);

    // A party that answers at once: no ring-back, the voice.
    line = 0;
    ASSERT_TRUE(daemon->Engine().Dial(line, "200"));
    ASSERT_TRUE(lineReaches(line, kLineConnected));
    EXPECT_EQ(sound.LineState(slot), kSoundLive);
    EXPECT_EQ(sound.ToneMode(slot), 0);
    daemon->Stop();
}

TEST_F(SoundBridgeTest, AnIncomingCallRingsOnThePCSpeakerUntilItIsAnswered) {
    sim = std::make_unique<isdnsim::test::SimProcess>(kSpeakingCallerNetwork);
    ASSERT_EQ(daemon->Start(false, 0, nullptr), kDaemonStarted);
    TKVSoundHandler& sound = *daemon->SoundHandler();
    auto speakerTones = std::make_shared<ListeningToneOutput>();
    sound.UseToneOutput(speakerTones);
    sound.RingInWav = false;
    sound.RingInPCSpk = true;
    sound.RingInPCSpkMelody = 5;
    sound.RingInPCSpkLoop = true;
    sound.RingInPCSpkPause = 0;
    const auto& melody = PresetTones(TPresetSound::psCall);
    ASSERT_FALSE(melody.empty());

    sim->ok("call door");
    ASSERT_TRUE(pumpUntil(
        loop, [&] { return busyLine() != 0; }, 10000));
    const std::uint32_t line = busyLine();
    ASSERT_TRUE(pumpUntil(
        loop, [&] { return !speakerTones->tones().empty(); }, 10000));
    EXPECT_EQ(speakerTones->tones().front(), melody.front().Freq);
    EXPECT_FALSE(sound.CardOpen());

    TDaemonCommandOptions answer;
    answer.SwitchA = 1;
    daemon->ExecuteCommand(answer);
    ASSERT_TRUE(lineReaches(line, kLineConnected));
    // The queued rest of the ring is dropped and the ring does not start again.
    EXPECT_FALSE(sound.Beeper().Busy());
    EXPECT_FALSE(sound.Poll() && sound.Beeper().Busy());
    daemon->Stop();
}

TEST_F(SoundBridgeTest, WithABerkomAdapterTheCallsVoiceStaysOffTheSoundCard) {
    sim = std::make_unique<isdnsim::test::SimProcess>(deviceNetwork("berkom"));
    daemon->SettingsStore().WriteValue("Audio\\SpeechProcessor", Variant(1));
    ASSERT_EQ(daemon->Start(false, 0, nullptr), kDaemonStarted);
    ASSERT_EQ(daemon->Engine().DeviceKind, kDeviceBerkom);
    TKVSoundHandler& sound = *daemon->SoundHandler();
    EXPECT_EQ(sound.DeviceKind(), kDeviceBerkom);
    sound.SoundDir = home.folder.path().string();
    const auto ring = sine(425, 4000, 8000);
    home.folder.write("ringin.wav", waveFile(ring));
    home.folder.write("ringout.wav", waveFile(ring));
    const std::string ringStart(reinterpret_cast<const char*>(ring.data()), 800);

    // The incoming ring sounds from the card, the adapter's ringer port is set and its
    // audio path opened with the options' volumes.
    sim->ok("call door");
    ASSERT_TRUE(pumpUntil(
        loop, [&] { return busyLine() != 0; }, 10000));
    const std::uint32_t line = busyLine();
    EXPECT_TRUE(pumpUntil(
        loop, [&] { return readAll(speaker).find(ringStart) != std::string::npos; }, 10000));
    for (const char* request :
         {"(port level)", "(audio path)", "(input volume)", "(output volume)"}) {
        EXPECT_TRUE(pumpUntil(
            loop, [&] { return readAll(sim->logPath()).find(request) != std::string::npos; },
            10000))
            << request;
    }

    // Answered, the port is released and the card stays closed.
    TDaemonCommandOptions answer;
    answer.SwitchA = 1;
    daemon->ExecuteCommand(answer);
    ASSERT_TRUE(lineReaches(line, kLineConnected));
    EXPECT_TRUE(pumpUntil(
        loop, [&] { return readAll(sim->logPath()).find("(release port)") != std::string::npos; },
        10000));
    EXPECT_FALSE(sound.CardOpen());
    hangUpAllLines();

    // An outgoing call has no ring-back from the card: the adapter plays the network's.
    std::uint32_t out = 0;
    ASSERT_TRUE(daemon->Engine().Dial(out, "202"));
    ASSERT_TRUE(pumpUntil(
        loop, [&] { return daemon->Engine().GetLine(out).MessageType == 0x01; }, 10000));
    EXPECT_EQ(sound.ToneMode(daemon->LineData(out)->AudioSlot), 0);
    EXPECT_FALSE(sound.CardOpen());
    daemon->Stop();
}

}  // namespace
}  // namespace korvane::test
