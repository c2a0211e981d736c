// The daemon's data files: a first start on an empty folder, a file that cannot be read or
// is damaged (set aside, reported, never overwritten by an empty table), a closed database
// that a later save leaves alone, and a workgroup phone book that is read but never written.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>

#include "daemon/lookup/db_file_telephony.h"
#include "foundation/ez_registry.h"
#include "foundation/records/call_deflection_records.h"
#include "foundation/records/call_forwarding_records.h"
#include "foundation/records/call_log_records.h"
#include "foundation/records/call_planner_records.h"
#include "foundation/records/jdb_listener.h"
#include "foundation/records/number_records.h"
#include "foundation/records/record_arena.h"
#include "foundation/records/voice_box_records.h"
#include "tests/daemon/daemon_fixture.h"

namespace korvane::test {
namespace {

std::string journalOf(std::initializer_list<std::int32_t> durations);
std::string randomBytes(std::size_t count);

class DaemonDataFilesTest : public ::testing::Test {
  protected:
    DaemonDataFilesTest() : daemon(nullptr, {&loop, &steadyClock(), nullptr}), window(loop) {
        daemon.RegisterClientWindow(window.handle());
        loop.processMessages();
        window.seen.clear();
    }
    std::filesystem::path file(const char* name) const { return home.dataFolder() / name; }
    std::vector<std::string> errorServices() const {
        std::vector<std::string> services;
        for (const auto& m : window.of(WM_DAEMON_ERROR)) {
            services.push_back(m.text1);
        }
        return services;
    }

