// The store never loses a setting: processes that write at the same time lose nothing, and a
// save that dies half-way leaves the old file as it was.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <utility>

#include "platform/registry/registry.h"
#include "platform/registry/store_file.h"
#include "tests/support/temp_folder.h"

namespace korvane::platform {
namespace {

std::vector<std::uint8_t> dword(std::uint32_t v) {
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
            static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
}

int countTempFiles(const std::filesystem::path& folder) {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().filename().string().find(".tmp.") != std::string::npos)
            ++count;
    }
    return count;
}

// Runs `body` in a child process and returns its exit status (body's return value).
template <typename Body>
pid_t spawn(Body body) {
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(body());
    return pid;
}

int waitExit(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

TEST(RegistryDurability, TwoProcessesWritingAtOnceLoseNothing) {
    testing::TempFolder folder;
    constexpr int kValuesEach = 150;
    int start[2];
    ASSERT_EQ(::pipe(start), 0);

    auto writer = [&](const char* prefix) {
        return spawn([&, prefix] {
            ::close(start[1]);
            char go = 0;
            if (::read(start[0], &go, 1) != 1)
                return 3;  // both start when the pipe opens
            Registry store{RegistryFiles::inFolder(folder.path())};
            RegKey key;
            if (store.createKey(RegRoot::CurrentUser, "Software\\Shared", key) != kRegSuccess) {
                return 1;
            }
            for (int i = 0; i < kValuesEach; ++i) {
                const std::string name = prefix + std::to_string(i);
                if (key.setValue(name, kRegDword, dword(static_cast<std::uint32_t>(i))) !=
                    kRegSuccess) {
                    return 2;
                }
            }
            return 0;
        });
    };
    const pid_t a = writer("a");
    const pid_t b = writer("b");
    ::close(start[0]);
    ASSERT_EQ(::write(start[1], "go", 2), 2);
    ::close(start[1]);
    ASSERT_EQ(waitExit(a), 0);
    ASSERT_EQ(waitExit(b), 0);

    Registry store{RegistryFiles::inFolder(folder.path())};
    RegKeyNode shared;
    ASSERT_EQ(store.snapshot(RegRoot::CurrentUser, "Software\\Shared", shared), kRegSuccess);
    EXPECT_EQ(shared.values.size(), 2u * kValuesEach);
    for (const char* prefix : {"a", "b"}) {
        for (int i = 0; i < kValuesEach; ++i) {
            const RegValue* value = shared.findValue(prefix + std::to_string(i));
            ASSERT_NE(value, nullptr) << prefix << i;
            EXPECT_EQ(value->data, dword(static_cast<std::uint32_t>(i)));
        }
    }
}

TEST(RegistryDurability, AChangeSavedWhileAnotherStoreReadsIsKeptByItsNextUpdate) {
    testing::TempFolder folder;
    const auto files = RegistryFiles::inFolder(folder.path());
    Registry other{files};
    RegKey otherKey;
    ASSERT_EQ(other.createKey(RegRoot::CurrentUser, "Settings", otherKey), kRegSuccess);
    ASSERT_EQ(otherKey.setValue("first", kRegDword, dword(1)), kRegSuccess);

    // Another process saves just after this store has read the file, before it looks at
    // which file it has read.
    bool replaced = false;
    Registry store{files, {}, [&] {
                       if (!std::exchange(replaced, true)) {
                           ASSERT_EQ(otherKey.setValue("theirs", kRegDword, dword(2)), kRegSuccess);
                       }
                   }};
    RegKey key;
    ASSERT_EQ(store.openKey(RegRoot::CurrentUser, "Settings", RegAccess::All, key), kRegSuccess);
    ASSERT_TRUE(replaced);
    ASSERT_EQ(key.setValue("mine", kRegDword, dword(3)), kRegSuccess);

    RegKeyNode node;
    ASSERT_EQ(Registry{files}.snapshot(RegRoot::CurrentUser, "Settings", node), kRegSuccess);
    for (const char* name : {"first", "theirs", "mine"})
        EXPECT_NE(node.findValue(name), nullptr) << name;
}

// A store with one value "old" = 1 on disk, the file's bytes and a second Registry whose
// saves pass through a fault-injection hook.
class CrashDuringSave : public ::testing::TestWithParam<SaveStep> {
  protected:
    void SetUp() override {
        Registry store{RegistryFiles::inFolder(folder.path())};
        RegKey key;
        ASSERT_EQ(store.createKey(RegRoot::CurrentUser, "Settings", key), kRegSuccess);
        ASSERT_EQ(key.setValue("old", kRegDword, dword(1)), kRegSuccess);
        before = testing::TempFolder::read(file().string());
    }
    std::filesystem::path file() const { return folder / "HKEY_CURRENT_USER.kvreg"; }

    // The file still holds exactly the old store, and a fresh reader sees "old" only.
    void expectOldStoreIntact() {
        EXPECT_EQ(testing::TempFolder::read(file().string()), before);
        Registry reader{RegistryFiles::inFolder(folder.path())};
        RegKeyNode node;
        ASSERT_EQ(reader.snapshot(RegRoot::CurrentUser, "Settings", node), kRegSuccess);
        ASSERT_EQ(node.values.size(), 1u);
        EXPECT_EQ(node.values[0].name, "old");
    }

    testing::TempFolder folder;
    std::string before;
};

TEST_P(CrashDuringSave, ProcessDyingMidSaveLeavesTheOldFile) {
    const SaveStep crashAt = GetParam();
    const pid_t child = spawn([&] {
        Registry store{RegistryFiles::inFolder(folder.path()), [crashAt](SaveStep step) {
                           if (step == crashAt)
                               ::_exit(42);  // no cleanup, as in a real crash
                       }};
        RegKey key;
        if (store.openKey(RegRoot::CurrentUser, "Settings", RegAccess::All, key) != kRegSuccess) {
            return 1;
        }
        key.setValue("new", kRegBinary, std::vector<std::uint8_t>(5000, 0xAB));
        return 2;  // the hook should have ended the process
    });
    ASSERT_EQ(waitExit(child), 42);
    expectOldStoreIntact();
    EXPECT_EQ(countTempFiles(folder.path()), 1);  // what the dead writer left behind

    // The next save, under the lock, clears the leftover and keeps the old value.
    Registry store{RegistryFiles::inFolder(folder.path())};
    RegKey key;
    ASSERT_EQ(store.openKey(RegRoot::CurrentUser, "Settings", RegAccess::All, key), kRegSuccess);
    ASSERT_EQ(key.setValue("later", kRegDword, dword(2)), kRegSuccess);
    EXPECT_EQ(countTempFiles(folder.path()), 0);
    RegValue value;
    EXPECT_EQ(key.getValue("old", value), kRegSuccess);
    EXPECT_EQ(key.getValue("new", value), kRegNotFound);
}

TEST_P(CrashDuringSave, FailedSaveInProcessKeepsFileAndMemoryConsistent) {
    const SaveStep failAt = GetParam();
    Registry store{RegistryFiles::inFolder(folder.path()), [failAt](SaveStep step) {
                       if (step == failAt)
                           throw std::runtime_error("injected fault");
                   }};
    RegKey key;
    ASSERT_EQ(store.openKey(RegRoot::CurrentUser, "Settings", RegAccess::All, key), kRegSuccess);
    EXPECT_THROW(key.setValue("new", kRegDword, dword(9)), std::runtime_error);
    expectOldStoreIntact();
    EXPECT_EQ(countTempFiles(folder.path()), 0);
    // The instance whose save failed does not pretend the value was stored.
    RegValue value;
    EXPECT_EQ(key.getValue("new", value), kRegNotFound);
}

INSTANTIATE_TEST_SUITE_P(EveryStepBeforeTheRename, CrashDuringSave,
                         ::testing::Values(SaveStep::TempCreated, SaveStep::HalfWritten,
                                           SaveStep::Written),
                         [](const ::testing::TestParamInfo<SaveStep>& info) {
                             switch (info.param) {
                                 case SaveStep::TempCreated:
                                     return "TempCreated";
                                 case SaveStep::HalfWritten:
                                     return "HalfWritten";
                                 default:
                                     return "Written";
                             }
                         });

}  // namespace
}  // namespace korvane::platform
