// A file that cannot be used is set aside under the first free "<name>.bad", "<name>.bad.1",
// ...: no set-aside copy ever replaces an earlier one.
#include "platform/base/set_aside.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "tests/support/temp_folder.h"

namespace korvane::platform {
namespace {

namespace fs = std::filesystem;

// Each round writes the file anew, since a move takes it away. The round number doubles as the
// number for setAsideName: 0 gives ".bad", 1 gives ".bad.1" and 2 gives ".bad.2", so a skipped or
// reused name fails the comparison.
TEST(SetAside, EveryDamageGetsANameOfItsOwn) {
    testing::TempFolder folder;
    const fs::path file = folder / "journal.dat";
    const std::string damages[] = {"first", "second", "third"};
    for (std::size_t i = 0; i < 3; ++i) {
        folder.write("journal.dat", damages[i]);
        fs::path aside;
        if (i == 1) {
            ASSERT_TRUE(copyAside(file, aside).ok());  // the file itself stays
            EXPECT_EQ(testing::TempFolder::read(file.string()), damages[i]);
            // The copy must have exactly mode 0600; a single group or other bit fails this.
            EXPECT_EQ(fs::status(aside).permissions(),
                      fs::perms::owner_read | fs::perms::owner_write);
        } else {
            ASSERT_TRUE(moveAside(file, aside).ok());
            EXPECT_FALSE(fs::exists(file));
        }
        EXPECT_EQ(aside, setAsideName(file, static_cast<unsigned>(i)));
    }
    EXPECT_EQ(testing::TempFolder::read(folder.file("journal.dat.bad")), "first");
    EXPECT_EQ(testing::TempFolder::read(folder.file("journal.dat.bad.1")), "second");
    EXPECT_EQ(testing::TempFolder::read(folder.file("journal.dat.bad.2")), "third");
}

TEST(SetAside, AnythingStandingInAFilesPlaceIsMovedAsItIs) {
    testing::TempFolder folder;
    const fs::path fifo = folder / "adrbook.dat";
    // No process writes to this FIFO, so a plain open for reading would block. The move has to
    // work on the name alone.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    folder.write("adrbook.dat.bad", "an earlier damage");
    fs::path aside;
    ASSERT_TRUE(moveAside(fifo, aside).ok());
    EXPECT_EQ(aside, folder / "adrbook.dat.bad.1");
    EXPECT_TRUE(fs::is_fifo(aside));

    const fs::path link = folder / "voicebox.dat";
    // /dev/zero has no end, so a move that copied through the link would never finish.
    fs::create_symlink("/dev/zero", link);
    ASSERT_TRUE(moveAside(link, aside).ok());
    EXPECT_TRUE(fs::is_symlink(aside));  // the link itself, never what it points at
    EXPECT_EQ(fs::read_symlink(aside), "/dev/zero");
    EXPECT_EQ(testing::TempFolder::read(folder.file("adrbook.dat.bad")), "an earlier damage");

    // A missing file is a failure, not an empty success.
    EXPECT_FALSE(moveAside(folder / "missing.dat", aside).ok());
}

}  // namespace
}  // namespace korvane::platform
