// CCBS and CCNR: the journal's rules, and the layer against the stand-in CAPI library (the
// network's indications handed in as decoded records): offer, activation, the recall put on
// an idle line and answered, deactivation and erasure.
#include "capi/ccbs_ccnr.h"

#include <gtest/gtest.h>

#include "capi/capi_instance.h"
#include "tests/capi/engine_fixture.h"

namespace korvane::test {
namespace {

// The loop takes 65533 ids, so the two calls after it see the end of the range: 65534, then 0
// instead of 65535. An id travels to the network as a 16-bit handle, and 65535 is what the low 16
// bits of the unknown value look like.
TEST(CCBSCCNRJournal, IdsWrapAndSearchesMatchTheLow16BitsButNeverTheUnknownValue) {
    TCCBSCCNRJournal journal(nullptr);
    for (int i = 1; i < 65534; ++i) {
        journal.NextId();
    }
    EXPECT_EQ(journal.NextId(), 65534);
    EXPECT_EQ(journal.NextId(), 0) << "the id counter wraps after 65534";

    TCCBSCCNRRecord& record = journal.AddRecord();
    // Only the low 16 bits count in a search: 0x10042 & 0xFFFF is 0x42, so the search below finds
    // this record although the stored value is wider.
    record.CallLinkageId = 0x10042;
    EXPECT_EQ(journal.FindByLinkage(0x42), &record);
    EXPECT_EQ(journal.FindById(record.Id), &record);
    // Reference is not known yet (0xFFFFFF): a reference of 0xFFFF is not it.
    EXPECT_EQ(journal.FindByReference(0xFFFF), nullptr);
    EXPECT_EQ(journal.FindByReference(kCCBSUnknown), nullptr);
    EXPECT_EQ(TCCBSCCNRJournal::StateName(ccsRequestErased), "ccsRequestErased");
    EXPECT_EQ(TCCBSCCNRJournal::RecallStateName(cccallInitFailed), "cccallInitFailed");
}

// Each round adds two records and ends only the second, so a count of 1 shows that the neighbour
// survived. Index -1 tells the listener that a record has gone, since its old index no longer
// names it.
TEST(CCBSCCNRJournal, EndingStatesRemoveTheRecordAndEndItsRecall) {
    std::vector<std::pair<std::uint32_t, int>> lineStates;
    TCCBSCCNRJournal journal(
        [&](std::uint32_t line, std::uint8_t state) { lineStates.emplace_back(line, state); });
    std::vector<int> changes;
    journal.OnChange = [&](TCCBSCCNRJournal&, int index) { changes.push_back(index); };
    for (std::uint8_t state :
         {ccsIdle, ccsError, ccsRequestFailed, ccsRequestDeactivated, ccsRequestErased}) {
        journal.AddRecord();
        TCCBSCCNRRecord& record = journal.AddRecord();
        record.Line = 5;
        // Setting the recall state is what reports {5, 2}, so every round adds that pair. The two
        // ending states that also close the call add {5, 1} after it, which makes seven pairs for
        // five rounds.
        journal.SetRecallState(record, cccallRemoteUserFree);
        // The record is destroyed inside this call for each of the five states, so the reference
        // must not be used below it.
        journal.SetState(record, state);
        EXPECT_EQ(journal.Count(), 1) << int(state);
        EXPECT_EQ(changes.back(), -1) << int(state);
        journal.Clear();
    }
    // Only deactivation and erasure end the recall call on its line.
    const std::vector<std::pair<std::uint32_t, int>> expected = {{5, 2}, {5, 2}, {5, 2}, {5, 2},
                                                                 {5, 1}, {5, 2}, {5, 1}};
    EXPECT_EQ(lineStates, expected);
    // After Clear the new record sits at index 0. A state that keeps the record reports that index
    // rather than -1.
    TCCBSCCNRRecord& kept = journal.AddRecord();
    journal.SetState(kept, ccsActive);
    EXPECT_EQ(changes.back(), 0);
}

// The time of the request is kept for the planner's list ("requested since"); an answer that
// repeats the state keeps the first time.
TEST(CCBSCCNRJournal, TheRequestIsStampedWhenItIsMade) {
    TCCBSCCNRJournal journal(nullptr);
    TCCBSCCNRRecord& record = journal.AddRecord();
    journal.SetState(record, ccsRequestPossible);
    // An offer is not yet a request, so the time stays 0.0 until the user asks for the completion.
    EXPECT_EQ(record.Requested, 0.0);
    const TDateTime before = NowDateTime();
    journal.SetState(record, ccsRequested);
    const TDateTime stamped = record.Requested;
    EXPECT_GE(stamped, before);
    EXPECT_LE(stamped, NowDateTime());
    // Neither the repeated ccsRequested nor the later ccsActive may write the time again. The
    // exact comparison below relies on the first stamp being kept.
    journal.SetState(record, ccsRequested);
    journal.SetState(record, ccsActive);
    EXPECT_EQ(record.Requested, stamped);
    // An answer that comes before the confirmation: from the offer to active at once.
    TCCBSCCNRRecord& quick = journal.AddRecord();
    // This record skips ccsRequested, so moving to ccsActive must set the missing time itself.
    // Otherwise Requested would still be 0.0 and fall below the earlier stamp.
    journal.SetState(quick, ccsRequestPossible);
    journal.SetState(quick, ccsActive);
    EXPECT_GE(quick.Requested, stamped);
}

// Keeps what the layer reports, so that tests can check it afterwards. An entry in changes is the
// index of the journal record that changed, or -1 when a record was removed.
class TracingCCBS : public QuickAnswers<TCapiCCBSCCNR> {
  public:
    using QuickAnswers<TCapiCCBSCCNR>::QuickAnswers;
    bool TraceWanted() const override { return true; }
    void DoTrace(const std::string& text) override { traces.push_back(text); }
    void DoCCBSCCNRJournalChanged(int index) override { changes.push_back(index); }
    std::vector<std::string> traces;
    std::vector<int> changes;
};

// Drives the layer from both sides: indications go in through indicate or as raw messages through
// the fake library, and what the layer sends is read back from the fake. Tests note sentCount
// first and look only at messages after it, because the fake keeps counting from registration on.
class CCBSCCNRTest : public ::testing::Test {
  protected:
    void SetUp() override {
        capi.ListenEnabled = false;
        capi.SupplServicesAtStart = false;
        ASSERT_TRUE(capi.Register(2, 7, 2048));
        controllerLine = capi.GetControllerLine(1);
        callLine = capi.GetCallLine(1);
        ASSERT_NE(callLine, 0u);
        // The controller supports every service.
        TCapiFacilityConfRecord conf;
        conf.SupportedServices = 0x7FF;
        TCapiMessageRecord r;
        r.Address = 1;
        capi.HandleSupplServiceConf(capi.GetLine(controllerLine), conf, r);
        // Line numbers start at 1 and include LineCount. All lines are put on controller 1, the
        // controller that the indications in these tests name as their address.
        for (std::uint32_t n = 1; n <= capi.LineCount(); ++n) {
            capi.GetLine(n).Controller = 1;
        }
        fake.autoConfirm(1);
    }
    // Hands the record straight to the layer, without the wire decoding. Because line numbers
    // start at 1, 0 is free to mean the call line, where offers arrive. Tests pass the controller
    // line for user-free, status and erase, which belong to no existing call.
    void indicate(const TCapiSupplServiceRecord& s, std::uint32_t line = 0) {
        TCapiMessageRecord r;
        r.Address = 1;
        r.Messagenumber = 77;
        capi.HandleSupplServiceInd(capi.GetLine(line ? line : callLine), s, r);
    }
    TCapiSupplServiceRecord record(std::uint16_t function) {
        TCapiSupplServiceRecord s;
        s.Function = function;
        return s;
    }
    // The supplementary-service functions of the FACILITY_REQs sent since `from`.
    std::vector<std::uint16_t> sentFunctions(unsigned from) {
        std::vector<std::uint16_t> functions;
        for (unsigned i = from; i < fake.sentCount(); ++i) {
            const auto message = fake.sent(i);
            const TCapiMessageRecord r = decoded(message);
            if (r.Command == kCommandFacility && r.Subcommand == kCapiReq) {
                // The function number is the first word of the parameter struct, hence offset 0.
                TCapiReadStruct p;
                std::uint16_t function = 0;
                if (p.Parse(r.FacilityRequestParameter) && p.GetWord(0, function)) {
                    functions.push_back(function);
                }
            }
        }
        return functions;
    }
    // An offer after a busy call, activated and confirmed active with reference 7.
    TCCBSCCNRRecord& activeRecord(std::uint16_t function = kSupplCCBSInfoRetain) {
        // Runs the whole exchange in the order the layer needs: the offer creates the record, the
        // activation sends the request, and the result makes it active. The returned reference
        // points into the journal, so a test that goes on to remove the record copies the Id
        // first.
        TCapiSupplServiceRecord offer = record(function);
        offer.CallLinkageID = 0x42;
        indicate(offer);
        EXPECT_TRUE(capi.ActivateCCBSCCNR(callLine, 0x42));
        TCCBSCCNRRecord* r = capi.Journal().FindByLinkage(0x42);
        EXPECT_NE(r, nullptr);
        TCapiSupplServiceRecord result =
            record(function == kSupplCCBSInfoRetain ? kSupplCCBSRequest : kSupplCCNRRequest);
        // The handle is the journal id that went out with the request. It is how the result finds
        // its record, since the reference 7 only becomes known through this same result.
        result.CcbsHandle = r->Id;
        result.CcbsReference = 7;
        result.RecallMode = 0;
        indicate(result);
        EXPECT_EQ(r->State, ccsActive);
        return *r;
    }

