// The callback pane of the call planner against the simulated network: a call to a busy party
// brings the network's offer, which the planner puts to the user; the request the user asks
// for is listed with the party's name from the phone book and brings the window forward with
// its pane open; cancelling it ends it in the network and empties the list.
#include <QMessageBox>
#include <QRegularExpression>

#include "capi/ccbs_journal.h"
#include "controls/qt_text.h"
#include "tests/app/planner/planner_fixture.h"
#include "tests/daemon/daemon_telephone.h"

namespace korvane::test {
namespace {

const char* const kCallbackNetwork = R"(
[controller 1]
channels = 2
msn = 5551 5552
options = internal dtmf supplementary-services
services = hold ect 3pty ccbs ccnr

[party 102]
name = Busy
script = busy
)";

class CallbackTest : public CallPlannerTest {
  protected:
    CallbackTest() : CallPlannerTest(kCallbackNetwork) {}

    // Answers the question for a callback with `which` whenever it comes; counts the questions.
    void answerOffers(QMessageBox::StandardButton which) {
        answering_ = std::make_unique<QTimer>();
        QObject::connect(answering_.get(), &QTimer::timeout, planner, [this, which] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box != nullptr && box->objectName() == "MsgRequestCallback") {
                ++questions;
                asked = box->text();
                title = box->windowTitle();
                answer(*box, which);
            }
        });
        answering_->start(10);
    }
    void callTheBusyParty() {
        window->NumberBox()->setEditText("102");
        click("BtnDial");
    }
    TCCBSCCNRJournal& journal() const { return daemon->Engine().Journal(); }
    // True when a line of the simulator's list of offers and requests starts with `kind` and
    // holds `text`.
    bool completionSays(const std::string& kind, const std::string& text) {
        for (const std::string& line : sim.command("completion")) {
            if (line.rfind(kind, 0) == 0 && line.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    }
    int inState(std::uint8_t state) const {
        int n = 0;
        for (int i = 0; i < journal().Count(); ++i) {
            n += journal().GetRecord(i)->State == state ? 1 : 0;
        }
        return n;
    }

    int questions = 0;
    QString asked;
    QString title;

  private:
    std::unique_ptr<QTimer> answering_;
};

TEST_F(CallbackTest, ARequestedCallbackIsListedAndCanBeCancelled) {
    startPlanner();
    addEntry("Bernd Besetzt", "102");
    EXPECT_FALSE(planner->isVisible());
    answerOffers(QMessageBox::Yes);
    callTheBusyParty();
    ASSERT_TRUE(pump([&] { return inState(ccsActive) == 1; }, 15000)) << simOk("completion");
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(asked, "Wollen Sie einen automatischen Rückruf anfordern?");
    EXPECT_EQ(title, "Korvane 2");
    // The window came forward with its callback pane.
    ASSERT_TRUE(pump([&] { return planner->LVCCBSCCNR->ItemCount() == 1; }));
    EXPECT_TRUE(planner->isVisible());
    EXPECT_TRUE(planner->PanelCCBSCCNR->isVisible());
    EXPECT_EQ(planner->LabCCBSCCNRCallbacks->text(), "Es steht 1 Rückruf aus:");
    const TCCBSCCNRRecord& record = *journal().GetRecord(0);
    const QString caption = planner->LVCCBSCCNR->Model().Item(0).Caption;
    EXPECT_EQ(caption, QString("[# %1] Bernd Besetzt")
                           .arg(record.Reference, 4, 16, QChar('0'))
                           .toUpper()
                           .replace("BERND BESETZT", "Bernd Besetzt"));
    // The request's time in the German form, whatever the system's locale.
    EXPECT_TRUE(planner->LVCCBSCCNR->Model().Item(0).SubItems.value(0).contains(
        QRegularExpression(R"(^(Mo|Di|Mi|Do|Fr|Sa|So)\. \d\d\.\d\d\.\d\d, \d\d:\d\d$)")))
        << planner->LVCCBSCCNR->Model().Item(0).SubItems.value(0).toStdString();
    EXPECT_TRUE(completionSays("request", "active"));

    // Cancelled: the network ends the request, and the list empties.
    QAbstractItemView* callbacks = planner->LVCCBSCCNR;
    const QRect row = callbacks->visualRect(callbacks->model()->index(0, 0));
    QTest::mouseClick(callbacks->viewport(), Qt::LeftButton, {}, row.center());
    clickPlanner(planner->BtnDeactivateCCBSCCNR);
    ASSERT_TRUE(pump([&] { return journal().Count() == 0; }));
    ASSERT_TRUE(pump([&] { return planner->LVCCBSCCNR->ItemCount() == 0; }));
    EXPECT_EQ(planner->LabCCBSCCNRCallbacks->text(), "Es stehen 0 Rückrufe aus:");
    EXPECT_FALSE(completionSays("request", ""));
}

TEST_F(CallbackTest, AnOfferDeclinedOrNotAskedForStaysAnOffer) {
    startPlanner();
    answerOffers(QMessageBox::No);
    callTheBusyParty();
    ASSERT_TRUE(pump([&] { return questions == 1; }, 15000));
    pump([] { return false; }, 300);
    EXPECT_EQ(inState(ccsRequestPossible), 1);
    EXPECT_EQ(inState(ccsActive), 0);
    EXPECT_EQ(planner->LVCCBSCCNR->ItemCount(), 0);
    EXPECT_FALSE(planner->isVisible());
    ASSERT_TRUE(pump([&] { return busyCallLine(daemon->Engine()) == 0; }));

    // Without "WindowToForegroundOnCall" the planner asks nothing.
    daemon->Options().WindowToForegroundOnCall = false;
    callTheBusyParty();
    ASSERT_TRUE(pump([&] { return journal().Count() == 2; }, 15000));
    pump([] { return false; }, 300);
    EXPECT_EQ(questions, 1);
}

}  // namespace
}  // namespace korvane::test
