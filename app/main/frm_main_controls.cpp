// The designed form of the telephone window, built in code on the 96-dpi design positions
// that the display modes start from (frm_main_layout.h), and its menus.
#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QFrame>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QStyle>

#include "app/frm_splash.h"
#include "app/main/frm_main.h"
#include "app/main/glyph_resources.h"
#include "controls/fit_label.h"
#include "controls/fit_menu_bar.h"
#include "controls/led.h"
#include "controls/xp_push_button.h"
#include "foundation/trace.h"

namespace korvane {
namespace {

// Design geometry (96 dpi).
constexpr QRect kDisplay{8, 8, 200, 112};
constexpr QRect kNumberBox{8, 128, 164, 26};
constexpr QRect kClearPlace{176, 128, 32, 26};  // beside the number it clears
// Three columns start at x 8, 44 and 80, so the keypad ends at 112. Four rows start at y 176, 208,
// 240 and 272 and end at 300, four pixels above kRowTop. A change to a size or step here must keep
// both gaps.
constexpr int kKeyLeft = 8, kKeyTop = 176, kKeyWidth = 32, kKeyHeight = 28, kKeyStep = 36,
              kKeyRowStep = 32;
// The two call places stack to the keypad's height: 176 to 236, a gap of 4, then 240 to 300. Their
// right edge, 124 + 84 = 208, lines up with the display and the clear key.
constexpr QRect kDialPlace{124, 176, 84, 60};
constexpr QRect kRejectPlace{124, 240, 84, 60};
constexpr int kRowTop = 304;  // the row of BtnKeyR, BtnMWI and BtnMSNExtended
constexpr QSize kCallGlyph{24, 24};
constexpr QSize kDropArrow{10, 10};
// The width follows from the third speed dial column: 316 + 2 * 94 + 90 = 594, plus the 8 pixel
// margin used on the left.
constexpr QSize kDesignClient{602, 357};
constexpr int kSideLeft = 212, kSideWidth = 96, kSideHeight = 22, kSideStep = 24;
constexpr int kKwLeft = 316, kKwWidth = 90, kKwColumnStep = 94;

// Indexed by command number, so the order must follow the cmd constants: digit n stands at n + 1,
// as "BtnKey0" at 1. A null entry has no button and must not be passed to addButton.
constexpr std::array<const char*, kCommandCount> kButtonName{
    nullptr,      "BtnKey0", "BtnKey1",     "BtnKey2",    "BtnKey3",         "BtnKey4",
    "BtnKey5",    "BtnKey6", "BtnKey7",     "BtnKey8",    "BtnKey9",         "BtnKeyStar",
    "BtnKeyHash", "BtnDial", "BtnHangUp",   "BtnAccept",  "BtnPickUpFromAB", "BtnKeyR",
    "BtnReject",  "BtnHold", "BtnRetrieve", "BtnSuspend", "BtnResume",       "BtnBegin3PTY",
    "BtnEnd3Pty", "BtnECT",  nullptr,       "BtnKeyClear"};

QFrame* bevel(QWidget* parent, const char* name, QRect place, bool vertical) {
    auto* line = new QFrame(parent);
    line->setObjectName(name);
    line->setFrameShape(vertical ? QFrame::VLine : QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setGeometry(place);
    return line;
}

}  // namespace

// Creates a button that its parent owns. A command above 0 is wired to ExecuteCommand and entered
// in commandButtons_, through which UpdateDisplay enables and shows it. With 0 nothing is
// connected, and the caller must connect the button itself.
QPushButton* TfrmMain::addButton(const char* name, QWidget* parent, QRect place, int command) {
    // Callers that set a glyph layout cast the returned QPushButton back to TXPPushButton without
    // a check, so this must stay the type created here.
    auto* button = new TXPPushButton(parent);
    button->setObjectName(name);
    button->setGeometry(place);
    // A click leaves the keyboard focus where it was, for example in the number box while a number
    // is being typed.
    button->setFocusPolicy(Qt::NoFocus);
    if (command > 0) {
        commandButtons_.at(command) = button;
        // A digit and the clear key act on pressing, not on releasing.
        const bool onPress = command <= cmdHash || command == cmdClear;
        // Both signals are connected, but onPress lets just one of them act, so one click runs the
        // command once. A digit runs here even if the mouse is dragged off the button before
        // release.
        connect(button, &QPushButton::pressed, this, [this, command, onPress] {
            if (onPress) {
                ExecuteCommand(command);
            }
        });
        connect(button, &QPushButton::clicked, this, [this, command, onPress] {
            if (!onPress) {
                ExecuteCommand(command);
            }
        });
    }
    return button;
}

// Must run before buildMenus, because buildPhoneMenu passes ClientArea on to the send-file
// controls. Inside, ClientArea comes first as the parent of what follows.
void TfrmMain::buildControls() {
    ClientArea = new QWidget(this);
    ClientArea->setObjectName("ClientArea");
    ClientArea->setFixedSize(kDesignClient);
    ClientArea->installEventFilter(this);  // paints the background
    setCentralWidget(ClientArea);
    buildDisplay(ClientArea);

    buildNumberBox(ClientArea);
    // JCBNr is dereferenced here, so buildNumberBox has to come first.
    JCBNr->setGeometry(kNumberBox);

    buildKeypad(ClientArea);
    buildSideButtons(ClientArea);
    buildMwiGroup(ClientArea);
    buildAudioRow(ClientArea);
    // Keys fill columns of ten from top to bottom. For k = 13 the column is 1 and the row 3,
    // giving x = 316 + 94 = 410 and y = 8 + 96 = 104.
    for (int k = 0; k < kSpeedDialKeys; ++k) {
        const std::string name = "BtnKw" + std::to_string(k + 1);
        auto* b =
            addButton(name.c_str(), ClientArea,
                      {kKwLeft + (k / 10) * kKwColumnStep, 8 + (k % 10) * 32, kKwWidth, 28}, 0);
        // The tag counts from 0 while the object name counts from 1: BtnKw14 carries tag 13, the
        // same index that speedDialButtons_ and miKurzwahlClick use.
        b->setProperty("Tag", k);
        b->setEnabled(false);
        connect(b, &QPushButton::clicked, this, [this, k] { miKurzwahlClick(k); });
        speedDialButtons_.at(k) = b;
    }
    bevel(ClientArea, "BevelKwSeparator", {311, 8, 2, 340}, true);
    // Starts at the same point as the separator above but is 120 pixels shorter, so just one of
    // the two is visible at first. No pointer is kept to either; they can be reached by object
    // name.
    bevel(ClientArea, "BevelKompaktRight", {311, 8, 2, 220}, true)->hide();
    bevel(ClientArea, "BevelBottomSeparator", {8, 331, 200, 2}, false);
    LabABAktiv = new TFitLabel(ClientArea);
    LabABAktiv->setObjectName("LabABAktiv");
    // Below the number, where no layout puts a control: the row below the keypad is the
    // sound card's and recording's.
    LabABAktiv->setGeometry(8, 156, 200, 14);
    LabABAktiv->hide();  // shown while the answering machine is on
    LabDebugInfo = new TFitLabel(ClientArea);
    LabDebugInfo->setObjectName("LabDebugInfo");
    // Shown while the trace is written, in a row of its own that the layouts add below
    // their last row.
    LabDebugInfo->setVisible(DebugEnabled());
}

// The labels are children of ImgDisplay, so their places count from the display's corner and not
// from the client area's: LabLine at 6, 4 lies at 14, 12 in the window's design.
void TfrmMain::buildDisplay(QWidget* client) {
    ImgDisplay = new QFrame(client);
    ImgDisplay->setObjectName("ImgDisplay");
    ImgDisplay->setGeometry(kDisplay);
    ImgDisplay->setFrameShape(QFrame::Panel);
    ImgDisplay->setFrameShadow(QFrame::Sunken);
    // Without this a plain QFrame leaves its inside unfilled and the background painted on
    // ClientArea would show through behind the texts.
    ImgDisplay->setAutoFillBackground(true);
    // A text longer than its line is drawn smaller rather than cut.
    auto label = [this](const char* name, QRect place, bool bold = false) {
        auto* l = new TFitLabel(ImgDisplay);
        l->setObjectName(name);
        l->setGeometry(place);
        QFont f = l->font();
        f.setPointSize(bold ? 10 : 8);
        f.setBold(bold);
        l->setFont(f);
        return l;
    };
    LabLine = label("LabLine", {6, 4, 172, 14});  // beside the minimise button
    LabStatus = label("LabStatus", {6, 20, 56, 16});
    // The state line is split at x 62, where LabStatus ends (6 + 56), and runs to 194, the right
    // edge shared with the lines below.
    PanelState = label("PanelState", {62, 20, 132, 16}, true);
    LabDuration = label("LabDuration", {6, 38, 56, 16});
    PanelDauer = label("PanelDauer", {62, 38, 64, 16});
    PanelCharges = label("PanelCharges", {128, 38, 66, 16});
    LabDispTln = label("LabDispTln", {6, 58, 188, 20}, true);
    LabCalledId = label("LabCalledId", {6, 80, 188, 28});
    LabCalledId->setWordWrap(true);
    // A timed message takes the place of the state, duration and charges lines.
    LabMessage = label("LabMessage", {6, 20, 188, 36}, true);
    LabMessage->setWordWrap(true);
    LabMessage->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    LabMessage->hide();
    // The logo overlaps LabDispTln and LabCalledId. That works because refreshTexts hides the
    // first and clears the second when the line is idle, and applyLogoRule shows the logo only
    // then.
    ImgIP = new QLabel(ImgDisplay);
    ImgIP->setObjectName("ImgIP");
    ImgIP->setGeometry(6, 60, 188, 46);
    ImgIP->setAlignment(Qt::AlignCenter);
    // Qt stacks a new child above its earlier siblings, so the minimise button is created after
    // the list and not before.
    buildConnectionList();
    // In the display's top right corner, above the connection list: puts the window away
    // (into the tray, where there is one).
    BtnMinimizeWindow = addButton("BtnMinimizeWindow", ImgDisplay, {180, 3, 16, 16}, 0);
    BtnMinimizeWindow->setIcon(style()->standardIcon(QStyle::SP_TitleBarMinButton));
    BtnMinimizeWindow->setIconSize(QSize(12, 12));
    connect(BtnMinimizeWindow, &QPushButton::clicked, this, [this] { showMinimized(); });
}

void TfrmMain::buildKeypad(QWidget* client) {
    for (int i = 0; i < 12; ++i) {
        // Rows 1 2 3 / 4 5 6 / 7 8 9 / * 0 #
        static constexpr int kCommandAt[12] = {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 1, 12};
        // The position on the pad is turned into a command number, since 0 sits in the last row.
        // Position 10 gives command 1, "BtnKey0", in column 1 and row 3: x = 8 + 36 = 44, y = 176
        // + 96 = 272.
        const int command = kCommandAt[i];
        addButton(
            kButtonName[command], client,
            {kKeyLeft + (i % 3) * kKeyStep, kKeyTop + (i / 3) * kKeyRowStep, kKeyWidth, kKeyHeight},
            command);
    }
    // The call buttons show their handsets above their captions: lifted to take a call,
    // laid down to end one.
    const struct {
        const char* name;
        QRect place;
        int command;
        const char* glyph;
    } callButtons[] = {{"BtnDial", kDialPlace, cmdDial, "PHONEN"},
                       {"BtnAccept", kDialPlace, cmdAccept, "PHONEN"},
                       {"BtnPickUpFromAB", kDialPlace, cmdPickUpFromAB, "PHONEN"},
                       {"BtnHangUp", kRejectPlace, cmdHangUp, "PHONEX"},
                       {"BtnReject", kRejectPlace, cmdReject, "PHONEX"}};
    // Five buttons share two places: dial, accept and take-over on the upper one, hang-up and
    // reject on the lower. UpdateDisplay later shows one on each place, so a button added here
    // needs a visibility rule there too.
    for (const auto& c : callButtons) {
        auto* b = static_cast<TXPPushButton*>(addButton(c.name, client, c.place, c.command));
        b->setIcon(GlyphResource(c.glyph));
        b->setIconSize(kCallGlyph);
        b->SetGlyphLayout(blGlyphTop);
    }
    findChild<QPushButton*>("BtnPickUpFromAB")->hide();
    BtnKeyR = addButton("BtnKeyR", client, {kKeyLeft, kRowTop, kKeyWidth, 24}, cmdEnquiry);
    BtnMSNExtended =
        addButton("BtnMSNExtended", client, {kKeyLeft + 2 * kKeyStep, kRowTop, 128, 24}, 0);
    // The arrow after the own number says that the button opens a choice.
    BtnMSNExtended->setIcon(GlyphResource("BTN_DROPMSN"));
    BtnMSNExtended->setIconSize(kDropArrow);
    static_cast<TXPPushButton*>(BtnMSNExtended)->SetGlyphLayout(blGlyphRight);
    // BuildMsnMenu runs on each click, before the menu opens. It is not buildMsnMenu below, which
    // creates the items once; the two names differ only in their first letter.
    connect(BtnMSNExtended, &QPushButton::clicked, this, [this] {
        BuildMsnMenu();
        RunModal([this] {
            // The point is the button's lower left corner in screen coordinates, so the menu drops
            // down directly under it.
            PopupMenuMSNExtended->exec(
                BtnMSNExtended->mapToGlobal(QPoint(0, BtnMSNExtended->height())));
        });
    });
    BtnKeyClear = addButton("BtnKeyClear", client, kClearPlace, cmdClear);
    setupClearKey();
}

// Two groups share one column. The six window buttons run from y 8 to 150; the seven call commands
// start at 160, the last at 160 + 6 * 24 = 304, and end at 326, above the bottom separator at 331.
void TfrmMain::buildSideButtons(QWidget* client) {
    int top = 8;
    for (const char* name :
         {"BtnPhoneBook", "BtnJournal", "BtnAB", "BtnAws", "BtnCD", "BtnPreferences"}) {
        auto* b = addButton(name, client, {kSideLeft, top, kSideWidth, kSideHeight}, 0);
        b->setEnabled(false);  // until the window they open exists (SetListsOpener)
        top += kSideStep;
    }
    auto* preferences = findChild<QPushButton*>("BtnPreferences");
    // Preferences is the exception to the loop above: its click is connected right here, so it can
    // be enabled at once.
    preferences->setProperty("OpensWindow", true);
    preferences->setEnabled(true);
    connect(preferences, &QPushButton::clicked, this, [this] { ShowOptions(0); });
    top = 160;
    for (int command :
         {cmdSuspend, cmdResume, cmdHold, cmdRetrieve, cmdBegin3Pty, cmdEnd3Pty, cmdECT}) {
        addButton(kButtonName[command], client, {kSideLeft, top, kSideWidth, kSideHeight}, command);
        top += kSideStep;
    }
}

void TfrmMain::buildMwiGroup(QWidget* client) {
    BtnMWI = addButton("BtnMWI", client, {kKeyLeft + kKeyStep, kRowTop, kKeyWidth, 24}, 0);
    // A count wider than its room ("12/34") is drawn smaller rather than cut.
    LabMessageIndication = new TFitLabel(client);
    LabMessageIndication->setObjectName("LabMessageIndication");
    LabMessageIndication->setGeometry(kKeyLeft + kKeyStep + kMwiCountOffset, kRowTop + 3,
                                      kMwiCountWidth, 18);
    LabMessageIndication->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    LabMessageIndication->hide();
    LedMWI = new TLed(client);
    LedMWI->setObjectName("LedMWI");
    // The lamp starts one pixel left of the button and is one pixel wider than the offset, so it
    // ends exactly where the count begins. Lamp, count and button are all centred on y 316, which
    // keeps them level when they take turns.
    LedMWI->setGeometry(kKeyLeft + kKeyStep - 1, kRowTop - 3, kMwiCountOffset + 1, 30);
    LedMWI->SetCaption(" ");  // the count beside it is the text; the lamp has none
    LedMWI->SetOnColor(clRed);
    LedMWI->SetLedWidth(10);
    LedMWI->SetLedHeight(10);
    LedMWI->SetLedShape(lsRound);
    LedMWI->hide();
    // While blinking, the mailbox button and the lit LED with its count take turns.
    LedMWI->OnChange = [this](TLed*, bool lit) {
        // When the lamp goes dark the button returns only if MwiButtonAllowed agrees; a layout
        // without the button must not get it back through blinking.
        BtnMWI->setVisible(!lit && MwiButtonAllowed());
        LedMWI->setVisible(lit);
        LabMessageIndication->setVisible(lit);
    };
    connect(BtnMWI, &QPushButton::clicked, this, [this] { UpdateMwi(true); });
}

// The menu counterpart of addButton: the menu owns the action, and a command of 0 leaves the
// connection to the caller. The caption is left empty here. An empty key sequence means no
// shortcut.
QAction* TfrmMain::addAction(QMenu* menu, const char* name, int command, QKeySequence key) {
    QAction* action = menu->addAction(QString());
    action->setObjectName(name);
    if (!key.isEmpty()) {
        action->setShortcut(key);
    }
    if (command > 0) {
        // UpdateDisplay enables the action through this array together with the button of the same
        // command, so menu and button agree.
        commandActions_.at(command) = action;
        connect(action, &QAction::triggered, this, [this, command] { ExecuteCommand(command); });
    }
    return action;
}

// The order of these calls is the order of the menus in the bar.
void TfrmMain::buildMenus() {
    setMenuBar(new TFitMenuBar(this));  // every menu shows, in the narrowest layout too
    buildPhoneMenu();
    buildViewMenu();
    buildSpeedDialMenu();
    buildHelpMenus();
    buildMsnMenu();
}

void TfrmMain::buildPhoneMenu() {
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
    buildRecordingItems(phone);
    buildSendFileControls(ClientArea, phone);
    buildAudioMenuItems(phone);
    phone->addSeparator();
    QAction* quit = addAction(phone, "miBeenden", 0);
    connect(quit, &QAction::triggered, this, [this] {
        // Must be set before close(), which delivers the close event at once; code handling that
        // event can then tell a real quit from a closed window.
        QuitRequested = true;
        close();
    });
}

void TfrmMain::buildViewMenu() {
    QMenu* view = menuBar()->addMenu(QString());
    view->setObjectName("miAnsicht");
    // The layouts exclude each other: one group of radio items in the menu (Standard,
    // Extended, Simple, Compact) and one in Extended's submenu (its numbers of keys).
    auto* modes = new QActionGroup(this);
    auto* keys = new QActionGroup(this);
    // The helper itself may capture by reference because it is used only inside this method. The
    // inner handler lives on with the action, so it copies mode.
    auto modeItem = [&](QMenu* menu, QActionGroup* group, const char* name, int mode,
                        const char* key) {
        QAction* a = addAction(menu, name, 0, QKeySequence(key));
        a->setCheckable(true);
        group->addAction(a);
        // Indexed by the display mode's number and not by the menu order: 0, 4 and 1 stand in the
        // menu itself, 2, 5 and 6 in the submenu.
        displayModeActions.at(static_cast<std::size_t>(mode)) = a;
        connect(a, &QAction::triggered, this, [this, mode] { mDisplayModeClick(mode); });
    };
    modeItem(view, modes, "miDisplayStandard", 0, "Alt+1");
    QMenu* extended = view->addMenu(QString());
    extended->setObjectName("miDisplayErweitert");
    miDisplayErweitert = extended->menuAction();
    miDisplayErweitert->setObjectName("miDisplayErweitertItem");
    miDisplayErweitert->setCheckable(true);
    // The submenu's own entry joins the modes group, so ticking it unticks Standard, Simple and
    // Compact. The number of keys is ticked separately in the other group.
    modes->addAction(miDisplayErweitert);
    modeItem(extended, keys, "miExtendedKw10", 2, "Alt+2");
    modeItem(extended, keys, "miExtendedKw20", 5, "");
    modeItem(extended, keys, "miExtendedKw30", 6, "");
    modeItem(view, modes, "miDisplaySimple", 4, "Alt+3");
    modeItem(view, modes, "miDisplayKompakt", 1, "Alt+4");
    view->addSeparator();
    buildListMenuItems(view);
    auto* views = new QActionGroup(this);
    miDisplaySingleCon = addAction(view, "miDisplaySingleCon", 0);
    miDisplayListCon = addAction(view, "miDisplayListCon", 0);
    // View 1 is the single call, the one in which the display code shows timed messages; view 2 is
    // the list.
    for (auto [action, v] : {std::pair{miDisplaySingleCon, 1}, std::pair{miDisplayListCon, 2}}) {
        action->setCheckable(true);
        views->addAction(action);
        connect(action, &QAction::triggered, this, [this, v] { SetConnectionView(v); });
    }
    view->addSeparator()->setObjectName("NShowLine");
    miShowLine1 = addAction(view, "miShowLine1", 0, QKeySequence(Qt::Key_F11));
    miShowLine2 = addAction(view, "miShowLine2", 0, QKeySequence(Qt::Key_F12));
    // These two share no action group, so Qt does not untick one when the other is chosen; their
    // ticks have to be set in code.
    for (auto [action, slot] : {std::pair{miShowLine1, 1}, std::pair{miShowLine2, 2}}) {
        action->setCheckable(true);
        connect(action, &QAction::triggered, this, [this, slot] { SelectLineSlot(slot, true); });
    }
    buildAnsweringMachineItem(view);
}

void TfrmMain::buildSpeedDialMenu() {
    miKurzwahl = menuBar()->addMenu(QString());
    miKurzwahl->setObjectName("miKurzwahl");
    static constexpr const char* kBanks[] = {"miKW", "miKWShift", "miKWAlt"};
    static constexpr const char* kModifiers[] = {"Ctrl+", "Ctrl+Shift+", "Ctrl+Alt+"};
    // Index 23 gives bank 2 and digit 3: item "miKWAlt3" with Ctrl+Alt+3, for the same entry as
    // button BtnKw24. There are three banks of ten, so kSpeedDialKeys must not exceed 30.
    for (int index = 0; index < kSpeedDialKeys; ++index) {
        const int bank = index / 10;
        const std::string digit = std::to_string(index % 10);
        const std::string name = kBanks[bank] + digit;
        QAction* item = addAction(miKurzwahl, name.c_str(), 0,
                                  QKeySequence(QString::fromStdString(kModifiers[bank] + digit)));
        item->setEnabled(false);
        connect(item, &QAction::triggered, this, [this, index] { miKurzwahlItemClick(index); });
        speedDialItems_.at(index) = item;
        // Each row starts without an entry, matching its disabled item.
        speedDialRows_.at(index).RecordId = kNoEntryId;
    }
}

void TfrmMain::buildHelpMenus() {
    QMenu* language = menuBar()->addMenu(QString());
    language->setObjectName("miSprache");
    miLangGerman = addAction(language, "miLangGerman", 0);
    miLangEnglish = addAction(language, "miLangEnglish", 0);
    miLangGerman->setCheckable(true);
    miLangEnglish->setCheckable(true);
    // Choosing a checkable item flips its tick, even on the language already in use. Setting both
    // ticks whenever the menu opens brings them back in line with localize_.
    connect(language, &QMenu::aboutToShow, this, [this] {
        miLangGerman->setChecked(localize_.GetLanguage() == "Default");
        miLangEnglish->setChecked(localize_.GetLanguage() == "English");
        miLangEnglish->setEnabled(localize_.LanguageAvailable("English"));
    });
    connect(miLangGerman, &QAction::triggered, this, [this] { switchLanguage("Default"); });
    connect(miLangEnglish, &QAction::triggered, this, [this] { switchLanguage("English"); });

    QMenu* help = menuBar()->addMenu(QString());
    help->setObjectName("miHilfe");
    buildOnlineMenu(help);
    wireHelp(help);
    buildDocumentItems(help);
    buildOptionsItems(language, help);
    QAction* about = addAction(help, "miAbout", 0);
    connect(about, &QAction::triggered, this, [this] {
        TfrmSplash box(daemon_.Product(), localize_.GetResModule(), false, this);
        // The dialog lives on the stack and is captured by reference, so the call has to finish
        // before this handler returns.
        RunModal([&] { return box.exec(); });
    });
}

void TfrmMain::buildMsnMenu() {
    PopupMenuMSNExtended = new QMenu(this);
    PopupMenuMSNExtended->setObjectName("PopupMenuMSNExtended");
    // 0 heading, 1 separator, 2 no MSN, 3 other number, 4..13 the first ten own numbers;
    // 14..27 the same with CLIR.
    for (int half = 0; half < 2; ++half) {
        const bool clir = half == 1;
        const int base = 14 * half;
        QAction* heading = PopupMenuMSNExtended->addAction(QString());
        heading->setObjectName(clir ? "miMSNNichtUebermittelnCLIR" : "miMSNUebermitteln");
        heading->setEnabled(false);
        msnItems_.at(base) = heading;
        msnItems_.at(base + 1) = PopupMenuMSNExtended->addSeparator();
        // Indices 0 and 1 of each half are taken by heading and separator. With k = 5 in the
        // second half the index is 14 + 5 = 19 and the name "miMSN2Clir", the second own number.
        for (int k = 2; k < 14; ++k) {
            std::string name = k == 2 ? "miNoMSN" : k == 3 ? "miMSNOther" : "miMSN";
            if (k > 3) {
                name += std::to_string(k - 3);
            }
            name += clir ? "Clir" : "NoClir";
            // The item without a number breaks the naming pattern: in the first half it is plain
            // "miNoMSN", without the "NoClir" suffix added above.
            if (k == 2 && clir) {
                name = "miNoMSNClir";
            } else if (k == 2) {
                name = "miNoMSN";
            }
            QAction* item = PopupMenuMSNExtended->addAction(QString());
            item->setObjectName(QString::fromStdString(name));
            item->setCheckable(true);
            const int index = base + k;
            connect(item, &QAction::triggered, this, [this, index, clir] {
                // The item's data are read when it is chosen, not now, so a number assigned to the
                // item later is the one used.
                QAction* chosen = msnItems_.at(index);
                // 2 and 16 (14 + 2) are the "no MSN" items of the two halves. The flag tells
                // SelectMsn so explicitly, apart from the number in the data.
                SelectMsn(chosen->data().toInt(), index == 2 || index == 16, clir);
            });
            msnItems_.at(index) = item;
        }
    }
}

}  // namespace korvane
