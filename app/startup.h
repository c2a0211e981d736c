// The program's start-up pieces that run before any window exists: the trace switch held on
// the keyboard, the application-wide exception handler, and the application object that
// hands every exception escaping a window's event to that handler.
#pragma once

#include <QApplication>
#include <exception>
#include <functional>
#include <string>

namespace korvane {

// Holding Shift or Ctrl while the program starts asks for the start-up trace, as the
// first argument "-D" does.
bool TraceKeysHeld(Qt::KeyboardModifiers held);

// TExceptionHandler: every exception that reaches the application (from a window, a timer
// or a daemon message) is traced as "EXCEPTION TRACED: " with its message and shown to the
// user; the program goes on running.
class TExceptionHandler {
  public:
    using ShowMessage = std::function<void(const std::string& text)>;
    // `show` puts the text in front of the user; by default an error box.
    explicit TExceptionHandler(ShowMessage show = {});

    void Handle(std::exception_ptr error) const;
    // Runs `deliver`; an exception it throws is handled here and gives false.
    bool Guard(const std::function<bool()>& deliver) const;

    // The message of an exception ("unknown exception" for one that is no std::exception).
    static std::string MessageOf(std::exception_ptr error);

  private:
    ShowMessage show_;
};

// The application of korvane2: an exception that escapes the handling of an event goes to
// its exception handler instead of unwinding through the toolkit's loop.
class TKorvaneApplication : public QApplication {
  public:
    TKorvaneApplication(int& argc, char** argv) : QApplication(argc, argv) {}
    const TExceptionHandler& Exceptions() const { return exceptions_; }
    bool notify(QObject* receiver, QEvent* event) override;

  private:
    TExceptionHandler exceptions_;
};

}  // namespace korvane
