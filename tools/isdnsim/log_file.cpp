#include "tools/isdnsim/log_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace isdnsim {

LogFile::LogFile(std::string path, std::uint64_t limitBytes)
    : path_(std::move(path)), limit_(limitBytes) {
    open();
}

void LogFile::open() {
    out_.open(path_, std::ios::app);
    if (!out_) {
        throw std::runtime_error("cannot write the log \"" + path_ + "\": " + std::strerror(errno));
    }
    out_.seekp(0, std::ios::end);  // so that the size is known before the first line
}

void LogFile::rotateIfFull() {
    const auto size = out_.tellp();
    if (size < 0 || static_cast<std::uint64_t>(size) < limit_) {
        return;
    }
    out_.close();
    const std::string old = path_ + ".1";
    if (std::rename(path_.c_str(), old.c_str()) != 0) {
        // Cannot move it aside: start the file again rather than let it grow.
        out_.open(path_, std::ios::trunc);
    } else {
        open();
    }
}

}  // namespace isdnsim
