// The help menu's items that open something outside the program: the trace file (only
// while the trace is written) and the maker's web pages in the program's language.
#include <QAction>
#include <QMenu>

#include "app/main/frm_main.h"
#include "app/web_links.h"
#include "controls/qt_text.h"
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

}  // namespace

void TfrmMain::buildOnlineMenu(QMenu* help) {
    QAction* debugTxt = addAction(help, "miOpenDebugTxt", 0);
    connect(debugTxt, &QAction::triggered, this, [] { OpenDocument(toQString(DebugFileName())); });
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

}  // namespace korvane
