// TfrmClipboardNumber: shows the clipboard's text, lets the user trim it to the number to
// dial and hands it back on OK (NumberText). It dials nothing itself.
#pragma once

#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include "controls/window_target.h"

namespace korvane {

class TfrmClipboardNumber : public QDialog {
  public:
    TfrmClipboardNumber(platform::MessageLoop& loop, TLocalize& localize,
                        QWidget* parent = nullptr);

    // The accepted text; empty until OK.
    QString NumberText;

    QGroupBox* GroupBoxMain = nullptr;
    // The dial icon in the room the group's title leaves at its start.
    QLabel* ImageDialIcon = nullptr;
    QPlainTextEdit* MemoClipboard = nullptr;
    QPushButton* BtnOK = nullptr;
    QPushButton* BtnCancel = nullptr;
    QPushButton* BtnHelp = nullptr;

  protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // Puts the icon at the start of the group's title, in the blanks the title begins with.
    void placeDialIcon();
    platform::LResult handle(const platform::Message& message);

    TLocalize& localize_;
    WindowTarget target_;
};

}  // namespace korvane
