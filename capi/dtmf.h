// In-band DTMF on 8 kHz voice: ready-made dual-tone blocks to send into the B channel, and
// a detector that finds one digit in a block of 512 samples by correlating it with seven
// reference tones. Both are per instance: nothing is shared between lines.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace korvane {

class TDtmfTones {
  public:
    static constexpr int kBlockSize = 800;   // 100 ms
    static constexpr int kAmplitude = 8700;  // of each of the two tones, 16-bit scale

    TDtmfTones();

    // The block of '0'-'9', '*', '#', 'A'-'D' (or 'a'-'d') as B-channel A-law; false and
    // the outputs untouched for any other character.
    bool GetSendTone(char character, const std::uint8_t*& block, int& size) const;

  private:
    std::array<std::array<std::uint8_t, kBlockSize>, 16> blocks_{};
};

class TDtmfDetector {
  public:
    static constexpr int kBlockSize = 512;
    static constexpr int kThreshold = 11000;
    static constexpr int kRatio = 8;

    TDtmfDetector();

    // Feeds one block of 16-bit samples. A digit is reported once, at the first block in
    // which its tone has changed or ended; every other block gives 0.
    char Detect(std::span<const std::int16_t, kBlockSize> block);

    // The digit index of one block alone (column + 3 x row, -1 for none), and the seven
    // tone energies it was found from (1209, 1336, 1477, 697, 770, 852, 941 Hz).
    int Classify(std::span<const std::int16_t, kBlockSize> block,
                 std::array<int, 7>* energies = nullptr) const;

    void Reset();

  private:
    std::array<std::array<std::int8_t, 2 * kBlockSize>, 7> references_{};
    int previous_ = -1;
    int repeat_ = 0;
};

}  // namespace korvane
