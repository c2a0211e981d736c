// The line record: addresses, reasons, state stamps, direction, numbers and send blocks.
#include "capi/line.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

// The clock starts at 1000 and moves only when a test advances it, so ticks can be stated exactly.
// It is declared before the line because members are built in declaration order and the line is
// constructed with it.
class LineTest : public ::testing::Test {
  protected:
    ManualClock clock{1000};
    TCapiLine line{nullptr, 3, clock};
};

TEST_F(LineTest, CallLineDefaults) {
    line.SetLineType(kLineCall);
    EXPECT_EQ(line.B1Protocol, 1);
    EXPECT_EQ(line.B2Protocol, 1);
    EXPECT_EQ(line.B3Protocol, 0);
    // 0x10012 has bits 1, 4 and 16 set. Both masks start equal on a call line; the change to a
    // controller line below clears the accepted one.
    EXPECT_EQ(line.CIPMask, 0x10012u);
    EXPECT_EQ(line.AcceptedCIPMask, 0x10012u);
    EXPECT_EQ(line.CIPValue, 1u);
    EXPECT_EQ(line.InfoMask, 255u);
    line.SetLineType(kLineController);
    EXPECT_EQ(line.AcceptedCIPMask, 0u) << "a controller line takes no calls";
    EXPECT_EQ(line.CallLineMark(), 0);
}

// In the D-connected state SetLineType leaves the type alone and raises no error, so a caller must
// set the type before the call begins.
TEST_F(LineTest, BusyLineKeepsItsType) {
    line.SetLineType(kLineController);
    line.SetState(kLineDConnected);
    line.SetLineType(kLineCall);
    EXPECT_EQ(line.LineType, kLineController);
}

TEST_F(LineTest, CipValueOnlyInRange) {
    line.SetCIPValue(28);
    EXPECT_EQ(line.CIPValue, 28u);
    // 28 is the highest value taken, and 0 is refused too. A refused value leaves the earlier one
    // in place instead of resetting it.
    line.SetCIPValue(29);
    EXPECT_EQ(line.CIPValue, 28u);
    line.SetCIPValue(0);
    EXPECT_EQ(line.CIPValue, 28u);
}

TEST_F(LineTest, FirstReasonCountsAndACauseWins) {
    line.SetReason(kReasonDisconnect, 0x3480);
    // A disconnect reason is already stored, so this one is dropped. The cause that follows
    // replaces it, and 0x3491 is then read under both kinds.
    line.SetReason(kReasonDisconnect, 0x3490);
    EXPECT_EQ(line.GetReason(kReasonDisconnect), 0x3480u);
    line.SetReason(kReasonCause, 0x3491);
    EXPECT_EQ(line.GetReason(kReasonDisconnect), 0x3491u);
    EXPECT_EQ(line.GetReason(kReasonCause), 0x3491u);
    line.SetReason(kReasonB3, 0x3301);
    EXPECT_EQ(line.GetReason(kReasonB3), 0x3301u);
    // A kind without a meaning reads as 0, not as one of the stored reasons.
    EXPECT_EQ(line.GetReason(static_cast<TCapiReasonKind>(9)), 0u);
}

TEST_F(LineTest, StateStampsSetupOnceAndConnectUnlessExchange) {
    line.SetState(kLineSetup);
    const std::uint32_t setup = line.SetupTick;
    EXPECT_EQ(setup, 1000u);
    clock.advance(500);
    line.SetState(kLineSetup);
    EXPECT_EQ(line.SetupTick, setup) << "the first set-up counts";
    line.SetState(kLineConnected);
    EXPECT_EQ(line.ConnectTick, 1500u);
    EXPECT_EQ(line.B3DataQueue.Capacity(), 40000);

    TCapiLine exchange(nullptr, 4, clock);
    // In this phase the step to connected leaves ConnectTick at 0, so the connected state alone
    // does not promise a connect stamp.
    exchange.SetEarlyB3Phase(kEarlyB3Disconnect);
    exchange.SetState(kLineConnected);
    EXPECT_EQ(exchange.ConnectTick, 0u);

    line.SetState(kLineDisconnected);
    EXPECT_EQ(line.EndTick, 1500u);
    EXPECT_EQ(line.CallKind(), kCallKindEnded);
}

TEST_F(LineTest, ACallKeepsItsFirstConnectionThroughHoldAndRetrieve) {
    line.SetState(kLineSetup);
    clock.advance(2000);
    line.SetState(kLineConnected);
    const std::uint32_t connected = line.ConnectTick;
    const TDateTime connectedAt = line.ConnectTime;
    // Held, retrieved (the B channel is connected again), in a conference and out of it.
    for (const std::uint8_t state :
         {kLineHolding, kLineHeld, kLineRetrieved, kLineDConnected, kLineBConnecting,
          kLineConnected, kLineInConference, kLineConnected}) {
        // The clock moves before each state, so a second stamp would show as a later tick. The
        // call connects at 3000, and the eight steps end at 243000, the tick the next call must
        // get.
        clock.advance(30000);
        line.SetState(state);
    }
    EXPECT_EQ(line.ConnectTick, connected);
    EXPECT_EQ(line.ConnectTime, connectedAt);
    // The next call on the line stamps its own.
    line.ClearCallData();
    line.SetState(kLineSetup);
    line.SetState(kLineConnected);
    EXPECT_EQ(line.ConnectTick, connected + 8 * 30000u);
}

