// TISDNDaemonEx: the daemon layer of the answering-machine and forwarding features. It adds
// the call-forwarding tables (the network's answer "KVAwsQuery" and the user's "KVAws"),
// the call-deflection rules, the voice-box profiles and the planned calls with their data
// files, and keeps the answering machine's on/off state across a stop and a start.
//
// Hooks this layer overrides: Start, Stop, OpenDatabase, CloseDatabase.
#pragma once

#include <memory>

#include "daemon/isdn_daemon.h"

namespace korvane {

class TJAwsTable;
class TJCallDeflectionTable;
class TJVoiceBoxTable;
class TJCallPlannerTable;
class TJVoiceBoxData;

inline constexpr const char* kAwsFileName = "standard.aws";
inline constexpr const char* kCallDeflectionFileName = "standard.cd";
inline constexpr const char* kVoiceBoxFileName = "voicebox.dat";
inline constexpr const char* kCallPlannerFileName = "callplan.dat";

// A table's data file: its name in the database folder, the service named in a report and
// the text of a failed save.
struct TTableFile {
    const char* name;
    const char* service;
    std::uint32_t failure;  // the message's text id (daemon_texts.h)
};

class TISDNDaemonEx : public TISDNDaemon {
  public:
    TISDNDaemonEx(TComponent* owner, const Environment& environment);
    ~TISDNDaemonEx() override;

    int Start(bool force, int delayMs, const TDaemonCommandOptions* command) override;
    void Stop() override;
    void OpenDatabase() override;
    void CloseDatabase() override;
    // The first call-deflection rule that matches the call asks the engine to deflect it;
    // then the rules of the layer below.
    void IncomingCallRules(TCapiLine& line) override;
    // The first active voice-box profile whose rule matches the call now.
    const TJVoiceBoxData* VoiceBoxProfileFor(const TCapiLine& line) override;

    // A profile that answers every call after 4 seconds with the shipped announcement and
    // records up to 120 seconds.
    void SetVoiceBoxDefaults(TJVoiceBoxData& profile) const;

    TJAwsTable& AwsQueryTable() const { return *awsQuery_; }
    TJAwsTable& AwsTable() const { return *aws_; }
    TJCallDeflectionTable& CallDeflectionTable() const { return *callDeflection_; }
    TJVoiceBoxTable& VoiceBoxTable() const { return *voiceBox_; }
    TJCallPlannerTable& CallPlannerTable() const { return *callPlanner_; }
    // Each saves one table at once (a user's change in a window, the network's answer to a
    // forwarding request); a failure is reported as the save at the stop reports it. Nothing
    // is written after the tables were closed.
    void SaveCallPlanner();
    void SaveForwardings();
    void SaveCallDeflections();
    void SaveVoiceBoxProfiles();

    // The recording switch and the answering machine at start (StartupTapeOn,
    // StartupVoiceboxOn).
    bool RecordingAtStartup = false;
    bool VoiceBoxAtStartup = false;
    // The answering machine's on/off state: while it is on, the engine runs the answering
    // script of the matching voice-box profile for every incoming call.
    bool VoiceBoxEnabled() const;
    void SetVoiceBoxEnabled(bool on);
    // The user's switch of the answering machine (telephone window, lists window): where the
    // machine keeps its state across a stop, the state is stored at once, so that no end of
    // the program loses it. A store that cannot take it leaves the machine switched and says
    // so (WriteSettings).
    void SwitchVoiceBox(bool on);

  private:
    void saveNow(const TJTable& table, const TTableFile& file);
    bool saveTable(const TJTable& table, const TTableFile& file);

    std::unique_ptr<TJAwsTable> awsQuery_;
    std::unique_ptr<TJAwsTable> aws_;
    std::unique_ptr<TJCallDeflectionTable> callDeflection_;
    std::unique_ptr<TJVoiceBoxTable> voiceBox_;
    std::unique_ptr<TJCallPlannerTable> callPlanner_;
};

}  // namespace korvane
