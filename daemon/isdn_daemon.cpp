/*
 * Runs the telephone daemon from construction to destruction. The constructor builds the services
 * and ties their events to this object; Start loads the settings, claims the IPC channel and runs
 * the start stages, and Stop takes the services down again. Events of the engine, the provider,
 * the sound and the remote control come in as callbacks and go out as messages to the registered
 * client windows. While the daemon runs, Idle steps drive the ticks, the call times and the
 * provider reports. InitProduct has to come before Start, which uses the registry root and the IPC
 * name it sets.
 */
#include "daemon/isdn_daemon.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <new>
#include <system_error>

#include "audio/device/advanced_wave_devices.h"
#include "audio/wave_format.h"
#include "capi/capi_instance.h"
#include "capi/core.h"
#include "capi/info_texts.h"
#include "daemon/calls_in_progress.h"
#include "daemon/daemon_texts.h"
#include "daemon/data_texts.h"
#include "daemon/links/ipc.h"
#include "daemon/links/mailslot.h"
#include "daemon/links/remote_transmitter.h"
#include "daemon/links/tsp_client.h"
#include "daemon/lookup/db_file_telephony.h"
#include "daemon/sound_handler.h"
#include "foundation/ez_registry.h"
#include "foundation/folders.h"
#include "foundation/format.h"
#include "foundation/records/call_log_records.h"
#include "foundation/records/record_stream.h"
#include "foundation/trace.h"
#include "foundation/update_thread.h"
#include "foundation/user_error.h"
#include "platform/base/atomic_file.h"
#include "platform/base/bytes.h"
#include "platform/base/private_folder.h"
#include "platform/base/regular_file.h"
#include "platform/base/set_aside.h"
#include "platform/base/system_failure.h"
#include "platform/base/thread_start.h"
#include "platform/ini/ini_file.h"
#include "platform/registry/result_codes.h"
#include "platform/sound/sound_system.h"

