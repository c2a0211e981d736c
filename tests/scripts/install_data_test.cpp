// The build's install step puts the data where an installed program looks for it
// (share/korvane2 beside bin/): the string tables, and the sound files the telephone
// plays, the English announcement among them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/run_command.h"
#include "tests/support/temp_folder.h"

namespace {

using korvane::testing::runCommand;
using korvane::testing::TempFolder;

namespace fs = std::filesystem;

TEST(InstallData, TheSoundsAndTextsLandInTheSharedDataFolder) {
    const fs::path build = fs::path(KORVANE_BIN_DIR).parent_path();
    if (!fs::exists(build / "cmake_install.cmake")) {
        GTEST_SKIP() << "the programs of this test are not in a build folder of their own: "
                     << build;
    }
    TempFolder prefix;
    const auto installed =
        runCommand("cmake --install '" + build.string() + "' --component data --prefix '" +
                   prefix.path().string() + "' 2>&1");
    const fs::path data = prefix.path() / "share" / "korvane2";
    for (const char* file :
         {"dialtone.wav", "ringout.wav", "busy.wav", "ringin.wav", "signal.wav", "ansage.wav",
          "lang/isdn_uk/ansage.wav", "lang/isdn_uk/capi.txt", "vorwahlen.txt"}) {
        EXPECT_TRUE(fs::is_regular_file(data / file)) << file << "\n" << installed.text;
    }
    EXPECT_EQ(installed.status, 0) << installed.text;
}

}  // namespace
