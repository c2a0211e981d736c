// The folders of one user for the telephone and its helpers in a test: data, settings and a
// private runtime folder in a fresh temporary folder, HOME in the simulator's folder (whose
// .capi20rc leads libcapi20 to the simulator); and the telephone's settings written there.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/run_command.h"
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

    // Writes one value of the telephone's settings, under "...\Settings" + `key`, with kvreg
    // in these folders ("dword 2", "sz 'text'"); what kvreg said when it failed, else "".
    std::string setSetting(const std::string& key, const std::string& name,
                           const std::string& value) const {
        std::string command = "env ";
        for (const auto& entry : environment()) {
            command += "'" + entry + "' ";
        }
        const CommandOutput set =
            runCommand(command + "'" + KORVANE_BIN_DIR +
                       "/kvreg' set 'Software\\Dravenholt Software\\Korvane 2\\Settings" + key +
                       "' " + name + " " + value + " 2>&1");
        return set.status == 0 ? std::string() : "kvreg: " + set.text;
    }

  private:
    TempFolder folder_;
    std::string home_;
};

}  // namespace korvane::testing
