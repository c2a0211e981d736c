// The exported TSPI and TUISPI functions of one provider library. The same file makes both
// libraries: KORVANE_TSP_TWO_WAY picks the two-way variant (libkorvi20.so), else the one-way
// variant (libkorvint.so). Each library holds its own provider-wide values.
#include "tsp/provider.h"
#include "tsp/trace.h"

// C linkage keeps the plain function name, by which the host looks an export up. The visibility
// attribute exports it even when the library is built with hidden symbols by default.
#define TSPAPI extern "C" __attribute__((visibility("default")))

namespace {

using namespace korvane::tsp;
using namespace korvane::tapi;

// The provider is made by the first export that asks for it, and the language makes that
// initialisation thread-safe. Exports that answer kSuccess directly do not create it.
TspProvider& provider() {
#ifdef KORVANE_TSP_TWO_WAY
    static TspProvider instance(TspVariant::TwoWay());
#else
    static TspProvider instance(TspVariant::OneWay());
#endif
    return instance;
}

}  // namespace

// These types only complete the signatures. An export must keep its full parameter list even where
// parameters are unnamed and ignored, since callers bind it by name and nothing checks the types.
typedef void* HPROVIDER;
typedef void* HANDLE;
typedef void (*PHONEEVENT)(void*, DWORD, DWORD_PTR, DWORD_PTR, DWORD_PTR);

// Provider functions.

TSPAPI LONG TSPI_providerInit(DWORD, DWORD, DWORD, DWORD, DWORD_PTR, DWORD_PTR,
                              ASYNC_COMPLETION lpfnCompletionProc, LPDWORD lpdwTSPIOptions) {
    // Of the start values only the completion procedure and the options pointer go on; the
    // versions, device bases and device counts are dropped.
    return provider().providerInit(lpfnCompletionProc, lpdwTSPIOptions);
}

TSPAPI LONG TSPI_providerEnumDevices(DWORD, LPDWORD lpdwNumLines, LPDWORD lpdwNumPhones, HPROVIDER,
                                     LINEEVENT, PHONEEVENT) {
    // The event procedures offered here are not kept. Line events use the procedure that is given
    // to TSPI_lineOpen.
    return provider().providerEnumDevices(lpdwNumLines, lpdwNumPhones);
}

// Leaves the provider object as it is, so its state lasts beyond this call; a later
// TSPI_providerInit meets the same instance.
TSPAPI LONG TSPI_providerShutdown(DWORD, DWORD) {
    return kSuccess;
}

// Nothing is done on the service side; the installation work is in TUISPI_providerInstall.
TSPAPI LONG TSPI_providerInstall(HWND, DWORD) {
    return kSuccess;
}

TSPAPI LONG TSPI_providerRemove(HWND, DWORD) {
    return kSuccess;
}

TSPAPI LONG TSPI_providerConfig(HWND, DWORD) {
    return kSuccess;
}

TSPAPI LONG TSPI_providerGenericDialogData(DWORD_PTR, DWORD, void*, DWORD) {
    return kSuccess;
}

TSPAPI LONG TSPI_providerUIIdentify(LPWSTR lpszUIDLLName) {
    // The interface passes no buffer size, so the caller must provide enough room for the name.
    return provider().providerUIIdentify(lpszUIDLLName);
}

// The device and the version range offered by the caller are not passed on, so the answer cannot
// depend on them.
TSPAPI LONG TSPI_lineNegotiateTSPIVersion(DWORD, DWORD, DWORD, LPDWORD lpdwTSPIVersion) {
    return provider().lineNegotiateTSPIVersion(lpdwTSPIVersion);
}

// Line and call functions.

TSPAPI LONG TSPI_lineOpen(DWORD dwDeviceID, HTAPILINE htLine, HDRVLINE* lphdLine, DWORD,
                          LINEEVENT lpfnEventProc) {
    return provider().lineOpen(dwDeviceID, htLine, lphdLine, lpfnEventProc);
}

TSPAPI LONG TSPI_lineClose(HDRVLINE hdLine) {
    return provider().lineClose(hdLine);
}

TSPAPI LONG TSPI_lineMakeCall(DRV_REQUESTID dwRequestID, HDRVLINE hdLine, HTAPICALL htCall,
                              HDRVCALL* lphdCall, LPCWSTR lpszDestAddress, DWORD,
                              const LINECALLPARAMS* lpCallParams) {
    // The country code is the one argument left out, so the destination address has to be complete
    // without it.
    return provider().lineMakeCall(dwRequestID, hdLine, htCall, lphdCall, lpszDestAddress,
                                   lpCallParams);
}

// The user information and its size are ignored; the request ID goes along for the completion.
TSPAPI LONG TSPI_lineDrop(DRV_REQUESTID dwRequestID, HDRVCALL hdCall, const char*, DWORD) {
    return provider().lineDrop(dwRequestID, hdCall);
}

