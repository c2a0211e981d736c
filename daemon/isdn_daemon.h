// TISDNDaemon: the non-visual heart of the telephone. One instance (its descendant
// TISDNDmnKV20) lives from the program's start to its end. It owns the CAPI engine, the
// number lookup, the call log, the single-instance channel, the provider links, the
// mailslots, the remote control, the options record and the per-line data, starts them in
// traced stages, stops them in a fixed order, and tells every registered client window what
// changes (daemon_messages.h).
//
// Hooks this layer adds, in order: StartCapi, StopCapi, StartAudio, StopAudio, StartTsp,
// StopTsp, StartTspNt, StopTspNt, StartPlugins, StopPlugins, OpenDatabase, CloseDatabase,
// GetProductInfo, GetIpcName, GetTspClassNames, LoadSettings, SaveSettings,
// NotifyLineChanged, NotifyTspState, SetActiveState, NotifyProgress, Tick, Start, Stop,
// NotifyClients, Idle, IdleHook, CapiError, PluginError, TspTrace, TspNtTrace, DatabaseError,
// ServiceError, ReportError.
//
// The product operations are abstract: the most derived class calls InitProduct() at the
// end of its constructor (virtual calls reach it only from there), and calls Stop() first in
// its destructor, so that every layer's stop runs.
//
// Everything runs on the thread of the message loop given at construction.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "daemon/call_entry.h"
#include "daemon/capi_reconnect.h"
#include "daemon/client_window_registry.h"
#include "daemon/command_options.h"
#include "daemon/daemon_engine.h"
#include "daemon/daemon_messages.h"
#include "daemon/journal_line.h"
#include "daemon/line_data.h"
#include "daemon/parked_calls.h"
#include "daemon/professional_options.h"
#include "daemon/provider_call.h"
#include "daemon/settings_texts.h"
#include "foundation/component.h"
#include "foundation/records/table_file_appender.h"
#include "foundation/user_error.h"
#include "platform/base/clock.h"
#include "platform/msg/message_loop.h"
#include "platform/msg/target_list.h"

namespace korvane {

class TCallsInProgressFile;
class TEZRegistry;
class TIPC;
class TISDNDaemonRemoteControlAndTransmitter;
class TJISDNCallLogTable;
class TDbFileTelephony;
class TMailSlotReader;
class TMailSlotWriter;
class TTspClient;
class TUpdateThread;
class TJTable;
class ETableUnreadable;
class TKVSoundHandler;
class TJVoiceBoxData;
namespace platform {
class Registry;
}

// A start stage that failed; its text, made in the user's language, becomes part of the
// failure report.
class EDaemonStartError : public ELocalizedError {
  public:
    using ELocalizedError::ELocalizedError;
    std::string UserText(const ResModule&) const override { return what(); }
};

// A start stage that failed and has said why already: the start ends without a second text.
class EDaemonStartReported : public EDaemonStartError {
  public:
    using EDaemonStartError::EDaemonStartError;
};

struct TProductInfo {
    std::string Company;
    std::string Product;
    std::string Version;
    std::string Copyright;
    std::string RegistryRoot;
};

// Results of Start.
inline constexpr int kDaemonStarted = 0;
inline constexpr int kDaemonFailed = 1;
inline constexpr int kDaemonHandedOver = 2;

class TISDNDaemon : public TComponentEx, public ClientWindowRegistry, public TLineDataHost {
  public:
    static constexpr std::uint32_t kLineCount = 17;

    // What the daemon is built on: the main thread's loop, its clock, and the settings store
    // (null: the user's standard store). All must outlive the daemon.
    struct Environment {
        platform::MessageLoop* loop = nullptr;
        Clock* clock = nullptr;
        std::shared_ptr<platform::Registry> store;
    };

    TISDNDaemon(TComponent* owner, const Environment& environment);
    ~TISDNDaemon() override;

