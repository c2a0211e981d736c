// The lists window's page of call forwarding in the network: its entries and the query of the
// network (TabSheetAws).
#include "app/lists/empty_page.h"
#include "app/lists/lists_pages.h"

namespace korvane {

std::unique_ptr<TListsPage> MakeAwsPage(TfrmLists& form) {
    return std::make_unique<TEmptyListsPage>(form, "TabSheetAws", 46061, 50);
}

}  // namespace korvane
