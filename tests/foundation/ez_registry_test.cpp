// TEZRegistry over a store in a temp folder: paths, typed reads with defaults and ranges,
// the variant record, binary values, value names, errors and change notification.

#include "foundation/ez_registry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>
#include <utility>

#include "tests/support/temp_folder.h"

namespace korvane {
namespace {

using platform::RegRoot;

constexpr const char* kSettings = "Software\\Dravenholt Software\\Korvane 2\\Settings";

// Takes int so that computed values such as typeWord >> 8 can stand in the braces; a list of
// uint8_t would reject them as narrowing. The cast keeps the low 8 bits.
std::vector<std::uint8_t> bytes(std::initializer_list<int> list) {
    std::vector<std::uint8_t> out;
    for (int b : list)
        out.push_back(static_cast<std::uint8_t>(b));
    return out;
}

// Another process changes the value Windows\\Left: a change that adds or removes no key.
platform::RegResult setLeftTo2(platform::Registry& other) {
    platform::RegKey key;
    // openKey does not create the key, so a test must have written Windows\\Left before it calls
    // this.
    const platform::RegResult opened = other.openKey(
        RegRoot::CurrentUser, std::string(kSettings) + "\\Windows", platform::RegAccess::All, key);
    if (opened != platform::kRegSuccess)
        return opened;
    // A DWORD is stored low byte first: 2, 0, 0, 0 is the number 2.
    return key.setValue("Left", platform::kRegDword, bytes({2, 0, 0, 0}));
}

class EzRegistryTest : public ::testing::Test {
  protected:
    // The constructor only sets the path; the key comes into being with the first write.
    EzRegistryTest() { reg.SetKey(kSettings); }

    // The raw value as the store holds it.
    platform::RegValue raw(const std::string& keyBelowSettings, const std::string& name) {
        platform::RegKey key;
        platform::RegValue value;
        // Goes to the store directly, past TEZRegistry, so that a test sees the stored type and
        // bytes rather than a converted value. An empty keyBelowSettings means the settings key
        // itself.
        EXPECT_EQ(
            store->openKey(RegRoot::CurrentUser, TEZRegistry::JoinPath(kSettings, keyBelowSettings),
                           platform::RegAccess::Read, key),
            platform::kRegSuccess);
        EXPECT_EQ(key.getValue(name, value), platform::kRegSuccess);
        return value;
    }

