// The "Anzeige" page (TSAllgemein): start-up (minimised, splash screen), whether the close box
// ends the program, the extra help texts, the zoom of the telephone window (a hidden sheet
// whose values are still kept), and the colour schemes of the telephone window's display
// and panel with the look of its buttons. The schemes are edited on two copies that an
// apply hands back to the window.
#pragma once

#include <QFrame>
#include <QTabBar>
#include <QTabWidget>

#include "app/options/options_page.h"
#include "controls/bkgnd_info.h"

namespace korvane {

class TXPPushButton;

class TSAllgemein : public TOptionsPage {
  public:
    TSAllgemein(TOptionsContext& context, QWidget* parent);

    // Start-up switches, X button, the scheme copies, help flag, button page, zoom.
    void Load();
    // Start-up switches (written at once), X button, zoom (a changed mode, or factor in the
    // factor mode, needs a restart), the schemes back to the window, help flag (a change
    // needs a restart).
    void Apply(TApplyState& state);

    // Scheme editing.
    void TabControlColorSchemeChange();
    void ShowEntry();
    void TakeControlsIntoEntry();
    void RBBkgndClick(std::uint8_t type);
    void CBColorSchemePresetChange();
    void ShowButtonPage();
    // A colour chosen for the current entry: 0 text, 1 background (which makes it one colour).
    void SetEntryColour(int which, const QColor& colour);
    void SetEntryBitmap(const QString& file);
    void SetEntryFont(const QString& family, bool bold);
    // The panel's button colours (0 light, 1 shadow, 2 border).
    void SetButtonColour(int which, const QColor& colour);

    const TCustomBkgndInfoDisplay& DisplayCopy() const { return displayCopy_; }
    const TCustomBkgndInfoPanel& PanelCopy() const { return panelCopy_; }

    QCheckBox* CBStartMinimized = nullptr;
    QCheckBox* CBShowSplashScreen = nullptr;
    QCheckBox* CBXButtonQuitProgram = nullptr;
    QCheckBox* CBShowAdditionalHelp = nullptr;
    QTabWidget* PageControlColorScheme = nullptr;
    QWidget* TSColorSchemeDisplay = nullptr;
    QWidget* TSColorSchemeButtons = nullptr;
    QWidget* TSZoom = nullptr;
    QComboBox* CBColorSchemePreset = nullptr;
    QTabBar* TabControlColorScheme = nullptr;
    QRadioButton* RBBkgndDefault = nullptr;
    QRadioButton* RBBkgndOneColor = nullptr;
    QRadioButton* RBBkGndCustomFile = nullptr;
    QLabel* ImgBkgColorDefault = nullptr;
    QLabel* LabBkgndColor = nullptr;
    QFrame* ShapeBkgndColor = nullptr;
    QPushButton* BtnBkgndColor = nullptr;
    QLabel* LabBkgndFile = nullptr;
    QLineEdit* EditBkgndFile = nullptr;
    QPushButton* BtnBkgndFile = nullptr;
    QLabel* LabTextFont = nullptr;
    QPushButton* BtnTextFont = nullptr;
    QFrame* ShapeTextColor = nullptr;
    QPushButton* BtnTextColor = nullptr;
    QRadioButton* RBButtonStandard = nullptr;
    QRadioButton* RBButtonModern = nullptr;
    QGroupBox* GroupBoxModern = nullptr;
    QComboBox* CBMainButtonModernScheme = nullptr;
    TXPPushButton* XPSpeedButtonModern = nullptr;
    QRadioButton* RBZoomOff = nullptr;
    QRadioButton* RBZoomFactor = nullptr;
    QRadioButton* RBZoomToFitWidth = nullptr;
    TRangeSpinEdit* SEZoomFactor = nullptr;

    void Captions(const TTextOf& textOf) override;

  protected:
    std::span<const TCaption> CaptionTable() const override;

  private:
    QWidget* buildSchemeSheet();
    QWidget* buildButtonSheet();
    QWidget* buildZoomSheet();
    void FillSchemeTexts(const TTextOf& textOf);
    // The six values of an entry, as SetScheme takes them.
    struct SchemeFields {
        std::uint8_t Type;
        TColor Colour;
        bool Bold;
        std::string Font;
        std::string Bitmap;
        TColor TextColour;
    };
    // A manual change of the current entry: the preset combo returns to its first entry
    // and the entry is shown again.
    void changeEntry(const std::function<void(SchemeFields&)>& change);
    void manualChange();

    TCustomBkgndInfoDisplay displayCopy_;
    TCustomBkgndInfoPanel panelCopy_;
    TCustomBkgndInfo* current_ = nullptr;  // the copy the controls show, none at first
    std::uint8_t shownType_ = 0;
};

}  // namespace korvane