    // A FACILITY message of selector 3 from the network, in wire form: the function and its
    // parameter struct.
    std::vector<std::uint8_t> supplementary(std::uint8_t subcommand, std::uint16_t number,
                                            std::uint32_t address, std::uint16_t function,
                                            const std::vector<std::uint8_t>& contents) {
        // Builds two nested structs, each led by a length byte. The outer length covers the
        // function word, the inner length byte and the contents, hence size + 3: with contents {0,
        // 0} the bytes are 5, function low, function high, 2, 0, 0. One length byte is enough up
        // to 251 bytes of contents; beyond that CAPI needs its longer form.
        std::vector<std::uint8_t> parameter = {
            static_cast<std::uint8_t>(contents.size() + 3), static_cast<std::uint8_t>(function),
            static_cast<std::uint8_t>(function >> 8), static_cast<std::uint8_t>(contents.size())};
        parameter.insert(parameter.end(), contents.begin(), contents.end());
        return rawMessage(kCommandFacility, subcommand, number, address,
                          [&](TCapiMessageRecord& r) {
                              r.FacilitySelector = kFacilitySelectorSupplementary;
                              // Indications and confirmations carry the same struct in different
                              // fields, so the subcommand decides which one is filled.
                              if (subcommand == kCapiInd) {
                                  r.FacilityIndicationParameter = parameter;
                              } else {
                                  r.FacilityConfirmationParameter = parameter;
                              }
                          });
    }
    // The result of a request (reason, handle, recall mode 0, reference) or of a deactivation
    // (reason, handle), as the network sends it.
    std::vector<std::uint8_t> result(std::uint16_t function, std::uint16_t reason,
                                     std::uint16_t handle, std::uint16_t reference = 0) {
        // Words are little-endian, and the 16-bit handle is widened to four bytes with zeros. A
        // deactivation result ends there, at six bytes. A request result adds recall mode and
        // reference: reason 0x3603, handle 1 and reference 9 give 03 36 01 00 00 00 00 00 09 00.
        std::vector<std::uint8_t> contents = {static_cast<std::uint8_t>(reason),
                                              static_cast<std::uint8_t>(reason >> 8),
                                              static_cast<std::uint8_t>(handle),
                                              static_cast<std::uint8_t>(handle >> 8),
                                              0,
                                              0};
        if (function != kSupplCCBSDeactivate) {
            contents.insert(contents.end(), {0, 0, static_cast<std::uint8_t>(reference),
                                             static_cast<std::uint8_t>(reference >> 8)});
        }
        return supplementary(kCapiInd, 90, 1, function, contents);
    }
    // The network frees the party of the active record (reference 7): its recall rings on a
    // line, which is returned (0: none).
    std::uint32_t ringingRecall() {
        // Needs activeRecord to have run first, because the record is found by reference 7. The
        // indication comes in on the controller line, and the layer itself picks the line that
        // rings and stores it in the record.
        TCapiSupplServiceRecord free = record(kSupplCCBSRemoteUserFree);
        free.CcbsReference = 7;
        free.CIPValue = 1;
        indicate(free, controllerLine);
        const TCCBSCCNRRecord* r = capi.Journal().FindByReference(7);
        return r != nullptr ? r->Line : 0;
    }
    // An offer with call linkage id 0x42 in the journal.
    TCCBSCCNRRecord& offer() {
        // Stops before the activation, unlike activeRecord, so a test can decide what happens
        // while the request is on its way.
        TCapiSupplServiceRecord s = record(kSupplCCBSInfoRetain);
        s.CallLinkageID = 0x42;
        indicate(s);
        return *capi.Journal().FindByLinkage(0x42);
    }

