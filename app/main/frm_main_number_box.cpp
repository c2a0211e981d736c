// The number box of the telephone window: the daemon's recent calls ("KVTelDbRecentCalls")
// listed by their numbers, newest first. The daemon adds every number it dials to that
// table and keeps it with its settings, so the list survives a restart; the box follows
// every change of the table and reloads when the CAPI engine starts.
#include <QComboBox>
#include <QFocusEvent>
#include <QLineEdit>

#include "app/main/frm_main.h"
#include "controls/qt_text.h"
#include "foundation/records/number_records.h"

namespace korvane {
namespace {

// The table keeps its records in the order they were added: the newest has the highest id.
constexpr const char* kNewestFirst = "-1";

}  // namespace

void TfrmMain::buildNumberBox(QWidget* client) {
    JCBNr = new TJDBComboBox(client);
    JCBNr->setObjectName("JCBNr");
    JCBNr->setEditable(true);
    JCBNr->setInsertPolicy(QComboBox::NoInsert);
    JCBNr->lineEdit()->setValidator(nullptr);
    JCBNr->installEventFilter(this);
    JCBNr->lineEdit()->installEventFilter(this);
    // Each entry shows its number.
    JCBNr->OnShowEntry = [](TJDBComboBox& box, int index, TJRecord& record) {
        if (const auto* entry = dynamic_cast<const TJNumberData*>(&record)) {
            box.setItemText(index, toQString(entry->Number()));
        }
    };
    JCBNr->SetJTableName("KVTelDbRecentCalls");
    JCBNr->SortByColumns(kNewestFirst, kSortDescending);
    // What the user types or picks is the user's number.
    connect(JCBNr->lineEdit(), &QLineEdit::textEdited, this, [this] { numberFromCall_ = false; });
    connect(JCBNr, &QComboBox::activated, this, [this] { numberFromCall_ = false; });
}

void TfrmMain::numberBoxEvent(QEvent* event) {
    // A click into the box selects a call's number whole once the click is done (the line
    // edit places the cursor on the press); Tab already selects the whole text.
    if (event->type() == QEvent::FocusIn) {
        selectNumberOnRelease_ =
            numberFromCall_ && static_cast<QFocusEvent*>(event)->reason() == Qt::MouseFocusReason;
    } else if (event->type() == QEvent::MouseButtonRelease && selectNumberOnRelease_) {
        selectNumberOnRelease_ = false;
        JCBNr->lineEdit()->selectAll();
    } else if (event->type() == QEvent::FocusOut) {
        selectNumberOnRelease_ = false;
    }
}

}  // namespace korvane
