#include "daemon/daemon_engine.h"

#include <algorithm>
#include <vector>

#include "daemon/isdn_daemon.h"
#include "daemon/lookup/db_file_telephony.h"
#include "daemon/recording_names.h"
#include "daemon/script_params.h"
#include "daemon/shipped_sounds.h"
#include "foundation/format.h"
#include "foundation/records/number_records.h"
#include "foundation/records/phone_book_records.h"
#include "foundation/user_error.h"

namespace korvane {

namespace {

constexpr std::size_t kEnginePartyDigits = 25;
constexpr std::int32_t kRecentCallCount = 8;
// Typed-in numbers are dialled with the outside-line prefix, the dial prefix and letters as
// keypad digits.
constexpr std::uint32_t kDialFlags =
    kTranslateOutsideLine | kTranslateDialPrefix | kTranslateLetters;
constexpr std::uint8_t kPlanIsdn = 1;

std::string partyDigits(std::string text) {
    if (text.size() > kEnginePartyDigits) {
        text.resize(kEnginePartyDigits);
    }
    return text;
}

}  // namespace

TDaemonCapi::TDaemonCapi(TISDNDaemon* daemon, Clock& clock)
    : TCapiTop(daemon, clock), daemon_(daemon) {
    // MANUFACTURER messages are the controller's own business: not traced.
    SetManufacturerTrace(false);
    MakeTraceRelay();
}

void TDaemonCapi::DoCharging(TCapiLine& line, std::uint8_t kind, std::uint32_t value) {
    TCapiTop::DoCharging(line, kind, value);
    if (OnCharging) {
        OnCharging(line, kind, value);
    }
}

std::string TDaemonCapi::DialDigits(const std::string& number) const {
    return partyDigits(daemon_ != nullptr ? daemon_->Telephony().TranslateNumber(number, kDialFlags)
                                          : number);
}

std::uint8_t TDaemonCapi::MakeCallEx(std::uint32_t& line, const std::string& number,
                                     std::uint8_t mode) {
    if (daemon_ == nullptr) {
        return kDialFailed;
    }
    const TDbFileTelephony& lookup = daemon_->Telephony();
    TCapiPartyNumber calling;
    if (lookup.Clir()) {
        calling.Presentation = kPresentationRestricted;
    }
    if (lookup.SubscriberNumber()) {
        calling.TypeOfNumber = kNumberSubscriber;
        calling.NumberingPlan = kPlanIsdn;
    }
    calling.Digits = DialDigits(lookup.OwnMsn());

    bool overlap = false;
    bool dtmf = false;
    if (IsValidLine(line)) {
        const std::uint8_t state = GetLineState(line);
        const bool earlyB3 = GetLineCallKind(line) == kEarlyB3Active;
        overlap = state == kLineSetup || (state == kLineConnected && earlyB3);
        dtmf = !overlap && (state == kLineDConnected || state == kLineConnected);
    }
    const std::uint32_t flags =
        overlap || dtmf ? (kDialFlags & ~std::uint32_t{3}) : (kDialFlags | mode);
    const std::string digits = lookup.TranslateNumber(number, flags);
    if (!dtmf && digits.size() > kMostDialledDigits) {
        refusedNumber_ = digits;
        SetErrorCode(kDaemonStatusNumberTooLong);
        return kDialFailed;
    }

    bool done = false;
    if (overlap) {
        done = LineDial(line, digits);
    } else if (dtmf) {
        done = SendDTMF(line, digits, static_cast<std::uint16_t>(daemon_->DtmfToneDuration),
                        static_cast<std::uint16_t>(daemon_->DtmfGapDuration), 0);
    } else {
        TCapiPartyNumber called;
        called.NumberingPlan = kPlanIsdn;
        called.Digits = partyDigits(digits);
        // A new call needs a number: without one the network keeps a call in set-up that
        // waits for digits, and the next number dialled would go into it instead of out.
        done = !called.Digits.empty() && PlaceCall(line, called, calling);
    }

    if (TDaemonLineData* data = IsValidLine(line) ? daemon_->LineData(line) : nullptr) {
        data->ClearTimedText();
        if (done) {
            if (!number.empty()) {
                lookup.RecentCalls().AddRecent(number, kRecentCallCount);
            }
            data->OwnNumberText = lookup.TranslateNumber(lookup.OwnMsn(), kDialFlags);
            if (!overlap && !dtmf) {
                data->DialledText = lookup.TranslateNumber(number, kDialFlags | 3);
                data->PlainNumberText = lookup.TranslateNumber(number, kDialFlags);
                data->DescribedNumber = lookup.DescribeNumber(number, kDialFlags | 2);
                data->ResolveCallerName(true);
            }
            data->IsChanged = true;
        }
        data->NotifyAllChanged(false);
    }
    return done ? kDialDone : kDialFailed;
}

void TDaemonCapi::GetErrorText(std::int32_t code, std::string& text) {
    // The layers below keep their texts in English for the trace; what the user reads of
    // them is said here in the user's language.
    if (code == kCapiStatusRecorderFailed && !recordingFailureText_.empty()) {
        text = recordingFailureText_;
        return;
    }
    if (code == kCapiStatusFileNotFound && SendFileError && daemon_ != nullptr) {
        text = SendFileFailureText(daemon_->GetResModule());
        return;
    }
    if (code != kDaemonStatusNumberTooLong) {
        TCapiTop::GetErrorText(code, text);
        return;
    }
    text = EnglishTexts()
               ? formatText(
                     "The number %s is too long: the network takes at most %zu digits. It "
                     "was not dialled: check the number.",
                     refusedNumber_.c_str(), kMostDialledDigits)
               : formatText(
                     "Die Nummer %s ist zu lang: das Netz nimmt h\xF6"
                     "chstens %zu Stellen. Sie wurde nicht gew\xE4hlt: bitte pr\xFC"
                     "fen Sie die Nummer.",
                     refusedNumber_.c_str(), kMostDialledDigits);
}

std::string TDaemonCapi::SendFileFailureText(const ResModule& language) const {
    constexpr std::uint32_t MSG_NOT_PLAYABLE = 44205;
    std::string cause;
    try {
        std::rethrow_exception(SendFileError);
    } catch (const EFileStepError& error) {
        cause = FileFailureReason(language, error.Failure());
    } catch (const std::exception& error) {
        cause = UserErrorText(language, error);
    }
    return ModuleResText(language, MSG_NOT_PLAYABLE, PathForText(SendFileName), cause);
}

bool TDaemonCapi::DialRecent(std::uint32_t& line) {
    if (daemon_ == nullptr) {
        return false;
    }
    // The list keeps its oldest number first.
    const TJNumberTable& recent = daemon_->Telephony().RecentCalls();
    for (std::size_t i = recent.RecordCount(); i-- > 0;) {
        const auto& entry = static_cast<const TJNumberData&>(recent.GetRecord(i));
        if (!entry.HasFlag(kRecordDeleted) && !entry.Number().empty()) {
            const std::string number(entry.Number());
            return Dial(line, number);
        }
    }
    return false;
}

bool TDaemonCapi::DialEntry(const TJTelefonbuchData& entry, std::uint32_t& line) {
    if (daemon_ == nullptr) {
        return false;
    }
    TDbFileTelephony& lookup = daemon_->Telephony();
    if (!entry.UseOwnMsn()) {
        return Dial(line, std::string(entry.Number()));
    }
    // The entry's own number goes out for this one call.
    const std::string ownMsn = lookup.OwnMsn();
    lookup.SetOwnMsn(std::string(entry.OwnMsn()));
    bool done = false;
    try {
        done = Dial(line, std::string(entry.Number()));
    } catch (...) {
        lookup.SetOwnMsn(ownMsn);
        throw;
    }
    lookup.SetOwnMsn(ownMsn);
    return done;
}

bool TDaemonCapi::PlaceCall(std::uint32_t& line, const TCapiPartyNumber& called,
                            const TCapiPartyNumber& calling) {
    if (!IsValidLine(line) || GetLine(line).IsBusy()) {
        line = FindFreeLineOfType(kLineCall);
    }
    if (line == 0) {
        return false;
    }
    TCapiLine& record = GetLine(line);
    record.CalledNumber = called;
    record.CallingNumber = calling;
    return MakeCall(line, 0);
}

std::string TDaemonCapi::BuildRecordingFileName(std::uint32_t line, std::uint8_t kind, bool mp3) {
    TDaemonLineData* data = daemon_ != nullptr ? daemon_->LineData(line) : nullptr;
    if (data == nullptr || !IsValidLine(line)) {
        return {};
    }
    const TISDNDaemonProfessionalOptions& options = daemon_->Options();
    TRecordingNameParts parts;
    parts.Convention = options.NamingConvention;
    parts.AddPrefix = options.NamePrefix;
    parts.Kind = kind;
    parts.Mp3 = mp3;
    parts.OwnNumber = data->OwnNumberText;
    parts.Number = data->PlainNumberText;
    parts.Name = data->CallerName;
    parts.Start = GetLine(line).SetupTime;
    data->RecordingKind = kind;
    // The line data names a recording once it is made (StartRecording): the answering
    // machine is given a name for every call, also for one it never records.
    // The journal names the recording by its whole path: it must keep it whole.
    const std::string& folder = daemon_->MessageDir;
    const std::size_t quotes =
        static_cast<std::size_t>(std::count(folder.begin(), folder.end(), '"'));
    return korvane::BuildRecordingFileName(folder, parts,
                                           MaxWholeMessage(TJISDNCallLogData::kMaxText) - quotes);
}

bool TDaemonCapi::StartRecording(std::uint32_t line, const std::string& fileName, std::uint32_t tag,
                                 int limitSeconds) {
    const bool started = TCapiTop::StartRecording(line, fileName, tag, limitSeconds);
    TDaemonLineData* data = daemon_ != nullptr ? daemon_->LineData(line) : nullptr;
    if (started && !QueryMode && data != nullptr && IsRecording(line)) {
        // The file the recording really writes (a WAV where MP3 could not be written); while
        // the answering machine's script runs, the recording is the caller's message.
        data->RecordingFileName = RecordingFileName(line);
        data->RecordingKind = IsScriptRunning(line) ? 1 : 0;
        // The call keeps its recording also when the telephone is killed now.
        daemon_->KeepCallsInProgress(true);
    }
    return started;
}

bool TDaemonCapi::GetScriptParams(std::uint32_t line, bool& found, std::string& params) {
    found = false;
    if (daemon_ == nullptr || !IsValidLine(line)) {
        return false;
    }
    const TJVoiceBoxData* profile = daemon_->VoiceBoxProfileFor(GetLine(line));
    if (profile == nullptr) {
        return false;
    }
    // The shipped announcement and beep speak the program's language.
    const ResModule language = daemon_->GetResModule();
    params = ScriptParamsText(*profile, BuildRecordingFileName(line, 1, false),
                              [&](const std::string& file) {
                                  return LanguageVariantOf(file, daemon_->ProgramDir, language);
                              });
    found = true;
    return true;
}

bool TDaemonCapi::CallDeflection(std::uint32_t line, const TCapiPartyNumber& number,
                                 const TCapiSubaddress& subaddress, bool presentationAllowed) {
    std::uint32_t handle = 0;
    // The forwarding layer keeps what it is given; it gets copies of the rule's records.
    const TCapiPartyNumber target = number;
    const TCapiSubaddress targetSubaddress = subaddress;
    return TCapiTop::CallDeflection(line, handle, 0, targetSubaddress, target,
                                    presentationAllowed ? 1 : 0);
}

}  // namespace korvane
