// Line data on a stand-in for the daemon: change kinds bracketed by begin and end, the timed
// display text on an injected clock, a line going idle, the call-state codes, the answering
// script's wrap of the state text, and the charge text with two decimals.
#include "daemon/line_data.h"

#include <gtest/gtest.h>

#include <vector>

namespace korvane::test {
namespace {

// Drives a TDaemonLineData through a host whose answers the tests set by hand. A test writes the
// state of the line into host.snapshot, calls an update on data, and reads the outcome from data's
// members and from host.kinds, the list of announced kinds in the order they came. data keeps its
// texts from one update to the next, so the steps within a test build on each other. kinds grows
// until a test clears it, and time stands still until a test advances the clock.
class FakeHost : public TLineDataHost {
  public:
    void NotifyLineData(std::uint32_t line, std::uint32_t kind) override {
        kinds.push_back(kind);
        lastLine = line;
    }
    // The same snapshot answers for whatever line is asked, and a test's edit to it takes effect
    // at the next call.
    TLineSnapshot LineSnapshot(std::uint32_t) override { return snapshot; }
    std::string NumberText(const TCapiPartyNumber& number) override { return number.Digits; }
    bool FindNameForNumber(const TCapiPartyNumber& number, bool, bool quick, std::string& extra,
                           std::string& name) override {
        lookups.push_back(quick);
        extra.clear();
        // One number has a name. Another one, such as 5550199, gets an empty name and false, which
        // leads to the path for callers without a name.
        name = number.Digits == "5550100" ? "Tür" : "";
        return !name.empty();
    }
    std::string FindMsnName(const TCapiPartyNumber&) override { return "Büro"; }
    std::string DescribeNumber(const std::string& text, std::uint32_t flags) override {
        // The suffix makes visible in the text whether a number was described with flags or passed
        // through as it is.
        return flags == 0 ? text : text + " (Berlin)";
    }
    double ChargePerUnit() override { return 0.06; }
    std::string CurrencyText() override { return currency; }
    bool EnglishLanguage() override { return english; }
    Clock& LineClock() override { return clock; }

