// The frame of the lists window: creation and destruction, the saved place, the pages in
// their page control, closing and minimising (both only hide the window).
#include "app/lists/frm_lists.h"

#include <QApplication>
#include <QCloseEvent>
#include <QStatusBar>
#include <QVBoxLayout>

#include "app/help_wiring.h"
#include "app/lists/list_glyphs.h"
#include "app/lists/phone_book_page.h"
#include "app/window_bounds.h"
#include "controls/qt_text.h"
#include "controls/theme_manager.h"
#include "foundation/ez_registry.h"
#include "foundation/trace.h"

namespace korvane {
namespace {

constexpr QSize kDesignClient{761, 503};
constexpr QSize kMinimumSize{580, 394};
constexpr int kHelpLists = kHelpContents;

}  // namespace

TfrmLists::TfrmLists(platform::MessageLoop& loop, TISDNDaemon& daemon, TLocalize& localize,
                     QWidget* parent)
    : QMainWindow(parent),
      loop_(loop),
      daemon_(daemon),
      localize_(localize),
      target_(
          loop, [this](const platform::Message& m) { return handle(m); }, "TfrmLists") {
    DebugWrite("Lists:Beg");
    setObjectName("TfrmLists");
    AskExportFile = [this](const QString& proposed) { return askExportFile(proposed); };
    AskImportFile = [this] { return askImportFile(); };
    ShowMessage = [this](QMessageBox::Icon icon, const QString& text, bool withHelp) {
        showMessage(icon, text, withHelp);
    };
    SetHelpContext(this, kHelpLists);
    resize(kDesignClient);
    setMinimumSize(kMinimumSize);
    buildStatusBar();
    buildPages();
    buildMenus();
    // Captions and the menu restrictions come with the language switch's first message.
    target_.registerWithLanguage(localize_);
    ApplyPageRestrictions();
    tabImages_ = MakeListsTabImages();
    PageControlLists->SetTabImages(tabImages_.get());
    loadSettings();
    StatusPanel(1)->clear();
    target_.registerWithDaemon(daemon_);
    SelectPage(ListsPage::Adr);
    // The window previews the keys typed into it (type-ahead).
    qApp->installEventFilter(this);
    DebugWrite("Lists:End");
}

TfrmLists::~TfrmLists() {
    // Hidden while the pages still live: hiding lays the lists out, and they ask the pages
    // for their cells; the widgets themselves go only after the pages.
    hide();
    qApp->removeEventFilter(this);
    // The pages go before the page control: its last signals reach none of them.
    PageControlLists->disconnect(this);
    if (themeManager_ != nullptr) {
        themeManager_->UpdateControl(this, false);
    }
    daemon_.UnregisterClientWindow(Handle());
    // A store that cannot take them is reported with the window's other settings.
    daemon_.WriteSettings(TSettingsWrite::WindowSettings, [this](TEZRegistry&) { saveSettings(); });
    target_.unregister();
}

void TfrmLists::buildStatusBar() {
    auto* bar = new QStatusBar(this);
    bar->setObjectName("StatusBar");
    bar->setSizeGripEnabled(true);
    setStatusBar(bar);
    constexpr int kWidths[2] = {180, 200};
    for (std::size_t i = 0; i < statusPanels_.size(); ++i) {
        auto* panel = new QLabel(bar);
        panel->setObjectName(QString("StatusPanel%1").arg(i));
        panel->setMinimumWidth(kWidths[i]);
        bar->addWidget(panel, 0);
        statusPanels_[i] = panel;
    }
}

void TfrmLists::buildPages() {
    PanelOuter = new QWidget(this);
    PanelOuter->setObjectName("PanelOuter");
    auto* layout = new QVBoxLayout(PanelOuter);
    layout->setContentsMargins(4, 4, 4, 0);
    PageControlLists = new TImagePageControl(PanelOuter);
    PageControlLists->setObjectName("PageControlLists");
    // Seven long captions: the tabs stand in as many rows as they need.
    PageControlLists->SetMultiLine(true);
    layout->addWidget(PageControlLists);
    setCentralWidget(PanelOuter);
    using Factory = std::unique_ptr<TListsPage> (*)(TfrmLists&);
    constexpr Factory kFactories[kListsPageCount] = {
        MakePhoneBookPage, MakeOutlookPage,        MakeJournalPage, MakeVoiceBoxPage,
        MakeAwsPage,       MakeCallDeflectionPage, MakeMwiPage};
    for (int i = 0; i < kListsPageCount; ++i) {
        pages_[static_cast<std::size_t>(i)] = kFactories[i](*this);
        TListsPage& page = *pages_[static_cast<std::size_t>(i)];
        if (page.HelpContext() != 0) {
            SetHelpContext(page.Sheet(), page.HelpContext());
        }
        PageControlLists->addTab(page.Sheet(), QString());
    }
    connect(PageControlLists, &QTabWidget::currentChanged, this, [this](int index) {
        // Another page clears the last query error of the status bar.
        StatusPanel(1)->clear();
        if (index >= 0) {
            for (const auto& page : pages_) {
                if (page->Sheet() == PageControlLists->widget(index)) {
                    page->PageShown();
                }
            }
        }
    });
}

TListsPage& TfrmLists::Page(ListsPage page) const {
    return *pages_.at(static_cast<std::size_t>(page));
}

QWidget* TfrmLists::TabSheet(ListsPage page) const {
    return Page(page).Sheet();
}

ListsPage TfrmLists::ActivePage() const {
    QWidget* shown = PageControlLists->currentWidget();
    for (ListsPage page : kListsPages) {
        if (TabSheet(page) == shown) {
            return page;
        }
    }
    return ListsPage::Adr;
}

void TfrmLists::SelectPage(ListsPage page) {
    const int index = PageControlLists->indexOf(TabSheet(page));
    if (index >= 0 && PageControlLists->isTabVisible(index)) {
        PageControlLists->setCurrentIndex(index);
    }
}

void TfrmLists::ShowPage(ListsPage page) {
    SelectPage(page);
    ForceForeground();
}

void TfrmLists::ForceForeground() {
    BringWindowToFront(*this);
}

TJDbDFSListView* TfrmLists::PhoneBookList() const {
    return static_cast<TPhoneBookPage&>(Page(ListsPage::Adr)).List();
}

QString TfrmLists::Text(std::uint32_t id) const {
    return toQString(TComponentEx::ModuleResText(localize_.GetResModule(), id));
}

QString TfrmLists::Text1(std::uint32_t id, const QString& insert1) const {
    return toQString(
        TComponentEx::ModuleResText(localize_.GetResModule(), id, fromQString(insert1)));
}

QString TfrmLists::Text2(std::uint32_t id, const QString& insert1, const QString& insert2) const {
    return toQString(TComponentEx::ModuleResText(localize_.GetResModule(), id, fromQString(insert1),
                                                 fromQString(insert2)));
}

void TfrmLists::modalLoop(bool running) {
    if (OnModalLoop) {
        OnModalLoop(running);
    }
}

void TfrmLists::SetThemeManager(TThemeManager* manager) {
    themeManager_ = manager;
    if (manager != nullptr) {
        manager->CollectForms(this);
    }
}

void TfrmLists::PhoneBookChanged() {
    daemon_.SavePhoneBook();
}

void TfrmLists::JournalChanged() {
    daemon_.SaveJournal();
}

// --- settings ------------------------------------------------------------------------------

void TfrmLists::loadSettings() {
    TEZRegistry& store = daemon_.SettingsStore();
    store.SetSubKey("");
    try {
        restoreBounds();
        for (const auto& page : pages_) {
            page->LoadSettings(store);
        }
    } catch (const std::exception& error) {
        // A damaged value leaves the defaults; the window still opens.
        DebugWrite(std::string("Lists: settings not read: ") + error.what());
    }
    store.SetSubKey("");
}

void TfrmLists::saveSettings() {
    TEZRegistry& store = daemon_.SettingsStore();
    store.SetSubKey("");
    saveBounds();
    for (const auto& page : pages_) {
        page->SaveSettings(store);
    }
    store.SetSubKey("");
}

void TfrmLists::restoreBounds() {
    RestoreWindowBounds(*this, daemon_.SettingsStore(), "Windows", "ListWndBounds", kMinimumSize);
}

void TfrmLists::saveBounds() {
    SaveWindowBounds(*this, daemon_.SettingsStore(), "Windows", "ListWndBounds");
}

// --- closing and minimising ----------------------------------------------------------------

void TfrmLists::closeEvent(QCloseEvent* event) {
    hide();
    event->ignore();
}

void TfrmLists::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    HideWhenMinimised(*this, *event);  // it lives behind the tray icon
}

}  // namespace korvane
