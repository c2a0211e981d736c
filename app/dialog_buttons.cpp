#include "app/dialog_buttons.h"

#include <QBoxLayout>
#include <QDialog>
#include <QPushButton>

namespace korvane {

TDialogButtons AddDialogButtons(QDialog& dialog, QBoxLayout& layout) {
    auto button = [&dialog](const char* name) {
        auto* made = new QPushButton(&dialog);
        made->setObjectName(name);
        return made;
    };
    const TDialogButtons buttons{button("BtnOK"), button("BtnCancel"), button("BtnHelp")};
    buttons.OK->setDefault(true);
    QObject::connect(buttons.Cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    auto* row = new QHBoxLayout();
    row->addStretch(1);
    for (QPushButton* b : {buttons.OK, buttons.Cancel, buttons.Help}) {
        row->addWidget(b);
    }
    layout.addLayout(row);
    return buttons;
}

}  // namespace korvane
