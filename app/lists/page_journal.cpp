/*
 * Shows the calls of the journal and lets the user call back, take a number into the phone book,
 * play a recording or delete entries. The constructor builds the list first, then the pop-up that
 * hooks into it, and last a listener on the same table that brings an ended call into sight. The
 * list draws its content through callbacks: texts come from the lookups of CellContext(), pictures
 * from images_, and the current tab thins out the result set. Playing ends in callbacks that find
 * the call again by its id, and changes made by the page itself are reported to the form with
 * JournalChanged().
 */
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>

#include "app/help_wiring.h"
#include "app/lists/frm_lists.h"
#include "app/lists/journal_page.h"
#include "app/lists/list_glyphs.h"
#include "app/lists/message_files.h"
#include "app/lists/page_controls.h"
#include "app/web_links.h"
#include "controls/qt_text.h"
#include "controls/qt_translation.h"
#include "daemon/daemon_engine.h"
#include "daemon/lookup/db_file_telephony.h"
#include "foundation/records/phone_book_records.h"
#include "foundation/text.h"

namespace korvane {
namespace {

constexpr const char* kSettings = "Windows\\Journal";
constexpr std::uint32_t MSG_LOG_CDCOMMENT = 46166;
constexpr std::uint32_t MSG_MESSAGE_OUTSIDE = 46172;
constexpr std::uint32_t MSG_MESSAGE_NOT_PLAYED = 46173;
constexpr std::uint32_t MSG_MESSAGE_MISSING = 46174;
constexpr std::uint32_t MSG_NO_PLAYER = 46175;
constexpr std::uint32_t MSG_NO_AUDIO_PLAYER = 46179;
// The columns' German captions and design widths; the captions and typical texts may ask
// for more (fitColumns).
constexpr struct {
    const char* Caption;
    int Width;
} kColumns[kJournalColumnCount] = {{"Status", 50}, {"Datum", 120}, {"Teilnehmer", 150},
                                   {"MSN", 110},   {"Dauer", 50},  {"Gebühren", 60},
                                   {"Meldung", 80}};
// A recording's path as the journal keeps it, as the file system names it: UTF-8, or the
// Windows-1252 bytes of a name an older version wrote.
QString messagePathText(std::string_view path) {
    return isValidUtf8(path) ? QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size()))
                             : toQString(path);
}

// The message images stand beside the kind of call in the first column.
constexpr int kMessageImages = 3;  // none, heard, new

// One picture per kind of call and state of its recording, side by side.
std::unique_ptr<TImageList> combinedImages() {
    const std::unique_ptr<TImageList> states = MakeLogImages();
    const std::unique_ptr<TImageList> messages = MakeLogVoicemailImages();
    auto combined = std::make_unique<TImageList>();
    for (int state = 0; state < states->Count(); ++state) {
        // Starts at -1 for a call without a recording, whose right half stays transparent. Every
        // picture is thereby equally wide.
        for (int message = -1; message < kMessageImages - 1; ++message) {
            const QPixmap left = states->Image(state);
            QPixmap both(left.width() * 2, left.height());
            both.fill(Qt::transparent);
            QPainter p(&both);
            p.drawPixmap(0, 0, left);
            if (message >= 0) {
                p.drawPixmap(left.width(), 0, messages->Image(message));
            }
            // The painter lets go of the pixmap before it is handed to the image list.
            p.end();
            combined->Add(both);
        }
    }
    return combined;
}

}  // namespace

std::unique_ptr<TListsPage> MakeJournalPage(TfrmLists& form) {
    return std::make_unique<TJournalPage>(form);
}

// The images are made in the initializer list because buildControls() already hands their address
// to the list view. buildControls() has to run before buildPopup(), which hooks the menu into the
// list and connects to it.
TJournalPage::TJournalPage(TfrmLists& form)
    : TListsPage(form, "TabSheetJournal"), images_(combinedImages()) {
    buildControls();
    buildPopup();
    // PlayMessage() shows all its warnings through this member, and the message box runs inside
    // the form's RunModal().
    ShowWarning = [this](const QString& text) {
        form_.RunModal([&] { QMessageBox::warning(&form_, form_.windowTitle(), text); });
    };
    listener_ = std::make_unique<TJDBListener>();
    listener_->OnDbChange = [this](TJDBListener& sender) { callEnded(sender); };
    listener_->SetJTableName("KVDbCallLog");
}

