/*
 * Produces the audio a remote party sends, as A-law bytes in line order at 8 bytes per
 * millisecond. Each source appends to the caller's buffer on demand and keeps its own position
 * between reads, so the caller sets the pace. DTMF digits are rendered in one go into a byte
 * block, which a BytesSource can then play.
 */
#include "tools/isdnsim/audio_source.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <stdexcept>

#include "tools/isdnsim/alaw.h"

namespace isdnsim {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kSampleRate = 8000.0;

// A sine tone computed sample by sample while it is read; a sample count of 0 makes it endless.
class ToneSource : public AudioSource {
  public:
    ToneSource(double hz, std::size_t samples) : hz_(hz), left_(samples), endless_(samples == 0) {}
    std::size_t read(Bytes& out, std::size_t max) override {
        const std::size_t n = endless_ ? max : std::min(max, left_);
        // index_ runs on across reads, so the wave continues without a jump where one block ends
        // and the next begins.
        for (std::size_t i = 0; i < n; ++i, ++index_) {
            const double v =
                8000.0 * std::sin(2 * kPi * hz_ * static_cast<double>(index_) / kSampleRate);
            out.push_back(linearToLine(static_cast<std::int16_t>(std::lround(v))));
        }
        if (!endless_) {
            left_ -= n;
        }
        return n;
    }
    bool finished() const override { return !endless_ && left_ == 0; }
    bool endless() const override { return endless_; }

  private:
    double hz_;
    std::size_t left_;
    bool endless_;
    std::size_t index_ = 0;
};

struct DtmfPair {
    char digit;
    double low;
    double high;
};

constexpr DtmfPair kDtmf[] = {
    {'1', 697, 1209}, {'2', 697, 1336}, {'3', 697, 1477}, {'A', 697, 1633},
    {'4', 770, 1209}, {'5', 770, 1336}, {'6', 770, 1477}, {'B', 770, 1633},
    {'7', 852, 1209}, {'8', 852, 1336}, {'9', 852, 1477}, {'C', 852, 1633},
    {'*', 941, 1209}, {'0', 941, 1336}, {'#', 941, 1477}, {'D', 941, 1633},
};

const DtmfPair* findDtmf(char c) {
    // Lets "a" to "d" match the upper-case letters of the table.
    const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const auto& pair : kDtmf) {
        if (pair.digit == upper) {
            return &pair;
        }
    }
    return nullptr;
}

}  // namespace

std::size_t BytesSource::read(Bytes& out, std::size_t max) {
    std::size_t n = 0;
    // The test for empty bytes ends a looped source without data, which would otherwise wrap for
    // ever without filling anything.
    while (n < max && !bytes_.empty()) {
        if (pos_ >= bytes_.size()) {
            if (!loop_) {
                break;
            }
            pos_ = 0;
        }
        // One read may cross the end several times: three looped bytes and a max of 5 give all
        // three, then the first two again, leaving pos_ at 2.
        const std::size_t take = std::min(max - n, bytes_.size() - pos_);
        out.insert(out.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(pos_),
                   bytes_.begin() + static_cast<std::ptrdiff_t>(pos_ + take));
        pos_ += take;
        n += take;
    }
    return n;
}

std::size_t SilenceSource::read(Bytes& out, std::size_t max) {
    const std::size_t n = endless_ ? max : std::min(max, left_);
    out.insert(out.end(), n, kLineSilence);
    if (!endless_) {
        left_ -= n;
    }
    return n;
}

void EchoSource::feed(const std::uint8_t* data, std::size_t size) {
    queue_.insert(queue_.end(), data, data + size);
}

std::size_t EchoSource::read(Bytes& out, std::size_t max) {
    // An empty queue gives 0 bytes, which here means nothing to echo yet, not the end of the
    // source.
    const std::size_t n = std::min(max, queue_.size());
    out.insert(out.end(), queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(n));
    queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(n));
    return n;
}

std::unique_ptr<AudioSource> makeTone(double hz, unsigned ms) {
    // 0 ms becomes 0 samples, which ToneSource takes as endless.
    return std::make_unique<ToneSource>(hz, static_cast<std::size_t>(ms) * 8);
}

bool isDtmfDigit(char c) {
    return findDtmf(c) != nullptr;
}

Bytes dtmfTones(const std::string& digits, unsigned toneMs, unsigned gapMs) {
    Bytes out;
    for (const char c : digits) {
        const DtmfPair* pair = findDtmf(c);
        if (pair == nullptr) {
            throw std::invalid_argument(std::string("'") + c + "' is no DTMF digit (0-9 * # A-D)");
        }
        // At 8 samples a millisecond an 80 ms tone has 640. Each digit starts again at t = 0.
        const std::size_t samples = static_cast<std::size_t>(toneMs) * 8;
        for (std::size_t i = 0; i < samples; ++i) {
            const double t = static_cast<double>(i) / kSampleRate;
            // Two sines of 6000 peak at 12000 at most, well inside 16 bits.
            const double v =
                6000.0 * (std::sin(2 * kPi * pair->low * t) + std::sin(2 * kPi * pair->high * t));
            out.push_back(linearToLine(static_cast<std::int16_t>(std::lround(v))));
        }
        // The gap follows the last digit too, so each digit takes (toneMs + gapMs) * 8 bytes; the
        // marks in Call::execute count on that.
        out.insert(out.end(), static_cast<std::size_t>(gapMs) * 8, kLineSilence);
    }
    return out;
}

}  // namespace isdnsim
