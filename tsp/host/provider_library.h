// A provider library loaded at run time, with its TSPI functions bound by name, as the
// telephony service binds them.
#pragma once

#include <memory>
#include <string>

#include "platform/base/shared_library.h"
#include "tsp/tapi.h"

namespace korvane::tsp::host {

typedef void* HPROVIDER;
typedef void (*PHONEEVENT)(void*, DWORD, DWORD_PTR, DWORD_PTR, DWORD_PTR);

struct TspiFunctions {
    LONG(*providerInit)
    (DWORD, DWORD, DWORD, DWORD, DWORD_PTR, DWORD_PTR, ASYNC_COMPLETION, LPDWORD) = nullptr;
    LONG(*providerEnumDevices)
    (DWORD, LPDWORD, LPDWORD, HPROVIDER, LINEEVENT, PHONEEVENT) = nullptr;
    LONG (*providerShutdown)(DWORD, DWORD) = nullptr;
    LONG (*providerUIIdentify)(LPWSTR) = nullptr;
    LONG (*lineNegotiateTSPIVersion)(DWORD, DWORD, DWORD, LPDWORD) = nullptr;
    LONG (*lineOpen)(DWORD, HTAPILINE, HDRVLINE*, DWORD, LINEEVENT) = nullptr;
    LONG (*lineClose)(HDRVLINE) = nullptr;
    LONG(*lineMakeCall)
    (DRV_REQUESTID, HDRVLINE, HTAPICALL, HDRVCALL*, LPCWSTR, DWORD,
     const tapi::LINECALLPARAMS*) = nullptr;
    LONG (*lineDrop)(DRV_REQUESTID, HDRVCALL, const char*, DWORD) = nullptr;
    LONG (*lineCloseCall)(HDRVCALL) = nullptr;
    LONG (*lineGetDevCaps)(DWORD, DWORD, DWORD, tapi::LINEDEVCAPS*) = nullptr;
    LONG (*lineGetCallStatus)(HDRVCALL, tapi::LINECALLSTATUS*) = nullptr;
    LONG (*uiProviderInstall)(TUISPIDLLCALLBACK, HWND, DWORD) = nullptr;
    void (*setTraceProc)(void (*)(const char*)) = nullptr;  // optional
};

class ProviderLibrary {
  public:
    // Loads `path` and binds every function; throws std::runtime_error naming what is missing.
    explicit ProviderLibrary(const std::string& path);
    ~ProviderLibrary();
    ProviderLibrary(const ProviderLibrary&) = delete;
    ProviderLibrary& operator=(const ProviderLibrary&) = delete;

    const TspiFunctions& tspi() const { return functions_; }
    // The address of an export, nullptr when the library has none of that name.
    void* symbol(const std::string& name) const;

  private:
    platform::SharedLibrary library_;
    TspiFunctions functions_;
};

// The TAPI name of a result ("LINEERR_NODRIVER") or its hexadecimal value.
std::string ResultText(LONG result);
// The name of a call state ("CONNECTED") or its hexadecimal value.
std::string CallStateText(DWORD state);

}  // namespace korvane::tsp::host
