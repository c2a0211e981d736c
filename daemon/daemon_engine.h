// TDaemonCapi: the CAPI engine as the daemon uses it, above the top of the CAPI chain
// (TCapiPhone), with the engine hooks the daemon listens to turned into events and the
// daemon's own ways of dialling.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "capi/phone.h"
#include "platform/msg/message_loop.h"

namespace korvane {

class TISDNDaemon;
class TJTelefonbuchData;

// The top of the CAPI chain that the engine defines.
using TCapiTop = TCapiPhone;

// Results of MakeCallEx.
inline constexpr std::uint8_t kDialFailed = 0;
inline constexpr std::uint8_t kDialDone = 1;

// The error code of a number longer than a party number holds (25 digits): it is refused
// whole, never cut and dialled, which would call another party.
inline constexpr std::int32_t kDaemonStatusNumberTooLong = 110;
inline constexpr std::size_t kMostDialledDigits = 25;

class TDaemonCapi : public TCapiTop {
  public:
    using TChargingEvent =
        std::function<void(TCapiLine& line, std::uint8_t kind, std::uint32_t value)>;
    // A call offered while no call line that takes its kind is free: the own number it was
    // for and the caller (normalised as a caller on a line is).
    using TCallWithoutLineEvent =
        std::function<void(const TCapiPartyNumber& called, const TCapiPartyNumber& calling)>;

    // `daemon` (may be null in tests of the engine alone) gives the number lookup, the
    // options and the line data the dial entry points use.
    explicit TDaemonCapi(TISDNDaemon* daemon, Clock& clock = steadyClock());
    // Made as TCapiInstance<TDaemonCapi> (capi/capi_instance.h), which releases the
    // application before this layer goes.
    ~TDaemonCapi() override = default;

    // --- overrides, by the layer that introduced them (daemon_engine_events.cpp) ---
    // An incoming caller's number is normalised by the dialling rules before the daemon
    // sees the event; the end of a call switches a one-call recording off.
    void DoSyncStateChange(TCapiLine& line, std::uint8_t state) override;
    // The number lookup's accept rules (own numbers, reject list) decide.
    void DoCanAcceptCall(TCapiLine& line, bool& accept) override;
    // The cause's text for a few seconds on the line's display, unless it is an ordinary
    // clearing.
    void DoCause(TCapiLine& line, std::uint16_t cause, std::uint8_t causeClass,
                 std::uint8_t causeValue, std::uint8_t location,
                 std::uint8_t codingStandard) override;
    // The network's display text for a few seconds.
    void DoDisplay(TCapiLine& line, const std::string& text) override;
    void DoCharging(TCapiLine& line, std::uint8_t kind, std::uint32_t value) override;
    // Sent to the windows as WM_DAEMON_HANDSETDIGITS (line | kind << 24, text).
    void DoHandsetDigits(TCapiLine& line, int kind, const std::string& text) override;
    // The connected party's number and name in the line data.
    void DoConnectActive(TCapiLine& line) override;
    // A call the network offers that finds no free call line is left to other devices, as
    // the engine does; the daemon hears of it (OnCallWithoutLine), so that it is journaled.
    void BeforeDispatch(TCapiMessageRecord& record) override;
    // The options' early-B3, late-disconnect and internal-DTMF choices go to the lines and
    // the message numbers start again, before the inherited registration work listens.
    void AfterRegister() override;
    // Overlap digits and DTMF digits that went out are added to the line's dialled text.
    bool LineDial(std::uint32_t line, const std::string& digits) override;
    bool SendDTMF(std::uint32_t line, const std::string& digits, std::uint16_t tone,
                  std::uint16_t gap, std::uint32_t tag) override;
    // The failure's text as timed text on the line; an indication's error is the network's
    // (SupplFailureText), a confirmation's the controller's info text of the function.
    void DoSupplServiceIndError(TCapiLine& line, std::uint16_t function,
                                std::uint16_t info) override;
    void DoSupplServiceConfError(TCapiLine& line, std::uint16_t function,
                                 std::uint16_t info) override;
    // What a line says of a failed supplementary service: the network's error, else the
    // CAPI info's text.
    std::string SupplFailureText(std::uint16_t info) const;
    // WM_DAEMON_MWI; WM_DAEMON_CCBSCCNR while the option is on.
    void DoMWIJournalChanged(int index) override;
    void DoCCBSCCNRJournalChanged(int index) override;
    // The handset's keys as WM_DAEMON_HANDSETDIGITS: hook on, hook off, digits, and the
    // three function keys.
    void DoHandsetKey(std::int32_t key) override;
    // Connected calls are recorded while the options' recording switch is on, into a file
    // named by the naming convention; not a call the answering machine's script has taken.
    void GetAutoRecordSettings(TCapiLine& line, bool& record, std::string& fileName,
                               int& limitSeconds) override;
    void DoSendFileProgress(TCapiLine& line, std::uint8_t percent) override;
    // A recording that starts names its file and kind in the line data, for the journal: the
    // machine's message while its script runs, the user's otherwise.
    bool StartRecording(std::uint32_t line, const std::string& fileName, std::uint32_t tag,
                        int limitSeconds) override;
    // The network's charge at the end of the call stays with the line for the windows and
    // the journal, and is announced like the charges during the call (OnCharging).
    void DoAOCE(TCapiLine& line, const TCapiAOCERecord& charge) override;
    // Park and take back (the network's terminal portability): the call identity of a
    // request that went out is the daemon's, which keeps a parked call as one call.
    bool Suspend(std::uint32_t line, const std::string& callIdentity) override;
    bool Resume(std::uint32_t line, const std::string& callIdentity) override;
    // A deflection the network carried out marks the line's call as deflected.
    void DoCallDeflectionResult(std::uint32_t line, const TCapiSupplServiceRecord& result) override;