namespace korvane {

namespace {

// What Daemon() hands out. The constructor sets it before it builds the services, so that they can
// already find the daemon; the destructor clears it only while it still names the object that
// ends, so that a newer instance stays known.
TISDNDaemon* g_daemon = nullptr;

constexpr const char* kMonitorMailslot = "Korvane\\Monitor1";
constexpr const char* kProviderMailslot = "Korvane\\TspMailslot_144";
constexpr Millis kProviderMailslotInterval = 250;
// The first four bytes of a hand-over record. IpcData drops data that begins with another value.
constexpr std::uint32_t kHandOverKind = 1;

// The name has to be relative: with std::filesystem an absolute one would replace the folder. "/a"
// and "b" give "/a/b", and "/a/" gives the same.
std::string joinPath(const std::string& folder, const std::string& name) {
    return (std::filesystem::path(folder) / name).string();
}

}  // namespace

TISDNDaemon* Daemon() {
    return g_daemon;
}

// The loop and the clock are dereferenced at once, so neither pointer may be null. The handlers
// set here capture this, so the services must not outlive the daemon; the destructor resets them
// one by one. Starting them is left to Start.
TISDNDaemon::TISDNDaemon(TComponent* owner, const Environment& environment)
    : TComponentEx(owner), loop_(*environment.loop), clock_(*environment.clock) {
    g_daemon = this;
    telephony_ = std::make_unique<TDbFileTelephony>(this);
    callLog_ = std::make_unique<TJISDNCallLogTable>(this);
    remote_ = std::make_unique<TISDNDaemonRemoteControlAndTransmitter>(loop_, clock_);
    remote_->OnLog = [this](const std::string& text) { RemoteControlTrace(text); };
    remote_->OnCommand = [this](const TDaemonCommandOptions& command) { ExecuteCommand(command); };
    remote_->IsDaemonActive = [this] { return active_; };
    ipc_ = std::make_unique<TIPC>(this, loop_, clock_);
    ipc_->OnIPCData = [this](const std::uint8_t* data, std::uint32_t size, std::int32_t& result) {
        IpcData(data, size, result);
    };
    settings_ = std::make_unique<TEZRegistry>(this, environment.store);
    tspClient_ = std::make_unique<TTspClient>(this, loop_);
    tspClient_->OnConnectChange = [this](bool, bool) { NotifyTspState(); };
    // The provider gets its answer at once. The states of the call follow from an idle step, where
    // ReportProviderCall takes them out of providerCall_.
    tspClient_->OnMakeCallComplete = [this](const std::string&, std::int32_t& result) {
        TspMakeCallComplete();
        result = 1;
    };
    // tspLine_ is cleared before NotifyTspState, which reads it to tell the windows whether a
    // provider call stands; the other way round they would hear of the old call.
    tspClient_->OnDropCall = [this](const std::string&, std::int32_t& result) {
        tspLine_ = 0;
        providerCall_.Forget();
        NotifyTspState();
        result = 1;
    };
    tspClient_->OnMakeCall = [this](const std::string& text, std::int32_t& result) {
        TspMakeCall(text, result);
    };
    // A copy of the handler assigned above, so it has to stand after that assignment. A later
    // change of OnMakeCall would not reach it.
    tspClient_->OnMakeCallSpecial = tspClient_->OnMakeCall;
    tspClient_->OnDropCallSpecial = [this](const std::string&, std::int32_t& result) {
        TspHangUpAll(result);
    };
    tspClient_->OnError = [this](const std::string& operation, std::int32_t code) {
        TspError(code, operation);
    };
    mailslotWriter_ = std::make_unique<TMailSlotWriter>(this);
    mailslotWriter_->SetMailSlotId(kMonitorMailslot);
    mailslotReader_ = std::make_unique<TMailSlotReader>(this, loop_, clock_);
    mailslotReader_->ConnectMode = 1;
    mailslotReader_->SetInterval(kProviderMailslotInterval);
    mailslotReader_->SetMailSlotId(kProviderMailslot);
    mailslotReader_->OnLog = [this](const std::string& text) { TspNtTrace(text); };
    mailslotReader_->OnMailSlotMessage = [this](const std::uint8_t* data, std::uint32_t size) {
        TspNtMessage(data, size);
    };
    engine_ = std::make_unique<TCapiInstance<TDaemonEngine>>(this, clock_);
    engine_->OnError = [this](TComponent* sender, std::int32_t code) { DoError(sender, code); };
    engine_->OnSyncStateChange = [this](TCapiLine& line, std::uint8_t state) {
        CapiSyncStateChange(line, state);
    };
    engine_->OnCharging = [this](TCapiLine& line, std::uint8_t, std::uint32_t) {
        CapiCharging(line);
    };
    engine_->OnCallWithoutLine = [this](const TCapiPartyNumber& called,
                                        const TCapiPartyNumber& calling) {
        JournalCallNotTaken(called, calling);
    };
    engine_->OnConnectionLost = [this](const std::string&, std::uint32_t callsEnded) {
        CapiConnectionLost(callsEnded);
    };
    reconnect_ = std::make_unique<TCapiReconnect>(loop_, [this] { return RegisterCapiAgain(); });
    BindForwardingResults();
}

// Fixes the names that the later steps build on: the registry root for the settings, and the IPC
// name and provider class names that LoadData hands to their services. Without a root from the
// product, one is put together: company "A", product "B" and version "1" give "Software\A\B\1".
void TISDNDaemon::InitProduct() {
    product_ = GetProductInfo();
    if (product_.RegistryRoot.empty()) {
        product_.RegistryRoot = formatText("Software\\%s\\%s\\%s", product_.Company.c_str(),
                                           product_.Product.c_str(), product_.Version.c_str());
    }
    ipcName_ = GetIpcName();
    GetTspClassNames(tspServerClass_, tspClientClass_);
    settings_->SetRootKey(1);
    settings_->SetKey(product_.RegistryRoot);
    settings_->SetSubKey("");
}

// The phase is asked besides active_ because a start can end without an active daemon: after a
// hand-over the phase is StartEnded, and Stop still has to run. It writes no settings then, since
// it does so only for a daemon that was active.
void TISDNDaemon::StopAtDestruction() {
    if (active_ || phase_ != DaemonPhase::StopEnded) {
        Stop();
    }
}

TISDNDaemon::~TISDNDaemon() {
    StopAtDestruction();
    Destroying();
    callLog_.reset();
    settings_.reset();
    tspClient_.reset();
    mailslotWriter_.reset();
    mailslotReader_.reset();
    // The sound handler was built on a reference to the engine, so it has to go before the engine
    // does.
    sound_.reset();
    engine_.reset();
    if (ipc_) {
        // The handler is taken off first, so that nothing arriving while the channel goes down
        // runs a command on a daemon that is half gone.
        ipc_->OnIPCData = nullptr;
    }
    ipc_.reset();
    remote_.reset();
    telephony_.reset();
    if (g_daemon == this) {
        g_daemon = nullptr;
    }
}

// --- errors and traces ------------------------------------------------------------------------

void TISDNDaemon::DoError(TComponent* sender, std::int32_t code) {
    // StartCapi sets quietCapiErrors_ around the registration: the engine's single errors are
    // dropped meanwhile, and CapiNotReachedAtStart speaks for them afterwards.
    if (sender == engine_.get() && quietCapiErrors_) {
        return;
    }
    if (sender == engine_.get()) {
        std::string text;
        engine_->GetErrorText(code, text);
        if (code == kCapiStatusRecorderFailed) {
            DebugWrite("[CAPI] " + text);  // the recording's failure was said as it happened
            return;
        }
        CapiError(text);
    } else if (sound_ && sender == &sound_->Wave()) {
        ServiceError("WAVE", std::to_string(code));
    } else if (auto* device = dynamic_cast<TAdvancedAudio*>(sender)) {
        // The trace gets the failure each time, the user once for a pair of device kind and code.
        // Two reports of kind 1 with code 5 give two trace notices and one error; code 6 from the
        // same device is a new pair. NotifySoundLine empties the list when the card is closed.
        NotifyTrace("AUDIO", formatText("%s: %s", KindName(device->DeviceKind()).c_str(),
                                        device->ErrorText(code).c_str()));
        const std::pair<int, std::int32_t> failure{device->DeviceKind(), code};
        if (std::find(saidAudioFailures_.begin(), saidAudioFailures_.end(), failure) !=
            saidAudioFailures_.end()) {
            return;  // said already during this call's sound
        }
        saidAudioFailures_.push_back(failure);
        ServiceError("AUDIO", DeviceErrorUserText(GetResModule(), device->DeviceKind(), code));
    } else {
        // Senders of other types end here, named by their class. A null sender does too, since
        // dynamic_cast gives null for it, and it is shown as "Kernel".
        ServiceError(sender != nullptr ? sender->ClassName() : std::string("Kernel"),
                     std::to_string(code));
    }
}

// Lines without data are passed over, so the module may also be set before StartCapi has made them
// or after StopCapi has dropped them. The texts are rebuilt before NotifyAllChanged, so that a
// window which reads the line on that notice finds the new language.
void TISDNDaemon::SetResModule(const ResModule& module) {
    TComponentEx::SetResModule(module);
    for (std::uint32_t line = 1; line <= kLineCount; ++line) {
        if (TDaemonLineData* data = lineData_[line].get()) {
            data->UpdateText();
            data->UpdateTimeTexts();
            data->UpdateTimedText(true);
            data->UpdateChargeText();
            data->NotifyAllChanged(true);
        }
    }
}

void TISDNDaemon::applyLanguage(const ResModule& module, bool english) {
    // The daemon and the engine keep a flag each, and LineSnapshot mixes texts of both: the state
    // text comes from the engine, the end text follows the daemon's flag. Changed singly, one line
    // would show two languages.
    SetEnglishTexts(english);
    engine_->SetEnglishTexts(english);
    // Last: the module renders every line's texts, which take the flags set above.
    SetResModule(module);
}

// Text handed in here is dropped. What the windows are to see goes through NotifyTrace or
// NotifyError.
void TISDNDaemon::DoTrace(const std::string&) {}

void TISDNDaemon::WriteError(const std::string& line, const std::string& service,
                             const std::string& text, bool asTrace) {
    // The line with its prefix goes to the log options in both cases, whether or not a window is
    // registered. The windows get the bare text, because the service travels beside it:
    // TspTrace("x") gives "[TSP] x" here and the pair "TSP", "x" there. As a trace it reaches them
    // only while debugging is on.
    options_.WriteErrorLine(line, NowDateTime());
    if (asTrace) {
        NotifyTrace(service, text);
    } else {
        NotifyError(service, text);
    }
}

void TISDNDaemon::CapiError(const std::string& text) {
    WriteError("[CAPI] " + text, "CAPI", text, false);
}
void TISDNDaemon::PluginError(const std::string& text) {
    WriteError("[Plug-In] " + text, "Plug-In", text, false);
}
void TISDNDaemon::TspTrace(const std::string& text) {
    WriteError("[TSP] " + text, "TSP", text, true);
}
void TISDNDaemon::TspNtTrace(const std::string& text) {
    WriteError("[TSPforNT] " + text, "TSPforNT", text, true);
}
void TISDNDaemon::TspError(std::int32_t code, const std::string& text) {
    // A code without a name (13..19, 23 and above) is named by its number.
    const std::string name = TspResultName(code);
    // The temporary string of to_string lives until the whole expression ends, so its c_str()
    // holds during formatText. Code 13 with the operation "Start" gives "13: Start".
    TspTrace(formatText("%s: %s", name.empty() ? std::to_string(code).c_str() : name.c_str(),
                        text.c_str()));
}
void TISDNDaemon::RemoteControlTrace(const std::string& text) {
    WriteError("[RemoteControl] " + text, "RemoteControl", text, true);
}
// Asked right after the remote control was restarted. A port that cannot be listened on is
// reported as an error, and the start goes on without it.
void TISDNDaemon::ReportRemoteListenFailure() {
    if (const auto failure = remote_->ListenFailure()) {
        const bool english = EnglishLanguage();
        ServiceError(RemoteControlCaption(english), RemotePortFailureText(english, *failure));
    }
}
void TISDNDaemon::DatabaseError(const std::string& table, const std::string& text) {
    WriteError("[DB:" + table + "] " + text, table, text, false);
}
void TISDNDaemon::ServiceError(const std::string& service, const std::string& text) {
    WriteError("[" + service + "] " + text, service, text, false);
}
void TISDNDaemon::ReportError(const std::string& service, const std::string& text) {
    ServiceError(service, text);
}

// --- client windows and messages ---------------------------------------------------------------

bool TISDNDaemon::RegisterClientWindow(platform::TargetHandle window) {
    // False for a handle that is no message target and for one the client list does not take in.
    // In both cases nothing is sent, and the caller has no registration to undo.
    if (!platform::isTarget(window) || !clients_.add(window)) {
        return false;
    }
    for (std::uint32_t line = 1; line <= kLineCount; ++line) {
        if (TDaemonLineData* data = lineData_[line].get()) {
            data->NotifyAllChanged(true);
        }
    }
    // From the line data above to the audio devices below, the present state is told again so that
    // the new window need not ask for it. The notices go to the whole client list, so windows
    // registered earlier receive them once more and must bear repeats.
    SetActiveState(phase_, active_);
    NotifySoundLine();
    NotifyAudioDevices();
    if (sound_) {
        sound_->Mixer().ConnectControls();
    }
    return true;
}

void TISDNDaemon::UnregisterClientWindow(platform::TargetHandle window) {
    clients_.remove(window);
}

// Reaches the client windows in the order of the list. For a send the result is that of the last
// window that could be reached, or 0 if there was none; a post has no answer and gives 0.
platform::LResult TISDNDaemon::NotifyClients(bool post, std::uint32_t msg, platform::WParam wParam,
                                             platform::LParam lParam) {
    platform::LResult result = 0;
    // A window may register or unregister windows while it handles the message.
    const std::vector<platform::TargetHandle> targets = clients_.targets();
    for (platform::TargetHandle target : targets) {
        // The loop runs over a copy. A window that an earlier receiver unregistered is skipped
        // here; one that was added meanwhile is missing from the copy and had the state told to it
        // when it registered.
        if (!clients_.contains(target)) {
            continue;
        }
        if (post) {
            // A window that no longer takes a post is dropped from the list, so that the coming
            // ticks do not try it again.
            if (!platform::postMessage(target, msg, wParam, lParam)) {
                clients_.remove(target);
            }
        } else if (const platform::SendResult sent = clients_.send(target, msg, wParam, lParam)) {
            result = sent.result;
        }
    }
    return post ? 0 : result;
}

void TISDNDaemon::NotifyLineChanged(std::uint32_t line) {
    NotifyClients(false, WM_DAEMON_LINECHANGED, line, 0);
}

void TISDNDaemon::NotifyTspState() {
    NotifyClients(false, WM_DAEMON_TSPSTATE, tspClient_->IsConnected() ? 1 : 0,
                  tspLine_ != 0 ? 1 : 0);
}

// Leaves active_ alone: the caller passes the value the windows are to see. phase_ is more than a
// display, since StopAtDestruction decides by it and WriteSettings tells failures at the end from
// the others with it.
void TISDNDaemon::SetActiveState(DaemonPhase phase, bool active) {
    phase_ = phase;
    NotifyClients(true, WM_DAEMON_ACTIVESTATE, active ? 1 : 0,
                  static_cast<platform::LParam>(phase));
}

void TISDNDaemon::NotifyProgress(int percent) {
    NotifyClients(false, WM_DAEMON_PROGRESS, static_cast<platform::WParam>(percent), 0);
}

void TISDNDaemon::NotifyLineData(std::uint32_t line, std::uint32_t kind) {
    NotifyClients(false, WM_DAEMON_LINEDATA, line, kind);
}

void TISDNDaemon::NotifySoundLine() {
    // lParam: the sound card is open (live voice or a tone), which the windows' audio
    // reset item needs.
    const bool cardOpen = sound_ != nullptr && sound_->CardOpen();
    if (!cardOpen) {
        saidAudioFailures_.clear();  // the next call's sound says its failures anew
    }
    NotifyClients(true, WM_DAEMON_SOUNDLINE, soundActiveLine_, cardOpen ? 1 : 0);
}

void TISDNDaemon::NotifyAudioDevices() {
    NotifyClients(true, WM_DAEMON_AUDIODEVICES, 0, 0);
}

void TISDNDaemon::NotifyTrace(const std::string& service, const std::string& text) {
    if (!DebugEnabled()) {
        return;
    }
    NotifyClients(false, WM_DAEMON_TRACE, reinterpret_cast<platform::WParam>(service.c_str()),
                  reinterpret_cast<platform::LParam>(text.c_str()));
}

// Both conditions a trace notice needs in order to arrive. TDaemonCapi asks this on the loop's
// thread before the engine builds a line, so it has to agree with the check in NotifyTrace.
bool TISDNDaemon::TraceNoticesWanted() const {
    return clients_.size() != 0 && DebugEnabled();
}

void TISDNDaemon::NotifyError(const std::string& service, const std::string& text) {
    NotifyClients(false, WM_DAEMON_ERROR, reinterpret_cast<platform::WParam>(service.c_str()),
                  reinterpret_cast<platform::LParam>(text.c_str()));
}

// --- start ------------------------------------------------------------------------------------

int TISDNDaemon::Start(bool force, int delayMs, const TDaemonCommandOptions* command) {
    int result = kDaemonFailed;
    // Results of an earlier start are cleared, so that the caller does not read an old failure or
    // an old process id after this one.
    capiFailedAtStart_ = false;
    handedOverTo_ = 0;
    DebugWrite("D:Beg");
    SetActiveState(DaemonPhase::StartBegins, active_);
    NotifyProgress(0);
    if (!active_) {
        // The defaults and the registry key have to stand before LoadData, which reads the
        // settings over them.
        options_.SetDefaults();
        settings_->SetKey(product_.RegistryRoot);
        settings_->SetSubKey("");
        DebugWrite("D:RegB");
        NotifyProgress(10);
        LoadData();
        DebugWrite("D:RegE");
        // After the load, which clears the profile name, so that the start's profile holds.
        if (command != nullptr && !command->Profile.empty()) {
            profileName_ = command->Profile;
        }
        DebugWrite("D:Ipc");
        NotifyProgress(20);
        bool proceed = false;
        // Being connected is not enough to go on. With a user count of 1 this instance is alone
        // and starts; with 2 and no force, the command is sent to the instance that runs already,
        // and this one ends as handed over, with that process in handedOverTo_. If the send fails,
        // the running instance is reported as silent and the result stays kDaemonFailed. force
        // starts beside others.
        if (ipc_->Connect()) {
            if (force || ipc_->GetUserCount() == 1) {
                proceed = true;
            } else {
                const auto record = encodeHandOver(command);
                std::int32_t answer = 0;
                if (ipc_->Send(record.data(), static_cast<std::uint32_t>(record.size()), answer)) {
                    result = kDaemonHandedOver;
                    handedOverTo_ = ipc_->FirstPartyProcess();
                } else {
                    ReportError("IPC", ResText(MSG_RUNNING_INSTANCE_SILENT));
                }
                // This instance ends; the channel is free for the next start at once.
                ipc_->Disconnect();
            }
        } else if (!ipc_->LastConnectError().empty()) {
            // Not busy: its folder cannot be used (another user's, say); the text says why.
            NotifyTrace("IPC", ipc_->LastConnectError());
            // The causes are asked from the particular to the general: a folder of another user, a
            // thread that did not start, then any other system failure. Turned round, the last
            // text would cover the first two.
            if (const auto& folder = ipc_->LastConnectFolderProblem();
                folder && folder->otherOwner) {
                // Whose it is and what to do, not that the channel is busy.
                ReportError(
                    "IPC",
                    ResText3(MSG_RUNTIME_FOLDER_OF_OTHER_USER, PathForText(folder->folder.string()),
                             std::to_string(*folder->otherOwner), std::to_string(::geteuid())));
            } else if (ipc_->LastConnectStartedNoThread()) {
                // The exception is built but not thrown: UserErrorText takes an exception object
                // and puts its cause into the user's words.
                ReportError("IPC",
                            ResText2(MSG_CHANNEL_NOT_OPENED, ipcName_,
                                     UserErrorText(GetResModule(), platform::EThreadStartFailure(
                                                                       ipc_->LastConnectErrno(),
                                                                       std::generic_category(),
                                                                       ipc_->LastConnectError()))));
            } else {
                ReportError("IPC",
                            ResText2(MSG_CHANNEL_NOT_OPENED, ipcName_,
                                     UserErrorText(GetResModule(), platform::ESystemFailure(
                                                                       ipc_->LastConnectError(),
                                                                       ipc_->LastConnectErrno()))));
            }
        } else {
            // Connect failed and left no error text: the channel is taken.
            ReportError("IPC", ResText1(MSG_CHANNEL_BUSY, ipcName_));
        }
        DebugWrite("D:St");
        if (proceed) {
            RunStages(delayMs, result);
        }
    }
    // Sent after a failed start as well, with active_ false. Stop has run through its own phases
    // by then, so phase_ ends at StartEnded and the destructor stops once more.
    SetActiveState(DaemonPhase::StartEnded, active_);
    // The command waits until the services are up. After a hand-over it is not run here, because
    // it went to the other instance.
    if (active_ && command != nullptr) {
        ExecuteCommand(*command);
    }
    NotifyProgress(99);
    DebugWrite("D:End");
    return result;
}

// Brings the services up in a fixed order and sets result to kDaemonStarted as the last step. An
// exception from a stage ends the start: Stop takes down what stands, and the result is
// kDaemonFailed.
void TISDNDaemon::RunStages(int delayMs, int& result) {
    bool capiStage = false;
    try {
        // The delay keeps handling messages, in slices of at most 100 ms. The clock is read again
        // after each slice, because a wait may return early: a delay of 250 gives waits of 100,
        // 100 and 50 if none does.
        if (delayMs > 0) {
            const Millis end = clock_.nowMs() + static_cast<Millis>(delayMs);
            for (Millis now = clock_.nowMs(); now < end; now = clock_.nowMs()) {
                loop_.waitAndProcess(std::min<Millis>(100, end - now));
            }
        }
        DebugWrite("D:STA");
        NotifyProgress(30);
        StartTsp();
        DebugWrite("D:STSPNT");
        NotifyProgress(40);
        StartTspNt();
        DebugWrite("D:SREMOTE");
        remote_->Restart(RemoteEnableServer, RemoteEnableBroadcast, false);
        ReportRemoteListenFailure();
        DebugWrite("D:SDB");
        NotifyProgress(50);
        // Before the engine: SaveJournalEntry drops entries while the database is closed, so a
        // call that came in earlier would be missing from the journal.
        OpenDatabase();
        DebugWrite("D:SCA");
        NotifyProgress(60);
        // Tells the handler below where the exception came from. If StartCapi throws, the reset
        // after it is skipped, and the true value is copied to capiFailedAtStart_.
        capiStage = true;
        StartCapi();
        capiStage = false;
        DebugWrite("D:SAU");
        NotifyProgress(70);
        // After StartCapi, because the sound is joined to the engine's lines here, and only if
        // capiStarted_ is set.
        StartAudio();
        DebugWrite("D:SPLUG");
        StartPlugins();
        DebugWrite("D:STH");
        // These have to stand before the update thread exists: Idle measures the tick and the
        // uptime from them, and old values would give a wrong first second.
        startMs_ = clock_.nowMs();
        lastTick_ = TickCount();
        uptime_ = 0;
        updateThread_ = TWin32Thread::Create<TUpdateThread>(
            false, [this] { Idle(); }, loop_, clock_);
        CreateHelperWindow();
        active_ = true;
        result = kDaemonStarted;
    } catch (const EDaemonStartReported&) {
        // Ends the start without a report, unlike the branch below. Both run Stop.
        DebugWrite("D:EX!");
        Stop();
        result = kDaemonFailed;
    } catch (const std::exception& error) {
        capiFailedAtStart_ = capiStage;
        DebugWrite("D:EX!");
        NotifyTrace("Kernel", error.what());
        ReportError("Kernel", ResText2(MSG_NOT_STARTED, product_.Product,
                                       UserErrorText(GetResModule(), error)));
        Stop();
        result = kDaemonFailed;
    }
}

// --- stop -------------------------------------------------------------------------------------

void TISDNDaemon::StopUpdateThread() {
    // After the reset the pointer is null. The wake-ups from the sound handler and the provider
    // check it, so they may still come while the rest is being stopped.
    if (updateThread_) {
        updateThread_->Stop(TWin32Thread::kStopTimeoutMs);
        updateThread_.reset();
    }
}

// Also runs after a start that failed and from the destructor, so the steps check a flag or a
// pointer and pass over what is not up. If a step throws, the error is reported, the flags are
// still cleared and the windows still hear StopEnded.
void TISDNDaemon::Stop() {
    if (active_) {
        settingsFailureAtEnd_.clear();  // a new end: its first failure is said again
    }
    SetActiveState(DaemonPhase::StopBegins, active_);
    // Kept from before the steps: the settings are written only for a daemon whose start was
    // completed, not for one that failed on its way up.
    const bool wasActive = active_;
    // The card closes and the process goes back to its own priority before anything else
    // stops.
    if (sound_) {
        // Has a try block of its own, so that a failing sound device does not keep the services
        // below from being stopped.
        try {
            sound_->ResetAll();
            sound_->RestorePriority();
        } catch (const std::exception&) {
        }
    }
    // Each service is stopped by its own started flag, so that a start that failed half-way
    // stops what it had started.
    try {
        // The idle steps end first, because they reach into the sound, the provider and the
        // engine's lines, which go next. The IPC channel follows, so that no other instance hands
        // over a command in the middle of the stop.
        StopUpdateThread();
        if (ipc_->Connected()) {
            ipc_->Disconnect();
        }
        StopTspNt();
        StopTsp();
        // Has to come before CloseDatabase: the release ends the calls that are still up, and
        // their journal entries are dropped once the database is closed.
        StopCapi();
        StopAudio();
        CloseDatabase();
        StopPlugins();
        if (remote_->IsActive()) {
            remote_->Restart(false, false, false);
        }
        DestroyHelperWindow();
        if (wasActive) {
            SaveSettingsNow(TSettingsWrite::Settings);
        }
    } catch (const std::exception& error) {
        active_ = false;
        NotifyTrace("Kernel", error.what());
        ReportError("Kernel", ResText1(MSG_STOP_FAILED, UserErrorText(GetResModule(), error)));
    }
    active_ = false;
    tspNtStarted_ = false;
    tspStarted_ = false;
    capiStarted_ = false;
    audioStarted_ = false;
    pluginsStarted_ = false;
    SetActiveState(DaemonPhase::StopEnded, active_);
}

// --- services ---------------------------------------------------------------------------------

void TISDNDaemon::StartCapi() {
    if (capiStarted_) {
        return;
    }
    // Made before the registration, so that an event of a line that comes during it finds its
    // data. Lines count from 1; the entry 0 stays empty.
    for (std::uint32_t line = 1; line <= kLineCount; ++line) {
        lineData_[line] = std::make_unique<TDaemonLineData>(*this, line);
    }
    engine_->ExternalDeviceMode = options_.SpeechProcessor != 0;
    // A speech processor is told apart by the controller's manufacturer text.
    engine_->AutoDetectDevice = engine_->ExternalDeviceMode;
    if (engine_->ExternalDeviceMode) {
        BlockLen = 512;
    }
    engine_->SetDefaultController(Controller);
    // The settings' own number is the calling number of every controller's listen.
    engine_->ApplyOwnMsn();
    // What is wrong is said once, below, in words a user can act on.
    quietCapiErrors_ = true;
    const bool registered = engine_->Register(MaxCon, MaxBlocks, BlockLen);
    quietCapiErrors_ = false;
    ReportGivenBackLocks();
    if (!registered) {
        // Dropped before the failure is told: LineData gives null from then on, and the loops over
        // the lines pass them over.
        for (auto& data : lineData_) {
            data.reset();
        }
        CapiNotReachedAtStart();
        return;
    }
    CapiRegistered();
}

void TISDNDaemon::StopCapi() {
    // First, so that no attempt to register again falls into the release. capiStarted_ is not
    // asked in this method: Registered() decides about the release, and parked calls are journaled
    // even if the connection was lost before.
    reconnect_->Stop();
    // The release ends the calls still up, each with its end event: they are journaled
    // before their line data go.
    if (engine_->Registered()) {
        engine_->Release();
        ReportGivenBackLocks();
    }
    // Calls left in the park end with the telephone: journaled with the time up to the park.
    for (const TCallEntry& call : parkedCalls_.Entries()) {
        JournalEntry(call);
    }
    // Cleared once they are journaled; a second stop, as after a failed start, would otherwise
    // enter them again.
    parkedCalls_.Clear();
    KeepCallsInProgress(true);
    for (auto& data : lineData_) {
        data.reset();
    }
    capiStarted_ = false;
}

void TISDNDaemon::StartAudio() {
    if (audioStarted_) {
        return;
    }
    // Without a speech processor the computer's own sound is needed, in both directions: one
    // playback device and no capture device count as none. An exception while looking counts as
    // none too. The user is told, audioStarted_ stays false and the start goes on. With a speech
    // processor no device is looked for.
    if (options_.SpeechProcessor == 0) {
        bool devices = false;
        try {
            auto choice = platform::sound::chooseWaveBackend("");
            devices = choice.backend &&
                      choice.backend->deviceCount(platform::sound::WaveDirection::Playback) > 0 &&
                      choice.backend->deviceCount(platform::sound::WaveDirection::Capture) > 0;
        } catch (const std::exception&) {
            devices = false;
        }
        audioStarted_ = devices;
        if (!devices) {
            ServiceError("Audio", ResText(MSG_NO_SOUND_DEVICES));
        }
    } else {
        audioStarted_ = true;
    }
    // With the engine not up there are no lines to join yet, and the sound handler is not made.
    if (audioStarted_ && capiStarted_) {
        ConnectAudioToLines();
    }
    NotifySoundLine();
    NotifyAudioDevices();
}

void TISDNDaemon::ConnectAudioToLines() {
    if (engine_->LineCount() == 0) {
        return;
    }
    soundActiveLine_ = 1;
    std::uint32_t slot = 0;
    for (std::uint32_t line = 1; line <= engine_->LineCount(); ++line) {
        if (engine_->GetLine(line).LineType == kLineCall && lineData_[line]) {
            lineData_[line]->AudioSlot = ++slot;
        }
    }
    if (sound_) {
        // The engine registered again: its lines are new, and take the handler anew.
        for (std::uint32_t line = 1; line <= engine_->LineCount(); ++line) {
            const TDaemonLineData* data = lineData_[line].get();
            if (data != nullptr && data->AudioSlot >= 1 &&
                data->AudioSlot <= TKVSoundHandler::kSoundLines) {
                sound_->BindLine(data->AudioSlot, line);
            }
        }
        return;
    }
    StartSoundHandler();
    if (options_.SpeechProcessor == 0) {
        StartMixer();
    }
}

void TISDNDaemon::StartSoundHandler() {
    // Takes the engine by reference, so the handler has to be gone before the engine. Its events
    // are set before any line is bound, so that what a binding raises already finds its receiver.
    sound_ = std::make_unique<TKVSoundHandler>(this, *engine_, clock_);
    sound_->SoundDir = SoundDir;
    sound_->ExternalDevice = engine_->ExternalDeviceMode;
    sound_->Options = &options_;
    sound_->OnSoundLine = [this](std::uint32_t activeLine, bool) {
        soundActiveLine_ = activeLine;
        NotifySoundLine();
    };
    sound_->OnError = [this](TComponent* sender, std::int32_t code) { DoError(sender, code); };
    // The sound starts before the update thread and ends after it, so the pointer can be null at
    // either end.
    sound_->OnWakeUp = [this] {
        if (updateThread_) {
            updateThread_->WakeUp();
        }
    };
    sound_->OnMixerChange = [this] { NotifyAudioDevices(); };
    sound_->OnDivaGains = [this](int speakerPercent, int microphonePercent) {
        remote_->SendDivaSpeakerPercent(speakerPercent);
        remote_->SendDivaMicrophonePercent(microphonePercent);
    };
    sound_->OnTrace = [this](TComponent*, const std::string& text) { NotifyTrace("Audio", text); };
    sound_->OnFileError = [this](const std::string& file, const std::exception& error) {
        ServiceError("Audio", ResText2(MSG_TONE_FILE_NOT_PLAYED, PathForText(file),
                                       UserErrorText(GetResModule(), error)));
    };
    for (std::uint32_t line = 1; line <= engine_->LineCount(); ++line) {
        const TDaemonLineData* data = lineData_[line].get();
        // Slot 0 means a line without sound. Slots above kSoundLines have no place in the handler
        // and stay unbound.
        if (data != nullptr && data->AudioSlot >= 1 &&
            data->AudioSlot <= TKVSoundHandler::kSoundLines) {
            sound_->BindLine(data->AudioSlot, line);
        }
    }
}

// Needs sound_, which StartSoundHandler has just made. A mixer that throws is reported and closed
// again, and the telephone goes on without it.
void TISDNDaemon::StartMixer() {
    TAdvancedWaveMixer& mixer = sound_->Mixer();
    try {
        // A failure to open is reported by the mixer's own error (service "AUDIO").
        if (mixer.DeviceCount() > 0) {
            mixer.Open(0, WaveFormats[0], 0, 0);
        }
    } catch (const std::exception& error) {
        DebugWrite("Mix:Ex!");
        NotifyTrace("Mixer", error.what());
        ReportError("Mixer", ResText1(MSG_MIXER_NOT_OPENED, UserErrorText(GetResModule(), error)));
        mixer.Close();
    }
}

void TISDNDaemon::StopAudio() {
    if (!audioStarted_) {
        return;
    }
    // The handler goes before the notice: NotifySoundLine then finds no open card, tells the
    // windows so and forgets the audio failures already said.
    audioStarted_ = false;
    sound_.reset();
    NotifySoundLine();
    NotifyAudioDevices();
}

void TISDNDaemon::StartTsp() {
    if (!tspStarted_ && TspOption) {
        // Any answer but 1 leaves the flag false, so a client that did not start is not stopped
        // later and the next start tries it again.
        tspStarted_ = tspClient_->Start() == 1;
    }
}

void TISDNDaemon::StopTsp() {
    if (tspStarted_) {
        tspClient_->Stop();
    }
    tspStarted_ = false;
}

void TISDNDaemon::StartTspNt() {
    if (!tspNtStarted_ && TspOption) {
        // Only one program can read the provider's mailslot; a telephone started beside
        // another (multiple instances) runs without it rather than not at all.
        try {
            mailslotReader_->Start();
            // Reached only if Start did not throw. Failures of the mailslot itself are caught
            // below; another exception goes on to RunStages and ends the whole start.
            tspNtStarted_ = true;
        } catch (const EMailSlotError& error) {
            NotifyTrace("TSPforNT", error.what());
            ServiceError("TSPforNT", ResText2(MSG_PROVIDER_SLOT_NOT_OPENED, kProviderMailslot,
                                              UserErrorText(GetResModule(), error)));
        }
    }
}

void TISDNDaemon::StopTspNt() {
    if (tspNtStarted_) {
        mailslotReader_->Stop();
    }
    tspNtStarted_ = false;
}

void TISDNDaemon::StartPlugins() {
    pluginsStarted_ = true;
}

void TISDNDaemon::StopPlugins() {
    pluginsStarted_ = false;
}

// --- helper window, idle step and tick ---------------------------------------------------------

namespace {
// The helper window's timer of the connected calls' seconds.
constexpr platform::WParam kCallSecondTimer = 1;
}  // namespace

void TISDNDaemon::CreateHelperWindow() {
    if (!helper_) {
        helper_ = std::make_unique<platform::MessageTarget>(
            loop_, [this](const platform::Message& message) { return HelperProcedure(message); },
            "ISDNDaemonHelper");
    }
}

void TISDNDaemon::DestroyHelperWindow() {
    helper_.reset();  // with its timers
    // Cleared along with the window. ArmCallSecondTimer takes a due time that is still set for a
    // running timer, and would set none on the next helper window.
    callSecondDue_.reset();
    keepCallsTimerOn_ = false;
}

platform::TargetHandle TISDNDaemon::HelperWindow() const {
    return helper_ ? helper_->handle() : 0;
}

platform::LResult TISDNDaemon::HelperProcedure(const platform::Message& message) {
    if (message.Msg == platform::kWmTimer && message.wParam == kCallSecondTimer) {
        CallSecondsDue();
        return 0;
    }
    if (message.Msg == platform::kWmTimer && message.wParam == kKeepCallsTimer) {
        KeepCallsInProgress(false);
        return 0;
    }
    if (message.Msg == WM_DAEMON_RESOLVECALLER) {
        // The line comes from a message: only a line that exists and has data is looked up.
        if (message.lParam >= 1 && message.lParam <= static_cast<platform::LParam>(kLineCount)) {
            if (TDaemonLineData* data = lineData_[static_cast<std::size_t>(message.lParam)].get()) {
                data->ResolveCallerName(false);
            }
        }
    }
    return 0;
}

// Notes the end of the call set-up and wakes the update thread. The states go to the provider from
// the idle step, not from inside its own callback.
void TISDNDaemon::TspMakeCallComplete() {
    providerCall_.Completed(TspSetConnectedState);
    if (updateThread_) {
        updateThread_->WakeUp();
    }
}

void TISDNDaemon::ReportProviderCall() {
    // What is taken is reported once. The states go out before the drop, so that the provider
    // hears of them while its call still stands; tspLine_ is cleared before the windows are told.
    const TProviderCall::TReport report = providerCall_.Take();
    for (const std::uint32_t state : report.states) {
        tspClient_->SetCallState(state);
    }
    if (report.ended) {
        tspClient_->DropCall();
        tspLine_ = 0;
        NotifyTspState();
    }
}

// One step of the running daemon: sound first, then the provider's reports, the tick of the second
// and the timer for the calls' own seconds. The sound's answer is kept until the end, where it
// decides whether the next step comes soon.
void TISDNDaemon::Idle() {
    const bool soundBusy = sound_ && sound_->Poll();
    ReportProviderCall();
    const std::uint32_t now = TickCount();
    // The unsigned difference stays right when the tick count wraps. With lastTick_ 5000 and now
    // 7300 there is one tick, and lastTick_ moves to 7000, so the next one is due at 8000. The
    // uptime is worked out from the start time and not counted up, so the second without a tick of
    // its own is not lost.
    if (now - lastTick_ >= 1000) {
        const Millis running = clock_.nowMs();
        uptime_ = static_cast<std::uint32_t>((running > startMs_ ? running - startMs_ : 0) / 1000);
        Tick(uptime_);
        // On the start's own seconds: a late step does not put the next one later.
        lastTick_ += (now - lastTick_) / 1000 * 1000;
    }
    // Asked in each step, since a call may have been connected or ended since the last one.
    ArmCallSecondTimer();
    // While the sound handler has voice or a tone to deliver, the next step comes soon.
    if (soundBusy && updateThread_) {
        updateThread_->SetMode(TUpdateThread::kModeFast);
    }
    IdleHook();
}

void TISDNDaemon::Tick(std::uint32_t uptime) {
    KeepAndShowCallTimes(true);
    NotifyClients(true, WM_DAEMON_TICK, uptime, 0);
}

void TISDNDaemon::KeepAndShowCallTimes(bool timedTexts) {
    // One instant for the whole step: a second that ends while the calls are written must
    // not reach the windows before it reached the disk.
    struct HeldInstant {
        // The assignment returns tickInstant_ itself, so this reference is bound to the member and
        // not to a copy. The destructor empties it on every way out, also when writing the calls
        // throws.
        std::optional<std::uint32_t>& instant;
        ~HeldInstant() { instant.reset(); }
    } const held{tickInstant_ = TickCount()};
    // On disk first: a crash keeps at least the time the windows are shown.
    KeepCallsInProgress(false);
    // The engine may have more lines than there are places for line data, so the smaller number
    // bounds the loop.
    const std::uint32_t lines = std::min(engine_->LineCount(), kLineCount);
    for (std::uint32_t line = 1; line <= lines; ++line) {
        if (TDaemonLineData* data = lineData_[line].get()) {
            data->UpdateTimeTexts();
            if (timedTexts) {
                data->UpdateTimedText(false);
            }
        }
    }
}

// One timer serves the connected calls together: it is set to the nearest full second of any of
// them. With now 10250, a call connected at 8000 has 750 ms to its next second and one connected
// at 9900 has 650, so the wait is 650 and the due time 10900.
void TISDNDaemon::ArmCallSecondTimer() {
    if (!helper_ || !engine_) {
        return;
    }
    // Due times are compared through the signed difference, which holds across the wrap: due
    // 0xFFFFFFF0 and now 0x10 differ by 32, so the second has come.
    const std::uint32_t now = TickCount();
    // A second that has come while the loop was busy is shown now, not after the next one.
    if (callSecondDue_ && static_cast<std::int32_t>(now - *callSecondDue_) >= 0) {
        // This calls back into the method that runs now, but not without end: the due time is
        // cleared there first, so the second pass goes on to the calculation.
        CallSecondsDue();
        return;
    }
    std::optional<std::uint32_t> wait;
    const std::uint32_t lines = std::min(engine_->LineCount(), kLineCount);
    for (std::uint32_t number = 1; number <= lines; ++number) {
        const TCapiLine& line = engine_->GetLine(number);
        if (line.State == kLineConnected && line.ConnectTick != 0) {
            // Tick counts wrap: the difference in 32 bits stays right across the wrap.
            const std::uint32_t toNextSecond = 1000 - (now - line.ConnectTick) % 1000;
            wait = std::min(wait.value_or(toNextSecond), toNextSecond);
        }
    }
    if (!wait) {
        // No call is connected any more: the timer is stopped once, and later steps find nothing
        // to do.
        if (callSecondDue_) {
            loop_.killTimer(helper_->handle(), kCallSecondTimer);
            callSecondDue_.reset();
        }
        return;
    }
    const std::uint32_t due = now + *wait;
    // Idle steps between two seconds work out the same due time, 10300 again giving 10900 in the
    // example above. The timer is then left running instead of being set anew.
    if (callSecondDue_ != due) {
        loop_.setTimer(helper_->handle(), kCallSecondTimer, *wait);
        callSecondDue_ = due;
    }
}

// Comes from the timer or, when the loop was late, from ArmCallSecondTimer; helper_ exists in both
// cases. The old timer is ended before the texts are shown, and the next second is worked out
// afterwards, from the time that is then current.
void TISDNDaemon::CallSecondsDue() {
    loop_.killTimer(helper_->handle(), kCallSecondTimer);
    callSecondDue_.reset();
    KeepAndShowCallTimes(false);
    ArmCallSecondTimer();
}

// --- engine events ------------------------------------------------------------------------------

void TISDNDaemon::CapiCharging(TCapiLine& line) {
    if (line.LineNumber == 0 || line.LineNumber > kLineCount) {
        return;
    }
    if (TDaemonLineData* data = lineData_[line.LineNumber].get()) {
        data->UpdateChargeText();
    }
    NotifyClients(true, WM_DAEMON_CHARGING, line.LineNumber, 0);
}

TDaemonLineData* TISDNDaemon::LineData(std::uint32_t line) const {
    return line >= 1 && line <= kLineCount ? lineData_[line].get() : nullptr;
}

TLineSnapshot TISDNDaemon::LineSnapshot(std::uint32_t line) {
    // For a line that is not valid this goes back with nothing but the registration filled in.
    TLineSnapshot s;
    s.registered = engine_->Registered();
    // The release ends the calls still up after the registration is gone: their lines are
    // read until the engine frees them, so that each call keeps its numbers for the journal.
    if (!engine_->IsValidLine(line)) {
        return s;
    }
    const TCapiLine& l = engine_->GetLine(line);
    s.state = l.State;
    // A call that is being placed is outgoing from the request on, while its line is still
    // idle: its name is looked up for the number dialled, not for the own number.
    s.direction = l.Outgoing != 0 ? 1 : (l.State == kLineIdle ? -1 : 0);
    s.connectTick = l.ConnectTick;
    s.chargeUnits = l.ChargeUnits;
    s.endOfCallCharge = l.EndOfCallCharge;
    s.everConnected = l.ConnectTick != 0;
    s.stateText = engine_->GetLineStateText(line);
    s.scriptRunning = engine_->IsScriptRunning(line);
    // endText is filled only for a real cause: a reason that counts as no error leaves it empty.
    const auto reason = static_cast<std::uint16_t>(l.GetReason(kReasonDisconnect));
    if (!InfoIsNoError(reason)) {
        s.endText = EnglishTexts() ? GetInfoTextEnglish(reason) : GetInfoTextGerman(reason);
    }
    // 0 means that no supplementary service failed, and supplText stays empty.
    if (const auto failed = static_cast<std::uint16_t>(l.GetReason(kReasonFurther))) {
        s.supplText = engine_->SupplFailureText(failed);
    }
    s.callKind = l.CallKind();
    s.calling = l.CallingNumber;
    s.called = l.CalledNumber;
    // Comes after the last read through l. The fields were taken over into s, which the caller can
    // go on using when the line has changed.
    engine_->ReleaseLine(line);
    return s;
}

std::string TISDNDaemon::NumberText(const TCapiPartyNumber& number) {
    return telephony_->NumberToText(number);
}

bool TISDNDaemon::FindNameForNumber(const TCapiPartyNumber& number, bool incoming, bool quick,
                                    std::string& extra, std::string& name) {
    return telephony_->FindNameForNumber(number, incoming, quick, extra, name);
}

std::string TISDNDaemon::FindMsnName(const TCapiPartyNumber& number) {
    std::string name;
    return telephony_->FindMsnName(number, name) ? name : std::string();
}

std::string TISDNDaemon::DescribeNumber(const std::string& text, std::uint32_t flags) {
    return telephony_->DescribeNumber(text, flags);
}

double TISDNDaemon::ChargePerUnit() {
    return telephony_->Charge().ToDouble();
}

std::string TISDNDaemon::CurrencyText() {
    return telephony_->Currency();
}

bool TISDNDaemon::EnglishLanguage() {
    return EnglishTexts();
}

// --- commands ---------------------------------------------------------------------------------

void TISDNDaemon::IpcData(const std::uint8_t* data, std::uint32_t size, std::int32_t& result) {
    // Stays 0 until the command has been carried out, so data that is too short or of another kind
    // is answered with 0.
    result = 0;
    if (data == nullptr || size < 4) {
        return;
    }
    if (ByteReader(std::span<const std::uint8_t>(data, 4)).u32() != kHandOverKind) {
        return;
    }
    // A shorter record would be read past its end. A longer one is taken: the command is decoded
    // from kCommandRecordSize bytes behind the kind, and the rest is ignored.
    if (size < kHandOverRecordSize) {
        ReportError("IPC", ResText2(MSG_HAND_OVER_INCOMPLETE, std::to_string(size),
                                    std::to_string(kHandOverRecordSize)));
        return;
    }
    const TDaemonCommandOptions command =
        TDaemonCommandOptions::decode(std::span(data + 4, kCommandRecordSize));
    ExecuteCommand(command);
    result = 1;
}

// --- data files -------------------------------------------------------------------------------

bool TISDNDaemon::EnsureWritableFolder(const std::string& folder) {
    if (folder.empty()) {
        return false;
    }
    // Every folder made here is the user's alone: journal, recordings and logs say who
    // called whom.
    platform::createFolders(folder);
    // With an error code a missing folder gives false instead of an exception. New files need the
    // right to write to the folder and to enter it, so both are asked.
    std::error_code ignored;
    return std::filesystem::is_directory(folder, ignored) &&
           ::access(folder.c_str(), W_OK | X_OK) == 0;
}

void TISDNDaemon::KeepOwnFoldersPrivate() {
    const std::filesystem::path ownData = userDataDir();
    const std::filesystem::path ownConfig = userConfigDir();
    const auto isOwn = [&](const std::filesystem::path& folder) {
        for (const auto& own : {ownData, ownConfig}) {
            // Compared as text, against both own folders. With the own folder "/d/k", "/d/k/db"
            // gives "db" and is own, "/d/k" itself gives "." and is own, "/d/x" gives "../x" and
            // is not. An empty result means that the paths have nothing in common.
            const auto relative = folder.lexically_normal().lexically_relative(own);
            if (!relative.empty() && *relative.begin() != "..") {
                return true;
            }
        }
        return false;
    };
    // The chosen folders are added only if they are set and not in the list yet, so the usual
    // case, where both are the data folder, looks at it once.
    std::vector<std::filesystem::path> folders = {ownData, ownConfig};
    for (const std::string& chosen : {DatabaseDir, MessageDir}) {
        if (!chosen.empty() && std::find(folders.begin(), folders.end(), chosen) == folders.end()) {
            folders.emplace_back(chosen);
        }
    }
    for (const auto& folder : folders) {
        std::error_code missing;
        const auto status = std::filesystem::status(folder, missing);
        if (missing || !std::filesystem::is_directory(status)) {
            continue;
        }
        // One bit for the group or for others is enough: mode 0750 counts as open, 0700 does not.
        const bool open = (status.permissions() & (std::filesystem::perms::group_all |
                                                   std::filesystem::perms::others_all)) !=
                          std::filesystem::perms::none;
        if (!isOwn(folder)) {
            // A folder the settings chose elsewhere may be shared on purpose.
            if (open) {
                DebugWrite("D:Folder \"" + folder.string() +
                           "\" may be read by other users; left as the settings chose it");
            }
            continue;
        }
        std::string error;
        // An answer holds the mode the folder had before it was changed. No answer with an error
        // text is a failure, and no answer without one means that there was nothing to change. A
        // failure is logged and the load goes on.
        if (const auto before = platform::makeFolderPrivate(folder, error)) {
            DebugWrite(
                formatText("D:Folder \"%s\" was open to other users (mode %04o); made "
                           "private (mode 0700)",
                           folder.c_str(), static_cast<unsigned>(*before)));
        } else if (!error.empty()) {
            DebugWrite("D:Folder " + error);
        }
        // What an older version left in it open to others (a journal 0666, a list 0644).
        if (const std::size_t made = platform::makeContentsPrivate(folder, error); made > 0) {
            DebugWrite(
                formatText("D:Folder \"%s\": %zu files and folders in it were open to "
                           "other users; made private (0600, folders 0700)",
                           folder.c_str(), made));
        }
        if (!error.empty()) {
            DebugWrite("D:Folder " + error);
        }
    }
}

// Puts the defaults in place, then lets LoadSettings replace them, then prepares the folders. The
// order matters: a value the settings do not hold must come from here, not from an earlier run in
// the same process.
void TISDNDaemon::LoadData() {
    uptime_ = 0;
    MaxCon = 1;
    BlockLen = 1024;
    MaxBlocks = 4;
    FurtherCapiValue = 16;
    InternalDtmf = false;
    CapiRegistrationOption = 0;
    TspOption = true;
    DaemonFlag = 0;
    DebugWrite("LSDM:T1");
    DebugWrite("LSDM:T2");
    DebugWrite("LSDM:T3");
    telephony_->SetOutlookOptions(false, false, false, false);
    DebugWrite("LSDM:T4");
    telephony_->SetClir(false);
    // The program's folder holds only what it reads; what it writes goes to the data folder.
    ProgramDir = resourceDir();
    MessageDir = userDataDir();
    SoundDir = ProgramDir;
    DatabaseDir = userDataDir();
    profileName_.clear();
    PhoneBookFile = joinPath(DatabaseDir, "adrbuch.dat");
    OutlookBookFile = joinPath(DatabaseDir, "outlook.dat");
    JournalFile = joinPath(DatabaseDir, "journal.dat");
    callLog_->SetTableName("KVDbCallLog");
    ipc_->IPCName = ipcName_;
    tspClient_->TspServerClass = tspServerClass_;
    tspClient_->TspClientClass = tspClientClass_;
    telephony_->SetAreaCodeFile(joinPath(ProgramDir, "vorwahlen.txt"));
    DebugWrite("LSDM:LASB");
    const bool storeReset = CheckSettingsStore();
    LoadSettings(*settings_);
    for (const auto& unread : telephony_->UnreadLists()) {
        DatabaseError("Settings",
                      UnreadText(kMsgSettingsListUnread, unread.ValueName, unread.Error));
    }
    if (storeReset) {
        // The defaults go into the store at once: every later change is saved on top of them.
        SaveSettingsNow(TSettingsWrite::DefaultSettings);
    }
    DebugWrite("LSDM:LASE");
    // If the database folder fails, the message folder is not tried. The answer is only kept here;
    // OpenDatabase refuses the start because of it. KeepOwnFoldersPrivate comes after this, since
    // it passes over folders that do not exist yet.
    dataFolderWritable_ = EnsureWritableFolder(DatabaseDir) && EnsureWritableFolder(MessageDir);
    KeepOwnFoldersPrivate();
    options_.LogFolder = DatabaseDir;
    options_.IniFile = platform::iniFilePath(kDaemonIniName).string();
    DebugWrite("LSDM:END");
}

// True only if a damaged store was moved away and an empty one takes its place, which tells
// LoadData to write the defaults. In the other cases the file is left as it stands and nothing is
// written over it.
bool TISDNDaemon::CheckSettingsStore() {
    std::string detail;
    const std::int32_t found = settings_->CheckStore(detail);
    if (found == platform::kRegSuccess) {
        return false;
    }
    // The store's own failure says the file and the reason in the user's language.
    const std::string problem = settings_->StoreFailure(found).UserText(GetResModule());
    NotifyTrace("Settings", detail);
    // A store that merely could not be read is not damaged: it is reported and stays where it is.
    if (found != platform::kRegCorrupt) {
        ReportError("Settings", ResText1(MSG_SETTINGS_NOT_READ, problem));
        return false;
    }
    std::string aside;
    std::string why;
    if (const std::int32_t moved = settings_->SetAsideDamagedStore(aside, why);
        moved != platform::kRegSuccess) {
        NotifyTrace("Settings", why);
        ReportError("Settings", ResText2(MSG_SETTINGS_DAMAGED_NOT_ASIDE, problem,
                                         settings_->StoreFailure(moved).UserText(GetResModule())));
        return false;
    }
    ReportError("Settings", ResText2(MSG_SETTINGS_DAMAGED_ASIDE, problem, PathForText(aside)));
    // An empty path means that no file was moved, so there is no reason to write defaults.
    return !aside.empty();
}

bool TISDNDaemon::SaveSettingsNow(TSettingsWrite what) {
    if (!WriteSettings(what, [this](TEZRegistry&) { StoreSettings(); })) {
        return false;
    }
    // Cleared here and not in WriteSettings: a single value that was written, as by
    // SwitchRecording, does not show that the whole settings can be saved again.
    settingsSaveFailed_ = false;
    return true;
}

// Calls write on the store and turns its exception into a report, so the caller needs only the
// answer. The parameter on goes into the text for the user.
bool TISDNDaemon::WriteSettings(TSettingsWrite what, const std::function<void(TEZRegistry&)>& write,
                                bool on) {
    try {
        write(*settings_);
        return true;
    } catch (const std::exception& error) {
        settingsSaveFailed_ = true;
        TSettingsWriteFailure failure;
        // Null for an error that did not come from the store; its code is then 0 and its text
        // comes from UserErrorText.
        const auto* store = dynamic_cast<const EEzRegistryError*>(&error);
        failure.Code = store != nullptr ? store->Code() : 0;
        const auto settingsFile = settings_->Store().file(platform::RegRoot::CurrentUser);
        failure.Folder = PathForText(settingsFile.parent_path().string());
        // The store's own text (English, with the key) is for the trace; the user reads the
        // reason in the user's language, with the settings file named where the store's
        // refusal named none.
        DebugWrite("[Settings] " + std::string(error.what()) +
                   (store != nullptr && !store->Detail().empty() ? " (" + store->Detail() + ")"
                                                                 : std::string()));
        failure.Reason = store != nullptr && store->File().empty()
                             ? EEzRegistryError(store->Code(), store->Detail(), {},
                                                settingsFile.string(), store->SystemError())
                                   .UserText(GetResModule())
                             : UserErrorText(GetResModule(), error);
        const std::string text = SettingsNotSavedText(EnglishTexts(), what, on, failure);
        // During a stop several writes may fail for the same reason. The first is reported and
        // kept in settingsFailureAtEnd_, later ones go to the debug log alone, until Stop on an
        // active daemon clears the text.
        const bool ending = phase_ == DaemonPhase::StopBegins || phase_ == DaemonPhase::StopEnded;
        if (ending && !settingsFailureAtEnd_.empty()) {
            DebugWrite("[Settings] " + text);  // said once at the end, in its first failure
            return false;
        }
        if (ending) {
            settingsFailureAtEnd_ = text;
        }
        ReportError("Settings", text);
        return false;
    }
}

void TISDNDaemon::SwitchRecording(bool on) {
    // Switched before the write and not taken back if that fails: the choice then holds for this
    // run, and the report says that it was not saved.
    options_.RecordingSwitch = on;
    WriteSettings(
        TSettingsWrite::RecordingSwitch,
        [on](TEZRegistry& store) { store.WriteValue("StartupTapeOn", Variant(on)); }, on);
}

void TISDNDaemon::LoadSettings(TEZRegistry&) {}
void TISDNDaemon::SaveSettings(TEZRegistry&) {}

void TISDNDaemon::StoreSettings() {
    // A hundred values, one write of the store (each write is flushed to the disk).
    settings_->WriteAtOnce([this] { SaveSettings(*settings_); });
}

// True means that the table may be used as the file's content: it was loaded, perhaps with damage
// reported, or there is no file yet. False means that nothing was taken in from the file.
// transient marks a file that is read on top of the table and is not the table's own.
bool TISDNDaemon::LoadTableFile(TJTable& table, const std::string& file, const std::string& service,
                                bool transient) {
    std::error_code missing;
    // Does not follow a link, so one that leads nowhere is still seen as present and is put aside
    // below, not taken for a missing file.
    const auto standing = std::filesystem::symlink_status(file, missing);
    if (file.empty() || !std::filesystem::exists(standing)) {
        return true;
    }
    if (std::filesystem::is_symlink(standing) && !transient) {
        return SetAsideLinkedTableFile(table, file, service);
    }
    try {
        table.LoadFromFile(file, transient);
        if (const auto& issue = table.LastLoadIssue(); issue && !transient) {
            // The whole records that were read stay; the whole file is kept beside it before
            // anything is saved over it.
            std::filesystem::path aside;
            const platform::IoResult copied = platform::copyAside(file, aside);
            if (!copied.ok()) {
                // Without a copy the damaged file is the one place that holds its unread part, so
                // the table is barred from being saved over it.
                unsaveableTables_.push_back(&table);
            }
            NotifyTrace(service, formatText("\"%s\" is damaged at byte %zu (%s)", file.c_str(),
                                            issue->offset, issue->what.c_str()));
            DatabaseError(
                service,
                ResText3(MSG_TABLE_DAMAGED, PathForText(file), std::to_string(issue->offset),
                         std::to_string(table.RecordCount())) +
                    " " +
                    (copied.ok() ? ResText1(MSG_TABLE_COPY_KEPT, PathForText(aside.string()))
                                 : ResText1(MSG_TABLE_NOT_WRITTEN,
                                            FileFailureText(GetResModule(), copied))));
        }
        return true;
    } catch (const std::exception& error) {
        NotifyTrace(service, error.what());
        const std::string problem = UserErrorText(GetResModule(), error);
        if (transient) {
            // Not ours to move or write (a shared workgroup file): only reported. What the
            // table held before stays: a load that fails takes nothing in, and the own phone
            // book must not be saved empty.
            DatabaseError(service, problem);
            return false;
        }
        // Records that were read before the exception are dropped, so that a part of the file is
        // not taken for the whole.
        table.Clear();
        if (const auto* unread = dynamic_cast<const ETableUnreadable*>(&error)) {
            // Not damaged: read again at the next start, when the machine can.
            KeepUnreadTable(table, file, service, *unread);
            return false;
        }
        // Memory that ran out in the middle of the load says nothing about the file, so it is kept
        // like an unreadable one and not moved aside as damaged.
        if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr) {
            KeepUnreadTable(table, file, service,
                            ETableUnreadable(ETableUnreadable::Cause::Memory, error.what()));
            return false;
        }
        std::filesystem::path aside;
        const platform::IoResult moved = platform::moveAside(file, aside);
        if (!moved.ok()) {
            // The file still stands under its own name, and a save would replace it; the bar
            // prevents that. After a successful move the name is free, and the next save writes a
            // new file.
            unsaveableTables_.push_back(&table);
            DatabaseError(service, ResText2(MSG_TABLE_UNREAD_KEPT, problem,
                                            FileFailureText(GetResModule(), moved)));
        } else {
            DatabaseError(service,
                          ResText2(MSG_TABLE_UNREAD_ASIDE, problem, PathForText(aside.string())));
        }
        return false;
    }
}