    TLineSnapshot snapshot;
    std::vector<std::uint32_t> kinds;
    std::vector<bool> lookups;
    std::uint32_t lastLine = 0;
    bool english = false;
    std::string currency = "EUR";
    // The start value is in milliseconds and large enough that a test can set a connect time 65
    // seconds back without going below zero.
    ManualClock clock{100000};
};

class LineDataTest : public ::testing::Test {
  protected:
    // An unregistered line reports state code -1 even in state 5, so the tests begin with a
    // registered one.
    LineDataTest() { host.snapshot.registered = true; }
    // host has to be declared before data: members are built in this order, and data is given the
    // host in its constructor.
    FakeHost host;
    TDaemonLineData data{host, 3};
};

// 512 opens the bracket and 1024 closes it, with six kinds between them. The kinds of the timed
// text, 128 and 256, are not part of a full announcement.
const std::vector<std::uint32_t> kFullAnnouncement = {512, 1, 2, 4, 8, 16, 32, 1024};

TEST_F(LineDataTest, AFullAnnouncementGoesOutWhenChangedOrForced) {
    data.NotifyAllChanged(false);
    EXPECT_TRUE(host.kinds.empty());
    data.NotifyAllChanged(true);
    EXPECT_EQ(host.kinds, kFullAnnouncement);
    EXPECT_EQ(host.lastLine, 3u);
    host.kinds.clear();
    data.IsChanged = true;
    data.NotifyAllChanged(false);
    EXPECT_EQ(host.kinds, kFullAnnouncement);
    // The announcement has to clear the flag. If it stayed set, later unforced calls would send
    // all eight kinds again.
    EXPECT_FALSE(data.IsChanged);
}

TEST_F(LineDataTest, ATimedTextWithTheDefaultDurationGoesAtTheFirstTickAfterFiveSeconds) {
    data.ShowTimedText("Besetzt", -1);
    // Within the bracket, 128 tells that a timed text is shown and 256 that it is gone.
    EXPECT_EQ(host.kinds, (std::vector<std::uint32_t>{512, 128, 1024}));
    EXPECT_EQ(data.TimedText, "Besetzt");
    host.kinds.clear();
    host.clock.advance(4999);
    data.UpdateTimedText(false);
    EXPECT_TRUE(host.kinds.empty());
    // A forced update repeats the text that is up but does not restart its time: one more
    // millisecond still ends it below.
    data.UpdateTimedText(true);
    EXPECT_EQ(host.kinds, (std::vector<std::uint32_t>{512, 128, 1024}));
    host.kinds.clear();
    // Shown at 100000, the text is still up at 104999 and goes at 105000, so the limit itself
    // already counts as expired.
    host.clock.advance(1);
    data.UpdateTimedText(false);
    EXPECT_EQ(host.kinds, (std::vector<std::uint32_t>{512, 256, 1024}));
    EXPECT_EQ(data.TimedTextActive, 0u);
    EXPECT_TRUE(data.TimedText.empty());
    host.kinds.clear();
    data.ClearTimedText();
    EXPECT_TRUE(host.kinds.empty());
    // With no text up, clearing stays silent, but a forced update still announces the empty state
    // with 256.
    data.UpdateTimedText(true);
    EXPECT_EQ(host.kinds, (std::vector<std::uint32_t>{512, 256, 1024}));
}

TEST_F(LineDataTest, ALineReturningToIdleClearsItsTextsOnce) {
    host.snapshot.state = 2;
    host.snapshot.direction = 0;
    host.snapshot.calling.Digits = "5550100";
    host.snapshot.called.Digits = "5551";
    host.snapshot.stateText = "Eingehender Anruf";
    data.UpdateText();
    EXPECT_EQ(data.DirectionText, "IN");
    EXPECT_EQ(data.DialledText, "5550100");
    EXPECT_EQ(data.OwnNumberText, "5551");
    EXPECT_EQ(data.CallStateCode, 1);
    EXPECT_TRUE(data.ResolveCallerName(true));
    EXPECT_EQ(data.DisplayName, "Tür");
    EXPECT_EQ(data.MsnName, "Büro");
    EXPECT_TRUE(data.Resolved);

    // Replacing the whole snapshot drops the numbers and the direction, but also the registered
    // flag from the fixture, which is therefore set again.
    host.snapshot = TLineSnapshot{};
    host.snapshot.registered = true;
    host.snapshot.stateText = "Bereit";
    host.kinds.clear();
    data.UpdateText();
    EXPECT_TRUE(data.DialledText.empty());
    EXPECT_TRUE(data.DisplayName.empty());
    EXPECT_TRUE(data.DirectionText.empty());
    EXPECT_FALSE(data.Resolved);
    EXPECT_EQ(data.CallStateCode, 0);
    const auto withAnnouncement = host.kinds;
    // Only a lower bound, because the update may send further brackets, such as the one for the
    // charge checked below.
    EXPECT_GE(withAnnouncement.size(), kFullAnnouncement.size());
    host.kinds.clear();
    data.UpdateText();
    // The second idle update brings only the charge bracket, no full announcement.
    EXPECT_EQ(host.kinds, (std::vector<std::uint32_t>{512, 16, 1024}));
}

// An incoming call in set-up is announced again and again (the answering machine takes it
// over, the language changes): the name found for the caller stays, and so does the
// described number of a caller without a name; a new caller on the line shows its number.
TEST_F(LineDataTest, TheNameFoundForARingingCallerStaysThroughLaterUpdates) {
    host.snapshot.state = 2;
    host.snapshot.direction = 0;
    host.snapshot.called.Digits = "5551";
    struct Case {
        const char* caller;
        const char* shown;
    };
    // Both callers use the same data on purpose: the second starts while the first one's name is
    // still displayed, and its number has to replace that name.
    for (const Case c : {Case{"5550100", "Tür"}, Case{"5550199", "5550199 (Berlin)"}}) {
        SCOPED_TRACE(c.caller);
        host.snapshot.calling.Digits = c.caller;
        data.UpdateText();
        EXPECT_EQ(data.DisplayName, c.caller) << "a new caller shows its number";
        data.ResolveCallerName(true);
        EXPECT_EQ(data.DisplayName, c.shown);
        host.snapshot.scriptRunning = true;
        data.UpdateText();
        EXPECT_EQ(data.DisplayName, c.shown) << "when the machine took the call";
        host.english = true;
        data.UpdateText();
        EXPECT_EQ(data.DisplayName, c.shown) << "after a language switch";
        EXPECT_EQ(data.DialledText, c.caller);
        // Language and script flag go back to their start values so that the second caller passes
        // through the same changes as the first.
        host.english = false;
        host.snapshot.scriptRunning = false;
    }
}

TEST_F(LineDataTest, CallStateCodesFollowTheEngineState) {
    struct Case {
        bool registered;
        std::uint8_t state;
        int direction;
        std::int32_t code;
    };
    // Each row reads registered, state, direction, expected code. State 2 is tried with three
    // directions: 0 gives 1, 1 gives 2, and an unknown direction of -1 gives -1. The last row is
    // state 5 again, but unregistered, and gives -1 instead of 3, so registration outweighs the
    // state.
    const Case cases[] = {{true, 0, -1, 0},  {true, 1, 1, 4},  {true, 2, 0, 1},  {true, 2, 1, 2},
                          {true, 2, -1, -1}, {true, 3, 1, -1}, {true, 4, 1, -1}, {true, 5, 1, 3},
                          {true, 6, 1, 4},   {true, 7, 0, 4},  {true, 9, 1, -1}, {false, 5, 1, -1}};
    for (const auto& c : cases) {
        host.snapshot.registered = c.registered;
        host.snapshot.state = c.state;
        host.snapshot.direction = c.direction;
        data.UpdateText();
        // The state is an 8-bit type that a stream would print as a character, hence the
        // conversion to int.
        EXPECT_EQ(data.CallStateCode, c.code) << int(c.state) << " " << c.direction;
    }
}

TEST_F(LineDataTest, ARunningScriptWrapsTheStateTextByLanguage) {
    host.snapshot.state = 5;
    host.snapshot.stateText = "Verbunden";
    host.snapshot.scriptRunning = true;
    data.UpdateText();
    EXPECT_EQ(data.StateText, "AB (Verbunden)");
    // StateText is stored, so a language switch shows only after the next UpdateText. The wrapped
    // text itself comes from the snapshot and is not translated.
    host.english = true;
    data.UpdateText();
    EXPECT_EQ(data.StateText, "Rec (Verbunden)");
}

TEST_F(LineDataTest, TimeAndChargeTextsOfAConnectedOutgoingCall) {
    host.snapshot.state = 5;
    host.snapshot.direction = 1;
    // 100000 - 65000 = 35000, a call connected for 65 seconds, so its time text must contain the
    // minute as 01.
    host.snapshot.connectTick = static_cast<std::uint32_t>(host.clock.nowMs()) - 65000;
    host.snapshot.chargeUnits = 7;
    // Units times the host's price: 7 * 0.06 = 0.42, written with a decimal comma because the host
    // is not set to English.
    EXPECT_EQ(data.ChargeText(), "0,42 EUR");
    host.snapshot.chargeUnits = 1;
    EXPECT_EQ(data.ChargeText(), "0,06 EUR");
    EXPECT_NE(data.TimeText(0).find("01"), std::string::npos) << data.TimeText(0);
    // The first call stores the texts and may announce them. The second finds them unchanged,
    // since the clock has not moved, and must send nothing.
    data.UpdateTimeTexts();
    host.kinds.clear();
    data.UpdateTimeTexts();
    EXPECT_TRUE(host.kinds.empty());
    host.snapshot.direction = 0;
    EXPECT_EQ(data.ChargeText(), "");
    // The connect tick is still set here, so the empty time text follows from the state alone.
    host.snapshot.state = 2;
    EXPECT_EQ(data.TimeText(0), "");
}

TEST_F(LineDataTest, AnOutgoingCallThatNeverConnectedShowsWhyItEnded) {
    host.snapshot.state = 1;
    host.snapshot.direction = 1;
    host.snapshot.endText = "Teilnehmer besetzt";
    data.UpdateText();
    EXPECT_EQ(data.TimedText, "Teilnehmer besetzt");
    EXPECT_EQ(data.TimedTextActive, 1u);
}

// The end of a call says why it ended: a failed supplementary service's error text first
// (also on an incoming call), else for an outgoing call the reason's text, also for one that
// was connected (its line ends in sub-state 5), unless the reason is kept silent.
TEST_F(LineDataTest, TheEndOfACallShowsTheFailedServiceOrTheReason) {
    struct Case {
        const char* name;
        int direction;
        bool connected;
        const char* supplText;
        const char* endText;
        const char* shown;  // null: nothing
    };
    // The second row sets both texts and thereby decides which goes first. The last two rows show
    // nothing: one call is incoming, the other has no text.
    const Case cases[] = {
        {"a failed service on an incoming call", 0, true,
         "Supplementary service failure (notAvailable)", "",
         "Supplementary service failure (notAvailable)"},
        {"a failed service before the reason", 1, true, "Time-out", "Normale Ausl\xF6sung",
         "Time-out"},
        {"a connected outgoing call's reason", 1, true, "", "Tempor\xE4rer Fehler",
         "Tempor\xE4rer Fehler"},
        {"an incoming call's reason", 0, true, "", "Tempor\xE4rer Fehler", nullptr},
        {"a silent reason", 1, true, "", "", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, a row that expects no text would still find the one from the row before.
        data.ClearTimedText();
        host.snapshot.state = 1;
        host.snapshot.direction = c.direction;
        host.snapshot.everConnected = c.connected;
        host.snapshot.callKind = 5;
        host.snapshot.supplText = c.supplText;
        host.snapshot.endText = c.endText;
        data.UpdateText();
        EXPECT_EQ(data.TimedTextActive, c.shown != nullptr ? 1u : 0u) << data.TimedText;
        if (c.shown != nullptr) {
            EXPECT_EQ(data.TimedText, c.shown);
        }
    }
}

// A text shown while the exchange's in-band information runs (sub-states 2 to 4) stays when
// the line is announced in set-up again; otherwise set-up clears it.
TEST_F(LineDataTest, SetUpKeepsTheTimedTextOfTheInBandInformation) {
    host.snapshot.state = 2;
    host.snapshot.direction = 1;
    for (const std::uint8_t kind : {0, 1, 2, 3, 4}) {
        SCOPED_TRACE(int{kind});
        // The text is shown anew in each round because kinds 0 and 1 clear it, while 2, 3 and 4
        // leave it up.
        data.ShowTimedText("Kein Anschluss unter dieser Nummer", -1);
        host.snapshot.callKind = kind;
        data.UpdateText();
        EXPECT_EQ(data.TimedTextActive, kind >= 2 ? 1u : 0u);
    }
}

// The charge reads as the program's language writes amounts ("1,50" in German), during the
// call as after the network's charge came.
TEST_F(LineDataTest, TheChargeReadsInTheLanguagesFormDuringAndAfterTheCall) {
    host.currency = "\x80";
    host.snapshot.state = 5;
    host.snapshot.direction = 1;
    host.snapshot.chargeUnits = 0;
    EXPECT_EQ(data.ChargeText(), "0,00 \x80");
    host.snapshot.chargeUnits = 25;
    // 25 * 0.06 = 1.50; the trailing zero has to stay.
    EXPECT_EQ(data.ChargeText(), "1,50 \x80");
    TCapiAOCERecord network;
    network.IsCurrency = true;
    network.Amount = 150;
    network.Multiplier = 1;
    network.Currency = "EUR";
    // From here the network's amount replaces the 25 units still in the snapshot: 150 hundredths
    // make 1.50, with the record's own currency instead of the host's.
    host.snapshot.endOfCallCharge = network;
    EXPECT_EQ(data.ChargeText(), "1,50 EUR");
    host.english = true;
    // ChargeText works out its result on each call, so the language takes effect here without an
    // UpdateText.
    EXPECT_EQ(data.ChargeText(), "1.50 EUR");
    // Without the network's record the units count again, and the host's currency is back.
    host.snapshot.endOfCallCharge.reset();
    EXPECT_EQ(data.ChargeText(), "1.50 \x80");
}

TEST_F(LineDataTest, TheNetworksChargeAtTheEndIsShownAndGivenAsTheMessageOfTheEnd) {
    struct Case {
        const char* name;
        TCapiAOCERecord charge;
        const char* text;
    };
    TCapiAOCERecord currency;
    currency.IsCurrency = true;
    currency.Currency = "EUR";
    currency.Amount = 150;
    currency.Multiplier = 1;  // hundredths
    TCapiAOCERecord units;
    // 12 * 0.06 = 0.72: units from the network are priced like those counted during the call.
    units.Units = 12;
    TCapiAOCERecord free;
    // A billing id of -1 marks the call as free, which reads as an amount of zero and not as an
    // empty text.
    free.BillingId = -1;
    const Case cases[] = {{"an amount in the network's currency", currency, "1,50 EUR"},
                          {"units at the charge per unit", units, "0,72 EUR"},
                          {"free of charge", free, "0,00 EUR"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Also for a call this side did not place, and while it is being cleared.
        host.snapshot.state = 6;
        host.snapshot.direction = 0;
        // These units would give 0,18, a value no row expects, so a row that ignored the network's
        // record would fail.
        host.snapshot.chargeUnits = 3;
        host.snapshot.endOfCallCharge = c.charge;
        EXPECT_EQ(data.ChargeText(), c.text);
        host.snapshot.state = 1;
        data.UpdateText();
        EXPECT_EQ(data.ChargeTextValue, c.text);
        // No row clears the timed text first, so the message of each end has to replace the
        // previous one.
        EXPECT_EQ(data.TimedText, std::string("Geb\xFChren: ") + c.text);
        EXPECT_EQ(data.TimedTextActive, 1u);
        // An idle line has no charge text, even though the network's record is still in the
        // snapshot.
        host.snapshot.state = 0;
        EXPECT_EQ(data.ChargeText(), "");
    }
    // The snapshot still holds the charge of the last row, the free call, hence 0.00. The word in
    // front follows the language as well as the decimal point.
    host.english = true;
    host.snapshot.state = 1;
    data.UpdateText();
    EXPECT_EQ(data.TimedText, "Charges: 0.00 EUR");
}

}  // namespace
}  // namespace korvane::test
