// A telephone with its lists window on Qt's offscreen platform for the test that kills it
// (phone_book_durability_test.cpp): it adds a phone-book entry through the entry editor as a
// user does, says "added" on its standard output, and then runs on until it is killed.
// Usage: lists_edit_helper NAME NUMBER   (with the test's HOME, XDG folders and simulator)
#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <iostream>

#include "app/frm_korvane.h"
#include "app/lists/frm_adr_maske.h"
#include "controls/message_bridge.h"
#include "daemon/kv20_daemon.h"
#include "daemon/lookup/db_file_telephony.h"
#include "foundation/localize.h"

int main(int argc, char** argv) {
    using namespace korvane;
    if (argc != 3) {
        std::cerr << "usage: lists_edit_helper NAME NUMBER\n";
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