bool TISDNDaemon::SetAsideLinkedTableFile(TJTable& table, const std::string& file,
                                          const std::string& service) {
    // A list is saved into the data folder: never through a link, to whatever it names.
    table.Clear();
    const platform::IoResult linked = platform::linkNotFollowed(file);
    NotifyTrace(service, linked.detail);
    const std::string link = FileFailureText(GetResModule(), linked);
    std::filesystem::path aside;
    if (const platform::IoResult moved = platform::moveAside(file, aside); !moved.ok()) {
        unsaveableTables_.push_back(&table);
        DatabaseError(service,
                      ResText2(MSG_TABLE_LINK_KEPT, link, FileFailureText(GetResModule(), moved)));
        return false;
    }
    // The table stays saveable: the link is out of the way, so the next save makes a plain file
    // under this name. The answer is false all the same, because nothing was loaded.
    DatabaseError(service, ResText2(MSG_TABLE_LINK_ASIDE, link, PathForText(aside.string())));
    return false;
}

bool TISDNDaemon::Unsaveable(const TJTable& table) const {
    // Tables are known by their address, so these lists hold for the objects OpenDatabase loads
    // into and are emptied at its next run. One list has the files that could not be copied or
    // moved, the other those the machine could not read.
    return std::find(unsaveableTables_.begin(), unsaveableTables_.end(), &table) !=
               unsaveableTables_.end() ||
           std::any_of(unreadTables_.begin(), unreadTables_.end(),
                       [&](const TUnreadTable& unread) { return unread.table == &table; });
}

