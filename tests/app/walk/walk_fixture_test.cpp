// The walks' view of the telephone's lines while the network answers late, as on a loaded
// machine: a call dialled is idle by its line state until the network confirms it, yet the
// window rightly offers no new dial on that line. A walk that took such a line for idle
// judged the window's dial button a fault; one that ended only calls past the dial left the
// call to come up after it.
#include "tests/app/walk/walk_fixture.h"

namespace korvane::test {

namespace {

// Holds the simulated network still while it lives: what the telephone sends waits.
class HeldNetwork {
  public:
    explicit HeldNetwork(isdnsim::test::SimProcess& sim) : sim_(sim) { sim_.pause(); }
    ~HeldNetwork() { sim_.resume(); }
    HeldNetwork(const HeldNetwork&) = delete;
    HeldNetwork& operator=(const HeldNetwork&) = delete;

  private:
    isdnsim::test::SimProcess& sim_;
};

}  // namespace

TEST_F(WindowWalk, ACallTheNetworkHasNotConfirmedIsNoIdleLine) {
    startIn(walk::TextLanguage::English);
    ASSERT_NE(window, nullptr);
    // The walk's guard answers the network's offer of a callback after a hang-up.
    walk::Walk guard(*window, scene("telephone", "dialling"), {}, [&] { return linesText(); });
    QLineEdit* number = window->NumberBox()->lineEdit();

    // The refusing party: the call ends by itself once the network answers.
    QTest::keyClicks(number, "400");
    {
        const HeldNetwork held(sim);
        click("BtnDial");
        ASSERT_EQ(stateOf(1), kLineIdle) << "the network confirmed a call while it was held";
        EXPECT_TRUE(anyCall()) << "a call being dialled counts as no call: " << linesText();
        EXPECT_FALSE(settled()) << "the engine waits for no answer: " << linesText();
        EXPECT_FALSE(button("BtnDial")->isEnabled())
            << "the window offers a second dial on a line that is dialling";
        // Pictures in both views of the lines: build/walk/telephone-dialling-view<n>-en-100.png.
        for (const int view : {1, 2}) {
            window->SetConnectionView(view);
            guard.Picture("view" + std::to_string(view));
        }
    }
    ASSERT_TRUE(pump([&] { return settled() && !anyCall(); }, 30000)) << linesText();
    EXPECT_TRUE(button("BtnDial")->isEnabled()) << "the line is idle again, its dial is not";
    EXPECT_TRUE(window->LineIdle());

    // The slow party rings for long: ending every call ends it while it is being dialled.
    number->clear();
    QTest::keyClicks(number, "200");
    {
        const HeldNetwork held(sim);
        click("BtnDial");
        ASSERT_EQ(stateOf(1), kLineIdle) << "the network confirmed a call while it was held";
    }
    hangUpAll();
    ASSERT_TRUE(pump([&] { return settled(); }, 30000)) << linesText();
    EXPECT_FALSE(anyCall()) << "the call dialled before the end of every call came up: "
                            << linesText();
    EXPECT_TRUE(button("BtnDial")->isEnabled());
}

}  // namespace korvane::test