    DaemonHome home;
    platform::MessageLoop loop;
    TISDNDmnKV20 daemon;
    RecordingWindow window;
};

TEST_F(DaemonDataFilesTest, AFirstStartOnAnEmptyFolderCreatesEmptyTablesWithoutErrors) {
    daemon.LoadData();
    EXPECT_TRUE(std::filesystem::is_directory(home.dataFolder()));
    daemon.OpenDatabase();
    EXPECT_TRUE(daemon.DatabaseOpen());
    EXPECT_TRUE(window.of(WM_DAEMON_ERROR).empty());
    EXPECT_EQ(daemon.Telephony().PhoneBook().RecordCount(), 0u);
    ASSERT_EQ(daemon.VoiceBoxTable().RecordCount(), 1u);
    daemon.CloseDatabase();
    TJVoiceBoxTable written;
    written.LoadFromFile(file(kVoiceBoxFileName).string());
    ASSERT_EQ(written.RecordCount(), 1u);
    const auto& profile = static_cast<const TJVoiceBoxData&>(written.GetRecord(0));
    EXPECT_EQ(profile.Name, "Standard");
    EXPECT_EQ(profile.Active, 0xFF);
    EXPECT_EQ(profile.DelayUntilAccept, 4);
    EXPECT_EQ(profile.MaxRecordTime, 120);
    // The first profile answers on every day of the week, whatever the own number or caller.
    for (int day = 0; day < 7; ++day) {
        daemon.Telephony().Clock = [day] { return TDateTime(46000.5 + day); };
        EXPECT_EQ(daemon.Telephony().FindVoiceBoxProfile(written, TCapiPartyNumber{}, 1,
                                                         TCapiPartyNumber{}),
                  profile.Id())
            << "day " << day;
    }
    for (const char* name :
         {"adrbook.dat", "journal.dat", "standard.aws", "standard.cd", "callplan.dat"}) {
        EXPECT_TRUE(std::filesystem::exists(file(name))) << name;
    }
    EXPECT_TRUE(window.of(WM_DAEMON_ERROR).empty());
}

TEST_F(DaemonDataFilesTest, AFileThatCannotBeReadIsSetAsideAndTheOthersLoad) {
    std::filesystem::create_directories(file(kCallDeflectionFileName));  // not a file
    TJCallPlannerTable plans;
    auto& plan = static_cast<TJCallPlannerData&>(*plans.Append());
    plan.SetSubject("Zahnarzt");
    plans.PostCurrent();
    plans.SaveToFile(file(kCallPlannerFileName).string());

    daemon.LoadData();
    daemon.OpenDatabase();
    EXPECT_EQ(errorServices(), std::vector<std::string>{"CallDeflection"});
    EXPECT_EQ(daemon.CallDeflectionTable().RecordCount(), 0u);
    EXPECT_EQ(daemon.CallPlannerTable().RecordCount(), 1u);
    EXPECT_TRUE(std::filesystem::is_directory(file("standard.cd.bad")));
    daemon.CloseDatabase();
    EXPECT_TRUE(std::filesystem::is_directory(file("standard.cd.bad")));
    EXPECT_TRUE(std::filesystem::is_regular_file(file(kCallDeflectionFileName)));
}

TEST_F(DaemonDataFilesTest, ADamagedFileKeepsWhatWasReadAndACopyOfTheWhole) {
    TJCallPlannerTable plans;
    for (const char* subject : {"eins", "zwei"}) {
        auto& plan = static_cast<TJCallPlannerData&>(*plans.Append());
        plan.SetSubject(subject);
        plans.PostCurrent();
    }
    RecordBytes bytes = plans.SaveToBytes();
    bytes.resize(bytes.size() - 5);  // the second record is cut off
    const std::string damaged(bytes.begin(), bytes.end());
    std::filesystem::create_directories(home.dataFolder());
    home.folder.write("data/Korvane 2/callplan.dat", damaged);

    daemon.LoadData();
    daemon.OpenDatabase();
    EXPECT_EQ(errorServices(), std::vector<std::string>{"CallPlanner"});
    ASSERT_GE(daemon.CallPlannerTable().RecordCount(), 1u);
    EXPECT_EQ(
        static_cast<const TJCallPlannerData&>(daemon.CallPlannerTable().GetRecord(0)).Subject(),
        "eins");
    EXPECT_EQ(testing::TempFolder::read(file("callplan.dat.bad").string()), damaged);
    daemon.CloseDatabase();
    EXPECT_EQ(testing::TempFolder::read(file("callplan.dat.bad").string()), damaged);
}

TEST_F(DaemonDataFilesTest, AClosedDatabaseIsNeverSavedAgain) {
    daemon.LoadData();
    daemon.OpenDatabase();
    auto& entry = static_cast<TJTelefonbuchData&>(*daemon.Telephony().PhoneBook().Append());
    entry.SetName("Anna");
    entry.SetNumber("030 123");
    daemon.Telephony().PhoneBook().PostCurrent();
    daemon.CloseDatabase();
    EXPECT_FALSE(daemon.DatabaseOpen());
    const std::string saved = testing::TempFolder::read(file("adrbook.dat").string());
    EXPECT_FALSE(saved.empty());
    daemon.SaveData();
    daemon.CloseDatabase();
    EXPECT_EQ(testing::TempFolder::read(file("adrbook.dat").string()), saved);
}

// The services' tables are each saved at once, while the database is open; a window that
// saves at every change of a table keeps its file whole across a close and an open.
TEST_F(DaemonDataFilesTest, TheServicesTablesAreSavedAtOnceAndKeptAcrossAReopen) {
    daemon.LoadData();
    daemon.OpenDatabase();
    auto& forwarding = static_cast<TJAwsData&>(*daemon.AwsTable().Append());
    forwarding.ServedNumber.Digits = "5551";
    daemon.AwsTable().PostCurrent();
    auto& rule = static_cast<TJCallDeflectionData&>(*daemon.CallDeflectionTable().Append());
    rule.Msn = "5552";
    daemon.CallDeflectionTable().PostCurrent();
    auto& profile = static_cast<TJVoiceBoxData&>(*daemon.VoiceBoxTable().Append());
    profile.Name = "Urlaub";
    daemon.VoiceBoxTable().PostCurrent();
    daemon.SaveForwardings();
    daemon.SaveCallDeflections();
    daemon.SaveVoiceBoxProfiles();
    TJAwsTable forwardings;
    forwardings.LoadFromFile(file(kAwsFileName).string());
    ASSERT_EQ(forwardings.RecordCount(), 1u);
    EXPECT_EQ(static_cast<const TJAwsData&>(forwardings.GetRecord(0)).ServedNumber.Digits, "5551");
    TJCallDeflectionTable rules;
    rules.LoadFromFile(file(kCallDeflectionFileName).string());
    ASSERT_EQ(rules.RecordCount(), 1u);
    TJVoiceBoxTable profiles;
    profiles.LoadFromFile(file(kVoiceBoxFileName).string());
    EXPECT_EQ(profiles.RecordCount(), 2u);  // the first start's profile and the new one

    // A window saves the rules at each change of their table, also when the daemon empties
    // and reads it again.
    TJDBListener listener;
    listener.OnDbChange = [&](TJDBListener&) { daemon.SaveCallDeflections(); };
    listener.SetJTableName("KVCallDeflection");
    daemon.CloseDatabase();
    daemon.OpenDatabase();
    ASSERT_EQ(daemon.CallDeflectionTable().RecordCount(), 1u);
    rules.Clear();
    rules.LoadFromFile(file(kCallDeflectionFileName).string());
    EXPECT_EQ(rules.RecordCount(), 1u);
}

TEST_F(DaemonDataFilesTest, TheWorkgroupPhoneBookIsReadButNeverWrittenBack) {
    TJTelefonbuchTable workgroup;
    auto& colleague = static_cast<TJTelefonbuchData&>(*workgroup.Append());
    colleague.SetName("Kollege");
    colleague.SetNumber("030 999");
    workgroup.PostCurrent();
    const std::string shared = home.folder.file("workgroup.dat");
    workgroup.SaveToFile(shared);
    const std::string sharedBytes = testing::TempFolder::read(shared);

    daemon.LoadData();
    daemon.WorkgroupAddressFile = shared;
    daemon.OpenDatabase();
    EXPECT_EQ(daemon.Telephony().PhoneBook().RecordCount(), 1u);
    daemon.CloseDatabase();
    TJTelefonbuchTable own;
    own.LoadFromFile(file("adrbook.dat").string());
    EXPECT_EQ(own.RecordCount(), 0u);
    EXPECT_EQ(testing::TempFolder::read(shared), sharedBytes);
}

std::string bytesOf(const RecordBytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// Bytes 1..255 of a fixed seed: no zero among them, so no text they start ends in them.
std::string randomBytes(std::size_t count) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> byte(1, 255);
    std::string bytes;
    for (std::size_t i = 0; i < count; ++i) {
        bytes.push_back(static_cast<char>(byte(random)));
    }
    return bytes;
}

std::string phoneBookOf(std::initializer_list<const char*> names) {
    TJTelefonbuchTable book;
    for (const char* name : names) {
        auto& entry = static_cast<TJTelefonbuchData&>(*book.Append());
        entry.SetName(name);
        entry.SetNumber("030 1234");
        book.PostCurrent();
    }
    return bytesOf(book.SaveToBytes());
}

std::string journalOf(std::initializer_list<std::int32_t> durations) {
    TJISDNCallLogTable journal;
    double time = 46000.25;
    for (const std::int32_t duration : durations) {
        journal.AddCall({0, 1, 0, 0, "5551"}, {0, 1, 0, 0, "0301234"}, time += 1, {}, 0x3490,
                        "Anna", "", 1, duration, duration, 0, "", false);
    }
    return bytesOf(journal.SaveToBytes());
}

std::string voiceBoxOf(const char* name) {
    TJVoiceBoxTable profiles;
    auto& profile = static_cast<TJVoiceBoxData&>(*profiles.Append());
    profile.Active = 0xFF;
    profile.Name = name;
    profile.MaxRecordTime = 60;
    profile.WeekDays.fill(1);
    profiles.PostCurrent();
    return bytesOf(profiles.SaveToBytes());
}

std::vector<std::string> namesIn(const TJTelefonbuchTable& book) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < book.RecordCount(); ++i) {
        names.emplace_back(static_cast<const TJTelefonbuchData&>(book.GetRecord(i)).Name());
    }
    return names;
}