    // --- hooks of this layer ---
    virtual void StartCapi();
    virtual void StopCapi();
    virtual void StartAudio();
    virtual void StopAudio();
    virtual void StartTsp();
    virtual void StopTsp();
    virtual void StartTspNt();
    virtual void StopTspNt();
    virtual void StartPlugins();
    virtual void StopPlugins();
    virtual void OpenDatabase();
    virtual void CloseDatabase();
    virtual TProductInfo GetProductInfo() = 0;
    virtual std::string GetIpcName() = 0;
    virtual void GetTspClassNames(std::string& serverClass, std::string& clientClass) = 0;
    virtual void LoadSettings(TEZRegistry& store);
    virtual void SaveSettings(TEZRegistry& store);
    virtual void NotifyLineChanged(std::uint32_t line);
    virtual void NotifyTspState();
    virtual void SetActiveState(DaemonPhase phase, bool active);
    virtual void NotifyProgress(int percent);
    virtual void Tick(std::uint32_t uptime);
    // 0 started, 1 failed or not started, 2 handed over to a running instance.
    virtual int Start(bool force, int delayMs, const TDaemonCommandOptions* command);
    virtual void Stop();
    // Posts or sends to every client window; the result of the last send (0 when posting).
    virtual platform::LResult NotifyClients(bool post, std::uint32_t msg, platform::WParam wParam,
                                            platform::LParam lParam);
    virtual void Idle();
    // The connected calls' times at a whole second since a call connected: kept on disk,
    // then given to the windows. The helper window's timer is due at the earliest such
    // second of any call, so that each call's time steps once a second of its own and no
    // second is passed over, however late the idle step comes.
    void CallSecondsDue();
    virtual void IdleHook() {}
    virtual void CapiError(const std::string& text);
    virtual void PluginError(const std::string& text);
    virtual void TspTrace(const std::string& text);
    virtual void TspNtTrace(const std::string& text);
    // A failure of the provider link: the name of its result code, then `text` (the
    // operation that failed), through TspTrace.
    void TspError(std::int32_t code, const std::string& text);
    virtual void DatabaseError(const std::string& table, const std::string& text);
    virtual void ServiceError(const std::string& service, const std::string& text);
    virtual void ReportError(const std::string& service, const std::string& text);

    // --- overrides ---
    void DoError(TComponent* sender, std::int32_t code) override;
    void SetResModule(const ResModule& module) override;
    // The language of the daemon and its CAPI engine, which every program that runs the
    // daemon sets through here: `module` holds the texts of the string tables (null: the
    // program's own German ones), `english` switches the engine's info and cause texts and
    // the daemon's own to English. Every line's texts are made anew.
    void applyLanguage(const ResModule& module, bool english);
    // The daemon's own log lines go nowhere.
    void DoTrace(const std::string& text) override;

    // --- client windows ---
    // False when the handle is no target or is registered already. Otherwise the window is
    // brought up to date: every line's data, the active state, the sound line and the audio
    // devices.
    bool RegisterClientWindow(platform::TargetHandle window) override;
    void UnregisterClientWindow(platform::TargetHandle window) override;
    void NotifyLineData(std::uint32_t line, std::uint32_t kind) override;
    void NotifySoundLine();
    void NotifyAudioDevices();
    // Sent only while tracing is on.
    void NotifyTrace(const std::string& service, const std::string& text);
    // Whether a trace notice would reach a window now: the trace is on and a window is
    // registered. On the loop's thread only.
    bool TraceNoticesWanted() const;
    void NotifyError(const std::string& service, const std::string& text);

    // --- data and settings ---
    void LoadData();
    void SaveData();
    // Each saves one table file at once (a user's change in a window); a failure is
    // reported as SaveData's is.
    void SavePhoneBook();
    void SaveJournal();
    void StoreSettings();
    // Runs `write` on the settings store while the telephone runs, or as a window ends. A
    // store that cannot take it (read-only, full, out of descriptors) ends nothing: the
    // failure is reported in the user's language (from the stop on only the first, so that
    // the end says it once), SavedEverything() is false from then on, and false comes back.
    // What was switched stays switched in memory; the stop's save tries again. `on` is the
    // new state of a switch, for the message.
    bool WriteSettings(TSettingsWrite what, const std::function<void(TEZRegistry&)>& write,
                       bool on = false);
    // The first settings failure reported since the stop began ("" when none): the program's
    // last word about what it could not save.
    const std::string& SettingsFailureAtEnd() const { return settingsFailureAtEnd_; }
    // The user's recording switch (telephone window, command input): on at once for the
    // calls that connect from now on, and kept as the switch of the next start.
    void SwitchRecording(bool on);
    // Whether the last save wrote every table and the settings (a stop's save, or the
    // defaults saved over a damaged store), and no settings write failed since: false after
    // any failure, which was reported.
    bool SavedEverything() const { return !dataSaveFailed_ && !settingsSaveFailed_; }
    // Carries out a command record (a copy is taken).
    virtual void ExecuteCommand(const TDaemonCommandOptions& command);
    // The single-instance channel's data: a full hand-over record runs its command.
    void IpcData(const std::uint8_t* data, std::uint32_t size, std::int32_t& result);
    // Hangs up every line that is not idle.
    void HangUpAll();

