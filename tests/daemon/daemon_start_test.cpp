// The whole daemon against the simulated network: the start stages in order with their
// trace tags and progress, the stop order, a call reaching the windows, a start that fails
// (no CAPI, a data folder that cannot be written) stopping what it had started, a second
// instance handing over its command line, and a stop whose saved tables and settings the
// next start reloads unchanged.
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <map>

#include "daemon/links/ipc.h"
#include "daemon/lookup/db_file_telephony.h"
#include "foundation/ez_registry.h"
#include "foundation/records/call_deflection_records.h"
#include "foundation/records/call_forwarding_records.h"
#include "foundation/records/call_log_records.h"
#include "foundation/records/call_planner_records.h"
#include "foundation/records/voice_box_records.h"
#include "platform/base/thread_start.h"
#include "tests/daemon/daemon_fixture.h"
#include "tests/support/kvdaemon_run.h"
#include "tests/support/skipping_clock.h"
#include "tests/tools/isdnsim/door_network.h"
#include "tests/tools/isdnsim/sim_process.h"

namespace korvane::test {
namespace {

using testing::pumpUntil;

const std::string kDaemonStartNetwork = isdnsim::test::doorNetwork();

class DaemonStartTest : public ::testing::Test {
  protected:
    ~DaemonStartTest() override { StopDebug(); }

    std::unique_ptr<TISDNDmnKV20> makeDaemon() { return test::makeDaemon(loop); }
    std::vector<platform::LParam> phases(const RecordingWindow& window) const {
        std::vector<platform::LParam> out;
        for (const auto& m : window.of(WM_DAEMON_ACTIVESTATE)) {
            out.push_back(m.lParam);
        }
        return out;
    }