// A journal copied over the phone book is no phone book: it is refused whole (not read as
// thousands of junk entries) and kept as it is under a name of its own; the daemon runs on
// with an empty phone book, which the stop saves without touching the kept file.
TEST_F(DaemonDataFilesTest, AJournalOverThePhoneBookIsRefusedAndKept) {
    std::string journal;
    for (int i = 0; i < 20; ++i) {
        journal += journalOf({i + 1, 0, 7});
    }
    std::filesystem::create_directories(home.dataFolder());
    home.folder.write("data/Korvane 2/adrbook.dat", journal);

    daemon.LoadData();
    daemon.OpenDatabase();
    loop.processMessages();
    const auto errors = window.of(WM_DAEMON_ERROR);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].text1, "Telefonbuch");
    EXPECT_NE(errors[0].text2.find("ist keine Datei dieser Liste"), std::string::npos)
        << errors[0].text2;
    EXPECT_NE(errors[0].text2.find("adrbook.dat.bad"), std::string::npos) << errors[0].text2;
    EXPECT_EQ(daemon.Telephony().PhoneBook().RecordCount(), 0u);
    daemon.CloseDatabase();
    EXPECT_EQ(testing::TempFolder::read(file("adrbook.dat.bad").string()), journal);
    EXPECT_EQ(testing::TempFolder::read(file("adrbook.dat").string()), "");
}

