// A page of the lists window that shows nothing yet but its tab: its caption (the first id
// of its caption block) and its help context.
#pragma once

#include <cstdint>

#include "app/lists/frm_lists.h"
#include "app/lists/lists_page.h"

namespace korvane {

class TEmptyListsPage : public TListsPage {
  public:
    TEmptyListsPage(TfrmLists& form, const char* sheetName, std::uint32_t captionId,
                    int helpContext)
        : TListsPage(form, sheetName), captionId_(captionId), helpContext_(helpContext) {}

    QString Caption() const override { return form_.Text(captionId_); }
    int HelpContext() const override { return helpContext_; }

  private:
    std::uint32_t captionId_;
    int helpContext_;
};

}  // namespace korvane
