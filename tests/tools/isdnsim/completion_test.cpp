// CCBS and CCNR in the simulated network, seen through the Linux CAPI library's own coder:
// the offers after a busy or unanswered call, the request and its result, the status asked
// when the party is freed, the recall, the CCBS call on a new PLCI, and the failures asked for
// on the control channel.

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/tools/isdnsim/capi_client.h"
#include "tests/tools/isdnsim/sim_process.h"

namespace isdnsim::test {
namespace {

const char* const kCompletionNetwork = R"(
[network]
no-answer = 300

[controller 1]
channels = 2
msn = 5551
options = internal supplementary-services
services = hold ccbs ccnr

[controller 2]
channels = 2
msn = 6661
options = internal supplementary-services
services = hold

[party 102]
script = busy
[party 103]
script = alert; wait 100000
)";

class Completion : public ::testing::Test {
  protected:
    void SetUp() override {
        sim_ = std::make_unique<SimProcess>(kCompletionNetwork, true);
        app_ = std::make_unique<CapiApp>(2, 7, 2048);
        ASSERT_EQ(app_->registerInfo(), 0u);
        for (unsigned controller : {1u, 2u}) {
            _cmsg m = app_->listenReq(controller, 0, 0);
            ASSERT_EQ(app_->put(m), 0u);
            ASSERT_EQ(app_->expect(CAPI_LISTEN, CAPI_CONF).decoded().Info, 0);
        }
    }

    // A call to `party` that the network clears; the FACILITY_INDs it brought on the way.
    std::vector<Message> failedCall(const std::string& party, unsigned controller = 1) {
        _cmsg m = app_->connectReq(controller, party, "5551");
        EXPECT_EQ(app_->put(m), 0u);
        EXPECT_EQ(app_->expect(CAPI_CONNECT, CAPI_CONF).decoded().Info, 0);
        app_->seen.clear();
        app_->respond(app_->expect(CAPI_DISCONNECT, CAPI_IND));
        std::vector<Message> facilities;
        std::copy_if(app_->seen.begin(), app_->seen.end(), std::back_inserter(facilities),
                     [](const Message& s) { return s.command() == CAPI_FACILITY; });
        return facilities;
    }
    // FACILITY_REQ of selector 3; returns the confirmation's parameter.
    std::string request(unsigned function, const std::string& contents, std::uint32_t address = 1) {
        const Bytes parameter = capiStruct(supplementary(function, contents));
        _cmsg m;
        capi_cmsg_header(&m, app_->id(), CAPI_FACILITY, CAPI_REQ, 0, address);
        m.FacilitySelector = 3;
        m.FacilityRequestParameter = const_cast<unsigned char*>(parameter.data());
        EXPECT_EQ(app_->put(m), 0u);
        conf_ = app_->expect(CAPI_FACILITY, CAPI_CONF);
        return conf_.structOf(&_cmsg::FacilityConfirmationParameter);
    }
    std::string indication() {
        ind_ = app_->expect(CAPI_FACILITY, CAPI_IND);
        return ind_.structOf(&_cmsg::FacilityIndicationParameter);
    }
    // An offer of CCBS after a busy call and its request (handle 0x1234), the reference.
    unsigned activeRequest() {
        const std::vector<Message> offers = failedCall("102");
        EXPECT_EQ(offers.size(), 1u);
        const std::string offer = offers.at(0).structOf(&_cmsg::FacilityIndicationParameter);
        EXPECT_EQ(offer.substr(0, 3), supplementary(0x8013, "  ").substr(0, 3));
        const std::string linkage = offer.substr(3, 2);
        EXPECT_EQ(request(0x000F, le32(0x1234) + linkage), supplementary(0x000F, le16(0)));
        const std::string result = indication();
        const unsigned reference = result.size() == 13 ? static_cast<unsigned char>(result[11]) : 0;
        EXPECT_EQ(result, supplementary(0x000F, le16(0) + le32(0x1234) + le16(0) + le16(reference)))
            << "reason 0, the handle, recall mode 0 and the reference";
        return reference;
    }