    DaemonHome home;
    platform::MessageLoop loop;
};

TEST_F(DaemonStartTest, StartsInTracedStagesAndStopsEverything) {
    isdnsim::test::SimProcess sim(kDaemonStartNetwork);
    StartDebug();
    auto daemon = makeDaemon();
    RecordingWindow window(loop);
    daemon->RegisterClientWindow(window.handle());
    ASSERT_EQ(daemon->Start(false, 0, nullptr), kDaemonStarted);
    loop.processMessages();

    EXPECT_TRUE(inOrder(traceLines(),
                        {"D:Beg", "D:RegB", "LSDM:LASB", "LASS:Beg", "LASS:End", "LSDM:LASE",
                         "LSDM:END", "D:RegE", "D:Ipc", "D:St", "D:STA", "D:STSPNT", "D:SREMOTE",
                         "D:SDB", "D:SCA", "D:SAU", "D:SPLUG", "D:STH", "D:End"}));
    std::vector<platform::WParam> progress;
    for (const auto& m : window.of(WM_DAEMON_PROGRESS)) {
        progress.push_back(m.wParam);
    }
    EXPECT_EQ(progress, (std::vector<platform::WParam>{0, 10, 20, 30, 40, 50, 60, 70, 99}));
    EXPECT_TRUE(daemon->Active());
    EXPECT_TRUE(daemon->CapiStarted());
    EXPECT_TRUE(daemon->DatabaseOpen());
    EXPECT_TRUE(daemon->TspNtStarted());
    EXPECT_TRUE(daemon->PluginsStarted());
    EXPECT_NE(daemon->HelperWindow(), 0u);
    EXPECT_EQ(daemon->Ipc().GetUserCount(), 1u);
    const std::uint32_t lines = daemon->Engine().LineCount();
    ASSERT_GT(lines, 0u);
    for (std::uint32_t line = 1; line <= TISDNDaemon::kLineCount; ++line) {
        EXPECT_EQ(daemon->LineData(line) != nullptr, line <= lines) << line;
    }

    // A window registered now learns every line first, then the active state and the sound.
    RecordingWindow late(loop);
    daemon->RegisterClientWindow(late.handle());
    loop.processMessages();
    ASSERT_EQ(late.seen.size(), 8 * lines + 3);
    for (std::uint32_t line = 1; line <= lines; ++line) {
        EXPECT_EQ(late.seen[8 * (line - 1)].msg, WM_DAEMON_LINEDATA);
        EXPECT_EQ(late.seen[8 * (line - 1)].wParam, line);
        EXPECT_EQ(late.seen[8 * (line - 1)].lParam, static_cast<platform::LParam>(kLineDataBegin));
        EXPECT_EQ(late.seen[8 * line - 1].lParam, static_cast<platform::LParam>(kLineDataEnd));
    }
    EXPECT_EQ(late.seen[8 * lines].msg, WM_DAEMON_ACTIVESTATE);
    EXPECT_EQ(late.seen[8 * lines].wParam, 1u);
    EXPECT_EQ(late.seen[8 * lines + 1].msg, WM_DAEMON_SOUNDLINE);
    EXPECT_EQ(late.seen[8 * lines + 2].msg, WM_DAEMON_AUDIODEVICES);

    // The helper window looks callers up only on lines that exist and have data.
    for (platform::LParam line : {platform::LParam{0}, platform::LParam{-1}, platform::LParam{18},
                                  static_cast<platform::LParam>(lines + 1), platform::LParam{1}}) {
        EXPECT_TRUE(platform::sendMessage(daemon->HelperWindow(), WM_DAEMON_RESOLVECALLER,
                                          reinterpret_cast<platform::WParam>(daemon.get()), line)
                        .delivered());
    }

    window.seen.clear();
    daemon->Stop();
    loop.processMessages();
    EXPECT_EQ(phases(window), (std::vector<platform::LParam>{2, 3}));
    EXPECT_FALSE(daemon->Active());
    EXPECT_FALSE(daemon->CapiStarted());
    EXPECT_FALSE(daemon->DatabaseOpen());
    EXPECT_FALSE(daemon->TspNtStarted());
    EXPECT_EQ(daemon->HelperWindow(), 0u);
    EXPECT_FALSE(daemon->Ipc().Connected());
    EXPECT_EQ(daemon->LineData(1), nullptr);
    // A stop of a stopped daemon only announces the two phases.
    window.seen.clear();
    daemon->Stop();
    loop.processMessages();
    EXPECT_EQ(phases(window), (std::vector<platform::LParam>{2, 3}));
    EXPECT_EQ(window.seen.size(), 2u);
}

// The 32-bit millisecond tick count wraps after 49.7 days; the uptime of the tick runs on
// across the wrap. The clock jumps to a second and a half before the wrap once the telephone
// has started, and on past the wrap.
TEST_F(DaemonStartTest, TheUptimeRunsOnAcrossTheWrapOfTheTickCount) {
    isdnsim::test::SimProcess sim(kDaemonStartNetwork);
    testing::SkippingClock clock;
    TISDNDmnKV20 daemon(nullptr, {&loop, &clock, nullptr});
    RecordingWindow window(loop);
    daemon.RegisterClientWindow(window.handle());
    const Millis beforeStart = clock.nowMs();
    ASSERT_EQ(daemon.Start(false, 0, nullptr), kDaemonStarted);
    const Millis afterStart = clock.nowMs();
    constexpr Millis kWrap = Millis{1} << 32;
    clock.skip((clock.nowMs() / kWrap + 1) * kWrap - 1500 - clock.nowMs());
    clock.skip(3000);
    const Millis afterSkip = clock.nowMs();
    window.seen.clear();
    ASSERT_TRUE(pumpUntil(
        loop, [&] { return !window.of(WM_DAEMON_TICK).empty(); }, 10000))
        << "no tick";
    const Millis checked = clock.nowMs();
    const platform::WParam uptime = window.of(WM_DAEMON_TICK).front().wParam;
    EXPECT_GE(uptime, (afterSkip - afterStart) / 1000);
    EXPECT_LE(uptime, (checked - beforeStart) / 1000);
    daemon.Stop();
}

TEST_F(DaemonStartTest, AnIncomingCallReachesTheWindowsAsLineMessages) {
    isdnsim::test::SimProcess sim(kDaemonStartNetwork);
    auto daemon = makeDaemon();
    RecordingWindow window(loop);
    daemon->RegisterClientWindow(window.handle());
    ASSERT_EQ(daemon->Start(false, 0, nullptr), kDaemonStarted);
    window.seen.clear();
    sim.ok("call door");
    std::uint32_t line = 0;
    ASSERT_TRUE(pumpUntil(loop, [&] {
        for (const auto& m : window.of(WM_DAEMON_LINECHANGED)) {
            const TDaemonLineData* data = daemon->LineData(static_cast<std::uint32_t>(m.wParam));
            if (data != nullptr && data->DirectionText == "IN") {
                line = data->Line();
                return true;
            }
        }
        return false;
    }));
    const TDaemonLineData& data = *daemon->LineData(line);
    EXPECT_NE(data.DialledText.find("5550100"), std::string::npos) << data.DialledText;
    EXPECT_NE(data.OwnNumberText.find("5551"), std::string::npos) << data.OwnNumberText;
    EXPECT_EQ(data.CallStateCode, 1);
    const auto changed = window.of(WM_DAEMON_LINECHANGED);
    EXPECT_TRUE(std::all_of(changed.begin(), changed.end(), [](const SeenMessage& m) {
        return m.lParam == 0 && m.duringSend == false;
    }));
    // Every group of line-data kinds is bracketed by begin and end.
    int depth = 0;
    for (const auto& m : window.of(WM_DAEMON_LINEDATA)) {
        if (m.lParam == static_cast<platform::LParam>(kLineDataBegin)) {
            EXPECT_EQ(depth++, 0);
        } else if (m.lParam == static_cast<platform::LParam>(kLineDataEnd)) {
            EXPECT_EQ(--depth, 0);
        } else if (m.lParam != static_cast<platform::LParam>(kLineDataTime2)) {
            EXPECT_EQ(depth, 1) << m.lParam;
        }
    }
    daemon->Stop();
}

// Without a CAPI to register with, the start goes on with every other service: the daemon
// says once what is wrong and what to do (no second report, no internals), and the windows,
// the tables and the settings serve as ever.
TEST_F(DaemonStartTest, WithoutCapiTheStartGoesOnAndSaysOnceWhatIsWrong) {
    // The CAPI library looks for a server where none listens.
    const std::string noServer =
        home.folder.write(".capi20rc", "REMOTE rcapi 127.0.0.1 1\nTRACELEVEL 0\n");
    ::setenv("HOME", home.folder.path().c_str(), 1);
    StartDebug();
    auto daemon = makeDaemon();
    daemon->SettingsStore().WriteValue("Errors2Disk", Variant(true));
    RecordingWindow window(loop);
    daemon->RegisterClientWindow(window.handle());
    EXPECT_EQ(daemon->Start(false, 0, nullptr), kDaemonStarted);
    // The error log has the report on one line.
    const std::string errorLog =
        testing::TempFolder::read((home.dataFolder() / kErrorLogName).string());
    EXPECT_NE(errorLog.find(";[CAPI] Die CAPI ist nicht erreichbar: unter 127.0.0.1:1 antwortet "
                            "kein CAPI-Server (" +
                            noServer + ").*Abhilfe: Starten Sie den CAPI-Server"),
              std::string::npos)
        << errorLog;
    EXPECT_EQ(errorLog.find("RegisterCapi"), std::string::npos) << errorLog;
    EXPECT_EQ(errorLog.find("[Kernel]"), std::string::npos) << errorLog;
    loop.processMessages();
    const auto errors = window.of(WM_DAEMON_ERROR);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors.back().text1, "CAPI");
    EXPECT_TRUE(inOrder(traceLines(), {"D:SDB", "D:SCA", "D:SAU", "D:STH", "D:End"}));
    EXPECT_FALSE(inOrder(traceLines(), {"D:EX!"}));
    EXPECT_TRUE(daemon->Active());
    EXPECT_FALSE(daemon->CapiStarted());
    EXPECT_TRUE(daemon->DatabaseOpen());
    EXPECT_TRUE(daemon->Ipc().Connected());
    const auto seenPhases = phases(window);
    ASSERT_GE(seenPhases.size(), 2u);
    EXPECT_EQ(seenPhases.back(), 1);  // start ended, active
    EXPECT_EQ(window.of(WM_DAEMON_ACTIVESTATE).back().wParam, 1u);
    daemon->Stop();
    EXPECT_TRUE(daemon->SavedEverything());
    EXPECT_EQ(window.of(WM_DAEMON_ERROR).size(), 1u);
}

// The provider link's failure names its result code: with no provider's server window here,
// the link's connect at the start fails with TSPERR_NOSERVER.
TEST_F(DaemonStartTest, TheProviderLinksFailureNamesItsResultCode) {
    home.folder.write(".capi20rc", "REMOTE rcapi 127.0.0.1 1\nTRACELEVEL 0\n");
    ::setenv("HOME", home.folder.path().c_str(), 1);
    auto daemon = makeDaemon();
    daemon->SettingsStore().WriteValue("Errors2Disk", Variant(true));
    ASSERT_EQ(daemon->Start(false, 0, nullptr), kDaemonStarted);
    const std::string errorLog =
        testing::TempFolder::read((home.dataFolder() / kErrorLogName).string());
    EXPECT_NE(errorLog.find(";[TSP] TSPERR_NOSERVER: TTspClient.Connect\r\n"), std::string::npos)
        << errorLog;
    EXPECT_EQ(errorLog.find("TTspClient.Connect: 9"), std::string::npos) << errorLog;
    daemon->Stop();
}

TEST_F(DaemonStartTest, ADataFolderThatCannotBeWrittenFailsTheStart) {
    // A plain file where the data folder should be: nothing can be created below it.
    const std::string blocked = home.folder.write("blocked", "not a folder");
    ::setenv("XDG_DATA_HOME", blocked.c_str(), 1);
    auto daemon = makeDaemon();
    RecordingWindow window(loop);
    daemon->RegisterClientWindow(window.handle());
    EXPECT_EQ(daemon->Start(false, 0, nullptr), kDaemonFailed);
    loop.processMessages();
    const auto errors = window.of(WM_DAEMON_ERROR);
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.back().text1, "Kernel");
    EXPECT_NE(errors.back().text2.find(blocked), std::string::npos) << errors.back().text2;
    EXPECT_FALSE(daemon->CapiStarted());
    EXPECT_FALSE(daemon->DatabaseOpen());
    EXPECT_FALSE(daemon->Ipc().Connected());
}

