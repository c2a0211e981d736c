// What a program says when the Linux CAPI library's lock stays taken: the lock's file, the
// library's shared memory, and the command that clears both; nothing when the lock answers.
// A lock left by a program that ended is given back, one that a process may hold that this
// program cannot see is not. The lock is made in a test folder, never in the machine's
// /dev/shm.
#include "capi/shared_lock/capi_shared_lock.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "capi/shared_lock/capi_lock_recovery.h"
#include "tests/support/forked_child.h"
#include "tests/support/other_user.h"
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

// Takes the lock in `path` (the semaphore file) as user `uid`; whether it was taken.
bool takeLockAs(uid_t uid, const std::string& path) {
    if (!testing::becomeUserForGood(uid)) {
        return false;
    }
    const int fd = ::open(path.c_str(), O_RDWR);
    void* memory = fd >= 0
                       ? ::mmap(nullptr, sizeof(sem_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)
                       : MAP_FAILED;
    return memory != MAP_FAILED && ::sem_wait(static_cast<sem_t*>(memory)) == 0;
}

// What the stale-lock recovery of user `uid` gives back in `folder`, run in a mount namespace
// of its own whose /proc is mounted hidepid=2 (the machine's /proc is not touched): the
// number of locks given back, or -1 when no such process table could be made.
int locksGivenBackBehindHiddenProcesses(const std::string& folder, uid_t uid) {
    const std::function<int()> recovery = [&] {
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, "hidepid=2") != 0 ||
            !testing::becomeUserForGood(uid)) {
            return -1;
        }
        return static_cast<int>(giveBackStaleCapiLocks(folder).size());
    };
    return testing::resultOfChild(recovery).value_or(-1);
}

// With /proc mounted hidepid=2 the processes of other users are not listed: a lock that one
// of them holds looks as if no living program could hold it. A process the table hides means
// "cannot tell", never "nobody": the lock stays taken (given back, the library's machine-wide
// lock would stand at 2 and keep nobody out).
TEST(CapiSharedLock, ALockThatAHiddenProcessMayHoldIsLeftTaken) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "a process table of its own and two other users need root";
    }
    testing::TempFolder shm;
    ::chmod(shm.path().c_str(), 0755);
    const std::string lock = shm.file("sem.CAPI20_shared_sem.v01000010");
    const std::string memory = shm.write("CAPI20_shared_memory.v01000010", "ids");
    testing::makeSemaphoreFile(lock, 1);
    ::chmod(lock.c_str(), 0666);
    ::chmod(memory.c_str(), 0666);
    const uid_t holderUid = testing::detail::unusedUserId();
    const uid_t checkerUid = testing::detail::unusedUserId(holderUid + 1);
    const testing::StayingChild<bool> holder(
        std::function<bool()>([&] { return takeLockAs(holderUid, lock); }));
    ASSERT_TRUE(holder.result().value_or(false)) << "user " << holderUid << " takes the lock";
    ASSERT_EQ(testing::semaphoreFileValue(lock), 0);
    const int given = locksGivenBackBehindHiddenProcesses(shm.path().string(), checkerUid);
    if (given < 0) {
        GTEST_SKIP() << "this system lets no test mount a /proc of its own (hidepid=2)";
    }
    EXPECT_EQ(given, 0) << "the lock of a hidden process was given back";
    EXPECT_EQ(testing::semaphoreFileValue(lock), 0);
}

}  // namespace
}  // namespace korvane
