/*
 * Turns the messages a daemon sends to its client windows into time-stamped lines of text. Each
 * message arrives through target_ in handle, which lets describe build the text from the two
 * parameters and the daemon's line data, then prints the line or holds it back. Holding begins
 * with holdStart and ends with releaseHeldStart or dropHeldStart; handle also ends it by itself
 * once the start has got far enough. Trace notices go to the trace file as well, and the latest
 * error is kept. The daemon must outlive the window, whose destructor still calls it.
 */
#include "tools/kvdaemon/console_window.h"

#include <sys/time.h>

#include <ctime>

#include "capi/call_forwarding.h"
#include "daemon/daemon_messages.h"
#include "foundation/format.h"
#include "foundation/string_tools.h"
#include "foundation/text.h"
#include "foundation/trace.h"

namespace kvdaemon {

using namespace korvane;

namespace {

const char* phaseName(platform::LParam phase) {
    switch (phase) {
        case 0:
            return "start begins";
        case 1:
            return "start ended";
        case 2:
            return "stop begins";
        case 3:
            return "stop ended";
        default:
            return "unknown phase";
    }
}

const char* changeKindName(platform::LParam kind) {
    switch (kind) {
        case kLineDataNumbers:
            return "numbers";
        case kLineDataNames:
            return "names";
        case kLineDataTime1:
            return "time";
        case kLineDataTime2:
            return "short time";
        case kLineDataCharge:
            return "charge";
        case kLineDataState:
            return "state";
        case kLineDataTimedShown:
            return "display text shown";
        case kLineDataTimedRemoved:
            return "display text removed";
        case kLineDataBegin:
            return "begin";
        case kLineDataEnd:
            return "end";
        default:
            return "?";
    }
}

// For parameters that carry the address of a Windows-1252 string; a null address gives an empty
// string.
std::string text(platform::WParam pointer) {
    const char* value = reinterpret_cast<const char*>(pointer);
    return value != nullptr ? cp1252ToUtf8(value) : std::string();
}

}  // namespace

// Local time with milliseconds, cut off rather than rounded: 45678 microseconds give ".045".
std::string timeStamp() {
    timeval now{};
    ::gettimeofday(&now, nullptr);
    std::tm local{};
    ::localtime_r(&now.tv_sec, &local);
    return formatText("%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min, local.tm_sec,
                      static_cast<int>(now.tv_usec / 1000));
}

// The callback captures this, so the object must stay at its address while target_ lives. The
// window is not registered with the daemon here, although the destructor unregisters it.
ConsoleWindow::ConsoleWindow(platform::MessageLoop& loop, TISDNDaemon& daemon, std::FILE* out)
    : daemon_(daemon),
      out_(out),
      target_(
          loop, [this](const platform::Message& message) { return handle(message); },
          "KvDaemonConsole") {}

// Runs while target_ still exists, as members are destroyed only after this body, so the handle
// passed on is still valid.
ConsoleWindow::~ConsoleWindow() {
    daemon_.UnregisterClientWindow(target_.handle());
}

// What wParam and lParam mean depends on the message: a number, a flag or the address of a string
// or record. Addresses are followed here, so what they point to must still exist when the message
// is handled.
std::string ConsoleWindow::describe(const platform::Message& m) {
    const auto w = m.wParam;
    const auto l = m.lParam;
    switch (m.Msg) {
        case WM_DAEMON_TICK:
            return formatText("uptime %us", static_cast<unsigned>(w));
        case WM_DAEMON_LINECHANGED:
        case WM_DAEMON_CHARGING:
        case WM_DAEMON_MWI:
        case WM_DAEMON_CCBSCCNR: {
            std::string line = formatText("line %u", static_cast<unsigned>(w));
            // The line is looked up when the message is handled, so the text shows its state at
            // that moment. If the daemon has no data for the number, the line number alone is
            // printed.
            if (const TDaemonLineData* view = daemon_.LineData(static_cast<std::uint32_t>(w))) {
                line += " state \"" + cp1252ToUtf8(view->StateText) + "\"";
                if (m.Msg == WM_DAEMON_CHARGING) {
                    line += " charge \"" + cp1252ToUtf8(view->ChargeTextValue) + "\"";
                }
            }
            return line;
        }
        case WM_DAEMON_LINEDATA: {
            std::string line =
                formatText("line %u %s", static_cast<unsigned>(w), changeKindName(l));
            const TDaemonLineData* data = daemon_.LineData(static_cast<std::uint32_t>(w));
            // The full set of fields is printed only with the message that ends a run of changes;
            // the others just name what changed, which keeps the details from being repeated for
            // each.
            if (data != nullptr && l == kLineDataEnd) {
                line += " [" + cp1252ToUtf8(data->DirectionText) + "] number \"" +
                        cp1252ToUtf8(data->DialledText) + "\" name \"" +
                        cp1252ToUtf8(data->DisplayName) + "\" own \"" +
                        cp1252ToUtf8(data->OwnNumberText) + "\" state \"" +
                        cp1252ToUtf8(data->StateText) + "\" time \"" + data->TimeText1 + "\"";
                if (!data->ChargeTextValue.empty()) {
                    line += " charge \"" + cp1252ToUtf8(data->ChargeTextValue) + "\"";
                }
            }
            if (data != nullptr && l == kLineDataTimedShown) {
                line += " \"" + cp1252ToUtf8(data->TimedText) + "\"";
            }
            return line;
        }
        case WM_DAEMON_ACTIVESTATE:
            return formatText("%s, %s", w != 0 ? "active" : "not active", phaseName(l));
        case WM_DAEMON_PROGRESS:
            return formatText("%u%%", static_cast<unsigned>(w));
        case WM_DAEMON_TRACE:
        case WM_DAEMON_ERROR: {
            // A CAPI message's trace spans several lines, each ended by CR LF.
            std::string body = text(static_cast<platform::WParam>(l));
            ReplaceText(body, "\r\n", "\n");
            return "[" + text(w) + "] " + body;
        }
        case WM_DAEMON_SOUNDLINE:
            return formatText("active line %u, sound device %s", static_cast<unsigned>(w),
                              l != 0 ? "on" : "off");
        case WM_DAEMON_TSPSTATE:
            return formatText("provider %s, call %s", w != 0 ? "connected" : "not connected",
                              l != 0 ? "active" : "none");
        case WM_DAEMON_CFACTIVATERESULT:
        case WM_DAEMON_CFDEACTIVATERESULT:
        case WM_DAEMON_CFINTERROGATERESULT: {
            const auto* result = reinterpret_cast<const TCapiSupplServiceRecord*>(l);
            // Without a result record only the line number can be told.
            if (result == nullptr) {
                return formatText("line %u", static_cast<unsigned>(w));
            }
            std::string line = formatText("line %u info 0x%04x \"%s\"", static_cast<unsigned>(w),
                                          result->Info, ResultText(result->Extended).c_str());
            // The number of forwardings is printed only for a query, not for switching a
            // forwarding on or off.
            if (m.Msg == WM_DAEMON_CFINTERROGATERESULT) {
                line += formatText(" %u forwardings", unsigned{result->InterrogateCount});
            }
            return line;
        }
        case WM_DAEMON_HANDSETDIGITS:
            return formatText("0x%08lX \"%s\"", static_cast<unsigned long>(w),
                              text(static_cast<platform::WParam>(l)).c_str());
        default:
            // Messages not listed above show their raw parameters as numbers; nothing is followed
            // as an address.
            return formatText("wParam %lu lParam %ld", static_cast<unsigned long>(w),
                              static_cast<long>(l));
    }
}

// From here on handle collects its lines in heldStart_ instead of printing them, until one of the
// next two methods is called.
void ConsoleWindow::holdStart() {
    holdingStart_ = true;
}

// Prints the lines in the order they came. Their time stamps are those of arrival, because the
// text was completed before it was held.
void ConsoleWindow::releaseHeldStart() {
    holdingStart_ = false;
    for (const HeldLine& line : heldStart_) {
        print(line.text);
    }
    heldStart_.clear();
}

// Throws away what was collected except the errors, which are still printed.
void ConsoleWindow::dropHeldStart() {
    holdingStart_ = false;
    for (const HeldLine& line : heldStart_) {
        if (line.msg == WM_DAEMON_ERROR) {
            print(line.text);
        }
    }
    heldStart_.clear();
}

void ConsoleWindow::print(const std::string& line) {
    std::fprintf(out_, "%s\n", line.c_str());
    // Flushed after each line so that a reader at the other end of a pipe sees it at once.
    std::fflush(out_);
}

platform::LResult ConsoleWindow::handle(const platform::Message& message) {
    // Tested first, so unwanted ticks are neither formatted nor added to the held lines.
    if (message.Msg == WM_DAEMON_TICK && !printTicks) {
        return 0;
    }
    const std::string line =
        timeStamp() + " " + DaemonMessageName(message.Msg) + " " + describe(message);
    // The stages after the question whether another telephone runs (30 %) are this start's
    // own.
    constexpr platform::WParam kStartGoesOn = 30;
    // This bound is exclusive: while lines are held, progress of 30 or 98 releases them, but 29 or
    // 99 does not.
    constexpr platform::WParam kStartEnds = 99;
    if (holdingStart_ && message.Msg == WM_DAEMON_PROGRESS && message.wParam >= kStartGoesOn &&
        message.wParam < kStartEnds) {
        // Comes before the current line is dealt with: the held lines go out first, and this one
        // is then printed directly behind them.
        releaseHeldStart();
    }
    if (holdingStart_) {
        // The message number is kept with the text so that dropHeldStart can pick out the errors.
        heldStart_.push_back({message.Msg, line});
    } else {
        print(line);
    }
    // The console stands in for the windows: it writes trace notices into the trace file as
    // the hidden main form does.
    if (message.Msg == WM_DAEMON_TRACE) {
        // Passes the strings on as received, not converted to UTF-8 as for the console. This also
        // happens while lines are held, so the trace file does not wait for the start and keeps
        // notices that dropHeldStart discards.
        const auto* service = reinterpret_cast<const char*>(message.wParam);
        const auto* body = reinterpret_cast<const char*>(message.lParam);
        DebugWrite(
            DaemonTraceFileLine(service != nullptr ? service : "", body != nullptr ? body : ""));
    }
    if (message.Msg == WM_DAEMON_ERROR) {
        // Kept without a time stamp and replaced by each later error; it is set even while the
        // printed line is held back.
        lastError_ =
            "[" + text(message.wParam) + "] " + text(static_cast<platform::WParam>(message.lParam));
    }
    // The callback is optional and runs last, after the message's own line has been printed or
    // held.
    if (message.Msg == WM_DAEMON_REQUESTTERMINATE && onTerminate) {
        onTerminate();
    }
    return 0;
}

}  // namespace kvdaemon
