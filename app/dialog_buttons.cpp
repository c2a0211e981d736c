/*
 * Makes a dialog's three standard buttons as children of the dialog and lines them up with the
 * caller's own ones in one horizontal row.
 */
#include "app/dialog_buttons.h"

#include <QBoxLayout>
#include <QDialog>
#include <QPushButton>

namespace korvane {

TDialogButtons AddDialogButtons(QDialog& dialog, QBoxLayout& layout, const TDialogButtonRow& row) {
    auto button = [&dialog](const char* name) {
        auto* made = new QPushButton(&dialog);
        made->setObjectName(name);
        return made;
    };
    const TDialogButtons buttons{button(row.OKName), button("BtnCancel"), button("BtnHelp")};
    buttons.OK->setDefault(true);
    // Only Cancel is wired here; the dialog connects OK and Help through the returned pointers.
    QObject::connect(buttons.Cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    auto* line = new QHBoxLayout();
    for (QPushButton* b : row.Left) {
        line->addWidget(b);
    }
    // The stretch takes the spare width and so pushes what follows to the right.
    line->addStretch(1);
    for (QPushButton* b : row.BeforeOK) {
        line->addWidget(b);
    }
    for (QPushButton* b : {buttons.OK, buttons.Cancel, buttons.Help}) {
        line->addWidget(b);
    }
    layout.addLayout(line);
    return buttons;
}

}  // namespace korvane
