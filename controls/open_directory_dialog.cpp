/*
 * Runs a modal folder dialog and checks the choice before taking it over. DirectoryName serves as
 * start folder and as result, and is written as the last step, so that earlier exits leave it as
 * it was.
 */
#include "controls/open_directory_dialog.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QUrl>

#include "foundation/trace.h"

namespace korvane {

bool TOpenDirectoryDialog::Execute() {
    QFileDialog dialog(owner_ ? owner_->window() : nullptr);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // Only folders of the file system count: no network or virtual places.
    dialog.setSupportedSchemes({QStringLiteral("file")});
    if (!DirectoryName.empty()) {
        dialog.setDirectory(QFile::decodeName(DirectoryName.c_str()));
    }
    if (dialog.exec() != QDialog::Accepted) {
        return false;
    }
    const QList<QUrl> chosen = dialog.selectedUrls();
    // toLocalFile() gives an empty string for a URL that is no local file, which the check below
    // turns away.
    const QString path = chosen.isEmpty() ? QString() : chosen.front().toLocalFile();
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isAbsolute() || !info.isDir()) {
        DebugWrite("SHGetPathFromIDList failed");
        return false;
    }
    const QByteArray name = QFile::encodeName(info.absoluteFilePath());
    DirectoryName.assign(name.constData(), static_cast<std::size_t>(name.size()));
    return true;
}

}  // namespace korvane
