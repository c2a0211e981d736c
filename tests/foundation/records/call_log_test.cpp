// The call journal: call classes and their order, the composite text, AddCall, and damaged
// party blocks.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "foundation/records/call_log_records.h"
#include "foundation/records/jdb_listener.h"

namespace korvane {
namespace {

// Deflection is looked at first and gives D whatever the duration, even -5. Otherwise a negative
// duration gives '?', zero a small letter and a positive one a capital; direction 1 selects A, and
// the other tested values, 0 and 2, select B.
TEST(CallLog, CallClassLetters) {
    const struct {
        bool deflected;
        std::int32_t duration;
        std::uint8_t direction;
        char want;
    } cases[] = {
        {false, 1, 1, 'A'},  {false, 3600, 2, 'B'}, {false, 0, 1, 'a'}, {false, 0, 0, 'b'},
        {false, -1, 1, '?'}, {true, 0, 1, 'D'},     {true, 99, 2, 'D'}, {true, -5, 1, 'D'},
    };
    for (const auto& c : cases) {
        TJISDNCallLogData rec;
        rec.Deflection.Deflected = c.deflected;
        rec.Duration = c.duration;
        rec.Direction = c.direction;
        EXPECT_EQ(rec.CallClass(), c.want) << c.duration << "/" << int(c.direction);
    }
    EXPECT_EQ(CallClassRank('?'), 1000);
}

TEST(CallLog, SortingByClassListsAaBbDThenUnknown) {
    TJISDNCallLogTable journal;
    // One call for each class, added in the order ? D b B a A, so that the sorted result is
    // unambiguous.
    const struct {
        bool deflected;
        std::int32_t duration;
        std::uint8_t direction;
    } calls[] = {{false, -1, 1}, {true, 5, 1},  {false, 0, 2},
                 {false, 7, 2},  {false, 0, 1}, {false, 9, 1}};
    for (const auto& c : calls) {
        journal.AddCall({}, {}, 45000, {c.deflected, ""}, 0, "", "", c.direction, c.duration, 0, 0,
                        "", false);
    }
    // Sort orders the result set that Select has filled, so Select comes first.
    journal.Select(3, 4, false);
    journal.Sort("0", 1);
    std::string order;
    for (const auto* rec : journal.ResultSet()) {
        order.push_back(static_cast<const TJISDNCallLogData*>(rec)->CallClass());
    }
    EXPECT_EQ(order, "AaBbD?");
    journal.Sort("0", 2);
    order.clear();
    for (const auto* rec : journal.ResultSet()) {
        order.push_back(static_cast<const TJISDNCallLogData*>(rec)->CallClass());
    }
    EXPECT_EQ(order, "?DbBaA");
}

TEST(CallLog, SortingByTimeNumbersDurationAndCharge) {
    TJISDNCallLogTable journal;
    const struct {
        double time;
        const char* own;
        const char* remote;
        std::int32_t duration;
        double charge;
    } calls[] = {{45002.5, "52", "0301", 10, 0.24},
                 {45000.25, "51", "0891", -1, 1.5},
                 {45001.0, "53", "0401", 600, 0.0}};
    for (const auto& c : calls) {
        journal.AddCall({0, 0, 0, 0, c.own}, {0, 0, 0, 0, c.remote}, c.time, {}, 0, "", "", 1,
                        c.duration, 0, c.charge, "", false);
    }
    journal.Select(3, 4, false);
    const auto firstOwn = [&](const char* columns) {
        journal.Sort(columns, 1);
        std::string out;
        for (const auto* rec : journal.ResultSet()) {
            out += static_cast<const TJISDNCallLogData*>(rec)->Party1.Digits + " ";
        }
        return out;
    };
    // Column 1 follows the time, 2 the remote number and 5 the charge. For 2, the numbers 0301,
    // 0401 and 0891 belong to 52, 53 and 51.
    EXPECT_EQ(firstOwn("1"), "51 53 52 ");
    EXPECT_EQ(firstOwn("2"), "52 53 51 ");
    EXPECT_EQ(firstOwn("3"), "51 52 53 ");
    EXPECT_EQ(firstOwn("4"), "51 52 53 ");
    EXPECT_EQ(firstOwn("5"), "53 52 51 ");
}

TEST(CallLog, AddCallFillsTheEntryAndNotifiesOnce) {
    TJISDNCallLogTable journal;
    journal.SetTableName("KVDbCallLog");
    TJDBListener listener;
    // The listener is tied to the table by name, so both must have the same name before AddCall
    // runs.
    listener.SetJTableName("KVDbCallLog");
    std::vector<TJRecord*> heard;
    listener.OnDbChange = [&](TJDBListener& l) { heard.push_back(l.LastChangedRecord()); };

    const TCapiPartyNumber own{0, 1, 0, 0, "5551234"};
    const TCapiPartyNumber remote{2, 1, 0, 3, "0301234567"};
    const std::int32_t id = journal.AddCall(own, remote, 45356.5, {true, "0171"}, 0x3490, "Anna",
                                            "B\xFCro", 1, 65, 70, 0.12, "rec.wav", true);
    // One AddCall causes one notice, although many fields are filled. ASSERT stops the test here
    // because heard[0] is read below.
    ASSERT_EQ(heard.size(), 1u);
    const auto& rec = static_cast<TJISDNCallLogData&>(journal.CurrentRecord());
    EXPECT_EQ(heard[0], &rec);
    EXPECT_EQ(rec.Id(), id);
    EXPECT_EQ(rec.Flags(), kRecordNew | kRecordModified);
    EXPECT_EQ(rec.OwnNumber(), own);
    EXPECT_EQ(rec.PartyNumber(), remote);
    EXPECT_EQ(rec.CallTime(), 45356.5);
    EXPECT_TRUE(rec.DeflectedTo().Deflected);
    EXPECT_EQ(rec.DeflectedTo().Number, "0171");
    EXPECT_EQ(rec.Reason, 0x3490);
    EXPECT_EQ(rec.PartyName(), "Anna");
    EXPECT_EQ(rec.Duration, 65);
    EXPECT_EQ(rec.RunTimeValue, 70);
    // The charge passes through a stored form of limited precision, so 0.12 is compared with a
    // tolerance.
    EXPECT_NEAR(rec.Charge(), 0.12, 1e-11);
    EXPECT_TRUE(rec.MessageNew);
    EXPECT_TRUE(rec.VoiceBoxMessage);

    // "!" only for a recording of a connected call.
    journal.AddCall(own, remote, 0, {}, 0, "", "", 1, 0, 0, 0, "rec.wav", false);
    const auto& unconnected = static_cast<TJISDNCallLogData&>(journal.CurrentRecord());
    // Duration 0 means not connected, so the file name alone does not make a new message. The call
    // below has duration 5 but no file name and gives none either.
    EXPECT_FALSE(unconnected.MessageNew);
    EXPECT_FALSE(unconnected.VoiceBoxMessage);
    journal.AddCall(own, remote, 0, {}, 0, "", "", 1, 5, 0, 0, "", false);
    EXPECT_FALSE(static_cast<TJISDNCallLogData&>(journal.CurrentRecord()).MessageNew);
}

TEST(CallLog, AChargeTheFormatCannotHoldIsStoredAsZero) {
    TJISDNCallLogData rec;
    // A value that fits goes in first, so the zero after 1e300 must come from SetCharge and not
    // from a fresh record.
    rec.SetCharge(2.5);
    EXPECT_EQ(rec.Charge(), 2.5);
    for (const double bad : {1e300, std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity()}) {
        rec.SetCharge(bad);
        EXPECT_EQ(rec.Charge(), 0.0) << bad;
    }
}

TEST(CallLogText, CompositeTextCases) {
    // The text is followed by ##CD## only if there is an item to add. A CD item carries the
    // number, a MSG item the file name with ! for new and % for a voice box message, in this
    // order; a ! may stand without a file name. Quotes inside a name are doubled.
    const struct {
        TJCallLogTexts texts;
        const char* composite;
    } cases[] = {
        {{"Text", false, "", "", false, false}, "Text"},
        {{"", false, "", "", false, false}, ""},
        {{"T", true, "0171", "m.wav", true, true}, "T##CD##\"CD\",\"0171\",\"MSG\",\"!%m.wav\""},
        {{"", true, "0171", "", false, false}, "##CD##\"CD\",\"0171\""},
        {{"T", false, "", "a b,c.wav", false, true}, "T##CD##\"MSG\",\"%a b,c.wav\""},
        {{"T", false, "", "", true, false}, "T##CD##\"MSG\",\"!\""},
        {{"", false, "", "say \"hi\".wav", false, false}, "##CD##\"MSG\",\"say \"\"hi\"\".wav\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BuildCompositeText(c.texts, 500), c.composite);
        const TJCallLogTexts back = ParseCompositeText(c.composite);
        EXPECT_EQ(back.Text2, c.texts.Text2) << c.composite;
        EXPECT_EQ(back.Deflected, c.texts.Deflected) << c.composite;
        EXPECT_EQ(back.DeflectedTo, c.texts.DeflectedTo) << c.composite;
        EXPECT_EQ(back.Message, c.texts.Message) << c.composite;
        EXPECT_EQ(back.MessageNew, c.texts.MessageNew) << c.composite;
        EXPECT_EQ(back.VoiceBoxMessage, c.texts.VoiceBoxMessage) << c.composite;
    }
}

TEST(CallLogText, ReadingRestoresOnlyWhatTheItemsSay) {
    // Items are read as pairs of name and value. MSG may come before CD, and an unknown name such
    // as XX is passed over. The first ##CD## ends the text, so in the row with two markers the
    // first item begins with b##CD## and no deflection is found. In %!f the ! comes after the %
    // and stays part of the file name.
    const struct {
        const char* composite;
        const char* text2;
        bool deflected;
        const char* number;
        const char* message;
    } cases[] = {
        {"x##CD##\"CD\"", "x", false, "", ""},  // one item restores nothing
        {"x##CD##CD,123", "x", true, "123", ""},
        {"##CD##\"MSG\",m,\"CD\",1", "", false, "", "m"},
        {"##CD##\"CD\",1,\"XX\",m", "", true, "1", ""},
        {"##CD##cd,1", "", false, "", ""},  // case-sensitive
        {"a##CD##b##CD##\"CD\",1", "a", false, "", ""},
        {"##CD##  \"CD\" , 9 ,MSG,%!f", "", true, "9", "!f"},
    };
    for (const auto& c : cases) {
        const TJCallLogTexts t = ParseCompositeText(c.composite);
        EXPECT_EQ(t.Text2, c.text2) << c.composite;
        EXPECT_EQ(t.Deflected, c.deflected) << c.composite;
        EXPECT_EQ(t.DeflectedTo, c.number) << c.composite;
        EXPECT_EQ(t.Message, c.message) << c.composite;
    }
}

// Outside quotes, blanks split like commas. Two commas in a row and a comma at the end each give
// an empty item, but a blank text gives none. An item whose closing quote is missing runs to the
// end of the text, and text right after a closing quote starts a new item.
TEST(CallLogText, SplitCommaText) {
    EXPECT_EQ(SplitCommaText("a b,\"c d\",,\"e\"\"f\","),
              (std::vector<std::string>{"a", "b", "c d", "", "e\"f", ""}));
    EXPECT_EQ(SplitCommaText("  "), std::vector<std::string>{});
    EXPECT_EQ(SplitCommaText("\"open"), std::vector<std::string>{"open"});
    EXPECT_EQ(SplitCommaText("\"a\"b"), (std::vector<std::string>{"a", "b"}));
}

// A long further text gives way to the deflection and message items; a message too long for
// the field is cut, but its items stay whole.
TEST(CallLogText, TheCompositeTextCutsText2First) {
    const std::string longText(480, 'n');
    TJCallLogTexts texts{longText, true, "0171", "rec.wav", true, false};
    // The marker and both items take 34 characters, so 480 of text would make 514. The text is cut
    // to 466 and the items stay whole.
    const std::string composite = BuildCompositeText(texts, 500);
    EXPECT_EQ(composite.size(), 500u);
    TJCallLogTexts back = ParseCompositeText(composite);
    EXPECT_EQ(back.DeflectedTo, "0171");
    EXPECT_EQ(back.Message, "rec.wav");
    EXPECT_TRUE(back.MessageNew);
    EXPECT_EQ(back.Text2, longText.substr(0, back.Text2.size()));

    // Even without any text, the marker, the deflection and the quoting take 27 characters, which
    // leaves room for at most 473 of the 700.
    texts.Message = std::string(700, 'm');
    back = ParseCompositeText(BuildCompositeText(texts, 500));
    EXPECT_EQ(back.Text2, "");
    EXPECT_TRUE(back.Deflected);
    EXPECT_EQ(back.DeflectedTo, "0171");
    EXPECT_TRUE(back.MessageNew);
    EXPECT_FALSE(back.Message.empty());
    EXPECT_EQ(back.Message, std::string(back.Message.size(), 'm'));
    EXPECT_LE(BuildCompositeText(texts, 500).size(), 500u);

    texts.Message = std::string(300, '"');  // doubled quotes count twice
    EXPECT_LE(BuildCompositeText(texts, 500).size(), 500u);
    back = ParseCompositeText(BuildCompositeText(texts, 500));
    // 300 quotes would become 600 characters. The cut may not split a doubled pair, or the item
    // would lose its closing quote.
    EXPECT_EQ(back.Message, std::string(back.Message.size(), '"'));
    EXPECT_EQ(back.DeflectedTo, "0171");
}

TEST(CallLog, LongTextsNeverShiftTheFollowingFields) {
    TJISDNCallLogTable journal;
    // Each text is 900 characters long. If one ran past its field in the saved bytes, Reason,
    // Duration and the whole second record would be read from the wrong place.
    journal.AddCall({}, {}, 1, {true, std::string(900, '9')}, 7, std::string(900, 'a'),
                    std::string(900, 'b'), 1, 42, 0, 0, std::string(900, 'm'), true);
    journal.AddCall({}, {}, 2, {}, 8, "next", "", 2, 43, 0, 0, "", false);
    const RecordBytes bytes = journal.SaveToBytes();
    TJISDNCallLogTable back;
    RecordReader reader(bytes);
    back.LoadFromStream(reader);
    EXPECT_FALSE(back.LastLoadIssue());
    ASSERT_EQ(back.RecordCount(), 2u);
    const auto& first = static_cast<TJISDNCallLogData&>(back.GetRecord(0));
    EXPECT_EQ(first.Text1, std::string(500, 'a'));
    EXPECT_EQ(first.Reason, 7);
    EXPECT_EQ(first.Duration, 42);
    EXPECT_TRUE(first.Deflection.Deflected);
    const auto& second = static_cast<TJISDNCallLogData&>(back.GetRecord(1));
    EXPECT_EQ(second.Text1, "next");
    EXPECT_EQ(second.Duration, 43);
}

// A party block whose length byte claims more than 25 digits reads as 25 digits; the
// record's other fields stay in place and the load reports the damage.
TEST(CallLog, AnOverlongPartyLengthIsClamped) {
    TJISDNCallLogTable journal;
    // Party2 gets the full 25 digits, so a length cut from 200 to 25 gives back the number that
    // was saved.
    journal.AddCall({0, 1, 0, 0, "5551234"}, {0, 1, 0, 0, std::string(25, '7')}, 45000, {}, 9, "x",
                    "", 1, 3, 0, 0, "", false);
    RecordBytes bytes = journal.SaveToBytes();
    // Party1 starts at byte 8 and a party block has 30 bytes: four single values, the length byte
    // and 25 digits. The length of Party2 is thus at 8 + 30 + 4 = 42, the offset that the load
    // reports.
    bytes[8 + 30 + 4] = 200;  // Party2's length byte
    TJISDNCallLogTable back;
    RecordReader reader(bytes);
    back.LoadFromStream(reader);
    ASSERT_EQ(back.RecordCount(), 1u);
    const auto& rec = static_cast<TJISDNCallLogData&>(back.GetRecord(0));
    EXPECT_EQ(rec.Party2.Digits, std::string(25, '7'));
    EXPECT_EQ(rec.Text1, "x");
    EXPECT_EQ(rec.Duration, 3);
    ASSERT_TRUE(back.LastLoadIssue());
    EXPECT_EQ(back.LastLoadIssue()->offset, 42u);
}

}  // namespace
}  // namespace korvane

namespace korvane {
namespace {

// Damaged times (NaN) sort before every other time instead of upsetting the sort.
TEST(CallLog, NotANumberTimesSortFirst) {
    TJISDNCallLogTable journal;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // NaN compares false with every number, so a plain less-than would break the strict order that
    // a sort relies on.
    for (const double time : {45002.0, nan, 45000.0, nan, 45001.0}) {
        journal.AddCall({}, {}, time, {}, 0, "", "", 1, 1, 0, 0, "", false);
    }
    for (int i = 0; i < 40; ++i) {
        // i runs from 0 to 39; the 14 multiples of 3 get a real time and the other 26 get NaN.
        // With the 2 from above that makes 28.
        journal.AddCall({}, {}, i % 3 ? nan : 44000.0 + i, {}, 0, "", "", 1, 1, 0, 0, "", false);
    }
    journal.Select(3, 4, false);
    journal.Sort("1", 1);
    const auto& rs = journal.ResultSet();
    std::size_t nans = 0;
    // Counts the NaN entries at the front; 28 means that none is left further back.
    while (nans < rs.size() && std::isnan(static_cast<const TJISDNCallLogData*>(rs[nans])->Time)) {
        ++nans;
    }
    EXPECT_EQ(nans, 28u);
    for (std::size_t i = nans + 1; i < rs.size(); ++i) {
        EXPECT_LE(static_cast<const TJISDNCallLogData*>(rs[i - 1])->Time,
                  static_cast<const TJISDNCallLogData*>(rs[i])->Time);
    }
}

}  // namespace
}  // namespace korvane
