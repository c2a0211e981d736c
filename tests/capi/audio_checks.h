// Checks of audio files with programs we did not write: the samples of a file as sox
// decodes it, how alike two recordings are, a WAV file's parameters as python3's wave
// module reads them.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/capi/outside_tools.h"

namespace korvane::test {

// The simulator's announcement, and the caller's speech made with espeak-ng
// (tests/capi/data/make-speech-fixture.sh).
inline const std::string kAnnouncement =
    std::string(KORVANE_TEST_DATA) + "/../data/isdnsim/announcement.wav";
inline const std::string kSpeech = std::string(KORVANE_TEST_DATA) + "/capi/data/caller_speech.wav";

inline std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The samples of one channel of an audio file as sox decodes it.
inline std::vector<std::int16_t> samplesOf(const std::string& path, int channel = 0) {
    const std::string remix = channel > 0 ? " remix " + std::to_string(channel) : "";
    const std::string raw =
        runCommand("sox '" + path + "' -t raw -r 8000 -e signed -b 16 -c 1 -" + remix);
    std::vector<std::int16_t> samples(raw.size() / 2);
    if (!samples.empty()) {
        std::memcpy(samples.data(), raw.data(), samples.size() * 2);
    }
    return samples;
}

// The best normalised correlation of b against a, over shifts of up to maxShift samples.
// Its size alone counts: the line's A-law convention has the opposite sign bit to the
// textbook octet that the simulator and sox use, so audio crossing between them comes out
// inverted, which no ear can tell.
inline double bestCorrelation(const std::vector<std::int16_t>& a,
                              const std::vector<std::int16_t>& b, int maxShift = 400) {
    double best = 0;
    for (int shift = -maxShift; shift <= maxShift; shift += 1) {
        double ab = 0, aa = 0, bb = 0;
        for (std::size_t i = 0; i < a.size(); ++i) {
            const long j = static_cast<long>(i) + shift;
            if (j < 0 || j >= static_cast<long>(b.size())) {
                continue;
            }
            ab += double(a[i]) * b[j];
            aa += double(a[i]) * a[i];
            bb += double(b[j]) * b[j];
        }
        if (aa > 0 && bb > 0) {
            best = std::max(best, std::abs(ab) / std::sqrt(aa * bb));
        }
    }
    return best;
}

// The samples from the first one above the line's idle noise on.
inline std::vector<std::int16_t> withoutLeadingSilence(std::vector<std::int16_t> samples) {
    const auto voice = std::find_if(samples.begin(), samples.end(),
                                    [](std::int16_t v) { return std::abs(v) > 64; });
    samples.erase(samples.begin(), voice);
    return samples;
}

// "channels rate width frames" as python3's wave module reads the file.
inline std::string waveParamsText(const std::string& path) {
    return runCommand(
        "python3 -c \"import wave,sys; w=wave.open(sys.argv[1]); "
        "print(w.getnchannels(), w.getframerate(), w.getsampwidth(), "
        "w.getnframes())\" '" +
        path + "' 2>&1");
}

struct WaveParams {
    int channels = 0;
    int rate = 0;
    int width = 0;
    long frames = -1;
    std::string text;
};
inline WaveParams waveParams(const std::string& path) {
    WaveParams p;
    p.text = waveParamsText(path);
    std::istringstream(p.text) >> p.channels >> p.rate >> p.width >> p.frames;
    return p;
}

}  // namespace korvane::test
