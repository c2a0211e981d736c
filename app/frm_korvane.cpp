/*
 * Carries the program from start-up to its end. FormCreate builds the tray menu, starts the daemon
 * and then makes and connects the windows, in an order in which each step finds what it uses.
 * Afterwards the daemon's messages arrive at handle(): line changes go into one shared status
 * record, which the tick passes on to the monitor and the provider link. Requests to end meet in
 * endProgram, which puts them off while the start-up or a modal window still runs.
 */
#include "app/frm_korvane.h"

#include <QApplication>
#include <QMessageBox>
#include <QPainter>
#include <QTimer>

#include "app/help_wiring.h"
#include "app/new_recordings.h"
#include "app/system_report.h"
#include "app/web_links.h"
#include "controls/busy_cursor.h"
#include "controls/listviews/jdb_dfs_list_view.h"
#include "controls/qt_text.h"
#include "daemon/command_line.h"
#include "daemon/daemon_messages.h"
#include "daemon/line_data.h"
#include "daemon/links/remote_transmitter.h"
#include "daemon/links/tsp_client.h"
#include "daemon/settings_values.h"
#include "foundation/trace.h"
#include "foundation/user_error.h"

namespace korvane {
namespace {

constexpr std::uint32_t kIdBase = 43000;
constexpr const char* kMonitorSlot = "Korvane\\Monitor1";

// The tray's two icons: a telephone, and the same with a red mark for new messages.
QPixmap trayImage(bool newMessages) {
    QPixmap image(32, 32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0x20, 0x50, 0x90));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(3, 8, 26, 18, 5, 5);
    p.setBrush(Qt::white);
    p.drawRect(9, 13, 14, 8);
    if (newMessages) {
        p.setBrush(QColor(0xD0, 0x20, 0x20));
        // The mark sits in the top right corner and just fits: 20 + 12 reaches the image's edge at
        // 32.
        p.drawEllipse(20, 0, 12, 12);
    }
    return image;
}

// Serves the trace only, when the daemon is not active after its start; the caller of FormCreate
// gets the number itself.
std::string resultText(int result) {
    switch (result) {
        case kDaemonStarted:
            return "OK";
        case kDaemonFailed:
            return "Allgemeiner Fehler";
        case kDaemonHandedOver:
            return "Multiple Instance";
        default:
            return "Unknown " + std::to_string(result);
    }
}

}  // namespace

void SaveShownWindows(TEZRegistry& store, const QWidget* lists, const QWidget* planner) {
    store.SetSubKey("");  // the paths address the settings' root
    if (lists != nullptr) {
        store.WriteValue("Windows\\ListShow", Variant(lists->isVisible()));
    }
    if (planner != nullptr) {
        store.WriteValue("Windows\\CallPlanShow", Variant(planner->isVisible()));
    }
    store.WriteValue("ShowStartupScreen", Variant(false));
}

// target_ is the last member, so all the others are constructed before it can pass a message to
// handle(), and it is the first to be destroyed.
TfrmKorvane::TfrmKorvane(platform::MessageLoop& loop, TISDNDaemon& daemon, TLocalize& localize,
                         Options options)
    : loop_(loop),
      daemon_(daemon),
      localize_(localize),
      options_(std::move(options)),
      target_(
          loop, [this](const platform::Message& m) { return handle(m); }, "TfrmKorvane") {
    setObjectName("TfrmKorvane");
    record_.Kind = 1;
    // Without windows ShowError stays empty unless the owner sets it, and the daemon's errors are
    // then only traced and kept in lastError_.
    if (options_.showWindows) {
        ShowError = [this](const QString& caption, const QString& text) {
            const TNormalCursor answering;  // the splash's busy cursor steps aside
            QMessageBox::warning(main_.get(), caption, text);
        };
    }
    monitorSlot_ = std::make_unique<TMailSlotWriter>(nullptr);
    monitorSlot_->SetMailSlotId(kMonitorSlot);
}

