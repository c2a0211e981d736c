// Message waiting in the telephone window: the voice mailbox's messages that the network
// announced and the answering machine's new recordings, counted and shown by the mailbox
// button, the LED that blinks while there are any, and the count "recordings/mailbox".
#include <QPainter>

#include "app/main/frm_main.h"
#include "app/new_recordings.h"
#include "controls/led.h"
#include "foundation/records/call_log_records.h"

namespace korvane {
namespace {

constexpr std::uint32_t MSG_NEW_MESSAGES = 44175;
constexpr int kBlinkInterval = 1000;

// The mailbox glyph: an envelope, with a red mark while messages wait.
QIcon mailboxGlyph(bool full) {
    QPixmap image(20, 16);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x30, 0x30, 0x30), 1));
    p.setBrush(full ? QColor(0xFF, 0xF4, 0xC0) : QColor(0xF0, 0xF0, 0xF0));
    p.drawRect(1, 3, 17, 11);
    p.drawLine(1, 3, 9, 10);
    p.drawLine(18, 3, 10, 10);
    if (full) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xD0, 0x20, 0x20));
        p.drawEllipse(13, 0, 7, 7);
    }
    return QIcon(image);
}

int mailboxCount(TDaemonEngine& engine) {
    int count = 0;
    TClassifiedMWIJournal& journal = engine.MWIJournal();
    for (int i = 0; i < journal.Count(); ++i) {
        const TMWIJournalRecord& entry = journal.Get(i);
        if (entry.State != 0) {
            count += static_cast<int>(entry.MessageCount);
        }
    }
    return count;
}

}  // namespace

void TfrmMain::UpdateMwi(bool stopBlinking) {
    mailboxMessages_ = mailboxCount(daemon_.Engine());
    newRecordings_ = CountNewRecordings(daemon_.CallLog(), daemon_.MessageDir);
    const bool waiting = mailboxMessages_ + newRecordings_ > 0;
    BtnMWI->setToolTip(waiting ? Text(MSG_NEW_MESSAGES) : QString());
    BtnMWI->setIcon(mailboxGlyph(waiting));
    LabMessageIndication->setText(QString("%1/%2").arg(newRecordings_).arg(mailboxMessages_));
    LedMWI->SetInterval(waiting && !stopBlinking ? kBlinkInterval : 0);
    LedMWI->SetLedOn(false);
    BtnMWI->setVisible(MwiButtonAllowed());
    LedMWI->hide();
    LabMessageIndication->hide();
}

}  // namespace korvane