    // The order of these three members matters: store is built from folder's path and reg from
    // store, and they are destroyed in reverse.
    testing::TempFolder folder;
    std::shared_ptr<platform::Registry> store =
        std::make_shared<platform::Registry>(platform::RegistryFiles::inFolder(folder.path()));
    TEZRegistry reg{nullptr, store};
};

TEST(EzRegistryPaths, JoinAndSplit) {
    EXPECT_EQ(TEZRegistry::JoinPath("", "x"), "x");
    EXPECT_EQ(TEZRegistry::JoinPath("a", ""), "a");
    EXPECT_EQ(TEZRegistry::JoinPath("a\\b", "c"), "a\\b\\c");
    struct Case {
        const char* path;
        const char* key;
        const char* value;
    };
    // The split is at the last backslash. Without one the whole path is the value name and the key
    // is empty; a trailing one leaves the value name empty.
    const Case cases[] = {{"a\\b\\c", "a\\b", "c"}, {"c", "", "c"}, {"a\\", "a", ""}};
    for (const auto& c : cases) {
        std::string key;
        std::string value;
        TEZRegistry::SplitPath(c.path, key, value);
        EXPECT_EQ(key, c.key) << c.path;
        EXPECT_EQ(value, c.value) << c.path;
    }
}

TEST_F(EzRegistryTest, DefaultsAndRootTable) {
    TEZRegistry fresh{nullptr, store};
    EXPECT_EQ(fresh.RootKey(), 1);
    EXPECT_EQ(fresh.Key(), "Software\\MyCompany\\MyApp");
    EXPECT_THROW(fresh.SetRootKey(7), EEzRegistryError);
    // Root 2 is the local machine, as the key opened below shows. Nobody created that key before,
    // so WriteValue must have done it.
    fresh.SetRootKey(2);
    fresh.WriteValue("x", 1);
    platform::RegKey key;
    EXPECT_EQ(store->openKey(RegRoot::LocalMachine, "Software\\MyCompany\\MyApp",
                             platform::RegAccess::Read, key),
              platform::kRegSuccess);
}

TEST_F(EzRegistryTest, KeyJoinsTheSubKeyButWritingItSetsTheBaseOnly) {
    reg.SetSubKey("Windows\\CallPlanner");
    EXPECT_EQ(reg.Key(), std::string(kSettings) + "\\Windows\\CallPlanner");
    EXPECT_EQ(reg.BaseKey(), kSettings);
    reg.WriteValue("Left", 10);
    EXPECT_EQ(raw("Windows\\CallPlanner", "Left").type, platform::kRegDword);

    // Saving and restoring the base keeps the subkey out of it.
    const std::string saved = reg.BaseKey();
    // Saving Key() instead would put Windows\\CallPlanner into the base, where clearing the subkey
    // could no longer remove it.
    reg.SetKey(saved);
    reg.SetSubKey("");
    EXPECT_EQ(reg.Key(), kSettings);
}

TEST_F(EzRegistryTest, ReadValueInRangeFallsBackToTheDefaultNeverTheBound) {
    reg.WriteValue("Seven", 7);
    reg.WriteValue("Eight", 8);
    reg.WriteValue("Minus", -3);
    reg.WriteValue("Text", "abc");
    reg.WriteValue("Money", Variant::Currency(TCurrency{600}));
    struct Case {
        const char* path;
        std::int32_t min, max;
        Variant want;
    };
    // Both bounds belong to the range: 7 passes 1..7 and -3 passes -3..-3, while 8 gives the
    // default 5 and not the bound 7. The range applies to integers only. Text comes back as it is,
    // and so does the currency value, although the integer 600 in it means 0.06 and lies below 1.
    const Case cases[] = {
        {"Missing", 1, 7, Variant(5)},
        {"Seven", 1, 7, Variant(7)},
        {"Eight", 1, 7, Variant(5)},
        {"Minus", 0, 100, Variant(5)},
        {"Minus", -3, -3, Variant(-3)},
        {"Text", 1, 7, Variant("abc")},
        {"Money", 1, 7, Variant::Currency(TCurrency{600})},
        {"Deeper\\Missing", 1, 7, Variant(5)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(reg.ReadValueInRange(c.path, c.min, c.max, Variant(5)), c.want) << c.path;
    }
}

TEST_F(EzRegistryTest, ValuesKeepTheirStoredForm) {
    reg.WriteValue("Name", "ab");
    reg.WriteValue("Flag", true);
    reg.WriteValue("Off", false);
    reg.WriteValue("Small", Variant::SmallInt(-2));
    reg.WriteValue("Byte", Variant::Byte(200));
    EXPECT_EQ(reg.GetValueSize("Name"), 3u);  // with the terminating zero
    EXPECT_EQ(raw("", "Name").data, bytes({'a', 'b', 0}));
    EXPECT_EQ(raw("", "Flag").data, bytes({0xFF, 0xFF, 0xFF, 0xFF}));  // true converts to -1
    EXPECT_EQ(raw("", "Off").data, bytes({0, 0, 0, 0}));
    // SmallInt -2 is widened to four bytes with its sign, hence the FF bytes; Byte 200 has no sign
    // and is filled up with zeros.
    EXPECT_EQ(raw("", "Small").data, bytes({0xFE, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(raw("", "Byte").data, bytes({200, 0, 0, 0}));

    EXPECT_EQ(reg.ReadValue("Name"), Variant("ab"));
    // The store keeps no boolean type: what was written as true returns as the integer -1, which
    // AsBoolean still takes as true.
    EXPECT_EQ(reg.ReadValue("Flag"), Variant(-1));
    EXPECT_TRUE(reg.ReadValue("Flag").AsBoolean());
    EXPECT_EQ(reg.ReadValue("Byte"), Variant(200));
}

TEST_F(EzRegistryTest, FloatingValuesTravelAsTheSixteenByteVariantRecord) {
    const TDateTime date = EncodeDateTime(2024, 2, 29, 13, 45, 10);
    const Variant cases[] = {Variant::Date(date), Variant::Double(-1.25), Variant::Single(0.5f),
                             Variant::Currency(TCurrency::FromDouble(0.06))};
    // Each round overwrites V. Currency must stay the last case, because the check after the loop
    // reads the bytes it left: 600 is 0x0258, stored as 0x58, 0x02.
    for (const auto& v : cases) {
        reg.WriteValue("V", v);
        EXPECT_EQ(reg.GetValueSize("V"), 16u);
        EXPECT_EQ(raw("", "V").type, platform::kRegBinary);
        EXPECT_EQ(reg.ReadValue("V"), v) << static_cast<int>(v.Type());
    }
    // Currency 0.06 is the type word 6 and the 64-bit integer 600.
    EXPECT_EQ(raw("", "V").data, bytes({6, 0, 0, 0, 0, 0, 0, 0, 0x58, 0x02, 0, 0, 0, 0, 0, 0}));
}

TEST_F(EzRegistryTest, SixteenBytesWithAnotherTypeWordReadAsUnassigned) {
    for (int typeWord : {0, 1, 3, 8, 11, 0x100, 0xFFFF}) {
        // The record is the type word in bytes 0 and 1, low byte first, six zero bytes, and the
        // value in bytes 8 to 15. 0x100 becomes 0, 1, so both bytes of the word are put to the
        // test.
        auto record =
            bytes({typeWord & 0xFF, typeWord >> 8, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8});
        reg.WriteBinary("Odd", record);
        EXPECT_TRUE(reg.ReadValue("Odd").IsEmpty()) << typeWord;
        // An unassigned result counts as no value, so ReadValueDef returns the default even though
        // the value exists.
        EXPECT_EQ(reg.ReadValueDef("Odd", Variant(9)), Variant(9)) << typeWord;
    }
    // Three bytes are too few for a record, whatever the first one says.
    reg.WriteBinary("Short", bytes({5, 0, 0}));
    EXPECT_TRUE(reg.ReadValue("Short").IsEmpty());
}

TEST_F(EzRegistryTest, UnsupportedVariantRaisesAndWritesNothing) {
    reg.SetSubKey("Fresh");
    for (const Variant& v : {Variant(), Variant::Null()}) {
        try {
            reg.WriteValue("x", v);
            ADD_FAILURE() << "no exception";
        } catch (const EEzRegistryError& e) {
            EXPECT_EQ(e.Code(), 87);
        }
    }
    // Back to the base, since the paths below name Fresh themselves.
    reg.SetSubKey("");
    EXPECT_FALSE(reg.ValueExists("Fresh", "x"));
    platform::RegKey key;
    // ValueExists would also be false for an existing key without the value. That the key itself
    // is missing shows that the variant is checked before the key is created.
    EXPECT_EQ(store->openKey(RegRoot::CurrentUser, std::string(kSettings) + "\\Fresh",
                             platform::RegAccess::Read, key),
              platform::kRegNotFound);
}

TEST_F(EzRegistryTest, MissingKeyOrValueRaisesTheRegistryError) {
    try {
        reg.ReadValue("Nowhere\\Value");
        ADD_FAILURE() << "no exception";
    } catch (const EEzRegistryError& e) {
        EXPECT_STREQ(e.what(), "Registry-Fehler: 2 (The system cannot find the file specified.)");
        EXPECT_EQ(e.Code(), 2);
        EXPECT_NE(e.Detail().find("Nowhere"), std::string::npos) << e.Detail();
    }
    EXPECT_EQ(reg.LastError(), 2);
    // Creates the settings key, so the errors that follow come from the missing value and no
    // longer from a missing key.
    reg.WriteValue("Here", 1);
    EXPECT_THROW(reg.ReadValue("Absent"), EEzRegistryError);
    EXPECT_THROW(reg.GetValueSize("Absent"), EEzRegistryError);
    EXPECT_THROW(reg.DeleteValue("", "Absent"), EEzRegistryError);
    EXPECT_EQ(reg.ReadValueDef("Absent", Variant("d")), Variant("d"));
}

TEST_F(EzRegistryTest, BinaryValuesReportHowManyBytesTheyFilled) {
    reg.WriteBinary("Table", bytes({1, 2, 3, 4}));
    // The 0xEE filling shows which bytes were left alone: after four bytes are read, the last six
    // must still hold it.
    std::vector<std::uint8_t> buffer(10, 0xEE);
    EXPECT_EQ(reg.ReadBinary("Table", buffer), 4u);
    EXPECT_EQ(buffer, bytes({1, 2, 3, 4, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}));
    EXPECT_EQ(reg.GetValueSize("Table"), 4u);

    std::vector<std::uint8_t> small(3);
    try {
        reg.ReadBinary("Table", small);
        ADD_FAILURE() << "no exception";
    } catch (const EEzRegistryError& e) {
        // A buffer of 3 for 4 stored bytes raises; the value is not cut to fit. An empty buffer
        // raises as well, unless the stored value is empty too, which gives 0.
        EXPECT_EQ(e.Code(), 234);
    }
    EXPECT_THROW(reg.ReadBinary("Table", {}), EEzRegistryError);
    reg.WriteBinary("Empty", {});
    EXPECT_EQ(reg.ReadBinary("Empty", {}), 0u);
    EXPECT_THROW(reg.ReadBinary("Absent", buffer), EEzRegistryError);
}

TEST_F(EzRegistryTest, ValueNamesExistenceAndDelete) {
    reg.WriteValue("Numbers\\OwnMsn", "123");
    reg.WriteValue("Numbers\\CLIR", false);
    reg.WriteBinary("Numbers\\DbOwnMsn", bytes({1}));
    // The stale entry must vanish: GetValueNames replaces the list. The names come in the order in
    // which they were written.
    std::vector<TValueNameEntry> names{{"stale", 0}};
    reg.GetValueNames("Numbers", names);
    EXPECT_EQ(names, (std::vector<TValueNameEntry>{{"OwnMsn", platform::kRegSz},
                                                   {"CLIR", platform::kRegDword},
                                                   {"DbOwnMsn", platform::kRegBinary}}));
    EXPECT_THROW(reg.GetValueNames("NoSuchKey", names), EEzRegistryError);

    // Value names are compared without regard to case.
    EXPECT_TRUE(reg.ValueExists("Numbers", "clir"));
    EXPECT_FALSE(reg.ValueExists("Numbers", "Other"));
    // A missing key is simply "no" here, whereas GetValueNames raises for it.
    EXPECT_FALSE(reg.ValueExists("NoSuchKey", "CLIR"));
    reg.DeleteValue("Numbers", "CLIR");
    EXPECT_FALSE(reg.ValueExists("Numbers", "CLIR"));
}

TEST_F(EzRegistryTest, DamagedStoreGivesDefaultsOnReadAndRaisesOnWrite) {
    reg.WriteValue("Count", 3);
    // The file is overwritten behind the open store. Reading must then give the default 1 and not
    // the 3 written before, so the store has to notice the change instead of answering from what
    // it had read.
    const auto file = folder / "HKEY_CURRENT_USER.kvreg";
    { std::ofstream(file, std::ios::binary | std::ios::trunc) << "garbage"; }
    EXPECT_EQ(reg.ReadValueInRange("Count", 0, 10, Variant(1)), Variant(1));
    try {
        reg.WriteValue("Count", 4);
        ADD_FAILURE() << "no exception";
    } catch (const EEzRegistryError& e) {
        // A write raises instead of replacing the damaged file with a new one, and the detail
        // names the file.
        EXPECT_EQ(e.Code(), 1009);
        EXPECT_NE(e.Detail().find(file.string()), std::string::npos) << e.Detail();
    }
}

TEST_F(EzRegistryTest, NotifyChangeFiresOnceWhenAKeyNameChanges) {
    reg.WriteValue("Windows\\Left", 1);
    // The event runs on another thread than the test, so first and subkeyThereWhenFired are
    // guarded by this mutex while the watch is on.
    std::mutex m;
    std::condition_variable cv;
    int first = 0;
    int second = 0;
    bool subkeyThereWhenFired = false;
    reg.NotifyChange(true, [&] {
        std::lock_guard lock(m);
        ++first;
        platform::RegKeyNode node;
        // Also catches an event fired too early: had the value change set it off, Lists might not
        // exist yet and this would be false.
        subkeyThereWhenFired =
            store->snapshot(RegRoot::CurrentUser, std::string(kSettings) + "\\Lists", node) ==
            platform::kRegSuccess;
        cv.notify_all();
    });
    reg.NotifyChange(true, [&] { ++second; });  // already on: not renewed

    // A value change is no key-name change; the new key "Lists" is.
    platform::Registry other{platform::RegistryFiles::inFolder(folder.path())};
    ASSERT_EQ(setLeftTo2(other), platform::kRegSuccess);
    platform::RegKey key;
    ASSERT_EQ(other.createKey(RegRoot::CurrentUser, std::string(kSettings) + "\\Lists", key),
              platform::kRegSuccess);
    {
        std::unique_lock lock(m);
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(20), [&] { return first > 0; }));
        EXPECT_TRUE(subkeyThereWhenFired);
    }
    reg.NotifyChange(false);
    // Read without the mutex: NotifyChange(false) has returned, and it waits for a running event,
    // so the event can't touch the counter any more.
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
}

// A wait that ends when another thread sets the flag. The bound only turns a fault that
// would hang the test into a failure; it is never reached when the code is right.
class Signal {
  public:
    void set() {
        std::lock_guard lock(m_);
        set_ = true;
        cv_.notify_all();
    }
    bool wait() {
        // The flag is tested before waiting, so a set() that came first is not lost. It is never
        // cleared, so one Signal serves one occasion.
        std::unique_lock lock(m_);
        return cv_.wait_for(lock, std::chrono::minutes(2), [&] { return set_; });
    }

  private:
    std::mutex m_;
    std::condition_variable cv_;
    bool set_ = false;
};

TEST(EzRegistryWatch, NotifyChangeSeesAKeyAddedWhileTheWatchReadsTheFile) {
    testing::TempFolder folder;
    const auto files = platform::RegistryFiles::inFolder(folder.path());
    platform::Registry other{files};
    const std::string listsPath = std::string(kSettings) + "\\Lists";
    // The hook runs on whichever thread reads through store, so it needs this id to leave the
    // test's own reads alone.
    const auto testThread = std::this_thread::get_id();
    std::atomic<bool> armed{false};
    std::atomic<bool> keyAdded{false};
    // Another process adds a key just after the watch thread has read the file for a value
    // change, before the read is cached.
    auto store = std::make_shared<platform::Registry>(files, platform::SaveFaultHook{}, [&] {
        // The thread is compared first, so a read by the test thread doesn't use up armed. The
        // exchange lets a single read add the key. The key is added through other, which has no
        // hook, so the hook can't call itself.
        if (std::this_thread::get_id() != testThread && armed.exchange(false)) {
            platform::RegKey key;
            keyAdded =
                other.createKey(RegRoot::CurrentUser, listsPath, key) == platform::kRegSuccess;
        }
    });
    TEZRegistry reg{nullptr, store};
    reg.SetKey(kSettings);
    reg.WriteValue("Windows\\Left", 1);
    Signal fired;
    reg.NotifyChange(true, [&] { fired.set(); });

    // Armed only after the watch is on, so that its first reading of the file passes without the
    // hook.
    armed = true;
    // Only wakes the watch: a value change fires no event, so the signal must come from the key
    // that the hook adds. If the watch took its read for current although the file had changed
    // since, it would miss that key.
    ASSERT_EQ(setLeftTo2(other), platform::kRegSuccess);
    EXPECT_TRUE(fired.wait()) << "the new key was never noticed";
    EXPECT_TRUE(keyAdded);
    // Must come before the end of the test: the event refers to fired, which is destroyed before
    // reg.
    reg.NotifyChange(false);
}

// Takes the lock as TEZRegistry does, and runs a hook once while holding it.
class LockObservingRegistry : public TEZRegistry {
  public:
    using TEZRegistry::TEZRegistry;
    std::function<void()> whileLocked;
    void EnterLock() override {
        TEZRegistry::EnterLock();
        // The member is emptied before the hook runs, so later calls of EnterLock, including the
        // one from the event's thread, find nothing to run.
        if (auto hook = std::exchange(whileLocked, nullptr))
            hook();
    }
};

TEST(EzRegistryWatch, NotifyChangeOffWhileTheEventWaitsForTheLockReturns) {
    testing::TempFolder folder;
    const auto files = platform::RegistryFiles::inFolder(folder.path());
    LockObservingRegistry reg{nullptr, std::make_shared<platform::Registry>(files)};
    reg.SetKey(kSettings);
    reg.WriteValue("Windows\\Left", 1);
    Signal entered;
    Signal mayRead;
    Variant readInEvent;
    // The event stays in mayRead.wait() until the switch-off has the lock, and then asks for that
    // lock itself. NotifyChange(false) must therefore not hold the lock while it waits for the
    // event to finish, or both would wait forever.
    reg.NotifyChange(true, [&] {
        entered.set();
        mayRead.wait();
        readInEvent = reg.ReadValueDef("Windows\\Left", 0);  // needs the lock
    });
    platform::Registry other{files};
    platform::RegKey key;
    ASSERT_EQ(other.createKey(RegRoot::CurrentUser, std::string(kSettings) + "\\Lists", key),
              platform::kRegSuccess);
    ASSERT_TRUE(entered.wait());

    // The event asks for the lock once the switch-off holds it.
    reg.whileLocked = [&] { mayRead.set(); };
    std::promise<void> offReturned;
    // Without it a deadlock would hang the whole test run. The stuck threads can't be joined, so
    // it prints the reason and leaves through _Exit, which runs no destructors.
    std::thread watchdog([done = offReturned.get_future()] {
        if (done.wait_for(std::chrono::minutes(2)) == std::future_status::timeout) {
            std::fputs(
                "NotifyChange(false) never returned: it waits for the event, which "
                "waits for the lock\n",
                stderr);
            std::_Exit(1);
        }
    });
    reg.NotifyChange(false);
    // Releases the watchdog at once; otherwise the join would last until its two minutes are over
    // and the process had ended.
    offReturned.set_value();
    watchdog.join();
    // The value shows that the event finished its read before NotifyChange(false) returned, which
    // is also why it can be read here without a lock.
    EXPECT_EQ(readInEvent, Variant(1));
}

TEST_F(EzRegistryTest, TheEventMaySwitchTheWatchOff) {
    reg.WriteValue("Windows\\Left", 1);
    Signal offInEvent;
    reg.NotifyChange(true, [&] {
        // Called on the event's own thread, so this call must not wait for the running event as a
        // call from another thread does: it would wait for itself.
        reg.NotifyChange(false);
        offInEvent.set();
    });
    platform::Registry other{platform::RegistryFiles::inFolder(folder.path())};
    platform::RegKey key;
    ASSERT_EQ(other.createKey(RegRoot::CurrentUser, std::string(kSettings) + "\\Lists", key),
              platform::kRegSuccess);
    ASSERT_TRUE(offInEvent.wait());
    // Off: a new watch may be switched on.
    Signal fired;
    // Accepted because the first watch is off; while one is on, a second callback is ignored.
    reg.NotifyChange(true, [&] { fired.set(); });
    // Removing a key is a change of key names as much as adding one.
    ASSERT_EQ(other.deleteKeyTree(RegRoot::CurrentUser, std::string(kSettings) + "\\Lists"),
              platform::kRegSuccess);
    EXPECT_TRUE(fired.wait());
    reg.NotifyChange(false);
}

TEST_F(EzRegistryTest, NotifyChangeOnAMissingKeyRaises) {
    // The watch needs an existing key and does not create one, which is why the other watch tests
    // write a value first.
    reg.SetKey("Software\\Nobody");
    EXPECT_THROW(reg.NotifyChange(true, [] {}), EEzRegistryError);
}

}  // namespace
}  // namespace korvane