TJournalPage::~TJournalPage() = default;

// The list is made before the search panel and the tab control because both take it. Only the tab
// control is put into the layout; the list reaches the sheet through it.
void TJournalPage::buildControls() {
    QWidget* sheet = Sheet();
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(4);
    auto* bar = new QHBoxLayout();
    layout->addLayout(bar);
    BtnJournalFilter = GlyphButton(sheet, "BtnJournalFilter", "BTN_FILTER");
    BtnLogDial = GlyphButton(sheet, "BtnLogDial", "BTN_DIAL1");
    BtnLogMakePhonebookEntry = GlyphButton(sheet, "BtnLogMakePhonebookEntry", "BTN_XFER");
    BtnLogClear = GlyphButton(sheet, "BtnLogClear", "BTN_TRASH_FULL");
    BtnJournalHelp = GlyphButton(sheet, "BtnJournalHelp", nullptr);
    bar->addWidget(BtnJournalFilter);
    bar->addWidget(BtnLogDial);
    bar->addWidget(BtnLogMakePhonebookEntry);
    bar->addSpacing(12);
    bar->addWidget(BtnLogClear);
    bar->addStretch(1);
    bar->addWidget(BtnJournalHelp);

    JLVLog = new TJDbDFSListView();
    JLVLog->setObjectName("JLVLog");
    JLVLog->SetJTableName("KVDbCallLog");
    JLVLog->SetRowSelect(true);
    JLVLog->SetExtendedStyles(JLVLog->ExtendedStyles() | lvxFullRowSelect | lvxInfoTip);
    // The list gets a plain pointer while images_ stays the owner, so the images must not be
    // replaced while the list uses them.
    JLVLog->SetSmallImages(images_.get());
    // Twice as wide as high, to hold the two pictures that combinedImages() puts side by side.
    JLVLog->setIconSize(QSize(32, 16));
    for (int column = 0; column < kJournalColumnCount; ++column) {
        JLVLog->AddColumn(QString::fromUtf8(kColumns[column].Caption), kColumns[column].Width);
        // Remembers the width the page itself has set, by which fitColumns() later tells whether
        // the user has changed it.
        fittedWidths_[static_cast<std::size_t>(column)] = kColumns[column].Width;
    }
    // The reasons and deflections take the rest of the width; a long one shows whole in its
    // tip.
    JLVLog->header()->setStretchLastSection(true);
    Search = new TListSearchPanel(sheet, "Journal", *JLVLog, *BtnJournalFilter);
    layout->addWidget(Search);
    TCJLVJournalContainer = new TListTabControl(sheet, "TCJLVJournalContainer", JLVLog);
    layout->addWidget(TCJLVJournalContainer, 1);

    JLVLog->OnVMJDbGetItemText = [this](TJDbDFSListView&, int, int column, TJRecord& record,
                                        QString& text) {
        // The context is built anew for each text, so a change of language takes effect the next
        // time a cell is asked for.
        text = JournalCellText(static_cast<TJISDNCallLogData&>(record), column, CellContext());
    };
    JLVLog->OnVMJDbGetItemImage = [this](TJDbDFSListView&, int, int column, TJRecord& record,
                                         int& image) {
        if (column != 0) {
            return;
        }
        const auto& call = static_cast<const TJISDNCallLogData&>(record);
        // The recording is looked for only when the call names one, which spares the lookup for
        // all other rows.
        const int message = JournalMessageImage(call, !call.Message.empty() && MessageExists(call));
        // The added 1 makes up for the -1 that stands for no message. State 4 without a recording
        // gives 4 * 3 - 1 + 1 = 12, and with message image 0 it gives 13.
        image = JournalStateImage(call) * kMessageImages + message + 1;
    };
    JLVLog->OnDBColumnClick = [](QWidget&, TJSortOrder&, std::string& columns, bool& doSort) {
        // Only the first six columns can be sorted, by the keys "0" to "5". The last one,
        // "Meldung", has the key "6" and leaves the order as it is.
        doSort = columns.size() == 1 && columns[0] >= '0' && columns[0] <= '5';
    };
    JLVLog->OnJDbUserFilterResultSet = [this](TJDbDFSListView&, const TJRecordClass&,
                                              std::vector<TJRecord*>& calls) {
        filterByTab(calls);
    };
    // Nothing is added or edited here; deleting goes through the pop-up and the Delete key.
    JLVLog->Popup().Show[0] = false;
    JLVLog->Popup().Show[1] = false;
    // Covers the changes the user makes in the list. MarkHeard() and ClearJournal() work on the
    // table directly and therefore tell the form themselves.
    JLVLog->OnUserChange = [this](TJDbDFSListView&) { form_.JournalChanged(); };
    TCJLVJournalContainer->OnChange = [this] { tabChanged(); };

    // Plays the first selected call; the index that was double-clicked is not passed on.
    QObject::connect(JLVLog, &QAbstractItemView::doubleClicked, JLVLog, [this] { PlayMessage(); });
    QObject::connect(BtnLogDial, &QPushButton::clicked, JLVLog, [this] { CallBack(); });
    QObject::connect(BtnLogMakePhonebookEntry, &QPushButton::clicked, JLVLog,
                     [this] { TakeIntoPhoneBook(); });
    QObject::connect(BtnLogClear, &QPushButton::clicked, JLVLog, [this] { ClearJournal(); });
    QObject::connect(BtnJournalHelp, &QPushButton::clicked, JLVLog,
                     [this] { ShowHelpContext(HelpContext()); });
}