    // --- the engine's trace (daemon_engine_trace.cpp) ---
    // After the OnTrace event, an engine log line goes to the windows as a trace notice of
    // the service "CAPI", unless the trace is silenced. A line traced on a CAPI thread is
    // handed to the window thread first (the window list lives there).
    void DoTrace(const std::string& text) override;
    // The engine builds its trace text only while someone takes it: an OnTrace handler, or
    // a registered window while the trace is on and not silenced. So with the trace off a
    // call costs no formatting.
    bool TraceWanted() const override;
    // The trace-silence flag: while set, engine log lines are not forwarded to the windows.
    // Off from the start.
    bool TraceSilence() const { return traceSilence_.load(std::memory_order_relaxed); }
    void SetTraceSilence(bool silent) { traceSilence_.store(silent, std::memory_order_relaxed); }

    // --- dialling ---
    // Dials `number` on `line` (0: the engine picks a free line; the line used comes back).
    // A line in set-up takes the digits as overlap digits, a connected line as DTMF;
    // otherwise a new call is placed with the own number as calling party.
    bool Dial(std::uint32_t& line, const std::string& number) {
        return MakeCallEx(line, number, 3) == kDialDone;
    }
    // Dials the most recent number of the recent-calls list; false when it is empty.
    bool DialRecent(std::uint32_t& line);
    // Dials a phone-book entry on `line` (0: a free one), with the entry's own outgoing
    // number for this call when it carries one.
    bool DialEntry(const TJTelefonbuchData& entry, std::uint32_t& line);
    // The configured own number as calling party of every controller's listen; listening
    // is renewed while registered.
    void ApplyOwnMsn();
    // `mode` is or-ed into the translation flags of a new call's number. A number whose
    // digits a party number cannot hold is refused (kDaemonStatusNumberTooLong), for a new
    // call as for overlap digits; DTMF digits go out whatever their count.
    std::uint8_t MakeCallEx(std::uint32_t& line, const std::string& number, std::uint8_t mode);
    // The daemon's own error texts (a number too long), in the engine's language, and the
    // engine's for the others.
    void GetErrorText(std::int32_t code, std::string& text) override;
    // Why the last file could not be sent into a call, in `language`.
    std::string SendFileFailureText(const ResModule& language) const;
    // `number` as the dialling rules write a number the user typed, cut to what a party
    // number holds (25 digits).
    std::string DialDigits(const std::string& number) const;

