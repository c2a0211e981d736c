// The settings store through its Win32-style key interface: values, enumeration, access,
// persistence across instances, and refusal to overwrite a damaged file.

#include "platform/registry/registry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>

#include "tests/support/temp_folder.h"

namespace korvane::platform {
namespace {

// Exercises Registry and the RegKey handles it fills in, by result codes and by what can be read
// back. Each RegistryTest case gets its own temporary folder and a store on it; createKey or
// openKey yields a handle, which then serves values and enumeration. Further Registry instances on
// the same folder act as other processes, with only the files in common. The last cases need no
// store: they cover the error texts and the choice of the standard folder, with ScopedEnv changing
// the environment.
std::vector<std::uint8_t> bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

class RegistryTest : public ::testing::Test {
  protected:
    testing::TempFolder folder;
    Registry store{RegistryFiles::inFolder(folder.path())};
};

TEST_F(RegistryTest, QueryGivesSizeFirstThenDataAndMoreDataForSmallBuffers) {
    RegKey key;
    ASSERT_EQ(store.createKey(RegRoot::CurrentUser, "Software\\Firm\\App", key), kRegSuccess);
    // The explicit length 3 keeps the trailing NUL as data; it is counted in the sizes expected
    // below.
    ASSERT_EQ(key.setValue("Name", kRegSz, bytes(std::string("ab\0", 3))), kRegSuccess);

    std::uint32_t type = 0;
    std::uint32_t size = 0;
    // An empty buffer asks for type and size only and counts as success, not as kRegMoreData.
    EXPECT_EQ(key.queryValue("name", type, {}, size), kRegSuccess);
    EXPECT_EQ(type, kRegSz);
    EXPECT_EQ(size, 3u);

    std::vector<std::uint8_t> small(2);
    // size still holds 3 from the previous call while the buffer has room for 2, so kRegMoreData
    // shows that the buffer's own length decides. The needed size is reported again, so a caller
    // can allocate and retry.
    EXPECT_EQ(key.queryValue("Name", type, small, size), kRegMoreData);
    EXPECT_EQ(size, 3u);

    std::vector<std::uint8_t> buffer(10, 0xEE);
    EXPECT_EQ(key.queryValue("NAME", type, buffer, size), kRegSuccess);
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + 3), std::string("ab\0", 3));

    EXPECT_EQ(key.queryValue("Missing", type, buffer, size), kRegNotFound);
}

// The names hold single bytes above 0x7F whose upper and lower case differ by 0x20 in Latin-1
// (0xC4 and 0xE4, 0xD6 and 0xF6), so folding only A to Z would not find the key or the value
// again.
TEST_F(RegistryTest, NamesCompareWithoutCaseAndKeepTheirSpelling) {
    RegKey key;
    ASSERT_EQ(store.createKey(RegRoot::CurrentUser, "Software\\\xC4rger", key), kRegSuccess);
    ASSERT_EQ(key.setValue("Gr\xD6SSE", kRegDword, bytes("\x01\0\0\0")), kRegSuccess);
    // Differs from the first name only in case, so it replaces that value's data instead of adding
    // a second value; enumeration below finds the first spelling at index 0 and nothing at index
    // 1.
    ASSERT_EQ(key.setValue("gr\xF6sse", kRegDword, bytes("\x02\0\0\0")), kRegSuccess);

    RegKey again;
    ASSERT_EQ(store.openKey(RegRoot::CurrentUser, "SOFTWARE\\\xE4RGER", RegAccess::Read, again),
              kRegSuccess);
    std::string name;
    std::uint32_t type = 0;
    ASSERT_EQ(again.enumValue(0, name, type), kRegSuccess);
    EXPECT_EQ(name, "Gr\xD6SSE");
    EXPECT_EQ(again.enumValue(1, name, type), kRegNoMoreItems);
    RegValue value;
    ASSERT_EQ(again.getValue("GR\xD6SSE", value), kRegSuccess);
    EXPECT_EQ(value.data, bytes("\x02\0\0\0"));
}