void TJournalPage::buildPopup() {
    PopupMenuJournal = new QMenu(Sheet());
    PopupMenuJournal->setObjectName("PopupMenuJournal");
    auto item = [this](const char* name) { return NamedItem(PopupMenuJournal, name); };
    miLogCallBack = item("miLogCallBack");
    miInTelefonbuch = item("miInTelefonbuch");
    miLogPlayMessage = item("miLogPlayMessage");
    PopupMenuJournal->addSeparator();
    miSelectAll = item("miSelectAll");
    miLogDel = item("miLogDel");
    // Slot 2 is the list's own deleting, so miLogDel is not connected to anything here.
    JLVLog->Popup().Items[2] = miLogDel;
    JLVLog->HookPopupMenu(PopupMenuJournal);
    // The items are enabled for the selection at the moment the menu opens. Taking a number over
    // also needs a phone book page that is allowed and can be written.
    QObject::connect(PopupMenuJournal, &QMenu::aboutToShow, JLVLog, [this] {
        const auto* call = static_cast<const TJISDNCallLogData*>(JLVLog->FirstSelectedRecord());
        miLogCallBack->setEnabled(call != nullptr);
        miInTelefonbuch->setEnabled(call != nullptr && form_.PageAllowed(ListsPage::Adr) &&
                                    !form_.AdrbookReadOnly());
        // Asks only whether a recording is named, not whether its file is there. PlayMessage()
        // checks the file and tells the user what is wrong.
        miLogPlayMessage->setEnabled(call != nullptr && !call->Message.empty());
    });
    QObject::connect(miLogCallBack, &QAction::triggered, JLVLog, [this] { CallBack(); });
    QObject::connect(miInTelefonbuch, &QAction::triggered, JLVLog, [this] { TakeIntoPhoneBook(); });
    QObject::connect(miLogPlayMessage, &QAction::triggered, JLVLog, [this] { PlayMessage(); });
    QObject::connect(miSelectAll, &QAction::triggered, JLVLog, [this] { JLVLog->SelectAll(); });
}

QString TJournalPage::Caption() const {
    return form_.Text(46029);
}

