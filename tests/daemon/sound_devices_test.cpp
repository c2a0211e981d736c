// The telephone's audio equipment other than the sound card, end to end against the
// simulated network: the Eicon DIVA's audio path opens on the B channel the network named,
// its gains from the options and from the volume commands reach the device, the Billion's
// volumes too, and with the voice on a device the incoming ring sounds through the system's
// sound playback.
#include <gtest/gtest.h>

#include <fstream>

#include "audio/device/sound_backends.h"
#include "daemon/sound_handler.h"
#include "foundation/ez_registry.h"
#include "tests/daemon/daemon_call_fixture.h"
#include "tests/daemon/wave_samples.h"
#include "tests/support/scoped_environment.h"

namespace korvane::test {
namespace {

// Speech-processor choices of the options: 3 Eicon DIVA, 5 Billion.
constexpr int kSpeechProcessorDiva = 3;
constexpr int kSpeechProcessorBillion = 5;

class SoundDeviceTest : public VirtualCardCallTest {
  public:
    void startWith(const char* device, int speechProcessor) {
        sim = std::make_unique<isdnsim::test::SimProcess>(deviceNetwork(device));
        daemon->SettingsStore().WriteValue("Audio\\SpeechProcessor", Variant(speechProcessor));
        ASSERT_EQ(daemon->Start(false, 0, nullptr), kDaemonStarted);
        ASSERT_NE(daemon->SoundHandler(), nullptr);
    }
    static std::string readAll(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::string simLog() const { return readAll(sim->logPath()); }
    bool logged(const std::string& text) {
        return pumpUntil(
            loop, [&] { return simLog().find(text) != std::string::npos; }, 10000);
    }
};

TEST_F(SoundDeviceTest, TheDivaVolumeCommandsSetTheGainsOfTheDeviceInACall) {
    startWith("eicon", kSpeechProcessorDiva);
    ASSERT_EQ(daemon->Engine().DeviceKind, kDeviceEicon);
    TKVSoundHandler& sound = *daemon->SoundHandler();
    std::vector<std::pair<int, int>> percents;
    sound.OnDivaGains = [&, told = sound.OnDivaGains](int speaker, int microphone) {
        percents.emplace_back(speaker, microphone);
        told(speaker, microphone);
    };
    connectedCall("200");
    // The options' gains (speaker and microphone 8 dB) go to the device with the call's
    // audio, and their percentages to the remote control's transmitter.
    EXPECT_TRUE(logged("7: 1C 05 05 B4 22 B4 22 [")) << simLog();
    ASSERT_FALSE(percents.empty());
    EXPECT_EQ(percents.back(), std::make_pair(82, 82));

    // -SDIVASPKVOL=0 -SDIVAMICVOL=100: speaker -33 dB, microphone +17 dB.
    TDaemonCommandOptions volumes;
    volumes.SpkGainGiven = 1;
    volumes.SpkGain = -33;
    volumes.MicGainGiven = 1;
    volumes.MicGain = 17;
    daemon->ExecuteCommand(volumes);
    const auto& block = daemon->Options().EiconDivaVolume;
    EXPECT_EQ(static_cast<std::int8_t>(block[9]), -33);
    EXPECT_EQ(static_cast<std::int8_t>(block[10]), 17);
    EXPECT_EQ(static_cast<std::int8_t>(block[11]), -33);
    EXPECT_EQ(static_cast<std::int8_t>(block[12]), 17);
    // The Berkom, Billion and DIVA volume settings of the options stay as they were.
    EXPECT_EQ(daemon->Options().DeviceVolumes,
              (std::array<std::int32_t, 9>{7, 1, 5, 4, 4, 3, 4, 0, 0}));
    EXPECT_TRUE(logged("7: 1C 05 05 31 10 01 88 [")) << simLog();
    EXPECT_TRUE(logged("7: 1C 05 22 31 10 01 88 [")) << simLog();
    EXPECT_EQ(percents.back(), std::make_pair(0, 100));
    hangUpAllLines();
}

// The network names each call's B channel (its Channel identification element), and the
// DIVA's audio path opens on that channel by itself when a call connects: an outgoing call on
// B1, an incoming call beside it on B2 once the user picks its line.
TEST_F(SoundDeviceTest, TheDivaAudioPathOpensOnTheChannelTheNetworkNamed) {
    daemon->SettingsStore().WriteValue("CapiMaxCon", Variant(2));  // two lines
    startWith("eicon", kSpeechProcessorDiva);
    TKVSoundHandler& sound = *daemon->SoundHandler();
    const std::uint32_t outgoing = connectedCall("200");
    EXPECT_EQ(daemon->Engine().GetLine(outgoing).ChannelText, "B1");
    EXPECT_TRUE(logged("DIVA DI_ADV_CODEC (2), 4: 1C 02 01 05, 4: 7F 02 18 01 [")) << simLog();

    sim->ok("call door");
    std::uint32_t incoming = 0;
    ASSERT_TRUE(pumpUntil(
        loop,
        [&] {
            for (std::uint32_t n = 1; n <= daemon->Engine().LineCount(); ++n) {
                if (n != outgoing && daemon->Engine().GetLine(n).IsIncomingCall()) {
                    incoming = n;
                }
            }
            return incoming != 0;
        },
        10000));
    TDaemonCommandOptions answer;
    answer.SwitchA = 1;
    daemon->ExecuteCommand(answer);
    ASSERT_TRUE(lineReaches(incoming, kLineConnected));
    EXPECT_EQ(daemon->Engine().GetLine(incoming).ChannelText, "B2");
    sound.SetActiveLine(daemon->LineData(incoming)->AudioSlot);
    EXPECT_TRUE(logged("DIVA DI_ADV_CODEC (2), 4: 1C 02 01 05, 4: 7F 02 18 02 [")) << simLog();
    EXPECT_FALSE(sound.CardOpen());
    hangUpAllLines();
}

// The port of the options decides which audio path opens: the speakerphone's from the first
// call after a start on, never the handset's with the speakerphone's volumes; and a port
// changed while the telephone runs counts from the next call.
TEST_F(SoundDeviceTest, TheDivaOpensThePathOfThePortTheOptionsChoose) {
    daemon->SettingsStore().WriteValue("Audio\\EiconDivaEx_Port", Variant(1));  // speakerphone
    startWith("eicon", kSpeechProcessorDiva);
    ASSERT_EQ(daemon->Options().EiconDivaPort, 1);
    const std::string handsetPath = "DIVA DI_ADV_CODEC (2), 4: 1C 02 01 05, 4: 7F 02 18 01 [";
    const std::string speakerPath = "DIVA DI_ADV_CODEC (2), 3: 1C 01 10, 4: 7F 02 18 01 [";
    connectedCall("200");
    EXPECT_TRUE(logged(speakerPath)) << simLog();
    EXPECT_EQ(simLog().find(handsetPath), std::string::npos) << simLog();
    hangUpAllLines();

    daemon->Options().EiconDivaPort = 0;  // the headset, as the options apply it
    const std::size_t before = simLog().size();
    connectedCall("200");
    EXPECT_TRUE(pumpUntil(
        loop, [&] { return simLog().find(handsetPath, before) != std::string::npos; }, 10000))
        << simLog().substr(before);
    EXPECT_EQ(simLog().find(speakerPath, before), std::string::npos) << simLog().substr(before);
    hangUpAllLines();
}

TEST_F(SoundDeviceTest, TheBillionGetsItsVolumesWhenACallsAudioOpens) {
    daemon->SettingsStore().WriteValue("Audio\\BillionSpkVolume", Variant(6));
    daemon->SettingsStore().WriteValue("Audio\\BillionMicVolume", Variant(2));
    startWith("billion", kSpeechProcessorBillion);
    ASSERT_EQ(daemon->Engine().DeviceKind, kDeviceBillion);
    connectedCall("200");
    EXPECT_TRUE(logged("Billion output volume 48 [03 00 30]")) << simLog();
    EXPECT_TRUE(logged("Billion input volume 16 [02 00 10]")) << simLog();
    EXPECT_FALSE(daemon->SoundHandler()->CardOpen());
    hangUpAllLines();
}

TEST_F(SoundDeviceTest, WithTheVoiceOnADeviceTheRingSoundsThroughTheSystemSound) {
    startWith("eicon", kSpeechProcessorDiva);
    TKVSoundHandler& sound = *daemon->SoundHandler();
    sound.SoundDir = home.folder.path().string();
    const auto ring = sine(1000, 4000, 8000);
    home.folder.write("ringin.wav", waveFile(ring));
    const std::string ringStart(reinterpret_cast<const char*>(ring.data()), 800);

    sim->ok("call door");
    ASSERT_TRUE(pumpUntil(
        loop, [&] { return busyLine() != 0; }, 10000));
    EXPECT_TRUE(sound.SystemSoundPlaying());
    EXPECT_TRUE(pumpUntil(
        loop, [&] { return readAll(speaker).find(ringStart) != std::string::npos; }, 10000));

    const std::uint32_t line = busyLine();
    TDaemonCommandOptions answer;
    answer.SwitchA = 1;
    daemon->ExecuteCommand(answer);
    ASSERT_TRUE(lineReaches(line, kLineConnected));
    EXPECT_FALSE(sound.SystemSoundPlaying());
    EXPECT_FALSE(sound.CardOpen());
    hangUpAllLines();

    // Without the ring file switch nothing sounds from the card.
    sound.RingInWav = false;
    sim->ok("call door");
    ASSERT_TRUE(pumpUntil(
        loop, [&] { return busyLine() != 0; }, 10000));
    EXPECT_FALSE(sound.SystemSoundPlaying());
    EXPECT_FALSE(sound.CardOpen());
    hangUpAllLines();
}

}  // namespace
}  // namespace korvane::test
