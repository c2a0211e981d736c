/*
 * Gives daemon messages readable names, tells the ones that carry texts from the rest and shapes
 * trace lines for the trace file.
 */
#include "daemon/daemon_messages.h"

#include <array>
#include <cstdio>
#include <utility>

#include "foundation/localize.h"

namespace korvane {

namespace {

// The size is written out: a new message needs a new entry and a higher count. An unfilled entry
// would pair the number 0 with a null name.
constexpr std::array<std::pair<std::uint32_t, const char*>, 24> kNames{{
    {WM_DAEMON_TICK, "WM_DAEMON_TICK"},
    {WM_DAEMON_LINECHANGED, "WM_DAEMON_LINECHANGED"},
    {WM_DAEMON_CHARGING, "WM_DAEMON_CHARGING"},
    {WM_DAEMON_CFINTERROGATERESULT, "WM_DAEMON_CFINTERROGATERESULT"},
    {WM_DAEMON_CFACTIVATERESULT, "WM_DAEMON_CFACTIVATERESULT"},
    {WM_DAEMON_CFDEACTIVATERESULT, "WM_DAEMON_CFDEACTIVATERESULT"},
    {WM_DAEMON_HANDSETDIGITS, "WM_DAEMON_HANDSETDIGITS"},
    {WM_DAEMON_FILESENT, "WM_DAEMON_FILESENT"},
    {WM_DAEMON_MWI, "WM_DAEMON_MWI"},
    {WM_DAEMON_CCBSCCNR, "WM_DAEMON_CCBSCCNR"},
    {WM_DAEMON_TSPSTATE, "WM_DAEMON_TSPSTATE"},
    {WM_DAEMON_SOUNDLINE, "WM_DAEMON_SOUNDLINE"},
    {WM_DAEMON_AUDIODEVICES, "WM_DAEMON_AUDIODEVICES"},
    {WM_DAEMON_LINEDATA, "WM_DAEMON_LINEDATA"},
    {WM_DAEMON_SCRIPTSTATE, "WM_DAEMON_SCRIPTSTATE"},
    {WM_DAEMON_ONESHOTRESET, "WM_DAEMON_ONESHOTRESET"},
    {WM_DAEMON_ACTIVESTATE, "WM_DAEMON_ACTIVESTATE"},
    {WM_DAEMON_TRACE, "WM_DAEMON_TRACE"},
    {WM_DAEMON_ERROR, "WM_DAEMON_ERROR"},
    {WM_DAEMON_PROGRESS, "WM_DAEMON_PROGRESS"},
    {WM_DAEMON_REQUESTTERMINATE, "WM_DAEMON_REQUESTTERMINATE"},
    {WM_DAEMON_SHOWMAINWINDOW, "WM_DAEMON_SHOWMAINWINDOW"},
    {WM_DAEMON_RESOLVECALLER, "WM_DAEMON_RESOLVECALLER"},
    {WM_LANGUAGECHANGED, "WM_LANGUAGECHANGED"},
}};

}  // namespace

std::string DaemonMessageName(std::uint32_t msg) {
    for (const auto& [number, name] : kNames) {
        if (number == msg) {
            return name;
        }
    }
    // Four digits at least, eight at most for 32 bits: 0x12 becomes "0x0012", and the longest text
    // takes 11 of the 16 bytes with its zero.
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", msg);
    return text;
}

// Texts alone count: the forwarding results, whose lParam points to a record, give false.
bool DaemonMessageCarriesText(std::uint32_t msg) {
    return msg == WM_DAEMON_TRACE || msg == WM_DAEMON_ERROR || msg == WM_DAEMON_HANDSETDIGITS;
}

// Service "TSP" with text "up" gives "TSP>up".
std::string DaemonTraceFileLine(const std::string& service, const std::string& text) {
    return service == kEngineTraceService ? text : service + ">" + text;
}

}  // namespace korvane