// Puts all texts into the chosen language. The columns are fitted after the captions and not
// before, because the header's size hint depends on the caption.
void TJournalPage::ApplyCaptions() {
    for (int column = 0; column < kJournalColumnCount; ++column) {
        JLVLog->SetColumnCaption(column, form_.Text(46030 + static_cast<std::uint32_t>(column)));
    }
    // Sets the mark of the sorted column again once the captions are new. The key is the column's
    // number as text, so "1" marks "Datum". Without a header sort the key is empty and there is
    // nothing to mark.
    if (!JLVLog->HeaderSortKey().empty()) {
        const int sorted = std::stoi(JLVLog->HeaderSortKey());
        JLVLog->SetColumnSortMark(sorted, JLVLog->HeaderSortDirection());
    }
    BtnJournalFilter->setText(form_.Text(46037));
    BtnLogDial->setText(form_.Text(46038));
    BtnLogMakePhonebookEntry->setText(form_.Text(46039));
    BtnLogClear->setText(form_.Text(46040));
    BtnJournalHelp->setText(form_.Text(46041));
    Search->SetCaptions(form_.Text(46042), form_.Text(46043), form_.Text(46044), form_.Text(46045));
    const std::pair<QAction*, std::uint32_t> items[] = {{miLogCallBack, 46127},
                                                        {miInTelefonbuch, 46128},
                                                        {miLogPlayMessage, 46129},
                                                        {miSelectAll, 46130},
                                                        {miLogDel, 46131}};
    for (const auto& [action, id] : items) {
        action->setText(form_.Text(id));
    }
    BuildJournalTabs();
    fitColumns();
    // The cell texts are fetched through the callback, so a repaint brings them in the new
    // language without reading the records again.
    JLVLog->viewport()->update();
}

// Gives each column but the last, which stretches, the largest of its design width, its header's
// hint and its typical texts. With a design width of 50, a hint of 45 and a text of 72, the column
// becomes 72. As the reckoning starts from the design width each time, a column can also get
// narrower again in another language.
void TJournalPage::fitColumns() {
    const TJournalCellContext context = CellContext();
    for (int column = 0; column < kJournalMessage; ++column) {
        const auto slot = static_cast<std::size_t>(column);
        int wanted = std::max(kColumns[column].Width, JLVLog->header()->sectionSizeHint(column));
        for (const QString& text : JournalTypicalTexts(column, context)) {
            wanted = std::max(wanted, JLVLog->CellWidthFor(text, column == kJournalStatus));
        }
        // A width the user chose (or the settings brought) stays.
        if (JLVLog->ColumnWidth(column) == fittedWidths_[slot]) {
            JLVLog->SetColumnWidth(column, wanted);
            fittedWidths_[slot] = wanted;
        }
    }
}

// The order of the tabs fixes the indexes that filterByTab() and tabChanged() compare with. The
// mailbox stands last, so removing it under the MWI restriction does not shift the others.
void TJournalPage::BuildJournalTabs() {
    QStringList tabs =
        form_.English()
            ? QStringList{"All", "All Messages", "New Messages", "Ext. Voice-Mailbox"}
            : QStringList{"Alle", "Alle Nachrichten", "Neue Nachrichten", "Ext. Sprachmailbox"};
    if (form_.Restricted(ListsRestriction::MWI)) {
        tabs.removeLast();
    }
    TCJLVJournalContainer->SetTabs(tabs, tabs.front());
}

void TJournalPage::LoadSettings(TEZRegistry& store) {
    // Without a stored sort the list goes by column 1, "Datum", ascending.
    LoadListSettings(store, kSettings, *JLVLog, "1");
}

void TJournalPage::SaveSettings(TEZRegistry& store) {
    SaveListSettings(store, kSettings, *JLVLog);
}

void TJournalPage::Reload() {
    JLVLog->Reload();
    // The tabs depend on the form's restrictions and language, so they are built again along with
    // the rows.
    BuildJournalTabs();
}

