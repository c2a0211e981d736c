// The speed-dial keys of the telephone window: which entry each key takes, keys out of the
// range 0..29 that a phone book may hold, and an entry's own number that holds for its one
// call however the call attempt ends.
#include <QAction>
#include <climits>
#include <map>

#include "controls/fit_text.h"
#include "controls/xp_push_button.h"
#include "daemon/lookup/db_file_telephony.h"
#include "daemon/settings_values.h"
#include "foundation/records/phone_book_records.h"
#include "tests/app/main_window_fixture.h"

namespace korvane::test {
namespace {

TJTelefonbuchData& addEntry(TDbFileTelephony& lookup, const std::string& name,
                            const std::string& number, int key, int bank) {
    auto& entry = static_cast<TJTelefonbuchData&>(*lookup.PhoneBook().Append());
    entry.SetName(name);
    entry.SetNumber(number);
    entry.SetSpeedDialKey(static_cast<std::uint8_t>(key));
    entry.SetSpeedDialShift(static_cast<std::uint8_t>(bank));
    lookup.PhoneBook().PostCurrent();
    return entry;
}

// The simulator's status line of the outgoing call with this id.
std::string outgoing(int call) {
    return "call " + std::to_string(call) + " out";
}

TEST_F(MainWindowTest, SpeedDialKeysTakeTheirEntriesAndSkipKeysOutOfRange) {
    start();
    struct Entry {
        const char* name;
        const char* number;
        int key;
        int bank;
    };
    const Entry entries[] = {
        {"Bert", "101", 1, 0},    // the key Anna has too: Anna comes first by name
        {"Anna", "100", 1, 0},    // item 0
        {"", "102", 1, 1},        // item 10, shown by its number
        {"Dora", "100", 10, 2},   // item 29
        {"Emil", "104", 0, 0},    // no key
        {"Fritz", "105", 11, 0},  // key out of range
        {"Gabi", "106", 255, 0},  // key out of range
        {"Hans", "107", 1, 3},    // bank out of range
        {"Ida", "108", 5, 255},   // bank out of range
    };
    for (const Entry& e : entries) {
        addEntry(daemon->Telephony(), e.name, e.number, e.key, e.bank);
    }
    window->UpdateSpeedDialKeys();
    const std::map<int, QString> assigned{{0, "Anna"}, {10, "102"}, {29, "Dora"}};
    for (int k = 0; k < kSpeedDialKeys; ++k) {
        SCOPED_TRACE(k);
        const bool has = assigned.count(k) != 0;
        EXPECT_EQ(window->SpeedDialItem(k)->isEnabled(), has);
        EXPECT_EQ(window->SpeedDialButton(k)->isEnabled(), has);
        EXPECT_EQ(window->SpeedDialButton(k)->text(), has ? assigned.at(k) : QString());
        EXPECT_EQ(window->SpeedDialEntryId(k) != kNoEntryId, has);
    }
    // Button indices outside 0..29 dial nothing.
    for (int tag : {-1, 30, 31, 1000, INT_MIN, INT_MAX}) {
        window->miKurzwahlClick(tag);
        window->miKurzwahlItemClick(tag);
    }
    // A name a little longer than its key is drawn smaller, whole; one too long even for
    // the smallest size is cut with an ellipsis and given whole as the hint.
    addEntry(daemon->Telephony(),
             "Echo Pr\xFC"
             "fung",
             "100", 3, 0);  // Windows-1252
    auto* third = dynamic_cast<TXPPushButton*>(window->SpeedDialButton(2));
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->text(), "Echo Prüfung");
    const XPButtonLook look = third->Look();
    EXPECT_LT(look.font.pointSizeF(), third->font().pointSizeF());
    EXPECT_TRUE(TextFits(look.font, look.caption, QRect(0, 0, third->width() - 8, third->height()),
                         Qt::AlignCenter | Qt::TextSingleLine));
    EXPECT_TRUE(third->toolTip().isEmpty());
    addEntry(daemon->Telephony(), "Praxis Dr. Lange und Partner am Marktplatz", "100", 2, 0);
    auto* second = dynamic_cast<TXPPushButton*>(window->SpeedDialButton(1));
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->text().endsWith(QChar(0x2026))) << second->text().toStdString();
    EXPECT_TRUE(TextFits(second->Look().font, second->text(),
                         QRect(0, 0, second->width() - 8, second->height()),
                         Qt::AlignCenter | Qt::TextSingleLine))
        << second->text().toStdString();
    EXPECT_EQ(second->toolTip(), "Praxis Dr. Lange und Partner am Marktplatz");
    EXPECT_TRUE(window->SpeedDialButton(0)->toolTip().isEmpty());
    EXPECT_EQ(window->SpeedDialEntryId(-1), kNoEntryId);
    EXPECT_EQ(window->SpeedDialEntryId(30), kNoEntryId);
    pump([] { return false; }, 200);
    EXPECT_EQ(stateOf(1), kLineIdle);
    EXPECT_EQ(stateOf(2), kLineIdle);