std::string TISDNDaemon::UnreadText(std::uint32_t textId, const std::string& source,
                                    const ETableUnreadable& error) const {
    std::uint32_t causeId = kMsgUnreadNoMemory;
    switch (error.WhyUnread()) {
        case ETableUnreadable::Cause::Memory:
            causeId = kMsgUnreadNoMemory;
            break;
        case ETableUnreadable::Cause::Descriptors:
            causeId = kMsgUnreadNoDescriptor;
            break;
        case ETableUnreadable::Cause::ReadError:
            causeId = kMsgUnreadReadError;
            break;
    }
    DebugWrite("D:Unread " + source + ": " + error.what());
    return ResText2(textId, source, ResText(causeId));
}

void TISDNDaemon::KeepUnreadTable(const TJTable& table, const std::string& source,
                                  const std::string& service, const ETableUnreadable& error) {
    // The false says that the user has not yet been told of a refused save; SayUnreadNotSaved sets
    // it at the first one.
    unreadTables_.push_back({&table, source, false});
    DatabaseError(service, UnreadText(kMsgTableFileUnread, source, error));
}

void TISDNDaemon::SayUnreadNotSaved(const TJTable& table, const std::string& service) {
    for (TUnreadTable& unread : unreadTables_) {
        if (unread.table == &table && !unread.refusalSaid) {
            unread.refusalSaid = true;
            DatabaseError(service, ResText1(kMsgUnreadNotSaved, unread.source));
        }
    }
}

