// A telephone with its lists window on Qt's offscreen platform for the tests that kill it
// (phone_book_durability_test.cpp, services_durability_test.cpp): it adds a phone-book entry
// through the entry editor, an answering-machine profile through the profile editor or a
// call-deflection rule through its editor, as a user does, says "added" and the count of
// entries (profiles, rules) on its standard output, and then runs on until it is killed.
// Usage: lists_edit_helper NAME NUMBER            a phone-book entry
//        lists_edit_helper --profile NAME         an answering-machine profile
//        lists_edit_helper --deflection MSN TARGET a call-deflection rule
// (with the test's HOME, XDG folders and simulator)
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <iostream>
#include <string>

#include "app/frm_korvane.h"
#include "app/lists/frm_adr_maske.h"
#include "app/lists/frm_aws_activation.h"
#include "app/lists/frm_voice_box_profile.h"
#include "controls/message_bridge.h"
#include "daemon/kv20_daemon.h"
#include "daemon/lookup/db_file_telephony.h"
#include "foundation/localize.h"
#include "foundation/records/call_deflection_records.h"
#include "foundation/records/voice_box_records.h"

namespace {

// Types into an editable combo box of an editor as a user does.
void typeInto(QComboBox* box, const QString& text) {
    box->lineEdit()->selectAll();
    QTest::keyClicks(box->lineEdit(), text);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace korvane;
    const bool deflection = argc == 4 && std::string(argv[1]) == "--deflection";
    if (argc != 3 && !deflection) {
        std::cerr << "usage: lists_edit_helper NAME NUMBER | --profile NAME | --deflection MSN "
                     "TARGET\n";
        return 2;
    }
    QApplication application(argc, argv);
    application.setQuitOnLastWindowClosed(false);
    platform::MessageLoop loop;
    QtMessageBridge bridge(loop);
    TLocalize localize;
    TISDNDmnKV20 daemon(nullptr, TISDNDaemon::Environment{&loop, &steadyClock(), nullptr});
    TfrmKorvane hidden(loop, daemon, localize, TfrmKorvane::Options{{"-Q"}, false});
    if (hidden.FormCreate() != kDaemonStarted || hidden.ListsForm() == nullptr) {
        std::cerr << "lists_edit_helper: the telephone did not start\n";
        return 1;
    }
    TfrmLists& lists = *hidden.ListsForm();
    if (!deflection && std::string(argv[1]) == "--profile") {
        lists.ShowPage(ListsPage::VoiceBox);
        const QString name = QString::fromUtf8(argv[2]);
        QTimer::singleShot(0, &lists, [&] {
            auto* editor = dynamic_cast<TfrmVoiceBoxProfile*>(QApplication::activeModalWidget());
            if (editor == nullptr) {
                return;
            }
            editor->EditDescription->selectAll();
            QTest::keyClicks(editor->EditDescription, name);
            QTest::mouseClick(editor->BtnOK, Qt::LeftButton);
        });
        QTest::mouseClick(lists.findChild<QPushButton*>("BtnVoiceBoxNew"), Qt::LeftButton);
        std::cout << "added " << daemon.VoiceBoxTable().RecordCount() << std::endl;
        return QApplication::exec();  // until it is killed
    }
    if (deflection) {
        lists.ShowPage(ListsPage::CD);
        const QString msn = QString::fromUtf8(argv[2]);
        const QString target = QString::fromUtf8(argv[3]);
        QTimer::singleShot(0, &lists, [&] {
            auto* editor = dynamic_cast<TfrmAWSActivation*>(QApplication::activeModalWidget());
            if (editor == nullptr) {
                return;
            }
            typeInto(editor->JCBAwsFrom, msn);
            typeInto(editor->JCBAwsTo, target);
            QTest::mouseClick(editor->BtnCDOk, Qt::LeftButton);
        });
        QTest::mouseClick(lists.findChild<QPushButton*>("BtnCDNew"), Qt::LeftButton);
        std::cout << "added " << daemon.CallDeflectionTable().RecordCount() << std::endl;
        return QApplication::exec();  // until it is killed
    }
    lists.ShowPage(ListsPage::Adr);
    const QString name = QString::fromUtf8(argv[1]);
    const QString number = QString::fromUtf8(argv[2]);
    QTimer::singleShot(0, &lists, [&] {
        auto* editor = dynamic_cast<TfrmAdrMaske*>(QApplication::activeModalWidget());
        if (editor == nullptr) {
            return;
        }
        QTest::keyClicks(editor->EditName, name);
        QTest::keyClicks(editor->EditNr, number);
        QTest::mouseClick(editor->BtnOK, Qt::LeftButton);
    });
    QTest::mouseClick(lists.findChild<QPushButton*>("BtnAdrNew"), Qt::LeftButton);
    std::cout << "added " << daemon.Telephony().PhoneBook().RecordCount() << std::endl;
    return QApplication::exec();  // until it is killed
}
