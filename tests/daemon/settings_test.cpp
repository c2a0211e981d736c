// The settings of the daemon: every value read missing, in range and out of range (or of
// another type), where the default must come back; a save and a load that keep every value;
// the sound-card presets; the binary volume block; and the folders that follow the program
// folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

#include "daemon/links/remote_transmitter.h"
#include "daemon/lookup/db_file_telephony.h"
#include "daemon/settings_values.h"
#include "foundation/ez_registry.h"
#include "foundation/folders.h"
#include "platform/ini/ini_file.h"
#include "tests/daemon/daemon_fixture.h"

namespace korvane::test {
namespace {

using Getter = std::function<std::string(TISDNDmnKV20&)>;

// One reading of one setting: `stored` is put under `key`, the settings are loaded, and `get` must
// then return `want`. Values are compared as text, so that numbers, switches and strings fit in
// one table.
struct Row {
    std::string key;
    std::optional<Variant> stored;  // nothing: the value is missing
    std::string want;
    Getter get;
};

// Takes the widest integer, so that ports, signed gains and switches all pass through it unharmed.
// A switch becomes "0" or "1", which is also how the table states its defaults.
std::string text(std::int64_t value) {
    return std::to_string(value);
}

// The helpers work on the settings store, not on the daemon's members: what `store` writes is seen
// by the daemon only after the next LoadData or LoadSettings. The daemons are locals of the tests
// and so are gone before `loop`, which they are built on, and `home` are destroyed.
class SettingsTest : public ::testing::Test {
  protected:
    // The namespace is needed: inside the class the plain name finds this member, which takes no
    // argument.
    std::unique_ptr<TISDNDmnKV20> makeDaemon() { return test::makeDaemon(loop); }
    void store(TISDNDmnKV20& daemon, const std::string& key, const std::optional<Variant>& value) {
        std::string section, name;
        // A key without a backslash, such as "CapiMaxCon", lies in the section with the empty
        // name.
        TEZRegistry::SplitPath(key, section, name);
        // The old value goes first, whatever its type. Without a new value that is the whole job,
        // and the setting then counts as missing.
        if (daemon.SettingsStore().ValueExists(section, name)) {
            daemon.SettingsStore().DeleteValue(section, name);
        }
        if (value) {
            daemon.SettingsStore().WriteValue(key, *value);
        }
    }

