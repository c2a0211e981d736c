/*
 * Loads four tables from files in the database folder when the database opens, writes them back
 * when it closes, and looks up the deflection rule and the voice-box profile for a call in them.
 * Between open and close a changed table can be stored at once through saveNow. The fifth table,
 * awsQuery_, has no file. The answering machine's on/off state lives in the engine;
 * VoiceBoxAtStartup carries it from Stop or SwitchVoiceBox to the next Start, provided
 * KeepVoiceBoxState is set.
 */
#include "daemon/isdn_daemon_ex.h"

#include <filesystem>

#include "daemon/daemon_texts.h"
#include "daemon/lookup/db_file_telephony.h"
#include "foundation/ez_registry.h"
#include "foundation/format.h"
#include "foundation/records/call_deflection_records.h"
#include "foundation/records/call_forwarding_records.h"
#include "foundation/records/call_planner_records.h"
#include "foundation/records/voice_box_records.h"

namespace korvane {

namespace {

std::string joinFolderPath(const std::string& folder, const std::string& name) {
    return (std::filesystem::path(folder) / name).string();
}

// The save at the close and the immediate save share these descriptions, so both write the same
// file and report a failure with the same text.
const TTableFile kAwsTableFile{kAwsFileName, "AWS", MSG_AWS_NOT_SAVED};
const TTableFile kCallDeflectionTableFile{kCallDeflectionFileName, "CallDeflection",
                                          MSG_CD_NOT_SAVED};
const TTableFile kCallPlannerTableFile{kCallPlannerFileName, "CallPlanner",
                                       MSG_CALL_PLANNER_NOT_SAVED};
const TTableFile kVoiceBoxTableFile{kVoiceBoxFileName, "VoiceBox", MSG_VOICE_BOX_NOT_SAVED};

template <typename T>
std::unique_ptr<T> namedTable(TComponent* owner, const char* name) {
    auto table = std::make_unique<T>(owner);
    table->SetTableName(name);
    return table;
}

}  // namespace

TISDNDaemonEx::TISDNDaemonEx(TComponent* owner, const Environment& environment)
    : TISDNDaemon(owner, environment),
      awsQuery_(namedTable<TJAwsTable>(this, "KVAwsQuery")),
      aws_(namedTable<TJAwsTable>(this, "KVAws")),
      callDeflection_(namedTable<TJCallDeflectionTable>(this, "KVCallDeflection")),
      voiceBox_(namedTable<TJVoiceBoxTable>(this, "KVVoiceBox")),
      callPlanner_(namedTable<TJCallPlannerTable>(this, "KVCallPlanner")) {}

// Virtual calls from a destructor reach no further down than the class being destroyed, so the
// stop is asked for here, while the five tables still exist.
TISDNDaemonEx::~TISDNDaemonEx() {
    StopAtDestruction();
}

int TISDNDaemonEx::Start(bool force, int delayMs, const TDaemonCommandOptions* command) {
    const int result = TISDNDaemon::Start(force, delayMs, command);
    // The startup values become the running ones after the base start, whatever its result.
    // Without KeepVoiceBoxState the engine's switch stays as it is.
    Options().RecordingSwitch = RecordingAtStartup;
    if (Options().KeepVoiceBoxState) {
        SetVoiceBoxEnabled(VoiceBoxAtStartup);
    }
    return result;
}

void TISDNDaemonEx::Stop() {
    // The state is taken from the engine before the base stops, so that the settings saved by the
    // stop carry it. When nothing is active, the remembered value stays.
    if (Options().KeepVoiceBoxState && Active()) {
        VoiceBoxAtStartup = VoiceBoxEnabled();
    }
    TISDNDaemon::Stop();
}

bool TISDNDaemonEx::VoiceBoxEnabled() const {
    return Engine().GetScriptEnabled();
}

void TISDNDaemonEx::SetVoiceBoxEnabled(bool on) {
    Engine().SetScriptEnabled(on);
}

void TISDNDaemonEx::SwitchVoiceBox(bool on) {
    SetVoiceBoxEnabled(on);
    if (Options().KeepVoiceBoxState) {
        VoiceBoxAtStartup = on;
        WriteSettings(
            TSettingsWrite::AnsweringMachine,
            [on](TEZRegistry& store) { store.WriteValue("StartupVoiceboxOn", Variant(on)); }, on);
    }
}

void TISDNDaemonEx::OpenDatabase() {
    // A second open would reload the files over changes not yet saved.
    if (DatabaseOpen()) {
        return;
    }
    // The folder check of the base comes first, so that no table is read from a folder that
    // cannot take them back.
    TISDNDaemon::OpenDatabase();
    awsQuery_->Clear();
    aws_->Clear();
    LoadTableFile(*aws_, joinFolderPath(DatabaseDir, kAwsFileName), "AWS");
    callDeflection_->Clear();
    LoadTableFile(*callDeflection_, joinFolderPath(DatabaseDir, kCallDeflectionFileName),
                  "CallDeflection");
    callPlanner_->Clear();
    LoadTableFile(*callPlanner_, joinFolderPath(DatabaseDir, kCallPlannerFileName), "CallPlanner");
    voiceBox_->Clear();
    LoadTableFile(*voiceBox_, joinFolderPath(DatabaseDir, kVoiceBoxFileName), "VoiceBox");
    // An empty table, as on a first start, gets one default profile, which reaches the file with
    // the next save.
    if (voiceBox_->RecordCount() == 0) {
        auto& profile = static_cast<TJVoiceBoxData&>(*voiceBox_->Append());
        SetVoiceBoxDefaults(profile);
        voiceBox_->PostCurrent();
    }
}

void TISDNDaemonEx::CloseDatabase() {
    // Read before the base closes, since DatabaseOpen may answer differently afterwards. That is
    // also why saveTable is called below and not saveNow, which asks DatabaseOpen itself.
    const bool wasOpen = DatabaseOpen();
    TISDNDaemon::CloseDatabase();
    std::error_code ignored;
    if (!wasOpen || !std::filesystem::is_directory(DatabaseDir, ignored)) {
        return;
    }
    saveTable(*aws_, kAwsTableFile);
    aws_->Clear();
    saveTable(*callDeflection_, kCallDeflectionTableFile);
    callDeflection_->Clear();
    saveTable(*callPlanner_, kCallPlannerTableFile);
    callPlanner_->Clear();
    saveTable(*voiceBox_, kVoiceBoxTableFile);
    voiceBox_->Clear();
}

// CloseDatabase leaves the tables empty, so a save after it would replace a full file by an empty
// one; the open check prevents that.
void TISDNDaemonEx::saveNow(const TJTable& table, const TTableFile& file) {
    if (DatabaseOpen() && EnsureWritableFolder(DatabaseDir)) {
        saveTable(table, file);
    }
}

bool TISDNDaemonEx::saveTable(const TJTable& table, const TTableFile& file) {
    return SaveTableFile(table, joinFolderPath(DatabaseDir, file.name), file.service,
                         ResText(file.failure));
}

void TISDNDaemonEx::SaveCallPlanner() {
    saveNow(*callPlanner_, kCallPlannerTableFile);
}

void TISDNDaemonEx::SaveForwardings() {
    saveNow(*aws_, kAwsTableFile);
}

void TISDNDaemonEx::SaveCallDeflections() {
    saveNow(*callDeflection_, kCallDeflectionTableFile);
}

void TISDNDaemonEx::SaveVoiceBoxProfiles() {
    saveNow(*voiceBox_, kVoiceBoxTableFile);
}

void TISDNDaemonEx::SetVoiceBoxDefaults(TJVoiceBoxData& profile) const {
    profile.Active = 0xFF;
    profile.Name = "Standard";
    profile.DelayUntilAccept = 4;
    profile.HardReject = 0;
    profile.AnnouncementFile = joinFolderPath(ProgramDir, "ansage.wav");
    profile.BeepFile = joinFolderPath(ProgramDir, "signal.wav");
    profile.BeforeHangUpAnnouncementFile = joinFolderPath(ProgramDir, "signal.wav");
    profile.MaxRecordTime = 120;
    profile.AnnouncementOnly = 0;
    profile.StartRecordingWithAnnouncement = 0;
    // Every day of the week: a profile that applies on no day would never answer a call.
    profile.WeekDays.fill(1);
}

void TISDNDaemonEx::IncomingCallRules(TCapiLine& line) {
    // Without a match the id leads to no record and the rule is null. A failed deflection is
    // reported, and the call goes on to the base rules just as a deflected one does.
    const std::int32_t id = Telephony().FindDeflectionRule(*callDeflection_, line.CalledNumber,
                                                           static_cast<std::uint8_t>(line.CIPValue),
                                                           line.CallingNumber);
    if (const auto* rule =
            static_cast<const TJCallDeflectionData*>(callDeflection_->FindById(id))) {
        if (!Engine().CallDeflection(line.LineNumber, rule->Target, rule->Subaddress,
                                     rule->PresentationAllowed != 0)) {
            CapiError(formatText("Der Anruf auf Leitung %u kann nicht nach %s umgeleitet werden.",
                                 line.LineNumber, rule->Target.Digits.c_str()));
        }
    }
    TISDNDaemon::IncomingCallRules(line);
}

// The lookup goes through an id as in IncomingCallRules, so a call that matches no profile gives
// null and the caller has to check.
const TJVoiceBoxData* TISDNDaemonEx::VoiceBoxProfileFor(const TCapiLine& line) {
    const std::int32_t id = Telephony().FindVoiceBoxProfile(
        *voiceBox_, line.CalledNumber, static_cast<std::uint8_t>(line.CIPValue),
        line.CallingNumber);
    return static_cast<const TJVoiceBoxData*>(voiceBox_->FindById(id));
}

}  // namespace korvane
