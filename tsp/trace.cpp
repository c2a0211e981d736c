/*
 * Builds the provider's trace lines and hands them to a single sink shared by the whole library.
 * The other trace functions format their text and end in TraceLine, which adds the prefix, cuts
 * the line and drops it if no sink is set.
 */
#include "tsp/trace.h"

#include <atomic>
#include <cstdio>

namespace korvane::tsp {
namespace {

std::atomic<TraceProc> traceProc{nullptr};

}  // namespace

void SetTraceProc(TraceProc proc) {
    traceProc = proc;
}

void TraceLine(const std::string& text) {
    // Read once, so a sink cleared by another thread after the check cannot turn the call below
    // into a null call.
    const TraceProc proc = traceProc;
    if (proc == nullptr) {
        return;
    }
    std::string line = "TSPSRV: " + text;
    // The limit includes the 8-character prefix, leaving 120 for the text.
    if (line.size() > 128) {
        line.resize(128);
    }
    // The pointer is valid only during the call; a sink that keeps the line must copy it.
    proc(line.c_str());
}

void TraceEnter(const std::string& routine) {
    TraceLine(routine + " - enter");
}

std::string ResultName(std::int32_t code) {
    if (code == TSPERR_TAPI_NOMEMORY) {
        return "TSPERR_TAPI_NOMEMORY";
    }
    if (code == TSPERR_NOSERVER) {
        return "";  // the program's name; the provider has none for 9
    }
    return TspResultName(code);
}

std::int32_t TraceReturn(const std::string& routine, std::int32_t code) {
    if (code >= 0 && code <= 23) {
        TraceLine(routine + " returned " + ResultName(code));
    } else {
        char hex[16];
        // Prints the negative codes as unsigned, such as 0x80000048: 10 characters and the
        // terminator fit the 16-byte buffer.
        std::snprintf(hex, sizeof hex, "0x%.8x", static_cast<unsigned>(code));
        TraceLine(routine + " returned " + hex);
    }
    return code;
}

void TraceCommandRecord(const std::string& direction, const TSPMessage& record) {
    TraceLine(direction);
    TraceLine("  Funktion = " + TspFunctionName(record.Function));
    TraceLine("  dwParam1 = " + std::to_string(static_cast<std::int32_t>(record.dwParam1)));
    TraceLine("  szText   = " + record.szText);
}

}  // namespace korvane::tsp
