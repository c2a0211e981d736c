// The hidden main form when the desktop session ends: the program ends at once, without a
// question and without waiting for a dialog that nobody will answer any more; the windows,
// the settings and the daemon's data are saved as at every end.
#include <QApplication>
#include <QDialog>
#include <QWidget>

#include "app/frm_korvane.h"
#include "foundation/trace.h"

namespace korvane {
namespace {

// A guard against a window that refuses to go: each of them is asked once.
constexpr int kMostOpenWindows = 32;

}  // namespace

void TfrmKorvane::QueryEndSession() {
    if (main_) {
        main_->QueryEndSession();
    }
}

void TfrmKorvane::EndSession() {
    DebugWrite("KVMain:EndSession");
    sessionEnding_ = true;
    if (main_) {
        main_->EndSession();
    }
    // Their loops return once they are closed; the end waits for that and then runs from
    // the loop that called them.
    for (int i = 0; i < kMostOpenWindows; ++i) {
        QWidget* open = QApplication::activePopupWidget();
        if (open == nullptr) {
            open = QApplication::activeModalWidget();
        }
        if (open == nullptr) {
            break;
        }
        if (auto* dialog = qobject_cast<QDialog*>(open)) {
            dialog->done(QDialog::Rejected);  // also a message box that has no cancel button
        } else {
            open->close();
        }
    }
    endProgram();
}

}  // namespace korvane