bool TISDNDaemon::SaveTableFile(const TJTable& table, const std::string& file,
                                const std::string& service, const std::string& text) {
    return SaveTableFileBy(table, service, text, [&] { table.SaveToFile(file); });
}

// The common gate of the table saves: the bar is checked before save runs, so a file that was not
// read is not replaced by an empty table. An exception becomes a report made of text and the
// reason. Both failures set dataSaveFailed_.
bool TISDNDaemon::SaveTableFileBy(const TJTable& table, const std::string& service,
                                  const std::string& text, const std::function<void()>& save) {
    if (Unsaveable(table)) {
        dataSaveFailed_ = true;  // kept as it was on disk; what changed since is not saved
        SayUnreadNotSaved(table, service);
        return false;
    }
    try {
        save();
        return true;
    } catch (const std::exception& error) {
        dataSaveFailed_ = true;
        NotifyTrace(service, error.what());
        DatabaseError(service, text + " " + UserErrorText(GetResModule(), error));
        return false;
    }
}

void TISDNDaemon::SaveJournalEntry(const TJRecord& entry) {
    // With the database closed the entry is dropped, which is why the engine has to start after
    // OpenDatabase and stop before CloseDatabase.
    if (!databaseOpen_) {
        return;
    }
    if (Unsaveable(*callLog_)) {
        dataSaveFailed_ = true;
        SayUnreadNotSaved(*callLog_, "Journal");
        return;
    }
    try {
        journalFile_.Append(*callLog_, entry, JournalFile);
    } catch (const std::exception& error) {
        NotifyTrace("Journal", error.what());
        DatabaseError("Journal",
                      ResText(MSG_JOURNAL_NOT_SAVED) + " " + UserErrorText(GetResModule(), error));
    }
}

