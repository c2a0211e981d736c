/*
 * Edits the start-up behaviour, the colours, font and background of the display and the button
 * panel, and the window zoom. Colour edits go into two working copies, displayCopy_ and
 * panelCopy_, and reach the main window only when Apply saves them and has the window reload its
 * schemes. current_ points to the copy whose tab is selected and is null before that. Colours and
 * fonts picked for that copy pass through changeEntry, which alters it, resets the preset combo
 * and redraws the controls. Load must clear current_ before selecting a tab, or old control
 * contents would end up in the new copies.
 */
#include "app/options/page_display.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QHBoxLayout>

#include "app/main/frm_main.h"
#include "controls/color_qt.h"
#include "controls/listviews/combo_helpers.h"
#include "controls/qt_text.h"
#include "controls/xp_push_button.h"
#include "daemon/settings_values.h"
#include "foundation/ez_registry.h"
#include "foundation/records/call_log_text.h"

namespace korvane {
namespace {

// LabTextFont has no entry, because it shows the name of the chosen font, which ShowEntry sets.
constexpr TCaption kDisplayCaptions[] = {
    {"TSAllgemein", 45111},
    {"GroupBoxStart", 45112},
    {"CBStartMinimized", 45113},
    {"CBShowSplashScreen", 45114},
    {"CBXButtonQuitProgram", 45115},
    {"TSColorSchemeDisplay", 45116},
    {"LabColorSchemePreset", 45117},
    {"GroupBoxBkgnd", 45118},
    {"RBBkgndDefault", 45119},
    {"RBBkgndOneColor", 45120},
    {"LabBkgndColor", 45121},
    {"RBBkGndCustomFile", 45122},
    {"LabBkgndFile", 45123},
    {"GroupBoxText", 45124},
    {"LabTextFontCaption", 45125},
    {"LabTextColor", 45126},
    {"TSColorSchemeButtons", 45127},
    {"RBButtonStandard", 45128},
    {"RBButtonModern", 45129},
    {"GroupBoxModern", 45130},
    {"LabButtonScheme", 45131},
    {"XPSpeedButtonModern", 45132},
    {"BtnButtonLight", 45133},
    {"BtnButtonShadow", 45134},
    {"BtnButtonBorder", 45135},
    {"BtnButtonFont", 45136},
    {"TSZoom", 45137},
    {"RBZoomOff", 45138},
    {"RBZoomFactor", 45139},
    {"RBZoomToFitWidth", 45140},
    {"CBShowAdditionalHelp", 45141},
    {"GroupBoxHelp", 45142},
};

constexpr std::uint32_t MSG_COLORITEMS = 45241;
constexpr std::uint32_t MSG_COLORSCHEMES = 45242;
constexpr std::uint32_t MSG_BUTTON_COLORSCHEMES = 45243;
// The colour set each entry of the button scheme combo stands for.
constexpr int kButtonColourSets[] = {0, 3, 4, 1, 2};
// The background types of a scheme. The radio buttons, BkgType and SetScheme all share these
// numbers, so they cannot be renumbered here alone.
constexpr std::uint8_t kTypeDefault = 0;
constexpr std::uint8_t kTypeOneColour = 1;
constexpr std::uint8_t kTypeBitmap = 2;
const QSize kSwatch(40, 18);

// The colour is shown through the palette's Window role, which fills the frame only with automatic
// background filling switched on. Without it, paintSwatch would change the palette with no visible
// result.
QFrame* swatch(QWidget* parent, const char* name) {
    auto* shape = new QFrame(parent);
    shape->setObjectName(name);
    shape->setFrameShape(QFrame::Box);
    shape->setFixedSize(kSwatch);
    shape->setAutoFillBackground(true);
    return shape;
}

void paintSwatch(QFrame* shape, TColor colour) {
    QPalette palette = shape->palette();
    palette.setColor(QPalette::Window, toQColor(colour));
    shape->setPalette(palette);
}

// Turns one translated text into the entries of a tab bar or combo. The number of entries
// therefore comes from the language text, and callers have to cope with more or fewer than they
// expect.
QStringList commaItems(const QString& text) {
    QStringList items;
    for (const std::string& item : SplitCommaText(fromQString(text))) {
        items << toQString(item);
    }
    return items;
}

}  // namespace

TSAllgemein::TSAllgemein(TOptionsContext& context, QWidget* parent)
    : TOptionsPage("TSAllgemein", context, parent) {
    auto* page = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    QGroupBox* start = NewGroup(this, "GroupBoxStart");
    auto* startRows = new QVBoxLayout(start);
    CBStartMinimized = NewCheckBox(start, "CBStartMinimized");
    CBShowSplashScreen = NewCheckBox(start, "CBShowSplashScreen");
    CBXButtonQuitProgram = NewCheckBox(start, "CBXButtonQuitProgram");
    startRows->addWidget(CBStartMinimized);
    startRows->addWidget(CBShowSplashScreen);
    startRows->addWidget(CBXButtonQuitProgram);
    top->addWidget(start, 1);
    QGroupBox* help = NewGroup(this, "GroupBoxHelp");
    auto* helpRows = new QVBoxLayout(help);
    CBShowAdditionalHelp = NewCheckBox(help, "CBShowAdditionalHelp");
    CBShowAdditionalHelp->setStyleSheet(QString());
    helpRows->addWidget(CBShowAdditionalHelp);
    helpRows->addStretch();
    top->addWidget(help, 1);
    page->addLayout(top);

    // The order of the addTab calls fixes the indices: 0 for the schemes, 1 for the buttons, 2 for
    // the zoom. The setTabVisible call below relies on it.
    PageControlColorScheme = new QTabWidget(this);
    PageControlColorScheme->setObjectName("PageControlColorScheme");
    PageControlColorScheme->addTab(buildSchemeSheet(), QString());
    PageControlColorScheme->addTab(buildButtonSheet(), QString());
    PageControlColorScheme->addTab(buildZoomSheet(), QString());
    PageControlColorScheme->setTabVisible(2, false);  // the zoom sheet stays hidden
    page->addWidget(PageControlColorScheme, 1);
}

// Lays out the sheet and connects its controls. The radio buttons use clicked and the preset combo
// uses activated, which setting a value in code does not emit, so ShowEntry and manualChange can
// update them without starting another edit. The tab bar uses currentChanged, which does fire from
// code; Load and the button sheet's font button depend on that.
QWidget* TSAllgemein::buildSchemeSheet() {
    TSColorSchemeDisplay = new QWidget;
    QWidget* sheet = TSColorSchemeDisplay;
    sheet->setObjectName("TSColorSchemeDisplay");
    auto* rows = new QVBoxLayout(sheet);
    auto* presetRow = new QHBoxLayout;
    QLabel* preset = NewLabel(sheet, "LabColorSchemePreset");
    CBColorSchemePreset = NewCombo(sheet, "CBColorSchemePreset");
    preset->setBuddy(CBColorSchemePreset);
    presetRow->addWidget(preset);
    presetRow->addWidget(CBColorSchemePreset, 1);
    rows->addLayout(presetRow);
    // A bare tab bar and not a tab widget, because its tabs share one set of controls that
    // ShowEntry refills from the selected copy. The tabs themselves are added later by
    // FillSchemeTexts.
    TabControlColorScheme = new QTabBar(sheet);
    TabControlColorScheme->setObjectName("TabControlColorScheme");
    TabControlColorScheme->setExpanding(false);
    TabControlColorScheme->setDrawBase(true);
    rows->addWidget(TabControlColorScheme);

    auto* groups = new QHBoxLayout;
    QGroupBox* background = NewGroup(sheet, "GroupBoxBkgnd");
    auto* bkRows = new QGridLayout(background);
    RBBkgndDefault = NewRadio(background, "RBBkgndDefault");
    ImgBkgColorDefault = NewLabel(background, "ImgBkgColorDefault");
    ImgBkgColorDefault->setFixedSize(kSwatch);
    ImgBkgColorDefault->setFrameShape(QFrame::Box);
    ImgBkgColorDefault->setAutoFillBackground(true);
    bkRows->addWidget(RBBkgndDefault, 0, 0, 1, 2);
    bkRows->addWidget(ImgBkgColorDefault, 0, 2);
    RBBkgndOneColor = NewRadio(background, "RBBkgndOneColor");
    bkRows->addWidget(RBBkgndOneColor, 1, 0, 1, 3);
    LabBkgndColor = NewLabel(background, "LabBkgndColor");
    ShapeBkgndColor = swatch(background, "ShapeBkgndColor");
    BtnBkgndColor = NewBrowseButton(background, "BtnBkgndColor");
    auto* colourRow = new QHBoxLayout;
    colourRow->addWidget(ShapeBkgndColor);
    colourRow->addWidget(BtnBkgndColor);
    colourRow->addStretch();
    bkRows->addWidget(LabBkgndColor, 2, 1);
    bkRows->addLayout(colourRow, 2, 2);
    RBBkGndCustomFile = NewRadio(background, "RBBkGndCustomFile");
    bkRows->addWidget(RBBkGndCustomFile, 3, 0, 1, 3);
    LabBkgndFile = NewLabel(background, "LabBkgndFile");
    EditBkgndFile = NewEdit(background, "EditBkgndFile");
    BtnBkgndFile = NewBrowseButton(background, "BtnBkgndFile");
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(EditBkgndFile, 1);
    fileRow->addWidget(BtnBkgndFile);
    bkRows->addWidget(LabBkgndFile, 4, 1);
    bkRows->addLayout(fileRow, 4, 2);
    bkRows->setColumnMinimumWidth(0, 16);
    bkRows->setColumnStretch(2, 1);
    groups->addWidget(background, 3);

    QGroupBox* text = NewGroup(sheet, "GroupBoxText");
    auto* textRows = new QGridLayout(text);
    textRows->addWidget(NewLabel(text, "LabTextFontCaption"), 0, 0);
    LabTextFont = NewLabel(text, "LabTextFont");
    BtnTextFont = NewBrowseButton(text, "BtnTextFont");
    textRows->addWidget(LabTextFont, 1, 0);
    textRows->addWidget(BtnTextFont, 1, 1);
    textRows->addWidget(NewLabel(text, "LabTextColor"), 2, 0);
    ShapeTextColor = swatch(text, "ShapeTextColor");
    BtnTextColor = NewBrowseButton(text, "BtnTextColor");
    textRows->addWidget(ShapeTextColor, 3, 0);
    textRows->addWidget(BtnTextColor, 3, 1);
    textRows->setRowStretch(4, 1);
    textRows->setColumnStretch(0, 1);
    groups->addWidget(text, 2);
    rows->addLayout(groups);
    rows->addStretch();

    connect(TabControlColorScheme, &QTabBar::currentChanged, this,
            [this] { TabControlColorSchemeChange(); });
    connect(RBBkgndDefault, &QRadioButton::clicked, this, [this] { RBBkgndClick(kTypeDefault); });
    connect(RBBkgndOneColor, &QRadioButton::clicked, this,
            [this] { RBBkgndClick(kTypeOneColour); });
    connect(RBBkGndCustomFile, &QRadioButton::clicked, this, [this] { RBBkgndClick(kTypeBitmap); });
    // The null check is needed here as well as in changeEntry, because current_ is read for the
    // dialog's starting colour. A cancelled dialog returns an invalid colour and leaves the copy
    // untouched.
    connect(BtnBkgndColor, &QPushButton::clicked, this, [this] {
        if (current_ == nullptr) {
            return;
        }
        const QColor chosen = QColorDialog::getColor(toQColor(current_->BkgColor()), this);
        if (chosen.isValid()) {
            SetEntryColour(1, chosen);
        }
    });
    connect(BtnTextColor, &QPushButton::clicked, this, [this] {
        if (current_ == nullptr) {
            return;
        }
        const QColor chosen = QColorDialog::getColor(toQColor(current_->TextColor()), this);
        if (chosen.isValid()) {
            SetEntryColour(0, chosen);
        }
    });
    connect(BtnBkgndFile, &QPushButton::clicked, this, [this] {
        const QString file = QFileDialog::getOpenFileName(this, QString(), EditBkgndFile->text(),
                                                          QStringLiteral("Bitmaps (*.bmp)"));
        // An empty name means that the dialog was cancelled; the entry then keeps its file and
        // type.
        if (!file.isEmpty()) {
            SetEntryBitmap(file);
        }
    });
    connect(BtnTextFont, &QPushButton::clicked, this, [this] {
        if (current_ == nullptr) {
            return;
        }
        bool ok = false;
        // The 12 is only a starting size for the dialog. The chosen size is dropped, since an
        // entry keeps just the family and one style flag. Italic, underline and strike-out set
        // that flag too: a family chosen in italics is stored as that family in bold.
        QFont start(toQString(current_->FontName()), 12);
        start.setBold(current_->FontBold());
        // Only fonts that scale: the window's zoom draws the texts at any size.
        const QFont chosen =
            QFontDialog::getFont(&ok, start, this, QString(), QFontDialog::ScalableFonts);
        if (ok) {
            SetEntryFont(chosen.family(), chosen.bold() || chosen.italic() || chosen.underline() ||
                                              chosen.strikeOut());
        }
    });
    connect(CBColorSchemePreset, &QComboBox::activated, this,
            [this] { CBColorSchemePresetChange(); });
    return sheet;
}

QWidget* TSAllgemein::buildButtonSheet() {
    TSColorSchemeButtons = new QWidget;
    QWidget* sheet = TSColorSchemeButtons;
    sheet->setObjectName("TSColorSchemeButtons");
    auto* rows = new QGridLayout(sheet);
    RBButtonStandard = NewRadio(sheet, "RBButtonStandard");
    RBButtonModern = NewRadio(sheet, "RBButtonModern");
    rows->addWidget(RBButtonStandard, 0, 0);
    rows->addWidget(RBButtonModern, 1, 0);
    GroupBoxModern = NewGroup(sheet, "GroupBoxModern");
    auto* modern = new QGridLayout(GroupBoxModern);
    QLabel* scheme = NewLabel(GroupBoxModern, "LabButtonScheme");
    CBMainButtonModernScheme = NewCombo(GroupBoxModern, "CBMainButtonModernScheme");
    scheme->setBuddy(CBMainButtonModernScheme);
    modern->addWidget(scheme, 0, 0);
    modern->addWidget(CBMainButtonModernScheme, 0, 1);
    // The position in this array is the number that SetButtonColour passes on: 0 light, 1 shadow,
    // 2 border. The lambda captures it by value, so each button keeps its own number after the
    // loop. The present colour is read at the click, so the dialog starts from the latest choice.
    const char* colourButtons[] = {"BtnButtonLight", "BtnButtonShadow", "BtnButtonBorder"};
    for (int which = 0; which < 3; ++which) {
        QPushButton* button = NewButton(GroupBoxModern, colourButtons[which]);
        modern->addWidget(button, 1 + which, 1);
        connect(button, &QPushButton::clicked, this, [this, which] {
            const TColor now = which == 0   ? panelCopy_.XPLight()
                               : which == 1 ? panelCopy_.XPShadow()
                                            : panelCopy_.XPBorder();
            const QColor chosen = QColorDialog::getColor(toQColor(now), this);
            if (chosen.isValid()) {
                SetButtonColour(which, chosen);
            }
        });
    }
    modern->setColumnStretch(2, 1);
    rows->addWidget(GroupBoxModern, 2, 0, 1, 2);
    QPushButton* font = NewButton(sheet, "BtnButtonFont");
    rows->addWidget(font, 3, 0);
    XPSpeedButtonModern = new TXPPushButton(sheet);
    XPSpeedButtonModern->setObjectName("XPSpeedButtonModern");
    XPSpeedButtonModern->setMinimumSize(96, 28);
    rows->addWidget(XPSpeedButtonModern, 0, 1, 2, 1, Qt::AlignRight | Qt::AlignTop);
    rows->setColumnStretch(1, 1);
    rows->setRowStretch(4, 1);

    for (QRadioButton* radio : {RBButtonStandard, RBButtonModern}) {
        connect(radio, &QRadioButton::clicked, this, [this] {
            panelCopy_.SetButtonLayout(RBButtonModern->isChecked() ? 1 : 0);
            manualChange();
            ShowButtonPage();
        });
    }
    connect(CBMainButtonModernScheme, &QComboBox::activated, this, [this] {
        int set = 0;
        if (GetSelectedItemObject(*CBMainButtonModernScheme, set)) {
            panelCopy_.SetButtonStyle(static_cast<std::uint8_t>(set));
            manualChange();
            ShowButtonPage();
        }
    });
    // The buttons use the panel's font: its page shows it.
    connect(font, &QPushButton::clicked, this, [this] {
        // Selecting tab 1 runs TabControlColorSchemeChange through its signal, which takes the
        // controls into the display copy and then makes panelCopy_ the current one. If tab 1 is
        // already selected, no signal comes and none is needed.
        PageControlColorScheme->setCurrentWidget(TSColorSchemeDisplay);
        TabControlColorScheme->setCurrentIndex(1);
    });
    return sheet;
}

// The constructor hides this sheet, but Load fills its controls and Apply reads them, so they must
// exist. While it is hidden, Apply finds the values that Load put there.
QWidget* TSAllgemein::buildZoomSheet() {
    TSZoom = new QWidget;
    TSZoom->setObjectName("TSZoom");
    auto* rows = new QGridLayout(TSZoom);
    RBZoomOff = NewRadio(TSZoom, "RBZoomOff");
    RBZoomFactor = NewRadio(TSZoom, "RBZoomFactor");
    RBZoomToFitWidth = NewRadio(TSZoom, "RBZoomToFitWidth");
    SEZoomFactor = NewSpin(TSZoom, "SEZoomFactor", RBZoomFactor, 100, 500, 5);
    rows->addWidget(RBZoomOff, 0, 0, 1, 2);
    rows->addWidget(RBZoomFactor, 1, 0);
    rows->addWidget(SEZoomFactor, 1, 1);
    rows->addWidget(RBZoomToFitWidth, 2, 0, 1, 2);
    rows->setColumnStretch(2, 1);
    rows->setRowStretch(3, 1);
    return TSZoom;
}

std::span<const TCaption> TSAllgemein::CaptionTable() const {
    return kDisplayCaptions;
}

void TSAllgemein::Captions(const TTextOf& textOf) {
    TOptionsPage::Captions(textOf);
    FillSchemeTexts(textOf);
    if (current_ != nullptr) {
        ShowEntry();
    }
}

void TSAllgemein::FillSchemeTexts(const TTextOf& textOf) {
    const QStringList items = commaItems(textOf(MSG_COLORITEMS));
    // Adding the first tab to an empty bar makes it current and emits currentChanged, so this loop
    // can itself run TabControlColorSchemeChange and point current_ to the display copy. A later
    // call for another language renames the tabs and adds one only if the text has more items;
    // none is removed.
    while (TabControlColorScheme->count() < items.size()) {
        TabControlColorScheme->addTab(QString());
    }
    for (int i = 0; i < items.size(); ++i) {
        TabControlColorScheme->setTabText(i, items[i]);
    }
    // clear loses the selection, so it is saved and restored around the refill. An empty combo
    // reports -1, which max turns into 0, the entry for the user's own colours. min keeps the
    // index inside a shorter list.
    const int preset = std::max(CBColorSchemePreset->currentIndex(), 0);
    CBColorSchemePreset->clear();
    CBColorSchemePreset->addItems(commaItems(textOf(MSG_COLORSCHEMES)));
    CBColorSchemePreset->setCurrentIndex(std::min(preset, CBColorSchemePreset->count() - 1));
    const int buttons = CBMainButtonModernScheme->currentIndex();
    CBMainButtonModernScheme->clear();
    const QStringList schemes = commaItems(textOf(MSG_BUTTON_COLORSCHEMES));
    // The colour set travels as item data, since the list is not in the order of the set numbers:
    // the second entry (i = 1) carries set 3. Entries after the fifth get an empty value, as the
    // array has no number for them.
    for (int i = 0; i < schemes.size(); ++i) {
        // Entries get their colour set when the list has all five.
        CBMainButtonModernScheme->addItem(
            schemes[i], schemes.size() >= 5 && i < 5 ? QVariant(kButtonColourSets[i]) : QVariant());
    }
    CBMainButtonModernScheme->setCurrentIndex(buttons);
}

void TSAllgemein::Load() {
    TEZRegistry& store = ctx_.Store();
    CBStartMinimized->setChecked(ReadSettingBool(store, "Windows\\StartMinimized", false));
    CBShowSplashScreen->setChecked(ReadSettingBool(store, "Windows\\ShowSplashScreen", true));
    // The box says the opposite of the option: it is ticked when the close button does not
    // minimize. Apply inverts it again.
    CBXButtonQuitProgram->setChecked(!ctx_.Daemon.Options().CloseButtonMinimizes);
    // The copies start from the schemes the window is using; without a window they come from the
    // saved settings. Either way, edits stay in the copies until Apply.
    if (ctx_.MainWindow != nullptr) {
        displayCopy_.AssignScheme(ctx_.MainWindow->DisplayScheme());
        panelCopy_.AssignScheme(ctx_.MainWindow->PanelScheme());
    } else {
        displayCopy_.LoadFromRegistry(store);
        panelCopy_.LoadFromRegistry(store);
    }
    // Cleared so that the tab handler skips TakeControlsIntoEntry. Otherwise the type and file
    // path still in the controls would overwrite those of the copies just loaded.
    current_ = nullptr;
    // setCurrentIndex emits nothing when the index stays the same, so at index 0 the handler is
    // called directly. With no tabs yet the index is -1 and the call does nothing; current_ then
    // stays null until FillSchemeTexts adds the first tab.
    if (TabControlColorScheme->currentIndex() != 0) {
        TabControlColorScheme->setCurrentIndex(0);  // runs the change handler
    } else {
        TabControlColorSchemeChange();
    }
    CBShowAdditionalHelp->setChecked(ctx_.Daemon.ShowHelpItems);
    ShowButtonPage();
    PageControlColorScheme->setCurrentWidget(TSColorSchemeDisplay);
    const TISDNDaemonProfessionalOptions& options = ctx_.Daemon.Options();
    // A stored value other than 0 or 1 is shown as fit to width, which Apply writes back as 2.
    SetCheckedQuietly(options.MainWindowZoom == 0   ? RBZoomOff
                      : options.MainWindowZoom == 1 ? RBZoomFactor
                                                    : RBZoomToFitWidth,
                      true);
    SEZoomFactor->setValue(options.MainWindowZoomFactor);
}

void TSAllgemein::Apply(TApplyState& state) {
    TEZRegistry& store = ctx_.Store();
    store.WriteValue("Windows\\StartMinimized", Variant(CBStartMinimized->isChecked()));
    store.WriteValue("Windows\\ShowSplashScreen", Variant(CBShowSplashScreen->isChecked()));
    TISDNDaemonProfessionalOptions& options = ctx_.Daemon.Options();
    options.CloseButtonMinimizes = !CBXButtonQuitProgram->isChecked();
    const std::uint8_t zoom = RBZoomOff->isChecked() ? 0 : RBZoomFactor->isChecked() ? 1 : 2;
    const auto factor = static_cast<std::uint16_t>(SEZoomFactor->Value());
    // The factor counts only while zoom is 1. With zoom off, a change from 100 to 150 is stored
    // without a restart; with zoom 1 the same change requests one. The comparison has to precede
    // the assignments below.
    if (zoom != options.MainWindowZoom || (zoom == 1 && factor != options.MainWindowZoomFactor)) {
        state.Restart = true;
    }
    options.MainWindowZoom = zoom;
    options.MainWindowZoomFactor = factor;
    // A file path typed by hand may still be only in the edit field. Without this step it would be
    // missing from the copies saved next.
    if (current_ != nullptr) {
        TakeControlsIntoEntry();
    }
    // The window takes the copies through the settings, where they also stay.
    displayCopy_.SaveToRegistry(store);
    panelCopy_.SaveToRegistry(store);
    // Both copies must be saved before this call, since the window reads the schemes back from the
    // settings. Without a window, saving them is all that happens.
    if (ctx_.MainWindow != nullptr) {
        ctx_.MainWindow->LoadColorSchemes();
    }
    if (CBShowAdditionalHelp->isChecked() != ctx_.Daemon.ShowHelpItems) {
        state.Restart = true;
    }
    ctx_.Daemon.ShowHelpItems = CBShowAdditionalHelp->isChecked();
}

// The controls are taken into the old entry while current_ still points to it, and only then does
// the pointer move; the other order would write one copy's background into the other. An index
// other than 1 selects the display copy.
void TSAllgemein::TabControlColorSchemeChange() {
    if (current_ != nullptr) {
        TakeControlsIntoEntry();
    }
    current_ = TabControlColorScheme->currentIndex() == 1
                   ? static_cast<TCustomBkgndInfo*>(&panelCopy_)
                   : static_cast<TCustomBkgndInfo*>(&displayCopy_);
    ShowEntry();
}

// Only the background type and the file path are read from the controls. Colours and font are
// handed back unchanged, because the dialogs have already put them into the copy. The callers make
// sure that current_ is not null.
void TSAllgemein::TakeControlsIntoEntry() {
    const std::uint8_t type = RBBkgndOneColor->isChecked()     ? kTypeOneColour
                              : RBBkGndCustomFile->isChecked() ? kTypeBitmap
                                                               : kTypeDefault;
    // Taking the controls in is no change of the user's: the preset stays as it is.
    current_->SetScheme(type, current_->BkgColor(), current_->FontBold(), current_->FontName(),
                        fromQString(EditBkgndFile->text()), current_->TextColor());
}

// Refills the shared controls from the current copy, with the radio buttons set quietly so that
// this does not count as an edit. Only the details of the active type are enabled: with type 1 the
// colour button works, while the file field and its browse button are greyed out.
void TSAllgemein::ShowEntry() {
    if (current_ == nullptr) {
        return;
    }
    const std::uint8_t type = current_->BkgType();
    SetCheckedQuietly(RBBkgndDefault, type == kTypeDefault);
    SetCheckedQuietly(RBBkgndOneColor, type == kTypeOneColour);
    SetCheckedQuietly(RBBkGndCustomFile, type == kTypeBitmap);
    QFont font(toQString(current_->FontName()));
    font.setBold(current_->FontBold());
    LabTextFont->setFont(font);
    LabTextFont->setText(toQString(current_->FontName()));
    paintSwatch(ShapeTextColor, current_->TextColor());
    paintSwatch(ShapeBkgndColor, current_->BkgColor());
    EditBkgndFile->setText(toQString(current_->BkgBitmap()));
    LabBkgndColor->setEnabled(type == kTypeOneColour);
    BtnBkgndColor->setEnabled(type == kTypeOneColour);
    LabBkgndFile->setEnabled(type == kTypeBitmap);
    EditBkgndFile->setEnabled(type == kTypeBitmap);
    ColourByEnabled(EditBkgndFile, type == kTypeBitmap);
    BtnBkgndFile->setEnabled(type == kTypeBitmap);
    // The default picture: the display's or the panel's own.
    QPalette picture = ImgBkgColorDefault->palette();
    picture.setColor(QPalette::Window, toQColor(current_->DefaultColor()));
    ImgBkgColorDefault->setPalette(picture);
    ImgBkgColorDefault->setVisible(type == kTypeDefault);
    // The sample button is drawn in the panel's font, so a change to the panel copy has to reach
    // the button sheet too. The display copy has no influence on it.
    if (current_ == &panelCopy_) {
        ShowButtonPage();
    }
}

// Entry 0 stands for colours that no longer follow a preset. Setting the index in code does not
// emit activated, so no preset is applied over the edit just made.
void TSAllgemein::manualChange() {
    CBColorSchemePreset->setCurrentIndex(0);
}

// Clicking the type already in force only redraws, so the preset choice survives. On a real change
// the path in the edit field is taken along, because the ShowEntry at the end of changeEntry would
// otherwise replace a typed path with the stored one.
void TSAllgemein::RBBkgndClick(std::uint8_t type) {
    if (current_ != nullptr && current_->BkgType() != type) {
        changeEntry([&](SchemeFields& f) {
            f.Type = type;
            f.Bitmap = fromQString(EditBkgndFile->text());
        });
    } else {
        ShowEntry();
    }
}

// Here 0 means the text and anything else the background. A new text colour leaves the background
// type as it was.
void TSAllgemein::SetEntryColour(int which, const QColor& colour) {
    changeEntry([&](SchemeFields& f) {
        if (which == 0) {
            f.TextColour = fromQColor(colour);
        } else {
            f.Type = kTypeOneColour;  // a background colour makes the background one colour
            f.Colour = fromQColor(colour);
        }
    });
}

// Sets the type along with the path, so the chosen picture takes effect without a separate click
// on the radio button.
void TSAllgemein::SetEntryBitmap(const QString& file) {
    changeEntry([&](SchemeFields& f) {
        f.Type = kTypeBitmap;
        f.Bitmap = fromQString(file);
    });
}

void TSAllgemein::SetEntryFont(const QString& family, bool bold) {
    changeEntry([&](SchemeFields& f) {
        f.Font = fromQString(family);
        f.Bold = bold;
    });
}

// Reads all six fields, lets the caller alter some and writes them back in a single SetScheme
// call, so a caller names only what it changes. SetEntryFont, for instance, touches Font and Bold,
// and the type, both colours and the path return as they were. ShowEntry comes last because it
// reads the new values from the copy.
void TSAllgemein::changeEntry(const std::function<void(SchemeFields&)>& change) {
    if (current_ == nullptr) {
        return;
    }
    SchemeFields f{current_->BkgType(),  current_->BkgColor(),  current_->FontBold(),
                   current_->FontName(), current_->BkgBitmap(), current_->TextColor()};
    change(f);
    current_->SetScheme(f.Type, f.Colour, f.Bold, f.Font, f.Bitmap, f.TextColour);
    manualChange();
    ShowEntry();
}

// Works on panelCopy_ whichever tab is selected, and does not use changeEntry, because the button
// colours are not among the fields handled there.
void TSAllgemein::SetButtonColour(int which, const QColor& colour) {
    panelCopy_.SetButtonColor(which, fromQColor(colour));
    manualChange();
    ShowButtonPage();
}

// Entry 0 is no preset, so the numbering shifts by one: combo index 1 applies preset 0. An index
// of -1 is ignored as well. Both copies change, whichever tab is showing, and the combo keeps its
// choice because manualChange is not called.
void TSAllgemein::CBColorSchemePresetChange() {
    const int preset = CBColorSchemePreset->currentIndex();
    if (preset < 1) {
        return;
    }
    ApplyColorSchemePreset(preset - 1, &displayCopy_, &panelCopy_);
    ShowEntry();
    ShowButtonPage();
}

void TSAllgemein::ShowButtonPage() {
    const bool modern = panelCopy_.ButtonStyle() == 1;
    SetCheckedQuietly(RBButtonModern, modern);
    SetCheckedQuietly(RBButtonStandard, !modern);
    GroupBoxModern->setVisible(modern);
    // Repainting is held back while scheme and font are replaced, so the sample button does not
    // appear with the new colours and the old font.
    XPSpeedButtonModern->setUpdatesEnabled(false);
    XPSpeedButtonModern->SetScheme(ButtonSchemeOf(panelCopy_));
    QFont font = XPSpeedButtonModern->font();
    font.setFamily(toQString(panelCopy_.FontName()));
    font.setBold(panelCopy_.FontBold());
    XPSpeedButtonModern->setFont(font);
    XPSpeedButtonModern->setUpdatesEnabled(true);
    // The entry is found by its colour set and not by position: set 4 selects the third entry of a
    // full list.
    SelectItemByObject(*CBMainButtonModernScheme, panelCopy_.XPColorSet());
}

}  // namespace korvane
