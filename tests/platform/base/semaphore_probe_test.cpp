// The probe of shared named semaphores, on semaphore files in a test folder made as the C
// library's sem_open makes them (a shared mapping of a file of one sem_t): one left taken by a
// killed process is reported, a free one answers and is left as it was, and a file that is
// no semaphore is named without being touched.
#include "platform/base/semaphore_probe.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/forked_child.h"
#include "tests/support/semaphore_files.h"
#include "tests/support/temp_folder.h"

namespace korvane::platform {
namespace {

using namespace std::chrono_literals;

// The bytes of address space this process has mapped.
std::size_t addressSpaceInUse() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmSize:", 0) == 0) {
            return std::stoul(line.substr(7)) * 1024;
        }
    }
    return 0;
}

// The highest descriptor open in this process (the listing's own, one above the others).
int highestDescriptor() {
    int highest = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        highest = std::max(highest, std::stoi(entry.path().filename().string()));
    }
    return highest;
}

TEST(SemaphoreProbe, ASemaphoreLeftTakenByAKilledProcessIsReportedWithItsOwner) {
    testing::TempFolder folder;
    const std::string lock = folder.file("sem.LIB_sem.v1");
    testing::makeSemaphoreFile(lock, 1);
    testing::takeSemaphoreAndDie(lock);

    const auto findings = probeSemaphores(folder.path().string(), "LIB_sem.", 50ms);
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].kind, SemaphoreProbeFinding::Kind::Stuck);
    EXPECT_EQ(findings[0].path, lock);
    EXPECT_EQ(findings[0].owner, ::geteuid());
    EXPECT_EQ(testing::semaphoreFileValue(lock), 0) << "the probe gave back what it never took";
}

TEST(SemaphoreProbe, FreeSemaphoresAnswerAndAreLeftAsTheyWere) {
    testing::TempFolder folder;
    testing::makeSemaphoreFile(folder.file("sem.LIB_sem.v1"), 1);
    testing::makeSemaphoreFile(folder.file("sem.LIB_sem.v2"), 3);
    testing::makeSemaphoreFile(folder.file("sem.OTHER_sem"),
                               0);  // another program's: not looked at
    folder.write("LIB_sem.v1", "shared memory, not a semaphore file");

    EXPECT_TRUE(probeSemaphores(folder.path().string(), "LIB_sem.", 10s).empty());
    EXPECT_EQ(testing::semaphoreFileValue(folder.file("sem.LIB_sem.v1")), 1);
    EXPECT_EQ(testing::semaphoreFileValue(folder.file("sem.LIB_sem.v2")), 3);
}

TEST(SemaphoreProbe, FilesThatAreNoSemaphoreAreNamedWithoutBeingMapped) {
    struct Case {
        const char* what;
        std::string content;
    };
    const Case cases[] = {
        {"empty", ""},
        {"short", std::string(sizeof(sem_t) / 2, '\0')},
        {"long", std::string(sizeof(sem_t) * 2, '\0')},
    };
    for (const auto& c : cases) {
        testing::TempFolder folder;
        folder.write("sem.LIB_sem.v1", c.content);
        const auto findings = probeSemaphores(folder.path().string(), "LIB_sem.", 50ms);
        ASSERT_EQ(findings.size(), 1u) << c.what;
        EXPECT_EQ(findings[0].kind, SemaphoreProbeFinding::Kind::WrongSize) << c.what;
        EXPECT_EQ(findings[0].size, static_cast<long long>(c.content.size())) << c.what;
    }
    testing::TempFolder folder;
    std::filesystem::create_directory(folder / "sem.LIB_sem.v1");
    const auto findings = probeSemaphores(folder.path().string(), "LIB_sem.", 50ms);
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].kind, SemaphoreProbeFinding::Kind::NotAFile);
}

TEST(SemaphoreProbe, NoFolderOrNoSemaphoreIsNoFinding) {
    testing::TempFolder folder;
    EXPECT_TRUE(probeSemaphores(folder.file("missing"), "LIB_sem.", 50ms).empty());
    EXPECT_TRUE(probeSemaphores(folder.path().string(), "LIB_sem.", 50ms).empty());
}

// A probe that finds no room to map a semaphore (the address space at its limit) or no
// descriptor to open it learns nothing of the semaphore: no finding, where a well lock was
// reported as broken, with the advice to remove it under the programs that use it.
TEST(SemaphoreProbe, NoRoomToLookIsNoFinding) {
    testing::TempFolder folder;
    testing::makeSemaphoreFile(folder.file("sem.LIB_sem.v1"), 1);
    const std::string path = folder.path().string();
    const auto findingsUnder = [&](int resource, rlim_t (*limit)()) {
        return testing::resultOfChild<int>([&] {
            // Room on the heap for the folder's reading, then nothing more.
            std::free(std::malloc(256 * 1024));
            const rlimit bound{limit(), limit()};
            if (::setrlimit(resource, &bound) != 0) {
                return -1;
            }
            return static_cast<int>(probeSemaphores(path, "LIB_sem.", 50ms).size());
        });
    };
    EXPECT_EQ(findingsUnder(RLIMIT_AS, [] { return static_cast<rlim_t>(addressSpaceInUse()); }), 0);
    EXPECT_EQ(
        findingsUnder(RLIMIT_NOFILE, [] { return static_cast<rlim_t>(highestDescriptor() + 1); }),
        0);
}

}  // namespace
}  // namespace korvane::platform