    // Members are destroyed in reverse order, so the layer goes first, while the fake library and
    // the message loop still exist. Keep capi last of the three.
    platform::MessageLoop loop;
    FakeCapi fake;
    TCapiInstance<TracingCCBS> capi;
    std::uint32_t controllerLine = 0;
    std::uint32_t callLine = 0;
};

TEST_F(CCBSCCNRTest, OfferActivateAndDeactivate) {
    const unsigned before = fake.sentCount();
    TCCBSCCNRRecord& r = activeRecord();
    EXPECT_EQ(r.Kind, 0);
    EXPECT_EQ(r.Reference, 7u);
    EXPECT_EQ(sentFunctions(before), (std::vector<std::uint16_t>{kSupplCCBSRequest}));
    EXPECT_FALSE(capi.ActivateCCBSCCNR(callLine, 0x42)) << "an active record is not requested";
    EXPECT_EQ(capi.ErrorCode(), kCapiStatusInvalidSupplState);
    EXPECT_FALSE(capi.ActivateCCBSCCNR(callLine, 0x43)) << "no record with that linkage id";
    EXPECT_EQ(capi.ErrorCode(), kCapiStatusInvalidSupplState);

    // The id is copied because the result below removes the record, and r must not be read after
    // that.
    const std::uint16_t id = r.Id;
    ASSERT_TRUE(capi.DeactivateCCBSCCNR(callLine, 7));
    // The confirmed request only marks the record as deactivating. It stays in the journal until
    // the network's result arrives with its handle.
    EXPECT_EQ(r.State, ccsRequestDeactivating);
    TCapiSupplServiceRecord result = record(kSupplCCBSDeactivate);
    result.CcbsHandle = id;
    indicate(result);
    EXPECT_EQ(capi.Journal().Count(), 0);
    EXPECT_EQ(capi.changes.back(), -1);
    // The list holds just one request and one deactivation, which also shows that the two refused
    // activations above sent no request.
    EXPECT_EQ(sentFunctions(before),
              (std::vector<std::uint16_t>{kSupplCCBSRequest, kSupplCCBSDeactivate}));
}

TEST_F(CCBSCCNRTest, ARefusedRequestRemovesTheRecord) {
    TCapiSupplServiceRecord offer = record(kSupplCCNRInfoRetain);
    offer.CallLinkageID = 5;
    indicate(offer);
    ASSERT_EQ(capi.Journal().Count(), 1);
    EXPECT_EQ(capi.Journal().GetRecord(0)->Kind, 1);
    const unsigned before = fake.sentCount();
    // True means that the request was confirmed, not that the network granted it. The refusal
    // comes later as a result with a reason other than 0, and only that removes the record.
    ASSERT_TRUE(capi.ActivateCCBSCCNR(callLine, 5));
    EXPECT_EQ(sentFunctions(before), (std::vector<std::uint16_t>{kSupplCCNRRequest}));
    TCapiSupplServiceRecord result = record(kSupplCCNRRequest);
    result.CcbsHandle = capi.Journal().GetRecord(0)->Id;
    result.CcbsReason = 1;
    indicate(result);
    EXPECT_EQ(capi.Journal().Count(), 0);
    EXPECT_EQ(capi.changes.back(), -1);
}

TEST_F(CCBSCCNRTest, TheRecallIsPutOnAnIdleLineAndAnswered) {
    TCCBSCCNRRecord& r = activeRecord();
    TCapiSupplServiceRecord free = record(kSupplCCBSRemoteUserFree);
    free.CcbsReference = 7;
    free.CIPValue = 1;
    free.FacilityPty.Digits = "0897";
    indicate(free, controllerLine);
    // The layer chose this line; the indication came in on the controller line. The record and the
    // line must agree on it, as the checks below compare both.
    const std::uint32_t recall = r.Line;
    ASSERT_NE(recall, 0u);
    EXPECT_EQ(r.RecallState, cccallRemoteUserFree);
    EXPECT_EQ(r.RecallLine(), recall);
    EXPECT_TRUE(capi.RecallFlag(recall));
    EXPECT_EQ(capi.GetLine(recall).State, kLineSetup);
    EXPECT_EQ(capi.GetLine(recall).CallingNumber.Digits, "0897");

    const unsigned before = fake.sentCount();
    ASSERT_TRUE(capi.AnswerCall(recall, 0, 0));
    // Answering a recall sends a CCBS call request instead of the CONNECT response of an ordinary
    // call. The recall flag of the line makes that difference, so a stale flag would send the
    // wrong message.
    EXPECT_EQ(sentFunctions(before), (std::vector<std::uint16_t>{kSupplCCBSCall}));
    EXPECT_EQ(r.RecallState, cccallCallInit);

    // A line that returns to idle is no recall line any more.
    capi.SetLineState(recall, kLineIdle);
    EXPECT_FALSE(capi.RecallFlag(recall));
}

TEST_F(CCBSCCNRTest, RejectingTheRecallDeactivatesAndErasureEndsTheRecord) {
    TCCBSCCNRRecord& r = activeRecord();
    TCapiSupplServiceRecord free = record(kSupplCCBSRemoteUserFree);
    free.CcbsReference = 7;
    free.CIPValue = 1;
    indicate(free, controllerLine);
    const std::uint32_t recall = r.Line;
    const unsigned before = fake.sentCount();
    // The second argument 1 turns the recall down. That gives up the whole request in the network,
    // so a deactivation goes out, not a call request.
    ASSERT_TRUE(capi.AnswerCall(recall, 1, 0));
    EXPECT_EQ(sentFunctions(before), (std::vector<std::uint16_t>{kSupplCCBSDeactivate}));

    TCapiSupplServiceRecord erase = record(kSupplCCBSErase);
    erase.CcbsReference = 7;
    indicate(erase, controllerLine);
    EXPECT_EQ(capi.Journal().Count(), 0);
    EXPECT_EQ(capi.GetLine(recall).State, kLineIdle) << "the recall call ends with its record";
    EXPECT_FALSE(capi.RecallFlag(recall));
}

TEST_F(CCBSCCNRTest, AStatusForARecordNotYetActiveAnswersZero) {
    TCapiSupplServiceRecord offer = record(kSupplCCBSInfoRetain);
    offer.CallLinkageID = 9;
    indicate(offer);
    const unsigned before = fake.sentCount();
    TCapiSupplServiceRecord status = record(kSupplCCBSStatus);
    status.RecallMode = 1;
    // The record has a linkage id but no reference yet, so reference 3 matches no active request.
    // The network must still get exactly one response, here with status word 0.
    status.CcbsReference = 3;
    status.CIPValue = 1;
    indicate(status, controllerLine);
    ASSERT_EQ(fake.sentCount(), before + 1);
    const auto message = fake.sent(before);
    const TCapiMessageRecord response = decoded(message);
    EXPECT_EQ(response.Command, kCommandFacility);
    EXPECT_EQ(response.Subcommand, kCapiResp);
    // Function 0x800E and the status word 0.
    const std::vector<std::uint8_t> expected = {0x05, 0x0E, 0x80, 0x02, 0x00, 0x00};
    EXPECT_EQ(std::vector<std::uint8_t>(response.FacilityResponseParameters.begin(),
                                        response.FacilityResponseParameters.end()),
              expected);
}

// The network's status only asks whether a recall would be taken: the line it was asked of
// stays an idle line without a recall mark and with its own set-up values, so that the next
// ordinary call on it is answered as one.
TEST_F(CCBSCCNRTest, AStatusLeavesTheLineItAskedAboutAsItWas) {
    activeRecord();
    const std::uint32_t before = fake.sentCount();
    TCapiSupplServiceRecord status = record(kSupplCCBSStatus);
    status.CcbsReference = 7;
    // Service 16 and both numbers differ from what the idle line holds. Anything the status copied
    // into a line would show up in the checks below.
    status.CIPValue = 16;
    status.CalledPty.Digits = "5551";
    status.FacilityPty.Digits = "0897";
    indicate(status, controllerLine);
    ASSERT_EQ(fake.sentCount(), before + 1);
    const auto message = fake.sent(before);
    const TCapiMessageRecord response = decoded(message);
    const std::vector<std::uint8_t> free = {0x05, 0x0E, 0x80, 0x02, 0x01, 0x00};
    EXPECT_EQ(std::vector<std::uint8_t>(response.FacilityResponseParameters.begin(),
                                        response.FacilityResponseParameters.end()),
              free)
        << "the recall would be taken";
    // All lines are checked, because the layer may have considered any of them while looking for
    // an idle one.
    for (std::uint32_t n = 1; n <= capi.LineCount(); ++n) {
        SCOPED_TRACE(n);
        EXPECT_FALSE(capi.RecallFlag(n));
        EXPECT_EQ(capi.GetLineState(n), kLineIdle);
        EXPECT_TRUE(capi.GetLine(n).CallingNumber.Digits.empty());
    }
    EXPECT_EQ(capi.GetLine(callLine).CIPValue, 1u) << "the line keeps its own service";

    // The ordinary call that follows on that line is answered as such.
    capi.arrive(rawMessage(kCommandConnect, kCapiInd, 50, 0x0201,
                           [](TCapiMessageRecord& m) { m.CIPValue = 1; }));
    ASSERT_EQ(capi.GetLineState(callLine), kLineSetup);
    const unsigned answered = fake.sentCount();
    // With a recall mark left behind, this answer would go out as a FACILITY_REQ for a CCBS call
    // and the caller would never be answered. The CONNECT response proves the line is treated as
    // ordinary.
    ASSERT_TRUE(capi.AnswerCall(callLine, 0, 0)) << capi.ErrorCode();
    ASSERT_EQ(fake.sentCount(), answered + 1);
    const auto answer = fake.sent(answered);
    EXPECT_EQ(decoded(answer).Command, kCommandConnect);
    EXPECT_EQ(decoded(answer).Subcommand, kCapiResp);
}

TEST_F(CCBSCCNRTest, ARecallLineCarriesNoBearerOrCompatibilityOfAnEarlierCall) {
    activeRecord();
    const std::vector<std::uint8_t> stale = {0x03, 0x80, 0x90, 0xA3};
    // The stale values go on every line, since the test cannot know beforehand which one the
    // recall will take.
    for (std::uint32_t n = 1; n <= capi.LineCount(); ++n) {
        for (const TCapiStructParam p :
             {kBearerCapability, kLowLayerCompatibility, kHighLayerCompatibility}) {
            capi.GetLine(n).SetStructParam(p, stale);
        }
    }
    const std::uint32_t recall = ringingRecall();
    ASSERT_NE(recall, 0u);
    for (const TCapiStructParam p :
         {kBearerCapability, kLowLayerCompatibility, kHighLayerCompatibility}) {
        EXPECT_TRUE(capi.GetLine(recall).GetStructParam(p).empty()) << int(p);
    }
}

// The network's answer may be handled while the request still waits for its confirmation:
// the record is looked up again afterwards and never moved back to an earlier state, and a
// record the answer removed is not touched.
TEST_F(CCBSCCNRTest, AResultHandledWhileTheRequestWaitsIsKept) {
    struct Case {
        std::uint16_t reason;
        int count;  // records left
    };
    // Reason 0 grants the request and leaves one active record; 0x3603 refuses it and leaves none.
    for (const Case c : {Case{0, 1}, Case{0x3603, 0}}) {
        SCOPED_TRACE(c.reason);
        TCCBSCCNRRecord& r = offer();
        const std::uint16_t id = r.Id;
        // Queued before the request goes out, so handled before its confirmation.
        fake.push(result(kSupplCCBSRequest, c.reason, id, 9));
        // True in both rounds, even when the record has already gone: the return value reports the
        // confirmation, not the outcome of the request.
        EXPECT_TRUE(capi.ActivateCCBSCCNR(controllerLine, 0x42));
        ASSERT_EQ(capi.Journal().Count(), c.count);
        if (c.count == 1) {
            EXPECT_EQ(capi.Journal().FindById(id)->State, ccsActive)
                << "an active request does not go back to requested";
        }
        // The granted round leaves its record behind. Without clearing, the next offer would meet
        // a second record with linkage id 0x42.
        capi.Journal().Clear();
    }
}

TEST_F(CCBSCCNRTest, ADeactivationAnsweredWhileItWaitsRemovesTheRecordOnce) {
    TCCBSCCNRRecord& r = activeRecord();
    fake.push(result(kSupplCCBSDeactivate, 0, r.Id));
    // The queued result removes the record while this call is still waiting, so the call must not
    // use the record again once the wait is over.
    EXPECT_TRUE(capi.DeactivateCCBSCCNR(controllerLine, 7));
    EXPECT_EQ(capi.Journal().Count(), 0);
}

TEST_F(CCBSCCNRTest, RequestsForAMissingRecordAreRefusedWithStatus30) {
    const unsigned before = fake.sentCount();
    // Each entry point searches by another key: the two Do methods by journal id, the activation
    // by linkage id, the deactivation by reference. The journal is empty here, so all four find no
    // record.
    const std::function<bool()> requests[] = {
        [&] { return capi.DoCCBSCCNRRequest(controllerLine, 999); },
        [&] { return capi.DoCCBSCCNRDeactivationRequest(controllerLine, 999); },
        [&] { return capi.ActivateCCBSCCNR(controllerLine, 0x43); },
        [&] { return capi.DeactivateCCBSCCNR(controllerLine, 8); },
    };
    for (const auto& request : requests) {
        EXPECT_FALSE(request());
        EXPECT_EQ(capi.ErrorCode(), kCapiStatusInvalidSupplState);
    }
    EXPECT_EQ(fake.sentCount(), before) << "nothing is sent for a missing record";
}

TEST_F(CCBSCCNRTest, TheCcbsCallConfirmationGoesToTheRecallLine) {
    TCCBSCCNRRecord& r = activeRecord();
    // Another line waits in set-up as well: the confirmation is not its.
    capi.SetLineState(callLine, kLineSetup);
    TCapiSupplServiceRecord free = record(kSupplCCBSRemoteUserFree);
    free.CcbsReference = 7;
    free.CIPValue = 1;
    indicate(free, controllerLine);
    const std::uint32_t recall = r.Line;
    ASSERT_NE(recall, 0u);
    // The call line is already in set-up, so the recall has to take another one. This leaves two
    // lines in set-up, and choosing the first such line for the confirmation would pick the wrong
    // one.
    ASSERT_NE(recall, callLine);
    const unsigned before = fake.sentCount();
    ASSERT_TRUE(capi.AnswerCall(recall, 0, 0));
    ASSERT_EQ(fake.sentCount(), before + 1);
    const auto request = fake.sent(before);
    // The confirmation is tied to its request by the message number, so the fake one must repeat
    // the number the layer really used.
    const std::uint16_t number = decoded(request).Messagenumber;
    fake.push(supplementary(kCapiConf, number, 0x0201, kSupplCCBSCall, {0, 0}));
    ASSERT_TRUE(pumpLoopUntil(loop, [&] { return capi.GetLine(recall).PLCI == 0x0201; }));
    // The user answered a ringing line, but towards the network the CCBS call is one that this
    // side places, so the line counts as outgoing from here on.
    EXPECT_EQ(capi.GetLine(recall).Outgoing, 1);
    EXPECT_EQ(capi.GetLineState(recall), kLineSetup);
    EXPECT_EQ(capi.GetLine(callLine).PLCI, 0u);
    EXPECT_EQ(capi.PendingRequestCount(), 0u) << "the confirmation ends the CCBS call request";
}

TEST_F(CCBSCCNRTest, ACcbsCallConfirmedBeforeItsRequestReturnsFindsItsRecallLine) {
    activeRecord();
    const std::uint32_t recall = ringingRecall();
    ASSERT_NE(recall, 0u);
    // The network takes the recall at once: its confirmation, with the call's PLCI, is
    // handled while the answer is still putting the request.
    capi.afterPut = [&](const TCapiMessageRecord& request) {
        capi.arrive(
            supplementary(kCapiConf, request.Messagenumber, 0x0201, kSupplCCBSCall, {0, 0}));
    };
    // The confirmation is handled inside this call, before the put returns. The layer must
    // therefore have noted which line the message number belongs to before it puts the request.
    ASSERT_TRUE(capi.AnswerCall(recall, 0, 0));
    EXPECT_EQ(capi.GetLine(recall).PLCI, 0x0201u) << "the recall line did not get its call";
    EXPECT_EQ(capi.GetLine(recall).Outgoing, 1);
    // The confirmation only supplies the PLCI. The answer is still waiting for the connection, so
    // its wait slot must remain open.
    EXPECT_TRUE(capi.GetLine(recall).WaitSlots[fnAnswerCall].Open);
}

TEST_F(CCBSCCNRTest, ARecallAnswerTheLibraryRefusesLeavesNobodyWaiting) {
    TCCBSCCNRRecord& r = activeRecord();
    const std::uint32_t recall = ringingRecall();
    ASSERT_NE(recall, 0u);
    // Taken just before the refused put, so that the comparison below shows the failed request was
    // withdrawn again.
    const std::size_t pending = capi.PendingRequestCount();
    capi.refusePuts = 0x1108;
    EXPECT_FALSE(capi.AnswerCall(recall, 0, 0));
    EXPECT_FALSE(capi.GetLine(recall).WaitSlots[fnAnswerCall].Open);
    EXPECT_EQ(capi.PendingRequestCount(), pending);
    // The record itself stays in the journal and only its recall is marked as failed, which is why
    // r can still be read here.
    EXPECT_EQ(r.RecallState, cccallInitFailed);
}

}  // namespace
}  // namespace korvane::test
