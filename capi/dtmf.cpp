/*
 * Builds the A-law sample blocks for sending keypad tones and recognises received digits in blocks
 * of linear samples. Both constructors compute their tables once, and later calls only read them.
 * Classify judges one block without keeping state, while Detect compares its result with that of
 * the preceding block to find where a digit ends. Blocks of one stream therefore have to reach
 * Detect in order.
 */
#include "capi/dtmf.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "audio/codec/alaw.h"

namespace korvane {

namespace {

constexpr double kRowHz[4] = {697, 770, 852, 941};
constexpr double kColumnHz[4] = {1209, 1336, 1477, 1633};
// Columns come first, then rows, because Classify compares tables 0-2 and 3-6 as two groups. 1633
// Hz has no table, so A to D can be sent but not reported.
constexpr double kReferenceHz[7] = {1209, 1336, 1477, 697, 770, 852, 941};
constexpr char kDigits[] = "123456789*0#";
constexpr int kSampleRate = 8000;

// Row and column of a keypad character, -1 when it has none.
struct Key {
    int row = -1;
    int column = -1;
};

Key keyOf(char c) {
    static constexpr const char* kPad[4] = {"123A", "456B", "789C", "*0#D"};
    if (c >= 'a' && c <= 'd') {
        c = static_cast<char>(c - 'a' + 'A');
    }
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            if (kPad[row][column] == c) {
                return {row, column};
            }
        }
    }
    return {};
}

}  // namespace

TDtmfTones::TDtmfTones() {
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            // GetSendTone uses the same index: '5' is row 1, column 1, so block 5.
            auto& block = blocks_[static_cast<std::size_t>(row * 4 + column)];
            for (int k = 0; k < kBlockSize; ++k) {
                const double t = static_cast<double>(k) / kSampleRate;
                // Two sines can add up to twice kAmplitude, and that peak has to fit in 16 bits
                // before the cast.
                const double value =
                    kAmplitude * (std::sin(2 * std::numbers::pi * kRowHz[row] * t) +
                                  std::sin(2 * std::numbers::pi * kColumnHz[column] * t));
                block[static_cast<std::size_t>(k)] =
                    PcmToAlawSample(static_cast<std::int16_t>(std::lround(value)));
            }
        }
    }
}

bool TDtmfTones::GetSendTone(char character, const std::uint8_t*& block, int& size) const {
    const Key key = keyOf(character);
    if (key.row < 0) {
        return false;
    }
    // The caller gets a pointer into this object's table, not a copy. For an unknown character
    // both outputs stay untouched.
    block = blocks_[static_cast<std::size_t>(key.row * 4 + key.column)].data();
    size = kBlockSize;
    return true;
}

TDtmfDetector::TDtmfDetector() {
    for (std::size_t t = 0; t < references_.size(); ++t) {
        for (int k = 0; k < kBlockSize; ++k) {
            const double phase = 2 * std::numbers::pi * kReferenceHz[t] * k / kSampleRate;
            // Sine and cosine alternate, the layout Classify reads back.
            references_[t][static_cast<std::size_t>(2 * k)] =
                static_cast<std::int8_t>(std::trunc(127 * std::sin(phase)));
            references_[t][static_cast<std::size_t>(2 * k + 1)] =
                static_cast<std::int8_t>(std::trunc(127 * std::cos(phase)));
        }
    }
}

// Drops a digit still in progress without reporting it.
void TDtmfDetector::Reset() {
    previous_ = -1;
    repeat_ = 0;
}

int TDtmfDetector::Classify(std::span<const std::int16_t, kBlockSize> block,
                            std::array<int, 7>* energies) const {
    std::array<int, 7> energy{};
    for (std::size_t t = 0; t < references_.size(); ++t) {
        std::int64_t s = 0;
        std::int64_t c = 0;
        for (int k = 0; k < kBlockSize; ++k) {
            // The high byte of each sample, as a signed value.
            const int sample = static_cast<std::int8_t>(static_cast<std::uint16_t>(block[k]) >> 8);
            s += sample * references_[t][static_cast<std::size_t>(2 * k)];
            c += sample * references_[t][static_cast<std::size_t>(2 * k + 1)];
        }
        const std::int64_t sn = s / kBlockSize;
        const std::int64_t cn = c / kBlockSize;
        // Squaring and adding both sums makes the energy independent of the tone's phase.
        energy[t] = static_cast<int>((sn * sn + cn * cn) / 8);
    }
    if (energies != nullptr) {
        *energies = energy;
    }
    // Strongest and second of the columns (tables 0-2) and of the rows (tables 3-6).
    const auto strongest = [&](int first, int count, int& best, int& second) {
        int index = first;
        for (int t = first; t < first + count; ++t) {
            if (energy[static_cast<std::size_t>(t)] > energy[static_cast<std::size_t>(index)]) {
                index = t;
            }
        }
        // On a tie the first table wins and the second value equals the best.
        best = energy[static_cast<std::size_t>(index)];
        second = 0;
        for (int t = first; t < first + count; ++t) {
            if (t != index) {
                second = std::max(second, energy[static_cast<std::size_t>(t)]);
            }
        }
        return index;
    };
    int columnBest = 0, columnSecond = 0, rowBest = 0, rowSecond = 0;
    const int column = strongest(0, 3, columnBest, columnSecond);
    const int row = strongest(3, 4, rowBest, rowSecond);
    // Silence gives zero energies, which fail these strict comparisons.
    const bool present = columnBest > kRatio * columnSecond && rowBest > kRatio * rowSecond &&
                         columnBest > kThreshold && rowBest > kThreshold;
    // 1336 Hz (table 1) with 770 Hz (table 4) gives 1 + 3 * 1 = 4, which is '5' in kDigits.
    return present ? column + 3 * (row - 3) : -1;
}

char TDtmfDetector::Detect(std::span<const std::int16_t, kBlockSize> block) {
    const int index = Classify(block);
    repeat_ = index == previous_ ? repeat_ + 1 : 0;
    // A digit is reported once, when the index changes: blocks giving 4, 4, -1 return 0, 0, '5'. A
    // direct change to another digit also reports the earlier one.
    const char result = (repeat_ == 0 && previous_ != -1) ? kDigits[previous_] : 0;
    previous_ = index;
    return result;
}

}  // namespace korvane
