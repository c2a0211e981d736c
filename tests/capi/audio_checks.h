// Checks of audio files with programs we did not write: the samples of a file as sox
// decodes it, how alike two recordings are, a WAV file's parameters as python3's wave
// module reads them.
#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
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

// The discrete Fourier transform of `x` in place (its size a power of two); the inverse,
// without the division by the size, with `inverse`.
inline void fourierTransform(std::vector<std::complex<double>>& x, bool inverse) {
    const std::size_t n = x.size();
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1) {
            j ^= bit;
        }
        j ^= bit;
        if (i < j) {
            std::swap(x[i], x[j]);
        }
    }
    // Each root from its own angle, not by repeated multiplication, which would pile up
    // rounding over long recordings.
    std::vector<std::complex<double>> roots(n / 2);
    for (std::size_t k = 0; k < n / 2; ++k) {
        roots[k] = std::polar(1.0, (inverse ? 2.0 : -2.0) * M_PI * double(k) / double(n));
    }
    for (std::size_t length = 2; length <= n; length <<= 1) {
        const std::size_t stride = n / length;
        for (std::size_t start = 0; start < n; start += length) {
            for (std::size_t k = 0; k < length / 2; ++k) {
                const std::complex<double> even = x[start + k];
                const std::complex<double> odd = x[start + k + length / 2] * roots[k * stride];
                x[start + k] = even + odd;
                x[start + k + length / 2] = even - odd;
            }
        }
    }
}

// The sums of a[i] * b[i + shift] for every shift: at index shift for shifts from 0 on, at
// index size + shift for negative ones (the size leaves room for every shift of the two).
inline std::vector<double> crossProducts(const std::vector<std::int16_t>& a,
                                         const std::vector<std::int16_t>& b) {
    std::size_t n = 1;
    while (n < a.size() + b.size()) {
        n <<= 1;
    }
    std::vector<std::complex<double>> fa(n), fb(n);
    std::copy(a.begin(), a.end(), fa.begin());
    std::copy(b.begin(), b.end(), fb.begin());
    fourierTransform(fa, false);
    fourierTransform(fb, false);
    for (std::size_t i = 0; i < n; ++i) {
        fa[i] = std::conj(fa[i]) * fb[i];
    }
    fourierTransform(fa, true);
    std::vector<double> products(n);
    for (std::size_t i = 0; i < n; ++i) {
        products[i] = fa[i].real() / double(n);
    }
    return products;
}

// The best normalised correlation of b against a, over shifts of up to maxShift samples.
// Its size alone counts: the line's A-law convention has the opposite sign bit to the
// textbook octet that the simulator and sox use, so audio crossing between them comes out
// inverted, which no ear can tell.
inline double bestCorrelation(const std::vector<std::int16_t>& a,
                              const std::vector<std::int16_t>& b, int maxShift = 400) {
    // Every shift's sum of products at once, through the Fourier transform: the sums one by
    // one cost as many passes over the recording as there are shifts, which a sanitizer build
    // on a busy machine stretches to minutes. A few shifts are summed one by one, which then
    // costs less than the transforms.
    const bool fewShifts = maxShift <= 8;
    const std::vector<double> products = fewShifts ? std::vector<double>() : crossProducts(a, b);
    const std::size_t n = products.size();
    // The sums of squares of any run of samples, from running totals.
    const auto runningSquares = [](const std::vector<std::int16_t>& samples) {
        std::vector<double> totals(samples.size() + 1, 0.0);
        for (std::size_t i = 0; i < samples.size(); ++i) {
            totals[i + 1] = totals[i] + double(samples[i]) * samples[i];
        }
        return totals;
    };
    const std::vector<double> squaresA = runningSquares(a);
    const std::vector<double> squaresB = runningSquares(b);
    const long sizeA = static_cast<long>(a.size());
    const long sizeB = static_cast<long>(b.size());
    double best = 0;
    for (long shift = -maxShift; shift <= maxShift; ++shift) {
        // The samples of a that meet one of b at this shift: first (inclusive) to last.
        const long first = std::max(0L, -shift);
        const long last = std::min(sizeA, sizeB - shift);
        if (last <= first) {
            continue;
        }
        double ab = 0;
        if (fewShifts) {
            for (long i = first; i < last; ++i) {
                ab +=
                    double(a[static_cast<std::size_t>(i)]) * b[static_cast<std::size_t>(i + shift)];
            }
        } else {
            ab = products[static_cast<std::size_t>((shift + static_cast<long>(n)) %
                                                   static_cast<long>(n))];
        }
        const double aa = squaresA[last] - squaresA[first];
        const double bb = squaresB[last + shift] - squaresB[first + shift];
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
