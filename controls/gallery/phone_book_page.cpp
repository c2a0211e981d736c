/*
 * Builds a page with a searchable phone book of generated entries. The page owns the table and
 * registers it with the database under a name; the list is given that name, not the table itself.
 * Cell texts are made on request from the record the list hands over. Typing in the filter field
 * passes the text to the list, reloads it and then renews the count, in that order, since the
 * count is read from the list.
 */
#include "controls/gallery/phone_book_page.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "controls/listviews/jdb_dfs_list_view.h"
#include "controls/qt_text.h"
#include "foundation/records/jdatabase.h"
#include "foundation/records/phone_book_records.h"
#include "foundation/records/sample_records.h"

namespace korvane::gallery {
namespace {

constexpr const char* kTableName = "GalleryPhoneBook";

// Key 0 means no speed dial and gives an empty cell. Otherwise the stored key is one above the
// function key shown: key 5 with shift 1 gives "Shift+F4". A shift value of 3 or more is shown
// without a prefix.
QString speedDialText(const TJTelefonbuchData& entry) {
    if (entry.SpeedDialKey() == 0) {
        return {};
    }
    static const char* const kBanks[] = {"", "Shift+", "Alt+"};
    const int bank = entry.SpeedDialShift() < 3 ? entry.SpeedDialShift() : 0;
    return QString::fromLatin1(kBanks[bank]) + "F" + QString::number(entry.SpeedDialKey() - 1);
}

}  // namespace

PhoneBookPage::PhoneBookPage(int entries, QWidget* parent)
    : QWidget(parent), book_(std::make_unique<TJTelefonbuchTable>()), list_(nullptr) {
    book_->SetTableName(kTableName);
    // Started from a constant rather than the clock, so nothing here makes the entries differ
    // between runs.
    SampleRandom random(2662);
    {
        TJUpdateBracket bracket(*book_);
        for (int i = 0; i < entries; ++i) {
            // An append that yields no record is passed over, so the table can hold fewer than the
            // number asked for; the count label therefore asks the table.
            if (TJRecord* record = book_->Append()) {
                samples::PlausiblePhoneBookRecord(*record, random);
            }
        }
    }
    JDatabase().RegisterTable(book_.get());

    auto* layout = new QVBoxLayout(this);
    auto* filter = new QLineEdit(this);
    filter->setObjectName("phonebook_filter");
    filter->setPlaceholderText("Suchen");
    auto* count = new QLabel(this);
    count->setObjectName("phonebook_count");
    list_ = new TJDbDFSListView(this);
    list_->setObjectName("JDBLVTelefonbuch");
    list_->AddColumn("Name", 260);
    list_->AddColumn("Nummer", 180);
    list_->AddColumn("Kategorie", 140);
    list_->AddColumn("Kurzwahl", 90);
    list_->SetExtendedStyles(lvxFullRowSelect | lvxInfoTip | lvxHeaderDragDrop);
    list_->SetShowSortArrows(true);
    list_->OnVMJDbGetItemText = [](TJDbDFSListView&, int, int subItem, TJRecord& record,
                                   QString& text) {
        // The cast is unchecked: it holds because the list shows this page's table, whose records
        // are phone book entries.
        const auto& entry = static_cast<const TJTelefonbuchData&>(record);
        switch (subItem) {
            case 0:
                text = toQString(entry.Name());
                break;
            case 1:
                text = toQString(entry.Number());
                break;
            case 2:
                text = toQString(entry.Category());
                break;
            case 3:
                text = speedDialText(entry);
                break;
            default:
                break;
        }
    };
    list_->OnDBColumnClick = [](QWidget&, TJSortOrder&, std::string& columns, bool& doSort) {
        // The column text is one digit, the index in the order of the AddColumn calls. An empty
        // text, "4" or "01" is not sorted.
        doSort = columns.size() == 1 && columns[0] >= '0' && columns[0] <= '3';
    };
    list_->SetJTableName(kTableName);
    auto showCount = [this, count] {
        count->setText(QString("%1 von %2 Einträgen")
                           .arg(list_->ItemCount())
                           .arg(static_cast<qulonglong>(book_->RecordCount())));
    };
    connect(filter, &QLineEdit::textChanged, this, [this, showCount](const QString& text) {
        list_->SetFilterText(fromQString(text));
        list_->Reload();
        showCount();
    });
    // Sorted before the selection below, which goes by row: row 2 is meant in the sorted order.
    list_->SortByHeader("0", kSortAscending);
    // A chosen entry, as a user leaves the list.
    list_->SetItemSelected(2, true);
    list_->SetFocusedItem(2);
    showCount();
    layout->addWidget(filter);
    layout->addWidget(list_, 1);
    layout->addWidget(count);
}

PhoneBookPage::~PhoneBookPage() {
    // Runs before the members are destroyed, so the database gives up its pointer while the table
    // still exists.
    JDatabase().UnregisterTable(book_.get());
}

}  // namespace korvane::gallery
