// The sound card in a three-party conference, end to end against the simulated network: the
// network mixes both parties onto the B channel of the conference's active call, and the
// card hears them and speaks to them whichever of the two conference lines the user has
// chosen; the lines' sound states follow the conference's start and end. The parties' tones
// are told apart by sox's band-pass filter.
#include <gtest/gtest.h>

#include <fstream>

#include "audio/codec/alaw.h"
#include "daemon/sound_handler.h"
#include "foundation/ez_registry.h"
#include "tests/capi/outside_tools.h"
#include "tests/daemon/daemon_call_fixture.h"

namespace korvane::test {
namespace {

// Two parties that answer and sound a tone each; every party's hearing is recorded.
const char* const kConferenceNetwork = R"(
[network]
record-dir = rec

[controller 1]
channels = 2
msn = 5551 5552
options = internal dtmf supplementary-services
services = hold 3pty

[party 300]
script = answer; tone 440

[party 301]
script = answer; tone 1250
)";

// The RMS level (full scale 1) of 8 kHz samples within `lowHz`..`highHz`, as sox's sinc
// band-pass filter leaves them.
double bandLevel(const std::vector<std::int16_t>& samples, int lowHz, int highHz,
                 const std::string& scratch) {
    std::ofstream(scratch, std::ios::binary)
        .write(reinterpret_cast<const char*>(samples.data()),
               static_cast<std::streamsize>(samples.size() * 2));
    const std::string stat =
        runCommand("sox -t raw -r 8000 -e signed -b 16 -c 1 '" + scratch + "' -n sinc " +
                   std::to_string(lowHz) + "-" + std::to_string(highHz) + " stat 2>&1");
    const std::size_t at = stat.find("RMS     amplitude:");
    return at == std::string::npos ? -1 : std::stod(stat.substr(at + 18));
}

// What a party heard (line bytes), the last `samples` of it as PCM.
std::vector<std::int16_t> heardTail(const std::string& bytes, std::size_t samples) {
    const std::size_t take = std::min(bytes.size(), samples);
    std::vector<std::int16_t> out;
    for (std::size_t i = bytes.size() - take; i < bytes.size(); ++i) {
        out.push_back(AlawToPcmSample(static_cast<std::uint8_t>(bytes[i])));
    }
    return out;
}

// The virtual microphone sounds a 1 kHz tone.
class SoundConferenceTest : public VirtualCardCallTest {
  public:
    SoundConferenceTest() : VirtualCardCallTest("tone:1000") {}

    // Dials `number` by command while `other` is busy, and waits until it is connected.
    std::uint32_t secondCall(const std::string& number, std::uint32_t other) {
        TDaemonCommandOptions dial;
        dial.NumberGiven = 1;
        dial.Number = number;
        daemon->ExecuteCommand(dial);
        std::uint32_t found = 0;
        pumpUntil(
            loop,
            [&] {
                for (std::uint32_t n = 1; n <= daemon->Engine().LineCount(); ++n) {
                    if (n != other && daemon->Engine().GetLine(n).LineType == kLineCall &&
                        daemon->Engine().GetLineState(n) != kLineIdle) {
                        found = n;
                    }
                }
                return found != 0;
            },
            10000);
        EXPECT_NE(found, 0u);
        EXPECT_TRUE(lineReaches(found, kLineConnected));
        return found;
    }
    // The file the simulator records what the party `number` hears into.
    std::string recordingOf(const std::string& number) {
        for (const std::string& call : calls()) {
            if (call.find(" remote=" + number + " ") != std::string::npos) {
                return call.substr(call.find("record=") + 7);
            }
        }
        return {};
    }
    // Waits until `path` has grown by `bytes` from its size now.
    bool grows(const std::string& path, std::size_t bytes) {
        const std::size_t from = readAll(path).size();
        return pumpUntil(
            loop, [&] { return readAll(path).size() >= from + bytes; }, 10000);
    }
    std::uint32_t slotOf(std::uint32_t line) { return daemon->LineData(line)->AudioSlot; }
    std::string scratch = home.folder.file("band.raw");
};

TEST_F(SoundConferenceTest, TheCardHearsAndSpeaksToBothPartiesFromEitherConferenceLine) {
    if (!haveTool("sox")) {
        GTEST_SKIP() << "sox tells the tones apart: install it (scripts/install-deps)";
    }
    daemon->SettingsStore().WriteValue("CapiMaxCon", Variant(2));  // two lines
    start(kConferenceNetwork);
    TKVSoundHandler& sound = *daemon->SoundHandler();
    TDaemonEngine& engine = daemon->Engine();

    // The first call is held while the user talks on a second line.
    const std::uint32_t first = connectedCall("300");
    ASSERT_TRUE(engine.Hold(first)) << engine.ErrorCode();
    ASSERT_TRUE(lineReaches(first, kLineHeld));
    const std::uint32_t second = secondCall("301", first);
    ASSERT_NE(second, 0u);
    sound.SetActiveLine(slotOf(second));
    ASSERT_EQ(sound.LineState(slotOf(second)), kSoundLive);

    ASSERT_TRUE(engine.Begin3PTY(second, first)) << engine.ErrorCode();
    ASSERT_TRUE(lineReaches(first, kLineInConference));
    ASSERT_TRUE(lineReaches(second, kLineInConference));
    // The held call's line takes part again: its sound line is live too.
    EXPECT_EQ(sound.LineState(slotOf(first)), kSoundLive);
    EXPECT_EQ(sound.LineState(slotOf(second)), kSoundLive);

    // The user picks the first call's line: the conference goes on on the card.
    sound.SetActiveLine(slotOf(first));
    EXPECT_TRUE(sound.CardOpen());
    ASSERT_TRUE(grows(speaker, 16000)) << "the card plays nothing";
    const std::vector<std::int16_t> heard = pcmTail(readAll(speaker), 4000);
    EXPECT_GT(bandLevel(heard, 400, 480, scratch), 0.02) << "the first party";
    EXPECT_GT(bandLevel(heard, 1200, 1300, scratch), 0.02) << "the second party";
    // Both parties hear the card's microphone.
    for (const char* party : {"300", "301"}) {
        const std::string recording = recordingOf(party);
        ASSERT_FALSE(recording.empty()) << party;
        ASSERT_TRUE(grows(recording, 8000)) << party;
        EXPECT_GT(bandLevel(heardTail(readAll(recording), 4000), 950, 1050, scratch), 0.02)
            << party << " hears the card";
    }

    // The conference ends: the held call goes back on hold, the active call is connected.
    ASSERT_TRUE(engine.End3PTY(first)) << engine.ErrorCode();
    ASSERT_TRUE(lineReaches(first, kLineHeld));
    ASSERT_TRUE(lineReaches(second, kLineConnected));
    EXPECT_EQ(sound.LineState(slotOf(first)), kSoundNothing);
    EXPECT_EQ(sound.LineState(slotOf(second)), kSoundLive);
    EXPECT_FALSE(sound.CardOpen()) << "the chosen line is on hold";
    hangUpAllLines();
}

}  // namespace
}  // namespace korvane::test
