#include "app/lists/lists_page.h"

#include <QWidget>

namespace korvane {

TListsPage::TListsPage(TfrmLists& form, const char* sheetName)
    : form_(form), sheet_(new QWidget()) {
    sheet_->setObjectName(sheetName);
}

// A sheet the window has taken goes with its page control; one it never took goes here.
TListsPage::~TListsPage() {
    if (sheet_->parent() == nullptr) {
        delete sheet_;
    }
}

}  // namespace korvane