void TISDNDaemon::OpenDatabase() {
    if (databaseOpen_) {
        return;
    }
    // Thrown before a table is touched; RunStages catches it, reports it and stops what had
    // started.
    if (!dataFolderWritable_ || !EnsureWritableFolder(DatabaseDir)) {
        throw EDaemonStartError(ResText1(MSG_DATA_FOLDER_NOT_WRITABLE, PathForText(DatabaseDir)));
    }
    // The bars of an earlier run are lifted, since the files are now read anew and judged again.
    unsaveableTables_.clear();
    unreadTables_.clear();
    TJTelefonbuchTable& phoneBook = telephony_->PhoneBook();
    phoneBook.Clear();
    LoadTableFile(phoneBook, PhoneBookFile, "Telefonbuch");
    if (!WorkgroupAddressFile.empty()) {
        // Read on top of the own phone book, which has to be loaded first because its load is
        // preceded by a Clear.
        LoadTableFile(phoneBook, WorkgroupAddressFile, "Telefonbuch", true);
    }
    callLog_->Clear();
    // Calls are appended to the journal's file as they end, while it holds just the records
    // read; after a damaged load the first call saves it whole.
    if (LoadTableFile(*callLog_, JournalFile, "Journal") && !callLog_->LastLoadIssue()) {
        journalFile_.Attach(JournalFile);
    } else {
        journalFile_.Detach();
    }
    if (telephony_->OutlookUse()) {
        if (telephony_->OutlookSyncOnStartup()) {
            telephony_->SyncOutlookContacts(OutlookBookFile);
        } else if (telephony_->OutlookSyncToDisk()) {
            TJUpdateBracket bracket(telephony_->OutlookPhoneBook());
            telephony_->OutlookPhoneBook().Clear();
            LoadTableFile(telephony_->OutlookPhoneBook(), OutlookBookFile, "Outlook");
        }
    }
    // Set before the calls of killed telephones are journaled, because SaveJournalEntry drops
    // entries while it is false.
    databaseOpen_ = true;
    // Only a telephone that runs (not one that hands its command over) journals what killed
    // ones left, and only once the journal is loaded.
    JournalCallsLeftBehind();
    callsInProgress_ = std::make_unique<TCallsInProgressFile>(DatabaseDir);
}

