/*
 * Builds the phone's main window in code and turns buttons, menu items and keys into calls on the
 * daemon's engine. Call commands meet in ExecuteCommand as a command number, which acts on the
 * line of the selected panel; UpdateDisplay then asks the engine what is possible now and sets
 * buttons, menu items and texts to match. Changes reported by the daemon reach handle() as
 * messages and go through UpdateDisplay too. Controls and menus must exist before a display mode
 * or connection view is set, since both end in UpdateDisplay. Window position, mode and view are
 * read at construction and written back at destruction.
 */
#include "app/frm_main.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>

#include "app/frm_clipboard_number.h"
#include "app/frm_splash.h"
#include "controls/qt_text.h"
#include "daemon/daemon_messages.h"
#include "daemon/line_data.h"
#include "daemon/settings_values.h"
#include "daemon/sound_handler.h"
#include "foundation/ez_registry.h"
#include "foundation/trace.h"

namespace korvane {
namespace {

// Design geometry (96 dpi).
constexpr QRect kDisplay{8, 8, 200, 112};
// Keys 32 wide stand 36 apart and keys 28 high stand 32 apart, which leaves gaps of 4. The fourth
// row starts at 176 + 3 * 32 = 272 and ends at 300, just clear of kRowTop.
constexpr int kKeyLeft = 8, kKeyTop = 176, kKeyWidth = 32, kKeyHeight = 28, kKeyStep = 36,
              kKeyRowStep = 32;
// Dial, accept and pick-up are stacked on this place, hang-up and reject on the next one.
// UpdateDisplay shows either dial and hang-up or accept and reject, so that the stacked buttons do
// not cover each other.
constexpr QRect kDialPlace{124, 176, 84, 60};
constexpr QRect kRejectPlace{124, 240, 84, 60};
constexpr int kRowTop = 304;        // the row of BtnMSNExtended, BtnKeyR and BtnKeyClear
// The bottom row starts at 304 and is 24 high; a margin of 8 below it gives 336.
constexpr int kDesignHeight = 336;  // client height below the menu
constexpr int kSideLeft = 212, kSideWidth = 96;
// The third column of speed dial keys starts at 316 + 2 * 94 = 504 and ends at 594. With a margin
// of 8 this makes 602, the greatest width that SetDisplayMode works out.
constexpr int kKwLeft = 316, kKwWidth = 90, kKwColumnStep = 94;

constexpr std::uint32_t kIdBase = 44000;
constexpr std::uint32_t MSG_PLEASE_DIAL = 44170;
constexpr std::uint32_t MSG_ENQUIRY_NEEDS_TWO = 44171;
constexpr std::uint32_t MSG_ACTIVE_CALLS = 44172;
// Takes the panel number, 1 or 2, as its argument; see refreshTexts.
constexpr std::uint32_t MSG_LINE = 44173;
constexpr std::uint32_t MSG_IDLE = 44174;

// Caption ids of the buttons by command number (0 = no button).
constexpr std::array<std::uint32_t, kCommandCount> kButtonCaption{
    0,     44029, 44019, 44020, 44021, 44022, 44023, 44024, 44025, 44026,
    44027, 44028, 44030, 44031, 44033, 44034, 44038, 44040, 44032, 44014,
    44015, 44012, 44013, 44016, 44017, 44018, 0,     44042};
// Indexed by command number like kButtonCaption, so both tables must keep the same order and
// change together. The names become object names, and applyCaptions and SetDisplayMode look some
// of them up by exact spelling: "BtnBegin3PTY" and "BtnEnd3Pty" differ in case and have to stay so
// in all places.
constexpr std::array<const char*, kCommandCount> kButtonName{
    nullptr,      "BtnKey0", "BtnKey1",     "BtnKey2",    "BtnKey3",         "BtnKey4",
    "BtnKey5",    "BtnKey6", "BtnKey7",     "BtnKey8",    "BtnKey9",         "BtnKeyStar",
    "BtnKeyHash", "BtnDial", "BtnHangUp",   "BtnAccept",  "BtnPickUpFromAB", "BtnKeyR",
    "BtnReject",  "BtnHold", "BtnRetrieve", "BtnSuspend", "BtnResume",       "BtnBegin3PTY",
    "BtnEnd3Pty", "BtnECT",  nullptr,       "BtnKeyClear"};
// Menu items by command number, with their caption ids.
struct MenuCommand {
    const char* name;
    int command;
    std::uint32_t caption;
    QKeySequence key;
};

// Indexed by command minus cmdDigit0. The star and hash commands therefore have to follow directly
// after digit 9, as entries 10 and 11.
const QString kDigits[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "*", "#"};

}  // namespace

// The references are kept, not owned: loop, daemon and localize must outlive the window, and the
// destructor still writes to the daemon's settings. The message target is created here but gets
// its senders only at the end of the body.
TfrmMain::TfrmMain(platform::MessageLoop& loop, TISDNDaemon& daemon, TLocalize& localize,
                   QWidget* parent)
    : QMainWindow(parent),
      loop_(loop),
      daemon_(daemon),
      localize_(localize),
      target_(
          loop, [this](const platform::Message& m) { return handle(m); }, "TfrmMain") {
    DebugWrite("Main:Beg");
    setObjectName("TfrmMain");
    // Both build steps come before the display calls below, because UpdateDisplay goes through
    // commandButtons_, commandActions_ and the menu pointers, several of them without a null test.
    buildControls();
    buildMenus();
    TEZRegistry& store = daemon_.SettingsStore();
    move(ReadSettingInt(store, "Windows\\MainWndLeft", 80),
         ReadSettingInt(store, "Windows\\MainWndTop", 80));
    // A stored 3 passes this range check, but no menu item stands for it; SetDisplayMode turns it
    // into 0.
    int mode = ReadSettingIntInRange(store, "Windows\\DisplayMode", 0, 6, 0);
    SetDisplayMode(mode);
    SetConnectionView(ReadSettingIntInRange(store, "Windows\\ConnectionDisplay", 1, 2, 1));
    // Registered last, when the controls that handle() writes to are in place. The captions depend
    // on this step: applyCaptions runs from WM_LANGUAGECHANGED and from nowhere else, and until
    // then the menus have empty titles.
    target_.registerWithLanguage(localize_);
    target_.registerWithDaemon(daemon_);
    DebugWrite("Main:End");
}

// Stores what the constructor reads back, under the same four setting names. A value added to one
// side has to be added to the other.
TfrmMain::~TfrmMain() {
    DebugWrite("MainD:Beg");
    // Taken off its senders before anything else, because the handler captures this window and
    // would work on controls that are about to be destroyed.
    target_.unregister();
    TEZRegistry& store = daemon_.SettingsStore();
    // x() and move() both count the window frame for a top-level window, so storing one and
    // restoring with the other does not shift the window from run to run.
    store.WriteValue("Windows\\MainWndLeft", Variant(static_cast<std::int32_t>(x())));
    store.WriteValue("Windows\\MainWndTop", Variant(static_cast<std::int32_t>(y())));
    store.WriteValue("Windows\\DisplayMode", Variant(static_cast<std::int32_t>(DisplayMode)));
    store.WriteValue("Windows\\ConnectionDisplay",
                     Variant(static_cast<std::int32_t>(ConnectionView)));
    DebugWrite("MainD:End");
}

// Asks for the resource module on each call instead of keeping it, so that the text comes from the
// language in force at that moment. Texts already set do not change by themselves; applyCaptions
// and UpdateDisplay have to set them again.
QString TfrmMain::Text(std::uint32_t id) const {
    return toQString(TComponentEx::ModuleResText(localize_.GetResModule(), id));
}

// --- building ------------------------------------------------------------------------------

QPushButton* TfrmMain::addButton(const char* name, QWidget* parent, QRect place, int command) {
    // The Qt parent owns the button and deletes it; commandButtons_ only points to it. Command 0
    // means a button without a command: it is not entered in the table and nothing is connected
    // here.
    auto* button = new QPushButton(parent);
    button->setObjectName(name);
    button->setGeometry(place);
    // A click must not take the focus from the number box: dialDigit inserts at the cursor while
    // the box has the focus and appends at the end otherwise.
    button->setFocusPolicy(Qt::NoFocus);
    if (command > 0) {
        commandButtons_.at(command) = button;
        // Both signals are connected for each command button, and the two opposite tests on
        // cmdHash let exactly one of them act. Without them one click would execute the command
        // twice.
        connect(button, &QPushButton::pressed, this, [this, command] {
            if (command <= cmdHash) {
                ExecuteCommand(command);  // a digit acts on pressing, not on releasing
            }
        });
        connect(button, &QPushButton::clicked, this, [this, command] {
            if (command > cmdHash) {
                ExecuteCommand(command);
            }
        });
    }
    return button;
}

void TfrmMain::buildControls() {
    auto* client = new QWidget(this);
    client->setObjectName("ClientArea");
    setCentralWidget(client);

    ImgDisplay = new QFrame(client);
    ImgDisplay->setObjectName("ImgDisplay");
    ImgDisplay->setGeometry(kDisplay);
    ImgDisplay->setFrameShape(QFrame::Panel);
    ImgDisplay->setFrameShadow(QFrame::Sunken);
    // The frame paints the palette's window colour over its area only with this flag set.
    ImgDisplay->setAutoFillBackground(true);
    QPalette display = ImgDisplay->palette();
    display.setColor(QPalette::Window, QColor(0xC8, 0xD8, 0xB0));
    display.setColor(QPalette::WindowText, Qt::black);
    ImgDisplay->setPalette(display);
    auto label = [this](const char* name, QRect place, bool bold = false) {
        auto* l = new QLabel(ImgDisplay);
        l->setObjectName(name);
        l->setGeometry(place);
        QFont f = l->font();
        f.setPointSize(bold ? 10 : 8);
        f.setBold(bold);
        l->setFont(f);
        return l;
    };
    // The labels are children of the frame, so their places count from its corner and not from the
    // client area.
    LabLine = label("LabLine", {6, 4, 188, 14});
    LabStatus = label("LabStatus", {6, 20, 56, 16});
    PanelState = label("PanelState", {62, 20, 132, 16}, true);
    LabDuration = label("LabDuration", {6, 38, 56, 16});
    PanelDauer = label("PanelDauer", {62, 38, 64, 16});
    PanelCharges = label("PanelCharges", {128, 38, 66, 16});
    LabDispTln = label("LabDispTln", {6, 58, 188, 20}, true);
    LabCalledId = label("LabCalledId", {6, 80, 188, 28});
    LabCalledId->setWordWrap(true);
    // The list lies over the labels from y = 20 to 108. LabLine ends at 18 and stays readable
    // above it, which is why SetConnectionView hides the other labels but not that one.
    ListBoxConnections = new QListWidget(ImgDisplay);
    ListBoxConnections->setObjectName("ListBoxConnections");
    ListBoxConnections->setGeometry(4, 20, 192, 88);
    ListBoxConnections->hide();
    // The row is the panel number minus one. The test drops the -1 that Qt reports when no row is
    // current.
    connect(ListBoxConnections, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row == 0 || row == 1) {
            SelectLineSlot(row + 1, true);
        }
    });

    JCBNr = new QComboBox(client);
    JCBNr->setObjectName("JCBNr");
    JCBNr->setEditable(true);
    // The box must not add entries by itself on Enter; dial() decides which numbers enter the
    // list.
    JCBNr->setInsertPolicy(QComboBox::NoInsert);
    JCBNr->setGeometry(8, 128, 200, 26);
    JCBNr->lineEdit()->setValidator(nullptr);
    // Box and inner edit field are both watched, so eventFilter sees Enter and Escape whichever of
    // the two receives the key.
    JCBNr->installEventFilter(this);
    JCBNr->lineEdit()->installEventFilter(this);

    for (int i = 0; i < 12; ++i) {
        // Rows 1 2 3 / 4 5 6 / 7 8 9 / * 0 #
        static constexpr int kCommandAt[12] = {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 1, 12};
        // Maps the place on the pad to the command, as command 1 is digit 0. Example: i = 10 gives
        // command 1, the key "0", in column 10 % 3 = 1 and row 10 / 3 = 3, so at x = 8 + 36 = 44
        // and y = 176 + 96 = 272.
        const int command = kCommandAt[i];
        addButton(
            kButtonName[command], client,
            {kKeyLeft + (i % 3) * kKeyStep, kKeyTop + (i / 3) * kKeyRowStep, kKeyWidth, kKeyHeight},
            command);
    }
    addButton("BtnDial", client, kDialPlace, cmdDial);
    addButton("BtnAccept", client, kDialPlace, cmdAccept);
    // Hidden from the start, as it shares its place with dial and accept. SetDisplayMode moves it
    // along with them but does not show it.
    addButton("BtnPickUpFromAB", client, kDialPlace, cmdPickUpFromAB)->hide();
    addButton("BtnHangUp", client, kRejectPlace, cmdHangUp);
    addButton("BtnReject", client, kRejectPlace, cmdReject);
    BtnKeyR = addButton("BtnKeyR", client, {kKeyLeft, kRowTop, kKeyWidth, 24}, cmdEnquiry);
    BtnMSNExtended = addButton("BtnMSNExtended", client,
                               {kKeyLeft + kKeyStep, kRowTop, 2 * kKeyStep - 4, 24}, 0);
    BtnMSNExtended->setEnabled(false);  // the own-number popup is not built yet
    BtnMSNExtended->setToolTip("MSN");
    BtnKeyClear = addButton("BtnKeyClear", client, {124, kRowTop, 84, 24}, cmdClear);
    int top = 8;
    for (const char* name :
         {"BtnPhoneBook", "BtnJournal", "BtnAB", "BtnAws", "BtnCD", "BtnPreferences"}) {
        auto* b = addButton(name, client, {kSideLeft, top, kSideWidth, 22}, 0);
        b->setEnabled(false);  // their windows are not built yet
        top += 24;
    }
    // The upper group of six buttons ends at 8 + 5 * 24 + 22 = 150; the second group starts 10
    // lower. Its seven buttons end at 160 + 6 * 24 + 22 = 326, within the design height.
    top = 160;
    for (int command :
         {cmdSuspend, cmdResume, cmdHold, cmdRetrieve, cmdBegin3Pty, cmdEnd3Pty, cmdECT}) {
        addButton(kButtonName[command], client, {kSideLeft, top, kSideWidth, 22}, command);
        top += 24;
    }
    for (int k = 0; k < kSpeedDialKeys; ++k) {
        const std::string name = "BtnKw" + std::to_string(k + 1);
        // Ten keys to a column. Example: k = 23 is column 2, row 3, so x = 316 + 2 * 94 = 504 and
        // y = 8 + 3 * 32 = 104; its name is "BtnKw24", while the tag keeps the 23.
        auto* b =
            addButton(name.c_str(), client,
                      {kKwLeft + (k / 10) * kKwColumnStep, 8 + (k % 10) * 32, kKwWidth, 28}, 0);
        b->setProperty("Tag", k);
        b->setEnabled(false);  // speed dial needs the phone book, not built yet
        speedDialButtons_.at(k) = b;
    }
}

