// The help menu's items that open something outside the program: the trace file (only
// while the trace is written), the bug report and the speech-quality information (documents
// of the program folder, in the program's language where the language has its own), and
// the maker's web pages in the program's language.
#include <QAction>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <filesystem>

#include "app/document_open.h"
#include "app/main/frm_main.h"
#include "app/web_links.h"
#include "controls/qt_text.h"
#include "daemon/shipped_sounds.h"
#include "foundation/trace.h"

namespace korvane {
namespace {

struct OnlineItem {
    const char* name;
    bool (*open)();
};
constexpr OnlineItem kOnlineItems[] = {
    {"miOnlineKorvaneHomepage", OpenHomepage},  {"miOnlineCallcenter", OpenCallCenterPage},
    {"miOnlineEiconDIVA", OpenDspCardPage},     {"miOnlineReferences", OpenReferencesPage},
    {"miOnlineProgInfos", OpenProgramInfoPage}, {"miOnlineNeuigkeiten", OpenNewsPage},
    {"miOnlineSupport", OpenSupportPage},
};

constexpr std::uint32_t MSG_DOCUMENT_MISSING = 44207;

}  // namespace

void TfrmMain::buildOnlineMenu(QMenu* help) {
    QAction* debugTxt = addAction(help, "miOpenDebugTxt", 0);
    connect(debugTxt, &QAction::triggered, this, [this] { openDocument(DebugFileName()); });
    QAction* separator = help->addSeparator();
    separator->setObjectName("NOpenDebugTxt");
    // The trace file exists only while the trace is written.
    connect(help, &QMenu::aboutToShow, this, [debugTxt, separator] {
        debugTxt->setVisible(DebugEnabled());
        separator->setVisible(DebugEnabled());
    });
    debugTxt->setVisible(DebugEnabled());
    separator->setVisible(DebugEnabled());

    QMenu* online = help->addMenu(QString());
    online->setObjectName("miKorvaneOnline");
    for (const OnlineItem& item : kOnlineItems) {
        QAction* action = addAction(online, item.name, 0);
        connect(action, &QAction::triggered, this, [open = item.open] { open(); });
    }
    help->addSeparator();
}

void TfrmMain::buildDocumentItems(QMenu* help) {
    auto* bugReport = new QAction(help);
    bugReport->setObjectName("miBugreport");
    // After the help's contents, ahead of the web pages.
    QMenu* online = help->findChild<QMenu*>("miKorvaneOnline");
    help->insertAction(online != nullptr ? online->menuAction() : nullptr, bugReport);
    connect(bugReport, &QAction::triggered, this, [this] { openProgramDocument("bugreport.rtf"); });
    QAction* speechQuality = addAction(help, "miSpeechQualityInformation", 0);
    connect(speechQuality, &QAction::triggered, this,
            [this] { openProgramDocument("sprachqualitaet.html"); });
}

void TfrmMain::openProgramDocument(const char* name) {
    const std::string file =
        LanguageVariantOf((std::filesystem::path(daemon_.ProgramDir) / name).string(),
                          daemon_.ProgramDir, localize_.GetResModule());
    const QString path = QFile::decodeName(QByteArray::fromStdString(file));
    if (!QFile::exists(path)) {
        RunModal([&] {
            return QMessageBox::warning(
                this, windowTitle(),
                toQString(TComponentEx::ModuleResText(localize_.GetResModule(),
                                                      MSG_DOCUMENT_MISSING, fromQString(path))));
        });
        return;
    }
    openDocument(file);
}

void TfrmMain::openDocument(const std::string& fileSystemName) {
    const QPointer<TfrmMain> window = this;
    OpenDocumentFile(fileSystemName, localize_.GetResModule(), [window](const QString& message) {
        if (window != nullptr) {
            window->RunModal(
                [&] { return QMessageBox::warning(window, window->windowTitle(), message); });
        }
    });
}

}  // namespace korvane
