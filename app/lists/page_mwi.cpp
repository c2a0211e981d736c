// The lists window's page of the voice mailboxes' message-waiting indications (TabSheetMWI).
#include "app/lists/empty_page.h"
#include "app/lists/lists_pages.h"

namespace korvane {

std::unique_ptr<TListsPage> MakeMwiPage(TfrmLists& form) {
    return std::make_unique<TEmptyListsPage>(form, "TabSheetMWI", 46101, 0);
}

}  // namespace korvane