QAction* TfrmMain::addAction(QMenu* menu, const char* name, int command, QKeySequence key) {
    // Created without text; applyCaptions finds the action by its object name and fills it in. A
    // new item therefore needs an entry in the table there, too.
    QAction* action = menu->addAction(QString());
    action->setObjectName(name);
    if (!key.isEmpty()) {
        action->setShortcut(key);
    }
    // A command above 0 is entered in commandActions_, through which UpdateDisplay enables and
    // hides it. UpdateDisplay uses the entries for dial, hang up, accept, reject and enquiry
    // without a null test, so these five menu items must be built. With command 0 the caller
    // connects the action itself.
    if (command > 0) {
        commandActions_.at(command) = action;
        connect(action, &QAction::triggered, this, [this, command] { ExecuteCommand(command); });
    }
    return action;
}

void TfrmMain::buildMenus() {
    QMenu* phone = menuBar()->addMenu(QString());
    phone->setObjectName("miTelefon");
    addAction(phone, "miDial", cmdDial, QKeySequence("Ctrl+W"));
    addAction(phone, "miHangUp", cmdHangUp, QKeySequence("Ctrl+H"));
    addAction(phone, "miInAccept", cmdAccept, QKeySequence("Ctrl+A"));
    addAction(phone, "miPickUpFromAB", cmdPickUpFromAB, QKeySequence("Ctrl+Q"));
    addAction(phone, "miInReject", cmdReject);
    miRedial = addAction(phone, "miRedial", cmdRedial, QKeySequence("Ctrl+R"));
    QAction* clip = addAction(phone, "miNumberFromClipboard", 0, QKeySequence("Shift+Ctrl+V"));
    connect(clip, &QAction::triggered, this, [this] { NumberFromClipboard(); });
    phone->addSeparator();
    addAction(phone, "miRueckfrage", cmdEnquiry, QKeySequence("Ctrl+E"));
    addAction(phone, "miHold", cmdHold);
    addAction(phone, "miRetrieve", cmdRetrieve);
    addAction(phone, "miSuspend", cmdSuspend);
    addAction(phone, "miResume", cmdResume);
    addAction(phone, "miBegin3Pty", cmdBegin3Pty);
    addAction(phone, "miEnd3Pty", cmdEnd3Pty);
    addAction(phone, "miECT", cmdECT);
    phone->addSeparator();
    QAction* quit = addAction(phone, "miBeenden", 0);
    connect(quit, &QAction::triggered, this, [this] {
        // Set before close(), as closeEvent uses it to tell this item from the window's X button,
        // which may be set to just hide the window.
        QuitRequested = true;
        close();
    });

    QMenu* view = menuBar()->addMenu(QString());
    view->setObjectName("miAnsicht");
    auto* modes = new QActionGroup(this);
    // In menu order, each with its mode number, which is not its position: the second item is mode
    // 2 and the last one mode 1. No item carries mode 3. The shortcuts below belong to the same
    // positions.
    const std::array<std::pair<const char*, int>, 6> items{{{"miDisplayStandard", 0},
                                                            {"miExtendedKw10", 2},
                                                            {"miExtendedKw20", 5},
                                                            {"miExtendedKw30", 6},
                                                            {"miDisplaySimple", 4},
                                                            {"miDisplayKompakt", 1}}};
    const std::array<const char*, 6> keys{"Alt+1", "Alt+2", "", "", "Alt+3", "Alt+4"};
    for (std::size_t i = 0; i < items.size(); ++i) {
        QAction* a = addAction(view, items[i].first, 0, QKeySequence(keys[i]));
        a->setCheckable(true);
        modes->addAction(a);
        const int mode = items[i].second;
        // Filed under the mode number, not the menu position, so that SetDisplayMode can tick the
        // item by comparing the index with the mode.
        displayModeActions.at(static_cast<std::size_t>(mode)) = a;
        connect(a, &QAction::triggered, this, [this, mode] {
            if (mode != DisplayMode) {
                SetDisplayMode(mode);
            }
        });
    }
    view->addSeparator();
    auto* views = new QActionGroup(this);
    miDisplaySingleCon = addAction(view, "miDisplaySingleCon", 0);
    miDisplayListCon = addAction(view, "miDisplayListCon", 0);
    for (auto [action, v] : {std::pair{miDisplaySingleCon, 1}, std::pair{miDisplayListCon, 2}}) {
        action->setCheckable(true);
        views->addAction(action);
        connect(action, &QAction::triggered, this, [this, v] { SetConnectionView(v); });
    }
    view->addSeparator();
    miShowLine1 = addAction(view, "miShowLine1", 0, QKeySequence(Qt::Key_F11));
    miShowLine2 = addAction(view, "miShowLine2", 0, QKeySequence(Qt::Key_F12));
    // These two are in no action group, so Qt toggles just the one that was chosen. SelectLineSlot
    // puts both ticks right and relies on this behaviour in its first test.
    for (auto [action, slot] : {std::pair{miShowLine1, 1}, std::pair{miShowLine2, 2}}) {
        action->setCheckable(true);
        connect(action, &QAction::triggered, this, [this, slot] { SelectLineSlot(slot, true); });
    }

    QMenu* language = menuBar()->addMenu(QString());
    language->setObjectName("miSprache");
    miLangGerman = addAction(language, "miLangGerman", 0);
    miLangEnglish = addAction(language, "miLangEnglish", 0);
    miLangGerman->setCheckable(true);
    miLangEnglish->setCheckable(true);
    // Set anew at each opening: a checkable item toggles itself when chosen, so its tick alone
    // does not tell which language is in force, and the two items are in no group.
    connect(language, &QMenu::aboutToShow, this, [this] {
        miLangGerman->setChecked(localize_.GetLanguage() == "Default");
        miLangEnglish->setChecked(localize_.GetLanguage() == "English");
        miLangEnglish->setEnabled(localize_.LanguageAvailable("English"));
    });
    connect(miLangGerman, &QAction::triggered, this, [this] { switchLanguage("Default"); });
    connect(miLangEnglish, &QAction::triggered, this, [this] { switchLanguage("English"); });

    QMenu* help = menuBar()->addMenu(QString());
    help->setObjectName("miHilfe");
    QAction* about = addAction(help, "miAbout", 0);
    connect(about, &QAction::triggered, this, [this] {
        TfrmSplash box(daemon_.Product(), localize_.GetResModule(), false, this);
        box.exec();
    });
}

