// The lists window's page of the answering machine's profiles and its switch (TabSheetVoiceBox).
#include "app/lists/empty_page.h"
#include "app/lists/lists_pages.h"

namespace korvane {

std::unique_ptr<TListsPage> MakeVoiceBoxPage(TfrmLists& form) {
    return std::make_unique<TEmptyListsPage>(form, "TabSheetVoiceBox", 46046, 0);
}

}  // namespace korvane
