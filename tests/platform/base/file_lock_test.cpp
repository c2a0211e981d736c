// The save lock of a file lives in the user's runtime folder, not beside the file: nothing
// is left among the settings, and one file has one lock whichever path names it.
#include "platform/base/file_lock.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tests/support/temp_folder.h"

namespace korvane::platform {
namespace {

namespace fs = std::filesystem;

class FileLockTest : public ::testing::Test {
  protected:
    void SetUp() override { ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1); }
    void TearDown() override { ::unsetenv("XDG_RUNTIME_DIR"); }

    korvane::testing::TempFolder runtime;
    korvane::testing::TempFolder settings;
};

TEST_F(FileLockTest, TheLockFileLivesInTheRuntimeFolder) {
    const fs::path target = settings.path() / "Korvane 2" / "HKEY_CURRENT_USER.kvreg";
    FileLock lock;
    ASSERT_TRUE(FileLock::lockExclusive(target, lock).ok());
    EXPECT_TRUE(lock.held());
    const fs::path lockFile = FileLock::lockPathOf(target);
    EXPECT_EQ(lockFile.parent_path(), runtime.path() / "korvane" / "locks");
    EXPECT_TRUE(fs::exists(lockFile));
    struct stat info {};
    ASSERT_EQ(::stat(lockFile.parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    lock.release();
    // Only the folder the target needs was made; no lock file sits among the settings.
    EXPECT_TRUE(fs::is_empty(target.parent_path()));
}

TEST_F(FileLockTest, OneFileHasOneLockWhicheverPathNamesIt) {
    fs::create_directories(settings.path() / "real");
    fs::create_directory_symlink(settings.path() / "real", settings.path() / "link");
    const fs::path a = settings.path() / "real" / "x.ini";
    EXPECT_EQ(FileLock::lockPathOf(a), FileLock::lockPathOf(settings.path() / "link" / "x.ini"));
    EXPECT_EQ(FileLock::lockPathOf(a),
              FileLock::lockPathOf(settings.path() / "real" / ".." / "real" / "x.ini"));
    EXPECT_NE(FileLock::lockPathOf(a), FileLock::lockPathOf(settings.path() / "real" / "y.ini"));
    EXPECT_NE(FileLock::lockPathOf(a), FileLock::lockPathOf(settings.path() / "other" / "x.ini"));

    // Held here, the lock is taken for another process.
    FileLock lock;
    ASSERT_TRUE(FileLock::lockExclusive(a, lock).ok());
    const pid_t child = ::fork();
    if (child == 0) {
        const int fd = ::open(FileLock::lockPathOf(a).c_str(), O_RDWR);
        ::_exit(fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the lock was free";
}

}  // namespace
}  // namespace korvane::platform