// Modal. The number goes into the box only when the dialog is accepted, and it is not dialled; a
// dismissed dialog leaves the box as it was.
void TfrmMain::NumberFromClipboard() {
    TfrmClipboardNumber dialog(loop_, localize_, this);
    if (dialog.exec() == QDialog::Accepted) {
        JCBNr->setEditText(dialog.NumberText);
    }
}

// --- texts ---------------------------------------------------------------------------------

void TfrmMain::applyCaptions() {
    // Starts at 1 because command 0 is no command. Redial has neither button nor caption, so its
    // entry is passed over.
    for (int c = 1; c < kCommandCount; ++c) {
        if (commandButtons_.at(c) != nullptr && kButtonCaption.at(c) != 0) {
            commandButtons_.at(c)->setText(Text(kButtonCaption.at(c)));
        }
    }
    if (auto* b = findChild<QPushButton*>("BtnPickUpFromAB")) {
        b->setToolTip(Text(44039));
    }
    LabStatus->setText(Text(44005));
    LabDuration->setText(Text(44004));
    // These buttons were made with command 0 and are missing from commandButtons_, so they are
    // found by object name. In this and the next two tables a name that matches nothing is skipped
    // silently and its control keeps an empty text.
    const std::pair<const char*, std::uint32_t> named[] = {
        {"BtnPhoneBook", 44007}, {"BtnJournal", 44008},     {"BtnAws", 44009},
        {"BtnCD", 44010},        {"BtnPreferences", 44011}, {"BtnAB", 44041}};
    for (const auto& [name, id] : named) {
        if (auto* b = findChild<QPushButton*>(name)) {
            b->setText(Text(id));
        }
    }
    const std::pair<const char*, std::uint32_t> menus[] = {
        {"miTelefon", 44046}, {"miAnsicht", 44068}, {"miSprache", 44088}, {"miHilfe", 44123}};
    for (const auto& [name, id] : menus) {
        if (auto* m = findChild<QMenu*>(name)) {
            m->setTitle(Text(id));
        }
    }
    const std::pair<const char*, std::uint32_t> actions[] = {{"miDial", 44047},
                                                             {"miHangUp", 44048},
                                                             {"miInAccept", 44049},
                                                             {"miPickUpFromAB", 44050},
                                                             {"miInReject", 44051},
                                                             {"miRedial", 44052},
                                                             {"miNumberFromClipboard", 44053},
                                                             {"miRueckfrage", 44054},
                                                             {"miHold", 44055},
                                                             {"miRetrieve", 44056},
                                                             {"miSuspend", 44057},
                                                             {"miResume", 44058},
                                                             {"miBegin3Pty", 44059},
                                                             {"miEnd3Pty", 44060},
                                                             {"miECT", 44061},
                                                             {"miBeenden", 44067},
                                                             {"miDisplayStandard", 44069},
                                                             {"miExtendedKw10", 44071},
                                                             {"miExtendedKw20", 44072},
                                                             {"miExtendedKw30", 44073},
                                                             {"miDisplaySimple", 44074},
                                                             {"miDisplayKompakt", 44075},
                                                             {"miDisplaySingleCon", 44083},
                                                             {"miDisplayListCon", 44084},
                                                             {"miShowLine1", 44085},
                                                             {"miShowLine2", 44086},
                                                             {"miLangGerman", 44089},
                                                             {"miLangEnglish", 44090},
                                                             {"miAbout", 44143}};
    for (const auto& [name, id] : actions) {
        if (auto* a = findChild<QAction*>(name)) {
            a->setText(Text(id));
        }
    }
    rebuildCaption();
}

