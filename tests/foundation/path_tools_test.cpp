/*
 * Checks joining paths, finding the program's folder, choosing unused file names and comparing
 * file versions. A name is claimed by creating the file, so one call changes what the next one
 * returns; each test of the name choice therefore starts with a fresh temporary folder.
 */
#include "foundation/path_tools.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <set>
#include <vector>

#include "korvane_version.h"
#include "tests/support/temp_folder.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

TEST(PathTools, AppendPathAndNames) {
    EXPECT_EQ(AppendPath("/a/B", "c.txt"), "/a/B/c.txt");
    EXPECT_EQ(AppendPath("/a/B/", "c.txt"), "/a/B/c.txt");
    EXPECT_EQ(AppendPath("", "c.txt"), "c.txt");
    EXPECT_EQ(AppendPath("/a", ""), "/a");
    EXPECT_EQ(RemoveInvalidFileChars("a\"*/:<>?\\|b c"), "ab c");
}

TEST(PathTools, AppDirKeepsItsCase) {
    const std::string dir = GetAppDir();
    EXPECT_EQ(dir, fs::path(KORVANE_BIN_DIR).string());
    EXPECT_TRUE(fs::exists(AppendPath(dir, "foundation_test")));
}

TEST(PathTools, NumberedNamesAreCreatedAndNeverHandedOutTwice) {
    testing::TempFolder dir;
    // Number 1 is taken, so the first call returns rec2.wav. That file exists afterwards, which is
    // what makes the second call go on to rec3.wav.
    dir.write("rec1.wav", "");
    EXPECT_EQ(GetNumberedFileName(dir.path().string(), "rec", ".wav"), dir.file("rec2.wav"));
    EXPECT_TRUE(fs::exists(dir.file("rec2.wav")));
    EXPECT_EQ(GetNumberedFileName(dir.path().string(), "rec", ".wav"), dir.file("rec3.wav"));

    // Many callers at once still get different files.
    std::vector<std::future<std::string>> callers;
    for (int i = 0; i < 16; ++i) {
        // launch::async forces a thread for each call; the default policy could run them one after
        // another in get().
        callers.push_back(std::async(std::launch::async, [&] {
            return GetNumberedFileName(dir.path().string(), "par", ".wav");
        }));
    }
    std::set<std::string> names;
    for (auto& c : callers) {
        names.insert(c.get());
    }
    // The set drops duplicates, so a size of 16 proves that no name was given twice.
    EXPECT_EQ(names.size(), 16u);
}

TEST(PathTools, FreeNames) {
    testing::TempFolder dir;
    EXPECT_EQ(GetFreeFileName(dir.path().string(), "Anruf", ".mp3"), dir.file("Anruf.mp3"));
    EXPECT_EQ(GetFreeFileName(dir.path().string(), "Anruf", ".mp3"), dir.file("Anruf (1).mp3"));
    EXPECT_EQ(GetFreeFileName(dir.path().string(), "Anruf", ".mp3"), dir.file("Anruf (2).mp3"));
}

TEST(PathTools, NameChoiceFailsClearly) {
    testing::TempFolder dir;
    EXPECT_THROW(GetFreeFileName(dir.file("missing"), "x", ".txt"), FileNameError);
    // Takes f1 to f65534, the whole range, so that no number is left to return.
    for (int n = 1; n <= 65534; ++n) {
        dir.write("f" + std::to_string(n), "");
    }
    try {
        GetNumberedFileName(dir.path().string(), "f", "");
        FAIL() << "no error";
    } catch (const FileNameError& e) {
        EXPECT_NE(std::string(e.what()).find("every number up to 65534 is taken"),
                  std::string::npos);
    }
}

TEST(PathTools, OnlyTheProgramHasAVersion) {
    const std::string self = AppendPath(GetAppDir(), "foundation_test");
    EXPECT_TRUE(IsFileVersionNewer(self, 1, 99, 99, 99));
    EXPECT_FALSE(IsFileVersionNewer(self, KORVANE_VERSION_MAJOR, KORVANE_VERSION_MINOR,
                                    KORVANE_VERSION_RELEASE, KORVANE_VERSION_BUILD));
    EXPECT_FALSE(IsFileVersionNewer(self, 99, 0, 0, 0));
    EXPECT_FALSE(IsFileVersionNewer("/etc/hostname", 0, 0, 0, 0));
    EXPECT_FALSE(IsFileVersionNewer("/no/such/file", 0, 0, 0, 0));
}

}  // namespace
}  // namespace korvane
