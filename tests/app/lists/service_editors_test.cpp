// The editors of the services' lists, driven as a user does: the call filter (time window,
// weekdays, callers), the forwarding request and deflection rule editor, and the
// answering-machine profile editor; each writes its record on OK only.
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTimeEdit>
#include <QTimer>
#include <filesystem>

#include "app/lists/frm_aws_activation.h"
#include "app/lists/frm_cd_filter.h"
#include "app/lists/frm_voice_box_profile.h"
#include "app/lists/time_profile.h"
#include "controls/qt_text.h"
#include "foundation/records/call_deflection_records.h"
#include "foundation/records/call_forwarding_records.h"
#include "foundation/records/number_records.h"
#include "foundation/records/voice_box_records.h"
#include "tests/app/lists/lists_fixture.h"

namespace korvane::test {
namespace {

class ServiceEditorsTest : public ListsWindowTest {
  protected:
    // Every caption of the dialog's buttons and labels has the room its text needs, whatever
    // the screen's size (a push button's text within its frame; a push button's own size
    // asks for more than its text).
    static void expectEveryTextWhole(QWidget& dialog, const std::string& name) {
        for (QWidget* control : dialog.findChildren<QWidget*>()) {
            if (!control->isVisible()) {
                continue;
            }
            const std::string what = name + ": " + control->objectName().toStdString();
            if (const auto* button = qobject_cast<QPushButton*>(control)) {
                const int text =
                    button->fontMetrics().horizontalAdvance(QString(button->text()).remove('&'));
                EXPECT_LE(text + 8, button->width()) << what;
            } else if (const auto* label = qobject_cast<QLabel*>(control);
                       qobject_cast<QAbstractButton*>(control) != nullptr ||
                       (label != nullptr && !label->wordWrap())) {
                EXPECT_GE(control->width(), control->sizeHint().width()) << what;
            }
        }
    }
    static void type(QWidget* box, const QString& text) {
        box->setFocus();
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);  // whatever was there goes
        QTest::keyClick(box, Qt::Key_Delete);
        QTest::keyClicks(box, text);
    }
    static void click(QAbstractButton* button) {
        ASSERT_TRUE(button->isEnabled()) << button->objectName().toStdString();
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
    }
    // Shows an editor as its list does, on one record of the table.
    template <class Editor>
    void open(Editor& editor, TJTable& table, TJRecord& record) {
        editor.Table = &table;
        editor.RecordId = record.Id();
        editor.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
    }
    // Runs `inDialog` on the filter dialog once the click that opens it runs its loop.
    void whenFilterOpens(std::function<void(TfrmCDFilter&)> inDialog) {
        filterOpened = false;
        QTimer::singleShot(0, lists, [this, inDialog] {
            auto* dialog = dynamic_cast<TfrmCDFilter*>(QApplication::activeModalWidget());
            if (dialog == nullptr) {
                return;
            }
            filterOpened = true;
            inDialog(*dialog);
        });
    }
    bool filterOpened = false;
};

TEST_F(ServiceEditorsTest, TheFilterShowsARuleAndWritesItOnOkOnly) {
    startLists();
    TJCallDeflectionData rule;
    rule.TimeMode = kTimeBetween;
    rule.TimeFrom = DateTimeOfTime(QTime(8, 0));
    rule.TimeTo = DateTimeOfTime(QTime(17, 30));
    rule.WeekDays = {255, 0, 0, 0, 0, 0, 0};  // Sunday only
    rule.CallerFilter = kCallerMatchingNumber;
    rule.CallerNumber = "0301234";
    {
        TfrmCDFilter dialog(lists, loop, localize);
        dialog.CallDeflectionRecord = &rule;
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        EXPECT_TRUE(dialog.RBCDMatchTimeInclude->isChecked());
        EXPECT_EQ(dialog.DateTimeBegin->time(), QTime(8, 0));
        EXPECT_EQ(dialog.DateTimeEnd->time(), QTime(17, 30));
        // Sunday is the first weekday of the record but the last box on the screen.
        EXPECT_TRUE(dialog.CBDoWSo->isChecked());
        EXPECT_FALSE(dialog.CBDoWMo->isChecked());
        EXPECT_TRUE(dialog.RBCallerIDByNumber->isChecked());
        EXPECT_TRUE(dialog.EditCallerId->isEnabled());
        EXPECT_TRUE(dialog.DateTimeBegin->isEnabled());

        // "immer" greys the window out; another caller option the number box.
        click(dialog.RBCDMatchTimeAny);
        EXPECT_FALSE(dialog.DateTimeBegin->isEnabled());
        EXPECT_FALSE(dialog.LabClock->isEnabled());
        type(dialog.EditCallerId, "0409999");
        click(dialog.RBCallerIDCLIR);
        EXPECT_FALSE(dialog.EditCallerId->isEnabled());
        click(dialog.CBDoWMo);
        click(dialog.CBDoWSo);
        // Cancel writes nothing.
        click(dialog.BtnCancel);
        EXPECT_EQ(rule.TimeMode, kTimeBetween);
        EXPECT_EQ(rule.CallerFilter, kCallerMatchingNumber);
        EXPECT_EQ(rule.CallerNumber, "0301234");
        EXPECT_EQ(rule.WeekDays[0], 255);
    }
    TfrmCDFilter dialog(lists, loop, localize);
    dialog.CallDeflectionRecord = &rule;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    click(dialog.RBCDMatchTimeAny);
    type(dialog.EditCallerId, "0409999");
    click(dialog.RBCallerIDCLIR);
    click(dialog.CBDoWMo);
    click(dialog.CBDoWSo);
    click(dialog.BtnOK);
    EXPECT_EQ(rule.TimeMode, kTimeWholeDay);
    // The window is kept even though "immer" makes no use of it.
    EXPECT_EQ(TimeOfDay(rule.TimeFrom), QTime(8, 0));
    EXPECT_EQ(TimeOfDay(rule.TimeTo), QTime(17, 30));
    EXPECT_EQ(rule.WeekDays[0], 0);    // Sunday
    EXPECT_EQ(rule.WeekDays[1], 255);  // Monday
    EXPECT_EQ(rule.CallerFilter, kCallerNumberSuppressed);
    // The number typed is kept for next time, though the filter does not use it.
    EXPECT_EQ(rule.CallerNumber, "0409999");
}

TEST_F(ServiceEditorsTest, AForwardingRequestNeedsItsNumbersAndIsWrittenAsTyped) {
    startLists();
    TJAwsTable& table = daemon->AwsTable();
    auto& entry = static_cast<TJAwsData&>(*table.Append());
    entry.BasicService = 7;  // a service the editor does not offer
    entry.StatusBytes.fill(9);
    table.PostCurrent();
    TfrmAWSActivation editor(lists, loop, *daemon, localize);
    open(editor, table, entry);
    EXPECT_FALSE(editor.BtnCDOk->isVisible());
    EXPECT_FALSE(editor.GBCDState->isVisible());
    // The unknown service has an item of its own, chosen.
    EXPECT_EQ(editor.SelectedService(), 7);

    // Deactivating needs the own number only, activating both numbers.
    const struct {
        const char* from;
        const char* to;
        bool activate;
        bool deactivate;
    } cases[] = {
        {"", "", false, false},
        {"", "0401234", false, false},
        {"5551", "", false, true},
        {"5551", "0401234", true, true},
    };
    for (const auto& c : cases) {
        type(editor.JCBAwsFrom->lineEdit(), c.from);
        type(editor.JCBAwsTo->lineEdit(), c.to);
        EXPECT_EQ(editor.BtnActivate->isEnabled(), c.activate) << c.from << " " << c.to;
        EXPECT_EQ(editor.BtnDeactivate->isEnabled(), c.deactivate) << c.from << " " << c.to;
    }
    // A number longer than a number record holds is cut to 25 characters.
    type(editor.JCBAwsTo->lineEdit(), "0123456789012345678901234567");
    click(editor.RBProcCFNR);
    click(editor.BtnActivate);
    EXPECT_EQ(editor.result(), QDialog::Accepted);
    EXPECT_EQ(entry.ServedNumber.Digits, "5551");
    EXPECT_EQ(entry.ForwardedToNumber.Digits, "0123456789012345678901234");
    EXPECT_EQ(entry.ForwardingType, kForwardOnNoReply);
    EXPECT_EQ(entry.BasicService, 7);  // kept through the save
    EXPECT_EQ(entry.AwsState, jasDoActivate);
    EXPECT_EQ(entry.StatusBytes[0], 0);  // the last answer is forgotten

    // Deactivation; the destination joined the recent ones, at most eight, newest last.
    TJNumberTable& recent = daemon->Telephony().RecentAws();
    ASSERT_EQ(recent.RecordCount(), 1u);
    for (int i = 0; i < 9; ++i) {
        recent.AddRecent("0309" + std::to_string(i), 8);
    }
    TfrmAWSActivation again(lists, loop, *daemon, localize);
    open(again, table, entry);
    EXPECT_TRUE(again.RBProcCFNR->isChecked());
    EXPECT_EQ(again.JCBAwsTo->currentText(), "0123456789012345678901234");
    type(again.JCBAwsTo->lineEdit(), "0301111");
    click(again.findChild<QRadioButton*>("RGDienstItem1"));
    click(again.BtnDeactivate);
    EXPECT_EQ(entry.AwsState, jasDoDeactivate);
    EXPECT_EQ(entry.BasicService, 1);
    EXPECT_EQ(recent.RecordCount(), 8u);
    EXPECT_EQ(static_cast<TJNumberData&>(recent.GetRecord(7)).Number(), "0301111");
}

TEST_F(ServiceEditorsTest, ADeflectionRuleTakesItsFilterOnOkAndVanityNumbersAsDigits) {
    startLists();
    daemon->Telephony().SetTranslateVanity(true);
    TJCallDeflectionTable& table = daemon->CallDeflectionTable();
    auto& rule = static_cast<TJCallDeflectionData&>(*table.Append());
    rule.Active = 0;
    rule.Msn = "5551";
    rule.Target.Digits = "0401234";
    table.PostCurrent();
    TfrmAWSActivation editor(lists, loop, *daemon, localize);
    open(editor, table, rule);
    EXPECT_FALSE(editor.BtnActivate->isVisible());
    EXPECT_FALSE(editor.GBUmleitung->isVisible());
    EXPECT_TRUE(editor.RBCDInactive->isChecked());
    EXPECT_EQ(editor.JCBAwsFrom->currentText(), "5551");

    whenFilterOpens([](TfrmCDFilter& dialog) {
        click(dialog.RBCallerIDAnonymous);
        click(dialog.BtnOK);
    });
    click(editor.BtnCDOptions);
    ASSERT_TRUE(filterOpened);
    // The filter dialog wrote the scratch copy only.
    EXPECT_EQ(rule.CallerFilter, kCallerEvery);
    click(editor.RBCDActive);
    type(editor.JCBAwsTo->lineEdit(), "0800FLOWERS");
    click(editor.BtnCDOk);
    EXPECT_EQ(rule.Active, 255);
    EXPECT_EQ(rule.Valid(), 255);
    EXPECT_EQ(rule.CallerFilter, kCallerWithoutNumber);
    EXPECT_EQ(rule.Target.Digits, "08003569377");
    EXPECT_EQ(editor.JCBAwsTo->currentText(), "08003569377");
}

TEST_F(ServiceEditorsTest, AProfileShowsTheDefaultsAndKeepsItsFilterWhenCancelled) {
    startLists();
    TJVoiceBoxTable& table = daemon->VoiceBoxTable();
    auto& profile = static_cast<TJVoiceBoxData&>(*table.Append());
    daemon->SetVoiceBoxDefaults(profile);
    profile.CallerFilter = kCallerNumberSuppressed;
    table.PostCurrent();
    {
        TfrmVoiceBoxProfile editor(lists, loop, localize);
        open(editor, table, profile);
        EXPECT_EQ(editor.EditDescription->text(), "Standard");
        EXPECT_TRUE(editor.EditFilenameAnsage->text().endsWith("ansage.wav"));
        EXPECT_TRUE(editor.EditFilenameBeep->text().endsWith("signal.wav"));
        EXPECT_EQ(editor.SEMaxRecordTime->value(), 120);
        EXPECT_TRUE(editor.RBActive->isChecked());
        EXPECT_TRUE(editor.RBCallAccept->isChecked());
        // A changed filter, then the profile cancelled: the record keeps its filter.
        whenFilterOpens([](TfrmCDFilter& dialog) {
            click(dialog.RBCallerIDAny);
            click(dialog.BtnOK);
        });
        QTest::mouseClick(editor.BtnExtended, Qt::LeftButton);
        ASSERT_TRUE(filterOpened);
        type(editor.EditDescription, "Urlaub");
        click(editor.BtnCancel);
        EXPECT_EQ(profile.CallerFilter, kCallerNumberSuppressed);
        EXPECT_EQ(profile.Name, "Standard");
    }
    TfrmVoiceBoxProfile editor(lists, loop, localize);
    open(editor, table, profile);
    // A cancelled filter dialog keeps the earlier filter.
    whenFilterOpens([](TfrmCDFilter& dialog) {
        click(dialog.RBCallerIDAny);
        click(dialog.BtnCancel);
    });
    QTest::mouseClick(editor.BtnExtended, Qt::LeftButton);
    ASSERT_TRUE(filterOpened);
    // A file box double-clicked asks for a file, as its "..." button does.
    editor.AskWaveFile = [](const QString&) { return QString("/tmp/urlaub.wav"); };
    QTest::mouseDClick(editor.EditFilenameAnsage, Qt::LeftButton);
    EXPECT_EQ(editor.EditFilenameAnsage->text(), "/tmp/urlaub.wav");
    type(editor.EditDescription, "Urlaub");
    type(editor.JCBMSN->lineEdit(), "");
    type(editor.SEMaxRecordTime, "30");
    click(editor.RBCallHardReject);
    click(editor.CBOnlyAnnouncement);
    click(editor.RBInactive);
    click(editor.BtnOK);
    EXPECT_EQ(profile.Name, "Urlaub");
    EXPECT_EQ(profile.Msns, "");
    EXPECT_EQ(profile.MaxRecordTime, 30);
    EXPECT_EQ(profile.AnnouncementFile, "/tmp/urlaub.wav");
    EXPECT_EQ(profile.HardReject, 255);
    EXPECT_EQ(profile.AnnouncementOnly, 255);
    EXPECT_EQ(profile.Active, 0);
    EXPECT_EQ(profile.CallerFilter, kCallerNumberSuppressed);
}

// Pictures of the three editors in German and English (build/screenshots/app/editor-*.png),
// for looking at.
TEST_F(ServiceEditorsTest, WritesEachEditorInBothLanguages) {
    startLists();
    TJAwsTable& forwardings = daemon->AwsTable();
    auto& entry = static_cast<TJAwsData&>(*forwardings.Append());
    entry.ServedNumber.Digits = "5551";
    entry.ForwardedToNumber.Digits = "01712345678";
    forwardings.PostCurrent();
    TJCallDeflectionTable& rules = daemon->CallDeflectionTable();
    auto& rule = static_cast<TJCallDeflectionData&>(*rules.Append());
    rule.Active = 255;
    rule.Msn = "5552";
    rule.Target.Digits = "0301234567";
    rules.PostCurrent();
    TJVoiceBoxTable& profiles = daemon->VoiceBoxTable();
    auto& profile = static_cast<TJVoiceBoxData&>(*profiles.Append());
    daemon->SetVoiceBoxDefaults(profile);
    profiles.PostCurrent();
    const std::filesystem::path folder = KORVANE_SCREENSHOT_DIR;
    std::filesystem::create_directories(folder);
    auto save = [&](QWidget& widget, const std::string& name) {
        expectEveryTextWhole(widget, name);
        const QString file =
            QString::fromStdString((folder / ("editor-" + name + ".png")).string());
        EXPECT_TRUE(widget.grab().save(file, "PNG")) << name;
    };
    for (const char* language : {"Default", "English"}) {
        localize.SetLanguage(language);
        const std::string suffix = std::string(language) == "English" ? "-en" : "-de";
        {
            TfrmAWSActivation editor(lists, loop, *daemon, localize);
            open(editor, forwardings, entry);
            save(editor, "forwarding" + suffix);
        }
        {
            TfrmAWSActivation editor(lists, loop, *daemon, localize);
            open(editor, rules, rule);
            save(editor, "deflection" + suffix);
        }
        {
            TfrmVoiceBoxProfile editor(lists, loop, localize);
            open(editor, profiles, profile);
            save(editor, "profile" + suffix);
        }
        TfrmCDFilter dialog(lists, loop, localize);
        dialog.VoiceBoxRecord = &profile;
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        save(dialog, "filter" + suffix);
    }
}

}  // namespace
}  // namespace korvane::test
