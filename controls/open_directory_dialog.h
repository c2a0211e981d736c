// TOpenDirectoryDialog lets the user pick a folder with Qt's folder dialog (only folders,
// only the file system). Failures are traced, never shown: the caller sees false.
#pragma once

#include <QPointer>
#include <QWidget>
#include <string>

namespace korvane {

class TOpenDirectoryDialog {
  public:
    // The dialog is a child of `owner`'s window when one is given.
    explicit TOpenDirectoryDialog(QWidget* owner = nullptr) : owner_(owner) {}

    // True, with DirectoryName set, when the user chose a folder of the file system; false
    // (DirectoryName unchanged) when the user cancelled or the choice is no folder.
    bool Execute();

    // The chosen folder (a path in the file system's encoding).
    std::string DirectoryName;

  private:
    QPointer<QWidget> owner_;
};

}  // namespace korvane
