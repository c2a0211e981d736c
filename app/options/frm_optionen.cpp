/*
 * Holds the option pages together: a list on the left chooses the tab, and the pages are loaded,
 * checked and applied as a group. Showing the dialog runs FormShow, which loads the pages, sets
 * tabs and buttons for DialogMode and rebuilds the list. OK and the commit button both go through
 * Apply, which checks first, lets the pages apply, stores, and then acts on what they noted in a
 * shared TApplyState. The tab index links list and tabs: a list row carries it as user data, since
 * hidden tabs make row and index differ.
 */
#include "app/options/frm_optionen.h"

#include <QHBoxLayout>
#include <QMessageBox>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <exception>

#include "app/help_wiring.h"
#include "app/options/page_advanced.h"
#include "app/options/page_audio.h"
#include "app/options/page_call_accept.h"
#include "app/options/page_capi.h"
#include "app/options/page_communication.h"
#include "app/options/page_connections.h"
#include "app/options/page_display.h"
#include "app/options/page_files.h"
#include "app/options/page_msn.h"
#include "app/options/page_ring_in.h"
#include "app/options/page_telefon.h"
#include "controls/qt_text.h"
#include "controls/theme_manager.h"
#include "daemon/sound_handler.h"
#include "foundation/ez_registry.h"
#include "foundation/format.h"
#include "foundation/trace.h"
#include "foundation/user_error.h"