// Gathers the lookups that the cell texts need. They hold references to the daemon's telephony and
// to this page, so a context is meant for use on the spot and must not outlive either.
TJournalCellContext TJournalPage::CellContext() const {
    TISDNDaemon& daemon = form_.Daemon();
    TDbFileTelephony& telephony = daemon.Telephony();
    TJournalCellContext context;
    context.NumberText = [&telephony](const TCapiPartyNumber& n) {
        return telephony.NumberToText(n);
    };
    context.CallerName = [&telephony](const TCapiPartyNumber& n) {
        // The lookup also fills an extra text, which is not used here. The name starts empty and
        // stays so if the lookup sets none.
        std::string extra;
        std::string name;
        telephony.FindNameForNumber(n, false, true, extra, name);
        return name;
    };
    context.MsnName = [&telephony](const TCapiPartyNumber& n) {
        std::string name;
        telephony.FindMsnName(n, name);
        return name;
    };
    context.Describe = [&telephony](std::string_view number) {
        return telephony.DescribeNumber(number, 0);
    };
    context.ReasonText = [&daemon](std::uint16_t reason) { return daemon.CallEndText(reason); };
    context.DeflectedText = [this](const QString& number) {
        return form_.Text1(MSG_LOG_CDCOMMENT, number);
    };
    context.Locale = LanguageLocale(form_.Localize().GetLanguage());
    return context;
}

bool TJournalPage::MessageExists(const TJISDNCallLogData& call) const {
    return MessageFileExists(form_.Daemon().MessageDir, call.Message.View());
}

// A call is left out by setting its entry to null; the vector keeps its length and order. The
// entries have to be non-null on the way in, since each one is dereferenced.
void TJournalPage::filterByTab(std::vector<TJRecord*>& calls) const {
    const int tab = TCJLVJournalContainer->TabIndex();
    if (tab != kJournalTabMessages && tab != kJournalTabNewMessages) {
        return;
    }
    for (TJRecord*& record : calls) {
        const auto& call = static_cast<const TJISDNCallLogData&>(*record);
        // Both message tabs ask for a recording whose file is there, and the tab of new messages
        // also for MessageNew. A call whose file has been deleted therefore shows only where no
        // filter applies.
        const bool keep = !call.Message.empty() && MessageExists(call) &&
                          (tab == kJournalTabMessages || call.MessageNew);
        if (!keep) {
            record = nullptr;
        }
    }
}

// The reload makes the filter run for the new tab. The mailbox tab is only a way to the MWI page,
// so the journal goes back to its first tab for the user's return. The rows already fit that tab,
// because the filter leaves out nothing for either of the two.
void TJournalPage::tabChanged() {
    JLVLog->Reload();
    if (TCJLVJournalContainer->TabIndex() == kJournalTabMailbox) {
        form_.SelectPage(ListsPage::MWI);
        TCJLVJournalContainer->SetTabIndex(kJournalTabAll);
    }
}

// A call that has ended comes into the list (the list follows the journal by itself) and
// into sight.
void TJournalPage::callEnded(TJDBListener& sender) {
    const TJRecord* record = sender.LastChangedRecord();
    // Only an id above the last one seen counts as a new call. With 41 seen last, a post of call
    // 37, such as MarkHeard() makes, does not move the list, while call 42 does.
    if (record == nullptr || record->Id() <= lastSeenId_ || record->HasFlag(kRecordDeleted)) {
        if (record == nullptr) {
            lastSeenId_ = 0;  // the whole journal changed: found again below
        }
        return;
    }
    lastSeenId_ = record->Id();
    const std::vector<TJRecord*>& shown = JLVLog->ResultSet();
    // Compares addresses, as the result set points to the table's own records. A call the current
    // tab leaves out is not found; it counts as seen, and the list stays where it is.
    const auto at = std::find(shown.begin(), shown.end(), record);
    if (at != shown.end() && JLVLog->ItemCount() > 0) {
        JLVLog->EnsureItemVisible(static_cast<int>(at - shown.begin()), false);
    }
}