// Subkeys are sorted without regard to case: b, C, a becomes a, b, C, where a plain byte
// comparison would put C first. The empty string is a valid value name and keeps its place in the
// list like the others.
TEST_F(RegistryTest, EnumerationListsValuesInWriteOrderAndSubkeysSorted) {
    RegKey key;
    ASSERT_EQ(store.createKey(RegRoot::CurrentUser, "K", key), kRegSuccess);
    for (const char* name : {"zeta", "alpha", ""}) {
        ASSERT_EQ(key.setValue(name, kRegBinary, {}), kRegSuccess);
    }
    for (const char* sub : {"b", "C", "a"}) {
        RegKey child;
        ASSERT_EQ(store.createKey(RegRoot::CurrentUser, std::string("K\\") + sub, child),
                  kRegSuccess);
    }
    std::vector<std::string> values;
    std::vector<std::string> keys;
    std::string name;
    std::uint32_t type = 0;
    std::uint32_t i = 0;
    while (key.enumValue(i++, name, type) == kRegSuccess)
        values.push_back(name);
    i = 0;
    while (key.enumKey(i++, name) == kRegSuccess)
        keys.push_back(name);
    EXPECT_EQ(values, (std::vector<std::string>{"zeta", "alpha", ""}));
    EXPECT_EQ(keys, (std::vector<std::string>{"a", "b", "C"}));
    EXPECT_EQ(key.enumKey(3, name), kRegNoMoreItems);
}

TEST_F(RegistryTest, ResultCodesOfFailures) {
    RegKey key;
    EXPECT_EQ(store.openKey(RegRoot::CurrentUser, "Nowhere", RegAccess::Read, key), kRegNotFound);
    EXPECT_FALSE(key.isOpen());
    EXPECT_EQ(key.close(), kRegInvalidHandle);

    ASSERT_EQ(store.createKey(RegRoot::LocalMachine, "A\\B", key), kRegSuccess);
    RegKey reader;
    ASSERT_EQ(store.openKey(RegRoot::LocalMachine, "a\\b", RegAccess::Read, reader), kRegSuccess);
    // No value x exists, yet the read-only handle gets kRegAccessDenied where the full one gets
    // kRegNotFound: access is checked before the name is looked up.
    EXPECT_EQ(reader.setValue("x", kRegSz, bytes("1")), kRegAccessDenied);
    EXPECT_EQ(reader.deleteValue("x"), kRegAccessDenied);
    EXPECT_EQ(key.deleteValue("x"), kRegNotFound);
    EXPECT_EQ(key.setValue("bad\nname", kRegSz, {}), kRegInvalidParameter);
    EXPECT_EQ(store.createKey(RegRoot::LocalMachine, std::string(256, 'k'), key),
              kRegInvalidParameter);

    // reader is still open on A\B while the tree above it goes. Its next use reports
    // kRegKeyDeleted, a second delete finds nothing, and closing the handle still works once.
    ASSERT_EQ(store.deleteKeyTree(RegRoot::LocalMachine, "A"), kRegSuccess);
    std::string name;
    EXPECT_EQ(reader.enumKey(0, name), kRegKeyDeleted);
    EXPECT_EQ(store.deleteKeyTree(RegRoot::LocalMachine, "A"), kRegNotFound);
    EXPECT_EQ(store.deleteKeyTree(RegRoot::LocalMachine, ""), kRegInvalidParameter);
    EXPECT_EQ(reader.close(), kRegSuccess);
    EXPECT_EQ(reader.close(), kRegInvalidHandle);
}