// A start for which the system starts no thread (no memory left for a stack, a limit on
// threads) fails with a message that says so and leaves nothing behind: the next start, with
// threads again, takes the channel and runs.
TEST_F(DaemonStartTest, AStartThatGetsNoThreadFailsSayingWhyAndTheNextOneRuns) {
    isdnsim::test::SimProcess sim(kDaemonStartNetwork);
    auto daemon = makeDaemon();
    RecordingWindow window(loop);
    daemon->RegisterClientWindow(window.handle());
    {
        const platform::ThreadStartRefusal noThreads;
        EXPECT_EQ(daemon->Start(false, 0, nullptr), kDaemonFailed);
    }
    loop.processMessages();
    std::string said;
    for (const auto& error : window.of(WM_DAEMON_ERROR)) {
        said += error.text2 + "\n";
    }
    EXPECT_NE(said.find("Es lie\xDF sich kein Thread starten"), std::string::npos) << said;
    EXPECT_FALSE(daemon->Active());
    EXPECT_FALSE(daemon->Ipc().Connected());
    EXPECT_FALSE(daemon->DatabaseOpen());
    EXPECT_EQ(daemon->Start(false, 0, nullptr), kDaemonStarted);
    EXPECT_TRUE(daemon->CapiStarted());
    daemon->Stop();
}