// Dials the other party of the first selected call on the form's active line. The result is false
// without a selection and otherwise whatever Dial() returns.
bool TJournalPage::CallBack() {
    const auto* call = static_cast<const TJISDNCallLogData*>(JLVLog->FirstSelectedRecord());
    if (call == nullptr) {
        return false;
    }
    TISDNDaemon& daemon = form_.Daemon();
    std::uint32_t line = form_.ActiveLine();
    return daemon.Engine().Dial(line, daemon.Telephony().NumberToText(call->PartyNumber()));
}

// Starts a phone book entry with nothing but the number filled in. Without a selected call or a
// phone book list it does nothing.
void TJournalPage::TakeIntoPhoneBook() {
    const auto* call = static_cast<const TJISDNCallLogData*>(JLVLog->FirstSelectedRecord());
    TJDbDFSListView* book = form_.PhoneBookList();
    if (call == nullptr || book == nullptr) {
        return;
    }
    TJTelefonbuchData entry;
    entry.SetNumber(form_.Daemon().Telephony().NumberToText(call->PartyNumber()));
    book->AddRecordFrom(&entry);
}

// Plays the recording of the first selected call. The path is resolved against the message folder
// first, and only the result Playable gets as far as the player; a refused or missing file ends in
// a warning that names it.
void TJournalPage::PlayMessage() {
    auto* call = static_cast<TJISDNCallLogData*>(JLVLog->FirstSelectedRecord());
    TJTable* table = JLVLog->Table();
    if (call == nullptr || table == nullptr || call->Message.empty()) {
        return;  // an entry without a recording opens nothing
    }
    const std::string& folder = form_.Daemon().MessageDir;
    const TMessagePath message = ResolveMessagePath(folder, call->Message.View());
    const QString shown = messagePathText(call->Message.View());
    switch (message.Check) {
        case TMessageCheck::None:
            return;
        case TMessageCheck::Refused:
            ShowWarning(form_.Text2(MSG_MESSAGE_OUTSIDE, shown, messagePathText(folder)));
            return;
        case TMessageCheck::Missing:
            ShowWarning(form_.Text1(MSG_MESSAGE_MISSING, shown));
            return;
        case TMessageCheck::Playable:
            break;
    }
    // The player is given the path as the file system names it, byte for byte: a caller's
    // name outside ASCII is part of it. The message counts as heard once it was played.
    const std::int32_t id = call->Id();
    // Becomes null when the list is destroyed. The callbacks test it before they touch the page,
    // so a player that ends later does no harm.
    const QPointer<TJDbDFSListView> list = JLVLog;
    const ResModule language = form_.Localize().GetResModule();
    // There are two ways to fail: the first callback reports a program and its status, while a
    // result of false means that nothing was started and is reported below.
    const bool started = OpenFile(
        message.Path,
        [this, list, language, shown](const std::string& program, int status) {
            if (list != nullptr) {
                ShowWarning(toQString(TComponentEx::ModuleResText(language, MSG_NO_AUDIO_PLAYER,
                                                                  fromQString(shown), program,
                                                                  std::to_string(status))));
            }
        },
        [this, list, id] {
            if (list != nullptr) {
                MarkHeard(id);
            }
        });
    if (!started) {
        ShowWarning(form_.Text2(MSG_MESSAGE_NOT_PLAYED, shown, form_.Text(MSG_NO_PLAYER)));
    }
}

// Looks the call up again by its id, since it may have been deleted while the recording played.
// Only a message still marked as new is changed and posted, so playing it a second time causes no
// further change.
void TJournalPage::MarkHeard(std::int32_t id) {
    TJTable* table = JLVLog->Table();
    auto* call = table != nullptr ? dynamic_cast<TJISDNCallLogData*>(table->FindById(id)) : nullptr;
    if (call != nullptr && call->MessageNew) {
        call->MessageNew = false;
        table->PostRecord(call);
        form_.JournalChanged();
    }
}

// Empties the whole table, whatever tab, search or selection is current. Without a table nothing
// happens, and the form is not told of a change.
void TJournalPage::ClearJournal() {
    if (TJTable* table = JLVLog->Table()) {
        table->Clear();
        form_.JournalChanged();
    }
}

}  // namespace korvane