// Another list's file or random bytes in place of the rules that act on calls are no rules:
// once, a journal copied over "standard.cd" became 60 deflection rules with garbage targets,
// saved back at the stop, and random bytes as "standard.aws" half a million forwardings. Each
// is refused, reported and kept as it is; the lists start empty.
TEST_F(DaemonDataFilesTest, AnotherListsFileOrRandomBytesAreNoRules) {
    std::string journal;
    for (int i = 0; i < 20; ++i) {
        journal += journalOf({i + 1, 0, 7});
    }
    const std::string noise = randomBytes(200000);
    std::filesystem::create_directories(home.dataFolder());
    home.folder.write("data/Korvane 2/standard.cd", journal);
    home.folder.write("data/Korvane 2/standard.aws", noise);
    home.folder.write("data/Korvane 2/voicebox.dat", journal);

    daemon.LoadData();
    daemon.OpenDatabase();
    loop.processMessages();
    std::vector<std::string> services = errorServices();
    std::sort(services.begin(), services.end());
    EXPECT_EQ(services, (std::vector<std::string>{"AWS", "CallDeflection", "VoiceBox"}));
    for (const auto& error : window.of(WM_DAEMON_ERROR)) {
        EXPECT_NE(error.text2.find("ist keine Datei dieser Liste"), std::string::npos)
            << error.text2;
        EXPECT_NE(error.text2.find(".bad"), std::string::npos) << error.text2;
    }
    EXPECT_EQ(daemon.CallDeflectionTable().RecordCount(), 0u);
    EXPECT_EQ(daemon.AwsTable().RecordCount(), 0u);
    ASSERT_EQ(daemon.VoiceBoxTable().RecordCount(), 1u);  // the standard profile alone
    EXPECT_EQ(static_cast<const TJVoiceBoxData&>(daemon.VoiceBoxTable().GetRecord(0)).Name,
              "Standard");
    daemon.CloseDatabase();
    EXPECT_EQ(testing::TempFolder::read(file("standard.cd.bad").string()), journal);
    EXPECT_EQ(testing::TempFolder::read(file("standard.aws.bad").string()), noise);
    EXPECT_EQ(testing::TempFolder::read(file("voicebox.dat.bad").string()), journal);
    EXPECT_EQ(testing::TempFolder::read(file("standard.cd").string()), "");
}

std::string plansOf(const char* subject) {
    TJCallPlannerTable plans;
    static_cast<TJCallPlannerData&>(*plans.Append()).SetSubject(subject);
    plans.PostCurrent();
    return bytesOf(plans.SaveToBytes());
}

std::string rulesOf(const char* msn) {
    TJCallDeflectionTable rules;
    static_cast<TJCallDeflectionData&>(*rules.Append()).Msn = msn;
    rules.PostCurrent();
    return bytesOf(rules.SaveToBytes());
}

std::string forwardingsOf(const char* served) {
    TJAwsTable forwardings;
    static_cast<TJAwsData&>(*forwardings.Append()).ServedNumber.Digits = served;
    forwardings.PostCurrent();
    return bytesOf(forwardings.SaveToBytes());
}

