// The start-up pieces of korvane2: Shift or Ctrl held at the start asks for the trace, and an
// exception that reaches the application is traced and shown while the program goes on.
#include "app/startup.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/trace.h"
#include "tests/daemon/daemon_fixture.h"

namespace korvane::test {
namespace {

TEST(StartupTrace, ShiftOrCtrlHeldAtTheStartAsksForTheTrace) {
    const struct {
        Qt::KeyboardModifiers held;
        bool wanted;
    } cases[] = {
        {Qt::NoModifier, false},
        {Qt::ShiftModifier, true},
        {Qt::ControlModifier, true},
        {Qt::AltModifier, false},
        {Qt::MetaModifier, false},
        {Qt::ShiftModifier | Qt::AltModifier, true},
        {Qt::ControlModifier | Qt::KeypadModifier, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TraceKeysHeld(c.held), c.wanted) << c.held.toInt();
    }
}

TEST(ExceptionHandler, AnExceptionIsTracedAndShownAndTheProgramGoesOn) {
    DaemonHome home;
    StartDebug();
    std::vector<std::string> traced;
    SetDebugHook([&](const std::string& line) { traced.push_back(line); });
    std::vector<std::string> shown;
    const TExceptionHandler handler([&](const std::string& text) { shown.push_back(text); });
    const struct {
        std::function<bool()> deliver;
        const char* message;
    } cases[] = {
        {[]() -> bool { throw std::runtime_error("Leitung 3 ist ung\xFCltig"); },
         "Leitung 3 ist ung\xFCltig"},
        {[]() -> bool { throw std::out_of_range("vector"); }, "vector"},
        {[]() -> bool { throw 42; }, "unknown exception"},
    };
    for (const auto& c : cases) {
        traced.clear();
        shown.clear();
        EXPECT_FALSE(handler.Guard(c.deliver));
        EXPECT_EQ(traced, std::vector<std::string>{std::string("EXCEPTION TRACED: ") + c.message});
        EXPECT_EQ(shown, std::vector<std::string>{c.message});
    }
    // What throws nothing passes its answer on and shows nothing.
    shown.clear();
    EXPECT_TRUE(handler.Guard([] { return true; }));
    EXPECT_TRUE(shown.empty());
    // A box that cannot be shown is traced; the handler itself never throws.
    const TExceptionHandler failing([](const std::string&) { throw std::runtime_error("box"); });
    traced.clear();
    EXPECT_NO_THROW(failing.Handle(std::make_exception_ptr(std::runtime_error("first"))));
    EXPECT_EQ(traced.front(), "EXCEPTION TRACED: first");
    EXPECT_EQ(traced.size(), 2u);
    ClearDebugHook();
    StopDebug();
}

}  // namespace
}  // namespace korvane::test
