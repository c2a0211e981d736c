#include "foundation/records/record_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/files/atomic_file.h"
#include "platform/files/file_descriptor.h"

namespace korvane {
namespace {

std::string quoted(const std::string& fileName) {
    return "\"" + fileName + "\"";
}

[[noreturn]] void fail(const std::string& what, const std::string& fileName, int error,
                       const std::string& advice) {
    throw ERecordStoreError(what + " " + quoted(fileName) + ": " + std::strerror(error) + " (" +
                            advice + ")");
}

}  // namespace

RecordBytes ReadTableFile(const std::string& fileName) {
    platform::FileDescriptor file(::open(fileName.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) {
        fail("cannot open", fileName, errno, "check the path and the file's permissions");
    }
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) {
        fail("cannot read", fileName, errno, "check the file's permissions");
    }
    if (!S_ISREG(info.st_mode)) {
        throw ERecordStoreError("cannot read " + quoted(fileName) +
                                ": not a regular file (name a table file)");
    }
    const auto tooLarge = [&] {
        return ERecordStoreError(
            "cannot read " + quoted(fileName) + ": it is larger than any table file can be (" +
            std::to_string(kMaxTableFileSize) + " bytes); is it the right file?");
    };
    if (static_cast<std::uint64_t>(info.st_size) > kMaxTableFileSize) {
        throw tooLarge();
    }
    RecordBytes bytes;
    bytes.reserve(static_cast<std::size_t>(info.st_size));
    std::uint8_t buffer[65536];
    for (;;) {
        const ssize_t n = ::read(file.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            fail("cannot read", fileName, errno, "check the disk and the file's permissions");
        }
        if (n == 0) {
            return bytes;
        }
        if (bytes.size() + static_cast<std::size_t>(n) > kMaxTableFileSize) {
            throw tooLarge();
        }
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
}

void WriteTableFile(const std::string& fileName, const RecordBytes& bytes) {
    const int error = platform::replaceFileContent(
        fileName, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (error != 0) {
        fail("cannot save", fileName, error,
             "the old file is kept; check that the folder exists and is writable and that the "
             "disk has room");
    }
}

}  // namespace korvane
