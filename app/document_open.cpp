/*
 * Hands a document to the desktop's opener and, when that reports back a program and its exit
 * status, builds a message in the user's language. The text is picked by the file's ending alone;
 * the contents are not looked at.
 */
#include "app/document_open.h"

#include <QFile>
#include <QFileInfo>

#include "app/web_links.h"
#include "controls/qt_text.h"
#include "foundation/component.h"

namespace korvane {
namespace {

// "No installed program opens ..." by the kind of document, each naming a package.
constexpr std::uint32_t MSG_NO_RTF_PROGRAM = 44209;
constexpr std::uint32_t MSG_NO_HTML_PROGRAM = 44210;
constexpr std::uint32_t MSG_NO_TEXT_PROGRAM = 44211;
constexpr std::uint32_t MSG_NO_PROGRAM_FOR_KIND = 44212;

QString shownName(const std::string& fileSystemName) {
    return QFile::decodeName(QByteArray::fromStdString(fileSystemName));
}

// Only the part after the last dot counts, in lower case: "Trace.LOG" gives "log" and the
// text-program message, while a name without a dot gives an empty suffix and the general one.
std::uint32_t missingProgramText(const QString& file) {
    const QString suffix = QFileInfo(file).suffix().toLower();
    if (suffix == "rtf") {
        return MSG_NO_RTF_PROGRAM;
    }
    if (suffix == "html" || suffix == "htm") {
        return MSG_NO_HTML_PROGRAM;
    }
    if (suffix == "txt" || suffix == "log") {
        return MSG_NO_TEXT_PROGRAM;
    }
    return MSG_NO_PROGRAM_FOR_KIND;
}

}  // namespace

QString NoProgramForDocumentText(const ResModule& language, const std::string& fileSystemName,
                                 const std::string& program, int exitStatus) {
    const QString file = shownName(fileSystemName);
    return toQString(TComponentEx::ModuleResText(language, missingProgramText(file),
                                                 fromQString(file), program,
                                                 std::to_string(exitStatus)));
}

bool OpenDocumentFile(const std::string& fileSystemName, ResModule language,
                      std::function<void(const QString& message)> show) {
    // The callback owns its copies of the name, the language and `show`, so it does not depend on
    // the caller's arguments staying alive.
    return OpenFile(
        fileSystemName, [fileSystemName, language = std::move(language), show = std::move(show)](
                            const std::string& program, int status) {
            if (show) {
                show(NoProgramForDocumentText(language, fileSystemName, program, status));
            }
        });
}

}  // namespace korvane