    // --- provider links ---
    // A make-call request of the copy-data link: the digits of `text` are dialled on the
    // first free telephone line; result 1, or 12 when no line is free.
    void TspMakeCall(const std::string& text, std::int32_t& result);
    // A hang-up-all request: a command record with only switch H; result 1.
    void TspHangUpAll(std::int32_t& result);
    // A record of the provider's mailslot: 16-bit command, 16-bit parameter, then a text.
    void TspNtMessage(const std::uint8_t* data, std::uint32_t size);

    // Puts the calls that are up on disk for the case of a crash (durable: flushed to the
    // disk, at a line's event or a recording that starts; otherwise the seconds that passed).
    void KeepCallsInProgress(bool durable);
    // What the journal's text lines need from the lookup and the language.
    TJournalTextContext JournalTextContext() const;
    // The text of the reason a journal entry keeps, in the user's language: empty for an
    // ordinary end.
    std::string CallEndText(std::uint16_t reason) const;

    // A wave file a command asked to play on the line it dialled, once that call connects.
    struct PostDialFile {
        std::uint32_t Line = 0;
        bool Done = false;
        bool Armed = false;
        std::string FileName;
    };
    const PostDialFile& PendingPostDialFile() const { return postDialFile_; }
    // Called when a command changed the external device's volumes.
    std::function<void()> OnDeviceVolumesChanged;

    // --- state ---
    bool Active() const { return active_; }
    bool CapiStarted() const { return capiStarted_; }
    // The last start failed in its CAPI stage (no controller, no simulator reached): the one
    // failure that starting the simulator mends.
    bool CapiFailedAtStart() const { return capiFailedAtStart_; }
    // After a start that handed its command line over: the process of the running telephone
    // that took it (0 when the system did not say), so that a start with -X can wait for it.
    pid_t HandedOverTo() const { return handedOverTo_; }
    bool AudioStarted() const { return audioStarted_; }
    bool DatabaseOpen() const { return databaseOpen_; }
    bool TspStarted() const { return tspStarted_; }
    bool TspNtStarted() const { return tspNtStarted_; }
    bool PluginsStarted() const { return pluginsStarted_; }
    DaemonPhase Phase() const { return phase_; }
    std::uint32_t Uptime() const { return uptime_; }
    const std::string& ProfileName() const { return profileName_; }
    platform::TargetHandle HelperWindow() const;
    std::size_t ClientWindowCount() const { return clients_.size(); }
    const TProductInfo& Product() const { return product_; }

    TISDNDaemonProfessionalOptions& Options() { return options_; }
    TDaemonEngine& Engine() const { return *engine_; }
    // The calls parked in the network from this telephone.
    TParkedCalls& ParkedCalls() { return parkedCalls_; }
    // The voice-box profile that answers this call now; none in this layer.
    virtual const TJVoiceBoxData* VoiceBoxProfileFor(const TCapiLine& line);
    // The sound card's handler while audio is started, else null.
    TKVSoundHandler* SoundHandler() const { return sound_.get(); }
    TDbFileTelephony& Telephony() const { return *telephony_; }
    TJISDNCallLogTable& CallLog() const { return *callLog_; }
    TEZRegistry& SettingsStore() const { return *settings_; }
    TIPC& Ipc() const { return *ipc_; }
    TISDNDaemonRemoteControlAndTransmitter& RemoteControl() const { return *remote_; }
    TTspClient& TspClient() const { return *tspClient_; }
    // Null for lines without data.
    TDaemonLineData* LineData(std::uint32_t line) const;
    platform::MessageLoop& Loop() const { return loop_; }
    Clock& DaemonClock() const { return clock_; }

    // --- folders, files and CAPI parameters (the settings loader sets them) ---
    std::string ProgramDir;
    std::string MessageDir;
    std::string SoundDir;
    std::string DatabaseDir;
    std::string PhoneBookFile;
    std::string WorkgroupAddressFile;
    std::string OutlookBookFile;
    std::string JournalFile;
    std::uint16_t MaxCon = 1;
    std::uint16_t BlockLen = 1024;
    std::uint16_t MaxBlocks = 4;
    std::uint16_t FurtherCapiValue = 16;
    bool InternalDtmf = false;
    std::uint32_t DtmfToneDuration = 100;
    std::uint32_t DtmfGapDuration = 40;
    std::uint32_t Controller = 1;
    std::uint8_t CapiRegistrationOption = 0;
    bool TspOption = true;
    std::uint8_t DaemonFlag = 0;
    bool TspSetConnectedState = false;
    // The remote control's switches, applied when it is restarted at start.
    bool RemoteEnableServer = false;
    bool RemoteEnableBroadcast = false;

