// The telephony types, constants and structures that the provider and its host use, written
// from what the provider's exports expect: 32-bit fields, the structure sizes of TAPI 2.0,
// results as negative 32-bit values. On this system strings are UTF-16 (char16_t) and
// handles are pointer-sized.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// Fixed at 32 bits because a plain long is 64 bits wide on many 64-bit systems, where a negative
// result and the structure sizes would no longer match.
typedef std::int32_t LONG;
typedef std::uint32_t DWORD;
typedef DWORD* LPDWORD;
typedef char16_t WCHAR;
typedef const WCHAR* LPCWSTR;
typedef WCHAR* LPWSTR;
typedef void* HWND;

// Opaque handles: TAPI's side of a line and a call, and the provider's.
typedef struct KvTapiLine* HTAPILINE;
// Each handle points to its own incomplete struct, so passing an HDRVCALL where an HTAPICALL is
// expected fails to compile, and neither can be dereferenced through this header.
typedef struct KvTapiCall* HTAPICALL;
typedef struct KvDrvLine* HDRVLINE;
typedef struct KvDrvCall* HDRVCALL;
typedef struct KvDrvDialog* HDRVDIALOG;
typedef DWORD DRV_REQUESTID;
// As wide as a pointer, so a callback parameter can carry a handle or an address. A DWORD would
// cut off the upper half on a 64-bit system.
typedef std::uintptr_t DWORD_PTR;

// TAPI's callbacks: events of a line or call, and the completion of an asynchronous request.
typedef void (*LINEEVENT)(HTAPILINE htLine, HTAPICALL htCall, DWORD dwMsg, DWORD_PTR dwParam1,
                          DWORD_PTR dwParam2, DWORD_PTR dwParam3);
// Finishes a request that was accepted earlier: dwRequestID is the number TAPI gave with the
// request, and lResult is 0 or one of the negative LINEERR codes.
typedef void (*ASYNC_COMPLETION)(DRV_REQUESTID dwRequestID, LONG lResult);
typedef void (*TUISPIDLLCALLBACK)(DWORD_PTR dwObjectID, DWORD dwObjectType, void* lpParams,
                                  DWORD dwSize);

// lineGetProviderList as the telephony service offers it to the provider.
struct LINEPROVIDERLIST;
// The list type is only declared before this point, at global scope. Its definition further down
// must stay outside the namespace, or it would be a different type from the one named here.
typedef LONG (*LINEGETPROVIDERLIST)(DWORD dwAPIVersion, LINEPROVIDERLIST* lpProviderList);

}  // extern "C"

