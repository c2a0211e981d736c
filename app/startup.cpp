/*
 * Catches what is thrown while an event is delivered, traces it and then shows it to the user.
 * notify wraps each delivery in Guard, which passes a caught exception to Handle, and Handle gets
 * the text from MessageOf.
 */
#include "app/startup.h"

#include <QMessageBox>

#include "controls/qt_text.h"
#include "foundation/trace.h"

namespace korvane {

bool TraceKeysHeld(Qt::KeyboardModifiers held) {
    return (held & (Qt::ShiftModifier | Qt::ControlModifier)) != Qt::NoModifier;
}

TExceptionHandler::TExceptionHandler(ShowMessage show) : show_(std::move(show)) {
    if (!show_) {
        show_ = [](const std::string& text) {
            QMessageBox::critical(nullptr, "Korvane", toQString(text));
        };
    }
}

std::string TExceptionHandler::MessageOf(std::exception_ptr error) {
    try {
        // An exception_ptr can only be looked into by throwing it again; it must not be null.
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown exception";
    }
}

void TExceptionHandler::Handle(std::exception_ptr error) const {
    const std::string text = MessageOf(error);
    // Traced first, so the text is kept even when the box fails.
    DebugWrite("EXCEPTION TRACED: " + text);
    try {
        show_(text);
    } catch (...) {
        DebugWrite("EXCEPTION TRACED: the error box could not be shown");
    }
}

bool TExceptionHandler::Guard(const std::function<bool()>& deliver) const {
    try {
        return deliver();
    } catch (...) {
        Handle(std::current_exception());
        // The event then counts as not handled.
        return false;
    }
}

bool TKorvaneApplication::notify(QObject* receiver, QEvent* event) {
    return exceptions_.Guard([&] { return QApplication::notify(receiver, event); });
}

}  // namespace korvane
