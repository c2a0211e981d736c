// TDaemonLineData: what the windows show about the call on one CAPI line: numbers and names
// as display texts, running time and charge, the state text, a display text that disappears
// after some seconds, the journal id and the recording file.
//
// The object never talks to windows itself. Each change goes to its host as a change kind
// (the daemon turns it into WM_DAEMON_LINEDATA), bracketed by kLineDataBegin and
// kLineDataEnd. The host also tells it what the engine knows of the line, so that line data
// can be tested without an engine.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "capi/coding/facility.h"
#include "foundation/party_number.h"
#include "platform/base/clock.h"

namespace korvane {

// Change kinds (lParam of WM_DAEMON_LINEDATA).
inline constexpr std::uint32_t kLineDataNumbers = 1;
inline constexpr std::uint32_t kLineDataNames = 2;
inline constexpr std::uint32_t kLineDataTime1 = 4;
inline constexpr std::uint32_t kLineDataTime2 = 8;
inline constexpr std::uint32_t kLineDataCharge = 16;
inline constexpr std::uint32_t kLineDataState = 32;
inline constexpr std::uint32_t kLineDataTimedShown = 128;
inline constexpr std::uint32_t kLineDataTimedRemoved = 256;
inline constexpr std::uint32_t kLineDataBegin = 512;
inline constexpr std::uint32_t kLineDataEnd = 1024;

inline constexpr std::uint32_t kNoJournalId = 0x0FFFFFFF;

// What the engine knows of a line at one moment.
struct TLineSnapshot {
    bool registered = false;
    std::uint8_t state = 0;
    int direction = -1;  // 1 outgoing, 0 incoming, -1 not known yet
    std::uint32_t connectTick = 0;
    std::uint32_t chargeUnits = 0;
    // The network's charge at the end of the call, once it came.
    std::optional<TCapiAOCERecord> endOfCallCharge;
    bool everConnected = false;
    std::string stateText;
    // The text to show when the call ended (the reason's text), empty for a silent end.
    std::string endText;
    // The error text of a supplementary service that failed on the line, empty when none.
    std::string supplText;
    // The connection sub-state: the early-B3 phase during set-up (2 to 4: the exchange's
    // in-band information), 5 once the call ended.
    std::uint8_t callKind = 0;
    bool scriptRunning = false;
    TCapiPartyNumber calling;
    TCapiPartyNumber called;
};

class TLineDataHost {
  public:
    virtual void NotifyLineData(std::uint32_t line, std::uint32_t kind) = 0;
    virtual TLineSnapshot LineSnapshot(std::uint32_t line) = 0;
    // Display text of a party number.
    virtual std::string NumberText(const TCapiPartyNumber& number) = 0;
    // The caller-name lookup (quick: only the fast sources). True when a name was found.
    virtual bool FindNameForNumber(const TCapiPartyNumber& number, bool incoming, bool quick,
                                   std::string& extra, std::string& name) = 0;
    virtual std::string FindMsnName(const TCapiPartyNumber& number) = 0;
    virtual std::string DescribeNumber(const std::string& text, std::uint32_t flags) = 0;
    // Charge per unit and currency text.
    virtual double ChargePerUnit() = 0;
    virtual std::string CurrencyText() = 0;
    virtual bool EnglishLanguage() = 0;
    virtual Clock& LineClock() = 0;
    // The instant a call's time is measured at (ms of LineClock, 32 bits).
    virtual std::uint32_t CallTimeNow() { return static_cast<std::uint32_t>(LineClock().nowMs()); }

  protected:
    ~TLineDataHost() = default;
};

class TDaemonLineData {
  public:
    TDaemonLineData(TLineDataHost& host, std::uint32_t line);

    void Changed(std::uint32_t kind);
    // Kinds 512, 1, 2, 4, 8, 16, 32, 1024 when something changed or when forced.
    void NotifyAllChanged(bool force);
    void UpdateText();
    void UpdateChargeText();
    void UpdateTimeTexts();
    std::string TimeText(int format);
    std::string ChargeText();
    // Seconds < 0: the default duration.
    void ShowTimedText(const std::string& text, int seconds);
    void UpdateTimedText(bool force);
    void ClearTimedText();
    // A shown text that is `from` becomes `to` for the rest of its time (a prompt of the
    // window after a language switch).
    void ReplaceTimedText(const std::string& from, const std::string& to);
    bool ResolveCallerName(bool quick);

    std::uint32_t Line() const { return line_; }

    // --- the texts the windows show ---
    std::uint8_t LastState = 5;
    bool IsChanged = false;
    std::string OwnNumberText;
    std::string MsnName;
    std::string DialledText;
    std::string DisplayName;
    std::string PlainNumberText;
    std::string CallerName;
    std::string DescribedNumber;
    std::string ExtraNameText;
    std::string PresetName;
    std::string StateText;
    bool StateTextFlag = false;
    std::string TimeText1;
    std::string TimeText2;
    std::string ChargeTextValue;
    std::string DirectionText;
    std::string RecordingFileName;
    std::uint8_t RecordingKind = 0;
    std::uint32_t AudioSlot = 0;
    std::int32_t CallStateCode = -1;
    std::uint32_t JournalId = kNoJournalId;
    bool Resolved = false;
    std::string TimedText;
    std::uint32_t TimedTextActive = 0;
    Millis TimedTextStart = 0;
    Millis TimedTextEnd = 0;
    std::uint32_t DefaultDuration = 5;
    // The four texts of the line-status record (two of 15, two of 50 characters).
    std::string StatusText1, StatusText2, StatusText3, StatusText4;

  private:
    void announce(std::uint32_t kind);
    void clearCall();
    static std::int32_t callStateCode(const TLineSnapshot& s);

    TLineDataHost& host_;
    std::uint32_t line_;
};

}  // namespace korvane
