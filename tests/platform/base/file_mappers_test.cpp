// Which living processes map a file, as the kernel lists their mappings: one that maps it is
// found until it ends, the caller can be left out, and a file nobody maps has no mappers.
#include "platform/base/file_mappers.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tests/support/semaphore_files.h"
#include "tests/support/temp_folder.h"

namespace korvane::platform {
namespace {

bool holds(const FileMappers& mappers, pid_t pid) {
    return std::find(mappers.processes.begin(), mappers.processes.end(), pid) !=
           mappers.processes.end();
}

TEST(FileMappers, ALivingProcessThatMapsTheFileIsFoundUntilItEnds) {
    testing::TempFolder folder;
    const std::string mapped = folder.write("mapped", "x");
    const std::string other = folder.write("other", "y");
    pid_t user = 0;
    {
        const testing::ProcessMappingFile process(mapped);
        ASSERT_TRUE(process.mapped());
        user = process.pid();
        const FileMappers found = processesMapping({mapped}, ::getpid());
        EXPECT_TRUE(found.complete);
        EXPECT_TRUE(holds(found, user));
        EXPECT_FALSE(holds(processesMapping({other}, ::getpid()), user));
        EXPECT_TRUE(holds(processesMapping({other, mapped}, ::getpid()), user));
    }
    EXPECT_FALSE(holds(processesMapping({mapped}, ::getpid()), user));
    EXPECT_TRUE(processesMapping({folder.file("missing")}, ::getpid()).processes.empty());
}

TEST(FileMappers, TheCallerIsLeftOutWhenAsked) {
    testing::TempFolder folder;
    const std::string mapped = folder.write("mapped", "x");
    const int fd = ::open(mapped.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    void* memory = ::mmap(nullptr, 1, PROT_READ, MAP_SHARED, fd, 0);
    ASSERT_NE(memory, MAP_FAILED);
    EXPECT_TRUE(holds(processesMapping({mapped}, 0), ::getpid()));
    EXPECT_FALSE(holds(processesMapping({mapped}, ::getpid()), ::getpid()));
    ::munmap(memory, 1);
    ::close(fd);
}

// A copy of /proc with one process, 4242, whose "maps" is a folder: reading it fails as the
// kernel's refusal does. `mapsLine` is what its maps file holds once it can be read.
struct FakeProc {
    testing::TempFolder folder;
    std::string mapped = folder.write("mapped", "x");
    std::filesystem::path proc = folder / "proc";
    std::filesystem::path maps = proc / "4242" / "maps";
    FakeProc() { std::filesystem::create_directories(maps); }
    std::string mapsLine() const {
        struct stat info {};
        ::stat(mapped.c_str(), &info);
        char device[32];
        std::snprintf(device, sizeof device, "%02x:%02x", ::major(info.st_dev),
                      ::minor(info.st_dev));
        return "7f0000000000-7f0000001000 r--s 00000000 " + std::string(device) + " " +
               std::to_string(info.st_ino) + " " + mapped + "\n";
    }
    // The maps file readable from now on.
    void becomeReadable() const {
        std::filesystem::remove(maps);
        std::ofstream(maps) << mapsLine();
    }
};

// A process that has just been forked by a more privileged parent refuses its mappings for a
// few milliseconds: it is looked at again, not counted as unreadable.
TEST(FileMappers, AProcessRefusedForAMomentIsLookedAtAgain) {
    const FakeProc fake;
    // The refusal ends during the pause after the first look: the next look reads it.
    int pauses = 0;
    const FileMappers found = processesMapping({fake.mapped}, ::getpid(), fake.proc.string(), [&] {
        if (++pauses == 1) {
            fake.becomeReadable();
        }
    });
    EXPECT_EQ(pauses, 1);
    EXPECT_TRUE(found.complete);
    EXPECT_TRUE(holds(found, 4242));
}

TEST(FileMappers, AProcessThatStaysUnreadableLeavesTheAnswerIncomplete) {
    const FakeProc fake;
    const FileMappers found = processesMapping({fake.mapped}, ::getpid(), fake.proc.string());
    EXPECT_FALSE(found.complete);
    EXPECT_TRUE(found.processes.empty());
    fake.becomeReadable();
    const FileMappers readable = processesMapping({fake.mapped}, ::getpid(), fake.proc.string());
    EXPECT_TRUE(readable.complete);
    EXPECT_TRUE(holds(readable, 4242));
}

}  // namespace
}  // namespace korvane::platform