    DaemonHome home;
    platform::MessageLoop loop;
};

// An integer value: missing and out of range give the default, in range the value.
void integer(std::vector<Row>& rows, const std::string& key, std::int32_t def, std::int32_t in,
             std::vector<std::int32_t> out, Getter get) {
    // For "CapiMaxCon" with default 1, value 2 and {0, 3} this makes five rows: missing gives 1, 2
    // gives 2, 0 and 3 give 1, and the text gives 1. The row without a stored value also tells the
    // save test what the default is, so every key needs one.
    rows.push_back({key, std::nullopt, text(def), get});
    rows.push_back({key, Variant(in), text(in), get});
    for (std::int32_t value : out) {
        rows.push_back({key, Variant(value), text(def), get});
    }
    rows.push_back({key, Variant(std::string("kein Wert")), text(def), get});
}

// A switch: missing or a text gives the default, a stored switch its value.
void flag(std::vector<Row>& rows, const std::string& key, bool def, Getter get) {
    // The stored switch is the opposite of the default, because storing the default could not show
    // that the value was read at all. For "Audio\\RingInWav" the three rows want 1, 0 and 1. The
    // text "ja" is not taken as a yes.
    rows.push_back({key, std::nullopt, text(def), get});
    rows.push_back({key, Variant(!def), text(!def), get});
    rows.push_back({key, Variant(std::string("ja")), text(def), get});
}

// A text setting: missing gives the default and a stored text comes back as it is. A stored number
// is not turned into text, so 5 gives the default and not "5", even for settings that hold digits,
// such as "SuspendResumeCode".
void textValue(std::vector<Row>& rows, const std::string& key, const std::string& def,
               const std::string& in, Getter get) {
    rows.push_back({key, std::nullopt, def, get});
    rows.push_back({key, Variant(in), in, get});
    rows.push_back({key, Variant(std::int32_t{5}), def, get});
}

// Builds the table that both the reading test and the save test walk through. A new setting
// entered here with a value other than its default is covered by both; its getter must read the
// member the load fills, not the store.
std::vector<Row> settingsTable() {
    std::vector<Row> rows;
    // The getters capture this helper by copy, so they stay usable after the function has returned
    // the rows. Captured by reference it would be gone by then.
    const auto& o = [](TISDNDmnKV20& d) -> TISDNDaemonProfessionalOptions& { return d.Options(); };
    // Port 0 is refused, and so is a number beyond sixteen bits. The range has to be checked on
    // the full number: 70000 cut to sixteen bits would be 4464 and look like a good port.
    integer(rows, "Remote\\DestPort", 51116, 4000, {0, 70000},
            [](auto& d) { return text(d.RemoteControl().DestPort); });
    integer(rows, "Remote\\ListenPort", 51115, 4001, {0, 65536},
            [](auto& d) { return text(d.RemoteControl().ListenPort); });
    // An empty list means that the table states no range for the setting; it is still read
    // missing, stored and as a text.
    integer(rows, "Windows\\MainWndZoom", 0, 1, {},
            [o](auto& d) { return text(o(d).MainWindowZoom); });
    integer(rows, "Windows\\MainWndZoomFactor", 100, 250, {99, 501},
            [o](auto& d) { return text(o(d).MainWindowZoomFactor); });
    integer(rows, "Audio\\Soundcard_Quality", 0, 2, {},
            [](auto& d) { return text(d.SoundcardQuality); });
    // Here the value read is the upper bound itself: 800 is kept and 801 gives 100 again. At the
    // lower end 99 is refused, just below the default.
    integer(rows, "CapiDtmfToneDur", 100, 800, {99, 801},
            [](auto& d) { return text(d.DtmfToneDuration); });
    integer(rows, "CapiDtmfGapDur", 40, 400, {39, 401},
            [](auto& d) { return text(d.DtmfGapDuration); });
    integer(rows, "CapiMaxCon", 1, 2, {0, 3}, [](auto& d) { return text(d.MaxCon); });
    integer(rows, "CapiController", 1, 10, {0, 11}, [](auto& d) { return text(d.Controller); });
    integer(rows, "Audio\\Soundcard_CustomCapi", 1024, 128, {127, 1025},
            [](auto& d) { return text(d.CustomCapi); });
    // Default and stored value are both -1, so for the two device numbers the table shows only
    // that -2 and 1000 are refused. The save test skips them for the same reason: it has no row
    // that differs from the default.
    integer(rows, "Audio\\Soundcard_CustomDevPlay", -1, -1, {-2, 1000},
            [](auto& d) { return text(d.CustomDevPlay); });
    integer(rows, "Audio\\Soundcard_CustomDevRec", -1, -1, {-2, 1000},
            [](auto& d) { return text(d.CustomDevRec); });
    integer(rows, "Audio\\Soundcard_Perf", 1, 3, {-1, 4},
            [](auto& d) { return text(d.SoundcardPerf); });
    integer(rows, "Audio\\RingInPCSpkMelody", 0, 3, {},
            [](auto& d) { return text(d.Ring.PcSpeakerMelody); });
    integer(rows, "Audio\\RingInPCSpkPause", 1000, 500, {},
            [](auto& d) { return text(d.Ring.PcSpeakerPause); });
    // A stored 3 stands in the list of refused values, but it is the default itself and gives 3
    // either way. The rows that show a refusal are 7 and -1.
    integer(rows, "TapeNameConvention", 3, 2, {3, 7, -1},
            [o](auto& d) { return text(o(d).NamingConvention); });
    integer(rows, "Numbers\\AcceptType", 1, 2, {3, -1},
            [](auto& d) { return text(d.Telephony().AcceptMode()); });
    integer(rows, "Location\\LeadingZeroLen", -1, 3, {},
            [](auto& d) { return text(d.Telephony().LeadingZeroLen()); });
    integer(rows, "Location\\NsExternLength", 3, 4, {},
            [](auto& d) { return text(d.Telephony().InternalLength()); });
    // Each entry holds the key, the default, a value to be kept and the nearest refused value on
    // either side. The kept value lies right next to a refused one: -33 is kept for the speaker
    // gain and -34 is not, 18 is kept for the microphone gain and 19 is not.
    const std::array<
        std::tuple<const char*, std::int32_t, std::int32_t, std::int32_t, std::int32_t>, 9>
        volumes = {{
            {"Audio\\BerkomSpkVolume", 7, 0, -1, 8},
            {"Audio\\BerkomAFEMode", 1, 4, 0, 5},
            {"Audio\\BerkomRingerVolume", 5, 10, -1, 11},
            {"Audio\\BillionSpkVolume", 4, 7, -1, 8},
            {"Audio\\BillionMicVolume", 4, 0, -1, 8},
            {"Audio\\EiconDivaSpkVolume", 3, 5, -1, 6},
            {"Audio\\EiconDivaMicVolume", 4, 8, -1, 9},
            {"Audio\\EiconDivaSpkGain", 0, -33, -34, 19},
            {"Audio\\EiconDivaMicGain", 0, 18, -34, 19},
        }};
    for (std::size_t i = 0; i < volumes.size(); ++i) {
        // The position in this list is also the index into DeviceVolumes, so the entries must stay
        // in that order. The getter copies `i`, because it runs long after the loop has ended.
        const auto& [key, def, in, low, high] = volumes[i];
        integer(rows, key, def, in, {low, high},
                [o, i](auto& d) { return text(o(d).DeviceVolumes[i]); });
    }
    integer(rows, "Audio\\EiconDivaEx_Port", 0, 1, {-1, 2},
            [o](auto& d) { return text(o(d).EiconDivaPort); });
    integer(rows, "Audio\\SpeechProcessor", 0, 5, {-1, 6, 256},
            [o](auto& d) { return text(o(d).SpeechProcessor); });

    flag(rows, "Remote\\EnableServer", false, [](auto& d) { return text(d.RemoteEnableServer); });
    flag(rows, "Remote\\EnableBroadcast", false,
         [](auto& d) { return text(d.RemoteEnableBroadcast); });
    flag(rows, "CapiInternalDTMF", false, [](auto& d) { return text(d.InternalDtmf); });
    flag(rows, "TspSetConnectedState", false, [](auto& d) { return text(d.TspSetConnectedState); });
    flag(rows, "Audio\\RingInWav", true, [](auto& d) { return text(d.Ring.Wav); });
    flag(rows, "Audio\\RingInWavLoop", true, [](auto& d) { return text(d.Ring.WavLoop); });
    flag(rows, "Audio\\RingInPCSpk", false, [](auto& d) { return text(d.Ring.PcSpeaker); });
    flag(rows, "Audio\\RingInPCSpkLoop", true, [](auto& d) { return text(d.Ring.PcSpeakerLoop); });
    flag(rows, "ShowHelpItems", true, [](auto& d) { return text(d.ShowHelpItems); });
    flag(rows, "StartupTapeOn", false, [](auto& d) { return text(d.RecordingAtStartup); });
    flag(rows, "StartupVoiceboxOn", false, [](auto& d) { return text(d.VoiceBoxAtStartup); });
    flag(rows, "EarlyB3Connect", true, [o](auto& d) { return text(o(d).EarlyB3Connect); });
    flag(rows, "LateDisconnect", false, [o](auto& d) { return text(o(d).LateDisconnect); });
    flag(rows, "AutoHoldConnection", true, [o](auto& d) { return text(o(d).AutoHold); });
    flag(rows, "CCBSCCNR", true, [o](auto& d) { return text(o(d).CcbsCcnr); });
    flag(rows, "TapeOneConnection", false, [o](auto& d) { return text(o(d).RecordOneConnection); });
    flag(rows, "TapeNameConventionAddPrefix", false,
         [o](auto& d) { return text(o(d).NamePrefix); });
    flag(rows, "TapeLameMP3Encoding", false, [](auto& d) { return text(d.TapeLameMp3Encoding); });
    flag(rows, "Terminal\\Enabled", false, [o](auto& d) { return text(o(d).TerminalMode); });
    // Two restrictions stand for the array here, at index 0 and index 13. They tie a setting's
    // name to its place, so an entry inserted between the two would show in the second.
    flag(rows, "Terminal\\DisableMenuTelefon", false,
         [o](auto& d) { return text(o(d).TerminalRestrictions[0]); });
    flag(rows, "Terminal\\DisableTapeOnOff", false,
         [o](auto& d) { return text(o(d).TerminalRestrictions[13]); });
    flag(rows, "Terminal\\AdrbookReadOnly", false,
         [o](auto& d) { return text(o(d).AdrbookReadOnly); });
    flag(rows, "WindowToForegroundOnCall", true,
         [o](auto& d) { return text(o(d).WindowToForegroundOnCall); });
    flag(rows, "Windows\\XButtonMinimize", false,
         [o](auto& d) { return text(o(d).CloseButtonMinimizes); });
    flag(rows, "NATJA\\DetectOnStartup", true,
         [o](auto& d) { return text(o(d).DetectHandsetAtStart); });
    flag(rows, "Journal2Disk", false, [o](auto& d) { return text(o(d).JournalToDisk); });
    flag(rows, "Errors2Disk", false, [o](auto& d) { return text(o(d).ErrorsToDisk); });
    flag(rows, "Hook2Disk", false, [o](auto& d) { return text(o(d).HookLog); });
    flag(rows, "Location\\TranslateVanity", true,
         [](auto& d) { return text(d.Telephony().TranslateVanity()); });
    flag(rows, "Location\\Nebenstelle", false,
         [](auto& d) { return text(d.Telephony().BehindPbx()); });
    flag(rows, "Location\\NsRemoveAmt", true,
         [](auto& d) { return text(d.Telephony().RemoveOutsidePrefix()); });
    flag(rows, "TspUseDialingRules", true,
         [](auto& d) { return text(d.Telephony().TspUseDialingRules()); });
    flag(rows, "Numbers\\CLIR", false, [](auto& d) { return text(d.Telephony().Clir()); });
    flag(rows, "Numbers\\Outlook\\Use", true,
         [](auto& d) { return text(d.Telephony().OutlookUse()); });
    flag(rows, "Numbers\\Outlook\\SyncOnStartup", false,
         [](auto& d) { return text(d.Telephony().OutlookSyncOnStartup()); });
    flag(rows, "Numbers\\Outlook\\SyncToDisk", true,
         [](auto& d) { return text(d.Telephony().OutlookSyncToDisk()); });

    textValue(rows, "Remote\\DestIP", "localhost", "192.0.2.7",
              [](auto& d) { return d.RemoteControl().DestIP; });
    textValue(rows, "Audio\\RingInWaveFile", "ringin.wav", "klingel.wav",
              [](auto& d) { return d.Ring.WaveFile; });
    textValue(rows, "Terminal\\Password", "", "geheim",
              [o](auto& d) { return o(d).TerminalPassword; });
    textValue(rows, "SuspendResumeCode", "0", "7",
              [](auto& d) { return d.Telephony().SuspendResumeCode(); });
    textValue(rows, "Numbers\\OwnMsn", "", "5552", [](auto& d) { return d.Telephony().OwnMsn(); });
    // The default is a single byte, the euro sign in Windows-1252, not its three bytes in UTF-8.
    textValue(rows, "Location\\Currency", "\x80", "DM",
              [](auto& d) { return d.Telephony().Currency(); });
    textValue(rows, "Location\\NsAmt", "0", "9",
              [](auto& d) { return d.Telephony().OutsideLinePrefix(); });
    textValue(rows, "Location\\NsInternPfx", "!", "#",
              [](auto& d) { return d.Telephony().InternalPrefix(); });
    textValue(rows, "WorkgroupAdressFile", "", "/srv/team/adrbook.dat",
              [](auto& d) { return d.WorkgroupAddressFile; });
    textValue(rows, "ProgramDir", resourceDir(), "/opt/Korvane",
              [](auto& d) { return d.ProgramDir; });
    // A long password keeps its first 30 characters.
    rows.push_back({"Terminal\\Password", Variant(std::string(40, 'x')), std::string(30, 'x'),
                    [o](auto& d) { return o(d).TerminalPassword; }});
    return rows;
}

TEST_F(SettingsTest, EachValueMissingInRangeAndOutOfRange) {
    auto daemon = makeDaemon();
    // One daemon serves all rows, so a default has to be set again by the load and cannot just be
    // left over. After "CapiMaxCon" was read as 2, the next row stores 0, and a load that merely
    // skipped the bad value would leave the 2 standing.
    for (const Row& row : settingsTable()) {
        store(*daemon, row.key, row.stored);
        daemon->LoadData();  // as at every start: the run-time values first, then the settings
        EXPECT_EQ(row.get(*daemon), row.want) << row.key << (row.stored ? " stored" : " missing");
        store(*daemon, row.key, std::nullopt);
    }
}

TEST_F(SettingsTest, ASaveAndALoadKeepEveryValue) {
    // The entries point into `rows`, which therefore must stay unchanged until the last check. The
    // inner block ends the first daemon before the second is made, so values can pass between them
    // only through the store.
    std::vector<std::pair<const Row*, std::string>> expected;
    const auto rows = settingsTable();
    {
        auto daemon = makeDaemon();
        // Every value in range and other than its default (the second row of each key).
        std::set<std::string> done;
        for (const Row& row : rows) {
            // Takes the first fitting row of each key. For "Terminal\\Password" that is "geheim",
            // and the row with forty characters is passed over.
            if (row.stored && row.want != "" && !done.count(row.key) && row.key != "ProgramDir") {
                // A row whose result equals that of the key's missing row proves nothing after a
                // save. For "CapiMaxCon" the stored 0 wants "1", the same as missing, and is left
                // out; the stored 2 is used.
                const bool isDefault = std::any_of(rows.begin(), rows.end(), [&](const Row& r) {
                    return r.key == row.key && !r.stored && r.want == row.want;
                });
                if (!isDefault) {
                    store(*daemon, row.key, row.stored);
                    done.insert(row.key);
                }
            }
        }
        daemon->LoadData();
        // What a start does: the recording switch takes its start-up value.
        daemon->Options().RecordingSwitch = daemon->RecordingAtStartup;
        // What is expected is read from the daemon, not from the table: this test asks whether a
        // save keeps what the load produced, and the reading itself is checked in the test above.
        for (const Row& row : rows) {
            if (done.count(row.key)) {
                expected.emplace_back(&row, row.get(*daemon));
            }
        }
        // The store is emptied: only what the save writes comes back.
        for (const auto& key : done) {
            // A setting the save forgets is now missing from the store. The second daemon then
            // comes up with its default, which differs from the expected value because only such
            // values were chosen.
            store(*daemon, key, std::nullopt);
        }
        daemon->SaveSettings(daemon->SettingsStore());
    }
    auto daemon = makeDaemon();
    daemon->LoadData();
    // An empty or thinned-out list would let the loop below pass with little checked. The number
    // counts table rows and not settings, since a saved key enters with all of its rows.
    ASSERT_GT(expected.size(), 80u);
    for (const auto& [row, want] : expected) {
        EXPECT_EQ(row->get(*daemon), want) << row->key;
    }
}

TEST_F(SettingsTest, ALocationValueOfTheWrongTypeGivesWayAloneAndIsSavedAsText) {
    // The country code a telephone without stored location takes (system or fixed).
    std::string defaultCountry;
    {
        // The default depends on the system, so a daemon of its own is asked for it instead of a
        // fixed text.
        auto daemon = makeDaemon();
        daemon->LoadData();
        defaultCountry = daemon->Telephony().CountryCode();
    }
    ASSERT_FALSE(defaultCountry.empty());
    auto daemon = makeDaemon();
    // The same digits as a text would be a valid code; only the type is wrong. The four other
    // location values are stored properly and must survive next to it.
    store(*daemon, "Location\\CountryCode", Variant(std::int32_t{49}));  // a number
    store(*daemon, "Location\\CityCode", Variant(std::string("30")));
    store(*daemon, "Location\\IntlRule", Variant(std::string("00EFG")));
    store(*daemon, "Location\\LongDistRule", Variant(std::string("0FG")));
    store(*daemon, "Location\\SameAreaRule", Variant(std::string("G")));
    daemon->LoadData();
    EXPECT_EQ(daemon->Telephony().CountryCode(), defaultCountry);
    EXPECT_EQ(daemon->Telephony().AreaCode(), "30");
    // Local numbers are dialled as local ones, not as international ones.
    EXPECT_EQ(daemon->Engine().DialDigits("123456"), "123456");
    // Country and area match the telephone's own, so the rule "G" applies and leaves the local
    // number. Were the country not recognised, "00EFG" would put 00, the country code and 30 in
    // front of 123456.
    EXPECT_EQ(daemon->Engine().DialDigits("+" + defaultCountry + " (30) 123456"), "123456");

    // The save replaces the stored number by a text with the code in use, so the next load finds a
    // value of the right type. The type is asserted first, since the text is read from it next.
    daemon->SaveSettings(daemon->SettingsStore());
    const Variant saved = daemon->SettingsStore().ReadValue("Location\\CountryCode");
    ASSERT_EQ(saved.Type(), TVarType::String);
    EXPECT_EQ(saved.AsString(), defaultCountry);
    EXPECT_EQ(daemon->SettingsStore().ReadValue("Location\\CityCode").AsString(), "30");
}

TEST_F(SettingsTest, TheCustomPresetSizesItsBuffersFromTheBlockLength) {
    auto daemon = makeDaemon();
    // Preset 3 is the custom one: it takes its block length from "Audio\\Soundcard_CustomCapi".
    // Both buffer sizes follow from it, 256 giving 512, while the buffer counts are checked as
    // fixed numbers.
    store(*daemon, "Audio\\Soundcard_Perf", Variant(std::int32_t{3}));
    store(*daemon, "Audio\\Soundcard_CustomCapi", Variant(std::int32_t{256}));
    store(*daemon, "Audio\\Soundcard_Quality", Variant(std::int32_t{2}));
    daemon->LoadSettings(daemon->SettingsStore());
    EXPECT_EQ(daemon->BlockLen, 256);
    EXPECT_EQ(daemon->WaveParameters.Player.BufferCount, 10);
    EXPECT_EQ(daemon->WaveParameters.Player.BufferSize, 512);
    EXPECT_EQ(daemon->WaveParameters.Recorder.BufferCount, 60);
    EXPECT_EQ(daemon->WaveParameters.Recorder.BufferSize, 512);
    EXPECT_EQ(daemon->WaveParameters.RecorderFirst, 2);
    EXPECT_EQ(daemon->WaveParameters.FirstDeviceOnly, 2);
    const std::pair<std::int32_t, std::uint16_t> presets[] = {{0, 1024}, {1, 512}, {2, 128}};
    // These presets bring a block length of their own, so the 256 still in the store must not show
    // through. They are applied directly, without a load in between.
    for (const auto& [preset, blockLength] : presets) {
        daemon->ApplySoundcardPerformance(preset);
        EXPECT_EQ(daemon->BlockLen, blockLength) << preset;
    }
    EXPECT_EQ(daemon->MaxBlocks, 3);
}

TEST_F(SettingsTest, TheVolumeBlockIsTakenOnlyWithThirteenBytes) {
    auto daemon = makeDaemon();
    const std::array<std::uint8_t, 13> defaults = {0, 0, 0, 5, 3, 4, 5, 4, 6, 8, 8, 8, 8};
    // The value 1 occurs nowhere in the defaults, so even a partly copied block would show. A
    // block that is one byte short is refused whole, not filled up.
    std::vector<std::uint8_t> twelve(12, 1);
    daemon->SettingsStore().WriteBinary("Audio\\EiconDivaEx_Volume", twelve);
    daemon->LoadSettings(daemon->SettingsStore());
    EXPECT_EQ(daemon->Options().EiconDivaVolume, defaults);
    std::vector<std::uint8_t> thirteen(13, 7);
    daemon->SettingsStore().WriteBinary("Audio\\EiconDivaEx_Volume", thirteen);
    daemon->LoadSettings(daemon->SettingsStore());
    // The last byte is the telling one: its default is 8, so a 7 shows that the block was taken to
    // its end.
    EXPECT_EQ(daemon->Options().EiconDivaVolume[12], 7);
}

TEST_F(SettingsTest, FoldersEqualToTheProgramFolderAreNotStoredAndKeepTheirCase) {
    auto daemon = makeDaemon();
    daemon->LoadSettings(daemon->SettingsStore());
    // A folder equal to the program folder must leave no value behind, while the data folder
    // differs and is stored. Its capitals have to come back unchanged, because paths on this
    // platform are case-sensitive.
    daemon->MessageDir = daemon->ProgramDir;
    daemon->DatabaseDir = "/Daten/Korvane";
    daemon->SaveSettings(daemon->SettingsStore());
    EXPECT_FALSE(daemon->SettingsStore().ValueExists("", "MessageDir"));
    EXPECT_FALSE(daemon->SettingsStore().ValueExists("", "ProgramDir"));
    // The phone book's path is derived from the data folder while loading, so setting DatabaseDir
    // alone would not be enough for the check on PhoneBookFile.
    daemon->LoadSettings(daemon->SettingsStore());
    EXPECT_EQ(daemon->DatabaseDir, "/Daten/Korvane");
    EXPECT_EQ(daemon->PhoneBookFile, "/Daten/Korvane/adrbook.dat");
}

// A relative data or message folder would lie wherever the program was started. It is
// refused with an error that names it, the data folder serves instead, nothing is made in
// the start folder, and the stored text stays as the user wrote it.
TEST_F(SettingsTest, RelativeFoldersAreRefusedAndKeptAsStored) {
    // The process number keeps the name apart from that of other runs, so a folder of theirs in
    // the same start folder cannot disturb the check that none was made.
    const std::string relative = "korvane-relative-" + std::to_string(::getpid());
    auto daemon = makeDaemon();
    RecordingWindow window(loop);
    daemon->RegisterClientWindow(window.handle());
    store(*daemon, "DatabaseDir", Variant(relative + "/daten"));
    store(*daemon, "MessageDir", Variant(std::string("nachrichten")));
    // Whatever the window heard while it was being registered is dropped, so the count below
    // covers the load alone.
    window.seen.clear();
    daemon->LoadData();
    // The errors reach the window through the message loop; without this call the list would be
    // read before they are delivered.
    loop.processMessages();
    EXPECT_EQ(daemon->DatabaseDir, userDataDir());
    EXPECT_EQ(daemon->MessageDir, userDataDir());
    EXPECT_EQ(daemon->JournalFile, userDataDir() + "/journal.dat");
    const auto errors = window.of(WM_DAEMON_ERROR);
    ASSERT_EQ(errors.size(), 2u);
    for (const auto& error : errors) {
        EXPECT_EQ(error.text1, "Settings");
        EXPECT_NE(error.text2.find("kein absoluter Pfad"), std::string::npos) << error.text2;
    }
    // The errors come in the order in which the daemon looks at the folders, MessageDir first, not
    // in the order they were stored above. A change of that order breaks these two checks.
    EXPECT_NE(errors[0].text2.find("In der Einstellung MessageDir ist der Ordner \"nachrichten\""),
              std::string::npos)
        << errors[0].text2;
    EXPECT_NE(errors[1].text2.find("In der Einstellung DatabaseDir ist der Ordner \"" + relative +
                                   "/daten\""),
              std::string::npos)
        << errors[1].text2;
    EXPECT_FALSE(std::filesystem::exists(relative));
    // The daemon now works with the data folder, but a save must not write that over the user's
    // text. Both values are read from the store itself to show it.
    daemon->SaveSettings(daemon->SettingsStore());
    EXPECT_EQ(ReadSettingText(daemon->SettingsStore(), "DatabaseDir", ""), relative + "/daten");
    EXPECT_EQ(ReadSettingText(daemon->SettingsStore(), "MessageDir", ""), "nachrichten");
}

// A damaged settings store is reported at the start, not first by a save that fails at the
// stop: the damaged file is kept as it was under a name of its own, and the defaults are
// saved in its place at once, so that every later change is kept.
TEST_F(SettingsTest, ADamagedStoreIsReportedKeptAndReplacedByTheDefaults) {
    const std::filesystem::path file = home.configFolder() / "HKEY_CURRENT_USER.kvreg";
    std::filesystem::create_directories(home.configFolder());
    const std::string damaged = "KVRG, and then no settings at all";
    // This is the same file as `file` above, written from the root of the test's home. It has to
    // be there before the daemon is made, so that the daemon's first reading of the store meets
    // it.
    home.folder.write("config/Korvane 2/HKEY_CURRENT_USER.kvreg", damaged);

    auto daemon = makeDaemon();
    RecordingWindow window(loop);
    daemon->RegisterClientWindow(window.handle());
    window.seen.clear();
    daemon->LoadData();
    loop.processMessages();
    const auto errors = window.of(WM_DAEMON_ERROR);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].text1, "Settings");
    // The literal is split after \xE4 because a hex escape takes every hex digit that follows, and
    // the "d" of the next letters is one. The byte is the a-umlaut in Windows-1252.
    EXPECT_NE(errors[0].text2.find("Die Einstellungsdatei \"" + file.string() +
                                   "\" ist besch\xE4"
                                   "digt"),
              std::string::npos)
        << errors[0].text2;
    EXPECT_NE(errors[0].text2.find(file.string() + ".bad\""), std::string::npos) << errors[0].text2;
    EXPECT_EQ(testing::TempFolder::read(file.string() + ".bad"), damaged);
    // The test has not called SaveSettings: the load itself has put the defaults in the store.
    EXPECT_TRUE(daemon->SavedEverything());