std::string settingsValue(TEZRegistry& store, const std::string& name) {
    RecordBytes bytes(store.GetValueSize(name));
    bytes.resize(store.ReadBinary(name, bytes));
    return bytesOf(bytes);
}

// Memory that runs out while the lists load is no damage of their files: each file stays where
// it is, as it was, and the user is told, in the program's language, which could not be read
// and why; for the rest of the run nothing is saved over it (the first save refused says so,
// once for each file), and the next start reads it whole. A list of the settings is kept in
// the settings alike.
TEST_F(DaemonDataFilesTest, ListsThatMemoryCouldNotHoldAreKeptAsTheyWereAndNeverSavedOver) {
    struct Stored {
        const char* name;
        const char* service;
        std::string bytes;
    };
    const Stored files[] = {
        {"journal.dat", "Journal", journalOf({12, 0, 7})},
        {"adrbook.dat", "Telefonbuch", phoneBookOf({"Anna", "Bert"})},
        {kCallPlannerFileName, "CallPlanner", plansOf("Zahnarzt")},
        {kCallDeflectionFileName, "CallDeflection", rulesOf("5552")},
        {kAwsFileName, "AWS", forwardingsOf("5551")},
        {kVoiceBoxFileName, "VoiceBox", voiceBoxOf("Urlaub")},
    };
    std::filesystem::create_directories(home.dataFolder());
    for (const Stored& stored : files) {
        home.folder.write(std::string("data/Korvane 2/") + stored.name, stored.bytes);
    }
    TJNumberTable rejects;
    rejects.AddRecent("0301234", 8);
    rejects.SaveToRegistry(daemon.SettingsStore(), "Numbers\\DbReject");
    const std::string storedRejects = settingsValue(daemon.SettingsStore(), "Numbers\\DbReject");

    struct Language {
        const char* name;
        ResModule module;
        const char* cause;
        const char* notSaved;
    };
    const Language languages[] = {
        {"German", nullptr, "zu wenig Arbeitsspeicher", "wird nicht gespeichert"},
        {"English", loadResModule("isdn_uk.dll"), "not enough memory", "is not saved"}};
    for (const Language& language : languages) {
        SCOPED_TRACE(language.name);
        daemon.SetResModule(language.module);
        window.seen.clear();
        {
            const TRecordArena::MemoryRefusal noMemory;
            daemon.LoadData();
            daemon.OpenDatabase();
        }
        loop.processMessages();
        std::vector<SeenMessage> errors = window.of(WM_DAEMON_ERROR);
        ASSERT_EQ(errors.size(), std::size(files) + 1);
        for (const Stored& stored : files) {
            const auto said = std::count_if(errors.begin(), errors.end(), [&](const auto& e) {
                return e.text1 == stored.service &&
                       e.text2.find(file(stored.name).string()) != std::string::npos &&
                       e.text2.find(language.cause) != std::string::npos &&
                       e.text2.find(".bad") == std::string::npos;
            });
            EXPECT_EQ(said, 1) << stored.name;
        }
        EXPECT_EQ(std::count_if(errors.begin(), errors.end(),
                                [&](const auto& e) {
                                    return e.text1 == "Settings" &&
                                           e.text2.find("Numbers\\DbReject") != std::string::npos &&
                                           e.text2.find(language.cause) != std::string::npos;
                                }),
                  1);
        EXPECT_EQ(daemon.Telephony().PhoneBook().RecordCount(), 0u);
        EXPECT_EQ(daemon.CallLog().RecordCount(), 0u);
        EXPECT_EQ(daemon.Telephony().RejectList().RecordCount(), 0u);

        // What changes in this run is not saved over them.
        auto& entry = static_cast<TJTelefonbuchData&>(*daemon.Telephony().PhoneBook().Append());
        entry.SetName("Neu");
        daemon.Telephony().PhoneBook().PostCurrent();
        static_cast<TJCallPlannerData&>(*daemon.CallPlannerTable().Append()).SetSubject("Neu");
        window.seen.clear();
        daemon.SavePhoneBook();
        daemon.SavePhoneBook();
        daemon.SaveCallPlanner();
        daemon.SaveJournal();
        daemon.StoreSettings();
        daemon.CloseDatabase();
        loop.processMessages();
        EXPECT_FALSE(daemon.SavedEverything());
        errors = window.of(WM_DAEMON_ERROR);
        EXPECT_EQ(errors.size(), std::size(files));
        for (const Stored& stored : files) {
            const auto said = std::count_if(errors.begin(), errors.end(), [&](const auto& e) {
                return e.text2.find(file(stored.name).string()) != std::string::npos &&
                       e.text2.find(language.notSaved) != std::string::npos;
            });
            EXPECT_EQ(said, 1) << stored.name;
            EXPECT_EQ(testing::TempFolder::read(file(stored.name).string()), stored.bytes)
                << stored.name;
            EXPECT_FALSE(std::filesystem::exists(file(stored.name).string() + ".bad"))
                << stored.name;
        }
        EXPECT_EQ(settingsValue(daemon.SettingsStore(), "Numbers\\DbReject"), storedRejects);
    }

    // With memory enough, the next start reads them all.
    window.seen.clear();
    daemon.LoadData();
    daemon.OpenDatabase();
    loop.processMessages();
    EXPECT_TRUE(window.of(WM_DAEMON_ERROR).empty());
    EXPECT_EQ(daemon.CallLog().RecordCount(), 3u);
    EXPECT_EQ(namesIn(daemon.Telephony().PhoneBook()), (std::vector<std::string>{"Anna", "Bert"}));
    EXPECT_EQ(daemon.CallPlannerTable().RecordCount(), 1u);
    EXPECT_EQ(daemon.Telephony().RejectList().RecordCount(), 1u);
    EXPECT_EQ(static_cast<const TJVoiceBoxData&>(daemon.VoiceBoxTable().GetRecord(0)).Name,
              "Urlaub");
}

