// The row of OK, Cancel and Help at the foot of a dialog, to the right, as every editor and
// small dialog has it: OK is the default button, Cancel closes the dialog unsaved.
#pragma once

class QBoxLayout;
class QDialog;
class QPushButton;

namespace korvane {

struct TDialogButtons {
    QPushButton* OK;      // "BtnOK"
    QPushButton* Cancel;  // "BtnCancel"
    QPushButton* Help;    // "BtnHelp"
};

// Makes the three buttons (captions come with the dialog's language) and adds their row
// at the end of `layout`.
TDialogButtons AddDialogButtons(QDialog& dialog, QBoxLayout& layout);

}  // namespace korvane
