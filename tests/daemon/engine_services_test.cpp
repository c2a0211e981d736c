// What the windows use of the CAPI engine, bound to the top of the chain as the daemon holds
// it (TCapiTop, and TDaemonCapi above it): every operation, value and event the forms call is
// checked here by the compiler, with the argument kinds the forms pass. A name that goes or
// changes its shape fails this file's build, not a window at run time.
//
// Where the forms' word differs from the engine's, the engine's name is bound: CheckOnly is
// QueryMode, the English-texts switch is EnglishTexts, the call-forwarding request limit is
// MaxOutstanding, the MP3 switch of the recordings (TapeLameMP3Encoding) is UseMp3, and the
// handset detected is HandsetActive.
#include <gtest/gtest.h>

#include <concepts>
#include <cstdint>
#include <string>

#include "capi/capi_instance.h"
#include "daemon/daemon_engine.h"
#include "platform/msg/message_loop.h"

namespace korvane::test {
namespace {

// The switch that turns every call-control request into a question.
template <typename E>
concept CheckOnlySwitch = requires(E& e) {
    { e.QueryMode } -> std::convertible_to<bool>;
    e.QueryMode = true;
};

// Call control: the main window's dispatcher and its questions in check-only mode.
template <typename E>
concept CallControl = requires(E& e, std::uint32_t line, const std::string& text) {
    { e.MakeCall(line, 0u) } -> std::same_as<bool>;
    { e.AnswerCall(line, std::uint16_t{0}, 0u) } -> std::same_as<bool>;
    { e.HangUp(line, 0u) } -> std::same_as<bool>;
    { e.GetLineCallKind(line) } -> std::same_as<std::uint8_t>;
    e.StopLineData(line);
    { e.Hold(line) } -> std::same_as<bool>;
    { e.Retrieve(line) } -> std::same_as<bool>;
    { e.Suspend(line, text) } -> std::same_as<bool>;
    { e.Resume(line, text) } -> std::same_as<bool>;
    { e.Begin3PTY(line, line) } -> std::same_as<bool>;
    { e.End3PTY(line) } -> std::same_as<bool>;
    { e.ExplicitCallTransfer(line, line) } -> std::same_as<bool>;
    { e.Makeln(line, line) } -> std::same_as<bool>;
    { e.AutoHoldAndAnswerCall(line, line) } -> std::same_as<bool>;
    { e.MWISupported(line) } -> std::same_as<bool>;
    { e.ForwardingTypeText(0u) } -> std::convertible_to<std::string>;
    { e.BasicServiceText(0u) } -> std::convertible_to<std::string>;
};

// Lines: which exist, their states and records.
template <typename E>
concept Lines = requires(E& e, std::uint32_t line, std::uint8_t type, std::uint8_t state) {
    { e.CountBusyLinesOfType(type) } -> std::convertible_to<std::uint32_t>;
    { e.FindFreeLineOfType(type) } -> std::convertible_to<std::uint32_t>;
    { e.GetCallLine(1u) } -> std::convertible_to<std::uint32_t>;
    { e.GetControllerLine(1u) } -> std::convertible_to<std::uint32_t>;
    { e.GetLine(line) } -> std::same_as<TCapiLine&>;
    e.ReleaseLine(line);
    { e.GetLineState(line) } -> std::same_as<std::uint8_t>;
    { e.IsValidLine(line) } -> std::same_as<bool>;
    e.SetLineState(line, state);
    { e.GetLine(line).IsIncomingCall() } -> std::same_as<bool>;
};

// The CAPI as installed: texts, versions, controllers, the device attached.
template <typename E>
concept CapiInformation = requires(E& e, std::string& text) {
    { e.GetControllerCount() } -> std::convertible_to<std::uint32_t>;
    { e.GetDllFileName() } -> std::convertible_to<std::string>;
    { e.GetInfoText(std::uint16_t{0x3301}) } -> std::convertible_to<std::string>;
    e.SetEnglishTexts(true);
    { e.EnglishTexts() } -> std::same_as<bool>;
    e.GetVersionText(text);
    { e.IsInfoOk(0u) } -> std::same_as<bool>;
    { e.DetectDeviceType() } -> std::same_as<std::uint8_t>;
    { e.ProfileData().Manufacturer } -> std::convertible_to<std::string>;
    { e.ProfileData().SerialNumber } -> std::convertible_to<std::string>;
    { e.HandsetActive() } -> std::same_as<bool>;
};

// Playing files into a call and recording it; the answering machine's script.
template <typename E>
concept PlayRecordAndScript = requires(E& e, std::uint32_t line, const std::string& file) {
    { e.AutoStartRecording(line) } -> std::same_as<bool>;
    { e.StartRecording(line, file, 0u, 0) } -> std::same_as<bool>;
    { e.StopRecording(line) } -> std::same_as<bool>;
    { e.IsRecording(line) } -> std::same_as<bool>;
    { e.SendFile(line, file) } -> std::same_as<bool>;
    { e.StartSendFile(line, file, 0u) } -> std::same_as<bool>;
    { e.CancelSendFile(line) } -> std::same_as<bool>;
    { e.UseMp3 } -> std::convertible_to<bool>;
    e.UseMp3 = true;
    { e.GetScriptEnabled() } -> std::same_as<bool>;
    e.SetScriptEnabled(true);
    { e.IsScriptRunning(line) } -> std::same_as<bool>;
    e.StopScript(line);
};

// The journals the windows list, and the forwarding requests of the lists window.
template <typename E>
concept JournalsAndForwarding = requires(E& e, std::uint32_t line, int index) {
    { e.ActivateCCBSCCNR(line, 0u) } -> std::same_as<bool>;
    { e.DeactivateCCBSCCNR(line, 0u) } -> std::same_as<bool>;
    { e.Journal().Count() } -> std::same_as<int>;
    { e.Journal().GetRecord(index) } -> std::same_as<TCCBSCCNRRecord*>;
    { e.MWIJournal().Count() } -> std::same_as<int>;
    { e.MWIJournal().Get(index) } -> std::same_as<const TMWIJournalRecord&>;
    e.MaxOutstanding = std::uint16_t{1};
};

// The fields the windows read of a CCBS/CCNR record and of a message-waiting record.
template <typename R>
concept CCBSRecordFields = requires(const R& r) {
    { r.State } -> std::convertible_to<std::uint8_t>;
    { r.Reference } -> std::convertible_to<std::uint32_t>;
    { r.Id } -> std::convertible_to<std::uint16_t>;
    { r.CalledNumber } -> std::convertible_to<TCapiPartyNumber>;
    { r.Created } -> std::convertible_to<TDateTime>;
};
template <typename R>
concept MWIRecordFields = requires(const R& r) {
    { r.State } -> std::convertible_to<std::uint8_t>;
    { r.FirstNumber } -> std::convertible_to<TCapiPartyNumber>;
    { r.SecondNumber } -> std::convertible_to<TCapiPartyNumber>;
    { r.ThirdNumber } -> std::convertible_to<TCapiPartyNumber>;
    { r.Changed } -> std::convertible_to<bool>;
    { r.MessageCount } -> std::convertible_to<std::uint32_t>;
    { r.Time } -> std::convertible_to<TDateTime>;
};

// The text of a forwarding task's result.
static_assert(requires(const TSupplExtendedResult& result) {
    { ResultText(result) } -> std::convertible_to<std::string>;
});

// The published events of the top of the chain: a handler with the hook's arguments.
template <typename E>
concept PublishedEvents = requires(E& e) {
    e.OnFunctionFinished = [](TCapiLine&, std::uint32_t, std::uint32_t, bool) {};
    e.OnCharging = [](TCapiLine&, std::uint8_t, std::uint32_t) {};
    e.OnHandsetDigits = [](TCapiLine&, int, const std::string&) {};
    e.OnCanAcceptCall = [](TCapiLine&, bool& accept) { accept = false; };
    e.OnCFActivateResult = [](std::uint32_t, const TCapiSupplServiceRecord&) {};
    e.OnCFDeactivateResult = [](std::uint32_t, const TCapiSupplServiceRecord&) {};
    e.OnCFInterrogateParamsResult = [](std::uint32_t, const TCapiSupplServiceRecord&) {};
    e.OnCFActivateNotification = [](std::uint32_t, const TCapiSupplServiceRecord&) {};
    e.OnCFDeActivateNotification = [](std::uint32_t, const TCapiSupplServiceRecord&) {};
};

// The hook the daemon turns into its file-send progress message.
struct FileSendProgressHook : TCapiTop {
    void DoSendFileProgress(TCapiLine& line, std::uint8_t percent) override {
        TCapiTop::DoSendFileProgress(line, percent);
    }
};

static_assert(CheckOnlySwitch<TCapiTop>);
static_assert(CallControl<TCapiTop>);
static_assert(Lines<TCapiTop>);
static_assert(CapiInformation<TCapiTop>);
static_assert(PlayRecordAndScript<TCapiTop>);
static_assert(JournalsAndForwarding<TCapiTop>);
static_assert(CCBSRecordFields<TCCBSCCNRRecord>);
static_assert(MWIRecordFields<TMWIJournalRecord>);
static_assert(PublishedEvents<TCapiTop>);
// The daemon's engine is the same chain with the daemon's own ways of dialling on top.
static_assert(std::derived_from<TDaemonCapi, TCapiTop>);
static_assert(CallControl<TDaemonCapi> && PlayRecordAndScript<TDaemonCapi>);

// The engine's texts are Windows-1252, as the string tables hold them; the windows convert.
TEST(EngineServicesTest, TheForwardingTypesAreNamedAsTheWindowsShowThem) {
    struct Case {
        std::uint32_t type;
        const char* text;
    };
    const Case cases[] = {
        {0, "Immer"}, {1, "Bei Besetzt"}, {2, "Verz\xF6gert"}, {3, "Aus"}, {77, "Aus"}};
    platform::MessageLoop loop;
    TCapiInstance<TCapiTop> engine;
    for (const Case& c : cases) {
        EXPECT_EQ(engine.ForwardingTypeText(c.type), c.text) << c.type;
    }
}

}  // namespace
}  // namespace korvane::test
