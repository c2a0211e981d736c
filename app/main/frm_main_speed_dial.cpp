// The 30 speed-dial keys of the telephone window and their menu items: each stands for
// the phone-book entry assigned to it, and dials it, with the entry's own number for this
// one call when the entry asks for one.
#include <QAction>

#include "app/main/frm_main.h"
#include "controls/qt_text.h"
#include "controls/xp_push_button.h"
#include "daemon/lookup/db_file_telephony.h"

namespace korvane {
namespace {

// The index of a speed-dial key: key 1..10 in bank 0 (plain), 1 (Shift) or 2 (Alt) gives
// 0..29; anything else, as a damaged or foreign phone book may hold, gives -1.
int speedDialIndex(int key, int bank) {
    if (key < 1 || key > 10 || bank < 0 || bank > 2) {
        return -1;
    }
    return (key - 1) + 10 * bank;
}

// Puts the own number back when the scope ends, however the dial went (a refused request
// or an exception included); the calling number was taken into the call at dialling.
class ScopedOwnMsn {
  public:
    ScopedOwnMsn(TDbFileTelephony& lookup, std::string msn)
        : lookup_(lookup), previous_(lookup.OwnMsn()) {
        lookup_.SetOwnMsn(std::move(msn));
    }
    ~ScopedOwnMsn() { lookup_.SetOwnMsn(previous_); }
    ScopedOwnMsn(const ScopedOwnMsn&) = delete;
    ScopedOwnMsn& operator=(const ScopedOwnMsn&) = delete;

  private:
    TDbFileTelephony& lookup_;
    std::string previous_;
};

}  // namespace

std::int32_t TfrmMain::SpeedDialEntryId(int index) const {
    if (index < 0 || index >= kSpeedDialKeys) {
        return kNoEntryId;
    }
    return speedDialRows_.at(static_cast<std::size_t>(index)).RecordId;
}

void TfrmMain::UpdateSpeedDialKeys() {
    for (int k = 0; k < kSpeedDialKeys; ++k) {
        speedDialItems_.at(k)->setEnabled(false);
        speedDialItems_.at(k)->setText(QString());
        speedDialRows_.at(k).RecordId = kNoEntryId;
    }
    TJTelefonbuchTable& book = daemon_.Telephony().PhoneBook();
    book.Select(kRecordNew | kRecordModified, kRecordDeleted, false);
    book.Sort("0", 1);
    for (const TJRecord* record : book.ResultSet()) {
        const auto& entry = static_cast<const TJTelefonbuchData&>(*record);
        const int index = speedDialIndex(entry.SpeedDialKey(), entry.SpeedDialShift());
        if (index < 0 || speedDialRows_.at(index).RecordId != kNoEntryId) {
            continue;  // no key, or the key is taken: the first entry in sort order wins
        }
        QAction* item = speedDialItems_.at(index);
        item->setText(toQString(std::string(entry.Name().empty() ? entry.Number() : entry.Name())));
        speedDialRows_.at(index).RecordId = entry.Id();
        item->setEnabled(true);
    }
    for (int k = 0; k < kSpeedDialKeys; ++k) {
        QPushButton* button = speedDialButtons_.at(k);
        const QString name = speedDialItems_.at(k)->text();
        button->setEnabled(speedDialItems_.at(k)->isEnabled());
        // A name longer than the key is drawn smaller; one too long even for the smallest
        // size ends in an ellipsis, and the whole name is the hint.
        auto* key = dynamic_cast<TXPPushButton*>(button);
        button->setText(key != nullptr ? key->ShowableCaption(name) : name);
        button->setToolTip(button->text() == name ? QString() : name);
    }
}

void TfrmMain::miKurzwahlItemClick(int index) {
    const std::int32_t id = SpeedDialEntryId(index);
    if (id == kNoEntryId) {
        return;
    }
    TDbFileTelephony& lookup = daemon_.Telephony();
    const auto* entry = static_cast<const TJTelefonbuchData*>(lookup.PhoneBook().FindById(id));
    if (entry == nullptr) {
        return;
    }
    const std::string number(entry->Number());
    std::uint32_t line = GetActiveLineEntry();
    if (entry->UseOwnMsn()) {
        const ScopedOwnMsn ownMsn(lookup, std::string(entry->OwnMsn()));
        daemon_.Engine().Dial(line, number);
    } else {
        daemon_.Engine().Dial(line, number);
    }
    UpdateDisplay(GetActiveLineEntry());
}

void TfrmMain::miKurzwahlClick(int buttonTag) {
    if (buttonTag >= 0 && buttonTag < kSpeedDialKeys) {
        miKurzwahlItemClick(buttonTag);
    }
}

}  // namespace korvane
