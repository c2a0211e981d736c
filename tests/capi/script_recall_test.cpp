// The network's recall of a completed call is for the user: the answering machine never
// takes it, while an ordinary incoming call on the same engine gets its script.
#include <gtest/gtest.h>

#include "capi/capi_instance.h"
#include "capi/script.h"
#include "tests/capi/engine_fixture.h"

namespace korvane::test {
namespace {

class RecallMachine : public TCapiScript {
  public:
    using TCapiScript::TCapiScript;
    int asked = 0;
    bool GetScriptParams(std::uint32_t, bool& run, std::string& text) override {
        ++asked;
        run = true;
        text = "DelayUntilAccept=5";
        return true;
    }
};

TEST(AnsweringMachineRecall, ARecallLineNeverStartsTheScript) {
    platform::MessageLoop loop;
    FakeCapi fake;
    TCapiInstance<RecallMachine> capi;
    capi.ListenEnabled = false;
    capi.SupplServicesAtStart = false;
    ASSERT_TRUE(capi.Register(2, 7, 2048));
    // The controller supports every service.
    TCapiFacilityConfRecord services;
    services.SupportedServices = 0x7FF;
    TCapiMessageRecord confirmation;
    confirmation.Address = 1;
    capi.HandleSupplServiceConf(capi.GetLine(capi.GetControllerLine(1)), services, confirmation);
    for (std::uint32_t n = 1; n <= capi.LineCount(); ++n) {
        capi.GetLine(n).Controller = 1;
    }
    fake.autoConfirm(1);
    capi.SetScriptEnabled(true);
    TCapiMessageRecord r;
    r.Address = 1;
    r.Messagenumber = 77;
    const auto indicate = [&](std::uint16_t function, auto&& fill) {
        TCapiSupplServiceRecord s;
        s.Function = function;
        fill(s);
        capi.HandleSupplServiceInd(capi.GetLine(capi.GetCallLine(1)), s, r);
    };
    // An offer after a busy call, activated, confirmed active with reference 7, and the
    // network's recall when the party is free.
    indicate(kSupplCCBSInfoRetain, [](TCapiSupplServiceRecord& s) { s.CallLinkageID = 0x42; });
    ASSERT_TRUE(capi.ActivateCCBSCCNR(capi.GetCallLine(1), 0x42));
    TCCBSCCNRRecord* record = capi.Journal().FindByLinkage(0x42);
    ASSERT_NE(record, nullptr);
    indicate(kSupplCCBSRequest, [&](TCapiSupplServiceRecord& s) {
        s.CcbsHandle = record->Id;
        s.CcbsReference = 7;
    });
    ASSERT_EQ(record->State, ccsActive);
    indicate(kSupplCCBSRemoteUserFree, [](TCapiSupplServiceRecord& s) {
        s.CcbsReference = 7;
        s.CIPValue = 1;
        s.FacilityPty.Digits = "0897";
    });
    const std::uint32_t recall = record->Line;
    ASSERT_NE(recall, 0u);
    ASSERT_EQ(capi.GetLine(recall).State, kLineSetup);
    EXPECT_TRUE(capi.RecallFlag(recall));
    EXPECT_FALSE(capi.IsScriptRunning(recall));
    EXPECT_EQ(capi.asked, 0);

    // The same line as an ordinary incoming call.
    capi.SetLineState(recall, kLineIdle);
    capi.GetLine(recall).Outgoing = 0;
    capi.SetLineState(recall, kLineSetup);
    EXPECT_TRUE(capi.IsScriptRunning(recall));
    EXPECT_EQ(capi.asked, 1);
}

}  // namespace
}  // namespace korvane::test
