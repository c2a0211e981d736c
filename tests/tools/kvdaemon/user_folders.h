// The folders of one user for the telephone and its helpers in a test: data, settings and a
// private runtime folder in a fresh temporary folder, HOME in the simulator's folder (whose
// .capi20rc leads libcapi20 to the simulator).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

namespace korvane::testing {

class UserFolders {
  public:
    explicit UserFolders(std::string home) : home_(std::move(home)) {
        std::filesystem::create_directories(folder_.path() / "run");
        std::filesystem::permissions(folder_.path() / "run", std::filesystem::perms::owner_all);
    }
    // The environment entries that put a program into these folders.
    std::vector<std::string> environment() const {
        return {"XDG_DATA_HOME=" + folder_.file("data"),
                "XDG_CONFIG_HOME=" + folder_.file("config"),
                "XDG_RUNTIME_DIR=" + folder_.file("run"),
                "KORVANE_SOUND=virtual",
                "HOME=" + home_,
                "LANG=C"};
    }
    const std::filesystem::path& path() const { return folder_.path(); }

  private:
    TempFolder folder_;
    std::string home_;
};

}  // namespace korvane::testing
