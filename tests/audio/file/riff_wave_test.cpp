/*
 * Tests the WAVE header reader and writer on byte vectors built in memory, so no file on disk is
 * involved. Most tests put chunks together with the riff and chunk helpers and pass them to parse,
 * then look at the format, data offset and data size that come back. Refused input goes through
 * errorOf instead, which turns the exception into a text to compare. The last two tests go the
 * other way: they take a header from WaveHeaderBytes, append sample bytes and parse the result
 * again.
 */
#include "audio/file/riff_wave.h"

#include <gtest/gtest.h>

#include "audio/file/file_open_error.h"
#include "tests/audio/riff_builder.h"

namespace korvane {
namespace {

using testing::chunk;
using testing::pcmFormatBody;
using testing::riff;
using Bytes = std::vector<std::uint8_t>;

WaveDataLayout parse(const Bytes& bytes) {
    MemoryByteSource source(bytes.data(), bytes.size());
    return ReadWaveHeader(source);
}

// A successful parse gives "opened", which matches none of the expected error texts, so a bad file
// that is accepted by mistake fails its row.
std::string errorOf(const Bytes& bytes) {
    try {
        parse(bytes);
    } catch (const EFOpenError& e) {
        return e.text();
    }
    return "opened";
}

// The last argument adds the cbSize field, which makes the body 18 bytes long; without it the body
// is the bare 16 bytes.
const Bytes kFmt = chunk("fmt ", pcmFormatBody(8000, 16, 1, true));
const Bytes kData = chunk("data", Bytes(10, 0x11));

TEST(RiffWave, RefusesWhatIsNoUsableWaveFile) {
    // The body is stretched to 18 + 300 = 318 bytes so that the chunk really holds the extra bytes
    // cbSize claims. The refusal then comes from the size of the record, not from a cbSize that
    // reaches past the chunk.
    Bytes fmtTooLarge = pcmFormatBody(8000, 16, 1, true, 300);
    fmtTooLarge.resize(318);
    Bytes cbSizePastChunk = pcmFormatBody(8000, 16, 1, true, 4);  // 18-byte chunk, cbSize 4
    struct Case {
        const char* name;
        Bytes file;
        const char* text;
    };
    // Input that ends, or a fmt chunk that ends, before the needed bytes gives "cannot read";
    // bytes that are there but make no acceptable WAVE give "bad format". In the last row the
    // chunk claims 40 bytes and holds 16.
    const Case cases[] = {
        {"empty file", {}, "cannot read"},
        {"shorter than a RIFF header", {'R', 'I', 'F', 'F', 4, 0}, "cannot read"},
        {"another form type", riff("AVI ", {kFmt, kData}), "bad format"},
        {"not RIFF", chunk("RIFX", {'W', 'A', 'V', 'E'}), "bad format"},
        {"no fmt chunk", riff("WAVE", {kData}), "bad format"},
        {"no data chunk", riff("WAVE", {kFmt}), "bad format"},
        {"data before fmt", riff("WAVE", {kData, kFmt}), "bad format"},
        {"fmt shorter than 16 bytes", riff("WAVE", {chunk("fmt ", Bytes(14, 1)), kData}),
         "cannot read"},
        {"fmt larger than a format buffer", riff("WAVE", {chunk("fmt ", fmtTooLarge), kData}),
         "bad format"},
        {"cbSize past the fmt chunk", riff("WAVE", {chunk("fmt ", cbSizePastChunk), kData}),
         "bad format"},
        {"fmt chunk cut by the end of the file",
         riff("WAVE", {chunk("fmt ", pcmFormatBody(8000, 16, 1, false), 40)}), "cannot read"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(errorOf(c.file), c.text) << c.name;
    }
}

TEST(RiffWave, SixteenByteFormatChunkHasNoExtra) {
    const WaveDataLayout layout =
        parse(riff("WAVE", {chunk("fmt ", pcmFormatBody(8000, 16, 1, false)), kData}));
    EXPECT_EQ(layout.format.cbSize, 0);
    EXPECT_EQ(layout.format.nSamplesPerSec, 8000u);
    EXPECT_EQ(layout.format.nBlockAlign, 2);
    // RIFF header 12, fmt chunk 8 + 16, header of the data chunk 8: the samples start at 44.
    EXPECT_EQ(layout.dataOffset, 12u + 24u + 8u);
    EXPECT_EQ(layout.dataSize, 10u);
}

TEST(RiffWave, SkipsOtherChunksWithTheirPadBytes) {
    // LIST has an odd body of 5 bytes, so the next chunk starts one pad byte later; a reader that
    // forgot the pad would look for "fmt " at the wrong place.
    const Bytes file = riff("WAVE", {chunk("LIST", Bytes(5, 'x')), kFmt, chunk("fact", Bytes(4, 0)),
                                     chunk("data", Bytes{1, 2, 3}), chunk("junk", Bytes(6, 9))});
    const WaveDataLayout layout = parse(file);
    EXPECT_EQ(layout.dataSize, 3u);  // the chunk after "data" is not audio
    EXPECT_EQ(file[layout.dataOffset], 1);
}

TEST(RiffWave, DataChunkEndsAtTheEndOfACutFile) {
    // The claimed size is far larger than the 100 bytes present, so the reader has to limit it to
    // what the source holds; with 40 bytes cut off, 60 remain.
    Bytes file = riff("WAVE", {kFmt, chunk("data", Bytes(100, 7), 0xFFFFFFFF)});
    EXPECT_EQ(parse(file).dataSize, 100u);
    file.resize(file.size() - 40);
    EXPECT_EQ(parse(file).dataSize, 60u);
}

// Sizes that a writer cut off by a crash left unwritten (0) mean "to the end of the file",
// for the RIFF chunk as for the data chunk.
TEST(RiffWave, UnwrittenSizesReachToTheEndOfTheFile) {
    struct Case {
        const char* name;
        std::uint32_t riffSize;
        std::uint32_t dataSize;
        std::uint64_t want;
    };
    // 4 + 8 + 16 + 8 = 36 is the RIFF size of a file whose header is complete but whose samples
    // are not counted yet; the 100 bytes behind it must still be found. A data size that was
    // written holds even with more bytes following, hence 60 in the third row.
    const Case cases[] = {
        {"both sizes 0", 0, 0, 100},
        {"data size 0", 4 + 8 + 16 + 8, 0, 100},
        {"RIFF size 0", 0, 60, 60},
        {"RIFF size past the end", 0xFFFFFFFF, 0, 100},
        {"both written", 4 + 8 + 16 + 8 + 100, 100, 100},
    };
    for (const Case& c : cases) {
        Bytes file = riff("WAVE", {chunk("fmt ", pcmFormatBody(8000, 16, 1, false)),
                                   chunk("data", Bytes(100, 7), c.dataSize)});
        // The RIFF size is patched in at offset 4, lowest byte first: 36 becomes 0x24, 0, 0, 0.
        for (int i = 0; i < 4; ++i) {
            file[4 + static_cast<std::size_t>(i)] =
                static_cast<std::uint8_t>(c.riffSize >> (8 * i));
        }
        const WaveDataLayout layout = parse(file);
        EXPECT_EQ(layout.dataOffset, 44u) << c.name;
        EXPECT_EQ(layout.dataSize, c.want) << c.name;
    }
}

TEST(RiffWave, HeaderOfAWrittenFile) {
    const Bytes header = WaveHeaderBytes(WaveFormats[2], 1000);
    ASSERT_EQ(header.size(), 46u);
    EXPECT_EQ(Bytes(header.begin() + 12, header.begin() + 20),
              (Bytes{'f', 'm', 't', ' ', 18, 0, 0, 0}));
    // 0x040E is 1038: the 46 header bytes and 1000 sample bytes, less the 8 bytes of the RIFF
    // chunk's own header.
    EXPECT_EQ(Bytes(header.begin(), header.begin() + 8),
              (Bytes{'R', 'I', 'F', 'F', 0x0E, 0x04, 0, 0}));
    EXPECT_EQ(DataSizeOffset(WaveFormats[2]), 42u);

    Bytes file = header;
    file.resize(46 + 1000, 0);
    const WaveDataLayout layout = parse(file);
    EXPECT_TRUE(SameWaveFormat(layout.format, WaveFormats[2]));
    EXPECT_EQ(layout.dataOffset, 46u);
    EXPECT_EQ(layout.dataSize, 1000u);
}

TEST(RiffWave, OddFormatRecordIsPadded) {
    WaveFormatEx format = WaveFormats[2];
    // One extra byte makes the format record 19 bytes long, padded to 20, so the header grows to
    // 12 + 8 + 20 + 8 = 48 bytes.
    format.cbSize = 1;
    format.extra[0] = 0x77;
    const Bytes header = WaveHeaderBytes(format, 3);
    EXPECT_EQ(header.size(), 48u);
    EXPECT_EQ(DataSizeOffset(format), 44u);
    Bytes file = header;
    file.insert(file.end(), {1, 2, 3, 0});
    const WaveDataLayout layout = parse(file);
    EXPECT_EQ(layout.format.extra[0], 0x77);
    EXPECT_EQ(layout.dataSize, 3u);
    // The file has 48 + 3 + 1 = 52 bytes, so the RIFF size is 44: it counts the pad bytes of both
    // chunks, while the data size stays 3.
    EXPECT_EQ(RiffSizeFor(format, 3), file.size() - 8);
}

}  // namespace
}  // namespace korvane
