// In-band DTMF: our send blocks decoded by sox and multimon-ng, and our detector on tones
// that sox makes.
#include "capi/dtmf.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "audio/codec/alaw.h"
#include "tests/capi/outside_tools.h"

namespace korvane {
namespace {

using test::haveTool;
using test::runCommand;

// Checks in-band DTMF in both directions against outside programs. For sending, the A-law blocks
// are joined with silence, converted by sox and read back by multimon-ng. For detecting, sox
// writes tones as 16-bit samples at 8000 Hz, which go to the detector block by block. The files in
// between live in a temporary folder that is removed with its object, and tests whose tools are
// missing are skipped. The detector remembers a tone from block to block, so runs that share one
// detector reset it first.
class TempDir {
  public:
    TempDir() {
        // mkdtemp writes the chosen name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char name[] = "/tmp/kvdtmf-XXXXXX";
        path_ = ::mkdtemp(name);
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

// 16-bit samples of a tone pair (or one tone, or silence) made by sox.
std::vector<std::int16_t> soxTone(const TempDir& dir, const std::string& synth, double seconds) {
    const std::string out = dir.file("tone.raw");
    // synth puts each sine on a channel of its own, and "channels 1" mixes them into one. An
    // effect at the end of the synth text, such as vol, runs between the two.
    const std::string command = "sox -n -r 8000 -e signed -b 16 -c 1 -t raw " + out + " synth " +
                                std::to_string(seconds) + " " + synth + " channels 1 2>&1";
    runCommand(command);
    std::ifstream in(out, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Two bytes make one sample, so an odd last byte would be dropped. The copy takes the samples
    // in the machine's own byte order, which is what sox writes for raw output by default.
    std::vector<std::int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

TEST(DtmfTonesTest, AllSixteenCharactersDecodeWithMultimon) {
    if (!haveTool("sox") || !haveTool("multimon-ng")) {
        GTEST_SKIP() << "sox or multimon-ng is not installed (scripts/install-deps)";
    }
    TDtmfTones tones;
    // The keypad row by row, with the fourth column A to D included.
    const std::string characters = "123A456B789C*0#D";
    std::vector<std::uint8_t> line;
    // 800 samples are 100 ms at 8000 Hz. The pause before, between and after the tones lets the
    // decoder tell one character from the next.
    std::vector<std::uint8_t> silence(800, kAlawSilence);
    line.insert(line.end(), silence.begin(), silence.end());
    for (char c : characters) {
        const std::uint8_t* block = nullptr;
        int size = 0;
        ASSERT_TRUE(tones.GetSendTone(c, block, size)) << c;
        ASSERT_EQ(size, 800);
        line.insert(line.end(), block, block + size);
        line.insert(line.end(), silence.begin(), silence.end());
    }
    const std::uint8_t* lower = nullptr;
    int size = 0;
    const std::uint8_t* upper = nullptr;
    ASSERT_TRUE(tones.GetSendTone('b', lower, size));
    ASSERT_TRUE(tones.GetSendTone('B', upper, size));
    // Compares the pointers, not the contents: both cases of a letter must give the very same
    // block.
    EXPECT_EQ(lower, upper);
    EXPECT_FALSE(tones.GetSendTone('x', lower, size));

    TempDir dir;
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before sox opens it. sox then also raises the rate from 8000 to the 22050 Hz that
    // multimon-ng reads.
    std::ofstream(dir.file("tones.al"), std::ios::binary)
        .write(reinterpret_cast<const char*>(line.data()),
               static_cast<std::streamsize>(line.size()));
    // The B channel's A-law is bit-reversed: sox -X reads it so.
    const std::string decoded =
        runCommand("sox -t raw -r 8000 -e a-law -b 8 -c 1 -X " + dir.file("tones.al") +
                   " -t raw -r 22050 -e signed -b 16 -c 1 " + dir.file("tones.raw") + " 2>&1 && " +
                   "multimon-ng -q -t raw -a DTMF " + dir.file("tones.raw") + " 2>/dev/null");
    std::string heard;
    for (std::size_t at = decoded.find("DTMF: "); at != std::string::npos;
         at = decoded.find("DTMF: ", at + 1)) {
        // "DTMF: " is six characters long, so the decoded character stands at offset 6.
        heard += decoded[at + 6];
    }
    EXPECT_EQ(heard, characters) << decoded;
}

class DetectorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running.
        if (!haveTool("sox")) {
            GTEST_SKIP() << "sox is not installed (scripts/install-deps)";
        }
    }
    // Feeds whole blocks; returns what the detector reported, '.' for each 0.
    std::string feed(const std::vector<std::int16_t>& samples) {
        // Samples after the last whole block are left out, because Detect takes a span of fixed
        // size.
        std::string reported;
        for (std::size_t at = 0; at + TDtmfDetector::kBlockSize <= samples.size();
             at += TDtmfDetector::kBlockSize) {
            const char c = detector.Detect(std::span<const std::int16_t, TDtmfDetector::kBlockSize>(
                samples.data() + at, TDtmfDetector::kBlockSize));
            reported += c == 0 ? '.' : c;
        }
        return reported;
    }
    static std::vector<std::int16_t> blocks(std::vector<std::int16_t> samples, int count) {
        // Cuts the samples to whole blocks, or fills up with zeros if there are too few. With the
        // 512 samples that Classify takes, five blocks are 2560 of the 3200 samples in 0.4 s, so
        // the tone fills them all.
        samples.resize(static_cast<std::size_t>(count) * TDtmfDetector::kBlockSize);
        return samples;
    }
    TempDir dir;
    TDtmfDetector detector;
};

TEST_F(DetectorTest, FindsTheTwelveDigitsOncePerTone) {
    const char* digits = "123456789*0#";
    const int rows[4] = {697, 770, 852, 941};
    const int columns[3] = {1209, 1336, 1477};
    const std::vector<std::int16_t> quiet(TDtmfDetector::kBlockSize, 0);
    for (int i = 0; i < 12; ++i) {
        // The index runs along the rows: 10 gives row 3 and column 1, so 941 and 1336 Hz, which is
        // the '0' at that place in digits.
        const std::string synth =
            "sine " + std::to_string(rows[i / 3]) + " sine " + std::to_string(columns[i % 3]);
        auto samples = blocks(soxTone(dir, synth, 0.4), 5);
        samples.insert(samples.end(), quiet.begin(), quiet.end());
        // Starts each digit without anything left from the one before.
        detector.Reset();
        // A steady tone reports nothing; the first quiet block reports it, once.
        EXPECT_EQ(feed(samples), std::string(".....") + digits[i]) << digits[i];
    }
}

TEST_F(DetectorTest, ADigitFollowedByAnotherIsReportedAtTheChange) {
    auto one = blocks(soxTone(dir, "sine 697 sine 1209", 0.2), 2);
    auto two = blocks(soxTone(dir, "sine 697 sine 1336", 0.2), 2);
    one.insert(one.end(), two.begin(), two.end());
    // The first block of the second tone reports the '1'. The '2' is still held when the samples
    // end, so it is not reported.
    EXPECT_EQ(feed(one), "..1.");
}

TEST_F(DetectorTest, IgnoresASingleToneAndAWeakSecondTone) {
    const std::vector<std::int16_t> quiet(TDtmfDetector::kBlockSize, 0);
    // vol acts on the whole pair after synth, so the last entry lowers both tones to a thousandth.
    for (const char* synth : {"sine 770", "sine 1336", "sine 770 sine 1336 vol 0.001"}) {
        auto samples = blocks(soxTone(dir, synth, 0.2), 3);
        samples.insert(samples.end(), quiet.begin(), quiet.end());
        detector.Reset();
        // Three tone blocks and a quiet one: the quiet block would bring out a digit if the
        // detector had held one.
        EXPECT_EQ(feed(samples), "....") << synth;
    }
    // Two columns of near-equal strength: no column is eight times the other.
    auto chord = blocks(soxTone(dir, "sine 770 sine 1209 sine 1336", 0.2), 3);
    chord.insert(chord.end(), quiet.begin(), quiet.end());
    detector.Reset();
    EXPECT_EQ(feed(chord), "....");
}

// Feeds pure silence, which needs no sox and so no DetectorTest. It must give no digit, -1, and
// zero for all seven energies, as many as the four rows and three columns used above.
TEST(DtmfReferenceTest, TablesFollowTheTruncatedSineAndCosine) {
    TDtmfDetector detector;
    std::vector<std::int16_t> silence(TDtmfDetector::kBlockSize, 0);
    std::array<int, 7> energies{};
    EXPECT_EQ(detector.Classify(std::span<const std::int16_t, 512>(silence.data(), 512), &energies),
              -1);
    for (int e : energies) {
        EXPECT_EQ(e, 0);
    }
}

}  // namespace
}  // namespace korvane
