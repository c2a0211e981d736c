// The lists window's page of the call-deflection rules (TabSheetCD).
#include "app/lists/empty_page.h"
#include "app/lists/lists_pages.h"

namespace korvane {

std::unique_ptr<TListsPage> MakeCallDeflectionPage(TfrmLists& form) {
    return std::make_unique<TEmptyListsPage>(form, "TabSheetCD", 46090, 100);
}

}  // namespace korvane
