#include "audio/file/recording_repair.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "audio/codec/mp3_info_tag.h"
#include "audio/file/file_open_error.h"
#include "audio/file/riff_wave.h"
#include "platform/base/bytes.h"
#include "platform/base/unique_fd.h"

namespace korvane {
namespace {

TRecordingRepairResult failed(const std::string& what, int error) {
    return {TRecordingRepair::Failed, what + ": " + std::strerror(error), error};
}

bool writeLe32(int fd, std::uint64_t offset, std::uint32_t value) {
    const std::vector<std::uint8_t> bytes = ByteWriter().u32(value).take();
    return ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)) ==
           static_cast<ssize_t>(bytes.size());
}

std::uint32_t readLe32(ByteSource& source, std::uint64_t offset) {
    std::uint8_t bytes[4] = {};
    source.readAt(offset, bytes, sizeof bytes);
    return ByteReader(bytes, "size").u32();
}

// A WAVE file laid out as the recorders write it (the "data" chunk last, right after the
// format): its two sizes are made those of the whole sample frames it holds.
TRecordingRepairResult mendWave(int fd, std::uint64_t fileSize) {
    FileByteSource source(fd);
    WaveDataLayout layout;
    try {
        layout = ReadWaveHeader(source);
    } catch (const EFOpenError&) {
        return {TRecordingRepair::NotARecording, "no WAVE file"};
    }
    if (layout.dataOffset != WaveHeaderBytes(layout.format, 0).size()) {
        return {TRecordingRepair::NotARecording, "not laid out as a recording"};
    }
    const std::uint32_t claimed = readLe32(source, DataSizeOffset(layout.format));
    if (layout.dataOffset + claimed + (claimed & 1u) == fileSize &&
        readLe32(source, kRiffSizeOffset) == RiffSizeFor(layout.format, claimed)) {
        return {TRecordingRepair::Sound, {}};
    }
    // The samples run to the end of the file; a sample frame cut in half by the kill goes,
    // and so does an odd last byte, which would need a pad byte after it.
    const std::uint64_t frame = layout.format.nBlockAlign > 0 ? layout.format.nBlockAlign : 1;
    std::uint64_t keep = (fileSize - layout.dataOffset) / frame * frame;
    keep = std::min<std::uint64_t>(keep, 0xFFFFFFFFull - RiffSizeFor(layout.format, 0) - 1);
    keep -= keep & 1u;
    if (::ftruncate(fd, static_cast<off_t>(layout.dataOffset + keep)) != 0) {
        return failed("cannot cut off the unfinished end", errno);
    }
    const auto kept = static_cast<std::uint32_t>(keep);
    if (!writeLe32(fd, DataSizeOffset(layout.format), kept) ||
        !writeLe32(fd, kRiffSizeOffset, RiffSizeFor(layout.format, kept)) || ::fsync(fd) != 0) {
        return failed("cannot write the header", errno);
    }
    return {TRecordingRepair::Mended, "header brought up to the end", 0};
}

// An MP3 stream of Layer III frames, from the tag frame or the first frame on: a last frame
// that the file holds only in part is cut off.
TRecordingRepairResult mendMp3(int fd, std::uint64_t fileSize) {
    FileByteSource source(fd);
    std::uint64_t at = 0;
    std::uint64_t frames = 0;
    std::uint8_t header[4];
    while (at < fileSize) {
        if (source.readAt(at, header, sizeof header) != sizeof header) {
            break;  // a cut header
        }
        const std::optional<Mp3FrameHeader> frame = ParseMp3FrameHeader(header);
        if (!frame) {
            if (frames == 0) {
                return {TRecordingRepair::NotARecording, "no MP3 stream"};
            }
            return {TRecordingRepair::Sound, {}};  // something else follows: not ours to cut
        }
        const std::uint64_t length = frame->FrameBytes() + ((header[2] >> 1) & 1u);
        if (at + length > fileSize) {
            break;
        }
        at += length;
        ++frames;
    }
    if (at == fileSize) {
        return {TRecordingRepair::Sound, {}};
    }
    if (frames == 0) {
        return {TRecordingRepair::NotARecording, "no MP3 stream"};
    }
    if (::ftruncate(fd, static_cast<off_t>(at)) != 0 || ::fsync(fd) != 0) {
        return failed("cannot cut off the unfinished frame", errno);
    }
    return {TRecordingRepair::Mended, {}};
}

}  // namespace

TRecordingRepairResult MendUnfinishedRecording(const std::string& path) {
    const platform::UniqueFd fd(
        ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd) {
        return failed("cannot open \"" + path + "\"", errno);
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) {
        return failed("cannot inspect \"" + path + "\"", errno);
    }
    if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
        return {TRecordingRepair::NotARecording, "not a file of this user"};
    }
    const auto size = static_cast<std::uint64_t>(info.st_size);
    char magic[4] = {};
    FileByteSource(fd.get()).readAt(0, magic, sizeof magic);
    return std::memcmp(magic, "RIFF", 4) == 0 ? mendWave(fd.get(), size) : mendMp3(fd.get(), size);
}

}  // namespace korvane