TfrmKorvane::~TfrmKorvane() {
    DebugWrite("KVMainD:Beg");
    // Set before the daemon stops, so that an error it reports while stopping opens no message box
    // in a program that is going away.
    destroying_ = true;
    daemon_.Stop();
    DebugWrite("KVMainD:SDok");
    // This has to come before the resets below: SaveShownWindows asks the windows themselves
    // whether they are visible, and for a null pointer it writes nothing.
    daemon_.WriteSettings(TSettingsWrite::WindowSettings, [this](TEZRegistry& store) {
        SaveShownWindows(store, lists_.get(), planner_.get());
    });
    lists_.reset();
    planner_.reset();
    main_.reset();
    // Kept registered until the daemon has stopped and the windows are gone, so traces and errors
    // sent meanwhile still reach handle().
    target_.unregister();
    help_.reset();  // the help quits and its hook goes
    if (taskbarIcon_) {
        taskbarIcon_->Remove();
    }
    DebugWrite("KVMainD:End");
}

void TfrmKorvane::step() {
    if (splash_) {
        splash_->Step();
    }
}

// progress_ is raised before each stage, and the catch block reports the last value reached: an
// exception from buildTrayMenu is reported with 20, one from the making of the call planner with
// 110. A new step needs its place in this order as well as its number.
int TfrmKorvane::FormCreate() {
    DebugWrite("KVMain:startup");
    TISDNDaemonCommandLine parser;
    int result = kDaemonFailed;
    try {
        // The stored setting goes in before the switches are parsed at stage 40, so a switch that
        // sets the same option has the last word.
        parser.Options().ShowSplash =
            ReadSettingBool(daemon_.SettingsStore(), "Windows\\ShowSplashScreen", true) ? 1 : 0;
        themeManager_ = std::make_unique<TThemeManager>();
        themeManager_->SetOptions(kProgramThemeOptions);
        // A theme change paints the telephone window's background anew.
        themeManager_->OnThemeChange = [this](TThemeManager*) {
            if (main_) {
                platform::postMessage(main_->Handle(), WM_MAIN_BACKGROUNDCHANGED);
            }
        };
        progress_ = 10;
        localize_.SetLanguage(
            ReadSettingText(daemon_.SettingsStore(), "Windows\\Language", "Default"));
        // Called directly because the form's target is not registered with the language yet, so
        // handle() cannot do it for this first choice.
        applyDaemonLanguage();
        DebugWrite("KVMain:beg");
        progress_ = 20;
        // The menu must exist before the target is registered with the language: a language change
        // leads to applyCaptions, which looks its items up through popupMenu_.
        buildTrayMenu();
        target_.registerWithLanguage(localize_);
        DebugWrite("KVMain:Rc");
        progress_ = 30;
        // Registered ahead of Start, so that progress, errors and traces the daemon sends while
        // starting find their way to handle() and the splash.
        target_.registerWithDaemon(daemon_);
        DebugWrite("KVMain:SDbeg");
        progress_ = 40;
        parser.ParseArguments(options_.switches);
        progress_ = 50;
        if (parser.Options().ShowSplash != 0 && options_.showWindows) {
            splash_ =
                std::make_unique<TfrmSplash>(daemon_.Product(), localize_.GetResModule(), true);
            step();
            themeManager_->CollectForms(splash_.get());
            splash_->show();
            // Gives the splash a chance to paint before the daemon's start occupies this thread.
            QApplication::processEvents();
        }
        step();
        progress_ = 60;
        const TDaemonCommandOptions& command = parser.Options();
        result = daemon_.Start(command.MultiInstance != 0, 0, &command);
        progress_ = 70;
        step();
        progress_ = 80;
        WriteBugReport(daemon_);
        progress_ = 90;
        help_ = std::make_unique<TProgramHelp>(daemon_.ProgramDir, localize_);
        step();
        progress_ = 100;
        // The daemon's own state decides here, not `result`; without an active daemon no lists
        // window, planner or telephone window is made, and their pointers stay null.
        if (daemon_.Active()) {
            DebugWrite("Main:SDok");
            progress_ = 110;
            createListsForm();
            createCallPlanner();
            step();
            progress_ = 120;
            main_ = std::make_unique<TfrmMain>(loop_, daemon_, localize_);
            main_->OnQuit = [this] { endProgram(); };
            main_->OnModalLoop = [this](bool running) { modalLoop(running); };
            main_->OnMonitorActive = [this](bool on) { monitorActive_ = on; };
            main_->SetThemeManager(themeManager_.get());
            // The connecting waits until all three windows exist, because connectListsForm and
            // connectCallPlanner use main_, lists_ and, in the second, planner_ directly.
            connectListsForm();
            connectCallPlanner();
            progress_ = 121;
            step();
            progress_ = 122;
            main_->TakeCallLines();
            progress_ = 124;
            DebugWrite("KVMain:ActKV");
            main_->SelectLineSlot(1, true);
            progress_ = 125;
            step();
            DebugWrite("KVMain:UD");
            startupDone_ = true;
            loop_.processMessages();
            const bool minimized =
                command.SwitchM != 0 ||
                ReadSettingBool(daemon_.SettingsStore(), "Windows\\StartMinimized", false);
            monitorActive_ = ReadSettingBool(daemon_.SettingsStore(), "MonitorActive", false);
            progress_ = 130;
            // A minimized start leaves the lists window and the planner hidden too, whatever their
            // stored flags say.
            if (!minimized && options_.showWindows) {
                main_->show();
                if (ReadSettingBool(daemon_.SettingsStore(), "Windows\\ListShow", false)) {
                    lists_->show();
                }
                if (ReadSettingBool(daemon_.SettingsStore(), "Windows\\CallPlanShow", false)) {
                    planner_->show();
                }
            }
            step();
            DebugWrite("Main:TBIcon");
            progress_ = 140;
            showTrayIcon(0, "Korvane");
            // A new recording in the call journal switches the tray to its new-message icon.
            journalListener_ = std::make_unique<TJDBListener>();
            journalListener_->OnDbChange = [this](TJDBListener&) { UpdateTrayIcon(); };
            journalListener_->SetJTableName("KVDbCallLog");
        } else {
            DebugWrite("Main:SDfail (" + resultText(result) + ")");
            // Posted, not called: startupDone_ is still false here, so endProgram would only
            // record the request. The timer fires when events are processed again, after the flag
            // is set.
            QTimer::singleShot(0, this, [this] { endProgram(); });
        }
        DebugWrite("KVMain:SDend");
        if (splash_) {
            splash_->Fill();
            splash_.reset();
        }
        DebugWrite("KVMain:End");
        if (endRequested_) {
            QTimer::singleShot(0, this, [this] { endProgram(); });  // asked for during start-up
        }
    } catch (const std::exception& error) {
        // Set before the message box opens. A request to end that arrives while the box is up then
        // gets past the start-up check in endProgram, finds the box as the active modal widget and
        // waits for it to close.
        startupDone_ = true;
        DebugWrite("EXCEPTION TRACED: Korvane 2 - Init Error in line #" +
                   std::to_string(progress_) + ":\n\r" + error.what());
        const std::string text = "Korvane 2 - Init Error in line #" + std::to_string(progress_) +
                                 ":\n\r" + UserErrorText(localize_.GetResModule(), error);
        if (options_.showWindows) {
            const TNormalCursor answering;
            QMessageBox::critical(nullptr, "Korvane", toQString(text));
        }
        splash_.reset();
        QTimer::singleShot(0, this, [this] { endProgram(); });
        // The caller sees a failure even when Start had succeeded, for example after an exception
        // at stage 120.
        return kDaemonFailed;
    }
    startupDone_ = true;
    return result;
}