    // The defaults are in the store now, which reads without a word.
    std::string detail;
    EXPECT_EQ(daemon->SettingsStore().CheckStore(detail), 0) << detail;
    // The fallback given here is 0, so 51116 can only come from a value that is really stored; a
    // missing one would show as 0.
    EXPECT_EQ(ReadSettingInt(daemon->SettingsStore(), "Remote\\DestPort", 0), 51116);
    window.seen.clear();
    daemon->LoadData();
    loop.processMessages();
    EXPECT_TRUE(window.of(WM_DAEMON_ERROR).empty());
}

// The further remote-control peers are read and saved; without any, no value is stored.
TEST_F(SettingsTest, AllowedRemotePeersAreKeptOnlyWhenThereAreAny) {
    auto daemon = makeDaemon();
    store(*daemon, "Remote\\AllowedPeers", Variant(std::string("192.168.1.0/24; 10.0.0.7")));
    daemon->LoadSettings(daemon->SettingsStore());
    EXPECT_EQ(daemon->RemoteControl().AllowedPeers, "192.168.1.0/24; 10.0.0.7");
    daemon->SaveSettings(daemon->SettingsStore());
    EXPECT_EQ(ReadSettingText(daemon->SettingsStore(), "Remote\\AllowedPeers", ""),
              "192.168.1.0/24; 10.0.0.7");
    // The value is still in the store from the save before. Merely not writing an empty list would
    // leave the old peers there, and they would be allowed again after the next load, so the save
    // has to delete it.
    daemon->RemoteControl().AllowedPeers.clear();
    daemon->SaveSettings(daemon->SettingsStore());
    EXPECT_FALSE(daemon->SettingsStore().ValueExists("Remote", "AllowedPeers"));
}

