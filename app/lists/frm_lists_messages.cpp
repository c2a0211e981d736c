// The lists window's messages: the language switch, the daemon's start and stop (which read
// the lists afresh) and whatever the pages handle of the daemon's messages.
#include "app/lists/frm_lists.h"
#include "daemon/daemon_messages.h"
#include "foundation/trace.h"

namespace korvane {

platform::LResult TfrmLists::handle(const platform::Message& message) {
    switch (message.Msg) {
        case WM_LANGUAGECHANGED:
            languageChanged();
            return 0;
        case WM_DAEMON_ACTIVESTATE:
            activeState(static_cast<std::int64_t>(message.lParam));
            return 0;
        case WM_DAEMON_ERROR:
            return 0;  // the hidden form reports the daemon's errors
        default:
            break;
    }
    platform::LResult result = 0;
    for (const auto& page : pages_) {
        if (page->HandleMessage(message, result)) {
            break;
        }
    }
    return result;
}

void TfrmLists::languageChanged() {
    applyCaptions();
    daemon_.Engine().SetResModule(localize_.GetResModule());
    ApplyMenuRestrictions();
}

// The lists stay empty until the daemon has started; they are read again after a stop.
void TfrmLists::activeState(std::int64_t phase) {
    const auto started = static_cast<std::int64_t>(DaemonPhase::StartEnded);
    const auto stopped = static_cast<std::int64_t>(DaemonPhase::StopEnded);
    if (phase == stopped || (phase == started && refreshOnStart_)) {
        DebugWrite("Lists:Reload");
        for (ListsPage page :
             {ListsPage::Outlook, ListsPage::Adr, ListsPage::Journal, ListsPage::Aws, ListsPage::CD,
              ListsPage::VoiceBox, ListsPage::MWI}) {
            Page(page).Reload();
        }
    }
    refreshOnStart_ = phase != started;
}

}  // namespace korvane
