// TAdvancedWave, the full-duplex device pair, and its 26-byte settings record.

#include "audio/device/advanced_wave.h"

#include <gtest/gtest.h>

#include "sound_device_fixture.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;
using platform::sound::WaveDirection;

// This format takes 8000 * 2 * 1 = 16000 bytes a second, so a buffer of 1000 bytes lasts 62.5 ms.
// The echo test advances its clock in steps of that length.
const WaveFormatEx kVoice = PcmWaveFormat(8000, 16, 1);

// The flags are raw bytes and not bool, so that a test can pass a stored value other than 0 and 1.
// Both devices use buffers of 1000 bytes.
TWaveDeviceSettings settingsOf(std::uint8_t recorderFirst, std::uint8_t firstOnly) {
    TWaveDeviceSettings settings;
    settings.RecorderFirst = recorderFirst;
    settings.FirstDeviceOnly = firstOnly;
    settings.Player = {-1, 4, 1000};
    settings.Recorder = {0, 3, 1000};
    return settings;
}

class AdvancedWaveTest : public testing::SoundDeviceFixture {
  protected:
    AdvancedWaveTest() {
        wave.SetBackend(backend);
        wave.SetFormat(kVoice);
        // Errors of the player and of the recorder both arrive here, since the pair passes them
        // on.
        wave.OnError = [this](TComponent*, std::int32_t code) { errors.push_back(code); };
    }

    TAdvancedWave wave;
    std::vector<int> errors;
};

TEST_F(AdvancedWaveTest, OpenFollowsTheSettingsOrder) {
    struct Case {
        std::uint8_t recorderFirst, firstOnly;
        bool playerOpen, recorderOpen;
    };
    const Case cases[] = {
        {0, 0, true, true},  {0, 1, true, false},  // only the first device: the player
        {1, 1, false, true},                       // only the first device: the recorder
        {1, 2, true, true},                        // a stored 2 is not "first device only"
        {2, 0, true, true},
    };
    for (const Case& c : cases) {
        // The pair is closed at the end of each round, because new settings are ignored while it
        // is active.
        wave.SetDeviceSettings(settingsOf(c.recorderFirst, c.firstOnly));
        ASSERT_TRUE(wave.Open());
        // The casts make the flags print as numbers; a uint8_t would be printed as a character.
        EXPECT_EQ(wave.Player().IsOpen(), c.playerOpen) << int(c.recorderFirst) << int(c.firstOnly);
        EXPECT_EQ(wave.Recorder().IsOpen(), c.recorderOpen)
            << int(c.recorderFirst) << int(c.firstOnly);
        EXPECT_TRUE(wave.Open()) << "already active";
        wave.Close();
        EXPECT_FALSE(wave.Active());
    }
    EXPECT_TRUE(errors.empty());
}

TEST_F(AdvancedWaveTest, WhenTheSecondDeviceFailsTheFirstIsClosedAgain) {
    wave.SetDeviceSettings(settingsOf(0, 0));
    // The player is first in these settings, so it is already open when the recorder is refused.
    // The single successful playback open below proves that order.
    backend->setOpenResult(WaveDirection::Capture, 0, platform::sound::kWaveAllocated);
    EXPECT_FALSE(wave.Open());
    EXPECT_FALSE(wave.Active());
    EXPECT_EQ(backend->successfulOpens(WaveDirection::Playback), 1);
    EXPECT_EQ(errors, std::vector<int>{platform::sound::kWaveAllocated})
        << "device errors reach the pair's OnError";
}

TEST_F(AdvancedWaveTest, SettingsAndFormatAreKeptWhileActive) {
    wave.SetDeviceSettings(settingsOf(0, 0));
    ASSERT_TRUE(wave.Open());
    // Both setters return without an error and change nothing while the pair is open, so the old
    // rate and order remain.
    wave.SetFormat(PcmWaveFormat(44100, 16, 2));
    wave.SetDeviceSettings(settingsOf(1, 1));
    EXPECT_EQ(wave.Format().nSamplesPerSec, 8000u);
    EXPECT_EQ(wave.Settings().RecorderFirst, 0);
}