TEST_F(SettingsTest, TheProviderStartEntryEndsInItsSwitches) {
    auto daemon = makeDaemon();
    daemon->LoadSettings(daemon->SettingsStore());
    // No save is called here, so the entry is in the provider's ini file by the time the settings
    // are loaded. Only the program name with its switches is looked for, since the path before it
    // depends on where the test was built.
    const std::string entry = platform::readIniString(platform::iniFilePath(kProviderIniName),
                                                      "Korvane TAPI Interface", "TSPClientApp", "");
    EXPECT_NE(entry.find("daemon_test -m -q"), std::string::npos) << entry;
}

TEST_F(SettingsTest, EastAsianLocalesAreComparedWhole) {
    auto daemon = makeDaemon();
    daemon->LoadSettings(daemon->SettingsStore());
    struct Case {
        const char* country;
        const char* locale;
        bool want;
    };
    // Either the country or the locale is enough: "86" counts with a German locale, and zh_TW
    // counts with country 49. Both are compared whole, so "8" is no match although "86" and "886"
    // begin with it, and neither "zh" nor "zh_TWN" passes for zh_TW. What follows the dot, as in
    // "zh_TW.UTF-8", does not matter.
    const Case cases[] = {{"49", "de_DE.UTF-8", false}, {"86", "de_DE", true},
                          {"886", "C", true},           {"8", "C", false},
                          {"849", "C", false},          {"49", "zh_TW.UTF-8", true},
                          {"49", "zh", false},          {"49", "zh_TWN", false}};
    for (const auto& c : cases) {
        daemon->Telephony().SetLocation(c.country, "", "00EFG", "0FG", "G");
        // Set by hand, so that the result does not depend on the locale of the machine the test
        // runs on.
        daemon->SystemLocaleName = c.locale;
        EXPECT_EQ(daemon->IsEastAsianLocale(), c.want) << c.country << " " << c.locale;
    }
}

TEST_F(SettingsTest, TheMailboxIsInTheDefaultPhoneBookOnce) {
    auto daemon = makeDaemon();
    daemon->LoadSettings(daemon->SettingsStore());
    // The second load is the point of the test: the entry made by the first must be found or
    // replaced, not added again.
    daemon->LoadSettings(daemon->SettingsStore());
    // Has to hold before record 0 is fetched, and the cast after it is not checked at run time: it
    // relies on the default phone book holding TJTelefonbuchData records.
    ASSERT_EQ(daemon->Telephony().DefaultPhoneBook().RecordCount(), 1u);
    const auto& entry =
        static_cast<const TJTelefonbuchData&>(daemon->Telephony().DefaultPhoneBook().GetRecord(0));
    EXPECT_EQ(entry.Name(), "T-NetBox");
}

}  // namespace
}  // namespace korvane::test