// A workgroup phone book that cannot be read (another list's file here) is reported and left
// alone; the own phone book read before it stays whole and is saved back whole (it was once
// emptied with it, and saved empty at the stop).
TEST_F(DaemonDataFilesTest, AWorkgroupFileThatCannotBeReadLeavesTheOwnPhoneBookWhole) {
    std::filesystem::create_directories(home.dataFolder());
    home.folder.write("data/Korvane 2/adrbook.dat", phoneBookOf({"Anna", "Bert"}));
    std::string journal;
    for (int i = 0; i < 20; ++i) {
        journal += journalOf({i + 1, 0, 7});
    }
    const std::string shared = home.folder.write("workgroup.dat", journal);

    daemon.LoadData();
    daemon.WorkgroupAddressFile = shared;
    daemon.OpenDatabase();
    loop.processMessages();
    EXPECT_EQ(errorServices(), std::vector<std::string>{"Telefonbuch"});
    EXPECT_EQ(namesIn(daemon.Telephony().PhoneBook()), (std::vector<std::string>{"Anna", "Bert"}));
    daemon.CloseDatabase();
    TJTelefonbuchTable own;
    own.LoadFromFile(file("adrbook.dat").string());
    EXPECT_EQ(namesIn(own), (std::vector<std::string>{"Anna", "Bert"}));
    EXPECT_EQ(testing::TempFolder::read(shared), journal);
}

// Damaged data files, each written in place of one of the daemon's files (once, or twice
// with a start and stop in between): only whole records are taken and saved back, and every
// damaged file is kept under a name of its own.
struct DamageCase {
    const char* name;
    const char* file;
    const char* service;
    std::vector<std::string> damages;  // one per start
    // What the daemon holds after the last start; what the saved file holds after the stop.
    std::function<void(TISDNDmnKV20& daemon)> check;
};

