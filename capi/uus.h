// TCapiUUS: user-user information. What the network delivers reaches DoUserUserData as a
// copy of the line's record, so that a handler may keep or change it while the line's own
// record stays as received; SendUserUserData sends user-user information during a call.
#pragma once

#include <string>

#include "capi/njoykey_handset.h"

namespace korvane {

class TCapiUUS : public TCapiNJoyKeyHandset {
  public:
    // The most user-user bytes one message carries.
    static constexpr std::size_t kMaxUserUserData = 128;

    explicit TCapiUUS(TComponent* owner = nullptr, Clock& clock = steadyClock());

    void DoUserUserData(TCapiLine& line, const TCapiUserUserData& data) override;

    // Sends `data` (protocol discriminator first) to the other party in an INFO_REQ of a
    // line whose call is set up; status 10 for an invalid line, 11 for a line without a call
    // or data longer than a message carries, 12 when the request cannot be put.
    bool SendUserUserData(std::uint32_t line, const std::string& data);
};

}  // namespace korvane
