/*
 * Compares the size in a WAVE file's data chunk with the bytes that really follow it, and words a
 * note when the size is too large or was left at 0. shortWaveNote checks the RIFF header, walks
 * from chunk to chunk until it meets "data", and decides there.
 */
#include "tools/kvaudio/wave_check.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstring>

#include "platform/base/regular_file.h"

namespace korvane::kvaudio {
namespace {

// Going through unsigned char keeps bytes of 0x80 and above positive; 80 3E 00 00 gives 16000.
std::uint32_t le32(const char* bytes) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    return b[0] | (b[1] << 8) | (b[2] << 16) | (std::uint32_t{b[3]} << 24);
}

}  // namespace

std::string shortWaveNote(const std::string& path) {
    platform::UniqueFd fd;
    struct stat st {};
    if (!platform::openRegularFile(path, fd, &st).ok()) {
        return {};  // the conversion's own open says why
    }
    const auto readAt = [&](std::uint64_t offset, auto& block) {
        // A short read counts as a failure, so a block is used only when it was filled whole.
        return ::pread(fd.get(), block.data(), block.size(), static_cast<off_t>(offset)) ==
               static_cast<ssize_t>(block.size());
    };
    const auto fileSize = static_cast<std::uint64_t>(st.st_size);
    std::array<char, 12> riff{};
    if (!readAt(0, riff) || std::memcmp(riff.data(), "RIFF", 4) != 0 ||
        std::memcmp(riff.data() + 8, "WAVE", 4) != 0) {
        return {};
    }
    std::uint64_t at = 12;
    std::array<char, 8> chunk{};
    while (at + 8 <= fileSize && readAt(at, chunk)) {
        const std::uint32_t size = le32(chunk.data() + 4);
        if (std::memcmp(chunk.data(), "data", 4) == 0) {
            // Cannot go below zero, as the loop requires at + 8 <= fileSize. A 9044-byte file with
            // this chunk at 36 holds 9000 bytes.
            const std::uint64_t held = fileSize - at - 8;
            const std::string quoted = "\"" + path + "\"";
            // Size 0 with nothing behind it is just an empty recording and gets no note.
            if (size == 0 && held > 0) {
                return quoted + " was not finished (its sizes are 0, as after a crash while " +
                       "recording); converting the " + std::to_string(held) +
                       " bytes of sound it holds";
            }
            if (size > held) {
                return quoted + " is cut short: its data chunk claims " + std::to_string(size) +
                       " bytes, the file holds " + std::to_string(held) +
                       " of them; converting those";
            }
            return {};
        }
        at += 8 + size + (size & 1);
    }
    return {};
}

}  // namespace korvane::kvaudio
