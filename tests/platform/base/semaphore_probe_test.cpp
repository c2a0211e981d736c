// The probe of shared named semaphores, on semaphore files in a test folder made as the C
// library's sem_open makes them (a shared mapping of a file of one sem_t): one left taken by a
// killed process is reported, a free one answers and is left as it was, and a file that is
// no semaphore is named without being touched.
#include "platform/base/semaphore_probe.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/support/semaphore_files.h"
#include "tests/support/temp_folder.h"

namespace korvane::platform {
namespace {

using namespace std::chrono_literals;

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

}  // namespace
}  // namespace korvane::platform
