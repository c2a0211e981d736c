/*
 * Ties help context numbers to widgets and turns F1, or a direct request, into a help page. A
 * number sits on its widget as a dynamic property; the application-wide event filter looks it up
 * from the widget that got the key and passes it to HelpContext, which sets the current language's
 * folder before asking the application's help. The constructor registers the object as the one
 * ShowHelpContext reaches, and the destructor withdraws it.
 */
#include "app/help_wiring.h"

#include <QApplication>
#include <QKeyEvent>
#include <filesystem>

#include "controls/html_help.h"
#include "foundation/trace.h"

namespace korvane {
namespace {

constexpr const char* kHelpContextProperty = "HelpContext";
// "The page cannot be shown: no installed program opens it (%1 ended with status %2) ..."
constexpr std::uint32_t MSG_NO_VIEWER = 43014;

// The one program help; the class library's application help is one per process too.
TProgramHelp* programHelp = nullptr;

// Every language but "English" falls back to the "de" pages.
std::string languageCode(const TLocalize& localize) {
    return localize.GetLanguage() == "English" ? "en" : "de";
}

}  // namespace

void SetHelpContext(QWidget* widget, int contextId) {
    widget->setProperty(kHelpContextProperty, contextId);
}

int HelpContextOf(const QWidget* widget) {
    for (; widget != nullptr; widget = widget->parentWidget()) {
        // A property that was never set converts to 0, so it reads the same as an explicit 0 and
        // the search moves on to the parent.
        const int id = widget->property(kHelpContextProperty).toInt();
        if (id != 0) {
            return id;
        }
        if (widget->isWindow()) {
            break;  // a dialog does not borrow its owner's help
        }
    }
    return 0;
}

TProgramHelp::TProgramHelp(std::string programDir, TLocalize& localize)
    : programDir_(std::move(programDir)), localize_(localize) {
    LoadHtmlHelp();
    const std::string folder = HelpFolder();
    application_.HelpFile = folder;
    std::error_code error;
    if (std::filesystem::exists(folder + "/contexts.txt", error)) {
        hook_ = std::make_unique<THookHelpSystem>(application_, folder, "", kHostHtmlHelp);
    } else {
        DebugWrite("Help: no help pages in \"" + folder + "\"");
    }
    // A viewer that shows nothing (xdg-open without a browser) is reported in the program's
    // language.
    SetHelpViewerFailed([this](const std::string& program, int exitStatus) {
        ShowHelpMessage(TComponentEx::ModuleResText(localize_.GetResModule(), MSG_NO_VIEWER,
                                                    program, std::to_string(exitStatus)));
    });
    qApp->installEventFilter(this);
    programHelp = this;
}

TProgramHelp::~TProgramHelp() {
    if (programHelp == this) {
        programHelp = nullptr;
    }
    application_.HelpCommand(HELP_QUIT, 0);
    hook_.reset();
    // The callback set in the constructor captures this object, so it must not outlive it.
    SetHelpViewerFailed({});
}

std::string TProgramHelp::HelpFolder() const {
    return HelpFolderForLanguage(languageCode(localize_), programDir_);
}

bool TProgramHelp::HelpContext(int contextId) {
    const std::string folder = HelpFolder();
    application_.HelpFile = folder;
    if (hook_) {
        hook_->SetHelpFile(folder);
    }
    return application_.HelpContext(contextId);
}

bool TProgramHelp::eventFilter(QObject* watched, QEvent* event) {
    // Installed on the application, the filter sees the events of its objects of every kind, so
    // isWidgetType has to hold before the cast below.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_F1 && key->modifiers() == Qt::NoModifier) {
            const int id = HelpContextOf(static_cast<QWidget*>(watched));
            if (id != 0) {
                HelpContext(id);
                // A context that was found consumes the key even if no help took the request;
                // without one the key goes on to the widget.
                return true;
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

TProgramHelp* ProgramHelp() {
    return programHelp;
}

bool ShowHelpContext(int contextId) {
    return programHelp != nullptr && programHelp->HelpContext(contextId);
}

}  // namespace korvane
