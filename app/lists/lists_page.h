// One page of the lists window. The window makes its seven pages through the factories of
// lists_pages.h, puts each page's sheet into its page control in their fixed order and
// hands each page what concerns it: the language switch, the settings at creation and at
// destruction, the daemon's start and stop, the daemon's messages, the typed keys while the
// page is shown, and the terminal restrictions. A page owns the controls on its sheet.
#pragma once

#include <QString>

#include "platform/msg/message_loop.h"

class QWidget;

namespace korvane {

class TEZRegistry;
class TfrmLists;

class TListsPage {
  public:
    // `sheetName` is the sheet's object name (TabSheetAdr, ...).
    TListsPage(TfrmLists& form, const char* sheetName);
    virtual ~TListsPage();
    TListsPage(const TListsPage&) = delete;
    TListsPage& operator=(const TListsPage&) = delete;

    // The tab sheet; the page control owns it once the window has added it.
    QWidget* Sheet() const { return sheet_; }
    // The tab's caption in the current language.
    virtual QString Caption() const = 0;
    // The page's help context (0: the window's).
    virtual int HelpContext() const { return 0; }

    // Every language change: the captions, hints and column captions.
    virtual void ApplyCaptions() {}
    // At the window's creation and destruction (the store's sub-key is the root).
    virtual void LoadSettings(TEZRegistry& /*store*/) {}
    virtual void SaveSettings(TEZRegistry& /*store*/) {}
    // The daemon has started or stopped: the lists are read afresh.
    virtual void Reload() {}
    // A daemon message; true when the page handled it (the result in `result`).
    virtual bool HandleMessage(const platform::Message& /*message*/,
                               platform::LResult& /*result*/) {
        return false;
    }
    // The page has become the shown page.
    virtual void PageShown() {}
    // A character typed while the page is shown (the window previews the keys); true when
    // the page took it, so that the focused control does not see it.
    virtual bool TypeAhead(const QString& /*text*/) { return false; }
    // The terminal restrictions were applied again (at every language change).
    virtual void ApplyRestrictions() {}

  protected:
    TfrmLists& form_;

  private:
    QWidget* sheet_;
};

}  // namespace korvane
