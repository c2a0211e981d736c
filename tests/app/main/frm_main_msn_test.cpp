// The own-number (MSN) and CLIR choice of the telephone window: the captions of the
// popup's items and of its button, which item is checked, and what a choice changes.
#include <QAction>
#include <QMenu>

#include "capi/coding/capi_number.h"
#include "daemon/lookup/db_file_telephony.h"
#include "tests/app/main_window_fixture.h"

namespace korvane::test {
namespace {

// The expected captions follow a few rules. With a name, the button shows the name alone while the
// popup shows the number with the name in brackets. Without a name, both fall back to the number,
// and an empty number becomes a word in the chosen language. CLIR joins the name inside the
// popup's brackets, "5551 (Office, CLIR)", but otherwise gets brackets of its own, "Office
// (CLIR)".
TEST(MsnCaption, NamesTheOwnNumberAsThePopupAndTheButtonShowIt) {
    struct Case {
        const char* number;
        const char* name;
        bool clir;
        bool asButton;
        bool english;
        const char* want;
    };
    const Case cases[] = {
        {"5551", "", false, false, false, "5551"},
        {"5551", "", true, true, false, "5551 (CLIR)"},
        {"", "", false, false, false, "<Keine>"},
        {"", "", true, true, true, "<Empty> (CLIR)"},
        {"5551", "Office", false, true, false, "Office"},
        {"5551", "Office", true, true, false, "Office (CLIR)"},
        {"5551", "Office", false, false, false, "5551 (Office)"},
        {"5551", "Office", true, false, true, "5551 (Office, CLIR)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatMsnCaption(c.number, c.name, c.clir, c.asButton, c.english), c.want)
            << c.number << "/" << c.name << " clir " << c.clir << " button " << c.asButton;
    }
}

class MsnChoiceTest : public MainWindowTest {
  protected:
    // Looks an item up by object name below the popup. A wrong name fails the expectation but
    // still returns null, which the callers dereference, so the names must match the popup's.
    QAction* item(const char* name) const {
        auto* a = window->MsnMenu()->findChild<QAction*>(name);
        EXPECT_NE(a, nullptr) << name;
        return a;
    }
    // Adds an own number to the daemon's table. The tests call BuildMsnMenu afterwards, so that
    // the popup is built from the new entries.
    void addMsn(const std::string& msn, const std::string& name) {
        TJMSNTable& table = daemon->Telephony().MsnTable();
        auto& entry = static_cast<TJMSNData&>(*table.Append());
        entry.SetMsn(msn);
        entry.SetName(name);
        table.PostCurrent();
    }
};

TEST_F(MsnChoiceTest, ThePopupListsTheOwnNumbersAndChecksTheOneInUse) {
    start();
    // Added in descending order on purpose: the popup is expected to list 5551 first and 5552
    // second.
    addMsn("5552", "Fax");
    addMsn("5551", "Office");
    TDbFileTelephony& lookup = daemon->Telephony();
    lookup.SetOwnMsn("5552");
    lookup.SetClir(true);
    window->BuildMsnMenu();
    EXPECT_EQ(item("miMSN1NoClir")->text(), "5551 (Office)");
    EXPECT_EQ(item("miMSN1Clir")->text(), "5551 (Office, CLIR)");
    EXPECT_EQ(item("miMSN2NoClir")->text(), "5552 (Fax)");
    EXPECT_TRUE(item("miMSN2Clir")->isChecked());
    EXPECT_FALSE(item("miMSN2NoClir")->isChecked());
    // Two entries leave the third place hidden, and the item for another number stays hidden
    // because 5552 is in the list.
    EXPECT_FALSE(item("miMSN3NoClir")->isVisible());
    EXPECT_FALSE(item("miMSNOtherNoClir")->isVisible());
    EXPECT_EQ(item("miNoMSN")->text(), "<Keine>");
    EXPECT_EQ(item("miNoMSNClir")->text(), "<Keine> (CLIR)");

    // One click sets both halves of the choice: the number changes from 5552 to 5551 and CLIR, on
    // until now, goes off.
    item("miMSN1NoClir")->trigger();
    EXPECT_EQ(lookup.OwnMsn(), "5551");
    EXPECT_FALSE(lookup.Clir());
    EXPECT_EQ(window->BtnMSNExtended->text(), "Office");

    item("miNoMSNClir")->trigger();
    EXPECT_EQ(lookup.OwnMsn(), "");
    EXPECT_TRUE(lookup.Clir());
    EXPECT_EQ(window->BtnMSNExtended->text(), "<Keine> (CLIR)");

    // An own number that is not in the list is the checked other number.
    lookup.SetOwnMsn("5559");
    // CLIR is still on from the click on miNoMSNClir, so the CLIR variant of the other number is
    // the checked one.
    window->BuildMsnMenu();
    EXPECT_TRUE(item("miMSNOtherClir")->isVisible());
    EXPECT_TRUE(item("miMSNOtherClir")->isChecked());
    EXPECT_EQ(item("miMSNOtherNoClir")->text(), "5559");
    item("miMSNOtherNoClir")->trigger();
    EXPECT_EQ(lookup.OwnMsn(), "5559");
    EXPECT_FALSE(lookup.Clir());
    EXPECT_EQ(window->BtnMSNExtended->text(), "5559");

    // A name longer than the button ends in an ellipsis and is the button's hint.
    addMsn("5553", "Zentrale Buchhaltung und Einkauf");
    window->BuildMsnMenu();
    // 5553 comes after 5551 and 5552, hence the third place.
    item("miMSN3Clir")->trigger();
    EXPECT_TRUE(window->BtnMSNExtended->text().endsWith(QChar(0x2026)));
    EXPECT_EQ(window->BtnMSNExtended->toolTip(), "Zentrale Buchhaltung und Einkauf (CLIR)");
}

TEST_F(MsnChoiceTest, TheChosenOwnNumberIsTheCallsCallingNumber) {
    start();
    addMsn("5551", "Office");
    addMsn("5552", "Fax");
    window->BuildMsnMenu();
    item("miMSN2NoClir")->trigger();
    // Every controller listens with it as its calling number.
    TCapiPartyNumber own;
    // The expected value goes through the number encoder, as ListenNumber holds the encoded form
    // and not plain digits.
    own.Digits = "5552";
    CapiHeldStruct listen;
    EncodeCallingPartyNumber(listen, own);
    EXPECT_EQ(daemon->Engine().GetControllerRecord(1).ListenNumber, listen);
    window->NumberBox()->setEditText("100");
    click("BtnDial");
    // The call must be active before the simulator's line for it is read.
    simOk("wait 1 state=active 8000");
    EXPECT_TRUE(simSays("call 1 out", "local=5552"));
}

}  // namespace
}  // namespace korvane::test
