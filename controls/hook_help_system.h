// THookHelpSystem takes over the application's help event and routes help requests (a
// command and a number, such as a form's help-context id) to the help pages.
//
// TApplicationHelp stands in for the class library's application help: the forms call
// HelpContext (F1, a help button) or HelpCommand; the installed OnHelp event handles the
// request, and a request it passes on ("call help") reaches the default help, which has no
// viewer of its own here and only traces it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace korvane {

// Help commands.
inline constexpr std::uint32_t HELP_CONTEXT = 1;
inline constexpr std::uint32_t HELP_QUIT = 2;
inline constexpr std::uint32_t HELP_INDEX = 3;
inline constexpr std::uint32_t HELP_CONTEXTPOPUP = 8;
inline constexpr std::uint32_t HELP_FINDER = 11;
inline constexpr std::uint32_t HELP_SETPOPUP_POS = 13;

// "HELP_CONTEXT (1)" and so on, "?? (n)" for an unknown command.
std::string HelpCommandName(std::uint32_t command);

class TApplicationHelp {
  public:
    // (command, data, var call help) -> handled.
    using THelpEvent =
        std::function<bool(std::uint32_t command, std::intptr_t data, bool& callHelp)>;

    // Runs OnHelp; true when the request was handled (nothing left for the default help).
    bool HelpCommand(std::uint32_t command, std::intptr_t data);
    bool HelpContext(int contextId) { return HelpCommand(HELP_CONTEXT, contextId); }

    THelpEvent OnHelp;
    std::string HelpFile;
};

class THookHelpSystem {
  public:
    // Saves the application's help event and installs HelpHook in its place.
    THookHelpSystem(TApplicationHelp& application, std::string helpFile, std::string windowName,
                    int hostType);
    // Closes the help (host type 0) and gives the application its old help event back.
    ~THookHelpSystem();
    THookHelpSystem(const THookHelpSystem&) = delete;
    THookHelpSystem& operator=(const THookHelpSystem&) = delete;

    bool HelpHook(std::uint32_t command, std::intptr_t data, bool& callHelp);

    struct TPoint {
        int x = 0;
        int y = 0;
    };
    const TPoint& PopupPos() const { return popupPos_; }
    // The help file (here the help folder) that requests open; the program points it at
    // the folder of its current language before each request.
    const std::string& HelpFile() const { return helpFile_; }
    void SetHelpFile(std::string helpFile) { helpFile_ = std::move(helpFile); }

    // Optional handlers (empty in this program); chaining calls the saved event first.
    std::function<void(int contextId)> OnContext;
    std::function<void(int contextId, TPoint position)> OnPopup;
    bool Chaining = false;

  private:
    void ShowTopic(int contextId);

    TApplicationHelp& application_;
    TApplicationHelp::THelpEvent previous_;
    std::string helpFile_;
    std::string windowName_;
    int hostType_;
    TPoint popupPos_;
};

}  // namespace korvane