    // --- line data host ---
    TLineSnapshot LineSnapshot(std::uint32_t line) override;
    std::string NumberText(const TCapiPartyNumber& number) override;
    bool FindNameForNumber(const TCapiPartyNumber& number, bool incoming, bool quick,
                           std::string& extra, std::string& name) override;
    std::string FindMsnName(const TCapiPartyNumber& number) override;
    std::string DescribeNumber(const std::string& text, std::uint32_t flags) override;
    double ChargePerUnit() override;
    std::string CurrencyText() override;
    bool EnglishLanguage() override;
    Clock& LineClock() override { return clock_; }
    // Within a second's tick the one instant the tick began at, so that the calls kept on
    // disk and the windows are given the same call times.
    std::uint32_t CallTimeNow() override { return tickInstant_ ? *tickInstant_ : TickCount(); }

  protected:
    // Reads the product texts, the channel's name and the provider's window classes, and
    // points the settings store at the registry root. Called by the most derived class.
    void InitProduct();
    // Each layer's destructor: stops a daemon that is not stopped yet (Destroy runs Stop).
    void StopAtDestruction();
    // Loads a table file guarded on its own: a missing file leaves the table empty; a file
    // that cannot be read or is another table's (or no regular file at all) leaves it empty, is
    // set aside under the first free "<name>.bad", "<name>.bad.1", ... and reported; a damaged
    // file keeps its whole records and a copy of itself under such a name. A file that the
    // machine could not read (memory ran out, say) is no damaged one: it stays where it is,
    // the table starts empty and refuses every save over it for the rest of the run, and
    // the user is told why. False when the file could not be read.
    bool LoadTableFile(TJTable& table, const std::string& file, const std::string& service,
                       bool transient = false);
    // A symbolic link in place of a table file of the data folder: the link is set aside and
    // reported, and the table starts empty in a file of its own (never read or written through
    // the link). False.
    bool SetAsideLinkedTableFile(TJTable& table, const std::string& file,
                                 const std::string& service);
    // Saves a table file; a failure is reported through DatabaseError(service, text). True
    // when the file was written.
    bool SaveTableFile(const TJTable& table, const std::string& file, const std::string& service,
                       const std::string& text);
    // SaveTableFile with the save made by `save` (which throws when it fails).
    bool SaveTableFileBy(const TJTable& table, const std::string& service, const std::string& text,
                         const std::function<void()>& save);
    // Creates the folder when missing (mode 0700); true when it exists and can be written
    // afterwards.
    static bool EnsureWritableFolder(const std::string& folder);
    // Takes other users' rights away from the program's own data and settings folders (a
    // folder an older version made readable by all), saying so in the trace; a data folder
    // that the settings chose elsewhere is left as it is (it may be shared on purpose).
    void KeepOwnFoldersPrivate();
    // Looks at the settings store before it is read: a damaged store is reported and set
    // aside, so that the defaults can be saved in its place (true then); a store that cannot
    // be read is reported.
    bool CheckSettingsStore();
    // StoreSettings, reporting a failure as WriteSettings does: true when saved.
    bool SaveSettingsNow(TSettingsWrite what);
    std::uint32_t TickCount() const { return static_cast<std::uint32_t>(clock_.nowMs()); }

    // The two-way provider's call: its request is complete, and its states follow its line
    // from the next idle step on.
    void TspMakeCallComplete();
    // Hands the provider's call's states to the link (idle step).
    void ReportProviderCall();