// The items are made without captions; applyCaptions fills them in later by object name. An item
// added here therefore needs a name, and an entry in that table, or it stays blank.
void TfrmKorvane::buildTrayMenu() {
    icons_ = std::make_unique<TImageList>();
    // The order of the two images is the index showTrayIcon uses: 0 for the normal icon, 1 for new
    // messages.
    icons_->Add(trayImage(false));
    icons_->Add(trayImage(true));
    popupMenu_ = std::make_unique<QMenu>();
    popupMenu_->setObjectName("PopupMenuTaskbar");
    QAction* restoreItem = popupMenu_->addAction(QString());
    restoreItem->setObjectName("miTBRestoreApp");
    QFont bold = restoreItem->font();
    bold.setBold(true);
    restoreItem->setFont(bold);
    connect(restoreItem, &QAction::triggered, this, [this] { restore(); });
    // Enabled once the window they open exists.
    for (const char* name : {"miTBTelefonbuch", "miTBJournal", "miAnrufbeantworter", "miTBAws",
                             "miTBCD", "miTBMWI", "miTBCallPlanner"}) {
        QAction* item = popupMenu_->addAction(QString());
        item->setObjectName(name);
        item->setEnabled(false);
    }
    popupMenu_->addSeparator();
    QAction* clip = popupMenu_->addAction(QString());
    clip->setObjectName("miNumberFromClipboard");
    connect(clip, &QAction::triggered, this, [this] {
        restore();
        if (main_) {
            main_->NumberFromClipboard();
        }
    });
    popupMenu_->addSeparator();
    QAction* quit = popupMenu_->addAction(QString());
    quit->setObjectName("miTBQuit");
    connect(quit, &QAction::triggered, this, [this] {
        // Until the telephone window exists there is nothing to close, so the end is requested
        // directly.
        if (main_) {
            main_->QuitRequested = true;
            main_->close();
        } else {
            endProgram();
        }
    });
    taskbarIcon_ = std::make_unique<TTaskbarIcon>();
    // The icon gets plain pointers. icons_ and popupMenu_ are declared before taskbarIcon_ and so
    // outlive it when the members are destroyed.
    taskbarIcon_->SetIcons(icons_.get());
    taskbarIcon_->SetPopupMenu(popupMenu_.get());
}

