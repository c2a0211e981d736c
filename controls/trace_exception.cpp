/*
 * Rethrows the exception being handled to sort it by type, then traces and returns its text.
 */
#include "controls/trace_exception.h"

#include <exception>

#include "foundation/trace.h"

namespace korvane {

std::string TraceCurrentException(std::string_view where) {
    std::string what = "unknown exception";
    try {
        // With no exception being handled, this calls std::terminate.
        throw;
    } catch (const std::exception& e) {
        what = e.what();
    } catch (...) {
    }
    DebugWrite("EXCEPTION TRACED: " + std::string(where) + ": " + what);
    return what;
}

}  // namespace korvane