    window->miKurzwahlClick(29);  // Dora
    simOk("wait 1 state=active 8000");
    EXPECT_TRUE(simSays("call 1 out", "remote=100"));
}

// The own number an entry asks for is used for its one call; the configured own number is
// back at once, whether the call connects, meets a busy line, is refused by the network or
// is cancelled while it rings.
TEST_F(MainWindowTest, AnEntrysOwnNumberHoldsForItsCallOnlyHoweverTheAttemptEnds) {
    struct Case {
        const char* way;
        const char* number;
        std::function<void(int call)> end;
    };
    const Case cases[] = {
        {"connected", "100",
         [&](int call) {
             ASSERT_TRUE(pump([&] { return simSays(outgoing(call), "state=active"); }));
             ASSERT_TRUE(pump([&] { return state() == kLineConnected; }));
             window->ExecuteCommand(cmdHangUp);
         }},
        {"busy", "300", [](int) {}},
        {"refused by the network", "400", [](int) {}},
        {"cancelled while ringing", "200",
         [&](int call) {
             ASSERT_TRUE(pump([&] { return simSays(outgoing(call), "state=alerting"); }));
             ASSERT_TRUE(pump([&] { return state() != kLineIdle; }));
             window->ExecuteCommand(cmdHangUp);
         }},
    };
    int call = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.way);
        // Each way with a telephone of its own, so that no way depends on the one before.
        hidden.reset();
        daemon.reset();
        start();
        TDbFileTelephony& lookup = daemon->Telephony();
        lookup.SetOwnMsn("5551");
        lookup.PhoneBook().Clear();  // the book the telephone before saved
        TJTelefonbuchData& entry = addEntry(lookup, "Anna", c.number, 1, 0);
        entry.SetUseOwnMsn(true);
        entry.SetOwnMsn("5552");
        lookup.PhoneBook().PostRecord(&entry);
        window->UpdateSpeedDialKeys();
        window->miKurzwahlClick(0);
        EXPECT_EQ(lookup.OwnMsn(), "5551");
        ++call;
        c.end(call);
        const std::string status = outgoing(call);
        ASSERT_TRUE(pump([&] { return simSays(status, "state=cleared"); }));
        EXPECT_TRUE(simSays(status, "local=5552"));
        ASSERT_TRUE(pump([&] { return state() == kLineIdle; })) << int(state());
        EXPECT_EQ(lookup.OwnMsn(), "5551");
        daemon->StoreSettings();
        EXPECT_EQ(ReadSettingText(daemon->SettingsStore(), "Numbers\\OwnMsn", ""), "5551");
    }
    // A call of its own goes out with the configured own number again.
    window->NumberBox()->setEditText("100");
    click("BtnDial");
    ++call;
    ASSERT_TRUE(pump([&] { return simSays(outgoing(call), "state=active"); }));
    EXPECT_TRUE(simSays(outgoing(call), "local=5551"));
}

}  // namespace
}  // namespace korvane::test