void TfrmKorvane::createListsForm() {
    DebugWrite("KVMain:Flc");
    lists_ = std::make_unique<TfrmLists>(loop_, daemon_, localize_);
    lists_->OnModalLoop = [this](bool running) { modalLoop(running); };
    // The lists window is made before the telephone window, so the answer is 0 until main_ is
    // there.
    lists_->ActiveLineEntry = [this] { return main_ ? main_->GetActiveLineEntry() : 0u; };
    lists_->SetThemeManager(themeManager_.get());
    DebugWrite("KVMain:Fmc");
}

// The telephone window's buttons and items and the tray's items open the lists window's
// pages; a page the terminal restrictions take away is not offered in the tray.
void TfrmKorvane::connectListsForm() {
    main_->SetListsOpener([this](ListsPage page) { lists_->ShowPage(page); });
    main_->RepaintPhoneBook = [this] {
        if (TJDbDFSListView* book = lists_->PhoneBookList()) {
            book->viewport()->update();
        }
    };
    lists_->ResetMwiSignal = [this] { main_->UpdateMwi(true); };
    const std::pair<const char*, ListsPage> items[] = {{"miTBTelefonbuch", ListsPage::Adr},
                                                       {"miTBJournal", ListsPage::Journal},
                                                       {"miAnrufbeantworter", ListsPage::VoiceBox},
                                                       {"miTBAws", ListsPage::Aws},
                                                       {"miTBCD", ListsPage::CD},
                                                       {"miTBMWI", ListsPage::MWI}};
    for (const auto& [name, page] : items) {
        QAction* item = popupMenu_->findChild<QAction*>(name);
        item->setEnabled(true);
        connect(item, &QAction::triggered, this, [this, page = page] { lists_->ShowPage(page); });
    }
    // Asked anew at each opening of the menu, so a restriction that has changed since shows at
    // once. The lambda takes its own copy of `items`, since the array ends with this method.
    connect(popupMenu_.get(), &QMenu::aboutToShow, this, [this, items] {
        for (const auto& [name, page] : items) {
            QAction* item = popupMenu_->findChild<QAction*>(name);
            item->setVisible(lists_->PageAllowed(page));
            item->setEnabled(lists_->PageAllowed(page));
        }
    });
}