TEST_F(DaemonStartTest, ASecondInstanceHandsItsCommandLineOverWithResult2) {
    isdnsim::test::SimProcess sim(kDaemonStartNetwork);
    auto daemon = makeDaemon();
    RecordingWindow window(loop);
    daemon->RegisterClientWindow(window.handle());
    ASSERT_EQ(daemon->Start(false, 0, nullptr), kDaemonStarted);
    window.seen.clear();

    auto second = std::async(std::launch::async,
                             [&] { return testing::runKvdaemon(home.environment(), "-W"); });
    ASSERT_TRUE(pumpUntil(
        loop, [&] { return second.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
        60000));
    const auto output = second.get();
    EXPECT_EQ(output.status, 0) << output.text;
    EXPECT_NE(output.text.find("start result 2"), std::string::npos) << output.text;
    loop.processMessages();
    EXPECT_EQ(window.of(WM_DAEMON_SHOWMAINWINDOW).size(), 1u);
    EXPECT_TRUE(daemon->Active());
    // The second instance left the channel: the first is alone again.
    EXPECT_TRUE(pumpUntil(loop, [&] { return daemon->Ipc().GetUserCount() == 1; }));
    daemon->Stop();
}

// Every data file's bytes, by name.
std::map<std::string, std::string> dataFiles(const std::filesystem::path& folder) {
    std::map<std::string, std::string> files;
    for (const char* name : {"adrbook.dat", "journal.dat", "standard.aws", "standard.cd",
                             "voicebox.dat", "callplan.dat"}) {
        files[name] = testing::TempFolder::read((folder / name).string());
    }
    return files;
}

TEST_F(DaemonStartTest, AStopSavesWhatTheNextStartReloadsUnchanged) {
    isdnsim::test::SimProcess sim(kDaemonStartNetwork);
    std::map<std::string, std::string> saved;
    std::vector<std::string> exported;
    {
        auto daemon = makeDaemon();
        ASSERT_EQ(daemon->Start(false, 0, nullptr), kDaemonStarted);
        auto& entry = static_cast<TJTelefonbuchData&>(*daemon->Telephony().PhoneBook().Append());
        entry.SetName("M\xFCller");
        entry.SetNumber("+49 (30) 1234567");
        daemon->Telephony().PhoneBook().PostCurrent();
        auto& call = static_cast<TJISDNCallLogData&>(*daemon->CallLog().Append());
        call.Text1 = "Anrufer";
        daemon->CallLog().PostCurrent();
        daemon->AwsTable().Append();
        daemon->AwsTable().PostCurrent();
        auto& rule = static_cast<TJCallDeflectionData&>(*daemon->CallDeflectionTable().Append());
        rule.Msn = "5551";
        daemon->CallDeflectionTable().PostCurrent();
        auto& planned = static_cast<TJCallPlannerData&>(*daemon->CallPlannerTable().Append());
        planned.SetSubject("Zahnarzt");
        daemon->CallPlannerTable().PostCurrent();
        daemon->Options().JournalToDisk = true;
        daemon->Options().MainWindowZoomFactor = 150;
        daemon->MaxCon = 2;
        daemon->Telephony().SetOwnMsn("5552");
        // The recording switch and the answering machine keep their state.
        daemon->Options().RecordingSwitch = true;
        daemon->SetVoiceBoxEnabled(true);
        daemon->Stop();
        saved = dataFiles(home.dataFolder());
        daemon->SettingsStore().ExportKey(1, daemon->Product().RegistryRoot, exported);
    }
    EXPECT_FALSE(saved["adrbook.dat"].empty());
    EXPECT_FALSE(saved["journal.dat"].empty());
    EXPECT_FALSE(saved["standard.cd"].empty());
    EXPECT_FALSE(saved["callplan.dat"].empty());
    EXPECT_FALSE(saved["voicebox.dat"].empty());
    auto daemon = makeDaemon();
    ASSERT_EQ(daemon->Start(false, 0, nullptr), kDaemonStarted);
    EXPECT_EQ(daemon->Telephony().PhoneBook().RecordCount(), 1u);
    EXPECT_EQ(daemon->CallLog().RecordCount(), 1u);
    EXPECT_EQ(daemon->CallDeflectionTable().RecordCount(), 1u);
    EXPECT_EQ(daemon->CallPlannerTable().RecordCount(), 1u);
    EXPECT_EQ(daemon->VoiceBoxTable().RecordCount(), 1u);
    EXPECT_TRUE(daemon->Options().JournalToDisk);
    EXPECT_EQ(daemon->Options().MainWindowZoomFactor, 150);
    EXPECT_EQ(daemon->MaxCon, 2);
    EXPECT_EQ(daemon->Telephony().OwnMsn(), "5552");
    EXPECT_TRUE(daemon->Options().RecordingSwitch);
    EXPECT_TRUE(daemon->VoiceBoxEnabled());
    daemon->Stop();
    EXPECT_EQ(dataFiles(home.dataFolder()), saved);
    std::vector<std::string> again;
    daemon->SettingsStore().ExportKey(1, daemon->Product().RegistryRoot, again);
    // The same values; a value written anew may stand at another place in its key.
    std::sort(again.begin(), again.end());
    std::sort(exported.begin(), exported.end());
    EXPECT_EQ(again, exported);
}

}  // namespace
}  // namespace korvane::test
