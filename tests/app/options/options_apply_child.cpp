// A telephone (daemon, hidden main form, telephone window) on Qt's offscreen platform whose
// options dialog takes two changes as a user makes them (CLIR on the MSN page, the country
// code on the Telefon page) and applies them with OK; it then prints "applied" and waits to
// be killed. The settings test kills it with SIGKILL and reads the store. It takes its folders
// and its CAPI (the simulator) from the environment the test gives it.
#include <QApplication>
#include <QTest>
#include <cstdio>
#include <memory>

#include "app/frm_korvane.h"
#include "app/options/frm_optionen.h"
#include "app/options/page_msn.h"
#include "app/options/page_telefon.h"
#include "controls/message_bridge.h"
#include "daemon/kv20_daemon.h"

int main(int argc, char** argv) {
    using namespace korvane;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    platform::MessageLoop loop;
    QtMessageBridge bridge{loop};
    TLocalize localize;
    auto daemon = std::make_unique<TISDNDmnKV20>(
        nullptr, TISDNDaemon::Environment{&loop, &steadyClock(), nullptr});
    TfrmKorvane hidden(loop, *daemon, localize, TfrmKorvane::Options{{"-Q"}, false});
    if (hidden.FormCreate() != kDaemonStarted) {
        std::puts("the telephone did not start");
        return 1;
    }
    TfrmOptionen dialog(TOptionsContext{*daemon, localize, hidden.MainForm(), {}},
                        hidden.ThemeManager(), hidden.MainForm());
    dialog.show();
    dialog.ShowPage(dialog.PageMsn);
    QCheckBox* clir = dialog.PageMsn->CBCLIR;
    QTest::mouseClick(clir, Qt::LeftButton, {}, QPoint(clir->height() / 2, clir->height() / 2));
    dialog.ShowPage(dialog.PageTelefon);
    QLineEdit* country = dialog.PageTelefon->EditVwCountry;
    country->setFocus();
    country->selectAll();
    QTest::keyClicks(country, "41");
    QTest::mouseClick(dialog.BtnOK, Qt::LeftButton);
    if (dialog.isVisible()) {
        std::puts("the dialog did not apply");
        return 1;
    }
    std::puts("applied");
    std::fflush(stdout);
    for (;;) {
        QApplication::processEvents();
        loop.waitAndProcess(50);
    }
}
