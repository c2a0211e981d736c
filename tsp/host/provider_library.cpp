/*
 * Loads a provider library and binds its exports to typed function pointers, so that the host
 * calls it as the telephony service would. Construction either binds all required functions or
 * throws, so code that holds a ProviderLibrary needs no null checks for them. Two helpers turn
 * results and call states into text for messages.
 */
#include "tsp/host/provider_library.h"

#include <cstdio>
#include <stdexcept>
#include <utility>

namespace korvane::tsp::host {
namespace {

std::string hex(std::uint32_t value) {
    // Ten characters and the zero are needed for a 32-bit value, so 16 bytes are enough.
    char text[16];
    std::snprintf(text, sizeof text, "0x%.8x", value);
    return text;
}

}  // namespace

ProviderLibrary::ProviderLibrary(const std::string& path) {
    std::string error;
    if (!library_.open(path, error)) {
        throw std::runtime_error("cannot load the provider library \"" + path + "\": " + error +
                                 " (build it, or name another with --provider)");
    }
    // Takes the pointer by reference and casts the symbol to that pointer's own type. The cast
    // checks nothing: a signature in TspiFunctions that differs from the export compiles and fails
    // only when it is called.
    auto bind = [&](auto& function, const char* name) {
        function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(symbol(name));
        if (function == nullptr) {
            // The library member closes the library as the construction fails.
            throw std::runtime_error("the library \"" + path + "\" has no export " + name +
                                     "; it is no telephony service provider");
        }
    };
    // The order decides only which missing export the exception names, as the first one ends the
    // construction.
    bind(functions_.providerInit, "TSPI_providerInit");
    bind(functions_.providerEnumDevices, "TSPI_providerEnumDevices");
    bind(functions_.providerShutdown, "TSPI_providerShutdown");
    bind(functions_.providerUIIdentify, "TSPI_providerUIIdentify");
    bind(functions_.lineNegotiateTSPIVersion, "TSPI_lineNegotiateTSPIVersion");
    bind(functions_.lineOpen, "TSPI_lineOpen");
    bind(functions_.lineClose, "TSPI_lineClose");
    bind(functions_.lineMakeCall, "TSPI_lineMakeCall");
    bind(functions_.lineDrop, "TSPI_lineDrop");
    bind(functions_.lineCloseCall, "TSPI_lineCloseCall");
    bind(functions_.lineGetDevCaps, "TSPI_lineGetDevCaps");
    bind(functions_.lineGetCallStatus, "TSPI_lineGetCallStatus");
    bind(functions_.uiProviderInstall, "TUISPI_providerInstall");
    // Assigned without bind() because a provider may lack this export. It is then nullptr and must
    // be tested before a call.
    functions_.setTraceProc =
        reinterpret_cast<void (*)(void (*)(const char*))>(symbol("KVTSP_SetTraceProc"));
}

// Destroying the library member closes the library, so pointers from tspi() and symbol() must not
// be used after this object is gone.
ProviderLibrary::~ProviderLibrary() = default;

void* ProviderLibrary::symbol(const std::string& name) const {
    return library_.symbol(name.c_str());
}

// Error codes have the top bit set and are negative as a 32-bit LONG: -2147483581 is 0x80000043,
// LINEERR_NODRIVER. The comparison is therefore made on the unsigned value.
std::string ResultText(LONG result) {
    static const std::pair<std::uint32_t, const char*> names[] = {
        {0x80000005, "LINEERR_CALLUNAVAIL"},        {0x80000010, "LINEERR_INVALADDRESS"},
        {0x80000011, "LINEERR_INVALADDRESSID"},     {0x80000018, "LINEERR_INVALCALLHANDLE"},
        {0x8000001C, "LINEERR_INVALCALLSTATE"},     {0x8000002B, "LINEERR_INVALLINEHANDLE"},
        {0x80000035, "LINEERR_INVALPOINTER"},       {0x80000042, "LINEERR_NODEVICE"},
        {0x80000043, "LINEERR_NODRIVER"},           {0x80000044, "LINEERR_NOMEM"},
        {0x80000048, "LINEERR_OPERATIONFAILED"},    {0x8000004D, "LINEERR_STRUCTURETOOSMALL"},
        {0x80000056, "LINEERR_NOMULTIPLEINSTANCE"},
    };
    if (result == 0) {
        return "0";
    }
    for (const auto& [code, name] : names) {
        if (static_cast<std::uint32_t>(result) == code) {
            return name;
        }
    }
    // Also reached by positive results, such as the request ID of an asynchronous call: 5 gives
    // "0x00000005".
    return hex(static_cast<std::uint32_t>(result));
}

// The state must equal one entry exactly. A value with several bits set, such as 0x3, is shown in
// hexadecimal.
std::string CallStateText(DWORD state) {
    static const std::pair<DWORD, const char*> names[] = {
        {0x1, "IDLE"},         {0x2, "OFFERING"},        {0x4, "ACCEPTED"},
        {0x8, "DIALTONE"},     {0x10, "DIALING"},        {0x20, "RINGBACK"},
        {0x40, "BUSY"},        {0x80, "SPECIALINFO"},    {0x100, "CONNECTED"},
        {0x200, "PROCEEDING"}, {0x4000, "DISCONNECTED"},
    };
    for (const auto& [code, name] : names) {
        if (state == code) {
            return name;
        }
    }
    return hex(state);
}

}  // namespace korvane::tsp::host
