// A window may hold one of the daemon's errors open for as long as its user takes to read it:
// a modal message box runs the loop inside the daemon's send. The telephone goes on meanwhile
// as it would without the box: a CAPI server that comes back is registered with again (and the
// next call works), and a failure that lasts is said once, not once more at every second the
// box stays open.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "tests/daemon/daemon_call_fixture.h"

namespace korvane::test {
namespace {

// A client window that shows each of the daemon's errors as a modal box does: the first one
// stays open while `whileOpen` runs the loop; errors that come meanwhile are only counted.
class ErrorBoxWindow {
  public:
    using WhileOpen = std::function<void(ErrorBoxWindow& self, const std::string& text)>;
    ErrorBoxWindow(platform::MessageLoop& loop, WhileOpen whileOpen)
        : whileOpen_(std::move(whileOpen)),
          target_(loop, [this](const platform::Message& m) { return handle(m); }) {}

    platform::TargetHandle handle() const { return target_.handle(); }
    // The texts of the errors, in the order they came.
    std::vector<std::string> errors;
    int ticks = 0;

  private:
    platform::LResult handle(const platform::Message& m) {
        if (m.Msg == WM_DAEMON_TICK) {
            ++ticks;
        }
        if (m.Msg != WM_DAEMON_ERROR) {
            return 0;
        }
        errors.emplace_back(reinterpret_cast<const char*>(m.lParam));
        if (!open_) {
            open_ = true;
            const std::string text = errors.back();
            whileOpen_(*this, text);
            open_ = false;
        }
        return 0;
    }

    WhileOpen whileOpen_;
    bool open_ = false;
    platform::MessageTarget target_;
};

class DaemonErrorBoxTest : public DaemonCallTest {};

TEST_F(DaemonErrorBoxTest, TheTelephoneRegistersAgainWhileTheBoxOfTheLostServerIsOpenAndCallsOn) {
    start();
    bool boxShown = false;
    bool registeredWhileOpen = false;
    ErrorBoxWindow box(loop, [&](ErrorBoxWindow&, const std::string& text) {
        if (boxShown || text.find("Die Verbindung zum ISDN-Netz ist weg") == std::string::npos) {
            return;
        }
        boxShown = true;
        // The server comes back while the user has not read the box yet.
        sim->restart();
        registeredWhileOpen = pumpUntil(
            loop, [&] { return daemon->CapiStarted() && !simStatus("app ").empty(); }, 30000);
    });
    daemon->RegisterClientWindow(box.handle());
    sim->kill();
    ASSERT_TRUE(pumpUntil(
        loop, [&] { return boxShown; }, 30000))
        << "the lost server was not said";
    EXPECT_TRUE(registeredWhileOpen)
        << "the telephone did not register again within 30 s while its box was open";
    daemon->UnregisterClientWindow(box.handle());
    // The new registration hears the network: a dialled call is answered.
    EXPECT_NE(connectedCall("200"), 0u);
}

TEST_F(DaemonErrorBoxTest, ACallsUpFileThatCannotBeKeptIsSaidOnceWhileItsBoxIsOpen) {
    start();
    // Every name the call's file for the next start could take is held by a folder: it
    // cannot be made.
    const std::string base = "calls-up." + std::to_string(::getpid());
    std::filesystem::create_directories(home.dataFolder() / base);
    for (int n = 1; n <= 100; ++n) {
        std::filesystem::create_directories(home.dataFolder() / (base + "-" + std::to_string(n)));
    }
    const std::string said = "nicht f\xFCr den Fall eines Absturzes festgehalten";
    ErrorBoxWindow box(loop, [&](ErrorBoxWindow& self, const std::string&) {
        // The box stays open for three seconds of the call.
        const int opened = self.ticks;
        pumpUntil(
            loop,
            [&] {
                clock.skip(1000);
                return self.ticks >= opened + 3;
            },
            30000);
    });
    daemon->RegisterClientWindow(box.handle());
    const std::uint32_t line = connectedCall("200");
    ASSERT_NE(line, 0u);
    const int ticksBefore = box.ticks;
    ASSERT_TRUE(pumpUntil(
        loop,
        [&] {
            clock.skip(1000);
            return box.ticks >= ticksBefore + 3;
        },
        30000));
    hangUpAllLines();
    int count = 0;
    for (const std::string& text : box.errors) {
        count += text.find(said) != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(count, 1) << ::testing::PrintToString(box.errors);
    daemon->UnregisterClientWindow(box.handle());
}

}  // namespace
}  // namespace korvane::test