void TfrmKorvane::createCallPlanner() {
    // The cast to a reference throws std::bad_cast when the daemon is of another type; FormCreate
    // then reports it as a start-up error at stage 110.
    planner_ =
        std::make_unique<TfrmCallPlanner>(loop_, dynamic_cast<TISDNDaemonEx&>(daemon_), localize_);
    planner_->OnModalLoop = [this](bool running) { modalLoop(running); };
    planner_->SetThemeManager(themeManager_.get());
}

// The planner and the lists window work through each other: the planner has the lists window add
// entries and show pages, and the lists window runs the planner's editor and tells it of changes.
// Each callback looks its window up through the member when it is called.
void TfrmKorvane::connectCallPlanner() {
    planner_->SetListsPageOpener([this](ListsPage page) { lists_->ShowPage(page); });
    planner_->OnPlanEntries = [this](TJDbDFSListView& source) { lists_->AddToCallPlanner(source); };
    planner_->ActiveLineEntry = [this] { return main_ ? main_->GetActiveLineEntry() : 0u; };
    lists_->RunCallPlannerEditor = [this](TJTable& table, std::int32_t recordId) {
        return planner_->RunEditor(table, recordId, true);
    };
    lists_->OnCallPlannerChanged = [this] { planner_->CallPlanChanged(); };
    lists_->OnShowCallPlanner = [this] { showCallPlanner(); };
    lists_->ApplyMenuRestrictions();
    main_->SetCallPlannerOpener([this] { showCallPlanner(); });
    QAction* item = popupMenu_->findChild<QAction*>("miTBCallPlanner");
    item->setEnabled(true);
    connect(item, &QAction::triggered, this, [this] { showCallPlanner(); });
    // The terminal restrictions take it away as they take the telephone window's item.
    connect(popupMenu_.get(), &QMenu::aboutToShow, this, [this, item] {
        const bool allowed = !lists_->Restricted(ListsRestriction::CallPlanner);
        item->setVisible(allowed);
        item->setEnabled(allowed);
    });
}

// Restores the application and brings the call planner to the front.
void TfrmKorvane::showCallPlanner() {
    if (planner_) {
        planner_->ForceForeground();
    }
}

void TfrmKorvane::showTrayIcon(int index, const QString& tip) {
    // Recorded also when the windows are switched off, so NewMessagesShown() answers correctly
    // without a visible tray icon.
    newMessagesShown_ = index == 1;
    if (options_.showWindows) {
        taskbarIcon_->SetIcon(index, tip);
    }
}

// Every change of the journal is looked at, not only one that names a new recording: a
// call logged while a recording waits must not switch the new-message icon off.
void TfrmKorvane::UpdateTrayIcon() {
    // Counted afresh each time rather than kept as a running total: if one of two new recordings
    // is heard, 1 is left and the icon stays; at 0 the normal one returns.
    if (CountNewRecordings(daemon_.CallLog(), daemon_.MessageDir) > 0) {
        showTrayIcon(1, localize_.GetLanguage() == "English" ? "New messages"
                                                             : "Neue Nachrichten vorhanden");
    } else {
        showTrayIcon(0, "Korvane");
    }
}

void TfrmKorvane::applyCaptions() {
    const std::pair<const char*, std::uint32_t> items[] = {
        {"miTBRestoreApp", 43001},  {"miTBTelefonbuch", 43002},
        {"miTBJournal", 43003},     {"miTBAws", 43004},
        {"miTBCD", 43005},          {"miTBMWI", 43006},
        {"miTBCallPlanner", 43007}, {"miNumberFromClipboard", 43008},
        {"miTBQuit", 43009},        {"miAnrufbeantworter", 43010}};
    for (const auto& [name, id] : items) {
        if (auto* item = popupMenu_->findChild<QAction*>(name)) {
            item->setText(toQString(TComponentEx::ModuleResText(localize_.GetResModule(), id)));
        }
    }
}

void TfrmKorvane::restore() {
    if (main_) {
        main_->showNormal();
        main_->raise();
        main_->activateWindow();
    }
}