namespace korvane::tapi {

// Asynchronous requests answer with their positive request ID instead of 0, so a test for failure
// has to be "less than 0", not "different from 0".
inline constexpr LONG kSuccess = 0;

// Results (negative as 32-bit values).
inline constexpr LONG lineErr(std::uint32_t code) {
    // Keeps the bit pattern and changes only the sign: 0x80000048 becomes -2147483576. Without the
    // cast the codes would be large positive numbers and a "less than 0" test would miss them.
    return static_cast<LONG>(code);
}
inline constexpr LONG LINEERR_CALLUNAVAIL = lineErr(0x80000005);
inline constexpr LONG LINEERR_INVALADDRESS = lineErr(0x80000010);
inline constexpr LONG LINEERR_INVALADDRESSID = lineErr(0x80000011);
inline constexpr LONG LINEERR_INVALCALLHANDLE = lineErr(0x80000018);
inline constexpr LONG LINEERR_INVALCALLSTATE = lineErr(0x8000001C);
inline constexpr LONG LINEERR_INVALLINEHANDLE = lineErr(0x8000002B);
inline constexpr LONG LINEERR_INVALPOINTER = lineErr(0x80000035);
inline constexpr LONG LINEERR_NODEVICE = lineErr(0x80000042);
inline constexpr LONG LINEERR_NODRIVER = lineErr(0x80000043);
inline constexpr LONG LINEERR_NOMEM = lineErr(0x80000044);
inline constexpr LONG LINEERR_OPERATIONFAILED = lineErr(0x80000048);
inline constexpr LONG LINEERR_STRUCTURETOOSMALL = lineErr(0x8000004D);
inline constexpr LONG LINEERR_NOMULTIPLEINSTANCE = lineErr(0x80000056);

// Versions.
inline constexpr DWORD kTapiVersion20 = 0x00020000;
// The major version is in the high 16 bits and the minor in the low 16, so 0x00020001 is 2.1 and
// versions can be compared as plain numbers.
inline constexpr DWORD kTapiVersion201 = 0x00020001;

// Messages of LINEEVENT.
inline constexpr DWORD LINE_CALLSTATE = 2;
// Sent by a provider to announce a call that TAPI has no handle for yet. dwParam1 carries the
// HDRVCALL and dwParam2 the address where TAPI stores its HTAPICALL, hence the pointer-sized
// parameters.
inline constexpr DWORD LINE_NEWCALL = 500;

// Call states.
inline constexpr DWORD LINECALLSTATE_IDLE = 0x1;
// Each state is a single bit, so a field such as dwCallStates can hold a set: connected or
// disconnected is 0x100 | 0x4000 = 0x4100. A call itself is in one state at a time.
inline constexpr DWORD LINECALLSTATE_OFFERING = 0x2;
inline constexpr DWORD LINECALLSTATE_ACCEPTED = 0x4;
inline constexpr DWORD LINECALLSTATE_DIALTONE = 0x8;
inline constexpr DWORD LINECALLSTATE_DIALING = 0x10;
inline constexpr DWORD LINECALLSTATE_RINGBACK = 0x20;
inline constexpr DWORD LINECALLSTATE_BUSY = 0x40;
inline constexpr DWORD LINECALLSTATE_SPECIALINFO = 0x80;
inline constexpr DWORD LINECALLSTATE_CONNECTED = 0x100;
inline constexpr DWORD LINECALLSTATE_PROCEEDING = 0x200;
// The bits between 0x200 and 0x4000 belong to TAPI's hold and conference states, so they are not
// free for new values.
inline constexpr DWORD LINECALLSTATE_DISCONNECTED = 0x4000;

inline constexpr DWORD LINECALLORIGIN_OUTBOUND = 0x1;
inline constexpr DWORD LINECALLORIGIN_UNAVAIL = 0x20;
inline constexpr DWORD LINEMEDIAMODE_INTERACTIVEVOICE = 0x4;
inline constexpr DWORD LINEADDRESSMODE_ADDRESSID = 0x1;
inline constexpr DWORD LINEADDRESSMODE_DIALABLEADDR = 0x2;
inline constexpr DWORD LINECALLSELECT_CALL = 0x4;
inline constexpr DWORD LINETSPIOPTION_NONREENTRANT = 0x1;
inline constexpr DWORD STRINGFORMAT_ASCII = 0x1;
inline constexpr DWORD STRINGFORMAT_BINARY = 0x4;
inline constexpr DWORD LINECALLFEATURE_DROP = 0x80;
// The same ability has a different bit at each level: 0x2 in an address's dwAddressFeatures, 0x8
// in a line's dwLineFeatures. Swapping the two compiles but reports another feature.
inline constexpr DWORD LINEADDRFEATURE_MAKECALL = 0x2;
inline constexpr DWORD LINEFEATURE_MAKECALL = 0x8;
inline constexpr DWORD LINEROAMMODE_UNAVAIL = 0x2;
inline constexpr DWORD LINEBEARERMODE_VOICE = 0x1;
inline constexpr DWORD LINECALLREASON_DIRECT = 0x1;
// Belongs in the ID flags of a call party. The "unavailable" values differ by field: 0x40 here,
// 0x20 for the call origin and 0x2 for the roaming mode.
inline constexpr DWORD LINECALLPARTYID_UNAVAIL = 0x40;

// The fields that every variable-size structure begins with.
struct VarHeader {
    // Set by the caller to the size of its buffer. Nothing may be written beyond it, and whoever
    // fills the structure must leave it as it is.
    DWORD dwTotalSize;
    // The bytes the complete answer would take, even if they don't fit, so the caller can retry
    // with a larger buffer. A VARSTRING with 10 bytes of text needs 24 + 10 = 34.
    DWORD dwNeededSize;
    // The bytes really filled in. If only the fixed 24 bytes of that VARSTRING fit, this is 24
    // while dwNeededSize stays 34.
    DWORD dwUsedSize;
};

struct VARSTRING {
    DWORD dwTotalSize;
    DWORD dwNeededSize;
    DWORD dwUsedSize;
    DWORD dwStringFormat;
    DWORD dwStringSize;
    // Counted in bytes from the start of the structure, as are the other offsets in these
    // structures. Text placed right behind the fixed part has offset 24.
    DWORD dwStringOffset;
};
static_assert(sizeof(VARSTRING) == 24);

// Four DWORDs, 16 bytes. It is embedded by value in other structures, so a change in its size
// moves the fields that follow it there.
struct LINEDIALPARAMS {
    DWORD dwDialPause;
    DWORD dwDialSpeed;
    DWORD dwDigitDuration;
    DWORD dwWaitForDialtone;
};

struct LINEDEVCAPS {
    DWORD dwTotalSize;
    DWORD dwNeededSize;
    DWORD dwUsedSize;
    DWORD dwProviderInfoSize;
    DWORD dwProviderInfoOffset;
    DWORD dwSwitchInfoSize;
    DWORD dwSwitchInfoOffset;
    DWORD dwPermanentLineID;
    DWORD dwLineNameSize;
    DWORD dwLineNameOffset;
    DWORD dwStringFormat;
    DWORD dwAddressModes;
    // Address IDs count from 0, so a line with one address accepts only ID 0.
    DWORD dwNumAddresses;
    DWORD dwBearerModes;
    DWORD dwMaxRate;
    DWORD dwMediaModes;
    DWORD dwGenerateToneModes;
    DWORD dwGenerateToneMaxNumFreq;
    DWORD dwGenerateDigitModes;
    DWORD dwMonitorToneMaxNumFreq;
    DWORD dwMonitorToneMaxNumEntries;
    DWORD dwMonitorDigitModes;
    DWORD dwGatherDigitsMinTimeout;
    DWORD dwGatherDigitsMaxTimeout;
    DWORD dwMedCtlDigitMaxListSize;
    DWORD dwMedCtlMediaMaxListSize;
    DWORD dwMedCtlToneMaxListSize;
    DWORD dwMedCtlCallStateMaxListSize;
    DWORD dwDevCapFlags;
    DWORD dwMaxNumActiveCalls;
    DWORD dwAnswerMode;
    DWORD dwRingModes;
    DWORD dwLineStates;
    DWORD dwUUIAcceptSize;
    DWORD dwUUIAnswerSize;
    DWORD dwUUIMakeCallSize;
    DWORD dwUUIDropSize;
    DWORD dwUUISendUserUserInfoSize;
    DWORD dwUUICallInfoSize;
    LINEDIALPARAMS MinDialParams;
    LINEDIALPARAMS MaxDialParams;
    LINEDIALPARAMS DefaultDialParams;
    DWORD dwNumTerminals;
    DWORD dwTerminalCapsSize;
    DWORD dwTerminalCapsOffset;
    DWORD dwTerminalTextEntrySize;
    DWORD dwTerminalTextSize;
    DWORD dwTerminalTextOffset;
    DWORD dwDevSpecificSize;
    DWORD dwDevSpecificOffset;
    DWORD dwLineFeatures;
    DWORD dwSettableDevStatus;
    // The class names form one block: each ends with a null character, and one more null closes
    // the list. The size in bytes includes these terminators.
    DWORD dwDeviceClassesSize;
    DWORD dwDeviceClassesOffset;
};
// 39 DWORDs, three LINEDIALPARAMS of four and 12 more DWORDs make 63 * 4 = 252. The check stops an
// added or lost field from silently moving the rest.
static_assert(sizeof(LINEDEVCAPS) == 252);

struct LINEADDRESSCAPS {
    DWORD dwTotalSize;
    DWORD dwNeededSize;
    DWORD dwUsedSize;
    DWORD dwLineDeviceID;
    DWORD dwAddressSize;
    DWORD dwAddressOffset;
    DWORD dwDevSpecificSize;
    DWORD dwDevSpecificOffset;
    DWORD dwAddressSharing;
    DWORD dwAddressStates;
    DWORD dwCallInfoStates;
    DWORD dwCallerIDFlags;
    DWORD dwCalledIDFlags;
    DWORD dwConnectedIDFlags;
    DWORD dwRedirectionIDFlags;
    DWORD dwRedirectingIDFlags;
    DWORD dwCallStates;
    DWORD dwDialToneModes;
    DWORD dwBusyModes;
    DWORD dwSpecialInfo;
    DWORD dwDisconnectModes;
    DWORD dwMaxNumActiveCalls;
    DWORD dwMaxNumOnHoldCalls;
    DWORD dwMaxNumOnHoldPendingCalls;
    DWORD dwMaxNumConference;
    DWORD dwMaxNumTransConf;
    DWORD dwAddrCapFlags;
    // Takes LINECALLFEATURE bits, what can be done to a call, whereas dwAddressFeatures below
    // takes LINEADDRFEATURE bits, what can be done on the address.
    DWORD dwCallFeatures;
    DWORD dwRemoveFromConfCaps;
    DWORD dwRemoveFromConfState;
    DWORD dwTransferModes;
    DWORD dwParkModes;
    DWORD dwForwardModes;
    DWORD dwMaxForwardEntries;
    DWORD dwMaxSpecificEntries;
    DWORD dwMinFwdNumRings;
    DWORD dwMaxFwdNumRings;
    DWORD dwMaxCallCompletions;
    DWORD dwCallCompletionConds;
    DWORD dwCallCompletionModes;
    DWORD dwNumCompletionMessages;
    DWORD dwCompletionMsgTextEntrySize;
    DWORD dwCompletionMsgTextSize;
    DWORD dwCompletionMsgTextOffset;
    DWORD dwAddressFeatures;
    DWORD dwPredictiveAutoTransferStates;
    DWORD dwNumCallTreatments;
    DWORD dwCallTreatmentListSize;
    DWORD dwCallTreatmentListOffset;
    DWORD dwDeviceClassesSize;
    DWORD dwDeviceClassesOffset;
    DWORD dwMaxCallDataSize;
    DWORD dwCallFeatures2;
    DWORD dwMaxNoAnswerTimeout;
    DWORD dwConnectedModes;
    DWORD dwOfferingModes;
    DWORD dwAvailableMediaModes;
};
static_assert(sizeof(LINEADDRESSCAPS) == 228);

struct LINEADDRESSSTATUS {
    DWORD dwTotalSize;
    DWORD dwNeededSize;
    DWORD dwUsedSize;
    DWORD dwNumInUse;
    DWORD dwNumActiveCalls;
    DWORD dwNumOnHoldCalls;
    DWORD dwNumOnHoldPendCalls;
    DWORD dwAddressFeatures;
    DWORD dwNumRingsNoAnswer;
    DWORD dwForwardNumEntries;
    DWORD dwForwardSize;
    DWORD dwForwardOffset;
    DWORD dwTerminalModesSize;
    DWORD dwTerminalModesOffset;
    DWORD dwDevSpecificSize;
    DWORD dwDevSpecificOffset;
};
static_assert(sizeof(LINEADDRESSSTATUS) == 64);

struct LINEDEVSTATUS {
    DWORD dwTotalSize;
    DWORD dwNeededSize;
    DWORD dwUsedSize;
    DWORD dwNumOpens;
    DWORD dwOpenMediaModes;
    DWORD dwNumActiveCalls;
    DWORD dwNumOnHoldCalls;
    DWORD dwNumOnHoldPendCalls;
    DWORD dwLineFeatures;
    DWORD dwNumCallCompletions;
    DWORD dwRingMode;
    DWORD dwSignalLevel;
    DWORD dwBatteryLevel;
    DWORD dwRoamMode;
    DWORD dwDevStatusFlags;
    DWORD dwTerminalModesSize;
    DWORD dwTerminalModesOffset;
    DWORD dwDevSpecificSize;
    DWORD dwDevSpecificOffset;
    DWORD dwAvailableMediaModes;
    DWORD dwAppInfoSize;
    DWORD dwAppInfoOffset;
};
static_assert(sizeof(LINEDEVSTATUS) == 88);

// Eight 16-bit fields, 16 bytes, in the Windows order: the day of the week stands before the day
// of the month.
struct SYSTEMTIME {
    std::uint16_t wYear;
    std::uint16_t wMonth;
    std::uint16_t wDayOfWeek;
    std::uint16_t wDay;
    std::uint16_t wHour;
    std::uint16_t wMinute;
    std::uint16_t wSecond;
    std::uint16_t wMilliseconds;
};

struct LINECALLSTATUS {
    DWORD dwTotalSize;
    DWORD dwNeededSize;
    DWORD dwUsedSize;
    DWORD dwCallState;
    // Its meaning depends on dwCallState, so both have to be set together.
    DWORD dwCallStateMode;
    DWORD dwCallPrivilege;
    DWORD dwCallFeatures;
    DWORD dwDevSpecificSize;
    DWORD dwDevSpecificOffset;
    DWORD dwCallFeatures2;
    SYSTEMTIME tStateEntryTime;
};
static_assert(sizeof(LINECALLSTATUS) == 56);

struct LINECALLINFO {
    DWORD dwTotalSize;
    DWORD dwNeededSize;
    DWORD dwUsedSize;
    // A pointer here would be aligned to offset 16 on a 64-bit system and push every later field
    // out of place.
    DWORD hLine;  // 32 bits in the structure as TAPI 2.0 defines it
    DWORD dwLineDeviceID;
    DWORD dwAddressID;
    DWORD dwBearerMode;
    DWORD dwRate;
    DWORD dwMediaMode;
    DWORD dwAppSpecific;
    DWORD dwCallID;
    DWORD dwRelatedCallID;
    DWORD dwCallParamFlags;
    DWORD dwCallStates;
    DWORD dwMonitorDigitModes;
    DWORD dwMonitorMediaModes;
    LINEDIALPARAMS DialParams;
    DWORD dwOrigin;
    DWORD dwReason;
    DWORD dwCompletionID;
    DWORD dwNumOwners;
    DWORD dwNumMonitors;
    DWORD dwCountryCode;
    DWORD dwTrunk;
    // Five party groups start here, at offset 108, each with flags, ID size and offset, name size
    // and offset. At 20 bytes a group, the called party begins at 128.
    DWORD dwCallerIDFlags;
    DWORD dwCallerIDSize;
    DWORD dwCallerIDOffset;
    DWORD dwCallerIDNameSize;
    DWORD dwCallerIDNameOffset;
    DWORD dwCalledIDFlags;
    DWORD dwCalledIDSize;
    DWORD dwCalledIDOffset;
    DWORD dwCalledIDNameSize;
    DWORD dwCalledIDNameOffset;
    DWORD dwConnectedIDFlags;
    DWORD dwConnectedIDSize;
    DWORD dwConnectedIDOffset;
    DWORD dwConnectedIDNameSize;
    DWORD dwConnectedIDNameOffset;
    DWORD dwRedirectionIDFlags;
    DWORD dwRedirectionIDSize;
    DWORD dwRedirectionIDOffset;
    DWORD dwRedirectionIDNameSize;
    DWORD dwRedirectionIDNameOffset;
    DWORD dwRedirectingIDFlags;
    DWORD dwRedirectingIDSize;
    DWORD dwRedirectingIDOffset;
    DWORD dwRedirectingIDNameSize;
    DWORD dwRedirectingIDNameOffset;
    DWORD dwAppNameSize;
    DWORD dwAppNameOffset;
    DWORD dwDisplayableAddressSize;
    DWORD dwDisplayableAddressOffset;
    DWORD dwCalledPartySize;
    DWORD dwCalledPartyOffset;
    DWORD dwCommentSize;
    DWORD dwCommentOffset;
    DWORD dwDisplaySize;
    DWORD dwDisplayOffset;
    DWORD dwUserUserInfoSize;
    DWORD dwUserUserInfoOffset;
    DWORD dwHighLevelCompSize;
    DWORD dwHighLevelCompOffset;
    DWORD dwLowLevelCompSize;
    DWORD dwLowLevelCompOffset;
    DWORD dwChargingInfoSize;
    DWORD dwChargingInfoOffset;
    DWORD dwTerminalModesSize;
    DWORD dwTerminalModesOffset;
    DWORD dwDevSpecificSize;
    DWORD dwDevSpecificOffset;
    DWORD dwCallTreatment;
    DWORD dwCallDataSize;
    DWORD dwCallDataOffset;
    DWORD dwSendingFlowspecSize;
    DWORD dwSendingFlowspecOffset;
    DWORD dwReceivingFlowspecSize;
    DWORD dwReceivingFlowspecOffset;
};
static_assert(sizeof(LINECALLINFO) == 324);

// The start of LINECALLPARAMS; the provider reads only the media mode.
struct LINECALLPARAMS {
    DWORD dwTotalSize;
    // Unlike the structures above, this one has no needed and used sizes. Treating it as a
    // VarHeader would take the bearer mode for dwNeededSize.
    DWORD dwBearerMode;
    DWORD dwMinRate;
    DWORD dwMaxRate;
    // Lies at offset 16, so it may be read only if dwTotalSize is at least 20. TAPI also allows a
    // null pointer instead of the whole structure, meaning default parameters.
    DWORD dwMediaMode;
};

}  // namespace korvane::tapi

struct LINEPROVIDERLIST {
    DWORD dwTotalSize;
    DWORD dwNeededSize;
    DWORD dwUsedSize;
    DWORD dwNumProviders;
    DWORD dwProviderListSize;
    // Leads to dwNumProviders entries of 12 bytes each. With the list at offset 24, the second
    // entry starts at 36.
    DWORD dwProviderListOffset;
};
static_assert(sizeof(LINEPROVIDERLIST) == 24);

struct LINEPROVIDERENTRY {
    DWORD dwPermanentProviderID;
    DWORD dwProviderFilenameSize;
    // Counted from the start of the LINEPROVIDERLIST, not from this entry.
    DWORD dwProviderFilenameOffset;
};
