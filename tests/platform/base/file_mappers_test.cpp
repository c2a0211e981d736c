// Which living processes map a file, as the kernel lists their mappings: one that maps it is
// found until it ends, the caller can be left out, and a file nobody maps has no mappers.
#include "platform/base/file_mappers.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <algorithm>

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

}  // namespace
}  // namespace korvane::platform