// Called on a change of language and on each change of display mode. The latter also runs in the
// constructor, so the title is there before the first language message.
void TfrmMain::rebuildCaption() {
    // The own number that calls go out with ("<>" for none).
    const std::string own = ReadSettingText(daemon_.SettingsStore(), "Numbers\\OwnMsn", "");
    BtnMSNExtended->setText(own.empty() ? QString("<>") : toQString(own));
    const std::string product = daemon_.Product().Product;
    setWindowTitle(product.empty() ? Text(43000) : toQString(product));
}

// Only switches and stores; the texts of this window follow when WM_LANGUAGECHANGED arrives.
void TfrmMain::switchLanguage(const std::string& name) {
    localize_.SetLanguage(name);
    // Stores what the localizer reports after the switch, not the name asked for, so the setting
    // holds the language really in force.
    daemon_.SettingsStore().WriteValue("Windows\\Language", Variant(localize_.GetLanguage()));
}

// --- line panels ---------------------------------------------------------------------------

int TfrmMain::SlotOfLine(std::uint32_t line) const {
    if (line != 0 && line == SlotLines[0]) {
        return 1;
    }
    if (line != 0 && line == SlotLines[1]) {
        return 2;
    }
    return 0;
}

// Panel numbers count from 1, the array from 0. Whatever SelectedSlot holds other than 2 is read
// as the first panel.
std::uint32_t TfrmMain::GetActiveLineEntry() const {
    return SlotLines.at(SelectedSlot == 2 ? 1 : 0);
}