TEST_F(AdvancedWaveTest, EchoPlaysWhatIsRecorded) {
    wave.SetDeviceSettings(settingsOf(0, 0));
    wave.Echo = true;
    int handed = 0;
    wave.OnDataRecorded = [&](const std::uint8_t*, int size) { handed += size; };
    ASSERT_TRUE(wave.Open());
    // Two buffers of 1000 bytes are queued, which is 125 ms of silence before the first echo is
    // heard.
    EXPECT_EQ(wave.Player().BytesPending(), 2000) << "the start primes with silence";
    // The count stays level: 2000 - 1000 played + 1000 echoed = 2000.
    advance(62500us);  // one recorded buffer of 1000 bytes, 1000 bytes of silence played
    EXPECT_EQ(handed, 1000);
    EXPECT_EQ(wave.Player().BytesPending(), 2000) << "no top-up: the echo only";
    advance(2 * 62500us);
    // After 187.5 ms 3000 bytes have been played. The first 2000 are the silence, so the first
    // recorded buffer begins at offset 2000. Its bytes count upwards and wrap at 256, as the cast
    // in the loop does.
    const auto played = speaker->contents();
    ASSERT_EQ(played.size(), 3000u);
    for (size_t i = 0; i < 1000; ++i) {
        ASSERT_EQ(played[2000 + i], static_cast<std::uint8_t>(i)) << i;
    }
}

TEST_F(AdvancedWaveTest, TestDevicesWithInjectedFailures) {
    wave.SetDeviceSettings(settingsOf(0, 0));
    EXPECT_EQ(wave.TestDevices(), kDuplexFull);
    EXPECT_FALSE(wave.Active());

    // The player alone still opens, which gives half duplex. Either way the test leaves both
    // devices closed.
    backend->setOpenResult(WaveDirection::Capture, 0, platform::sound::kWaveAllocated);
    EXPECT_EQ(wave.TestDevices(), kDuplexHalf);
    EXPECT_FALSE(wave.Player().IsOpen());
    EXPECT_FALSE(wave.Recorder().IsOpen());

    backend->setOpenResult(WaveDirection::Playback, 0, platform::sound::kWaveNoDriver);
    EXPECT_EQ(wave.TestDevices(), kDuplexNotReady);

    // The injected results stay in force until replaced, so both are reset before the pair can be
    // opened.
    backend->setOpenResult(WaveDirection::Playback, 0, platform::sound::kWaveOk);
    backend->setOpenResult(WaveDirection::Capture, 0, platform::sound::kWaveOk);
    ASSERT_TRUE(wave.Open());
    EXPECT_EQ(wave.TestDevices(), kDuplexNotReady) << "an active pair is not tested";
    wave.Close();

    platform::sound::VirtualWaveConfig playbackOnly;
    playbackOnly.playback.push_back({"speaker", nullptr, nullptr});
    wave.SetBackend(std::make_shared<platform::sound::VirtualWaveBackend>(playbackOnly));
    EXPECT_EQ(wave.TestDevices(), kDuplexNotReady) << "no recording device at all";
}

// The record is two flag bytes followed by six 32-bit values, 2 + 6 * 4 = 26, low byte first and
// without padding. So -1 becomes four FF bytes, 2000 (0x07D0) becomes D0 07 00 00, and 0x01020304
// becomes 4 3 2 1.
TEST(WaveDeviceSettings, TwentySixBytesFieldByField) {
    TWaveDeviceSettings settings;
    settings.RecorderFirst = 1;
    settings.FirstDeviceOnly = 2;
    settings.Player = {-1, 6, 2000};
    settings.Recorder = {3, 0x01020304, 0};
    const auto bytes = EncodeWaveDeviceSettings(settings);
    const std::array<std::uint8_t, 26> expected = {1, 2,    0xFF, 0xFF, 0xFF, 0xFF, 6, 0, 0,
                                                   0, 0xD0, 0x07, 0,    0,    3,    0, 0, 0,
                                                   4, 3,    2,    1,    0,    0,    0, 0};
    EXPECT_EQ(bytes, expected);

    TWaveDeviceSettings decoded;
    ASSERT_TRUE(DecodeWaveDeviceSettings(bytes, decoded));
    EXPECT_TRUE(SameWaveDeviceSettings(decoded, settings));
    EXPECT_TRUE(decoded.IsRecorderFirst());
    // The stored 2 survives decoding unchanged, as the comparison above shows, but only 1 counts
    // as set.
    EXPECT_FALSE(decoded.IsFirstDeviceOnly());

    TWaveDeviceSettings untouched = settingsOf(0, 0);
    // One byte too few is refused, and the target keeps its old contents.
    EXPECT_FALSE(DecodeWaveDeviceSettings(std::span(bytes).first(25), untouched));
    EXPECT_TRUE(SameWaveDeviceSettings(untouched, settingsOf(0, 0)));
    decoded.Recorder.BufferSize = 1;
    EXPECT_FALSE(SameWaveDeviceSettings(decoded, settings));
}

}  // namespace
}  // namespace korvane