TEST(DaemonDamagedFiles, KeepOnlyWholeRecordsAndEveryBadCopy) {
    const std::string book = phoneBookOf({"Anna", "Bernd"});
    const std::string journal = journalOf({10, 20, 30});
    const std::string profile = voiceBoxOf("B\xFCro");
    const std::vector<DamageCase> cases = {
        {"random bytes after the phone book",
         "adrbook.dat",
         "Telefonbuch",
         {book + randomBytes(64)},
         [](TISDNDmnKV20& d) {
             EXPECT_EQ(namesIn(d.Telephony().PhoneBook()),
                       (std::vector<std::string>{"Anna", "Bernd"}));
         }},
        {"random bytes as the phone book",
         "adrbook.dat",
         "Telefonbuch",
         {"JFM2" + randomBytes(300)},
         [](TISDNDmnKV20& d) { EXPECT_EQ(d.Telephony().PhoneBook().RecordCount(), 0u); }},
        {"a journal record cut off",
         "journal.dat",
         "Journal",
         {journal.substr(0, journal.size() - 7)},
         [](TISDNDmnKV20& d) {
             ASSERT_EQ(d.CallLog().RecordCount(), 2u);  // no invented missed call
             for (std::size_t i = 0; i < 2; ++i) {
                 EXPECT_EQ(static_cast<const TJISDNCallLogData&>(d.CallLog().GetRecord(i)).Duration,
                           static_cast<std::int32_t>(10 * (i + 1)));
             }
         }},
        {"a voice-box profile cut off",
         kVoiceBoxFileName,
         "VoiceBox",
         {profile.substr(0, profile.size() / 2)},
         [](TISDNDmnKV20& d) {
             ASSERT_EQ(d.VoiceBoxTable().RecordCount(), 1u);
             const auto& standard =
                 static_cast<const TJVoiceBoxData&>(d.VoiceBoxTable().GetRecord(0));
             EXPECT_EQ(standard.Name, "Standard");
             EXPECT_EQ(standard.MaxRecordTime, 120);
             EXPECT_EQ(standard.WeekDays, (std::array<std::uint8_t, 7>{1, 1, 1, 1, 1, 1, 1}));
         }},
        {"the journal damaged twice",
         "journal.dat",
         "Journal",
         {journal.substr(0, journal.size() - 3), journal.substr(0, journal.size() - 11)},
         [](TISDNDmnKV20& d) { EXPECT_EQ(d.CallLog().RecordCount(), 2u); }},
    };
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.name);
        DaemonHome caseHome;
        platform::MessageLoop caseLoop;
        RecordingWindow caseWindow(caseLoop);
        const std::filesystem::path target = caseHome.dataFolder() / c.file;
        std::size_t round = 0;
        for (const std::string& damage : c.damages) {
            SCOPED_TRACE("start " + std::to_string(round + 1));
            std::filesystem::create_directories(caseHome.dataFolder());
            caseHome.folder.write(std::string("data/Korvane 2/") + c.file, damage);
            TISDNDmnKV20 d(nullptr, {&caseLoop, &steadyClock(), nullptr});
            d.RegisterClientWindow(caseWindow.handle());
            d.LoadData();
            d.OpenDatabase();
            caseLoop.processMessages();
            const auto errors = caseWindow.of(WM_DAEMON_ERROR);
            ASSERT_FALSE(errors.empty());
            EXPECT_EQ(errors.back().text1, c.service);
            c.check(d);
            d.CloseDatabase();
            ++round;
        }
        // Every damaged file is kept as it was, each under its own name.
        for (std::size_t i = 0; i < c.damages.size(); ++i) {
            const std::filesystem::path aside =
                target.string() + ".bad" + (i == 0 ? std::string() : "." + std::to_string(i));
            EXPECT_EQ(testing::TempFolder::read(aside.string()), c.damages[i]) << aside;
        }
        EXPECT_FALSE(
            std::filesystem::exists(target.string() + ".bad." + std::to_string(c.damages.size())));
        // What was saved back is whole: it loads without a word and holds what was kept.
        TISDNDmnKV20 again(nullptr, {&caseLoop, &steadyClock(), nullptr});
        caseWindow.seen.clear();
        again.RegisterClientWindow(caseWindow.handle());
        again.LoadData();
        again.OpenDatabase();
        caseLoop.processMessages();
        EXPECT_TRUE(caseWindow.of(WM_DAEMON_ERROR).empty());
        c.check(again);
        again.CloseDatabase();
    }
}

}  // namespace
}  // namespace korvane::test