namespace korvane {
namespace {

// The names are the object names set in the constructor, the numbers the text ids that
// LanguageChanged resolves through context_.Text.
constexpr TCaption kOptionenCaptions[] = {
    {"TfrmOptionen", 45000},   {"BtnHelp", 45001},   {"BtnSoundClose", 45002},
    {"BtnSoundCommit", 45003}, {"BtnCancel", 45004}, {"BtnOK", 45005},
};

constexpr std::uint32_t MSG_RESTART = 45229;
constexpr std::uint32_t MSG_VALUEOUTOFRANGE = 45249;
constexpr std::uint32_t MSG_STOREFAILED = 45252;

// The help context of each sheet (none: the dialog's first).
struct SheetHelp {
    const char* Sheet;
    int Context;
};
// Each name has to be the object name of a page: Page() answers null for a name it does not find,
// and the constructor passes its result straight on.
constexpr SheetHelp kSheetHelp[] = {
    {"TSTelefon", 20},     {"TSAudio", 21},     {"TSISDN", 23},
    {"TSCallAccept", 24},  {"TSAllgemein", 25}, {"TSAb", 26},
    {"TSConnections", 27}, {"TSCapi", 28},      {"TSCommunication", 22},
};
// The dialog as a whole (the pages without a context of their own).
constexpr int kOptionsHelp = 29;

}  // namespace

// Members are initialised in the order the header declares them, so context_ is already filled
// when target_ takes the loop from it. The parameter has been moved from by then and must not be
// read.
TfrmOptionen::TfrmOptionen(TOptionsContext context, TThemeManager* themeManager, QWidget* owner)
    : QDialog(owner),
      context_(std::move(context)),
      target_(
          context_.Daemon.Loop(), [this](const platform::Message& m) { return handle(m); },
          "TfrmOptionen") {
    setObjectName("TfrmOptionen");
    auto* layout = new QVBoxLayout(this);
    auto* body = new QHBoxLayout;
    PageList = new QListWidget(this);
    PageList->setObjectName("PageList");
    PageList->setSelectionMode(QAbstractItemView::SingleSelection);
    body->addWidget(PageList);
    PageControl = new QTabWidget(this);
    PageControl->setObjectName("PageControl");
    PageControl->tabBar()->hide();  // the list beside it chooses the page
    PageControl->setDocumentMode(true);
    PageTelefon = new TSTelefon(context_, PageControl);
    PageAudio = new TSAudio(context_, PageControl);
    PageMsn = new TSISDN(context_, PageControl);
    PageCallAccept = new TSCallAccept(context_, PageControl);
    PageRingIn = new TSRingIn(context_, PageControl);
    PageDisplay = new TSAllgemein(context_, PageControl);
    PageFiles = new TSAb(context_, PageControl);
    PageConnections = new TSConnections(context_, PageControl);
    PageCapi = new TSCapi(context_, PageControl);
    PageCommunication = new TSCommunication(context_, PageControl);
    PageAdvanced = new TSErweitert(context_, PageControl);
    // The tab index follows the order of pages(): the telephone page is 0, the audio page 1, the
    // advanced page 10. The titles stay empty until LanguageChanged runs.
    for (TOptionsPage* page : pages()) {
        PageControl->addTab(page, QString());
    }
    // F1 on a page asks for the page's help, as its "Hilfe" does; a page without a context
    // of its own has the dialog's.
    SetHelpContext(this, kOptionsHelp);
    for (const SheetHelp& help : kSheetHelp) {
        SetHelpContext(Page(help.Sheet), help.Context);
    }
    body->addWidget(PageControl, 1);
    layout->addLayout(body, 1);

    auto* buttons = new QHBoxLayout;
    BtnHelp = new QPushButton(this);
    BtnHelp->setObjectName("BtnHelp");
    BtnHelp->setAutoDefault(false);
    buttons->addWidget(BtnHelp);
    buttons->addStretch();
    BtnSoundCommit = new QPushButton(this);
    BtnSoundCommit->setObjectName("BtnSoundCommit");
    BtnSoundClose = new QPushButton(this);
    BtnSoundClose->setObjectName("BtnSoundClose");
    BtnOK = new QPushButton(this);
    BtnOK->setObjectName("BtnOK");
    BtnCancel = new QPushButton(this);
    BtnCancel->setObjectName("BtnCancel");
    for (QPushButton* b : {BtnSoundCommit, BtnSoundClose, BtnOK, BtnCancel}) {
        // Without auto-default a button does not take the Enter key just by having the focus;
        // Enter goes to the default button that FormShow picks for the mode.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);

    // The row is translated through its user data, because hidden pages have no row: with only the
    // audio page visible, row 0 stands for tab 1. A row of -1 means that nothing is selected, and
    // the page stays.
    connect(PageList, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0) {
            PageControl->setCurrentIndex(PageList->item(row)->data(Qt::UserRole).toInt());
        }
    });
    connect(BtnHelp, &QPushButton::clicked, this, [this] { BtnHelpClick(); });
    connect(BtnSoundClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(BtnSoundCommit, &QPushButton::clicked, this, [this] { Apply(); });
    // When Apply returns false the dialog stays open with the typed values, so the user can
    // correct them and try again. The commit button leaves it open in either case.
    connect(BtnOK, &QPushButton::clicked, this, [this] {
        if (Apply()) {
            accept();
        }
    });
    // A speech processor other than the sound card switches hold and the set-up messages on.
    PageAudio->OnExternalProcessor = [this] {
        PageCommunication->CBCommAutoHoldInactiveConnection->setChecked(true);
        PageCommunication->CBCommEarlyB3Connect->setChecked(true);
    };
    connect(PageCommunication->EditSuspendResumeCode, &QLineEdit::editingFinished, this,
            [this] { PageCapi->EditChargesExit(); });

    // Creation: captions (the language object answers at once), then the provider check.
    target_.registerWithLanguage(context_.Localize);
    PageConnections->CheckProvider();
    PageCommunication->SECapiMaxLines->SetAllowedRange(1, 2);
    if (themeManager != nullptr) {
        themeManager->CollectForms(this);
    }
    // The captions are set by now, so the size hint counts them. Each direction takes the larger
    // value: a hint of 900 by 500 gives 900 by 560.
    resize(sizeHint().expandedTo(QSize(780, 560)));
}

// The pages can still be used in this body, since Qt deletes child widgets in the base class
// destructor, which runs afterwards. After a successful Apply the dirty flag is down and the
// device is left alone.
TfrmOptionen::~TfrmOptionen() {
    // A preview of the device volumes that was not applied is undone on the device.
    if (PageAudio->DeviceVolumesDirty) {
        if (TKVSoundHandler* sound = context_.Daemon.SoundHandler()) {
            sound->ApplyDeviceVolumes();
        }
    }
    PageCallAccept->PackTables();
}

// Sets the order of the tabs, the captions, the range check and the trace lines. FormShow and
// Apply name the pages themselves in orders of their own, so a new page has to be added there too.
std::vector<TOptionsPage*> TfrmOptionen::pages() const {
    return {PageTelefon, PageAudio,       PageMsn,  PageCallAccept,    PageRingIn,  PageDisplay,
            PageFiles,   PageConnections, PageCapi, PageCommunication, PageAdvanced};
}

QWidget* TfrmOptionen::Page(const char* name) const {
    for (TOptionsPage* page : pages()) {
        if (page->objectName() == name) {
            return page;
        }
    }
    return nullptr;
}

// Goes through the list row, so that list and tabs stay in step: the row change switches the tab.
// A page whose tab is hidden has no row, and the call does nothing.
void TfrmOptionen::ShowPage(QWidget* page) {
    const int index = PageControl->indexOf(page);
    for (int row = 0; row < PageList->count(); ++row) {
        if (PageList->item(row)->data(Qt::UserRole).toInt() == index) {
            PageList->setCurrentRow(row);
            return;
        }
    }
}

QWidget* TfrmOptionen::ActivePage() const {
    return PageControl->currentWidget();
}

platform::LResult TfrmOptionen::handle(const platform::Message& message) {
    if (message.Msg == WM_LANGUAGECHANGED) {
        LanguageChanged();
    }
    return 0;
}

// The list is rebuilt last because it copies the tab titles, which the pages' Captions calls have
// to renew first.
void TfrmOptionen::LanguageChanged() {
    const TTextOf text = [this](std::uint32_t id) { return context_.Text(id); };
    ApplyCaptions(*this, kOptionenCaptions, text);
    for (TOptionsPage* page : pages()) {
        page->Captions(text);
    }
    RebuildPageList();
}

// Signals are blocked because clearing and filling move the current row, which would switch the
// tab while the loop still compares with currentIndex(). With only tab 1 visible the result is one
// row with user data 1, and currentRow is 0.
void TfrmOptionen::RebuildPageList() {
    const QSignalBlocker quiet(PageList);
    PageList->clear();
    int currentRow = -1;
    for (int index = 0; index < PageControl->count(); ++index) {
        if (!PageControl->isTabVisible(index)) {
            continue;
        }
        auto* item = new QListWidgetItem(PageControl->tabText(index), PageList);
        item->setData(Qt::UserRole, index);
        if (index == PageControl->currentIndex()) {
            // The item joined the list when it was constructed, so its row is the last one.
            currentRow = PageList->count() - 1;
        }
    }
    PageList->setCurrentRow(currentRow);
    int widest = 0;
    for (int row = 0; row < PageList->count(); ++row) {
        widest = std::max(widest,
                          PageList->fontMetrics().horizontalAdvance(PageList->item(row)->text()));
    }
    // The width follows the longest title in the current language, so it is worked out anew on
    // every rebuild.
    PageList->setFixedWidth(widest + 32);
}

// A spontaneous show comes from the window system, for instance when a minimised window is
// restored. Loading again then would overwrite what the user has typed.
void TfrmOptionen::showEvent(QShowEvent* event) {
    if (!event->spontaneous()) {
        FormShow();
    }
    QDialog::showEvent(event);
}

// Both shown flags are down from here until everything is loaded and set up, so that loading can
// be told from a change by the user. They go up only as the last step.
void TfrmOptionen::FormShow() {
    shown_ = false;
    PageAudio->Shown = false;
    context_.Store().SetSubKey("");
    PageTelefon->Load();
    PageAudio->Load();
    PageCommunication->Load();
    PageMsn->Load();
    PageCallAccept->Load();
    PageDisplay->Load();
    PageFiles->Load();
    PageRingIn->Load();
    PageConnections->Load();
    PageCapi->Load();
    PageAdvanced->Load();
    // Either mode sets the visibility of every tab, so a dialog shown again in the other mode
    // keeps nothing from the time before.
    if (DialogMode == dmOptions) {
        for (int index = 0; index < PageControl->count(); ++index) {
            PageControl->setTabVisible(index, true);
        }
        PageControl->setCurrentWidget(PageTelefon);
    } else if (DialogMode == dmSoundProcessor) {
        for (int index = 0; index < PageControl->count(); ++index) {
            PageControl->setTabVisible(index, PageControl->widget(index) == PageAudio);
        }
        PageControl->setCurrentWidget(PageAudio);
    }
    // The network sheet is shown only while the remote control is switched on; the
    // provider's sheet is shown first.
    PageConnections->PageControlExtCon->setTabVisible(1, PageConnections->RemoteSheetShown());
    PageConnections->PageControlExtCon->setCurrentIndex(0);
    BtnOK->setVisible(DialogMode == dmOptions);
    BtnCancel->setVisible(DialogMode == dmOptions);
    BtnSoundCommit->setVisible(DialogMode == dmSoundProcessor);
    BtnSoundClose->setVisible(DialogMode == dmSoundProcessor);
    BtnOK->setDefault(DialogMode == dmOptions);
    BtnSoundCommit->setDefault(DialogMode == dmSoundProcessor);
    // Follows the tab changes above, because the list copies both the visible tabs and the current
    // one.
    RebuildPageList();
    ReportStoredValuesOutOfRange();
    shown_ = true;
    PageAudio->Shown = true;
}

// Whether the user can change a control of `page` now: it is enabled and writable, and no
// sheet between it and the page is hidden (a sheet whose tab is hidden cannot be reached).
bool TfrmOptionen::UserCanEdit(const TRangeSpinEdit& spin, const QWidget& page) {
    if (!spin.isEnabled() || spin.isReadOnly()) {
        return false;
    }
    // Qt keeps the sheets of a QTabWidget in an inner QStackedWidget, so a widget is a sheet when
    // its parent is such a stack and the stack's parent a QTabWidget. Other widgets are judged by
    // isHidden(), which tells of the widget itself and not of its parents; hence the walk up, step
    // by step.
    for (const QWidget* widget = &spin; widget != nullptr && widget != &page;
         widget = widget->parentWidget()) {
        const QWidget* parent = widget->parentWidget();
        const auto* stack = qobject_cast<const QStackedWidget*>(parent);
        const auto* tabs =
            stack != nullptr ? qobject_cast<const QTabWidget*>(stack->parentWidget()) : nullptr;
        if (tabs != nullptr) {
            // A sheet that is not the current one is hidden, yet its tab reaches it.
            if (!tabs->isTabVisible(tabs->indexOf(const_cast<QWidget*>(widget)))) {
                return false;
            }
        } else if (widget->isHidden()) {
            return false;
        }
    }
    return true;
}

// Looks at the pages hidden in this mode as well, unlike ValuesInRange, and needs the values
// loaded.
void TfrmOptionen::ReportStoredValuesOutOfRange() {
    for (TOptionsPage* page : pages()) {
        for (TRangeSpinEdit* spin : page->SpinEdits()) {
            if (!spin->ValueInRange()) {
                // Kept as stored: the user cannot change it here, and nothing the dialog
                // did not show is changed behind their back. Said once, in the trace.
                DebugWrite(formatText("Opt:Range %s=%d out of %d..%d, kept as stored",
                                      fromQString(spin->objectName()).c_str(), spin->Value(),
                                      spin->MinValue(), spin->MaxValue()));
            }
        }
    }
}

// Stops at the first problem, so the user gets one message at a time. Pages hidden in this mode
// are passed over: in mode 1 a bad value on the telephone page does not hold up the commit.
bool TfrmOptionen::ValuesInRange() {
    for (TOptionsPage* page : pages()) {
        if (!PageControl->isTabVisible(PageControl->indexOf(page))) {
            continue;
        }
        for (TRangeSpinEdit* spin : page->SpinEdits()) {
            // Only what the user can edit is checked: a value out of range on a control
            // that is disabled or out of reach was stored so and is kept as it is.
            if (spin->ValueInRange() || !UserCanEdit(*spin, *page)) {
                continue;
            }
            ShowPage(page);
            spin->setFocus();
            spin->selectAll();
            // The message names the control by its caption, followed by its bounds; for
            // SECapiMaxLines, limited in the constructor, these are "1" and "2".
            const std::string text = TComponentEx::ModuleResText(
                context_.Localize.GetResModule(), MSG_VALUEOUTOFRANGE,
                fromQString(spin->CaptionText()), std::to_string(spin->MinValue()),
                std::to_string(spin->MaxValue()));
            QMessageBox::warning(this, windowTitle(), toQString(text), QMessageBox::Ok);
            return false;
        }
    }
    if (PageControl->isTabVisible(PageControl->indexOf(PageFiles))) {
        // FolderProblem has to point this at the edit concerned whenever it returns a text, as the
        // edit is used below without a test.
        QLineEdit* wrong = nullptr;
        const QString problem = PageFiles->FolderProblem(wrong);
        if (!problem.isEmpty()) {
            ShowPage(PageFiles);
            wrong->setFocus();
            wrong->selectAll();
            QMessageBox::warning(this, windowTitle(), problem, QMessageBox::Ok);
            return false;
        }
    }
    return true;
}

// False comes either from a refused value, with nothing applied, or from a failed store, after the
// pages have applied theirs.
bool TfrmOptionen::Apply() {
    if (!ValuesInRange()) {
        return false;
    }
    DebugWrite("Opt:Apply");
    TApplyState state;
    // All pages apply in both modes, the hidden ones too, so FormShow must have loaded them
    // before. Some take their turn in parts with other pages in between: the charges of PageCapi,
    // for example, follow the suspend code of PageCommunication.
    PageAudio->Apply(state);
    PageMsn->Apply();
    PageCapi->Apply(state);
    PageCommunication->Apply(state);
    PageCallAccept->Apply();
    PageTelefon->Apply();
    PageCommunication->ApplySuspendCode();
    PageCapi->ApplyCharges();
    context_.Store().SetSubKey("");
    PageDisplay->Apply(state);
    PageConnections->ApplyMonitor();
    PageFiles->ApplyFolders();
    PageRingIn->Apply();
    PageRingIn->ApplyForeground();
    PageConnections->Apply(state);
    PageMsn->ApplyVanity();
    PageFiles->ApplyRecording();
    PageAdvanced->Apply(state);
    applied_ = true;  // the daemon's objects hold the new values, stored or not
    try {
        context_.Daemon.StoreSettings();
    } catch (const std::exception& error) {
        QMessageBox::critical(this, windowTitle(),
                              toQString(TComponentEx::ModuleResText(
                                  context_.Localize.GetResModule(), MSG_STOREFAILED,
                                  UserErrorText(context_.Localize.GetResModule(), error))));
        // Leaves before the restart message and the device volumes. A volume preview stays marked
        // as dirty, for the next Apply or the destructor to settle.
        return false;
    }
    if (state.Restart) {
        QMessageBox::information(this, windowTitle(), context_.Text(MSG_RESTART), QMessageBox::Ok);
    }
    if (state.DeviceVolumesChanged || PageAudio->DeviceVolumesDirty) {
        if (TKVSoundHandler* sound = context_.Daemon.SoundHandler()) {
            sound->ApplyDeviceVolumes();
        }
        // Cleared without a sound handler too, so the destructor finds nothing left to undo.
        PageAudio->DeviceVolumesDirty = false;
    }
    return true;
}

// The page shown decides the help, so the audio page asks for context 21; the dialog itself stands
// in when there is no current page.
void TfrmOptionen::BtnHelpClick() {
    ShowHelpContext(HelpContextOf(ActivePage() != nullptr ? ActivePage() : this));
}

}  // namespace korvane
