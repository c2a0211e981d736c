// The planned calls of the call planner: the list's cells (due text, project, name and
// number), the counts and the selected call's details, the record buttons, re-planning and
// completing, dialling, the linked file, and the phone-book entries dropped on the list.
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QMessageBox>
#include <QPalette>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "app/count_texts.h"
#include "app/document_open.h"
#include "app/help_wiring.h"
#include "app/lists/list_glyphs.h"
#include "app/lists/phone_book_panel.h"
#include "app/planner/frm_call_planner.h"
#include "app/planner/frm_call_planner_maske.h"
#include "app/planner/planner_due_text.h"
#include "app/web_links.h"
#include "controls/qt_text.h"
#include "daemon/lookup/db_file_telephony.h"
#include "foundation/records/call_planner_records.h"

namespace korvane {
namespace {

// Column 1, the project, has no constant: it is the default case of the text callback in
// bindPlannedCalls.
constexpr int kColumnSchedule = 0;
// Both the starting width and the least width that fitScheduleColumn will ask for.
constexpr int kScheduleWidth = 90;
// Captions stand right of the edge by the call's due state, in small images.
constexpr int kIndentDone = 2;
constexpr int kIndentNow = 0;
constexpr int kIndentLater = 1;
constexpr int kColumnNameAndNumber = 2;
// The phone book's pop-up item that hands entries to the planner ("Zu Anrufliste
// hinzufügen ...").
constexpr std::uint32_t kAddToCallPlannerItem = 46125;
// A TDateTime counts in days, so minutes are divided by this before they are added: 15 minutes are
// 15 / 1440, about 0.0104.
constexpr double kMinutesPerDay = 1440.0;

// Stored comments end their lines with CR LF; the memo wants LF alone.
QString commentForDisplay(const std::string& comment) {
    QString text = toQString(comment);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

}  // namespace

// Sets up the list, its callbacks, the change listener, the buttons and the drop handling. It is
// meant to run once per window: a second run would add the three columns again and connect the
// buttons twice.
void TfrmCallPlanner::bindPlannedCalls() {
    callImages_ = MakeCallPlanImages();
    TJDbDFSListView& list = *JLVCallPlanner;
    list.SetJTableName("KVCallPlanner");
    list.SetRowSelect(true);
    list.SetExtendedStyles(list.ExtendedStyles() | lvxFullRowSelect | lvxInfoTip);
    // The list gets a bare pointer, so the images are kept in a member and must live as long as
    // the list draws with them.
    list.SetSmallImages(callImages_.get());
    // Wide enough for the texts at the window's first size; the last column takes the rest.
    list.AddColumn(QString(), kScheduleWidth);
    // Remembers the width the code has set, so that fitScheduleColumn can tell it from a width the
    // user has dragged.
    fittedScheduleWidth_ = kScheduleWidth;
    list.AddColumn(QString(), 180);
    list.AddColumn(QString(), 260);
    list.header()->setStretchLastSection(true);
    // The editor takes over the planner's clock, so a call completed there is stamped by the same
    // Now as one completed in this window.
    list.EditFormClass = [this](QWidget* owner) -> std::unique_ptr<TJDbFrmEditRecord> {
        auto editor = std::make_unique<TfrmCallPlannerMaske>(owner, loop_, localize_);
        editor->Now = Now;
        return editor;
    };
    // The casts from TJRecord in these callbacks are unchecked. They hold because the list is
    // bound to the table "KVCallPlanner"; binding it to another table would break them.
    list.OnVMJDbGetItemText = [this](TJDbDFSListView&, int, int column, TJRecord& record,
                                     QString& text) {
        const auto& call = static_cast<const TJCallPlannerData&>(record);
        switch (column) {
            case kColumnSchedule:
                text = DueText(call);
                break;
            case kColumnNameAndNumber:
                text = toQString(nameAndNumber(call));
                break;
            default:
                text = toQString(call.Project());
        }
    };
    list.OnVMJDbGetItemImage = [this](TJDbDFSListView&, int, int column, TJRecord& record,
                                      int& image) {
        // Only the first column carries an image; for the others the value is left as it was
        // passed in.
        if (column == 0) {
            image = dueImage(static_cast<const TJCallPlannerData&>(record));
        }
    };
    list.OnVMJDbGetItemIndent = [this](TJDbDFSListView&, int, int, TJRecord& record, int& indent) {
        // The state is worked out afresh from Now() at each request, so the indent, the image and
        // the due text move on with time without any change to the record.
        const std::int32_t state = static_cast<const TJCallPlannerData&>(record).DueState(Now());
        indent = state == kDueDone ? kIndentDone : state == kDueNow ? kIndentNow : kIndentLater;
    };
    // Only the three columns the table sorts by.
    list.OnDBColumnClick = [](QWidget&, TJSortOrder&, std::string& columns, bool& doSort) {
        // The column arrives as text, not as a number, hence the comparison with strings.
        doSort = columns == "0" || columns == "1" || columns == "2";
    };
    // Changes the user makes through the list are saved by the same path as those of the plan
    // buttons.
    list.OnUserChange = [this](TJDbDFSListView&) { CallPlanChanged(); };
    connect(list.selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { UpdateCallPlanDetails(); });
    // A double click goes through the dial button, so it obeys the button's state: a completed
    // call, for which UpdateCallPlanDetails disables the button, is not dialled.
    connect(&list, &QAbstractItemView::doubleClicked, this, [this] {
        if (BtnCallPlannerDial->isEnabled()) {
            BtnCallPlannerDial->click();
        }
    });
    // Selection changes alone would miss edits to the table, so the listener refreshes the counts
    // and details as well. Its handler is set before it is given its table.
    listener_ = std::make_unique<TJDBListener>();
    listener_->OnDbChange = [this](TJDBListener&) { UpdateCallPlanDetails(); };
    listener_->SetJTableName("KVCallPlanner");

    for (QPushButton* button :
         {BtnCallPlannerRecordNew, BtnCallPlannerRecordEdit, BtnCallPlannerRecordDelete}) {
        connect(button, &QPushButton::clicked, this,
                [this, button] { recordButtonClicked(button); });
    }
    connect(BtnCallPlannerExportCompletedToHTML, &QPushButton::clicked, this,
            [this] { ExportCompletedCalls(); });
    // The handler tells the buttons apart by comparing the pointer passed on, so each lambda
    // captures its own copy of the loop variable.
    for (QObject* planner : std::initializer_list<QObject*>{
             BtnCallPlannePlan5Min, BtnCallPlannePlan15Min, BtnCallPlannePlan1Hr}) {
        connect(static_cast<QPushButton*>(planner), &QPushButton::clicked, this,
                [this, planner] { planButtonClicked(planner); });
    }
    // A click of the user only: the details set the box without re-planning anything.
    connect(CBCallPlannerCallCompleted, &QCheckBox::clicked, this,
            [this] { planButtonClicked(CBCallPlannerCallCompleted); });
    connect(BtnCallPlannerDial, &QPushButton::clicked, this, [this] { dialSelected(); });
    connect(CBCallPlannerOpenLinkedFile, &QPushButton::clicked, this, [this] { openLinkedFile(); });
    // Phone-book entries dragged here are planned.
    list.setAcceptDrops(true);
    list.viewport()->setAcceptDrops(true);
    // Qt delivers an item view's drag events to the viewport, so the filter sits there and not on
    // the list. The filter installed last runs first, which lets acceptsDrop see a drag before the
    // view does.
    list.viewport()->installEventFilter(this);
}

// The values fill TDueTextWords by position: done, now, minutes, hours, then the word for several
// days and last the one for a single day. Changing the order of either side alone would swap words
// silently.
TDueTextWords TfrmCallPlanner::dueWords() const {
    return {text(48031),           text(48032), text(48033), text(48034), text(kDueDaysWord.Other),
            text(kDueDaysWord.One)};
}

QString TfrmCallPlanner::DueText(const TJCallPlannerData& call) const {
    return PlannerDueText(call, Now(), dueWords());
}

// Widens or narrows the first column to fit the words of the current language, measured with the
// image and each state's own indent.
void TfrmCallPlanner::fitScheduleColumn() {
    TJDbDFSListView& list = *JLVCallPlanner;
    const TDueTextWords words = dueWords();
    // The longest of each state's texts: 59min, 23h, and a call more than a year ahead.
    const int wanted = std::max({kScheduleWidth, list.header()->sectionSizeHint(kColumnSchedule),
                                 list.CellWidthFor(words.Done, true, kIndentDone),
                                 list.CellWidthFor(words.Now, true, kIndentNow),
                                 list.CellWidthFor("59" + words.Minutes, true, kIndentLater),
                                 list.CellWidthFor("23" + words.Hours, true, kIndentLater),
                                 list.CellWidthFor("999" + words.Days, true, kIndentLater)});
    // Applies only while the column still has the width the code set last. If that was 90 and the
    // user has dragged the column to 120, the two differ and the user's width stays.
    if (list.ColumnWidth(kColumnSchedule) == fittedScheduleWidth_) {
        list.SetColumnWidth(kColumnSchedule, wanted);
        fittedScheduleWidth_ = wanted;
    }
}

// Serves both the list's third column and the name label of the details, so the two read the same.
// An empty name leaves the text starting with the comma.
std::string TfrmCallPlanner::nameAndNumber(const TJCallPlannerData& call) const {
    return std::string(call.Entry().Name()) + ", " +
           daemon_.Telephony().DescribeNumber(call.Entry().Number(), 0);
}

// Splits the states the same way as the indent callback: done, due now, and one image for all that
// is later.
int TfrmCallPlanner::dueImage(const TJCallPlannerData& call) const {
    const std::int32_t state = call.DueState(Now());
    return state == kDueDone  ? kCallPlanImageDone
           : state == kDueNow ? kCallPlanImageDue
                              : kCallPlanImageLater;
}

// The result may be null, and each caller here tests for that first. The unchecked cast relies on
// the list showing planner records only.
TJCallPlannerData* TfrmCallPlanner::SelectedCall() const {
    return static_cast<TJCallPlannerData*>(JLVCallPlanner->FirstSelectedRecord());
}

// Rebuilds the count line from the whole table and then the details from the selection. It runs
// for both selection and table changes, so it must not itself change a record.
void TfrmCallPlanner::UpdateCallPlanDetails() {
    std::array<int, 5> counts{};
    if (TJTable* table = JLVCallPlanner->Table()) {
        // One moment is taken for the whole loop, so that no two records are judged against
        // different times.
        const TDateTime now = Now();
        for (std::size_t i = 0; i < table->RecordCount(); ++i) {
            const TJRecord& record = table->GetRecord(i);
            // Deleted records and those failing the test for the new and modified flags are not
            // counted. The editor uses the same test when it collects project titles.
            if (!record.HasFlag(kRecordNew | kRecordModified) || record.HasFlag(kRecordDeleted)) {
                continue;
            }
            const std::int32_t state = static_cast<const TJCallPlannerData&>(record).DueState(now);
            // The clamp comes before the cast to an unsigned index, so a negative state lands in
            // slot 0 and one above 4 in slot 4; without it at() would throw.
            ++counts.at(static_cast<std::size_t>(std::clamp(state, 0, 4)));
        }
    }
    const int urgent = counts[kDueNow];
    // Completed calls are left out, and urgent ones are part of the total. With 2 due now, 1
    // within the hour and 3 done, the total is 3 and the urgent count 2.
    const int total = urgent + counts[kDueWithinHour] + counts[kDueWithinDay] + counts[kDueLater];
    LabCallPlannerInfo->setText(
        text2(kPlannedCallsText.For(total), QString::number(total), QString::number(urgent)));
    QFont font = LabCallPlannerInfo->font();
    // Bold and red are set or taken back on each run; the label would otherwise stay highlighted
    // after the last urgent call is gone.
    font.setBold(urgent >= 1);
    LabCallPlannerInfo->setFont(font);
    QPalette palette = LabCallPlannerInfo->palette();
    palette.setColor(QPalette::WindowText,
                     urgent >= 1 ? QColor(255, 0, 0) : this->palette().color(QPalette::WindowText));
    LabCallPlannerInfo->setPalette(palette);

    const TJCallPlannerData* call = SelectedCall();
    // True only for a selected call that is not completed. It also guards the pointer in the last
    // line, where the linked file is read only if this holds.
    const bool open = call != nullptr && call->Done() == 0;
    if (call != nullptr) {
        MemoCallPlannerCurrentComment->setPlainText(commentForDisplay(call->Comment()));
        LabCallPlannerCurrentName->setText(toQString(nameAndNumber(*call)));
        const QString linked = toQString(call->LinkedFile());
        CBCallPlannerOpenLinkedFile->setToolTip(linked.isEmpty() ? text(48019) : linked);
        // The button shows the bare file name, while the tool tip carries the full stored path.
        CBCallPlannerOpenLinkedFile->setText(QFileInfo(linked).fileName());
        CBCallPlannerCallCompleted->setChecked(call->Done() != 0);
    } else {
        MemoCallPlannerCurrentComment->clear();
        LabCallPlannerCurrentName->setText(QStringLiteral("---"));
        CBCallPlannerCallCompleted->setChecked(false);
        CBCallPlannerOpenLinkedFile->setText(QString());
        CBCallPlannerOpenLinkedFile->setToolTip(text(48019));
    }
    // For a completed call the check box is disabled along with the rest, so the mark can be taken
    // back in the editor but not here.
    for (QWidget* control : std::initializer_list<QWidget*>{
             BtnCallPlannerDial, CBCallPlannerCallCompleted, BtnCallPlannePlan5Min,
             BtnCallPlannePlan15Min, BtnCallPlannePlan1Hr, LabCallPlannerChangeSchedule}) {
        control->setEnabled(open);
    }
    CBCallPlannerOpenLinkedFile->setEnabled(open && !call->LinkedFile().empty());
}

// The last branch deletes without testing for the delete button, so any further button connected
// to this handler needs a branch of its own before it.
void TfrmCallPlanner::recordButtonClicked(QPushButton* button) {
    if (button == BtnCallPlannerRecordNew) {
        showNewCallInfo();
    } else if (button == BtnCallPlannerRecordEdit) {
        JLVCallPlanner->EditSelected();
    } else {
        JLVCallPlanner->DeleteSelected();
    }
}

// New calls are planned from the phone book: the message says how, and OK opens it.
void TfrmCallPlanner::showNewCallInfo() {
    // The message names the phone book's menu item as the menu shows it.
    QMessageBox box(QMessageBox::Information, windowTitle(),
                    text1(48039, ShownCaption(text(kAddToCallPlannerItem))),
                    QMessageBox::Ok | QMessageBox::Cancel | QMessageBox::Help, this);
    box.setObjectName("MsgNewCall");
    // Cancel, or closing the box, matches neither branch below and does nothing.
    const int answer = runModal([&] { return box.exec(); });
    if (answer == QMessageBox::Help) {
        ShowHelpContext(45);
    } else if (answer == QMessageBox::Ok && showListsPage_) {
        showListsPage_(ListsPage::Adr);
    }
}

// Changes the selected record in place, posts it to the table and then has the plan saved. The
// sender decides the change: the check box sets the completed mark, the other buttons move the due
// time.
void TfrmCallPlanner::planButtonClicked(QObject* sender) {
    TJCallPlannerData* call = SelectedCall();
    TJTable* table = JLVCallPlanner->Table();
    if (call == nullptr || table == nullptr) {
        return;
    }
    if (sender == CBCallPlannerCallCompleted) {
        const bool checked = CBCallPlannerCallCompleted->isChecked();
        // When the box already agrees with the record there is nothing to do, and the due time is
        // not overwritten.
        if (checked == (call->Done() != 0)) {
            return;
        }
        call->SetDone(checked ? 1 : 0);
        // The due time doubles as the moment of completion, so it moves together with the mark.
        call->SetDueTime(Now());
    } else {
        // Any sender other than the first two counts as the one-hour button.
        const int minutes = sender == BtnCallPlannePlan5Min    ? 5
                            : sender == BtnCallPlannePlan15Min ? 15
                                                               : 60;
        // Counted from now, not from the old due time: a call due at 9:00 and put off by 5 minutes
        // at 10:00 becomes due at 10:05.
        call->SetDueTime(Now() + minutes / kMinutesPerDay);
    }
    table->PostRecord(call);
    CallPlanChanged();
}

void TfrmCallPlanner::dialSelected() {
    const TJCallPlannerData* call = SelectedCall();
    if (call == nullptr || !JLVCallPlanner->FindTable()) {
        return;
    }
    // On the line the telephone window shows, as its own dial button dials.
    std::uint32_t line = ActiveLineEntry ? ActiveLineEntry() : 0;
    // Without an ActiveLineEntry callback the line passed is 0.
    daemon_.Engine().DialEntry(call->Entry(), line);
}

void TfrmCallPlanner::openLinkedFile() {
    const TJCallPlannerData* call = SelectedCall();
    if (call == nullptr || call->LinkedFile().empty()) {
        return;
    }
    // The stored name is the user's text; the file system names the file in UTF-8.
    const QPointer<TfrmCallPlanner> window = this;
    OpenDocumentFile(
        QFile::encodeName(toQString(call->LinkedFile())).toStdString(), localize_.GetResModule(),
        [window](const QString& message) {
            // The pointer turns null once the window is destroyed, so a message arriving after
            // that is dropped.
            if (window != nullptr) {
                window->runModal(
                    [&] { return QMessageBox::warning(window, window->windowTitle(), message); });
            }
        });
}

// Uses the list's own editor factory, so a record opened through here gets the same editor and
// clock as one opened from the list.
bool TfrmCallPlanner::RunEditor(TJTable& table, std::int32_t recordId, bool newRecord) {
    return runModal([&] {
        return RunRecordEditor(JLVCallPlanner->EditFormClass, this, table, recordId, newRecord,
                               nullptr);
    });
}

// Only saves; the counts and details are refreshed by the listener, not from here.
void TfrmCallPlanner::CallPlanChanged() {
    daemon_.SaveCallPlanner();
}

// The list takes a drag only from a phone-book list; the entries dropped are planned.
bool TfrmCallPlanner::acceptsDrop(QEvent* event) {
    // True means the event is used up, also for a drag that is refused, so the view's own drag
    // handling does not run for these events.
    switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both cases.
            auto* drag = static_cast<QDragMoveEvent*>(event);
            if (PhoneBookDragSource(drag->mimeData(), drag->source()) != nullptr && OnPlanEntries) {
                drag->setDropAction(Qt::CopyAction);
                drag->accept();
            } else {
                drag->ignore();
            }
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            TJDbDFSListView* source = PhoneBookDragSource(drop->mimeData(), drop->source());
            if (source == nullptr || !OnPlanEntries) {
                drop->ignore();
                return true;
            }
            drop->setDropAction(Qt::CopyAction);
            drop->accept();
            // After the drop has ended: planning opens the editor, a loop of its own.
            QTimer::singleShot(0, this, [this, from = QPointer<TJDbDFSListView>(source)] {
                // Both are tested again because the source list may be gone, or the callback
                // cleared, by the time the timer fires. With this window as the timer's context,
                // nothing runs if the window itself is destroyed first.
                if (from && OnPlanEntries) {
                    OnPlanEntries(*from);
                }
            });
            return true;
        }
        default:
            return false;
    }
}

bool TfrmCallPlanner::eventFilter(QObject* watched, QEvent* event) {
    if (watched == JLVCallPlanner->viewport() && acceptsDrop(event)) {
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

}  // namespace korvane
