// The row of OK, Cancel and Help at the foot of a dialog, to the right, as every editor and
// small dialog has it: OK is the default button, Cancel closes the dialog unsaved.
#pragma once

#include <vector>

class QBoxLayout;
class QDialog;
class QPushButton;

namespace korvane {

struct TDialogButtons {
    QPushButton* OK;      // "BtnOK" unless the row names it otherwise
    QPushButton* Cancel;  // "BtnCancel"
    QPushButton* Help;    // "BtnHelp"
};

// What a dialog's row holds beside the three: its own buttons at the left edge and before
// OK, and the OK button's object name.
struct TDialogButtonRow {
    const char* OKName = "BtnOK";
    std::vector<QPushButton*> Left;
    std::vector<QPushButton*> BeforeOK;
};

// Makes the three buttons (captions come with the dialog's language) and adds their row
// at the end of `layout`.
TDialogButtons AddDialogButtons(QDialog& dialog, QBoxLayout& layout,
                                const TDialogButtonRow& row = {});

}  // namespace korvane
