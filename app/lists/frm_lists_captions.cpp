// The caption block of the lists window's localizer (46000-46176): the main menu's items
// here, each page's captions by the page itself, and the window's title (the product name
// the daemon holds).
#include <QAction>
#include <QMenu>

#include "app/lists/frm_lists.h"
#include "controls/qt_text.h"

namespace korvane {
namespace {

constexpr std::uint32_t kMenuDatei = 46106;
constexpr std::uint32_t kMenuAnsicht = 46111;

}  // namespace

void TfrmLists::applyCaptions() {
    miDatei->setTitle(Text(kMenuDatei));
    miImportTel->setText(Text(46107));
    miExportTel->setText(Text(46108));
    miExportJournal->setText(Text(46109));
    miClose->setText(Text(46110));
    miAnsicht->setTitle(Text(kMenuAnsicht));
    miCallPlanner->setText(Text(46112));
    constexpr std::uint32_t kPageItems[kListsPageCount] = {46113, 46114, 46115, 46116,
                                                           46117, 46118, 46119};
    for (std::size_t i = 0; i < miShowPage.size(); ++i) {
        miShowPage[i]->setText(Text(kPageItems[i]));
    }
    miOutlookShow->setText(Text(46120));
    for (int i = 0; i < kListsPageCount; ++i) {
        TListsPage& page = *pages_[static_cast<std::size_t>(i)];
        page.ApplyCaptions();
        const int index = PageControlLists->indexOf(page.Sheet());
        PageControlLists->setTabText(index, page.Caption());
    }
    const std::string product = daemon_.Product().Product;
    setWindowTitle(product.empty() ? QStringLiteral("Korvane") : toQString(product));
}

}  // namespace korvane
