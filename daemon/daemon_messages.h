// The private messages the daemon sends and posts to its registered client windows, and the
// message of its hidden helper window.
//
// Texts and records passed by pointer are only sent, never posted, and are valid only while
// the receiver handles the message. Texts are zero-terminated Windows-1252 (const char*).
#pragma once

#include <cstdint>
#include <string>

namespace korvane {

inline constexpr std::uint32_t WM_DAEMON_TICK = 0x6000;                 // posted: uptime, 0
inline constexpr std::uint32_t WM_DAEMON_LINECHANGED = 0x6001;          // sent: line, 0
inline constexpr std::uint32_t WM_DAEMON_CHARGING = 0x6002;             // posted: line, 0
inline constexpr std::uint32_t WM_DAEMON_CFINTERROGATERESULT = 0x6003;  // sent: line, record
inline constexpr std::uint32_t WM_DAEMON_CFACTIVATERESULT = 0x6004;     // sent: line, record
inline constexpr std::uint32_t WM_DAEMON_CFDEACTIVATERESULT = 0x6005;   // sent: line, record
inline constexpr std::uint32_t WM_DAEMON_HANDSETDIGITS = 0x6006;        // sent: line|flag, text
inline constexpr std::uint32_t WM_DAEMON_FILESENT = 0x6007;             // sent: line, percent
inline constexpr std::uint32_t WM_DAEMON_MWI = 0x6008;                  // posted: line, 0
inline constexpr std::uint32_t WM_DAEMON_CCBSCCNR = 0x6009;             // posted: line, 0
inline constexpr std::uint32_t WM_DAEMON_TSPSTATE = 0x601D;             // sent: connected, call
inline constexpr std::uint32_t WM_DAEMON_SOUNDLINE = 0x601E;            // posted: line, device on
inline constexpr std::uint32_t WM_DAEMON_AUDIODEVICES = 0x601F;         // posted: 0, 0
inline constexpr std::uint32_t WM_DAEMON_LINEDATA = 0x6020;             // sent: line, change kind
inline constexpr std::uint32_t WM_DAEMON_SCRIPTSTATE = 0x6021;          // posted: line, 1/0
inline constexpr std::uint32_t WM_DAEMON_ONESHOTRESET = 0x6022;         // posted: 0, 0
inline constexpr std::uint32_t WM_DAEMON_ACTIVESTATE = 0x603B;          // posted: active, phase
inline constexpr std::uint32_t WM_DAEMON_TRACE = 0x603D;                // sent: service, text
inline constexpr std::uint32_t WM_DAEMON_ERROR = 0x603E;                // sent: service, text
inline constexpr std::uint32_t WM_DAEMON_PROGRESS = 0x603F;             // sent: percent, 0
inline constexpr std::uint32_t WM_DAEMON_REQUESTTERMINATE = 0x604F;     // posted: 0, 0
inline constexpr std::uint32_t WM_DAEMON_SHOWMAINWINDOW = 0x6050;       // posted: 0, 0

// The hidden helper window's message: wParam the daemon, lParam a line whose caller name is
// to be looked up again in full.
inline constexpr std::uint32_t WM_DAEMON_RESOLVECALLER = 0x178A;

// Phases of WM_DAEMON_ACTIVESTATE (lParam).
enum class DaemonPhase : std::uint8_t {
    StartBegins = 0,
    StartEnded = 1,
    StopBegins = 2,
    StopEnded = 3,
};

// The name of a daemon message ("WM_DAEMON_TICK", "WM_LANGUAGECHANGED"), or its number in
// hexadecimal for any other.
std::string DaemonMessageName(std::uint32_t msg);

// True for the messages whose parameters carry pointers (they are always sent).
bool DaemonMessageCarriesText(std::uint32_t msg);

// The service whose trace notices are the CAPI engine's own log lines.
inline constexpr const char* kEngineTraceService = "CAPI";
// What a window writes into the trace file for a WM_DAEMON_TRACE notice: the service's name
// and ">" in front of the text, except for the engine's lines, which stand as they are.
std::string DaemonTraceFileLine(const std::string& service, const std::string& text);

}  // namespace korvane
