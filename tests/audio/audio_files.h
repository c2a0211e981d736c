#pragma once
// Small helpers of the audio tests: a temporary folder, file bytes, and outside tools.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "audio/codec/lame_interface.h"
#include "tests/support/temp_folder.h"

namespace korvane::testing {

using TempDir = TempFolder;

// Points the encoder binding at another library file for the life of the object.
class LameLibraryOverride {
  public:
    // The variable that TLame_EncDllInterface::LibraryFileName reads.
    static constexpr const char* kVariable = "KORVANE_LAME_LIBRARY";

    explicit LameLibraryOverride(const std::string& file) {
        if (const char* old = std::getenv(kVariable)) {
            old_ = old;
        }
        setenv(kVariable, file.c_str(), 1);
    }
    ~LameLibraryOverride() {
        if (old_) {
            setenv(kVariable, old_->c_str(), 1);
        } else {
            unsetenv(kVariable);
        }
    }

  private:
    std::optional<std::string> old_;
};

inline std::vector<std::uint8_t> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// Runs a shell command line (test-made, quoted by the caller); returns its exit status.
inline int run(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline bool haveTool(const std::string& name) {
    return run("command -v " + name + " >/dev/null 2>&1") == 0;
}

inline std::string quoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

inline std::vector<std::int16_t> samplesOf(const std::vector<std::uint8_t>& bytes) {
    std::vector<std::int16_t> out(bytes.size() / 2);
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i] = static_cast<std::int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    }
    return out;
}

}  // namespace korvane::testing

#define KORVANE_REQUIRE_TOOL(name)                                                          \
    do {                                                                                    \
        if (!::korvane::testing::haveTool(name)) {                                          \
            GTEST_SKIP() << name << " is not installed (scripts/install-deps installs it)"; \
        }                                                                                   \
    } while (0)

// Skips a test that needs the MP3 encoder library where it is not installed.
#define KORVANE_REQUIRE_LAME()                                                         \
    do {                                                                               \
        if (!::korvane::LameEncoderAvailable()) {                                      \
            GTEST_SKIP() << "libmp3lame.so.0 is not installed (scripts/install-deps)"; \
        }                                                                              \
    } while (0)