void TfrmKorvane::endProgram() {
    // Recorded before any check, so each early return below leaves a pending request that
    // modalLoop, watchModal or the end of FormCreate takes up again.
    endRequested_ = true;
    if (ended_ || !startupDone_ || modalLoops_ > 0) {
        return;  // the start-up's end or the modal loop's end carries it out
    }
    // modalLoops_ counts only what the windows report through OnModalLoop. A box opened elsewhere,
    // such as the default ShowError's, is found here by asking Qt.
    if (QWidget* modal = QApplication::activeModalWidget()) {
        watchModal(modal);
        return;
    }
    // From here on further requests return at the first check, so OnEnd is called at most once.
    ended_ = true;
    if (OnEnd) {
        OnEnd();
    } else {
        // The loop ends here, as a quit message ends it: not by closing the windows, which
        // a toolkit's quit may try first and which the close button's option may refuse.
        QApplication::exit(0);
    }
}

void TfrmKorvane::modalLoop(bool running) {
    // Loops can nest, hence a count and not a flag: a dialog opened over another makes 2, closing
    // the inner one leaves 1 and nothing happens, closing the outer one gives 0 and a recorded end
    // is carried out.
    modalLoops_ += running ? 1 : -1;
    if (!running && modalLoops_ == 0 && endRequested_) {
        // After the nested loop has returned, from the loop that called it.
        QTimer::singleShot(0, this, [this] { endProgram(); });
    }
}

void TfrmKorvane::watchModal(QWidget* modal) {
    // Repeated requests while the same window is open must not connect to its `destroyed` signal
    // again.
    if (watchedModal_ == modal) {
        return;
    }
    if (watchedModal_) {
        watchedModal_->removeEventFilter(this);
    }
    watchedModal_ = modal;
    modal->installEventFilter(this);
    // Covers a window deleted without a Hide event passing the filter. If both happen, the second
    // call of endProgram finds ended_ set or checks again for whatever is still open.
    connect(modal, &QObject::destroyed, this,
            [this] { QTimer::singleShot(0, this, [this] { endProgram(); }); });
}

bool TfrmKorvane::eventFilter(QObject* watched, QEvent* event) {
    if (watched == watchedModal_ && event->type() == QEvent::Hide) {
        watchedModal_->removeEventFilter(this);
        watchedModal_ = nullptr;
        // The Hide event can come while the window's own loop is still on the stack, so the end is
        // posted to run after this event. The event itself is passed on as usual.
        QTimer::singleShot(0, this, [this] { endProgram(); });
    }
    return QObject::eventFilter(watched, event);
}

// There is a single record for all lines, and each accepted change overwrites it. The remote
// control is sent every one at once; the monitor and the provider get what the record holds at the
// next tick. If two lines change between two ticks, those two hear only of the later one.
void TfrmKorvane::lineData(std::uint32_t line, std::uint32_t kind) {
    if ((kind != 1 && kind != 2 && kind != 32) || !daemon_.CapiStarted() || !main_) {
        return;
    }
    const int slot = main_->SlotOfLine(line);
    TDaemonLineData* data = daemon_.LineData(line);
    // Leaves the record and statusChanged_ untouched, so nothing is sent for a line without a
    // slot, without data or with the state code -1.
    if (slot == 0 || data == nullptr || data->CallStateCode == -1) {
        return;
    }
    record_.Line = static_cast<std::uint32_t>(slot);
    record_.CallState = data->CallStateCode;
    record_.CallStateText = data->StateText;
    // The numbers in the names do not match across the two structures: StatusText1 goes to
    // ShortText2, StatusText3 to LongText3 and StatusText4 to LongText5. Follow this list, not the
    // digits.
    record_.ShortText2 = data->StatusText1;
    record_.ShortText3 = data->StatusText2;
    record_.MsnNumber = data->OwnNumberText;
    record_.MsnName = data->MsnName;
    record_.LongText3 = data->StatusText3;
    record_.PartyNumber = data->PlainNumberText;
    record_.LongText5 = data->StatusText4;
    record_.PartyName = data->CallerName;
    statusChanged_ = true;
    daemon_.RemoteControl().SendLineState(record_);
}