    // The file a recording of the line goes into (kind 0 recording, 1 voice box), by the
    // naming convention of the options, in the message folder; the line data keeps it once
    // the recording starts. Empty when no name can be made.
    std::string BuildRecordingFileName(std::uint32_t line, std::uint8_t kind, bool mp3);
    // The parameter text of the voice-box profile that answers the call on the line; false
    // (params unchanged) when no active profile matches.
    bool GetScriptParams(std::uint32_t line, bool& found, std::string& params) override;
    // The user learns, in the program's language, that the call is not recorded or that
    // its recording stopped (the disk is full), and why; the line shows it for ten seconds.
    void DoRecordingFailed(TCapiLine& line, const TRecordingFailure& failure) override;
    // The line shows which script failed for ten seconds; the failure goes to the trace.
    void DoScriptError(TCapiLine& line, const std::string& operation,
                       const std::string& message) override;
    // WM_DAEMON_SCRIPTSTATE to the windows: line 0 for the answering machine's switch.
    void DoScriptEnabledChanged(bool enabled) override;
    // WM_DAEMON_SCRIPTSTATE (line, 1 started / 0 ended); the line's state text shows it.
    void DoScriptEnabledChanged(std::uint32_t line, bool enabled) override;
    // The voice waiting for the line is dropped once the line's queue ran empty or DTMF
    // went out, so that it does not come late.
    void DoSendQueueEmpty(TCapiLine& line) override;
    void DoDTMFSent(std::uint32_t line, const std::string& digits, std::uint32_t tag) override;
    // Deflects a call in set-up to `number` (the forwarding layer's request).
    bool CallDeflection(std::uint32_t line, const TCapiPartyNumber& number,
                        const TCapiSubaddress& subaddress, bool presentationAllowed);
    using TCapiTop::CallDeflection;
    // The number the line's current call was deflected to, when it was.
    std::optional<std::string> DeflectedTo(std::uint32_t line) const;

    // External-device mode: the voice runs through a device other than the sound card.
    bool ExternalDeviceMode = false;

    TChargingEvent OnCharging;
    TCallWithoutLineEvent OnCallWithoutLine;

  private:
    // The incoming caller's digits as the dialling rules write them.
    void NormaliseRemoteNumber(TCapiLine& line);
    void NormaliseCaller(TCapiPartyNumber& caller) const;
    // Whether a call line would take a call of this kind (CIP value) when it were free.
    bool CallLineTakes(std::uint32_t cip);
    // After digits went out on a line: they join its dialled text.
    void AppendDialledDigits(std::uint32_t line, const std::string& digits);
    // Sends a daemon message to the windows with a text as lParam.
    void SendHandsetText(std::uint32_t wParam, const std::string& text);
    // Places a new call: the line's numbers are set and the call request goes out.
    bool PlaceCall(std::uint32_t& line, const TCapiPartyNumber& called,
                   const TCapiPartyNumber& calling);

    // Trace lines of other threads wait in the queue until the relay target, on the window
    // thread, forwards them.
    void MakeTraceRelay();
    // Lines go to the windows: a daemon that is not going away, and the trace not silenced.
    bool ForwardsTrace() const;
    void QueueTraceForWindowThread(const std::string& text);
    void ForwardQueuedTraces();

    TISDNDaemon* daemon_;
    // The digits of the last number refused as too long, for its error text.
    std::string refusedNumber_;
    // The last recording's failure as the user was told it (status 102).
    std::string recordingFailureText_;
    std::array<std::optional<std::string>, kMaxLines + 1> deflectedTo_{};
    std::atomic<bool> traceSilence_{false};
    std::mutex queuedTracesLock_;
    std::vector<std::string> queuedTraces_;
    // Declared last: gone before the queue it drains.
    std::unique_ptr<platform::MessageTarget> traceRelay_;
};

// The name the daemon's code has used for its engine.
using TDaemonEngine = TDaemonCapi;

}  // namespace korvane