    // The engine's line events (call set-up, connection, end) on telephone lines: caller
    // names, the rules for incoming calls, the command's file once connected, and the
    // journal at the end of a call.
    void CapiSyncStateChange(TCapiLine& line, std::uint8_t event);
    // The rules applied to an incoming call that the accept rules take: this layer the INI
    // auto-answer; a layer with the deflection table deflects first.
    virtual void IncomingCallRules(TCapiLine& line);
    // Writes the journal entry and the journal line of a call that has ended; the entry is
    // in "journal.dat" when this returns.
    void JournalCall(const TCapiLine& line, TDaemonLineData& data);
    // How the seconds of a call entry are counted: whole seconds that passed (the journal's
    // way), or to the nearest second (what is kept on disk for a crash, so that the time a
    // next start journals is at most half a second over and never a second short).
    enum class TCallSeconds { Passed, Nearest };
    // The call's journal entry as it would be if the call ended now; none for a call that is
    // not journaled (the journal switched off, a caller the accept rules refuse, a dialled
    // call without a number).
    std::optional<TCallEntry> CallEntryFor(const TCapiLine& line, const TDaemonLineData& data,
                                           TCallSeconds seconds = TCallSeconds::Passed);
    // Puts the entry into the journal and its line into "kv_journal.txt": its id.
    std::int32_t JournalEntry(const TCallEntry& entry);
    // Journals the calls that telephones killed during them left on disk, marked as such;
    // a call the journal holds already (a start killed before it removed their file) is not
    // journaled again. Files that cannot be read are reported.
    void JournalCallsLeftBehind();
    bool JournalHoldsCallLeftBehind(const TCallEntry& call) const;
    // Journals a call the network offered while no line was free to take it, as a call not
    // taken (unless the journal is off or the accept rules refuse the caller).
    void JournalCallNotTaken(const TCapiPartyNumber& called, const TCapiPartyNumber& calling);
    // Mends the header of a recording a killed telephone was writing (see recording_repair.h);
    // what cannot be mended is reported.
    void MendRecordingLeftBehind(const std::string& path);

  private:
    // The line's state to the line-state monitors, while the remote control broadcasts.
    void SendLineState(const TDaemonLineData& data);
    void StartSoundHandler();
    // Opens the sound handler's mixer when the machine has one.
    void StartMixer();
    // Dials a provider's number by the provider's dialling setting; false when refused.
    bool DialForProvider(std::uint32_t& line, const std::string& number);
    // Call forwarding of a command record (switches CFA and CFD): the request goes to the
    // network from the first free controller line.
    void ExecuteCallForwarding(const TDaemonCommandOptions& command, bool engineReady);
    // The network's answers to forwarding requests go to the windows with their result
    // record.
    void BindForwardingResults();
    void RemoteControlTrace(const std::string& text);
    // Says, in the user's language, when the remote control could not open its listen port.
    void ReportRemoteListenFailure();
    void WriteError(const std::string& line, const std::string& service, const std::string& text,
                    bool asTrace);
    void CapiCharging(TCapiLine& line);
    void RunStages(int delayMs, int& result);
    // The link to CAPI (daemon/daemon_capi_link.cpp). The engine lost its connection to the
    // CAPI server: the calls are ended (and journaled) already; say so once and try to
    // register again.
    void CapiConnectionLost(std::uint32_t callsEnded);
    // One attempt to register while the telephone runs without CAPI; true when registered
    // (or when there is nothing more to try).
    bool RegisterCapiAgain();
    // The engine is registered: the line data, the controller and the audio lines follow it.
    void CapiRegistered();
    // The start could not register: a lock the library cannot be loaded past ends the start
    // (it throws); otherwise the telephone says once what is wrong and goes on without CAPI,
    // trying again until it can register.
    void CapiNotReachedAtStart();
    // Says that the engine gave back a lock of the CAPI library that a program which ended
    // had left taken, when it did.
    void ReportGivenBackLocks();
    // Gives the call lines their audio slots and the sound handler its lines (made at the
    // first time).
    void ConnectAudioToLines();
    void CreateHelperWindow();
    void DestroyHelperWindow();
    platform::LResult HelperProcedure(const platform::Message& message);
    // Sets the helper window's timer for the next whole second of the connected calls (or
    // kills it when no call is connected).
    void ArmCallSecondTimer();
    // The calls' times of this instant, kept on disk and then given to the windows (with the
    // timed texts' expiry too where `timedTexts`).
    void KeepAndShowCallTimes(bool timedTexts);
    void StopUpdateThread();
    // Puts a new journal entry into the journal's file at once (appended; see
    // TTableFileAppender). A failure is reported; the entry stays for the save at the end.
    void SaveJournalEntry(const TJRecord& entry);
    bool Unsaveable(const TJTable& table) const;
    // The text `textId` (data_texts.h) saying in the user's language that `source` could not
    // be read, and why.
    std::string UnreadText(std::uint32_t textId, const std::string& source,
                           const ETableUnreadable& error) const;
    // A table file whose records the machine could not read: reported, and never saved over
    // in this run.
    void KeepUnreadTable(const TJTable& table, const std::string& source,
                         const std::string& service, const ETableUnreadable& error);
    // Says once for each unread table that what changed in it is not saved.
    void SayUnreadNotSaved(const TJTable& table, const std::string& service);

