// The program's help: one application help for the program's life, F1 on any window, and
// the help contexts of windows and buttons.
//
// Start-up (stage 90) creates TProgramHelp. When the program folder holds its help pages
// ("help/<lang>/contexts.txt"), a THookHelpSystem takes over the application's help event
// and every request opens the page of its context in the program's current language; without
// the pages the requests reach the application's default help, which only traces them.
// Shutdown tells the help to quit and frees the hook.
#pragma once

#include <QObject>
#include <QWidget>
#include <memory>
#include <string>

#include "controls/hook_help_system.h"
#include "foundation/localize.h"

namespace korvane {

// Help contexts that the windows use.
inline constexpr int kHelpContents = 1;  // the contents: the program and its telephone window
inline constexpr int kHelpSoundSystem = 82;
// The options dialog's pages have the contexts 20 to 28 (each opens its part of the
// options' page), the dialog as a whole 29; the own-number editor shares its page's.
inline constexpr int kHelpOwnNumbers = 23;
inline constexpr int kHelpClipboardNumber = 202;

// A window's or a control's help context (0: none, its parent's counts).
void SetHelpContext(QWidget* widget, int contextId);
// The help context of the widget, else of the nearest parent inside its window that has
// one; 0 when none has.
int HelpContextOf(const QWidget* widget);

class TProgramHelp : public QObject {
  public:
    // `programDir` holds the help folders (help/de, help/en); `localize` names the language.
    TProgramHelp(std::string programDir, TLocalize& localize);
    // HELP_QUIT to the application's help, then the hook goes and closes its windows.
    ~TProgramHelp() override;
    TProgramHelp(const TProgramHelp&) = delete;
    TProgramHelp& operator=(const TProgramHelp&) = delete;

    // Opens the page of a context in the program's current language; false when no help
    // took the request.
    bool HelpContext(int contextId);
    bool HookInstalled() const { return hook_ != nullptr; }
    TApplicationHelp& Application() { return application_; }
    // The help folder of the current language.
    std::string HelpFolder() const;

  protected:
    // F1 asks for the help context of the focused control or its window.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    std::string programDir_;
    TLocalize& localize_;
    TApplicationHelp application_;
    std::unique_ptr<THookHelpSystem> hook_;
};

// The program's help from start-up stage 90 to shutdown, else nullptr.
TProgramHelp* ProgramHelp();
// Asks the program's help for a context; false while there is none.
bool ShowHelpContext(int contextId);

}  // namespace korvane
