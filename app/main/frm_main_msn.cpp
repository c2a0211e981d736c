// The own-number (MSN) and CLIR choice of the telephone window: the popup of BtnMSNExtended
// lists the first ten own numbers twice, once sent and once withheld (CLIR), with "no own
// number" and an own number that is not in the list; the choice becomes the daemon's
// own-number and CLIR settings.
#include <QAction>
#include <QFontMetrics>
#include <QMenu>

#include "app/main/frm_main.h"
#include "controls/qt_text.h"
#include "controls/xp_push_button.h"
#include "daemon/lookup/db_file_telephony.h"

namespace korvane {
namespace {

constexpr int kMsnEntries = 10;
constexpr int kNoMsnItem = 2;
constexpr int kOtherItem = 3;
constexpr int kFirstMsnItem = 4;
constexpr int kClirOffset = 14;

std::string format(const std::string& text, bool clir) {
    return clir ? text + " (CLIR)" : text;
}

}  // namespace

std::string FormatMsnCaption(const std::string& number, const std::string& name, bool clir,
                             bool asButton, bool english) {
    if (name.empty()) {
        return format(number.empty() ? (english ? "<Empty>" : "<Keine>") : number, clir);
    }
    if (asButton) {
        return format(name, clir);
    }
    return clir ? number + " (" + name + ", CLIR)" : number + " (" + name + ")";
}

void TfrmMain::BuildMsnMenu() {
    const bool english = localize_.GetLanguage() == "English";
    for (int half = 0; half < 2; ++half) {
        for (int k = kNoMsnItem; k < kClirOffset; ++k) {
            QAction* item = msnItems_.at(kClirOffset * half + k);
            item->setVisible(false);
            item->setText(QString());
            item->setChecked(false);
        }
    }
    TDbFileTelephony& lookup = daemon_.Telephony();
    const std::string own = lookup.OwnMsn();
    const bool clir = lookup.Clir();
    auto item = [&](int index, bool withClir) {
        return msnItems_.at(index + (withClir ? kClirOffset : 0));
    };
    auto fill = [&](int index, const std::string& number, const std::string& name,
                    std::int32_t id) {
        for (bool withClir : {false, true}) {
            QAction* a = item(index, withClir);
            a->setText(toQString(FormatMsnCaption(number, name, withClir, false, english)));
            a->setVisible(true);
            a->setData(id);
        }
    };
    TJMSNTable& table = lookup.MsnTable();
    table.Select(kRecordNew | kRecordModified, kRecordDeleted, false);
    table.Sort("0", 1);
    bool found = false;
    int k = 0;
    for (const TJRecord* record : table.ResultSet()) {
        if (k == kMsnEntries) {
            break;
        }
        const auto& entry = static_cast<const TJMSNData&>(*record);
        fill(kFirstMsnItem + k, entry.Msn(), entry.Name(), entry.Id());
        if (!own.empty() && entry.Msn() == own) {
            found = true;
            item(kFirstMsnItem + k, clir)->setChecked(true);
        }
        ++k;
    }
    fill(kNoMsnItem, {}, {}, 0);
    if (own.empty()) {
        item(kNoMsnItem, clir)->setChecked(true);
    } else if (!found) {
        // An own number that is not in the list is shown, and checked, as the other number.
        fill(kOtherItem, own, {}, kNoEntryId);
        item(kOtherItem, clir)->setChecked(true);
    }
}

void TfrmMain::SelectMsn(std::int32_t id, bool noMsn, bool clir) {
    TDbFileTelephony& lookup = daemon_.Telephony();
    lookup.SetClir(clir);
    if (noMsn) {
        lookup.SetOwnMsn({});
    } else if (id != kNoEntryId) {
        if (const auto* entry = static_cast<const TJMSNData*>(lookup.MsnTable().FindById(id))) {
            lookup.SetOwnMsn(entry->Msn());
        }
    }
    daemon_.StoreSettings();  // the choice is the daemon's own-number and CLIR setting
    // Every controller listens with the new own number as its calling number.
    daemon_.Engine().ApplyOwnMsn();
    UpdateDisplay(GetActiveLineEntry());
}

void TfrmMain::UpdateMsnButton() {
    const TDbFileTelephony& lookup = daemon_.Telephony();
    const std::string own = lookup.OwnMsn();
    std::string name;
    lookup.FindMsnNameByText(own, name);
    const QString caption = toQString(
        FormatMsnCaption(own, name, lookup.Clir(), true, localize_.GetLanguage() == "English"));
    // A caption longer than the button ends in an ellipsis; the whole caption is the hint.
    BtnMSNExtended->setText(BtnMSNExtended->fontMetrics().elidedText(
        caption, Qt::ElideRight,
        static_cast<TXPPushButton*>(BtnMSNExtended)->CaptionRoom().width()));
    BtnMSNExtended->setToolTip(BtnMSNExtended->text() == caption ? Text(44144) : caption);
}

}  // namespace korvane