TEST_F(RegistryTest, RootsAreSeparateFilesSeenByOtherInstances) {
    RegKey key;
    ASSERT_EQ(store.createKey(RegRoot::CurrentUser, "S", key), kRegSuccess);
    ASSERT_EQ(key.setValue("v", kRegDword, bytes("\x07\0\0\0")), kRegSuccess);

    const auto userFile = folder / "HKEY_CURRENT_USER.kvreg";
    ASSERT_TRUE(std::filesystem::exists(userFile));
    EXPECT_FALSE(std::filesystem::exists(folder / "HKEY_LOCAL_MACHINE.kvreg"));
    struct stat st {};
    ASSERT_EQ(::stat(userFile.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    Registry other{RegistryFiles::inFolder(folder.path())};
    RegKey seen;
    EXPECT_EQ(other.openKey(RegRoot::LocalMachine, "S", RegAccess::Read, seen), kRegNotFound);
    ASSERT_EQ(other.openKey(RegRoot::CurrentUser, "S", RegAccess::All, seen), kRegSuccess);
    ASSERT_EQ(seen.setValue("w", kRegDword, bytes("\x08\0\0\0")), kRegSuccess);

    // The first instance sees the other's save at once.
    RegValue value;
    EXPECT_EQ(key.getValue("w", value), kRegSuccess);
    EXPECT_EQ(value.data, bytes("\x08\0\0\0"));
}

TEST_F(RegistryTest, DamagedFileIsReportedAndNeverOverwritten) {
    const auto userFile = folder / "HKEY_CURRENT_USER.kvreg";
    {
        std::ofstream out(userFile, std::ios::binary);
        out << "KVRG not really a store";
    }
    const std::string before = testing::TempFolder::read(userFile.string());
    RegKey key;
    EXPECT_EQ(store.openKey(RegRoot::CurrentUser, "", RegAccess::Read, key), kRegCorrupt);
    // Creating a key means saving, and a save made from an unreadable file would replace its
    // contents, so this call has to fail just as the open does.
    EXPECT_EQ(store.createKey(RegRoot::CurrentUser, "New", key), kRegCorrupt);
    EXPECT_NE(store.errorDetail(RegRoot::CurrentUser).find("is damaged"), std::string::npos);
    EXPECT_NE(store.errorDetail(RegRoot::CurrentUser).find(userFile.string()), std::string::npos);
    EXPECT_EQ(testing::TempFolder::read(userFile.string()), before);
}

// Many values set in one batch cost one write of the file, made on top of what another
// instance saved meanwhile; a batch that changes nothing writes nothing, and one that throws
// still saves what it changed.
TEST_F(RegistryTest, ABatchSavesItsChangesOnceOnTopOfTheNewestFile) {
    // The hook runs at several steps of a save; counting only Renamed gives one per completed
    // save. It belongs to counted alone, so saves made by other do not show up here.
    int saves = 0;
    Registry counted{RegistryFiles::inFolder(folder.path()),
                     [&](SaveStep step) { saves += step == SaveStep::Renamed ? 1 : 0; }};
    RegKey key;
    ASSERT_EQ(counted.createKey(RegRoot::CurrentUser, "S\\Old", key), kRegSuccess);
    ASSERT_EQ(counted.createKey(RegRoot::CurrentUser, "S", key), kRegSuccess);
    ASSERT_EQ(key.setValue("gone", kRegDword, bytes("\x02\0\0\0")), kRegSuccess);
    saves = 0;

    Registry other{RegistryFiles::inFolder(folder.path())};
    const RegResult result = counted.batch(RegRoot::CurrentUser, [&] {
        for (int i = 0; i < 100; ++i) {
            // A failing ASSERT here leaves only the lambda, not the test; the checks after the
            // batch still run.
            ASSERT_EQ(key.setValue("v" + std::to_string(i), kRegSz, bytes("x")), kRegSuccess);
        }
        ASSERT_EQ(key.deleteValue("gone"), kRegSuccess);
        ASSERT_EQ(counted.deleteKeyTree(RegRoot::CurrentUser, "S\\Old"), kRegSuccess);
        RegKey deep;
        ASSERT_EQ(counted.createKey(RegRoot::CurrentUser, "S\\New\\Deep", deep), kRegSuccess);
        ASSERT_EQ(deep.setValue("d", kRegDword, bytes("\x04\0\0\0")), kRegSuccess);
        RegValue seen;
        EXPECT_EQ(key.getValue("v99", seen), kRegSuccess) << "the batch reads its own changes";
        // Another process saves meanwhile.
        RegKey theirs;
        // This save succeeds inside the batch body, so the batch must not keep other writers out
        // while the body runs. Writing out the state the batch began with would lose S\Theirs; its
        // changes have to go onto the file as it is at the end.
        ASSERT_EQ(other.createKey(RegRoot::CurrentUser, "S\\Theirs", theirs), kRegSuccess);
        ASSERT_EQ(theirs.setValue("t", kRegDword, bytes("\x05\0\0\0")), kRegSuccess);
        EXPECT_EQ(saves, 0);
    });
    EXPECT_EQ(result, kRegSuccess);
    EXPECT_EQ(saves, 1);

    Registry fresh{RegistryFiles::inFolder(folder.path())};
    RegKeyNode root;
    ASSERT_EQ(fresh.snapshot(RegRoot::CurrentUser, "S", root), kRegSuccess);
    EXPECT_EQ(root.values.size(), 100u);
    EXPECT_EQ(root.findValue("gone"), nullptr);
    EXPECT_EQ(root.findSubkey("Old"), nullptr);
    ASSERT_NE(root.findSubkey("New"), nullptr);
    ASSERT_NE(root.findSubkey("New")->findSubkey("Deep"), nullptr);
    EXPECT_NE(root.findSubkey("New")->findSubkey("Deep")->findValue("d"), nullptr);
    ASSERT_NE(root.findSubkey("Theirs"), nullptr) << "what the other saved is kept";
    EXPECT_NE(root.findSubkey("Theirs")->findValue("t"), nullptr);

    saves = 0;
    EXPECT_EQ(counted.batch(RegRoot::CurrentUser, [&] { key.setValue("v1", kRegSz, bytes("x")); }),
              kRegSuccess);
    EXPECT_EQ(saves, 0) << "nothing changed";

    EXPECT_THROW(counted.batch(RegRoot::CurrentUser,
                               [&] {
                                   key.setValue("late", kRegSz, bytes("y"));
                                   throw std::runtime_error("stop");
                               }),
                 std::runtime_error);
    EXPECT_EQ(saves, 1);
    RegValue late;
    RegKey again;
    ASSERT_EQ(fresh.openKey(RegRoot::CurrentUser, "S", RegAccess::Read, again), kRegSuccess);
    EXPECT_EQ(again.getValue("late", late), kRegSuccess);
}

TEST(RegistryResultText, NamesTheCodesTheStoreReturns) {
    for (RegResult code : {kRegNotFound, kRegAccessDenied, kRegMoreData, kRegNoMoreItems,
                           kRegCorrupt, kRegKeyDeleted}) {
        EXPECT_FALSE(registryResultText(code).empty()) << code;
    }
    EXPECT_EQ(registryResultText(kRegNotFound), "The system cannot find the file specified.");
    EXPECT_TRUE(registryResultText(4711).empty());
}

// Sets an environment variable for one scope and puts the old state back.
class ScopedEnv {
  public:
    // Keeps the pointer, not a copy, so the name must outlive the object; a null value means
    // unset.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // The old value is copied into a string because the pointer from getenv may become invalid
        // once setenv changes the variable.
        if (const char* old = std::getenv(name))
            old_ = old;
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    // An empty optional means the variable was not set, which differs from set but empty, so it is
    // removed again.
    ~ScopedEnv() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }

  private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(RegistryFilesTest, StandardFolderFollowsTheEnvironment) {
    ScopedEnv own("KORVANE_REGISTRY_DIR", "/tmp/own");
    ScopedEnv config("XDG_CONFIG_HOME", nullptr);
    EXPECT_EQ(RegistryFiles::standardFolder(), "/tmp/own");
    // The same variable is overridden a second time. Locals are destroyed in reverse order, so
    // this one puts /tmp/own back first and own then restores the state from before the test.
    ScopedEnv noOwn("KORVANE_REGISTRY_DIR", nullptr);
    ScopedEnv xdg("XDG_CONFIG_HOME", "/tmp/cfg");
    EXPECT_EQ(RegistryFiles::standardFolder(), "/tmp/cfg/Korvane 2");
    EXPECT_EQ(RegistryFiles::standard().paths[1], "/tmp/cfg/Korvane 2/HKEY_CURRENT_USER.kvreg");
    // A relative XDG_CONFIG_HOME is ignored, and the folder falls back to .config under HOME.
    ScopedEnv relative("XDG_CONFIG_HOME", "relative");
    ScopedEnv home("HOME", "/home/someone");
    EXPECT_EQ(RegistryFiles::standardFolder(), "/home/someone/.config/Korvane 2");
}

}  // namespace
}  // namespace korvane::platform
