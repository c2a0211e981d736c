// The contents of a folder made private: every file and folder below it loses the rights of
// group and others, and a symbolic link among them leads no change to its target. The
// runtime folder in the temp folder is never one another user made, and a folder that a full
// disk refuses says so.
#include "platform/base/private_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"
#include "tests/support/tiny_disk.h"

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

// Without XDG_RUNTIME_DIR the runtime folder is "korvane-<uid>" in the temp folder. Where
// another user made that first (or put a link there), the user's programs never use it: they
// use a folder of the user's own (mkdtemp), all of them the same one, found again through a
// record in the user's cache folder; the other user's folder is not touched.
TEST(PrivateFolder, ARuntimeFolderTakenInTheTempFolderIsReplacedByOneOfTheUsersOwn) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to give a folder to another user";
    }
    testing::TempFolder temp;
    testing::ScopedEnvironment environment;
    environment.unset("XDG_RUNTIME_DIR");
    environment.set("TMPDIR", temp.path().string());
    environment.set("XDG_CACHE_HOME", (temp / "cache").string());
    const fs::path taken = temp / ("korvane-" + std::to_string(::geteuid()));
    fs::create_directories(taken);
    fs::permissions(taken, fs::perms::all);
    ASSERT_EQ(::chown(taken.c_str(), 54321, 54321), 0);

    const fs::path folder = privateRuntimeFolder();
    EXPECT_EQ(folder.filename(), "korvane");
    const fs::path own = folder.parent_path();
    EXPECT_EQ(own.parent_path(), temp.path());
    EXPECT_EQ(own.filename().string().rfind(taken.filename().string() + "-", 0), 0u) << own;
    for (const fs::path& made : {own, folder}) {
        struct stat info {};
        ASSERT_EQ(::lstat(made.c_str(), &info), 0) << made;
        EXPECT_TRUE(S_ISDIR(info.st_mode)) << made;
        EXPECT_EQ(info.st_uid, ::geteuid()) << made;
        EXPECT_EQ(info.st_mode & 0777, 0700u) << made;
    }
    EXPECT_TRUE(fs::is_empty(taken)) << "nothing goes into the other user's folder";
    EXPECT_EQ(privateRuntimeFolder(), folder) << "every program finds the same folder";

    // A link in the name's place is no folder of the user's either.
    fs::remove(taken);
    fs::create_directories(temp / "elsewhere");
    fs::create_directory_symlink(temp / "elsewhere", taken);
    EXPECT_EQ(privateRuntimeFolder(), folder);
    EXPECT_TRUE(fs::is_empty(temp / "elsewhere"));

    // Once the name is free again, or the user's own, the usual folder is used.
    fs::remove(taken);
    EXPECT_EQ(privateRuntimeFolder(), taken / "korvane");
}

// A folder that cannot be made for want of room says so, not that its permissions are wrong.
TEST(PrivateFolder, AFolderThatCannotBeMadeOnAFullDiskSaysTheDiskIsFull) {
    testing::TempFolder temp;
    fs::create_directories(temp / "disk");
    const testing::TinyDiskRun result = testing::runOnTinyDisk(
        temp / "disk", 64 * 1024, 0,
        [&] {
            try {
                makePrivateFolder(temp / "disk" / "korvane");
                return std::string("made");
            } catch (const EPrivateFolderError& e) {
                return std::to_string(e.Problem().error) + " " + e.what();
            }
        },
        "nr_inodes=2");
    if (!result.ran) {
        GTEST_SKIP() << "no disk of its own can be mounted here: " << result.text;
    }
    EXPECT_EQ(result.text.rfind(std::to_string(ENOSPC) + " ", 0), 0u) << result.text;
    EXPECT_NE(result.text.find("its disk is full"), std::string::npos) << result.text;
    EXPECT_EQ(result.text.find("permission"), std::string::npos) << result.text;
}

}  // namespace
}  // namespace korvane::platform
