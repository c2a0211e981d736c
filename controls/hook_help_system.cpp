/*
 * Passes help requests from the application's help event to the help pages. A request enters
 * through HelpCommand, which runs the installed event; the hook's constructor puts HelpHook there
 * and its destructor puts the saved event back. HelpHook shows a topic, shows a popup or stores a
 * popup position, and hands other commands back through the `callHelp` flag. That flag, not the
 * return value, decides whether HelpCommand treats the request as left over.
 */
#include "controls/hook_help_system.h"

#include "controls/html_help.h"
#include "foundation/format.h"
#include "foundation/trace.h"

namespace korvane {

std::string HelpCommandName(std::uint32_t command) {
    const char* name = "??";
    switch (command) {
        case 1:
            name = "HELP_CONTEXT";
            break;
        case 2:
            name = "HELP_QUIT";
            break;
        case 3:
            name = "HELP_INDEX or HELP_CONTENTS";
            break;
        case 4:
            name = "HELP_HELPONHELP";
            break;
        case 5:
            name = "HELP_SETINDEX or HELP_SETCONTENTS";
            break;
        case 8:
            name = "HELP_CONTEXTPOPUP";
            break;
        case 9:
            name = "HELP_FORCEFILE";
            break;
        case 10:
            name = "HELP_CONTEXTMENU";
            break;
        case 11:
            name = "HELP_FINDER";
            break;
        case 12:
            name = "HELP_WM_HELP";
            break;
        case 13:
            name = "HELP_SETPOPUP_POS";
            break;
        case 257:
            name = "HELP_KEY";
            break;
        case 258:
            name = "HELP_COMMAND";
            break;
        case 261:
            name = "HELP_PARTIALKEY";
            break;
        case 513:
            name = "HELP_MULTIKEY";
            break;
        case 515:
            name = "HELP_SETWINPOS";
            break;
        default:
            break;
    }
    return std::string(name) + " (" + std::to_string(command) + ")";
}

bool TApplicationHelp::HelpCommand(std::uint32_t command, std::intptr_t data) {
    // Starts as true so that a request with no event installed, or one whose event leaves the flag
    // alone, counts as not handled.
    bool callHelp = true;
    bool handled = false;
    if (OnHelp) {
        handled = OnHelp(command, data, callHelp);
    }
    // The flag outranks the event's result: an event that returns true but leaves `callHelp` set
    // still makes this return false.
    if (callHelp) {
        DebugWrite("Help request " + HelpCommandName(command) + " " + std::to_string(data) +
                   " has no help viewer of its own");
        return false;
    }
    return handled;
}

THookHelpSystem::THookHelpSystem(TApplicationHelp& application, std::string helpFile,
                                 std::string windowName, int hostType)
    : application_(application),
      previous_(application.OnHelp),
      helpFile_(std::move(helpFile)),
      windowName_(std::move(windowName)),
      hostType_(hostType) {
    // The event holds `this`, so the hook must stay at its address and the application must
    // outlive it. With several hooks on one application, destroy them in reverse order, because
    // each puts back the event it found.
    application_.OnHelp = [this](std::uint32_t command, std::intptr_t data, bool& callHelp) {
        return HelpHook(command, data, callHelp);
    };
    DebugOut(formatText("THookHelpSystem.Create(\"%s\",\"%s\", %d)", helpFile_.c_str(),
                        windowName_.c_str(), hostType_));
}

THookHelpSystem::~THookHelpSystem() {
    if (hostType_ == kHostHtmlHelp) {
        HHCloseAll();
    }
    application_.OnHelp = previous_;
    DebugOut("THookHelpSystem.Destroy");
}

void THookHelpSystem::ShowTopic(int contextId) {
    if (OnContext) {
        OnContext(contextId);
        return;
    }
    // Without a handler the help page opens directly; HHShowError stays silent when the code is
    // kHelpOk.
    HHShowError(HHHelpContext(helpFile_, contextId, windowName_, hostType_));
}

bool THookHelpSystem::HelpHook(std::uint32_t command, std::intptr_t data, bool& callHelp) {
    bool result = true;
    DebugOut(formatText("THookHelpSystem.HelpHook(%s, %ld)", HelpCommandName(command).c_str(),
                        static_cast<long>(data)));
    // The saved event supplies only the return value. Its choice for `callHelp` is overwritten
    // below, and the command is still carried out here.
    if (Chaining && previous_) {
        result = previous_(command, data, callHelp);
    }
    callHelp = false;
    const int id = static_cast<int>(data);
    switch (command) {
        case HELP_CONTEXT:
            ShowTopic(id);
            break;
        case HELP_CONTEXTPOPUP:
            // A popup uses the position stored by an earlier HELP_SETPOPUP_POS, or 0,0 if there
            // was none. Without a handler it opens as a normal topic.
            if (OnPopup) {
                OnPopup(id, popupPos_);
            } else {
                ShowTopic(id);
            }
            break;
        case HELP_SETPOPUP_POS:
            // The low 16 bits are x and the next 16 are y, both read as unsigned: 0x00C80064 gives
            // x 100 and y 200.
            popupPos_ = {static_cast<int>(data & 0xFFFF), static_cast<int>((data >> 16) & 0xFFFF)};
            break;
        default:
            callHelp = true;
            break;
    }
    return result;
}

}  // namespace korvane
