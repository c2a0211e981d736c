// The ALSA devices without hardware: an ALSA configuration whose PCMs are the "file" plugin
// over the "null" device, so that what is played lands in a file and what is recorded
// comes from one.

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <vector>

#include "platform/sound/alsa/alsa_backend.h"
#include "tests/support/temp_folder.h"

namespace korvane::platform::sound {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Plays and records through AlsaWaveBackend and checks the device list and the bytes that pass
// through the files. SetUp writes the input data and the configuration and points ALSA_CONFIG_PATH
// at it, which has to happen before a test creates its backend. Buffers are then prepared and
// added to a stream, and DoneCounter lets the test wait until they are reported done before it
// looks at the result.
std::vector<uint8_t> readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class AlsaWaveTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::vector<uint8_t> input(4000);
        for (size_t i = 0; i < input.size(); ++i) {
            // Gives 0, 7, 14 and so on, modulo 256: element 37 is 259 - 256 = 3. Neighbouring
            // bytes differ, so a read that starts at the wrong byte shows up.
            input[i] = static_cast<uint8_t>(i * 7);
        }
        std::ofstream(dir / "in.raw", std::ios::binary)
            .write(reinterpret_cast<const char*>(input.data()),
                   static_cast<std::streamsize>(input.size()));
        // The stream is a temporary, closed at the end of the statement, so the configuration is
        // complete on disk before the variable names it. Only default has an infile; both PCMs
        // carry a hint with show on, which puts them in the device list.
        std::ofstream(dir / "asound.conf")
            << "pcm.!default { type file slave.pcm { type null } format raw file \""
            << (dir / "out.raw").string() << "\" infile \"" << (dir / "in.raw").string()
            << "\" hint { show on description \"Test sink\" } }\n"
            << "pcm.second { type file slave.pcm { type null } format raw file \""
            << (dir / "second.raw").string()
            << "\" hint { show on description \"Second test sink\" } }\n";
        ::setenv("ALSA_CONFIG_PATH", (dir / "asound.conf").c_str(), 1);
    }
    korvane::testing::TempFolder folder;
    const fs::path dir = folder.path();
};

struct DoneCounter {
    std::mutex mutex;
    std::condition_variable changed;
    int count = 0;
    WaveCallback callback() {
        return [this](WaveEvent event, WaveHeader*) {
            if (event == WaveEvent::Done) {
                std::lock_guard lock(mutex);
                ++count;
                changed.notify_all();
            }
        };
    }
    bool waitFor(int wanted) {
        std::unique_lock lock(mutex);
        // The count is tested under the lock, so a buffer done before the wait began is not
        // missed; after 10 seconds the result is false instead of a hang.
        return changed.wait_for(lock, 10s, [&] { return count >= wanted; });
    }
};

TEST_F(AlsaWaveTest, DevicesComeFromTheHints) {
    AlsaWaveBackend backend;
    ASSERT_EQ(backend.deviceCount(WaveDirection::Playback), 2);
    WaveDeviceCaps caps;
    ASSERT_EQ(backend.deviceCaps(WaveDirection::Playback, 1, caps), kWaveOk);
    EXPECT_EQ(caps.systemName, "second");
    EXPECT_EQ(caps.productName, "Second test sink");
    ASSERT_EQ(backend.deviceCaps(WaveDirection::Playback, -1, caps), kWaveOk);
    EXPECT_EQ(caps.systemName, "default");
    EXPECT_NE(caps.formats & classicFormatBit(44100, 16, 2), 0u);
    EXPECT_EQ(backend.deviceCaps(WaveDirection::Playback, 2, caps), kWaveBadDeviceId);
}

TEST_F(AlsaWaveTest, PlayedBuffersReachTheFileInOrder) {
    std::vector<uint8_t> expected;
    {
        // Backend and stream live in this block so that the file is read after they are gone.
        AlsaWaveBackend backend;
        DoneCounter done;
        std::unique_ptr<WaveStream> stream;
        ASSERT_EQ(backend.open(WaveDirection::Playback, -1, pcmFormat(8000, 16, 1), done.callback(),
                               stream),
                  kWaveOk);
        std::vector<std::vector<uint8_t>> data;
        std::vector<std::unique_ptr<WaveHeader>> headers;
        for (int i = 0; i < 5; ++i) {
            // Sizes run from 1000 to 1800 in steps of 200, filled with 1 to 5: a lost, repeated or
            // reordered buffer changes the file.
            data.emplace_back(1000 + 200 * i, static_cast<uint8_t>(i + 1));
            expected.insert(expected.end(), data.back().begin(), data.back().end());
            // The stream works with the header's address and data pointer while both vectors grow.
            // Each header has its own allocation, and moving an inner vector keeps its storage, so
            // neither address changes.
            headers.push_back(std::make_unique<WaveHeader>());
            headers.back()->data = data.back().data();
            headers.back()->bufferLength = static_cast<uint32_t>(data.back().size());
            ASSERT_EQ(stream->prepare(*headers.back()), kWaveOk);
            ASSERT_EQ(stream->add(*headers.back()), kWaveOk);
        }
        ASSERT_TRUE(done.waitFor(5));
        EXPECT_EQ(stream->close(), kWaveOk);
    }
    EXPECT_EQ(readFile(dir / "out.raw"), expected);
}

TEST_F(AlsaWaveTest, RecordingReadsTheInputFile) {
    AlsaWaveBackend backend;
    DoneCounter done;
    std::unique_ptr<WaveStream> stream;
    ASSERT_EQ(
        backend.open(WaveDirection::Capture, -1, pcmFormat(8000, 16, 1), done.callback(), stream),
        kWaveOk);
    std::vector<uint8_t> data(1000);
    WaveHeader header;
    header.data = data.data();
    header.bufferLength = 1000;
    ASSERT_EQ(stream->prepare(header), kWaveOk);
    ASSERT_EQ(stream->add(header), kWaveOk);
    ASSERT_EQ(stream->start(), kWaveOk);
    ASSERT_TRUE(done.waitFor(1));
    EXPECT_EQ(header.bytesRecorded, 1000u);
    const auto input = readFile(dir / "in.raw");
    EXPECT_TRUE(std::equal(data.begin(), data.end(), input.begin()));
}

}  // namespace
}  // namespace korvane::platform::sound
