// The call a TAPI application placed through the two-way provider, followed on the ISDN line
// that dialled it: each change of the line becomes the TAPI call state the application sees
// (dialling, proceeding, ringing at the other end, connected, busy), kept in order, and handed
// over once the provider has completed the application's request (TAPI takes no state of a
// call before that). When the line's call has ended the link drops the call (DISCONNECTED,
// then IDLE). A call that nothing could be dialled for ends at once.
//
// With "always report a successful connection" on, the call is reported connected as soon as
// the request is complete, and nothing more before it ends.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>

#include "capi/line.h"

namespace korvane {

// The TAPI call state of an outgoing call on `line` as it stands (LINECALLSTATE_*); nothing
// while the line's state has none to report (clearing, on hold, or no call at all).
std::optional<std::uint32_t> providerCallState(const TCapiLine& line);

class TProviderCall {
  public:
    // The call was placed on `line` (after the dial was asked for).
    void Placed(const TCapiLine& line);
    // The provider has completed the application's request.
    void Completed(bool connectedAtOnce);
    // A line changed; only the followed call's line counts.
    void LineChanged(const TCapiLine& line);
    // Nothing more is reported (the application dropped the call itself).
    void Forget();

    struct TReport {
        std::deque<std::uint32_t> states;  // to report, in order
        bool ended = false;                // then drop the call
    };
    // What is to be reported now; nothing before the request is complete. After an `ended`
    // report the call is no longer followed.
    TReport Take();

    bool Following() const { return line_ != 0; }
    // Whether a Take would report something.
    bool Due() const { return completed_ && (!pending_.empty() || ended_); }
    std::uint32_t Line() const { return line_; }

  private:
    void add(std::uint32_t state);

    std::uint32_t line_ = 0;
    bool completed_ = false;
    bool connectedAtOnce_ = false;
    bool ended_ = false;
    std::optional<std::uint32_t> last_;
    std::deque<std::uint32_t> pending_;
};

}  // namespace korvane