void TfrmKorvane::applyDaemonLanguage() {
    daemon_.applyLanguage(localize_.GetResModule(), localize_.GetLanguage() == "English");
}

platform::LResult TfrmKorvane::handle(const platform::Message& message) {
    switch (message.Msg) {
        // Everything that holds translated text is renewed here in one go. The splash may already
        // be gone, or never have been made, hence its check.
        case WM_LANGUAGECHANGED: {
            applyCaptions();
            if (splash_) {
                splash_->ApplyCaptions(localize_.GetResModule());
            }
            const bool english = localize_.GetLanguage() == "English";
            qtTexts_.Apply(localize_.GetLanguage());
            applyDaemonLanguage();
            SetOnlineLanguage(english);
            return 0;
        }
        case WM_DAEMON_TICK:
            // The flag gathers all changes since the last tick into one sending; a tick without a
            // change sends nothing.
            if (statusChanged_) {
                if (monitorActive_) {
                    // A failed broadcast is only traced. The provider link below is still served
                    // and the flag is cleared, so the same state is not tried again at the next
                    // tick.
                    try {
                        const auto bytes = record_.encode();
                        monitorSlot_->WriteMessage(TMailSlotWriter::kDomain, {},
                                                   static_cast<std::uint32_t>(bytes.size()),
                                                   bytes.data());
                        DebugWrite("*status-information successfully broadcasted");
                    } catch (const std::exception& error) {
                        DebugWrite(std::string("*error broadcasting status-information: ") +
                                   error.what());
                    }
                }
                // The two-way provider link hears the line state too (message 0x6567).
                if (TTspClient& provider = daemon_.TspClient(); provider.IsConnected()) {
                    provider.SendLineState(record_.Line, record_.CallState);
                }
                statusChanged_ = false;
            }
            return 0;
        case WM_DAEMON_ACTIVESTATE:
            // Only this field changes; the line's texts stay as the last line change left them,
            // and the whole record goes out with the next tick.
            record_.Active = message.wParam != 0 ? 1 : 0;
            statusChanged_ = true;
            return 0;
        case WM_DAEMON_LINEDATA:
            lineData(static_cast<std::uint32_t>(message.wParam),
                     static_cast<std::uint32_t>(message.lParam));
            return 0;
        case WM_DAEMON_PROGRESS:
            if (splash_) {
                splash_->ShowProgress(static_cast<int>(message.wParam));
            }
            return 0;
        case WM_DAEMON_ERROR: {
            // Both parameters carry pointers to C strings, and a null one counts as empty. They
            // are copied into strings before the box opens, because its nested loop can run for as
            // long as the user leaves it open.
            const std::string service =
                message.wParam != 0 ? reinterpret_cast<const char*>(message.wParam) : "";
            const auto* text = reinterpret_cast<const char*>(message.lParam);
            std::string body = text != nullptr ? text : "";
            DebugWrite("Capi:DP:" + body);
            // Kept even when no box may be shown, so that LastError() still has the text.
            lastError_ = "[" + service + "] " + body;
            if (!sessionEnding_ && !destroying_ && ShowError) {
                ShowError(toQString(service), toQString(body));
            }
            return 0;
        }
        case WM_DAEMON_TRACE: {
            const auto* service = reinterpret_cast<const char*>(message.wParam);
            const auto* text = reinterpret_cast<const char*>(message.lParam);
            DebugWrite(DaemonTraceFileLine(service != nullptr ? service : "",
                                           text != nullptr ? text : ""));
            return 0;
        }
        case WM_DAEMON_REQUESTTERMINATE:
            DebugWrite("REQTERM");
            if (main_) {
                main_->QuitWithoutConfirm = true;
            }
            // "-X" ends the telephone also while a message box is open that nobody may be
            // there to close (a message of the daemon, a question); a dialog the user works in
            // is waited for.
            closeOpenWindows(true);
            // If closeOpenWindows left a dialog open, this call only records the end, which
            // follows when that dialog closes.
            endProgram();
            return 0;
        case WM_DAEMON_SHOWMAINWINDOW:
            restore();
            return 0;
        default:
            return 0;
    }
    return 0;
}

}  // namespace korvane
