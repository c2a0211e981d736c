#pragma once
// The simulator's log file, kept to a bounded size: once it reaches its limit it becomes
// "<path>.1" (replacing an older one) and a new file starts, so that a demo left running
// for days fills no disk.

#include <cstdint>
#include <fstream>
#include <string>

namespace isdnsim {

class LogFile {
  public:
    // Opens `path` for appending; throws std::runtime_error naming the path and the reason.
    LogFile(std::string path, std::uint64_t limitBytes);

    std::ostream& stream() { return out_; }
    // Starts a new file when this one has reached the limit; call before each line.
    void rotateIfFull();

  private:
    void open();
    std::string path_;
    std::uint64_t limit_;
    std::ofstream out_;
};

}  // namespace isdnsim