    platform::MessageLoop& loop_;
    Clock& clock_;
    TProductInfo product_;
    std::string ipcName_;
    std::string tspServerClass_;
    std::string tspClientClass_;

    platform::TargetList clients_;
    std::unique_ptr<platform::MessageTarget> helper_;
    std::shared_ptr<TUpdateThread> updateThread_;
    // The clock's 64-bit milliseconds at the start: the uptime never wraps with the 32-bit
    // tick count.
    Millis startMs_ = 0;
    std::uint32_t lastTick_ = 0;
    std::optional<std::uint32_t> tickInstant_;    // set while a tick runs
    std::optional<std::uint32_t> callSecondDue_;  // the tick count the call-second timer is for
    std::uint32_t uptime_ = 0;
    DaemonPhase phase_ = DaemonPhase::StopEnded;
    bool active_ = false;
    bool audioStarted_ = false;
    bool capiStarted_ = false;
    bool capiFailedAtStart_ = false;
    pid_t handedOverTo_ = 0;
    bool databaseOpen_ = false;
    bool tspStarted_ = false;
    bool tspNtStarted_ = false;
    bool pluginsStarted_ = false;
    bool dataFolderWritable_ = true;
    bool dataSaveFailed_ = false;
    bool settingsSaveFailed_ = false;
    std::string settingsFailureAtEnd_;
    // Tables whose file could not be read nor set aside: never saved over.
    std::vector<const TJTable*> unsaveableTables_;
    // Tables whose stored records the machine could not read at the start (memory, no
    // descriptor, a read error): their stores are left as they are and never saved over.
    struct TUnreadTable {
        const TJTable* table = nullptr;
        std::string source;
        bool refusalSaid = false;
    };
    std::vector<TUnreadTable> unreadTables_;
    // The journal's file between whole saves: each call's entry is appended when it ends.
    TTableFileAppender journalFile_;
    // The calls that are up, on disk while the tables are open; the last failure to keep them
    // there, said once.
    std::unique_ptr<TCallsInProgressFile> callsInProgress_;
    // The helper window's timer that renews the calls on disk while calls are up (beside the
    // timer of the connected calls' seconds, 1), and how often: with the times rounded to the
    // nearest second, a kill loses at most 0.7 s of a call.
    static constexpr platform::WParam kKeepCallsTimer = 2;
    static constexpr Millis kKeepCallsEveryMs = 200;
    bool keepCallsTimerOn_ = false;
    TParkedCalls parkedCalls_;
    std::string callsInProgressFailure_;
    std::string profileName_;
    std::uint32_t soundActiveLine_ = 0;
    // The sound devices' failures said during the current call's sound (kind and code): a
    // device that keeps failing the same way is said once, until the sound card closes.
    std::vector<std::pair<int, std::int32_t>> saidAudioFailures_;

    TISDNDaemonProfessionalOptions options_;
    std::unique_ptr<TDbFileTelephony> telephony_;
    std::unique_ptr<TJISDNCallLogTable> callLog_;
    std::unique_ptr<TISDNDaemonRemoteControlAndTransmitter> remote_;
    std::unique_ptr<TIPC> ipc_;
    std::unique_ptr<TEZRegistry> settings_;
    std::unique_ptr<TTspClient> tspClient_;
    std::uint32_t tspLine_ = 0;
    TProviderCall providerCall_;
    PostDialFile postDialFile_;
    std::unique_ptr<TKVSoundHandler> sound_;
    std::unique_ptr<TMailSlotWriter> mailslotWriter_;
    std::unique_ptr<TMailSlotReader> mailslotReader_;
    std::unique_ptr<TDaemonEngine> engine_;
    std::array<std::unique_ptr<TDaemonLineData>, kLineCount + 1> lineData_;
    // While set, the engine's failures to register are not reported: the attempts to
    // register again say what is wrong once, not at every attempt.
    bool quietCapiErrors_ = false;
    // The engine has been registered since the daemon was made (a later registration is a
    // return of the CAPI, not its first arrival).
    bool capiRegisteredOnce_ = false;
    std::unique_ptr<TCapiReconnect> reconnect_;
};

// The one daemon of the process, or null.
TISDNDaemon* Daemon();

}  // namespace korvane