    std::unique_ptr<SimProcess> sim_;
    std::unique_ptr<CapiApp> app_;
    Message conf_;
    Message ind_;
};

TEST_F(Completion, TheFreedPartyIsRecalledAndTheCcbsCallReachesIt) {
    const unsigned reference = activeRequest();
    const std::string status =
        supplementary(0x800E, le16(0) + le16(reference) + le16(1) + std::string(3, '\0') +
                                  "\x05\x80" + "5551" + std::string(1, '\0'));
    // The caller answers busy first: the request waits, and the next free asks again.
    for (const unsigned callerFree : {0u, 1u}) {
        SCOPED_TRACE(callerFree);
        EXPECT_EQ(sim_->ok("free 102"), "ok recall " + std::to_string(reference));
        // Status: recall mode, reference, CIP 1, three empty structs, the caller as called
        // party.
        EXPECT_EQ(indication(), status);
        EXPECT_EQ(ind_.address(), 1u);
        const Bytes answer = capiStruct(supplementary(0x800E, le16(callerFree)));
        _cmsg response;
        capi_cmsg_header(&response, app_->id(), CAPI_FACILITY, CAPI_RESP,
                         ind_.decoded().Messagenumber, 1);
        response.FacilitySelector = 3;
        response.FacilityResponseParameters = const_cast<unsigned char*>(answer.data());
        ASSERT_EQ(app_->put(response), 0u);
        if (callerFree == 0) {
            // A request after the response on the same connection: once it is confirmed the
            // network has taken the response, and the request waits again.
            EXPECT_EQ(request(0x0011, le32(9) + le16(reference)), supplementary(0x0011, le16(0)));
            EXPECT_EQ(indication(), supplementary(0x0011, le16(0) + le32(9) + le16(0)));
            const std::vector<std::string> list = sim_->command("completion");
            EXPECT_NE(list.at(0).find(" active"), std::string::npos) << list.at(0);
        }
    }

    // Remote user free shows the party as the facility number.
    const std::string recall = indication();
    EXPECT_EQ(recall.substr(0, 2), le16(0x800F));
    EXPECT_NE(recall.find(std::string("\x01\x81\x83", 3) + "102"), std::string::npos);

    // The CCBS call: reference, CIP, a reserved word, B protocol and four empty structs. A B3
    // protocol the controller lacks is refused as for CONNECT_REQ, and the recall stays.
    EXPECT_EQ(request(0x0012, le16(reference) + le16(1) + le16(0) + "\x06" + le16(1) + le16(1) +
                                  le16(7) + std::string(4, '\0')),
              supplementary(0x0012, le16(0x3003)));
    const std::string confirmation =
        request(0x0012, le16(reference) + le16(1) + le16(0) + std::string(5, '\0'));
    EXPECT_EQ(confirmation, supplementary(0x0012, le16(0)));
    const std::uint32_t plci = conf_.address();
    EXPECT_GT(plci, 0xFFu) << "the confirmation names the new call's PLCI";
    const Message active = app_->expect(CAPI_CONNECT_ACTIVE, CAPI_IND);
    EXPECT_EQ(active.address(), plci);
    app_->respond(active);
    sim_->ok("wait 2 state=active");
    EXPECT_EQ(indication(), supplementary(0x0012, le16(0))) << "the CCBS call's result";
    EXPECT_EQ(indication().substr(0, 2), le16(0x8011)) << "the request is erased";
    EXPECT_EQ(sim_->command("completion"), std::vector<std::string>{"ok"});
}

TEST_F(Completion, OffersFollowTheControllersServices) {
    // No answer within the network's time: CCNR, on the call's PLCI.
    const std::vector<Message> unanswered = failedCall("103");
    ASSERT_EQ(unanswered.size(), 1u);
    EXPECT_EQ(unanswered[0].structOf(&_cmsg::FacilityIndicationParameter).substr(0, 3),
              supplementary(0x8015, "  ").substr(0, 3));
    EXPECT_GT(unanswered[0].address(), 0xFFu);
    // Controller 2 offers neither.
    EXPECT_TRUE(failedCall("102", 2).empty());
    const std::vector<std::string> list = sim_->command("completion");
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].rfind("offer ", 0), 0u);
    EXPECT_NE(list[0].find("CCNR app 1 party 103 caller 5551"), std::string::npos) << list[0];
}

TEST_F(Completion, FailuresAskedForOnTheControlChannel) {
    // A linkage id the network never gave: the result says notAvailable.
    EXPECT_EQ(request(0x000F, le32(1) + le16(0x63)), supplementary(0x000F, le16(0)));
    EXPECT_EQ(indication(), supplementary(0x000F, le16(0x3603) + le32(1) + le16(0) + le16(0)));

    const unsigned reference = activeRequest();
    sim_->ok("fail ccbs-deactivate conf=0x3010");
    EXPECT_EQ(request(0x0010, le32(2) + le16(reference)), supplementary(0x0010, le16(0x3010)));
    // Silence: the deactivation gets no answer; the interrogation after it is the next one.
    sim_->ok("fail ccbs-deactivate silent");
    const Bytes parameter = capiStruct(supplementary(0x0010, le32(3) + le16(reference)));
    _cmsg m;
    capi_cmsg_header(&m, app_->id(), CAPI_FACILITY, CAPI_REQ, 0, 1);
    m.FacilitySelector = 3;
    m.FacilityRequestParameter = const_cast<unsigned char*>(parameter.data());
    ASSERT_EQ(app_->put(m), 0u);
    EXPECT_EQ(request(0x0011, le32(4) + le16(reference)), supplementary(0x0011, le16(0)));
    EXPECT_EQ(indication(), supplementary(0x0011, le16(0) + le32(4) + le16(0)));
    // The request is still there, and a deactivation now ends it.
    EXPECT_EQ(request(0x0010, le32(5) + le16(reference)), supplementary(0x0010, le16(0)));
    EXPECT_EQ(indication(), supplementary(0x0010, le16(0) + le32(5)));
    EXPECT_EQ(sim_->command("erase " + std::to_string(reference)).back().rfind("error", 0), 0u);
}

}  // namespace
}  // namespace isdnsim::test