TSPAPI LONG TSPI_lineCloseCall(HDRVCALL hdCall) {
    return provider().lineCloseCall(hdCall);
}

TSPAPI LONG TSPI_lineGetNumAddressIDs(HDRVLINE hdLine, LPDWORD lpdwNumAddressIDs) {
    return provider().lineGetNumAddressIDs(hdLine, lpdwNumAddressIDs);
}

// The address text and its size are dropped, so a lookup can use only the line and the address
// mode.
TSPAPI LONG TSPI_lineGetAddressID(HDRVLINE hdLine, LPDWORD lpdwAddressID, DWORD dwAddressMode,
                                  LPCWSTR, DWORD) {
    return provider().lineGetAddressID(hdLine, lpdwAddressID, dwAddressMode);
}

TSPAPI LONG TSPI_lineGetCallAddressID(HDRVCALL hdCall, LPDWORD lpdwAddressID) {
    return provider().lineGetCallAddressID(hdCall, lpdwAddressID);
}

TSPAPI LONG TSPI_lineGetID(HDRVLINE hdLine, DWORD, HDRVCALL hdCall, DWORD dwSelect,
                           VARSTRING* lpDeviceID, LPCWSTR lpszDeviceClass, HANDLE) {
    // Both handles are passed together with `dwSelect`. The address ID and the last handle are
    // dropped.
    return provider().lineGetID(hdLine, hdCall, dwSelect, lpDeviceID, lpszDeviceClass);
}

TSPAPI LONG TSPI_lineSetStatusMessages(HDRVLINE hdLine, DWORD dwLineStates, DWORD dwAddressStates) {
    return provider().lineSetStatusMessages(hdLine, dwLineStates, dwAddressStates);
}

// Accepts every set of media modes without recording it, so the request has no effect on later
// calls.
TSPAPI LONG TSPI_lineSetDefaultMediaDetection(HDRVLINE, DWORD) {
    return kSuccess;
}

// The same holds here: the answer is success whatever the modes and call parameters are.
TSPAPI LONG TSPI_lineConditionalMediaDetection(HDRVLINE, DWORD, const LINECALLPARAMS*) {
    return kSuccess;
}

TSPAPI LONG TSPI_lineGetDevCaps(DWORD, DWORD, DWORD, LINEDEVCAPS* lpLineDevCaps) {
    // Without the device ID and versions, the capabilities cannot differ between devices.
    // TSPI_lineGetAddressCaps does pass its device and address IDs on.
    return provider().lineGetDevCaps(lpLineDevCaps);
}

TSPAPI LONG TSPI_lineGetAddressCaps(DWORD dwDeviceID, DWORD dwAddressID, DWORD, DWORD,
                                    LINEADDRESSCAPS* lpAddressCaps) {
    return provider().lineGetAddressCaps(dwDeviceID, dwAddressID, lpAddressCaps);
}

TSPAPI LONG TSPI_lineGetAddressStatus(HDRVLINE hdLine, DWORD, LINEADDRESSSTATUS* lpAddressStatus) {
    // The address ID is not passed on; the status is asked for by line alone.
    return provider().lineGetAddressStatus(hdLine, lpAddressStatus);
}

TSPAPI LONG TSPI_lineGetLineDevStatus(HDRVLINE hdLine, LINEDEVSTATUS* lpLineDevStatus) {
    return provider().lineGetLineDevStatus(hdLine, lpLineDevStatus);
}

TSPAPI LONG TSPI_lineGetCallInfo(HDRVCALL hdCall, LINECALLINFO* lpCallInfo) {
    return provider().lineGetCallInfo(hdCall, lpCallInfo);
}

TSPAPI LONG TSPI_lineGetCallStatus(HDRVCALL hdCall, LINECALLSTATUS* lpCallStatus) {
    return provider().lineGetCallStatus(hdCall, lpCallStatus);
}

// User-interface functions.

TSPAPI LONG TUISPI_lineConfigDialog(TUISPIDLLCALLBACK, DWORD, HWND, LPCWSTR) {
    // The line dialog and the provider dialog lead to the same providerConfig, which learns
    // neither the device nor the parent window.
    return provider().providerConfig();
}

TSPAPI LONG TUISPI_providerConfig(TUISPIDLLCALLBACK, HWND, DWORD) {
    return provider().providerConfig();
}

TSPAPI LONG TUISPI_providerInstall(TUISPIDLLCALLBACK, HWND, DWORD) {
    return provider().providerInstall();
}

TSPAPI LONG TUISPI_providerRemove(TUISPIDLLCALLBACK, HWND, DWORD) {
    return kSuccess;
}

// Where the trace lines of this library go (the telephony service's choice; none by default).
TSPAPI void KVTSP_SetTraceProc(void (*proc)(const char* line)) {
    // Does not touch provider(), so a host can set the procedure before TSPI_providerInit and also
    // receive the lines traced during it.
    SetTraceProc(proc);
}
