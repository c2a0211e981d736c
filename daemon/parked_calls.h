// Calls the user parks in the network (terminal portability) and takes back, on the same
// line or another: one call to the telephone. At the park the call's line record and line
// texts are kept under the call identity the park used; when a line takes the call back
// with that identity, they are put on the line again, so that the line shows the party and
// name as before and its time runs on, and the journal keeps the call once, with its start,
// its parties and the whole connected time. A call never taken back keeps the entry it had
// at the park.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "capi/line.h"
#include "daemon/call_entry.h"
#include "daemon/line_data.h"

namespace korvane {

class TParkedCalls {
  public:
    static constexpr std::uint32_t kLines = 17;

    // A park or a take-back went out on the line with this call identity.
    void ParkRequested(std::uint32_t line, const std::string& identity);
    void UnparkRequested(std::uint32_t line, const std::string& identity);

    // The line's call is parked: kept under the identity of its park, with `entry`, the
    // journal entry it has if it never comes back (none: it is not journaled).
    void Parked(const TCapiLine& line, const TDaemonLineData& data,
                std::optional<TCallEntry> entry);
    // Whether the line's call, which has just ended on the line, went into the park: then it
    // is not journaled yet.
    bool WentIntoThePark(std::uint32_t line) const;
    // The line took a parked call back: its record and texts are this telephone's call
    // again. False when the call was not parked here (another telephone parked it).
    bool TakeBack(TCapiLine& line, TDaemonLineData& data);
    // The line is idle: what was asked on it is done.
    void LineIdle(std::uint32_t line);

    // The entries of the calls still in the park.
    std::vector<TCallEntry> Entries() const;
    void Clear();

  private:
    // What the line knew of the call, and what it showed.
    struct Call {
        std::optional<TCallEntry> entry;
        TCapiPartyNumber calledNumber;
        TCapiPartyNumber callingNumber;
        std::uint8_t outgoing = 0;
        TDateTime setupTime = 0;
        TDateTime connectTime = 0;
        std::uint32_t setupTick = 0;
        std::uint32_t connectTick = 0;
        std::uint32_t chargeUnits = 0;
        std::string ownNumberText, msnName, dialledText, displayName, plainNumberText, callerName,
            describedNumber, extraNameText, presetName, directionText, recordingFileName;
        std::uint8_t recordingKind = 0;
        bool resolved = false;
    };
    struct LineRequests {
        std::string park;
        std::string unpark;
        bool parked = false;
    };
    bool valid(std::uint32_t line) const { return line >= 1 && line <= kLines; }

    std::map<std::string, Call> parked_;
    std::array<LineRequests, kLines + 1> lines_{};
};

}  // namespace korvane
