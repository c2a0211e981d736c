/*
 * Moves the telephone's settings between the settings store and the fields of the daemon, its
 * options, telephony, remote control and engine. LoadSettings and SaveSettings largely mirror each
 * other, so a new setting needs a line in both, under the same name. Some values take effect
 * later: StartAudio hands the ring settings and WaveParameters to the sound handler.
 * ApplySoundcardPerformance turns a preset number into WaveParameters. refusedFolders_ carries
 * folder texts that were not accepted from the load to the next save, which writes them back
 * unchanged.
 */
#include "daemon/kv20_settings.h"

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <filesystem>

#include "audio/codec/lame_interface.h"
#include "daemon/daemon_texts.h"
#include "daemon/links/remote_transmitter.h"
#include "daemon/lookup/db_file_telephony.h"
#include "daemon/settings_values.h"
#include "daemon/sound_handler.h"
#include "foundation/ez_registry.h"
#include "foundation/folders.h"
#include "foundation/format.h"
#include "foundation/trace.h"
#include "foundation/user_error.h"
#include "platform/ini/ini_file.h"
#include "platform/sound/sound_system.h"

namespace korvane {

namespace {

// Set by the constructor and cleared by the destructor; it does not own the object. A second
// instance would take the pointer over, and the first one's destruction would then leave it alone.
TISDNDmnKV20Settings* g_settings = nullptr;

// The position is the link to the options: the entries below kTerminalRestrictionCount go to
// TerminalRestrictions under the same index, and entry 14 is AdrbookReadOnly. A name inserted in
// between would shift stored flags to other restrictions.
constexpr std::array<const char*, 15> kTerminalFlags = {
    "Terminal\\DisableMenuTelefon", "Terminal\\DisableMenuAnsicht", "Terminal\\DisableMenuKurzwahl",
    "Terminal\\DisableMenuHilfe",   "Terminal\\DisablePhonebook",   "Terminal\\DisableOutlook",
    "Terminal\\DisableJournal",     "Terminal\\DisableAWS",         "Terminal\\DisableCD",
    "Terminal\\DisableMWI",         "Terminal\\DisableCallPlanner", "Terminal\\DisableMSNSelector",
    "Terminal\\DisableBrowse",      "Terminal\\DisableTapeOnOff",   "Terminal\\AdrbookReadOnly"};

struct VolumeSetting {
    const char* key;
    std::int32_t def, minimum, maximum;
};
// The index here is also the index in options.DeviceVolumes, for loading and saving alike:
// BillionMicVolume at position 4 is DeviceVolumes[4]. The order therefore has to match the code
// that uses the options.
constexpr std::array<VolumeSetting, 9> kDeviceVolumes = {{
    {"Audio\\BerkomSpkVolume", 7, 0, 7},
    {"Audio\\BerkomAFEMode", 1, 1, 4},
    {"Audio\\BerkomRingerVolume", 5, 0, 10},
    {"Audio\\BillionSpkVolume", 4, 0, 7},
    {"Audio\\BillionMicVolume", 4, 0, 7},
    {"Audio\\EiconDivaSpkVolume", 3, 0, 5},
    {"Audio\\EiconDivaMicVolume", 4, 0, 8},
    {"Audio\\EiconDivaSpkGain", 0, -33, 18},
    {"Audio\\EiconDivaMicGain", 0, -33, 18},
}};

// Applies as a whole when the store has no value or one of another length; LoadSettings never
// mixes it with stored bytes.
constexpr std::array<std::uint8_t, 13> kEiconDivaVolumeDefault = {0, 0, 0, 5, 3, 4, 5,
                                                                  4, 6, 8, 8, 8, 8};
// Counted in bytes, as substr does, and applied at loading and saving: of a 40-byte password the
// first 30 remain.
constexpr std::size_t kTerminalPasswordLength = 30;

std::string joinSettingsPath(const std::string& folder, const std::string& name) {
    return (std::filesystem::path(folder) / name).string();
}

// The device id is -1 until LoadSettings puts the chosen devices into the presets. preset(8, 512,
// 30, 512) gives the player 8 buffers of 512 and the recorder 30 of 512.
TWaveDeviceSettings preset(std::int32_t playCount, std::int32_t playSize, std::int32_t recCount,
                           std::int32_t recSize) {
    TWaveDeviceSettings s;
    s.FirstDeviceOnly = 2;
    s.Player = {-1, playCount, playSize};
    s.Recorder = {-1, recCount, recSize};
    return s;
}

// A system without a sound backend counts as one without devices, and a standard exception from
// the sound layer ends here, so that the settings still load. LoadSettings takes the count minus
// one as the highest device number.
int deviceCount(platform::sound::WaveDirection direction) {
    try {
        const auto choice = platform::sound::chooseWaveBackend("");
        return choice.backend ? choice.backend->deviceCount(direction) : 0;
    } catch (const std::exception&) {
        return 0;
    }
}

}  // namespace

// Null before a settings object is constructed and after it is gone, so callers have to check.
TISDNDmnKV20Settings* SettingsInstance() {
    return g_settings;
}

TISDNDmnKV20Settings::TISDNDmnKV20Settings(TComponent* owner, const Environment& environment)
    : TISDNDaemonEx(owner, environment),
      Presets{preset(10, 1000, 20, 1000), preset(8, 512, 30, 512), preset(8, 256, 30, 256)} {
    g_settings = this;
}

TISDNDmnKV20Settings::~TISDNDmnKV20Settings() {
    // The stop saves the settings, which needs this layer's fields still in place.
    StopAtDestruction();
    if (g_settings == this) {
        g_settings = nullptr;
    }
}

void TISDNDmnKV20Settings::StartAudio() {
    TISDNDaemonEx::StartAudio();
    ApplyRingSettings();
    if (TKVSoundHandler* sound = SoundHandler()) {
        sound->SetWaveParameters(WaveParameters);
    }
}

// With no sound handler nothing is lost: the values stay in Ring, and StartAudio calls this again.
void TISDNDmnKV20Settings::ApplyRingSettings() {
    TKVSoundHandler* sound = SoundHandler();
    if (sound == nullptr) {
        return;
    }
    sound->RingInWav = Ring.Wav;
    sound->ToneFiles[kToneRingIn] = Ring.WaveFile;
    sound->ToneLoops[kToneRingIn] = Ring.WavLoop;
    sound->RingInPCSpk = Ring.PcSpeaker;
    sound->RingInPCSpkMelody = Ring.PcSpeakerMelody;
    sound->RingInPCSpkLoop = Ring.PcSpeakerLoop;
    // The store may hold a negative pause, since it is read without a range. Cast to unsigned, -1
    // would become 4294967295, so it is raised to 0; Ring itself keeps the stored value.
    sound->RingInPCSpkPause = static_cast<std::uint32_t>(std::max(Ring.PcSpeakerPause, 0));
}

// Accepts a stored folder that begins with '/', takes the user data folder for an empty one, and
// refuses a relative one with a report. The refused text goes into refusedFolders_, where
// SaveSettings finds it under the same name.
std::string TISDNDmnKV20Settings::AbsoluteFolderSetting(TEZRegistry& store, const char* name) {
    const std::string folder = userDataDir();
    const std::string stored = ReadSettingText(store, name, folder);
    // An earlier refusal is forgotten first; otherwise a folder corrected since then would be
    // overwritten by the old text at the next save.
    refusedFolders_.erase(name);
    if (stored.empty() || stored.front() == '/') {
        return stored.empty() ? folder : stored;
    }
    // A relative folder would lie wherever the program happened to be started. It is not
    // taken as relative to the settings' folder either: the data does not belong among the
    // settings. The stored text stays as the user wrote it, so nothing is changed behind
    // their back.
    refusedFolders_[name] = stored;
    ServiceError("Settings",
                 ResText3(MSG_FOLDER_NOT_ABSOLUTE, PathForText(stored), name, PathForText(folder)));
    return folder;
}

// The order matters in several places: folders come before the file paths made from them,
// sound-card values before the preset that uses them, telephony before the locale check, and the
// layer below loads last, with these fields already set.
void TISDNDmnKV20Settings::LoadSettings(TEZRegistry& store) {
    auto& options = Options();
    auto& telephony = Telephony();
    DebugWrite("LASS:Beg");
    CustomDevPlay = CustomDevRec = -1;
    SoundcardQuality = 0;
    MaxBlocks = 3;
    FurtherCapiValue = 16;
    DaemonFlag = 1;
    DebugWrite("LASS:R1");
    // Paths keep their case: a Linux path differs from its lower-case form.
    ProgramDir = ReadSettingText(store, "ProgramDir", resourceDir());
    MessageDir = AbsoluteFolderSetting(store, "MessageDir");
    DatabaseDir = AbsoluteFolderSetting(store, "DatabaseDir");
    WorkgroupAddressFile = ReadSettingText(store, "WorkgroupAdressFile", "");
    DebugWrite("LASS:R2");
    // Built from the folder just settled, so a refused DatabaseDir moves these three files to the
    // user data folder too. With /data/kv the phone book is /data/kv/adrbook.dat.
    PhoneBookFile = joinSettingsPath(DatabaseDir, "adrbook.dat");
    JournalFile = joinSettingsPath(DatabaseDir, "journal.dat");
    OutlookBookFile = joinSettingsPath(DatabaseDir, "outlook.dat");
    SoundDir = ProgramDir;
    DebugWrite("LASS:R3");
    // Location, extension rules, the telephony values and its five lists.
    DebugWrite("LASS:TPLB");
    telephony.LoadDiallingSettings(store);
    DebugWrite("LASS:TPLE");
    DebugWrite("LASS:R4");
    auto& remote = RemoteControl();
    remote.DestIP = ReadSettingText(store, "Remote\\DestIP", "localhost");
    remote.DestPort = static_cast<std::uint16_t>(
        ReadSettingIntInRange(store, "Remote\\DestPort", 1, 65535, 51116));
    remote.ListenPort = static_cast<std::uint16_t>(
        ReadSettingIntInRange(store, "Remote\\ListenPort", 1, 65535, 51115));
    RemoteEnableServer = ReadSettingBool(store, "Remote\\EnableServer", false);
    RemoteEnableBroadcast = ReadSettingBool(store, "Remote\\EnableBroadcast", false);
    remote.AllowedPeers = ReadSettingText(store, "Remote\\AllowedPeers", "");
    DebugWrite("LASS:R5");
    options.MainWindowZoom =
        static_cast<std::uint8_t>(ReadSettingInt(store, "Windows\\MainWndZoom", 0));
    options.MainWindowZoomFactor = static_cast<std::uint16_t>(
        ReadSettingIntInRange(store, "Windows\\MainWndZoomFactor", 100, 500, 100));
    SoundcardQuality =
        static_cast<std::uint8_t>(ReadSettingInt(store, "Audio\\Soundcard_Quality", 0));
    InternalDtmf = ReadSettingBool(store, "CapiInternalDTMF", false);
    DtmfToneDuration =
        static_cast<std::uint32_t>(ReadSettingIntInRange(store, "CapiDtmfToneDur", 100, 800, 100));
    DtmfGapDuration =
        static_cast<std::uint32_t>(ReadSettingIntInRange(store, "CapiDtmfGapDur", 40, 400, 40));
    // The default is the present MaxCon, so a store without this value leaves it unchanged.
    MaxCon = static_cast<std::uint16_t>(ReadSettingIntInRange(store, "CapiMaxCon", 1, 2, MaxCon));
    Controller =
        static_cast<std::uint32_t>(ReadSettingIntInRange(store, "CapiController", 1, 10, 1));
    TspSetConnectedState = ReadSettingBool(store, "TspSetConnectedState", false);
    DebugWrite("LASS:R6");
    // Needed before ApplySoundcardPerformance below, which builds preset 3 from it.
    CustomCapi = ReadSettingIntInRange(store, "Audio\\Soundcard_CustomCapi", 128, 1024, 1024);
    DebugWrite("LASS:RT1");
    // With two devices the range is -1 to 1. With none, or no sound backend, it shrinks to -1
    // alone.
    CustomDevRec =
        ReadSettingIntInRange(store, "Audio\\Soundcard_CustomDevRec", -1,
                              deviceCount(platform::sound::WaveDirection::Capture) - 1, -1);
    DebugWrite("LASS:RT2");
    CustomDevPlay =
        ReadSettingIntInRange(store, "Audio\\Soundcard_CustomDevPlay", -1,
                              deviceCount(platform::sound::WaveDirection::Playback) - 1, -1);
    // The devices go into the presets before one of them is copied to WaveParameters below;
    // otherwise the copy would keep the old numbers.
    for (auto& p : Presets) {
        p.Player.DeviceId = CustomDevPlay;
        p.Recorder.DeviceId = CustomDevRec;
    }
    DebugWrite("LASS:RT3");
    ApplySoundcardPerformance(ReadSettingIntInRange(store, "Audio\\Soundcard_Perf", 0, 3, 1));
    DebugWrite("LASS:R6");
    Ring.Wav = ReadSettingBool(store, "Audio\\RingInWav", true);
    Ring.WaveFile = ReadSettingText(store, "Audio\\RingInWaveFile", "ringin.wav");
    Ring.WavLoop = ReadSettingBool(store, "Audio\\RingInWavLoop", true);
    Ring.PcSpeaker = ReadSettingBool(store, "Audio\\RingInPCSpk", false);
    Ring.PcSpeakerMelody =
        static_cast<std::uint8_t>(ReadSettingInt(store, "Audio\\RingInPCSpkMelody", 0));
    Ring.PcSpeakerLoop = ReadSettingBool(store, "Audio\\RingInPCSpkLoop", true);
    Ring.PcSpeakerPause = ReadSettingInt(store, "Audio\\RingInPCSpkPause", 1000);
    DebugWrite("LASS:RD1");
    ShowHelpItems = ReadSettingBool(store, "ShowHelpItems", true);
    RecordingAtStartup = ReadSettingBool(store, "StartupTapeOn", false);
    VoiceBoxAtStartup = ReadSettingBool(store, "StartupVoiceboxOn", false);
    options.EarlyB3Connect = ReadSettingBool(store, "EarlyB3Connect", true);
    options.LateDisconnect = ReadSettingBool(store, "LateDisconnect", false);
    options.AutoHold = ReadSettingBool(store, "AutoHoldConnection", true);
    options.CcbsCcnr = ReadSettingBool(store, "CCBSCCNR", true);
    options.RecordOneConnection = ReadSettingBool(store, "TapeOneConnection", false);
    options.NamingConvention =
        static_cast<std::uint8_t>(ReadSettingIntInRange(store, "TapeNameConvention", 0, 2, 3));
    options.NamePrefix = ReadSettingBool(store, "TapeNameConventionAddPrefix", false);
    TapeLameMp3Encoding = ReadSettingBool(store, "TapeLameMP3Encoding", false);
    // Recordings are MP3 from the start on, as the options say, where the encoder is there.
    Engine().UseMp3 = TapeLameMp3Encoding && LameEncoderAvailable();
    DebugWrite("LASS:RD2");
    options.TerminalMode = ReadSettingBool(store, "Terminal\\Enabled", false);
    options.TerminalPassword =
        ReadSettingText(store, "Terminal\\Password", "").substr(0, kTerminalPasswordLength);
    for (std::size_t i = 0; i < kTerminalRestrictionCount; ++i) {
        options.TerminalRestrictions[i] = ReadSettingBool(store, kTerminalFlags[i], false);
    }
    options.AdrbookReadOnly = ReadSettingBool(store, kTerminalFlags[14], false);
    options.WindowToForegroundOnCall = ReadSettingBool(store, "WindowToForegroundOnCall", true);
    options.CloseButtonMinimizes = ReadSettingBool(store, "Windows\\XButtonMinimize", false);
    options.DetectHandsetAtStart = ReadSettingBool(store, "NATJA\\DetectOnStartup", true);
    options.JournalToDisk = ReadSettingBool(store, "Journal2Disk", false);
    options.ErrorsToDisk = ReadSettingBool(store, "Errors2Disk", false);
    // The third text log, "kv_hook.txt": the handset's hook state, off unless switched on.
    options.HookLog = ReadSettingBool(store, "Hook2Disk", false);
    DebugWrite("LASS:RD3");
    for (std::size_t i = 0; i < kDeviceVolumes.size(); ++i) {
        const auto& v = kDeviceVolumes[i];
        options.DeviceVolumes[i] = ReadSettingIntInRange(store, v.key, v.minimum, v.maximum, v.def);
    }
    options.EiconDivaPort =
        static_cast<std::uint8_t>(ReadSettingIntInRange(store, "Audio\\EiconDivaEx_Port", 0, 1, 0));
    DebugWrite("LASS:R7");
    // The default phone book holds the network's mailbox, once.
    auto& defaultBook = telephony.DefaultPhoneBook();
    // Without clearing, a second load in the same run would append another mailbox entry.
    defaultBook.Clear();
    auto& mailbox = static_cast<TJTelefonbuchData&>(*defaultBook.Append());
    mailbox.SetName("T-NetBox");
    mailbox.SetNumber("+49 (800) 3302424");
    defaultBook.PostCurrent();
    DebugWrite("LASS:R8");
    DebugWrite("LASS:R9");
    WriteTspClientApp();
    EastAsianLocale = IsEastAsianLocale();
    DebugWrite("LASS:R10");
    DebugWrite("LAS12:Beg");
    // The defaults go in first and are replaced in one piece. A stored value counts when it has
    // exactly 13 bytes and all of them are read; with 12 bytes the defaults stay.
    options.EiconDivaVolume = kEiconDivaVolumeDefault;
    std::string section, name;
    TEZRegistry::SplitPath("Audio\\EiconDivaEx_Volume", section, name);
    if (store.ValueExists(section, name) &&
        store.GetValueSize("Audio\\EiconDivaEx_Volume") == options.EiconDivaVolume.size()) {
        DebugWrite("LAS12:T2");
        // Read into a buffer of its own, so that a short read cannot leave the options half
        // overwritten.
        std::vector<std::uint8_t> bytes(options.EiconDivaVolume.size());
        if (store.ReadBinary("Audio\\EiconDivaEx_Volume", bytes) == bytes.size()) {
            std::copy(bytes.begin(), bytes.end(), options.EiconDivaVolume.begin());
        }
        DebugWrite("LAS12:T3");
    }
    DebugWrite("LAS12:End");
    TISDNDaemonEx::LoadSettings(store);
    DebugWrite("LASS:End");
}

// Writes the fields back under the names LoadSettings reads, after the layer below has saved its
// own. Besides storing, it refreshes the two startup fields and the provider's start entry.
void TISDNDmnKV20Settings::SaveSettings(TEZRegistry& store) {
    TISDNDaemonEx::SaveSettings(store);
    auto& options = Options();
    auto& telephony = Telephony();
    const auto deleteValue = [&store](const char* path) {
        std::string section, name;
        TEZRegistry::SplitPath(path, section, name);
        try {
            if (store.ValueExists(section, name)) {
                store.DeleteValue(section, name);
            }
        } catch (const EEzRegistryError&) {
            // A value that cannot be deleted is written over below or stays as it was.
        }
    };
    const auto write = [&store](const char* path, const Variant& value) {
        store.WriteValue(path, value);
    };
    // Taking 64 bits lets unsigned 32-bit fields such as DtmfToneDuration through the same helper;
    // the store receives a signed 32-bit number.
    const auto writeInt = [&](const char* path, std::int64_t value) {
        write(path, Variant(static_cast<std::int32_t>(value)));
    };
    // Folders equal to the program folder are not stored (they follow it); paths compare
    // exactly. A folder is written over in place, never deleted first, so that a crash in
    // between cannot lose it.
    for (const auto& [path, folder] :
         {std::pair<const char*, const std::string*>{"MessageDir", &MessageDir},
          std::pair<const char*, const std::string*>{"DatabaseDir", &DatabaseDir}}) {
        // A refusal is checked first because the field then holds the replacement folder. With
        // data/kv in the store, DatabaseDir is the user data folder, yet data/kv is written back.
        if (const auto refused = refusedFolders_.find(path); refused != refusedFolders_.end()) {
            write(path, Variant(refused->second));  // kept as the user wrote it
        } else if (*folder != ProgramDir) {
            write(path, Variant(*folder));
        } else {
            deleteValue(path);
        }
    }
    // No value and an empty text load alike, so an empty setting is removed rather than stored.
    if (!WorkgroupAddressFile.empty()) {
        write("WorkgroupAdressFile", Variant(WorkgroupAddressFile));
    } else {
        deleteValue("WorkgroupAdressFile");
    }
    write("Location\\CountryCode", Variant(telephony.CountryCode()));
    write("Location\\CityCode", Variant(telephony.AreaCode()));
    write("Location\\SameAreaRule", Variant(telephony.SameAreaRule()));
    write("Location\\LongDistRule", Variant(telephony.LongDistanceRule()));
    write("Location\\IntlRule", Variant(telephony.InternationalRule()));
    const auto& remote = RemoteControl();
    write("Remote\\DestIP", Variant(remote.DestIP));
    writeInt("Remote\\DestPort", remote.DestPort);
    writeInt("Remote\\ListenPort", remote.ListenPort);
    write("Remote\\EnableServer", Variant(RemoteEnableServer));
    write("Remote\\EnableBroadcast", Variant(RemoteEnableBroadcast));
    // Stored only while it names peers: most users allow none beyond the defaults.
    if (!remote.AllowedPeers.empty()) {
        write("Remote\\AllowedPeers", Variant(remote.AllowedPeers));
    } else {
        deleteValue("Remote\\AllowedPeers");
    }
    writeInt("Windows\\MainWndZoom", options.MainWindowZoom);
    writeInt("Windows\\MainWndZoomFactor", options.MainWindowZoomFactor);
    write("Location\\CallByCallId", Variant(telephony.DialPrefix()));
    write("TspSetConnectedState", Variant(TspSetConnectedState));
    write("TspUseDialingRules", Variant(telephony.TspUseDialingRules()));
    write("Location\\TranslateVanity", Variant(telephony.TranslateVanity()));
    write("Location\\Charge", Variant::Currency(telephony.Charge()));
    write("Location\\Currency", Variant(telephony.Currency()));
    writeInt("Location\\LeadingZeroLen", telephony.LeadingZeroLen());
    write("Location\\Nebenstelle", Variant(telephony.BehindPbx()));
    write("Location\\NsAmt", Variant(telephony.OutsideLinePrefix()));
    writeInt("Location\\NsExternLength", telephony.InternalLength());
    write("Location\\NsInternPfx", Variant(telephony.InternalPrefix()));
    write("Location\\NsRemoveAmt", Variant(telephony.RemoveOutsidePrefix()));
    write("SuspendResumeCode", Variant(telephony.SuspendResumeCode()));
    // Recording is stored from its running switch, the answering machine from the startup field,
    // which Stop and SwitchVoiceBox keep current where KeepVoiceBoxState is set.
    write("StartupTapeOn", Variant(options.RecordingSwitch));
    write("StartupVoiceboxOn", Variant(VoiceBoxAtStartup));
    // Reading back makes the fields agree with the store. If recording was switched on during the
    // run, RecordingAtStartup is now true, and a later Start in the same process begins with it
    // on.
    RecordingAtStartup = ReadSettingBool(store, "StartupTapeOn", false);
    VoiceBoxAtStartup = ReadSettingBool(store, "StartupVoiceboxOn", false);
    writeInt("Audio\\Soundcard_Quality", SoundcardQuality);
    writeInt("Audio\\Soundcard_Perf", SoundcardPerf);
    writeInt("Audio\\Soundcard_CustomDevPlay", CustomDevPlay);
    writeInt("Audio\\Soundcard_CustomDevRec", CustomDevRec);
    writeInt("Audio\\Soundcard_CustomCapi", CustomCapi);
    write("CapiInternalDTMF", Variant(InternalDtmf));
    writeInt("CapiDtmfToneDur", DtmfToneDuration);
    writeInt("CapiDtmfGapDur", DtmfGapDuration);
    writeInt("CapiMaxCon", MaxCon);
    writeInt("CapiController", Controller);
    write("Numbers\\OwnMsn", Variant(telephony.OwnMsn()));
    writeInt("Numbers\\AcceptType", telephony.AcceptMode());
    write("Numbers\\CLIR", Variant(telephony.Clir()));
    write("Numbers\\Outlook\\Use", Variant(telephony.OutlookUse()));
    write("Numbers\\Outlook\\SyncOnStartup", Variant(telephony.OutlookSyncOnStartup()));
    write("Numbers\\Outlook\\SyncToDisk", Variant(telephony.OutlookSyncToDisk()));
    write("Numbers\\Outlook\\Folder", Variant(telephony.OutlookFolder()));
    const std::pair<const TJTable*, const char*> lists[] = {
        {&telephony.MsnTable(), "Numbers\\DbOwnMsn"},
        {&telephony.RejectList(), "Numbers\\DbReject"},
        {&telephony.AcceptMsnList(), "Numbers\\DbAccept"},
        {&telephony.RecentCalls(), "Numbers\\DbRecentCalls"},
        {&telephony.RecentAws(), "Numbers\\DbRecentAWS"}};
    for (const auto& [table, value] : lists) {
        // A list the start could not read keeps its value: the empty table is not the list.
        if (!telephony.ListUnread(*table)) {
            table->SaveToRegistry(store, value);
        }
    }
    write("Audio\\RingInWav", Variant(Ring.Wav));
    write("Audio\\RingInWaveFile", Variant(Ring.WaveFile));
    write("Audio\\RingInWavLoop", Variant(Ring.WavLoop));
    write("Audio\\RingInPCSpk", Variant(Ring.PcSpeaker));
    writeInt("Audio\\RingInPCSpkMelody", Ring.PcSpeakerMelody);
    write("Audio\\RingInPCSpkLoop", Variant(Ring.PcSpeakerLoop));
    writeInt("Audio\\RingInPCSpkPause", Ring.PcSpeakerPause);
    write("ShowHelpItems", Variant(ShowHelpItems));
    write("EarlyB3Connect", Variant(options.EarlyB3Connect));
    write("LateDisconnect", Variant(options.LateDisconnect));
    write("AutoHoldConnection", Variant(options.AutoHold));
    write("CCBSCCNR", Variant(options.CcbsCcnr));
    writeInt("TapeNameConvention", options.NamingConvention);
    write("TapeNameConventionAddPrefix", Variant(options.NamePrefix));
    write("TapeLameMP3Encoding", Variant(TapeLameMp3Encoding));
    write("TapeOneConnection", Variant(options.RecordOneConnection));
    write("Terminal\\Enabled", Variant(options.TerminalMode));
    // Cut here as well, since the field may have been given a longer text after loading.
    write("Terminal\\Password",
          Variant(options.TerminalPassword.substr(0, kTerminalPasswordLength)));
    for (std::size_t i = 0; i < kTerminalRestrictionCount; ++i) {
        write(kTerminalFlags[i], Variant(options.TerminalRestrictions[i]));
    }
    write(kTerminalFlags[14], Variant(options.AdrbookReadOnly));
    write("WindowToForegroundOnCall", Variant(options.WindowToForegroundOnCall));
    write("Windows\\XButtonMinimize", Variant(options.CloseButtonMinimizes));
    write("NATJA\\DetectOnStartup", Variant(options.DetectHandsetAtStart));
    write("Journal2Disk", Variant(options.JournalToDisk));
    write("Errors2Disk", Variant(options.ErrorsToDisk));
    write("Hook2Disk", Variant(options.HookLog));
    // The values go out without a range check; the limits apply when they are read again.
    for (std::size_t i = 0; i < kDeviceVolumes.size(); ++i) {
        writeInt(kDeviceVolumes[i].key, options.DeviceVolumes[i]);
    }
    writeInt("Audio\\EiconDivaEx_Port", options.EiconDivaPort);
    // All 13 bytes go out as one value, the length LoadSettings insists on.
    store.WriteBinary("Audio\\EiconDivaEx_Volume", options.EiconDivaVolume);
    // The provider's start entry is written with every save of the settings.
    WriteTspClientApp();
}

// Writes the command line that starts this program into the provider's ini file, outside the
// settings store. Without a known program path the entry already there stays untouched. Loading
// and saving both call this, so after the program has moved the next load corrects the entry.
void TISDNDmnKV20Settings::WriteTspClientApp() {
    const std::string program = programPath();
    if (program.empty()) {
        return;
    }
    // The path is cut before the switches are added, so they survive a long path: /usr/bin/kv
    // becomes /usr/bin/kv -m -q, and the whole text has at most 1006 characters.
    platform::writeIniString(platform::iniFilePath(kProviderIniName), "Korvane TAPI Interface",
                             "TSPClientApp", program.substr(0, 1000) + " -m -q");
}

// Fills BlockLen and WaveParameters: 0 to 2 take a fixed preset, any other number the custom one.
// Presets, CustomCapi and SoundcardQuality have to be set before. The result is not passed to a
// sound handler here; StartAudio does that.
void TISDNDmnKV20Settings::ApplySoundcardPerformance(std::int32_t presetNumber) {
    SoundcardPerf = presetNumber;
    DebugWrite("LASS:SPIBeg");
    // A copy, because the custom case changes the counts and sizes and must leave Presets[2] as it
    // is.
    TWaveDeviceSettings chosen;
    switch (presetNumber) {
        case 0:
            BlockLen = 1024;
            chosen = Presets[0];
            break;
        case 1:
            BlockLen = 512;
            chosen = Presets[1];
            break;
        case 2:
            BlockLen = 128;
            chosen = Presets[2];
            break;
        // Keeps the device numbers of Presets[2] and replaces its buffers. With CustomCapi at
        // 1024, BlockLen is 1024 and a buffer holds 2048, with 10 buffers for playing and 60 for
        // recording. LoadSettings asks for a CustomCapi between 128 and 1024, which fits the
        // 16-bit cast.
        default: {
            BlockLen = static_cast<std::uint16_t>(CustomCapi);
            chosen = Presets[2];
            const std::int32_t size = 2 * CustomCapi;
            chosen.Player.BufferCount = 10;
            chosen.Player.BufferSize = size;
            chosen.Recorder.BufferCount = 60;
            chosen.Recorder.BufferSize = size;
            break;
        }
    }
    // Set after the switch because it comes from a setting of its own and holds for all presets.
    chosen.RecorderFirst = SoundcardQuality;
    WaveParameters = chosen;
    DebugWrite("LASS:SPIRe");
    DebugWrite("LASS:SPIEnd");
}

// The country code is asked first, then the locale name. A match in either is enough, so a listed
// code gives true whatever the system's language is.
bool TISDNDmnKV20Settings::IsEastAsianLocale() const {
    const std::string country = Telephony().CountryCode();
    // Compared as exact text: 86 matches, +86 or 0086 does not.
    for (const char* code : {"82", "84", "85", "86", "886"}) {
        if (country == code) {
            return true;
        }
    }
    // A name in SystemLocaleName takes precedence over the environment.
    std::string locale = SystemLocaleName;
    if (locale.empty()) {
        // This is the order in which POSIX ranks the variables for character handling, and a
        // variable set to empty text counts as not set.
        for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
            const char* value = std::getenv(variable);
            if (value != nullptr && *value != '\0') {
                locale = value;
                break;
            }
        }
    }
    // Drops the encoding and the modifier: zh_TW.UTF-8 becomes zh_TW. Where neither sign occurs,
    // find_first_of gives npos and substr keeps the whole name.
    locale = locale.substr(0, locale.find_first_of(".@"));
    // The match is exact, so zh alone or ja_JP gives false here.
    for (const char* name : {"zh_TW", "zh_CN", "zh_HK", "zh_SG"}) {
        if (locale == name) {
            return true;
        }
    }
    return false;
}

}  // namespace korvane