// The two numbers stay where they are and only the flag changes. The own number is the called one,
// 100, for an incoming call and the calling one, 5551, for an outgoing call.
TEST_F(LineTest, DirectionFollowsTheOutgoingFlag) {
    line.CallingNumber.Digits = "5551";
    line.CalledNumber.Digits = "100";
    line.SetState(kLineSetup);
    EXPECT_TRUE(line.IsIncomingCall());
    EXPECT_EQ(line.OwnNumber().Digits, "100");
    EXPECT_EQ(line.RemoteNumber().Digits, "5551");
    line.Outgoing = 1;
    EXPECT_FALSE(line.IsIncomingCall()) << "an outgoing call in set-up is not incoming";
    EXPECT_EQ(line.OwnNumber().Digits, "5551");
    EXPECT_EQ(line.RemoteNumber().Digits, "100");
    EXPECT_FALSE(line.B3Initiative());
    EXPECT_FALSE(line.HangUpFlag());
}

TEST_F(LineTest, NumberStructsRoundTripAndEmptyDigitsGiveNil) {
    EXPECT_TRUE(line.GetNumberStruct(kCallingNumber).empty());
    // The first byte, 5, is the length of the rest. 0x21 holds type 2 in its upper half and plan 1
    // in its lower half, and 0x80 is the extension bit with presentation and screening 0.
    const std::vector<std::uint8_t> calling = {0x05, 0x21, 0x80, '5', '5', '5'};
    line.SetNumberStruct(kCallingNumber, calling);
    EXPECT_EQ(line.CallingNumber.Digits, "555");
    EXPECT_EQ(line.CallingNumber.TypeOfNumber, 2);
    EXPECT_EQ(line.CallingNumber.NumberingPlan, 1);
    const CapiStructRef wire = line.GetNumberStruct(kCallingNumber);
    EXPECT_EQ(std::vector<std::uint8_t>(wire.begin(), wire.end()), calling);
}

TEST_F(LineTest, SendBlocks) {
    line.AllocateBlocks(7, 160);
    ASSERT_EQ(line.BlockCount(), 7);
    for (int i = 0; i < 7; ++i) {
        TCapiSendBlock* block = line.GetFreeBlock();
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(block->Index, i);
        // InUse is set here by the test, as a sender would, so that the next round gets the next
        // index; after seven rounds no block is free.
        block->InUse = true;
        block->DataLength = 160;
    }
    EXPECT_EQ(line.GetFreeBlock(), nullptr);
    EXPECT_EQ(line.CountBlocksInUse(), 7);
    line.ReleaseBlock(7);
    EXPECT_EQ(line.CountBlocksInUse(), 7) << "handle 7 is outside seven blocks";
    for (int handle = 0; handle < 5; ++handle) {
        line.ReleaseBlock(handle);
    }
    // Five released blocks of 160 bytes give 800; the two still in use are not counted yet.
    EXPECT_EQ(line.SentBytes, 800u);

    line.SendBlocked = true;
    ASSERT_EQ(line.CountBlocksInUse(), 2);
    // Asking for a block is what lifts SendBlocked, here with two blocks in use.
    EXPECT_NE(line.GetFreeBlock(), nullptr);
    EXPECT_FALSE(line.SendBlocked) << "fewer than three in use lifts the block";
    EXPECT_EQ(line.GetBlock(7), nullptr);
}

TEST_F(LineTest, AConfirmedBlockCountsOnce) {
    line.AllocateBlocks(2, 160);
    TCapiSendBlock* block = line.GetFreeBlock();
    ASSERT_NE(block, nullptr);
    block->InUse = true;
    block->DataLength = 160;
    line.ReleaseBlock(block->Index);
    line.ReleaseBlock(block->Index);  // a second confirmation of the same handle
    line.ReleaseBlock(1);             // a confirmation of a block never sent
    // Only the first release finds its block in use and adds 160. Counting the repeated handle
    // again would give 320.
    EXPECT_EQ(line.SentBytes, 160u);
}

// PLCI, state and reason return to their empty values, while the line type and CIP mask stay, so
// the line can take its next call without being set up again.
TEST_F(LineTest, ClearCallDataKeepsTheSetup) {
    line.SetLineType(kLineCall);
    line.PLCI = 0x101;
    line.SetReason(kReasonDisconnect, 0x3490);
    line.SetState(kLineConnected);
    line.ClearCallData();
    EXPECT_EQ(line.PLCI, 0u);
    EXPECT_EQ(line.State, kLineIdle);
    EXPECT_EQ(line.Reason, 0u);
    EXPECT_EQ(line.CIPMask, 0x10012u);
    EXPECT_EQ(line.LineType, kLineCall);
}

// The queue follows the mode in both directions: going back to 0 takes the capacity away again.
TEST_F(LineTest, ReceiveModeSizesTheQueue) {
    line.SetReceiveMode(1);
    EXPECT_EQ(line.ReceiveQueue.Capacity(), 2048);
    line.SetReceiveMode(0);
    EXPECT_EQ(line.ReceiveQueue.Capacity(), 0);
}

}  // namespace
}  // namespace korvane
