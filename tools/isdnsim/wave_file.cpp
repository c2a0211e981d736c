/*
 * Loads audio files as bytes for an ISDN B channel. loadLineAudio reads the whole file and chooses
 * by the end of its name: raw files pass unchanged, others go through wavToLine, which walks the
 * RIFF chunks and converts the samples. Failures leave as std::runtime_error with the file name in
 * the text.
 */
#include "tools/isdnsim/wave_file.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "tools/isdnsim/alaw.h"

namespace isdnsim {
namespace {

// Mirrors the bit order: 0xD5 (1101 0101) becomes 0xAB (1010 1011).
constexpr std::uint8_t reverse(std::uint8_t b) {
    std::uint8_t r = 0;
    for (int i = 0; i < 8; ++i) {
        r = static_cast<std::uint8_t>((r << 1) | ((b >> i) & 1));
    }
    return r;
}

bool endsWith(const std::string& text, const std::string& tail) {
    // The size test comes first, since the subtraction would wrap for a text shorter than the
    // tail.
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

[[noreturn]] void fail(const std::string& name, const std::string& what) {
    throw std::runtime_error("audio file \"" + name + "\": " + what +
                             " (convert it with: sox IN -r 8000 -c 1 -b 16 -e signed OUT.wav)");
}

}  // namespace

Bytes wavToLine(const Bytes& file, const std::string& name) {
    if (file.size() < 12 || std::string(file.begin(), file.begin() + 4) != "RIFF" ||
        std::string(file.begin() + 8, file.begin() + 12) != "WAVE") {
        fail(name, "not a RIFF WAVE file");
    }
    std::size_t pos = 12;
    int format = -1;
    int channels = 0;
    std::uint32_t rate = 0;
    int bits = 0;
    while (pos + 8 <= file.size()) {
        const std::string id(file.begin() + static_cast<std::ptrdiff_t>(pos),
                             file.begin() + static_cast<std::ptrdiff_t>(pos + 4));
        const std::size_t size = readLe32(file.data() + pos + 4);
        const std::size_t body = pos + 8;
        // The loop condition keeps body within the file, so this subtraction cannot wrap.
        if (size > file.size() - body) {
            fail(name, "chunk \"" + id + "\" runs past the end of the file");
        }
        if (id == "fmt ") {
            if (size < 16) {
                fail(name, "format chunk too short");
            }
            format = readLe16(file.data() + body);
            channels = readLe16(file.data() + body + 2);
            rate = readLe32(file.data() + body + 4);
            bits = readLe16(file.data() + body + 14);
        } else if (id == "data") {
            // The format chunk must come before the data: without it channels and rate are still 0
            // and the file is refused here.
            if (channels != 1 || rate != 8000) {
                fail(name, "needs mono at 8000 Hz, has " + std::to_string(channels) +
                               " channel(s) at " + std::to_string(rate) + " Hz");
            }
            Bytes line;
            if (format == 1 && bits == 16) {
                line.reserve(size / 2);
                // Each sample takes two bytes; an odd last byte is left out, so 5 bytes give 2
                // samples.
                for (std::size_t i = 0; i + 1 < size; i += 2) {
                    line.push_back(
                        linearToLine(static_cast<std::int16_t>(readLe16(file.data() + body + i))));
                }
            } else if (format == 6 && bits == 8) {
                for (std::size_t i = 0; i < size; ++i) {
                    line.push_back(reverse(file[body + i]));
                }
            } else {
                fail(name, "format " + std::to_string(format) + " with " + std::to_string(bits) +
                               " bits is neither 16-bit PCM nor A-law");
            }
            return line;
        }
        // Chunks are padded to even length: a 5-byte chunk with its body at 20 ends at 25, and the
        // next starts at 26.
        pos = body + size + (size & 1);
    }
    fail(name, "has no data chunk");
}

Bytes loadLineAudio(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot open audio file \"" + path +
                                 "\" (check the path in the configuration)");
    }
    // The extra parentheses keep this from being parsed as a function declaration.
    Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (endsWith(path, ".al") || endsWith(path, ".alaw") || endsWith(path, ".raw")) {
        // There is no check and no bit reversal, so the file must already hold line bytes. The
        // endings are case-sensitive: "X.AL" is read as WAV.
        return file;
    }
    return wavToLine(file, path);
}

}  // namespace isdnsim