void TISDNDaemon::SaveData() {
    if (!databaseOpen_) {
        return;
    }
    // Starts afresh with each whole save; the saves below set it again if one of them fails.
    dataSaveFailed_ = false;
    if (!EnsureWritableFolder(DatabaseDir)) {
        dataSaveFailed_ = true;
        ReportError("Kernel", ResText1(MSG_DATA_FOLDER_NOTHING_SAVED, PathForText(DatabaseDir)));
        return;
    }
    SavePhoneBook();
    SaveJournal();
}

void TISDNDaemon::SavePhoneBook() {
    if (databaseOpen_ && EnsureWritableFolder(DatabaseDir)) {
        SaveTableFile(telephony_->PhoneBook(), PhoneBookFile, "Telefonbuch",
                      ResText(MSG_PHONE_BOOK_NOT_SAVED));
    }
}

// Saved whole, the journal's file takes the next call's entry appended again.
void TISDNDaemon::SaveJournal() {
    if (!databaseOpen_ || !EnsureWritableFolder(DatabaseDir)) {
        return;
    }
    // Under the file's lock, with what another telephone on this data folder put into it.
    if (!SaveTableFileBy(*callLog_, "Journal", ResText(MSG_JOURNAL_NOT_SAVED),
                         [this] { journalFile_.Save(*callLog_, JournalFile); })) {
        // After a failed save the file may not match the table, so the next entry is not simply
        // appended to it.
        journalFile_.Detach();
    }
}

void TISDNDaemon::CloseDatabase() {
    if (!databaseOpen_) {
        return;
    }
    // Every call was journaled when the engine ended it: nothing is left for a next start.
    callsInProgress_.reset();
    // Has to come before the tables are cleared below, or empty lists would be saved over the
    // files.
    SaveData();
    journalFile_.Detach();
    telephony_->PhoneBook().Clear();
    callLog_->Clear();
    // Closed: a later save finds nothing to write, never empty tables over the files.
    databaseOpen_ = false;
}

}  // namespace korvane
