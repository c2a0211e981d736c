// The walk's own guard of dialogs: a dialog that goes only once its work has ended (the
// update check, whose request is aborted first) is waited for, however long a loaded machine
// takes to report the end, instead of being counted as a dialog that does not close.
#include <QTimer>

#include "app/options/frm_check_update.h"
#include "app/web_links.h"
#include "tests/app/walk/walk_fixture.h"
#include "tests/controls/http_test_server.h"

namespace korvane::test {

TEST_F(WindowWalk, TheGuardWaitsForADialogThatGoesOnceItsWorkHasEnded) {
    startIn(walk::TextLanguage::English);
    ASSERT_NE(window, nullptr);
    // The maker's server answers only when the test says so.
    testing::HttpTestServer server;
    for (const char* language : {"de", "en"}) {
        server.on(std::string("/online/") + language + "/history.txt",
                  [](const testing::HttpTestRequest&, testing::HttpTestConnection& connection) {
                      connection.waitForGate();
                      connection.respond(200, "OK", ">>>9.9<<<");
                  });
    }
    SetOnlineServer(QString::fromStdString(server.url("")));
    // The answer comes once the guard has closed the window while it loads: the window
    // aborts the request and goes only when the request has ended.
    QTimer gate;
    QPointer<TfrmCheckUpdate> check;
    QObject::connect(&gate, &QTimer::timeout, [&] {
        if (check != nullptr && check->State() == TfrmCheckUpdate::csAborted) {
            server.openGate();
            gate.stop();
        }
    });
    bool loaded = false;
    int endedIn = -1;  // the window's state when it went by itself
    {
        walk::Walk walk(*window, scene("telephone", "update-check-loading"), {});
        walk.InspectWhenOpen("TfrmCheckUpdate", [&](QWidget& opened) {
            check = dynamic_cast<TfrmCheckUpdate*>(&opened);
            if (check == nullptr) {
                return;
            }
            QObject::connect(check, &QDialog::finished, [&] { endedIn = check->State(); });
            loaded = walk::Walk::Pump([&] { return check->State() == TfrmCheckUpdate::csLoading; },
                                      30000);
            gate.start(20);
        });
        bool found = false;
        for (const walk::Control& control : walk::ControlsOf(*window)) {
            if (control.name == "miCheckForUpdate") {
                found = true;
                EXPECT_TRUE(walk.Activate(control).Opens("TfrmCheckUpdate"));
            }
        }
        EXPECT_TRUE(found) << "no update check in the telephone's menus";
    }  // the walk fails here for a dialog its guard could not close
    SetOnlineServer(QString());
    EXPECT_TRUE(loaded) << "the update check did not start";
    EXPECT_EQ(endedIn, TfrmCheckUpdate::csReady) << "the window did not go once its request ended";
}

}  // namespace korvane::test
