/*
 * Sends user-user data as an INFO_REQ on a line with a call, and hands received data on to the
 * base class as a separate copy.
 */
#include "capi/uus.h"

namespace korvane {

TCapiUUS::TCapiUUS(TComponent* owner, Clock& clock) : TCapiNJoyKeyHandset(owner, clock) {}

void TCapiUUS::DoUserUserData(TCapiLine& line, const TCapiUserUserData& data) {
    const TCapiUserUserData copy = data;
    TCapiNJoyKeyHandset::DoUserUserData(line, copy);
}

bool TCapiUUS::SendUserUserData(std::uint32_t n, const std::string& data) {
    TCapiLine* line = BeginOperation(n, "UUS.SendUserUserData");
    if (line == nullptr) {
        return false;
    }
    if (line->PLCI == 0 || !line->IsBusy() || data.empty() || data.size() > kMaxUserUserData) {
        SetErrorCode(kCapiStatusInvalidState);
        return false;
    }
    // Query mode stops after the checks, before a message number is taken or anything is sent.
    if (QueryMode) {
        return true;
    }
    CapiHeldStruct userUser;
    // The structure starts with its length, so three data bytes become 03 and those bytes. The
    // limit of 128 keeps the length within one byte.
    userUser.push_back(static_cast<std::uint8_t>(data.size()));
    userUser.insert(userUser.end(), data.begin(), data.end());
    CapiAdditionalInfo info;
    info.Useruserdata = userUser;
    TCapiMessageRecord record;
    const std::uint16_t number = NextMessageNumber();
    if (!IsInfoOk(InfoReq(record, CallAddress(*line, line->PLCI), number, {}, info))) {
        SetErrorCode(kCapiStatusRequestFailed);
    }
    return ErrorCode() == 0;
}

}  // namespace korvane