std::uint32_t TfrmMain::GetOtherLine() const {
    return SlotLines.at(GetOtherSlot() - 1);
}

// Makes a panel the active one. With toggleCalls set, and automatic hold switched on in the
// options, the calls follow: the call of the chosen panel becomes active and the other one is
// held. Callers that have already moved the calls pass false.
void TfrmMain::SelectLineSlot(int slot, bool toggleCalls) {
    // A panel number from outside is kept within the two panels.
    slot = slot == 2 ? 2 : 1;
    // Exactly one tick means the panel is already fully selected. Example: panel 1 is active and
    // F11 is pressed again; Qt clears its tick, both are now unticked, and the code goes on to
    // tick it again. Two clear ticks before the first selection let that one through as well.
    if (slot == SelectedSlot && miShowLine1->isChecked() != miShowLine2->isChecked()) {
        return;
    }
    // Panel and ticks are set before the list row below. Setting the row emits currentRowChanged,
    // whose handler calls this method again; that inner call then finds the panel selected with
    // one tick and returns at once.
    SelectedSlot = slot;
    miShowLine1->setChecked(slot == 1);
    miShowLine2->setChecked(slot == 2);
    if (TKVSoundHandler* sound = daemon_.SoundHandler()) {
        sound->SetActiveLine(static_cast<std::uint32_t>(slot));  // the sound card follows
    }
    if (ConnectionView == 2 && ListBoxConnections->currentRow() != slot - 1) {
        ListBoxConnections->setCurrentRow(slot - 1);
    }
    TDaemonEngine& engine = daemon_.Engine();
    const std::uint32_t line = GetActiveLineEntry();
    const std::uint32_t other = GetOtherLine();
    if (toggleCalls && line != 0 && other != 0 && daemon_.Options().AutoHold) {
        // One swap of both calls is tried first. If the engine refuses it, holding and retrieving
        // are each asked for and done separately, the hold first, so that the question about
        // retrieving is put after the other call has been dealt with.
        if (possible([&] { return engine.Makeln(line, other); })) {
            engine.Makeln(line, other);
        } else {
            if (possible([&] { return engine.Hold(other); })) {
                engine.Hold(other);
            }
            if (possible([&] { return engine.Retrieve(line); })) {
                engine.Retrieve(line);
            }
        }
    }
    UpdateDisplay(line);
}

// --- the dispatcher ------------------------------------------------------------------------

bool TfrmMain::possible(const std::function<bool()>& ask) const {
    // Makes the same engine call as the real command, but in query mode, where it answers whether
    // the command could be carried out. The mode is one flag for the whole engine, so ask must not
    // call possible() itself: the inner call would switch the mode off for the rest of the outer
    // one.
    TDaemonEngine& engine = daemon_.Engine();
    engine.QueryMode = true;
    bool result = false;
    try {
        result = ask();
    } catch (...) {
        // The flag has to go back on an exception as well, or the next real command would be taken
        // for a question.
        engine.QueryMode = false;
        throw;
    }
    engine.QueryMode = false;
    return result;
}

void TfrmMain::dialDigit(std::uint32_t line, const std::string& digit) {
    // Where a digit goes depends on the state of the line: into the number box when idle, where
    // nothing is sent until dial(); to the exchange as a further digit in set-up; into the call
    // when connected. In other states it is dropped.
    TDaemonEngine& engine = daemon_.Engine();
    switch (engine.GetLineState(line)) {
        case kLineIdle: {
            QLineEdit* edit = JCBNr->lineEdit();
            // insert() puts the digit at the cursor and replaces a selection; without the focus
            // the digit goes to the end. With "123" and the cursor after the 1, a 9 gives "1923",
            // without the focus "1239".
            if (edit->hasFocus()) {
                edit->insert(toQString(digit));
            } else {
                JCBNr->setEditText(JCBNr->currentText() + toQString(digit));
            }
            break;
        }
        case kLineSetup:
            engine.LineDial(line, digit);
            break;
        case kLineConnected:
            if (engine.GetLine(line).CallKind() == 2) {
                engine.LineDial(line, digit);
            } else {
                engine.SendDTMF(line, digit, 100, 40, 0);
            }
            break;
        default:
            break;
    }
}

void TfrmMain::dial() {
    // Blanks around the number are removed before the test, so a box holding nothing but blanks
    // starts no call.
    const std::string number = fromQString(JCBNr->currentText().trimmed());
    std::uint32_t line = GetActiveLineEntry();
    if (number.empty()) {
        return;
    }
    // In set-up the number goes out as further digits, when connected as DTMF, otherwise a
    // new call starts from the own number; the daemon may choose another free line.
    const bool idle = daemon_.Engine().GetLineState(line) == kLineIdle;
    // The state was read before the call, as dialling changes it. A number enters the list only if
    // the engine took it, a new call was started and the text is not yet listed; further digits
    // for a running call stay out.
    if (daemon_.Engine().Dial(line, number) && idle && JCBNr->findText(JCBNr->currentText()) < 0) {
        JCBNr->insertItem(0, JCBNr->currentText());  // the recent numbers of this session
    }
}

