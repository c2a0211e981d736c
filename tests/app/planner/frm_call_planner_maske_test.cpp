// The editor of a planned call and the planner's record buttons, driven as a user does: a
// call changed through the editor (saved at once), completing it in the editor, texts longer
// than their fields refused with a word, the project choices, a dropped file, deleting by the
// button and by the Delete key, the New button's way to the phone book, and phone-book
// entries planned through the lists window and by a drop on the planner's list.
#include <QDateEdit>
#include <QDrag>
#include <QMimeData>
#include <QUrl>

#include "app/lists/phone_book_page.h"
#include "controls/qt_text.h"
#include "tests/app/planner/planner_fixture.h"

namespace korvane::test {
namespace {

class EditorTest : public CallPlannerTest {
  protected:
    // Dates and times in the German formats ("20.03.24", "14:30").
    EditorTest() { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }
    ~EditorTest() override { QLocale::setDefault(QLocale::system()); }

    std::int32_t firstId() const { return table().GetRecord(0).Id(); }
    TJCallPlannerData* call(std::int32_t id) const {
        return static_cast<TJCallPlannerData*>(table().FindById(id));
    }
    // Clicks the Edit button with `inEditor` run on the editor it opens.
    void edit(std::function<void(TfrmCallPlannerMaske&)> inEditor) {
        whenModalOpens<TfrmCallPlannerMaske>(std::move(inEditor));
        clickPlanner(planner->BtnCallPlannerRecordEdit);
        settleModal();
        EXPECT_TRUE(modalSeen);
    }
};

TEST_F(EditorTest, ChangesACallAndSavesItAtOnce) {
    startPlanner();
    plan("Angebot", "Anna Berg", "030 1234567", 2.0, false, "alt", "/tmp/alt.txt");
    showPlanner();
    clickRow(list(), 0);
    edit([&](TfrmCallPlannerMaske& editor) {
        EXPECT_EQ(editor.windowTitle(), "Anrufliste bearbeiten: Anna Berg");
        EXPECT_EQ(editor.CBProjectTitle->currentText(), "Angebot");
        EXPECT_EQ(editor.MemoComment->toPlainText(), "alt");
        EXPECT_EQ(editor.DTDate->date(), QDate(2024, 3, 13));
        EXPECT_EQ(editor.DTTime->time(), QTime(9, 0));
        EXPECT_EQ(editor.EditLinkedFile->text(), "/tmp/alt.txt");
        EXPECT_TRUE(editor.CBCallCompleted->isEnabled());
        type(editor.CBProjectTitle->lineEdit(), QString::fromUtf8("Angebot Küche"));
        type(editor.MemoComment, "erste");
        QTest::keyClick(editor.MemoComment, Qt::Key_Return);
        QTest::keyClicks(editor.MemoComment, "zweite");
        editor.DTDate->setFocus();
        editor.DTDate->setDate(QDate(2024, 3, 20));  // as the calendar's click sets it
        // The hour's field selected (as a click on it does), then typed; the colon steps on
        // to the minutes.
        QApplication::setActiveWindow(&editor);
        editor.DTTime->setFocus();
        editor.DTTime->setSelectedSection(QDateTimeEdit::HourSection);
        QTest::keyClicks(editor.DTTime, "14:30");
        type(editor.EditLinkedFile,
             "/home/anna/k\xC3\xBC"
             "che.pdf");
        QTest::mouseClick(editor.BtnOK, Qt::LeftButton);
    });
    const std::int32_t id = firstId();
    EXPECT_EQ(cp1252ToUtf8(call(id)->Project()), "Angebot Küche");
    EXPECT_EQ(call(id)->Comment(), "erste\r\nzweite");  // stored with CR LF
    EXPECT_DOUBLE_EQ(call(id)->DueTime(), EncodeDateTime(2024, 3, 20, 14, 30));
    EXPECT_EQ(cp1252ToUtf8(call(id)->LinkedFile()), "/home/anna/küche.pdf");
    EXPECT_EQ(cell(list(), 0, 1), QString::fromUtf8("Angebot Küche"));
    EXPECT_EQ(planner->MemoCallPlannerCurrentComment->toPlainText(), "erste\nzweite");
    const auto saved = onDisk();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(cp1252ToUtf8(saved[0]->Project()), "Angebot Küche");
    EXPECT_EQ(saved[0]->Comment(), "erste\r\nzweite");

    // Cancel changes nothing.
    edit([&](TfrmCallPlannerMaske& editor) {
        type(editor.CBProjectTitle->lineEdit(), "verworfen");
        QTest::mouseClick(editor.BtnCancel, Qt::LeftButton);
    });
    EXPECT_EQ(cp1252ToUtf8(call(id)->Project()), "Angebot Küche");
}

TEST_F(EditorTest, CompletedInTheEditorItTakesTheMomentOfOk) {
    startPlanner();
    plan("Angebot", "Anna Berg", "030 1234567", 2.0);
    showPlanner();
    clickRow(list(), 0);
    now += 3 * kMinute;
    edit([&](TfrmCallPlannerMaske& editor) {
        editor.DTDate->setDate(QDate(2024, 4, 1));  // chosen, then replaced by the moment of OK
        QTest::mouseClick(editor.CBCallCompleted, Qt::LeftButton, {},
                          QPoint(8, editor.CBCallCompleted->height() / 2));
        QTest::mouseClick(editor.BtnOK, Qt::LeftButton);
    });
    EXPECT_EQ(call(firstId())->Done(), 1);
    EXPECT_DOUBLE_EQ(call(firstId())->DueTime(), now);
    EXPECT_EQ(onDisk().at(0)->Done(), 1);
    // Only the editor clears the mark again.
    edit([&](TfrmCallPlannerMaske& editor) {
        EXPECT_TRUE(editor.CBCallCompleted->isChecked());
        QTest::mouseClick(editor.CBCallCompleted, Qt::LeftButton, {},
                          QPoint(8, editor.CBCallCompleted->height() / 2));
        QTest::mouseClick(editor.BtnOK, Qt::LeftButton);
    });
    EXPECT_EQ(call(firstId())->Done(), 0);
}

// A text longer than its field would lose its end when the call is written: the editor names
// the field and stays open, and nothing is stored until the text fits.
TEST_F(EditorTest, ATextLongerThanItsFieldIsNamedAndNotCut) {
    startPlanner();
    plan("Angebot", "Anna Berg", "030 1234567", 2.0);
    showPlanner();
    clickRow(list(), 0);
    const QString tooLong(501, QChar('x'));
    struct Case {
        const char* field;
        std::function<void(TfrmCallPlannerMaske&, const QString&)> fill;
        const char* named;
    };
    const Case cases[] = {
        {"project",
         [](TfrmCallPlannerMaske& e, const QString& t) { e.CBProjectTitle->setEditText(t); },
         "Projekt-Titel"},
        // 250 lines of one letter: 499 characters typed, 749 stored with CR LF.
        {"comment",
         [](TfrmCallPlannerMaske& e, const QString&) {
             e.MemoComment->setPlainText(QString("x\n").repeated(249) + "x");
         },
         "Kommentar (Grund des geplanten Anrufes)"},
        {"linked file",
         [](TfrmCallPlannerMaske& e, const QString& t) { e.EditLinkedFile->setText(t); },
         "Verknüpfung mit Datei (Drag&Drop möglich)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        QStringList said;
        bool stayedOpen = false;
        edit([&](TfrmCallPlannerMaske& editor) {
            c.fill(editor, tooLong);
            // The warning comes modally over the editor: read and close it.
            QTimer::singleShot(0, &editor, [&] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                if (box != nullptr) {
                    said.append(box->text());
                    answer(*box, QMessageBox::Ok);
                }
            });
            QTest::mouseClick(editor.BtnOK, Qt::LeftButton);
            stayedOpen = editor.isVisible();
            QTest::mouseClick(editor.BtnCancel, Qt::LeftButton);
        });
        EXPECT_TRUE(stayedOpen);
        ASSERT_EQ(said.size(), 1);
        EXPECT_TRUE(said.front().contains(QString::fromUtf8(c.named)))
            << said.front().toStdString();
        EXPECT_TRUE(said.front().contains("500")) << said.front().toStdString();
        EXPECT_EQ(call(firstId())->Project(), "Angebot");
    }
    // 500 characters fit.
    edit([&](TfrmCallPlannerMaske& editor) {
        editor.EditLinkedFile->setText(QString(500, QChar('y')));
        QTest::mouseClick(editor.BtnOK, Qt::LeftButton);
    });
    EXPECT_EQ(call(firstId())->LinkedFile(), std::string(500, 'y'));
}

TEST_F(EditorTest, OffersEachProjectOnceInTheTablesOrderAndLinksTheFirstDroppedFile) {
    startPlanner();
    plan("Zeta", "Anna", "030 1", 1.0);
    plan("", "Berta", "030 2", 2.0);
    plan("Alpha", "Carl", "030 3", 3.0);
    plan("Zeta", "Dora", "030 4", 4.0);
    showPlanner();
    clickRow(list(), 0);
    edit([&](TfrmCallPlannerMaske& editor) {
        QStringList choices;
        for (int i = 0; i < editor.CBProjectTitle->count(); ++i) {
            choices.append(editor.CBProjectTitle->itemText(i));
        }
        EXPECT_EQ(choices, (QStringList{"Zeta", "", "Alpha"}));
        // Two files dropped on the box: the first is linked.
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile("/home/anna/erste.odt"),
                      QUrl::fromLocalFile("/home/anna/zweite.odt")});
        const QPoint at = editor.GBLinkedFile->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(editor.GBLinkedFile, &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(editor.GBLinkedFile, &drop);
        EXPECT_EQ(editor.EditLinkedFile->text(), "/home/anna/erste.odt");
        QTest::mouseClick(editor.BtnOK, Qt::LeftButton);
    });
    EXPECT_EQ(call(firstId())->LinkedFile(), "/home/anna/erste.odt");
}

TEST_F(EditorTest, TheDeleteButtonAndTheDeleteKeyDeleteAndSave) {
    startPlanner();
    plan("eins", "Anna", "030 1", 1.0);
    plan("zwei", "Berta", "030 2", 2.0);
    plan("drei", "Carl", "030 3", 3.0);
    showPlanner();
    clickRow(list(), 0);
    clickPlanner(planner->BtnCallPlannerRecordDelete);
    EXPECT_EQ(list()->ItemCount(), 2);
    EXPECT_EQ(onDisk().size(), 2u);
    clickRow(list(), 0);
    clickRow(list(), 1, Qt::ControlModifier);
    QTest::keyClick(list(), Qt::Key_Delete);
    EXPECT_EQ(list()->ItemCount(), 0);
    EXPECT_TRUE(onDisk().empty());
    EXPECT_EQ(planner->LabCallPlannerCurrentName->text(), "---");
}

TEST_F(EditorTest, TheNewButtonLeadsToThePhoneBook) {
    startPlanner();
    showPlanner();
    // The message says how new calls are planned: it names the phone book's menu item as the
    // menu shows it, in either language, and shows no doubled ampersand.
    QAction* item = lists->findChild<QAction*>("miAdrAddToCallPlanner");
    ASSERT_NE(item, nullptr);
    for (const char* language : {"English", "Default"}) {
        localize.SetLanguage(language);
        QString said;
        whenModalOpens<QMessageBox>([&](QMessageBox& box) {
            said = box.text();
            answer(box, QMessageBox::Cancel);
        });
        clickPlanner(planner->BtnCallPlannerRecordNew);
        settleModal();
        const bool english = std::string(language) == "English";
        EXPECT_TRUE(said.contains(english ? "phone book" : "Telefonbuch")) << said.toStdString();
        EXPECT_TRUE(said.contains("\"" + item->text().remove('&') + "\"")) << said.toStdString();
        EXPECT_FALSE(said.contains("&&")) << said.toStdString();
        EXPECT_TRUE(said.contains(english ? "drag" : "Drag&Drop")) << said.toStdString();
    }
    EXPECT_FALSE(lists->isVisible());
    whenModalOpens<QMessageBox>([&](QMessageBox& box) { answer(box, QMessageBox::Ok); });
    clickPlanner(planner->BtnCallPlannerRecordNew);
    settleModal();
    EXPECT_TRUE(lists->isVisible());
    EXPECT_EQ(lists->ActivePage(), ListsPage::Adr);
    EXPECT_EQ(table().RecordCount(), 0u);
}

// Three entries of the phone book handed to the planner: the editor opens once, for a new
// call that cannot start completed; the other two get the same plan with their own person.
TEST_F(EditorTest, PhoneBookEntriesDroppedOnTheListArePlanned) {
    startPlanner();
    addEntry("Anna Berg", "030 1234567");
    addEntry("Berta Kurz", "089 445566");
    addEntry("Carl Lang", "0221 987654");
    showLists(ListsPage::Adr);
    showPlanner();
    TJDbDFSListView* book = lists->PhoneBookList();
    clickRow(book, 0);
    clickRow(book, 1, Qt::ControlModifier);
    clickRow(book, 2, Qt::ControlModifier);
    auto& page = static_cast<TPhoneBookPage&>(lists->Page(ListsPage::Adr));
    std::unique_ptr<QDrag> drag = page.Panel().MakeDrag();
    ASSERT_NE(drag, nullptr);
    QWidget* target = list()->viewport();
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, drag->mimeData(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    EXPECT_TRUE(enter.isAccepted());
    // The editor opens once the drop has ended.
    whenModalOpens<TfrmCallPlannerMaske>([&](TfrmCallPlannerMaske& editor) {
        EXPECT_FALSE(editor.CBCallCompleted->isEnabled());
        EXPECT_EQ(editor.windowTitle(), "Anrufliste bearbeiten");
        type(editor.CBProjectTitle->lineEdit(), "Einladung Sommerfest");
        QTest::mouseClick(editor.BtnOK, Qt::LeftButton);
    });
    QDropEvent drop(QPointF(at), Qt::CopyAction, drag->mimeData(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    EXPECT_TRUE(drop.isAccepted());
    ASSERT_TRUE(pump([&] { return list()->ItemCount() == 3; }));
    settleModal();
    EXPECT_TRUE(modalSeen);
    QStringList people;
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(cell(list(), row, 1), "Einladung Sommerfest");
        people.append(cell(list(), row, 2).section(',', 0, 0));
    }
    people.sort();
    EXPECT_EQ(people, (QStringList{"Anna Berg", "Berta Kurz", "Carl Lang"}));
    EXPECT_EQ(onDisk().size(), 3u);

    // Another drag (files, not phone-book entries) is refused.
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile("/tmp/x.txt")});
    QDragEnterEvent other(at, Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &other);
    EXPECT_FALSE(other.isAccepted());
}

}  // namespace
}  // namespace korvane::test
