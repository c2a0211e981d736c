// The call-forwarding page against the daemon and the simulated network, driven as a user
// does: a forwarding activated from the page, confirmed by the network, interrogated and
// deactivated again; pictures of the page in German and English.
#include "app/lists/aws_page.h"

#include <QComboBox>
#include <QTimer>
#include <filesystem>

#include "app/lists/frm_aws_activation.h"
#include "foundation/records/call_forwarding_records.h"
#include "tests/app/lists/lists_fixture.h"

namespace korvane::test {
namespace {

// Drives the call-forwarding page with real clicks and checks each step on three sides: the
// daemon's table, the texts in the page's lists and the simulator's own status. Requests leave
// through the page's buttons, and their answers arrive only while the event loop runs, so the
// tests read the pending state straight after a click and then pump until the final state shows.
// The last test fills the daemon's tables directly instead, to have several kinds of entry at once
// for the pictures.
class AwsPageTest : public ListsWindowTest {
  protected:
    TAwsPage& page() const { return static_cast<TAwsPage&>(lists->Page(ListsPage::Aws)); }
    TJAwsData& entry(std::size_t index) const {
        return static_cast<TJAwsData&>(daemon->AwsTable().GetRecord(index));
    }
    // Clicks `button` of the page; the editor that it opens gets the two numbers and then
    // `confirm` is clicked.
    void throughEditor(QPushButton* button, const QString& msn, const QString& target,
                       const char* confirm) {
        bool opened = false;
        // Queued before the click further down, because that click does not return while the modal
        // editor is open. The timer then fires inside the editor's own event loop, where
        // activeModalWidget() finds it.
        QTimer::singleShot(0, lists, [&] {
            auto* editor = dynamic_cast<TfrmAWSActivation*>(QApplication::activeModalWidget());
            if (editor == nullptr) {
                return;
            }
            opened = true;
            for (auto [box, text] :
                 {std::pair{editor->JCBAwsFrom, msn}, {editor->JCBAwsTo, target}}) {
                // Selecting the old text first makes the typed number replace whatever the editor
                // has put into the box.
                box->lineEdit()->selectAll();
                QTest::keyClicks(box->lineEdit(), text);
            }
            // The button is looked up by its object name, so one helper can serve different ways
            // of closing the editor. This click has to end the editor, or the click that opened it
            // would never return.
            QTest::mouseClick(editor->findChild<QPushButton*>(confirm), Qt::LeftButton);
        });
        QTest::mouseClick(button, Qt::LeftButton);
        // The assertion is fatal and so needs a function returning void. It catches an editor that
        // did not appear, which would otherwise leave the typing silently undone.
        ASSERT_TRUE(opened);
    }
    bool simForwards(const std::string& text) {
        for (const std::string& line : sim.command("status")) {
            // rfind with position 0 tests for a prefix. The text has to stand in one single
            // forwarding line, so several fields passed together must belong to the same
            // forwarding.
            if (line.rfind("forwarding", 0) == 0 && line.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    }
    QString message(int row) const { return cell(page().JLVAwsActivation, row, 4); }
};

TEST_F(AwsPageTest, AForwardingIsActivatedInterrogatedAndDeactivatedFromThePage) {
    startLists();
    showLists(ListsPage::Aws);
    TAwsPage& aws = page();

    throughEditor(aws.BtnAwsNew, "5551", "0301234567", "BtnActivate");
    ASSERT_EQ(daemon->AwsTable().RecordCount(), 1u);
    // No events are pumped between the click and this line, so the entry still shows the state it
    // had when the request went out.
    EXPECT_EQ(entry(0).AwsState, jasActivatePending);
    // The answer needs the event loop, hence the pump. The cast prints the state as a number,
    // since an 8-bit value would be streamed as a character.
    ASSERT_TRUE(pump([&] { return entry(0).AwsState == jasActivateConfirmed; }))
        << int(entry(0).AwsState);
    EXPECT_TRUE(simForwards("served=5551 procedure=unconditional service=0 to=0301234567"));
    EXPECT_EQ(cell(aws.JLVAwsActivation, 0, 0), "5551");
    EXPECT_EQ(cell(aws.JLVAwsActivation, 0, 1), "0301234567");
    EXPECT_EQ(message(0), lists->Text(46154));

    // The query finds it in the network; its answers are taken over as entries.
    clickTab(aws.PCAws->tabBar(), 1);
    aws.EditAwsQueryMSN->clear();
    QTest::keyClicks(aws.EditAwsQueryMSN, "5551");
    QTest::mouseClick(aws.BtnAwsQueryStart, Qt::LeftButton);
    // One number without details means one interrogation for each of the three procedures:
    // unconditional, on busy and on no reply.
    EXPECT_EQ(aws.PendingQueries(), 3);
    EXPECT_TRUE(aws.Animating());
    EXPECT_EQ(lists->StatusPanel(0)->text(), lists->Text1(46158, "3"));
    ASSERT_TRUE(pump([&] { return aws.PendingQueries() == 0; }));
    EXPECT_FALSE(aws.Animating());
    EXPECT_TRUE(lists->StatusPanel(0)->text().isEmpty());
    // Three answers came in but only one forwarding is set, so the two procedures without one add
    // no row.
    ASSERT_EQ(aws.JLVAwsQuery->ItemCount(), 1);
    EXPECT_EQ(cell(aws.JLVAwsQuery, 0, 0), "5551");
    EXPECT_EQ(cell(aws.JLVAwsQuery, 0, 1), "0301234567");
    QTest::mouseClick(aws.BtnAwsQueryTakeOver, Qt::LeftButton);
    // Taking over appends an entry even though the table already holds one for the same number;
    // the two are not merged.
    EXPECT_EQ(daemon->AwsTable().RecordCount(), 2u);
    EXPECT_EQ(entry(1).AwsState, jasActivateConfirmed);

    // Deactivated from the page: the network confirms it and forwards no more.
    clickTab(aws.PCAws->tabBar(), 0);
    // The button works on the selected entry, so row 0 is picked again after the tab change.
    clickRow(aws.JLVAwsActivation, 0);
    QTest::mouseClick(aws.BtnAwsDeactivate, Qt::LeftButton);
    EXPECT_EQ(entry(0).AwsState, jasDeactivatePending);
    ASSERT_TRUE(pump([&] { return entry(0).AwsState == jasDeactivateConfirmed; }))
        << int(entry(0).AwsState);
    // Only the served number is given here, so no forwarding of any procedure or target may be
    // left for it.
    EXPECT_FALSE(simForwards("served=5551"));
    EXPECT_EQ(message(0), lists->Text(46156));
    // The taken-over entry was not touched by the answer.
    EXPECT_EQ(entry(1).AwsState, jasActivateConfirmed);
}

TEST_F(AwsPageTest, ARefusedActivationShowsTheNetworksError) {
    startLists();
    showLists(ListsPage::Aws);
    TAwsPage& aws = page();
    // 5559 is no number of the line: the network refuses to forward it.
    throughEditor(aws.BtnAwsNew, "5559", "0301234567", "BtnActivate");
    ASSERT_TRUE(pump([&] { return entry(0).AwsState == jasActivateError; }))
        << int(entry(0).AwsState);
    EXPECT_NE(entry(0).Info(), 0);
    // The message is compared with its own template filled with an empty text. Only the first 20
    // characters are taken, because what follows may differ once the error is inserted.
    EXPECT_TRUE(message(0).startsWith(lists->Text1(46155, "").left(20)))
        << message(0).toStdString();
    // A message longer than the empty template shows that an error text was really put in.
    EXPECT_GT(message(0).size(), lists->Text1(46155, "").size());
}

TEST_F(AwsPageTest, WritesThePageAndItsQueryInBothLanguages) {
    startLists();
    TJAwsTable& table = daemon->AwsTable();
    const std::tuple<const char*, const char*, std::uint16_t, std::uint16_t, std::uint8_t>
        entries[] = {{"5551", "0301234567", kForwardUnconditional, 0, jasActivateConfirmed},
                     {"5552", "01712345678", kForwardOnBusy, 1, jasDeactivateConfirmed},
                     {"5552", "0221987654", kForwardOnNoReply, 0, jasActivatePending},
                     {"5553", "0899876543", kForwardUnconditional, 0, jasActivateError}};
    // The four entries differ in state, procedure and service, so the pictures show different
    // texts in these columns.
    for (const auto& [msn, target, type, service, state] : entries) {
        auto& forwarding = static_cast<TJAwsData&>(*table.Append());
        forwarding.ServedNumber.Digits = msn;
        forwarding.ForwardedToNumber.Digits = target;
        forwarding.ForwardingType = type;
        forwarding.BasicService = service;
        forwarding.AwsState = state;
        if (state == jasActivateError) {
            // As the network refuses a number that is none of the line's.
            TCapiSupplServiceRecord refusal;
            refusal.Info = 0x3606;
            // In order these are Present, Kind and Code: a result is there, of kind 1 with code 6.
            // The error entry needs them for its message.
            refusal.Extended = {true, 1, 6, 0};
            StoreAnswer(forwarding, refusal);
        }
        table.PostCurrent();
    }
    TJAwsTable& answers = daemon->AwsQueryTable();
    for (const auto& [msn, target, type, service, state] : entries) {
        auto& answer = static_cast<TJAwsData&>(*answers.Append());
        answer.ServedNumber.Digits = msn;
        answer.ForwardedToNumber.Digits = target;
        answer.ForwardingType = type;
        answer.BasicService = service;
        // The state from the list above is left aside here: an interrogation reports forwardings
        // that are set, and its rows are entered as confirmed.
        answer.AwsState = jasActivateConfirmed;
        answers.PostCurrent();
    }
    showLists(ListsPage::Aws);
    lists->resize(900, 520);
    TAwsPage& aws = page();
    aws.EditAwsQueryMSN->setText("5551,5552");
    const std::filesystem::path folder = KORVANE_SCREENSHOT_DIR;
    std::filesystem::create_directories(folder);
    for (const char* language : {"Default", "English"}) {
        // The language changes while the window is open, so the page has to renew its texts in
        // place.
        localize.SetLanguage(language);
        const std::string suffix = std::string(language) == "English" ? "-en" : "-de";
        for (int tab : {0, 1}) {
            clickTab(aws.PCAws->tabBar(), tab);
            // The condition is never true, so pump runs to its limit and gives the new tab and
            // language time to be laid out before the picture is taken.
            pump([] { return false; }, 50);
            const std::string name = tab == 0 ? "forwarding" : "forwarding-query";
            // The second tab in English, for example, becomes lists-forwarding-query-en.png; the
            // language called Default gets the ending -de.
            const QString file =
                QString::fromStdString((folder / ("lists-" + name + suffix + ".png")).string());
            EXPECT_TRUE(lists->grab().save(file, "PNG")) << name;
            expectTextsWhole(tab == 0 ? aws.JLVAwsActivation : aws.JLVAwsQuery, true);
        }
    }
}

}  // namespace
}  // namespace korvane::test
