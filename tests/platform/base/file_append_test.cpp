// Appends at a known end: the bytes land after what the program last saw and move its mark;
// a file that is no longer as marked (replaced, grown by a cut append, shortened, gone) is
// refused and left as it is.
#include "platform/base/file_append.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

namespace korvane::platform {
namespace {

using korvane::testing::TempFolder;

TEST(FileAppend, AppendsAtTheMarkAndMovesIt) {
    TempFolder folder;
    const std::string file = folder.write("journal.dat", "one");
    FileMark mark;
    ASSERT_TRUE(markFile(file, mark).ok());
    EXPECT_EQ(mark.size, 3u);
    ASSERT_TRUE(appendAtMark(file, mark, "two").ok());
    ASSERT_TRUE(appendAtMark(file, mark, "three").ok());
    EXPECT_EQ(TempFolder::read(file), "onetwothree");
    EXPECT_EQ(mark.size, 11u);
    // An empty append changes nothing.
    ASSERT_TRUE(appendAtMark(file, mark, "").ok());
    EXPECT_EQ(TempFolder::read(file), "onetwothree");
}

TEST(FileAppend, AFileThatIsNoLongerAsMarkedIsLeftAlone) {
    struct Case {
        const char* name;
        std::function<void(const std::string& file, TempFolder& folder)> change;
        int error;
        const char* left;  // the file's content afterwards; nullptr: it is gone
    };
    const Case cases[] = {
        {"an earlier append was cut off",
         [](const std::string& file, TempFolder&) {
             std::ofstream(file, std::ios::binary | std::ios::app) << "tw";
         },
         ESTALE, "onetw"},
        {"another program shortened it",
         [](const std::string& file, TempFolder&) { std::filesystem::resize_file(file, 1); },
         ESTALE, "o"},
        {"another program saved it anew (temp file + rename)",
         [](const std::string& file, TempFolder& folder) {
             const std::string other = folder.write("other", "one");
             std::filesystem::rename(other, file);
         },
         ESTALE, "one"},
        {"it was removed",
         [](const std::string& file, TempFolder&) { std::filesystem::remove(file); }, ENOENT,
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const std::string file = folder.write("journal.dat", "one");
        FileMark mark;
        ASSERT_TRUE(markFile(file, mark).ok());
        c.change(file, folder);
        const IoResult result = appendAtMark(file, mark, "two");
        EXPECT_EQ(result.error, c.error) << result.detail;
        EXPECT_NE(result.detail.find("journal.dat"), std::string::npos) << result.detail;
        EXPECT_EQ(mark.size, 3u);
        if (c.left != nullptr) {
            EXPECT_EQ(TempFolder::read(file), c.left);
        } else {
            EXPECT_FALSE(std::filesystem::exists(file));
        }
    }
}

// What another program appended to the marked file is read from the mark on, with the file's
// new mark; a file replaced, shortened or turned into a link is not.
TEST(FileAppend, WhatAnotherProgramAppendedIsReadBeyondTheMark) {
    TempFolder folder;
    const std::string file = folder.write("journal.dat", "one");
    FileMark mark;
    ASSERT_TRUE(markFile(file, mark).ok());
    std::ofstream(file, std::ios::binary | std::ios::app) << "two";
    std::vector<std::uint8_t> added;
    FileMark now;
    ASSERT_TRUE(readBeyondMark(file, mark, 100, added, now).ok());
    EXPECT_EQ(std::string(added.begin(), added.end()), "two");
    EXPECT_EQ(now.size, 6u);
    EXPECT_EQ(readBeyondMark(file, mark, 2, added, now).error, EFBIG);

    std::filesystem::resize_file(file, 1);
    EXPECT_EQ(readBeyondMark(file, mark, 100, added, now).error, ESTALE);
    std::filesystem::remove(file);
    std::filesystem::create_symlink(folder.write("other", "onetwo"), file);
    EXPECT_EQ(readBeyondMark(file, mark, 100, added, now).error, ESTALE);
    EXPECT_TRUE(added.empty());
}

}  // namespace
}  // namespace korvane::platform
