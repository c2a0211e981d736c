// The whole daemon in this process as a telephone, shared by the daemon's tests and the
// benchmarks (no test framework here): a private home for its folders, the daemon made on a
// message loop as the programs make it, and its call lines watched and answered.
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "daemon/kv20_daemon.h"
#include "platform/msg/message_loop.h"
#include "tests/daemon/links/link_test_support.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"

namespace korvane::test {

// Points every folder the daemon uses into one temp folder, and its sound card to the
// virtual one, for the life of a test; then the environment is as before (HOME included,
// which the test or its simulator may point elsewhere), so that the next test of the same
// process starts clean.
class DaemonHome {
  public:
    DaemonHome() {
        std::filesystem::create_directories(folder.path() / "run");
        std::filesystem::permissions(folder.path() / "run", std::filesystem::perms::owner_all);
        environment_.set("XDG_DATA_HOME", (folder.path() / "data").string());
        environment_.set("XDG_CONFIG_HOME", (folder.path() / "config").string());
        environment_.set("XDG_RUNTIME_DIR", (folder.path() / "run").string());
        environment_.set("KORVANE_SOUND", "virtual");
        environment_.unset("KORVANE_REGISTRY_DIR");
        environment_.unset("KORVANE_INI_DIR");
        environment_.keep("HOME");
    }
    std::filesystem::path dataFolder() const { return folder.path() / "data" / "Korvane 2"; }
    std::filesystem::path configFolder() const { return folder.path() / "config" / "Korvane 2"; }
    std::vector<std::string> environment() const {
        std::vector<std::string> env;
        for (const char* name :
             {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "KORVANE_SOUND", "HOME"}) {
            if (const char* value = ::getenv(name)) {
                env.push_back(std::string(name) + "=" + value);
            }
        }
        return env;
    }
    testing::TempFolder folder;

  private:
    testing::ScopedEnvironment environment_;
};

// The daemon on `loop` and the steady clock, without a main window of its own.
inline std::unique_ptr<TISDNDmnKV20> makeDaemon(platform::MessageLoop& loop) {
    return std::make_unique<TISDNDmnKV20>(nullptr,
                                          TISDNDaemon::Environment{&loop, &steadyClock(), nullptr});
}

// The first call line that is not idle; 0 when every one is.
inline std::uint32_t busyCallLine(TDaemonEngine& engine) {
    for (std::uint32_t line = 1; line <= engine.LineCount(); ++line) {
        if (engine.GetLine(line).LineType == kLineCall && engine.GetLineState(line) != kLineIdle) {
            return line;
        }
    }
    return 0;
}

// Waits for the ringing call, answers it by command ("-A") and waits until it is connected:
// its line, or 0 when it did not ring or connect within `timeoutMs` each.
inline std::uint32_t answerRingingCall(TISDNDmnKV20& daemon, platform::MessageLoop& loop,
                                       int timeoutMs = 10000) {
    if (!testing::pumpUntil(
            loop, [&] { return busyCallLine(daemon.Engine()) != 0; }, timeoutMs)) {
        return 0;
    }
    const std::uint32_t line = busyCallLine(daemon.Engine());
    TDaemonCommandOptions answer;
    answer.SwitchA = 1;
    daemon.ExecuteCommand(answer);
    const bool connected = testing::pumpUntil(
        loop, [&] { return daemon.Engine().GetLineState(line) == kLineConnected; }, timeoutMs);
    return connected ? line : 0;
}

}  // namespace korvane::test
