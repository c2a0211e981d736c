// Parking from the telephone window against the simulated network: an unpark with nothing in
// the park is refused by the network, and the window says so on the line that asked, in the
// single-connection view and in the list of connections alike (pictured for a look by eye).
#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>
#include <filesystem>

#include "app/main/frm_main.h"
#include "tests/app/main_window_fixture.h"

namespace korvane::test {
namespace {

// The network of the window's tests with parking (terminal portability).
const std::string kParkingNetwork = [] {
    std::string network = kNetwork;
    const std::string services = "services = hold ect 3pty mwi";
    network.replace(network.find(services), services.size(), "services = hold tp ect 3pty mwi");
    return network;
}();

class ParkTest : public MainWindowTest {
  protected:
    ParkTest() : MainWindowTest(kParkingNetwork.c_str()) {}
};

TEST_F(ParkTest, AnUnparkWithNothingParkedShowsTheNetworksRefusalOnTheLine) {
    start();
    const QString refusal = "Supplementary service failure (notAvailable)";
    for (const int view : {1, 2}) {
        SCOPED_TRACE(view == 1 ? "one connection" : "the list of connections");
        window->SetConnectionView(view);
        const int slot = window->SelectedSlot;
        ASSERT_TRUE(pump([&] { return !window->ConnectionRow(slot).timedActive; }, 30000))
            << "the message of the view before is gone";
        click("BtnResume");
        EXPECT_TRUE(pump([&] { return window->ConnectionRow(slot).timedActive; }, 30000))
            << "the window says nothing of the refused unpark";
        EXPECT_EQ(window->ConnectionRow(slot).timedText, refusal);
        // A picture of each view with the refusal, for a look by eye.
        const std::filesystem::path folder = KORVANE_SCREENSHOT_DIR;
        std::filesystem::create_directories(folder);
        const std::string picture = "unpark-refused-view" + std::to_string(view) + ".png";
        EXPECT_TRUE(
            window->grab().save(QString::fromStdString((folder / picture).string()), "PNG"));
        if (view == 1) {
            EXPECT_TRUE(window->LabMessage->isVisibleTo(window));
            EXPECT_EQ(window->LabMessage->text(), refusal);
        }
        daemon->LineData(window->SlotLines.at(slot - 1))->ClearTimedText();
        EXPECT_EQ(state(), kLineIdle);
    }
}

}  // namespace
}  // namespace korvane::test
