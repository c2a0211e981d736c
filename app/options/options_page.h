// What every page of the options dialog shares: the objects the dialog edits (the daemon
// with its settings layer, telephony object, options record and CAPI engine; the telephone
// window's colour schemes; the hidden main form's monitor switch), what an apply learns on
// its way (a change that needs a restart, changed device volumes), and the small builders of
// the pages' controls, each named as the design names it.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <QWidget>
#include <functional>
#include <span>
#include <vector>

#include "app/options/caption_table.h"
#include "app/options/range_spin_edit.h"
#include "daemon/kv20_settings.h"

namespace korvane {

class TfrmMain;

struct TOptionsContext {
    TISDNDmnKV20Settings& Daemon;
    TLocalize& Localize;
    // The telephone window whose colour schemes the display page edits; none in a dialog
    // opened without it.
    TfrmMain* MainWindow = nullptr;
    // Switches the hidden main form's sending of line states (the monitor) at once.
    std::function<void(bool)> SetMonitorActive;

    QString Text(std::uint32_t id) const { return LocalizedText(Localize, id); }
    TEZRegistry& Store() const { return Daemon.SettingsStore(); }
};

// What an apply found on its way.
struct TApplyState {
    bool Restart = false;               // a change takes effect at the next start
    bool DeviceVolumesChanged = false;  // the external device takes new volumes
};

class TOptionsPage : public QWidget {
  public:
    TOptionsPage(const char* name, TOptionsContext& context, QWidget* parent = nullptr);

    // Sets the page's captions in the language in force; a page with texts of its own
    // (lists of entries) rebuilds them too.
    virtual void Captions(const TTextOf& textOf);
    // The page's spin edits, whose values an apply checks first.
    std::vector<TRangeSpinEdit*> SpinEdits() const;

  protected:
    // The caption rows of the page (its sheet first).
    virtual std::span<const TCaption> CaptionTable() const = 0;

    TOptionsContext& ctx_;
};

// Control builders: each gives the control its design name.
QGroupBox* NewGroup(QWidget* parent, const char* name);
QLabel* NewLabel(QWidget* parent, const char* name);
QCheckBox* NewCheckBox(QWidget* parent, const char* name);
QRadioButton* NewRadio(QWidget* parent, const char* name);
QPushButton* NewButton(QWidget* parent, const char* name);
// The small "..." button beside an edit that opens a chooser.
QPushButton* NewBrowseButton(QWidget* parent, const char* name);
QLineEdit* NewEdit(QWidget* parent, const char* name, int maxLength = 0);
QComboBox* NewCombo(QWidget* parent, const char* name);
// A spin edit with the control that names it in messages (a label becomes its buddy).
TRangeSpinEdit* NewSpin(QWidget* parent, const char* name, QWidget* caption, int minimum,
                        int maximum, int step = 1, int digits = 0);
// An explanation: a word-wrapped label in the palette's muted text.
QLabel* NewNote(QWidget* parent, const char* name);
// The window colour for an enabled edit, the button face for a disabled one.
void ColourByEnabled(QWidget* edit, bool enabled);
// Sets a check box or radio button without running its click handlers.
void SetCheckedQuietly(QAbstractButton* button, bool checked);

}  // namespace korvane
