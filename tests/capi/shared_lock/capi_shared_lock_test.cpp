// What a program says when the Linux CAPI library's lock stays taken: the lock's file, the
// library's shared memory, and the command that clears both; nothing when the lock answers.
// The lock is made in a test folder, never in the machine's /dev/shm.
#include "capi/shared_lock/capi_shared_lock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capi/shared_lock/capi_lock_recovery.h"
#include "tests/support/semaphore_files.h"
#include "tests/support/temp_folder.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;

TEST(CapiSharedLock, ALockLeftTakenNamesItsFilesAndTheWayOut) {
    testing::TempFolder shm;
    const std::string lock = shm.file("sem.CAPI20_shared_sem.v01000010");
    const std::string memory = shm.write("CAPI20_shared_memory.v01000010", "ids");
    testing::makeSemaphoreFile(lock, 1);
    testing::takeSemaphoreAndDie(lock);
    const testing::ProcessMappingFile user(memory);  // a living program has the library
    ASSERT_TRUE(user.mapped());

    const std::string text = capiSharedLockProblem(1500ms, shm.path().string());
    EXPECT_NE(text.find("lock " + lock + " stayed taken for 1.5 s"), std::string::npos) << text;
    EXPECT_NE(text.find("\n    rm " + lock + " " + memory + "\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("as root"), std::string::npos) << "the files are the user's own";
    EXPECT_NE(text.back(), '\n');
}

// The program's language says it: a German message carries no English sentence, and both
// name the same files and command.
TEST(CapiSharedLock, TheMessageIsInTheProgramsLanguage) {
    testing::TempFolder shm;
    const std::string lock = shm.file("sem.CAPI20_shared_sem.v01000010");
    const std::string memory = shm.write("CAPI20_shared_memory.v01000010", "ids");
    testing::makeSemaphoreFile(lock, 1);
    testing::takeSemaphoreAndDie(lock);
    const testing::ProcessMappingFile user(memory);  // a living program has the library
    ASSERT_TRUE(user.mapped());
    const auto problem = findCapiSharedLockProblem(1500ms, shm.path().string());
    ASSERT_TRUE(problem);

    struct Case {
        bool english;
        std::vector<std::string> says;
        std::vector<std::string> never;
    };
    const std::vector<std::string> english = {"The CAPI library's lock", "stayed taken",
                                              "To recover", "Restarting the computer"};
    const std::vector<std::string> german = {"Die Sperre der CAPI-Bibliothek", "blieb 1,5 s",
                                             "Abhilfe", "Neustart des Computers"};
    for (const Case& c : {Case{true, english, german}, Case{false, german, english}}) {
        const std::string text = problem->text(c.english);
        EXPECT_NE(text.find("\n    rm " + lock + " " + memory + "\n"), std::string::npos) << text;
        for (const auto& part : c.says) {
            EXPECT_NE(text.find(part), std::string::npos) << part << " missing in:\n" << text;
        }
        for (const auto& part : c.never) {
            EXPECT_EQ(text.find(part), std::string::npos) << part << " found in:\n" << text;
        }
    }
}

TEST(CapiSharedLock, AFreeLockOrNoneAtAllLetsTheLibraryLoad) {
    testing::TempFolder shm;
    EXPECT_EQ(capiSharedLockProblem(50ms, shm.path().string()), "");
    testing::makeSemaphoreFile(shm.file("sem.CAPI20_shared_sem.v01000010"), 1);
    shm.write("CAPI20_shared_memory.v01000010", "ids");
    EXPECT_EQ(capiSharedLockProblem(10s, shm.path().string()), "");
}

TEST(CapiSharedLock, ALockFileThatIsNoSemaphoreIsNamedWithWhatIsWrong) {
    testing::TempFolder shm;
    const std::string lock = shm.write("sem.CAPI20_shared_sem.v01000010", "cut");
    const std::string text = capiSharedLockProblem(50ms, shm.path().string());
    EXPECT_NE(text.find("lock " + lock + " has 3 bytes"), std::string::npos) << text;
    EXPECT_NE(text.find("rm " + lock), std::string::npos) << text;
}

// A lock that a program killed while it held it left taken has no holder once no living
// program maps the lock or the library's shared memory: it is given back, once (a second look
// finds it free), and the probe finds nothing; while a living program maps the shared memory,
// nobody can tell, and the lock stays as it is.
TEST(CapiSharedLock, ALockNoLivingProgramCanHoldIsGivenBackOnceAndSaidSo) {
    testing::TempFolder shm;
    const std::string lock = shm.file("sem.CAPI20_shared_sem.v01000010");
    const std::string memory = shm.write("CAPI20_shared_memory.v01000010", "ids");
    testing::makeSemaphoreFile(lock, 1);
    testing::takeSemaphoreAndDie(lock);
    for (const std::string& used : {memory, lock}) {
        const testing::ProcessMappingFile user(used);
        ASSERT_TRUE(user.mapped());
        EXPECT_TRUE(giveBackStaleCapiLocks(shm.path().string()).empty()) << used;
        EXPECT_EQ(testing::semaphoreFileValue(lock), 0) << used;
    }
    std::vector<std::string> givenBack;
    EXPECT_FALSE(findCapiSharedLockProblem(50ms, shm.path().string(), &givenBack));
    EXPECT_EQ(givenBack, std::vector<std::string>{lock});
    EXPECT_EQ(testing::semaphoreFileValue(lock), 1);
    EXPECT_TRUE(giveBackStaleCapiLocks(shm.path().string()).empty()) << "given back twice";
    EXPECT_EQ(testing::semaphoreFileValue(lock), 1);
    for (const bool english : {false, true}) {
        const std::string text = capiLocksGivenBackText(givenBack, english);
        EXPECT_NE(text.find(lock), std::string::npos) << text;
        EXPECT_NE(text.find(english ? "It was given back" : "Sie wurde freigegeben"),
                  std::string::npos)
            << text;
    }
}

}  // namespace
}  // namespace korvane