void TfrmMain::ExecuteCommand(int command) {
    TDaemonEngine& engine = daemon_.Engine();
    // Read once before the command. An enquiry changes the selected panel, which is why the code
    // after the switch asks for the active line again.
    const std::uint32_t line = GetActiveLineEntry();
    switch (command) {
        case cmdNone:
            break;
        case cmdDial:
            dial();
            break;
        case cmdHangUp:
            engine.HangUp(line, 0);
            break;
        case cmdAccept:
            engine.AnswerCall(line, 0, 0);
            break;
        case cmdReject:
            engine.AnswerCall(line, 1, 0);
            break;
        case cmdPickUpFromAB:
            // The answering machine is not built yet: there is no script to take over from.
            break;
        // Swaps the two calls if the engine allows it; otherwise holds the current call, changes
        // to the other panel and asks there for a number. If neither is possible, nothing changes.
        // The panel is selected with false because the calls have just been moved; with true the
        // swap could be done a second time and undo the first.
        case cmdEnquiry: {
            const std::uint32_t other = GetOtherLine();
            if (possible([&] { return engine.Makeln(line, other); })) {
                engine.Makeln(line, other);
                SelectLineSlot(GetOtherSlot(), false);
            } else if (possible([&] { return engine.Hold(line); })) {
                engine.Hold(line);
                SelectLineSlot(GetOtherSlot(), false);
                // Asked after the change of panel, so the prompt appears on the line that is to be
                // dialled from, not on the held one. The pointer may be null.
                if (TDaemonLineData* data = daemon_.LineData(GetActiveLineEntry())) {
                    data->ShowTimedText(fromQString(Text(MSG_PLEASE_DIAL)), 20);
                }
            }
            break;
        }
        case cmdHold:
            engine.Hold(line);
            break;
        case cmdRetrieve:
            engine.Retrieve(line);
            break;
        // Both commands read the same setting, and UpdateDisplay asks with it as well, so that the
        // buttons are enabled for the code that will really be used.
        case cmdSuspend:
        case cmdResume: {
            const std::string code =
                ReadSettingText(daemon_.SettingsStore(), "SuspendResumeCode", "0");
            command == cmdSuspend ? engine.Suspend(line, code) : engine.Resume(line, code);
            break;
        }
        case cmdBegin3Pty:
            engine.Begin3PTY(SlotLines[0], SlotLines[1]);
            break;
        case cmdEnd3Pty:
            engine.End3PTY(SlotLines[0]);
            break;
        case cmdECT:
            engine.ExplicitCallTransfer(SlotLines[0], SlotLines[1]);
            break;
        case cmdRedial:
            if (JCBNr->count() > 0) {
                JCBNr->setEditText(JCBNr->itemText(0));
                dial();
            }
            break;
        case cmdClear: {
            // chop() on an empty text does nothing, so clearing an empty box does no harm.
            QString text = JCBNr->currentText();
            text.chop(1);
            JCBNr->setEditText(text);
            break;
        }
        default:
            // The digits, star and hash have no case of their own. The range test also protects
            // the index into kDigits; a number outside it is ignored.
            if (command >= cmdDigit0 && command <= cmdHash && engine.IsValidLine(line)) {
                dialDigit(line, fromQString(kDigits[command - cmdDigit0]));
            }
            break;
    }
    // The enquiry is left out because it has just put up this text itself; clearing it here would
    // remove the prompt before anyone sees it.
    if (TDaemonLineData* data = daemon_.LineData(GetActiveLineEntry());
        data != nullptr && data->TimedTextActive != 0 && command != cmdEnquiry &&
        command != cmdNone) {
        data->ClearTimedText();  // the next key press ends "please dial" on its own line
    }
    UpdateDisplay(GetActiveLineEntry());
}

// --- display -------------------------------------------------------------------------------

void TfrmMain::UpdateDisplay(std::uint32_t line) {
    // A message about the other panel still needs the full pass: conference and transfer depend on
    // both lines, and enquiry on the second one. The pass then works with the active line, the one
    // the display shows.
    if (line != GetActiveLineEntry()) {
        refreshConnectionList();
        line = GetActiveLineEntry();
    }
    TDaemonEngine& engine = daemon_.Engine();
    const bool valid = engine.IsValidLine(line);
    auto enable = [&](int command, bool on) {
        if (QPushButton* b = commandButtons_.at(command)) {
            b->setEnabled(on);
        }
        if (QAction* a = commandActions_.at(command)) {
            a->setEnabled(on);
        }
    };
    const std::uint32_t one = SlotLines[0], two = SlotLines[1];
    // The same questions are put to the engine as the commands will ask it to carry out, so no
    // rule about call states is repeated here. The validity test comes first and keeps an invalid
    // line from being asked about.
    enable(cmdDial, valid && possible([&] { return engine.MakeCall(line, 0); }));
    enable(cmdHangUp, valid && possible([&] { return engine.HangUp(line, 0); }));
    enable(cmdAccept, valid && possible([&] { return engine.AnswerCall(line, 0, 0); }));
    enable(cmdReject, valid && possible([&] { return engine.AnswerCall(line, 1, 0); }));
    enable(cmdPickUpFromAB, false);
    enable(cmdHold, valid && possible([&] { return engine.Hold(line); }));
    enable(cmdRetrieve, valid && possible([&] { return engine.Retrieve(line); }));
    const std::string code = ReadSettingText(daemon_.SettingsStore(), "SuspendResumeCode", "0");
    enable(cmdSuspend, valid && possible([&] { return engine.Suspend(line, code); }));
    enable(cmdResume, valid && possible([&] { return engine.Resume(line, code); }));
    enable(cmdBegin3Pty,
           one != 0 && two != 0 && possible([&] { return engine.Begin3PTY(one, two); }));
    enable(cmdEnd3Pty, one != 0 && possible([&] { return engine.End3PTY(one); }));
    enable(cmdECT,
           one != 0 && two != 0 && possible([&] { return engine.ExplicitCallTransfer(one, two); }));
    // Taken from the button just set, so that redial and number box follow the same answer. With
    // an invalid line the box stays open for typing although dialling is off.
    const bool dialling = commandButtons_[cmdDial]->isEnabled();
    miRedial->setEnabled(dialling);
    // The keypad dials into the box when idle, overlap digits in set-up, DTMF when connected.
    JCBNr->setEnabled(dialling || !valid);
    if (two == 0) {
        BtnKeyR->setEnabled(true);
        BtnKeyR->setToolTip(Text(MSG_ENQUIRY_NEEDS_TWO));
        commandActions_[cmdEnquiry]->setEnabled(false);
    } else {
        BtnKeyR->setEnabled(true);
        BtnKeyR->setToolTip(QString());
        commandActions_[cmdEnquiry]->setEnabled(true);
    }
    // Which of the two buttons sits on each place: accept/reject while a call comes in.
    const bool incoming = valid && engine.GetLine(line).IsIncomingCall();
    commandButtons_[cmdAccept]->setVisible(incoming);
    commandButtons_[cmdReject]->setVisible(incoming);
    commandButtons_[cmdDial]->setVisible(!incoming);
    commandButtons_[cmdHangUp]->setVisible(!incoming);
    for (int c : {cmdDial, cmdHangUp, cmdAccept, cmdReject}) {
        // isVisibleTo() tells whether the button would show if the window did. isVisible() would
        // be false for all four while the window is hidden or not yet shown, and would take the
        // items out of the menu.
        commandActions_[c]->setVisible(commandButtons_[c]->isVisibleTo(this));
    }
    refreshTexts(line);
    refreshConnectionList();
}

