// The daemon's data files: a first start on an empty folder, a file that cannot be read or
// is damaged (set aside, reported, never overwritten by an empty table), a closed database
// that a later save leaves alone, and a workgroup phone book that is read but never written.
#include <gtest/gtest.h>

#include "daemon/lookup/db_file_telephony.h"
#include "foundation/records/call_planner_records.h"
#include "foundation/records/voice_box_records.h"
#include "tests/daemon/daemon_fixture.h"

namespace korvane::test {
namespace {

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

}  // namespace
}  // namespace korvane::test
