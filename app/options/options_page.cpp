/*
 * Supplies the shared base of the option pages and the small builders for their controls. The
 * builders set an object name on what they make, and the pages' caption tables use the same
 * strings as keys, so a name must match in both places. A page hands its table to ApplyCaptions
 * through Captions(), and SpinEdits() finds the number fields by walking the widget tree instead
 * of keeping a list. The last two functions change a control's look or state without any handler
 * running for it.
 */
#include "app/options/options_page.h"

#include <QGuiApplication>
#include <QSignalBlocker>

namespace korvane {

// The context is kept by reference, so it must outlive the page.
TOptionsPage::TOptionsPage(const char* name, TOptionsContext& context, QWidget* parent)
    : QWidget(parent), ctx_(context) {
    setObjectName(name);
}

// CaptionTable() is pure virtual in this class, so captions can be set only after the derived page
// has been constructed, not from this constructor.
void TOptionsPage::Captions(const TTextOf& textOf) {
    ApplyCaptions(*this, CaptionTable(), textOf);
}

std::vector<TRangeSpinEdit*> TOptionsPage::SpinEdits() const {
    // The search is recursive, so spin edits inside group boxes and tab sheets are found too; the
    // pointers stay owned by their parents.
    const QList<TRangeSpinEdit*> found = findChildren<TRangeSpinEdit*>();
    return {found.begin(), found.end()};
}

QGroupBox* NewGroup(QWidget* parent, const char* name) {
    auto* group = new QGroupBox(parent);
    group->setObjectName(name);
    return group;
}

QLabel* NewLabel(QWidget* parent, const char* name) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    return label;
}

QCheckBox* NewCheckBox(QWidget* parent, const char* name) {
    auto* box = new QCheckBox(parent);
    box->setObjectName(name);
    return box;
}

QRadioButton* NewRadio(QWidget* parent, const char* name) {
    auto* radio = new QRadioButton(parent);
    radio->setObjectName(name);
    return radio;
}

QPushButton* NewButton(QWidget* parent, const char* name) {
    auto* button = new QPushButton(parent);
    button->setObjectName(name);
    // In a dialog a push button is an auto-default button unless told otherwise, and Enter could
    // then press it instead of the dialog's own default button.
    button->setAutoDefault(false);
    return button;
}

QPushButton* NewBrowseButton(QWidget* parent, const char* name) {
    QPushButton* button = NewButton(parent, name);
    button->setText(QStringLiteral("..."));
    // Measures one dot more than it shows and adds 16 pixels: if four dots take 12 pixels, the
    // button is 28 wide.
    button->setFixedWidth(button->fontMetrics().horizontalAdvance(QStringLiteral("....")) + 16);
    return button;
}

QLineEdit* NewEdit(QWidget* parent, const char* name, int maxLength) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    // Zero, the default, leaves QLineEdit's own limit in force.
    if (maxLength > 0) {
        edit->setMaxLength(maxLength);
    }
    return edit;
}

QComboBox* NewCombo(QWidget* parent, const char* name) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(name);
    return combo;
}

TRangeSpinEdit* NewSpin(QWidget* parent, const char* name, QWidget* caption, int minimum,
                        int maximum, int step, int digits) {
    auto* spin = new TRangeSpinEdit(parent, name, minimum, maximum, step, digits);
    spin->CaptionWidget = caption;
    // The cast gives null for a caption that is a check box or radio button, or for none at all;
    // such a spin edit gets no buddy.
    if (auto* label = qobject_cast<QLabel*>(caption)) {
        label->setBuddy(spin);
    }
    return spin;
}

QLabel* NewNote(QWidget* parent, const char* name) {
    QLabel* note = NewLabel(parent, name);
    note->setWordWrap(true);
    return note;
}

void ColourByEnabled(QWidget* edit, bool enabled) {
    // Starts from the application's palette on each call, so an edit that was greyed returns to
    // the standard colour; the other roles of its palette stay as they were.
    const QPalette standard = QGuiApplication::palette();
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Base, standard.color(enabled ? QPalette::Base : QPalette::Button));
    edit->setPalette(palette);
}

void SetCheckedQuietly(QAbstractButton* button, bool checked) {
    // The blocker holds back the button's signals, toggled included, until the function returns.
    const QSignalBlocker quiet(button);
    button->setChecked(checked);
}

}  // namespace korvane
