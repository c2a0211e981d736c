// The contents of a folder made private: every file and folder below it loses the rights of
// group and others, and a symbolic link among them leads no change to its target.
#include "platform/base/private_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/temp_folder.h"

namespace korvane::platform {
namespace {

namespace fs = std::filesystem;

TEST(PrivateFolder, ItsContentsAreMadePrivateWithoutFollowingLinks) {
    testing::TempFolder outside;
    const fs::path target = outside / "shared.txt";
    std::ofstream(target) << "shared";
    fs::permissions(target, fs::perms::all);

    testing::TempFolder folder;
    fs::create_directories(folder / "Aufnahmen");
    std::ofstream(folder / "journal.dat") << "j";
    std::ofstream(folder / "Aufnahmen" / "anruf.wav") << "w";
    std::ofstream(folder / "mine.txt") << "m";
    fs::permissions(folder / "journal.dat", fs::perms::all & ~fs::perms::owner_exec &
                                                ~fs::perms::group_exec & ~fs::perms::others_exec);
    fs::permissions(folder / "Aufnahmen" / "anruf.wav",
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::permissions(folder / "mine.txt", fs::perms::owner_read);
    fs::permissions(folder / "Aufnahmen", fs::perms::all);
    fs::create_symlink(target, folder / "link.txt");

    std::string error;
    EXPECT_EQ(makeContentsPrivate(folder.path(), error), 3u);
    EXPECT_TRUE(error.empty()) << error;
    const fs::perms ownerRw = fs::perms::owner_read | fs::perms::owner_write;
    EXPECT_EQ(fs::status(folder / "journal.dat").permissions(), ownerRw);
    EXPECT_EQ(fs::status(folder / "Aufnahmen" / "anruf.wav").permissions(), ownerRw);
    EXPECT_EQ(fs::status(folder / "Aufnahmen").permissions(), fs::perms::owner_all);
    EXPECT_EQ(fs::status(folder / "mine.txt").permissions(), fs::perms::owner_read)
        << "the owner's own rights stay as they are";
    EXPECT_EQ(fs::status(target).permissions(), fs::perms::all) << "a link's target is not changed";
    EXPECT_EQ(makeContentsPrivate(folder.path(), error), 0u) << "nothing left to change";
}

}  // namespace
}  // namespace korvane::platform