// Fills the single-connection display. Without line data or a valid line the labels are cleared,
// so nothing of an earlier call remains; the number box is left alone.
void TfrmMain::refreshTexts(std::uint32_t line) {
    LabLine->setText(toQString(TComponentEx::ModuleResText(localize_.GetResModule(), MSG_LINE,
                                                           std::to_string(SelectedSlot))));
    TDaemonLineData* data = daemon_.LineData(line);
    TDaemonEngine& engine = daemon_.Engine();
    if (data == nullptr || !engine.IsValidLine(line)) {
        for (QLabel* l : {PanelState, PanelDauer, PanelCharges, LabCalledId, LabDispTln}) {
            l->clear();
        }
        return;
    }
    const bool idle = engine.GetLineState(line) == kLineIdle;
    // A timed text such as "please dial" covers the state text as long as it is active. The idle
    // text stands in only when both the result is empty and the line is idle.
    PanelState->setText(toQString(data->TimedTextActive != 0 ? data->TimedText : data->StateText));
    if (PanelState->text().isEmpty() && idle) {
        PanelState->setText(Text(MSG_IDLE));
    }
    PanelDauer->setText(toQString(data->TimeText1));
    PanelCharges->setText(toQString(data->ChargeTextValue));
    LabDispTln->setVisible(!idle);
    // The remote party: its name, else the number as the line data describe it.
    std::string party;
    for (const std::string* text : {&data->DisplayName, &data->CallerName, &data->DescribedNumber,
                                    &data->PlainNumberText, &data->DialledText}) {
        // Takes the first text that is not empty, so the order of the list above is the order of
        // preference. Example: with no display name but a caller name and a number, the caller
        // name is shown. The digits from the engine come last.
        if (party.empty()) {
            party = *text;
        }
    }
    if (party.empty()) {
        party = engine.GetLine(line).RemoteNumber().Digits;
    }
    LabDispTln->setText(toQString(party));
    // For an incoming call this label shows the state and, on a second line, which own number was
    // called, by name if it has one. Other calls leave it empty.
    if (!idle && engine.GetLine(line).IsIncomingCall()) {
        const std::string own = !data->MsnName.empty() ? data->MsnName : data->OwnNumberText;
        LabCalledId->setText(
            toQString(own.empty() ? data->StateText : data->StateText + "\n" + own));
    } else {
        LabCalledId->clear();
    }
    // The box shows the other party's number during a call, but not while the user is typing in
    // it: the daemon's messages come through here and would overwrite the entry.
    if (!idle && !JCBNr->lineEdit()->hasFocus()) {
        const std::string remote = engine.GetLine(line).RemoteNumber().Digits;
        if (!remote.empty()) {
            JCBNr->setEditText(toQString(remote));
        }
    }
}

void TfrmMain::refreshConnectionList() {
    if (ConnectionView != 2) {
        return;
    }
    // clear() and setCurrentRow() would otherwise emit currentRowChanged, and the handler of that
    // signal selects a panel and may swap calls. A mere refresh of the texts must not do that.
    const QSignalBlocker block(ListBoxConnections);
    ListBoxConnections->clear();
    // Both panels get a row, also one without a line ("--"), because the handler takes row 0 for
    // panel 1 and row 1 for panel 2. The name on a second text line belongs to the same item and
    // does not shift the rows.
    for (int slot = 1; slot <= 2; ++slot) {
        const std::uint32_t line = SlotLines.at(slot - 1);
        QString text = QString("%1  ").arg(slot);
        if (TDaemonLineData* data = daemon_.LineData(line);
            data != nullptr && daemon_.Engine().IsValidLine(line)) {
            text +=
                toQString(data->StateText.empty() ? fromQString(Text(MSG_IDLE)) : data->StateText);
            if (!data->CallerName.empty() || !data->DescribedNumber.empty()) {
                text += "\n    " + toQString(data->CallerName.empty() ? data->DescribedNumber
                                                                      : data->CallerName);
            }
        } else {
            text += "--";
        }
        ListBoxConnections->addItem(text);
    }
    ListBoxConnections->setCurrentRow(SelectedSlot - 1);
}

void TfrmMain::SetConnectionView(int view) {
    // A value other than 2 falls back to the single view, so ConnectionView stays 1 or 2.
    ConnectionView = view == 2 ? 2 : 1;
    const bool list = ConnectionView == 2;
    ListBoxConnections->setVisible(list);
    for (QLabel* l :
         {LabDuration, PanelDauer, PanelCharges, LabStatus, PanelState, LabDispTln, LabCalledId}) {
        l->setVisible(!list);
    }
    miDisplaySingleCon->setChecked(!list);
    miDisplayListCon->setChecked(list);
    // refreshConnectionList does nothing in the single view, so the list may be out of date when
    // it is switched on; this call fills it.
    UpdateDisplay(GetActiveLineEntry());
}

// --- display modes -------------------------------------------------------------------------

