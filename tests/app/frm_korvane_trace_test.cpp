// The hidden main form writes the daemon's trace notices into the trace file: the CAPI
// engine's lines as they stand, each once however many windows are registered, and the
// lines of other services behind their name.
#include <algorithm>

#include "foundation/trace.h"
#include "tests/app/main_window_fixture.h"

namespace korvane::test {
namespace {

struct TraceOn {
    TraceOn() { StartDebug(); }
    ~TraceOn() { StopDebug(); }
};

std::size_t linesStartingWith(const std::vector<std::string>& lines, const std::string& start) {
    return static_cast<std::size_t>(
        std::count_if(lines.begin(), lines.end(),
                      [&](const std::string& line) { return line.starts_with(start); }));
}

TEST_F(MainWindowTest, TheEnginesLinesOfACallStandInTheTraceFileOnce) {
    TraceOn trace;
    start();
    dialAndWait("100");
    daemon->TspTrace("provider line");
    const std::vector<std::string> lines = traceLines();
    for (const char* message : {"CONNECT_REQ ", "CONNECT_CONF ", "CONNECT_ACTIVE_IND "}) {
        EXPECT_EQ(linesStartingWith(lines, message), 1u) << message;
    }
    EXPECT_EQ(linesStartingWith(lines, "CAPI>"), 0u);
    EXPECT_EQ(linesStartingWith(lines, "TSP>provider line"), 1u);
}

}  // namespace
}  // namespace korvane::test
