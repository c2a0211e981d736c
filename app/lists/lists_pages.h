// The pages of the lists window in their fixed order, and the factory of each: one file
// each (page_*.cpp), so that a page is built, or replaced by a fuller one, without touching
// the window.
#pragma once

#include <array>
#include <memory>

#include "app/lists/lists_page.h"

namespace korvane {

enum class ListsPage : int {
    Adr = 0,       // TabSheetAdr: the phone book
    Outlook = 1,   // TabSheetOutlook: the contacts
    Journal = 2,   // TabSheetJournal: the call journal
    VoiceBox = 3,  // TabSheetVoiceBox: the answering machine's profiles
    Aws = 4,       // TabSheetAws: call forwarding in the network
    CD = 5,        // TabSheetCD: call deflection
    MWI = 6,       // TabSheetMWI: the voice mailboxes
};
inline constexpr int kListsPageCount = 7;
inline constexpr std::array<ListsPage, kListsPageCount> kListsPages = {
    ListsPage::Adr, ListsPage::Outlook, ListsPage::Journal, ListsPage::VoiceBox,
    ListsPage::Aws, ListsPage::CD,      ListsPage::MWI};

std::unique_ptr<TListsPage> MakePhoneBookPage(TfrmLists& form);
std::unique_ptr<TListsPage> MakeOutlookPage(TfrmLists& form);
std::unique_ptr<TListsPage> MakeJournalPage(TfrmLists& form);
std::unique_ptr<TListsPage> MakeVoiceBoxPage(TfrmLists& form);
std::unique_ptr<TListsPage> MakeAwsPage(TfrmLists& form);
std::unique_ptr<TListsPage> MakeCallDeflectionPage(TfrmLists& form);
std::unique_ptr<TListsPage> MakeMwiPage(TfrmLists& form);

}  // namespace korvane
