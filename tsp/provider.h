// The provider: the TSPI and TUISPI functions of one library, its provider-wide values (the
// completion callback, the one open line, the comm thread with its server) and the request
// path from the TSPI functions to the server window.
//
// The library presents one line with one address. A call placed on it is handed to the
// running program, which dials it on ISDN.
#pragma once

#include <memory>
#include <string>

#include "tsp/comm_thread.h"
#include "tsp/line_data.h"
#include "tsp/server.h"
#include "tsp/tapi.h"
#include "tsp/variant.h"

namespace korvane::tsp {

class TspProvider {
  public:
    explicit TspProvider(TspVariant variant, LinkNames names = {});
    ~TspProvider();
    TspProvider(const TspProvider&) = delete;
    TspProvider& operator=(const TspProvider&) = delete;

    // Provider functions.
    LONG providerInit(ASYNC_COMPLETION completion, LPDWORD options);
    LONG providerEnumDevices(LPDWORD numLines, LPDWORD numPhones);
    LONG providerUIIdentify(LPWSTR name);
    LONG lineNegotiateTSPIVersion(LPDWORD version);

    // Line and call functions.
    LONG lineOpen(DWORD deviceId, HTAPILINE htLine, HDRVLINE* lphdLine, LINEEVENT eventProc);
    LONG lineClose(HDRVLINE hdLine);
    LONG lineMakeCall(DRV_REQUESTID requestId, HDRVLINE hdLine, HTAPICALL htCall,
                      HDRVCALL* lphdCall, LPCWSTR destAddress, const tapi::LINECALLPARAMS* params);
    LONG lineDrop(DRV_REQUESTID requestId, HDRVCALL hdCall);
    LONG lineCloseCall(HDRVCALL hdCall);
    LONG lineGetNumAddressIDs(HDRVLINE hdLine, LPDWORD count);
    LONG lineGetAddressID(HDRVLINE hdLine, LPDWORD addressId, DWORD addressMode);
    LONG lineGetCallAddressID(HDRVCALL hdCall, LPDWORD addressId);
    LONG lineGetID(HDRVLINE hdLine, HDRVCALL hdCall, DWORD select, tapi::VARSTRING* deviceId,
                   LPCWSTR deviceClass);
    LONG lineSetStatusMessages(HDRVLINE hdLine, DWORD lineStates, DWORD addressStates);
    LONG lineGetDevCaps(tapi::LINEDEVCAPS* caps);
    LONG lineGetAddressCaps(DWORD deviceId, DWORD addressId, tapi::LINEADDRESSCAPS* caps);
    LONG lineGetAddressStatus(HDRVLINE hdLine, tapi::LINEADDRESSSTATUS* status);
    LONG lineGetLineDevStatus(HDRVLINE hdLine, tapi::LINEDEVSTATUS* status);
    LONG lineGetCallInfo(HDRVCALL hdCall, tapi::LINECALLINFO* info);
    LONG lineGetCallStatus(HDRVCALL hdCall, tapi::LINECALLSTATUS* status);

    // User-interface functions.
    LONG providerConfig();
    LONG providerInstall();

    // The request path.
    std::int32_t SendServerCommand(std::uint32_t command, std::uint32_t param,
                                   const std::string& text, TSPLineData* line);
    LONG StartAsyncRequest(std::uint32_t command, TSPLineData* line, DRV_REQUESTID requestId);

    const TspVariant& variant() const { return variant_; }
    TspServer& server() { return *server_; }
    // The open line, nullptr while none is open.
    TSPLineData* openLine() const { return line_.get(); }

  private:
    LONG DropLineCall(TSPLineData* line, DRV_REQUESTID requestId);
    TSPLineData* lineOf(HDRVLINE handle) const;
    TSPLineData* callOf(HDRVCALL handle) const;
    void reportCompletion(DRV_REQUESTID requestId, LONG result) const;

    TspVariant variant_;
    std::unique_ptr<TspServer> server_;
    ASYNC_COMPLETION completion_ = nullptr;
    std::unique_ptr<TSPLineData> line_;
    CommThread commThread_;
};

// The provider's installation check: LINEERR_NOMULTIPLEINSTANCE when the telephony service
// lists a provider of the file name `fileName` (its last path part, any case), 0 when none,
// LINEERR_OPERATIONFAILED without the service's provider list.
LONG CheckProviderInstalled(const std::string& fileName, bool check);
// The same against a given lineGetProviderList.
LONG CheckProviderInstalledWith(LINEGETPROVIDERLIST getProviderList, const std::string& fileName);

}  // namespace korvane::tsp
