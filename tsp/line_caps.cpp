// The fixed structures that the provider answers: capabilities and status of the line, its
// address and its call. A structure too small for its fixed part gets
// LINEERR_STRUCTURETOOSMALL with the size it needs, and nothing is written beyond it.
#include <algorithm>
#include <cstring>

#include "foundation/text.h"
#include "tsp/dial_string.h"
#include "tsp/provider.h"

namespace korvane::tsp {

using namespace tapi;

namespace {

// The smallest dwNeededSize that lineGetDevCaps reports. Longer strings raise it; a structure too
// small for the fixed part is told this value.
inline constexpr DWORD kDevCapsWithStrings = 410;

// False (after telling the needed size where the header fits) when `header` holds less than
// `fixedSize` bytes.
template <typename T>
bool fits(T* structure, DWORD neededSize, DWORD fixedSize) {
    // Without room for the header there is nowhere to write the needed size, so the structure is
    // left untouched.
    if (structure->dwTotalSize < sizeof(VarHeader)) {
        return false;
    }
    if (structure->dwTotalSize < fixedSize) {
        structure->dwNeededSize = neededSize;
        // Only the header is valid after this failure, and the used size says so.
        structure->dwUsedSize = sizeof(VarHeader);
        return false;
    }
    return true;
}

// Checks a fixed-size structure of the caller and marks it as filled: 0, or the error that
// the caller is given.
template <typename T>
LONG prepare(T* structure) {
    if (structure == nullptr) {
        return LINEERR_INVALPOINTER;
    }
    if (!fits(structure, sizeof(T), sizeof(T))) {
        return LINEERR_STRUCTURETOOSMALL;
    }
    // The remaining fields are not cleared: whatever the calling method does not set keeps the
    // value that the caller had there.
    structure->dwNeededSize = structure->dwUsedSize = sizeof(T);
    return kSuccess;
}

// Writes `text` as UTF-16 with its zero at `offset` of `structure`; gives its size in bytes.
DWORD putWide(void* structure, DWORD offset, const std::u16string& text) {
    // "Korvane TAPI" has 12 characters, so (12 + 1) * 2 = 26 bytes. The room is not checked here;
    // the caller must have done so.
    const DWORD size = static_cast<DWORD>((text.size() + 1) * sizeof(char16_t));
    auto* at = static_cast<unsigned char*>(structure) + offset;
    std::memcpy(at, text.c_str(), size);
    return size;
}

// The values that do not depend on the variant. One address and one active call match the single
// TSPLineData record; lineMakeCall enforces the limit by refusing a second call. No size or offset
// is set here, so the order relative to the strings is free.
void FillDevCapsDefaults(LINEDEVCAPS& caps) {
    caps.dwStringFormat = STRINGFORMAT_ASCII;
    caps.dwAddressModes = LINEADDRESSMODE_ADDRESSID;
    caps.dwNumAddresses = 1;
    caps.dwBearerModes = 3;
    caps.dwMaxRate = 64000;
    caps.dwMediaModes = LINEMEDIAMODE_INTERACTIVEVOICE;
    caps.dwDevCapFlags = 0x1E0;
    caps.dwMaxNumActiveCalls = 1;
    caps.dwRingModes = 1;
    caps.dwLineFeatures = LINEFEATURE_MAKECALL;
}

// As with the line, one active call is the limit. The party IDs are declared unavailable because
// the provider has no caller or redirection data to give.
void FillAddressCapsDefaults(LINEADDRESSCAPS& caps) {
    caps.dwAddressSharing = 1;
    caps.dwCallInfoStates = 0x30;
    caps.dwCallerIDFlags = LINECALLPARTYID_UNAVAIL;
    caps.dwCalledIDFlags = LINECALLPARTYID_UNAVAIL;
    caps.dwRedirectionIDFlags = LINECALLPARTYID_UNAVAIL;
    caps.dwRedirectingIDFlags = LINECALLPARTYID_UNAVAIL;
    caps.dwCallStates = 0xC31F;
    caps.dwDialToneModes = 0x20;
    caps.dwBusyModes = 8;
    caps.dwSpecialInfo = 0x10;
    caps.dwDisconnectModes = 0x1861;
    caps.dwMaxNumActiveCalls = 1;
    caps.dwAddrCapFlags = 0x20;
    caps.dwCallFeatures = 0x200085;
    caps.dwAddressFeatures = LINEADDRFEATURE_MAKECALL;
}

// Leaves out dwMediaMode and dwOrigin, which lineGetCallInfo takes from the call's record. With
// the party IDs marked unavailable, no strings need to follow the fixed part.
void FillCallInfoDefaults(LINECALLINFO& info) {
    info.dwBearerMode = LINEBEARERMODE_VOICE;
    info.dwCallStates = 0xC31B;
    info.dwReason = LINECALLREASON_DIRECT;
    info.dwCallerIDFlags = LINECALLPARTYID_UNAVAIL;
    info.dwCalledIDFlags = LINECALLPARTYID_UNAVAIL;
    info.dwConnectedIDFlags = LINECALLPARTYID_UNAVAIL;
    info.dwRedirectionIDFlags = LINECALLPARTYID_UNAVAIL;
    info.dwRedirectingIDFlags = LINECALLPARTYID_UNAVAIL;
}

}  // namespace

// Answers in two stages: the fixed part needs sizeof(LINEDEVCAPS), the strings behind it need
// dwNeededSize. A caller can ask with a small structure, read dwNeededSize and ask again with a
// larger one.
LONG TspProvider::lineGetDevCaps(LINEDEVCAPS* caps) {
    if (caps == nullptr) {
        return LINEERR_INVALPOINTER;
    }
    if (!fits(caps, kDevCapsWithStrings, sizeof(LINEDEVCAPS))) {
        return LINEERR_STRUCTURETOOSMALL;
    }
    const auto providerInfo = AnsiToUtf16("Korvane TAPI");
    const auto lineName = AnsiToUtf16(variant_.lineName);
    const DWORD withStrings = static_cast<DWORD>(
        sizeof(LINEDEVCAPS) + (providerInfo.size() + 1 + lineName.size() + 1) * sizeof(char16_t));
    // The larger of the two is reported, so a short line name still asks for 410 bytes, while a
    // name that takes the sum beyond 410 gets the room it needs.
    caps->dwNeededSize = std::max(kDevCapsWithStrings, withStrings);
    caps->dwUsedSize = sizeof(LINEDEVCAPS);
    // The strings go in together or not at all. With too little room the call still succeeds:
    // dwUsedSize stays at the fixed part and the string offsets and sizes are not written.
    if (caps->dwTotalSize >= caps->dwNeededSize) {
        caps->dwProviderInfoOffset = sizeof(LINEDEVCAPS);
        caps->dwProviderInfoSize = putWide(caps, caps->dwProviderInfoOffset, providerInfo);
        // The line name follows the provider info directly. That text takes 26 bytes with its
        // zero, so the name starts 26 bytes after the fixed part.
        caps->dwLineNameOffset = caps->dwProviderInfoOffset + caps->dwProviderInfoSize;
        caps->dwLineNameSize = putWide(caps, caps->dwLineNameOffset, lineName);
        caps->dwUsedSize = caps->dwNeededSize;
    }
    FillDevCapsDefaults(*caps);
    return kSuccess;
}

LONG TspProvider::lineGetAddressCaps(DWORD deviceId, DWORD addressId, LINEADDRESSCAPS* caps) {
    if (const LONG error = prepare(caps); error != kSuccess) {
        return error;
    }
    caps->dwLineDeviceID = deviceId;
    FillAddressCapsDefaults(*caps);
    // The line has the single address 0. For another one the structure is filled all the same, but
    // the error tells the caller not to use it.
    return addressId == 0 ? kSuccess : LINEERR_INVALADDRESSID;
}

LONG TspProvider::lineGetAddressStatus(HDRVLINE hdLine, LINEADDRESSSTATUS* status) {
    const TSPLineData* line = lineOf(hdLine);
    if (line == nullptr) {
        return LINEERR_INVALLINEHANDLE;
    }
    if (const LONG error = prepare(status); error != kSuccess) {
        return error;
    }
    // Counted by the service's call handle, so a call counts from lineMakeCall until it is closed,
    // whatever state it has reached.
    status->dwNumActiveCalls = line->htCall != nullptr ? 1 : 0;
    status->dwAddressFeatures = LINEADDRFEATURE_MAKECALL;
    return kSuccess;
}

LONG TspProvider::lineGetLineDevStatus(HDRVLINE hdLine, LINEDEVSTATUS* status) {
    const TSPLineData* line = lineOf(hdLine);
    if (line == nullptr) {
        return LINEERR_INVALLINEHANDLE;
    }
    if (const LONG error = prepare(status); error != kSuccess) {
        return error;
    }
    status->dwRoamMode = LINEROAMMODE_UNAVAIL;
    status->dwDevStatusFlags = 5;
    // Counted by call state, unlike lineGetAddressStatus: a call that has no state yet, or has
    // gone idle (stored as 0), does not count, and the line offers to make a call.
    if (line->dwCallState != 0) {
        status->dwNumActiveCalls = 1;
    } else {
        status->dwNumActiveCalls = 0;
        status->dwLineFeatures = LINEFEATURE_MAKECALL;
    }
    return kSuccess;
}

LONG TspProvider::lineGetCallInfo(HDRVCALL hdCall, LINECALLINFO* info) {
    const TSPLineData* line = callOf(hdCall);
    if (line == nullptr) {
        return LINEERR_INVALCALLHANDLE;
    }
    if (const LONG error = prepare(info); error != kSuccess) {
        return error;
    }
    // Both were set by lineMakeCall for an outgoing call.
    info->dwMediaMode = line->dwMediaMode;
    info->dwOrigin = line->dwOrigin;
    FillCallInfoDefaults(*info);
    return kSuccess;
}

LONG TspProvider::lineGetCallStatus(HDRVCALL hdCall, LINECALLSTATUS* status) {
    const TSPLineData* line = callOf(hdCall);
    if (line == nullptr) {
        return LINEERR_INVALCALLHANDLE;
    }
    if (const LONG error = prepare(status); error != kSuccess) {
        return error;
    }
    // A call that has gone idle reads as 0 here, because the record stores IDLE that way.
    status->dwCallState = line->dwCallState;
    status->dwCallFeatures = LINECALLFEATURE_DROP;
    return kSuccess;
}

LONG TspProvider::lineGetID(HDRVLINE hdLine, HDRVCALL hdCall, DWORD select, VARSTRING* deviceId,
                            LPCWSTR deviceClass) {
    // Only LINECALLSELECT_CALL looks at the call handle; any other selection is answered through
    // the line handle.
    const TSPLineData* line = select == LINECALLSELECT_CALL ? callOf(hdCall) : lineOf(hdLine);
    if (line == nullptr) {
        return select == LINECALLSELECT_CALL ? LINEERR_INVALCALLHANDLE : LINEERR_INVALLINEHANDLE;
    }
    if (deviceId == nullptr || deviceClass == nullptr) {
        return LINEERR_INVALPOINTER;
    }
    // "tapi/line" is the one class with an ID here: the device ID that lineOpen was given.
    if (!cp1252SameText(Utf16ToAnsi(deviceClass, 64), "tapi/line")) {
        return LINEERR_NODEVICE;
    }
    constexpr DWORD kNeeded = sizeof(VARSTRING) + sizeof(DWORD);
    if (deviceId->dwTotalSize < sizeof(VarHeader)) {
        return LINEERR_STRUCTURETOOSMALL;
    }
    deviceId->dwNeededSize = kNeeded;
    // Room for the header but not for the ID still counts as success, unlike in the other methods:
    // the caller compares dwNeededSize with dwTotalSize and asks again.
    if (deviceId->dwTotalSize < kNeeded) {
        deviceId->dwUsedSize = sizeof(VarHeader);
        return kSuccess;
    }
    deviceId->dwUsedSize = kNeeded;
    deviceId->dwStringFormat = STRINGFORMAT_BINARY;
    deviceId->dwStringSize = sizeof(DWORD);
    deviceId->dwStringOffset = sizeof(VARSTRING);
    // The ID sits right behind the VARSTRING, where dwStringOffset points. memcpy writes it
    // without assuming how that place is aligned.
    std::memcpy(reinterpret_cast<unsigned char*>(deviceId) + sizeof(VARSTRING), &line->dwDeviceID,
                sizeof(DWORD));
    return kSuccess;
}

}  // namespace korvane::tsp
