// The hidden main form when the desktop session ends: the program ends at once, without a
// question and without waiting for a dialog that nobody will answer any more; the windows,
// the settings and the daemon's data are saved as at every end. A command that ends the program
// ("-X") closes the message boxes so: nobody may be there to answer them.
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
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
    closeOpenWindows(false);
    endProgram();
}

void TfrmKorvane::closeOpenWindows(bool messagesOnly) {
    // Their loops return once they are closed; the end waits for that and then runs from
    // the loop that called them.
    for (int i = 0; i < kMostOpenWindows; ++i) {
        QWidget* open = QApplication::activePopupWidget();
        if (open == nullptr) {
            open = QApplication::activeModalWidget();
        }
        if (open == nullptr || (messagesOnly && qobject_cast<QMessageBox*>(open) == nullptr)) {
            break;
        }
        if (auto* dialog = qobject_cast<QDialog*>(open)) {
            dialog->done(QDialog::Rejected);  // also a message box that has no cancel button
        } else {
            open->close();
        }
    }
}

}  // namespace korvane