void TfrmMain::SetDisplayMode(int mode) {
    // Everything outside the range, and 3, becomes the standard mode 0. The result also drives the
    // menu ticks and is the value stored at the end.
    if (mode == 3 || mode < 0 || mode > 6) {
        mode = 0;
    }
    DisplayMode = mode;
    const bool extended = mode == 1 || mode == 2 || mode == 5 || mode == 6;
    // Mode 2 shows 10 speed dial keys, mode 5 shows 20 and mode 6 shows 30. Mode 1 has the side
    // buttons but no speed dial, the remaining modes have neither.
    const int keys = mode == 5 ? 20 : mode == 6 ? 30 : extended && mode != 1 ? 10 : 0;
    const bool simple = mode == 4;
    for (const char* name : {"BtnBegin3PTY", "BtnEnd3Pty", "BtnECT", "BtnHold", "BtnRetrieve",
                             "BtnSuspend", "BtnResume", "BtnPhoneBook", "BtnAws", "BtnCD", "BtnAB",
                             "BtnJournal", "BtnPreferences"}) {
        // Not tested for null: each name in this list must match a button made in buildControls,
        // letter for letter.
        findChild<QPushButton*>(name)->setVisible(extended);
    }
    for (int k = 0; k < kSpeedDialKeys; ++k) {
        speedDialButtons_.at(k)->setVisible(k < keys);
    }
    for (int c = cmdDigit0; c <= cmdHash; ++c) {
        commandButtons_.at(c)->setVisible(!simple && mode != 1);
    }
    BtnKeyR->setVisible(!simple);
    BtnMSNExtended->setVisible(!simple);
    BtnKeyClear->setVisible(!simple);
    QRect dial = kDialPlace, reject = kRejectPlace;
    int height = kDesignHeight;
    // Mode 1 has no keypad, so the row with R, MSN and clear moves up to 212, 8 below the call
    // buttons, which end at 164 + 40 = 204.
    const int rowTop = mode == 1 ? 212 : kRowTop;
    for (QPushButton* b : {BtnKeyR, BtnMSNExtended, BtnKeyClear}) {
        b->move(b->x(), rowTop);
    }
    if (simple || mode == 1) {
        // The two call buttons side by side under the number box.
        dial = {kDisplay.left(), 164, 96, 40};
        // QRect's right() is the last column inside, 8 + 200 - 1 = 207. Adding 1 gives the edge
        // 208, and the button starts at 112, flush with the display.
        reject = {kDisplay.right() + 1 - 96, 164, 96, 40};
        height = 164 + 40 + 10;
    }
    // All buttons of a place are moved, hidden ones too; otherwise accept would appear in the old
    // place when the next call comes in.
    for (int c : {cmdDial, cmdAccept, cmdPickUpFromAB}) {
        commandButtons_.at(c)->setGeometry(dial);
    }
    for (int c : {cmdHangUp, cmdReject}) {
        commandButtons_.at(c)->setGeometry(reject);
    }
    // The standard width is 2 * 8 + 200 = 216. Mode 1 needs 212 + 96 + 8 = 316, and its height
    // grows from 214 to 160 + 7 * 24 + 8 = 336 for the side buttons. With speed dial keys the
    // width is 414, 508 or 602 for one, two or three columns.
    int width = 2 * kDisplay.left() + kDisplay.width();
    if (mode == 1) {
        width = kSideLeft + kSideWidth + 8;
        height = std::max(height, 160 + 7 * 24 + 8);
    } else if (keys > 0) {
        width = kDisplay.left() + kKwLeft + (keys / 10 - 1) * kKwColumnStep + kKwWidth;
    }
    // The client area is fixed first, as the window's size hint is made from it and the menu bar.
    // Fixing the window to that hint keeps the user from resizing it.
    centralWidget()->setFixedSize(width, height);
    adjustSize();
    setFixedSize(sizeHint());
    for (std::size_t m = 0; m < displayModeActions.size(); ++m) {
        // Index 3 has no menu item, so its entry has to be tested.
        if (displayModeActions[m] != nullptr) {
            displayModeActions[m]->setChecked(static_cast<int>(m) == mode);
        }
    }
    rebuildCaption();
    UpdateDisplay(GetActiveLineEntry());
}

// --- messages and events -------------------------------------------------------------------

bool TfrmMain::anyCallBusy() const {
    // Looks at both panels, not just the selected one, so a held call in the background counts as
    // well. Panels without a valid line are passed over.
    TDaemonEngine& engine = daemon_.Engine();
    for (std::uint32_t line : SlotLines) {
        if (engine.IsValidLine(line) && engine.GetLineState(line) != kLineIdle) {
            return true;
        }
    }
    return false;
}

platform::LResult TfrmMain::handle(const platform::Message& message) {
    switch (message.Msg) {
        case WM_LANGUAGECHANGED:
            // Captions first, then the display: state, line and tool tip texts are set by
            // UpdateDisplay and would otherwise stay in the old language.
            applyCaptions();
            UpdateDisplay(GetActiveLineEntry());
            return 0;
        case WM_DAEMON_LINECHANGED:
        case WM_DAEMON_LINEDATA:
            // wParam carries the line number. UpdateDisplay deals with the case that it is not the
            // active line.
            UpdateDisplay(static_cast<std::uint32_t>(message.wParam));
            return 0;
        case WM_DAEMON_SHOWMAINWINDOW:
            // Brings back a window that closeEvent has hidden or the user has minimised, then puts
            // it in front and asks for the focus.
            showNormal();
            raise();
            activateWindow();
            return 0;
        default:
            return 0;
    }
    return 0;
}

void TfrmMain::closeEvent(QCloseEvent* event) {
    const bool xMinimize =
        ReadSettingBool(daemon_.SettingsStore(), "Windows\\XButtonMinimize", false);
    // Hiding refuses the close event, so the program goes on running. The quit item of the menu
    // gets past this through QuitRequested.
    if (xMinimize && !QuitRequested) {
        hide();
        event->ignore();
        return;
    }
    DebugWrite("Main:FCQQuery");
    // The cheap tests come first, and the question appears only with a call in progress. Only Yes
    // ends the program: No, Cancel and a box that closeOpenWindows rejects all count as a refusal.
    if (!QuitWithoutConfirm && anyCallBusy() &&
        QMessageBox::warning(this, windowTitle(), Text(MSG_ACTIVE_CALLS),
                             QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel) !=
            QMessageBox::Yes) {
        // Reset after a refusal, or the next click on the X button would be taken for a wish to
        // quit and would no longer hide the window.
        QuitRequested = false;
        event->ignore();
        return;
    }
    DebugWrite("Main:ClIP");
    event->accept();
    if (OnQuit) {
        OnQuit();
    }
}

// Gets the keys that the focused control leaves over, plus Enter and Escape from the number box by
// way of eventFilter. Digits typed in the box are handled by the box itself.
void TfrmMain::keyPressEvent(QKeyEvent* event) {
    int command = cmdNone;
    const int key = event->key();
    if (key >= Qt::Key_0 && key <= Qt::Key_9) {
        command = cmdDigit0 + (key - Qt::Key_0);
    } else if (key == Qt::Key_Asterisk) {
        command = cmdStar;
    } else if (key == Qt::Key_NumberSign) {
        command = cmdHash;
    } else if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // Enter and Escape follow the buttons on show: while a call comes in they accept and
        // reject, otherwise they dial and hang up.
        command = commandButtons_[cmdAccept]->isVisible() ? cmdAccept : cmdDial;
    } else if (key == Qt::Key_Escape) {
        command = commandButtons_[cmdReject]->isVisible() ? cmdReject : cmdHangUp;
    } else if (key == Qt::Key_Backspace) {
        command = cmdClear;
    }
    // A key must not do what its disabled button would refuse. Digits, star, hash and clear lie
    // outside this range and are not tested; ExecuteCommand checks the line for the digits.
    if (command >= cmdDial && command <= cmdReject && !commandButtons_.at(command)->isEnabled()) {
        command = cmdNone;
    }
    if (command == cmdNone) {
        QMainWindow::keyPressEvent(event);
        return;
    }
    ExecuteCommand(command);
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event) {
    // Enter in the number box dials (or accepts); the box itself does nothing with it.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter ||
            key->key() == Qt::Key_Escape) {
            // Called directly, so box and window share one set of rules for these keys. True is
            // returned even if the command was disabled, so the key does not reach the box in that
            // case either.
            keyPressEvent(key);
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

}  // namespace korvane
