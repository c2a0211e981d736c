/*
 * Clicks through a window as a user would and reports, as test failures, controls that are
 * disabled, cut off, covered, in the wrong language or without visible effect. ControlsOf gathers
 * a window's widgets, tabs and menu items as Control records; Look judges and pictures them, and
 * ClickEach passes them to ActivateAndCheck, which compares a fingerprint of the window before and
 * after each click. DialogGuard, an event filter shared by a walk and the inner walks made from
 * it, records, pictures and closes what a click opens. Each complaint goes past the walk's rules
 * first, which can excuse it or name it a known fault.
 */
#include "tests/app/walk/window_walk.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStackedWidget>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QTabWidget>
#include <QTest>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iostream>

#include "controls/fit_label.h"
#include "controls/fit_text.h"
#include "controls/multi_row_tab_bar.h"
#include "controls/theme_manager.h"
#include "controls/xp_push_button.h"
#include "tests/app/xp_caption_room.h"

namespace korvane::test::walk {

namespace {

// Failure messages and file names are std::string while Qt hands out QString; toStdString gives
// UTF-8.
std::string str(const QString& text) {
    return text.toStdString();
}

// Gives the text as a user reads it, so that lengths, words and messages are judged without markup
// or access-key marks. A text that might be rich text is turned from HTML to plain text first.
QString plainText(QString text) {
    if (Qt::mightBeRichText(text)) {
        text = QTextDocumentFragment::fromHtml(text).toPlainText();
    }
    // The access key's mark: "&&" shows one ampersand, a single one underlines.
    text.replace("&&", QString(QChar(0x1)));
    // The pairs are parked as the character 1 while the single marks go, then come back as one
    // ampersand: "R&&D &Log" becomes "R&D Log". Removing the single marks first would take the
    // pairs with them.
    text.remove('&');
    text.replace(QChar(0x1), '&');
    return text;
}

// Gives the name that rules match, that ClickEach uses to tell controls apart and that failures
// print. An object name wins because it does not change with the language; otherwise the class and
// the text are put together, with the nearest named parent in front, as in Panel/QPushButton "OK".
QString describeWidget(const QWidget* widget) {
    if (widget == nullptr) {
        return "(gone)";
    }
    if (!widget->objectName().isEmpty()) {
        return widget->objectName();
    }
    QString text;
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
        text = button->text();
    } else if (const auto* label = qobject_cast<const QLabel*>(widget)) {
        // A long label would swamp the message, so 30 characters of the raw text are kept,
        // access-key marks included.
        text = label->text().left(30);
    } else if (const auto* group = qobject_cast<const QGroupBox*>(widget)) {
        text = group->title();
    }
    QString name = widget->metaObject()->className();
    if (!text.isEmpty()) {
        name += " \"" + plainText(text) + "\"";
    }
    // Where an unnamed control sits: its nearest named parent.
    for (const QWidget* parent = widget->parentWidget(); parent != nullptr;
         parent = parent->parentWidget()) {
        if (!parent->objectName().isEmpty()) {
            return parent->objectName() + "/" + name;
        }
    }
    // Reached when no parent has a name either: the class and text stand alone.
    return name;
}

// Qt's own parts of a control (the line edit of a spin box, the scroll bars and the header
// of a list) are looked at as their control.
bool partOfAnotherControl(const QWidget* widget) {
    // The climb stops at the window, so a list that is the parent of a dialog does not make the
    // dialog's controls part of the list.
    for (const QWidget* parent = widget->parentWidget(); parent != nullptr && !parent->isWindow();
         parent = parent->parentWidget()) {
        if (qobject_cast<const QAbstractScrollArea*>(parent) != nullptr ||
            qobject_cast<const QComboBox*>(parent) != nullptr ||
            qobject_cast<const QAbstractSpinBox*>(parent) != nullptr) {
            return true;
        }
    }
    // Qt gives helper widgets it creates itself object names with this prefix.
    const QString name = widget->objectName();
    return name.startsWith("qt_");
}

// Finds the menu or menu bar that shows the action, which is the way a click can reach it. Gives
// null for an action that sits in neither, such as one added just to a window for its key.
// Activate calls it again with a menu's own menuAction to climb one level.
QObject* containerOf(QAction* action) {
    for (QObject* object : action->associatedObjects()) {
        if (auto* menu = qobject_cast<QMenu*>(object); menu && menu->actions().contains(action)) {
            return menu;
        }
        if (auto* bar = qobject_cast<QMenuBar*>(object); bar && bar->actions().contains(action)) {
            return bar;
        }
    }
    return nullptr;
}

// Adds a menu's items depth first: an item comes before the items of its submenu. A hidden item is
// skipped together with its submenu, since a user cannot get there.
void collectItems(QMenu& menu, std::vector<Control>& controls) {
    for (QAction* action : menu.actions()) {
        if (action->isSeparator() || !action->isVisible()) {
            continue;
        }
        // The item carries an action and no widget; the checks that need a widget leave such a
        // control out on that ground.
        Control item;
        item.kind = Control::Kind::Action;
        item.action = action;
        item.name = action->objectName().isEmpty() ? "item \"" + plainText(action->text()) + "\""
                                                   : action->objectName();
        // An item that opens a submenu goes by the submenu's object name where there is one, so a
        // rule can name the menu rather than the action Qt made for it.
        if (action->menu() != nullptr) {
            item.name =
                action->menu()->objectName().isEmpty() ? item.name : action->menu()->objectName();
        }
        controls.push_back(item);
        if (QMenu* sub = action->menu()) {
            collectItems(*sub, controls);
        }
    }
}

// A multi-row bar places its tabs itself, so its own rectangles are asked; the ones a plain
// QTabBar computes would send clicks and measurements to the wrong place.
QRect tabRect(const QTabBar& bar, int index) {
    if (const auto* rows = dynamic_cast<const TMultiRowTabBar*>(&bar)) {
        return rows->RowTabRect(index);
    }
    return bar.tabRect(index);
}

// Writes size before position: a rectangle 120 wide and 24 high at (8, 40) reads "120x24+8+40".
std::string rectText(const QRect& r) {
    return std::to_string(r.width()) + "x" + std::to_string(r.height()) + "+" +
           std::to_string(r.x()) + "+" + std::to_string(r.y());
}

// Words of a text, lower case.
std::vector<QString> wordsOf(const QString& text) {
    // Anything that is not a letter ends a word, so "Line-2 busy" gives "line" and "busy". The
    // space added to the text in the loop closes a word that runs to the end, which would
    // otherwise be lost.
    std::vector<QString> words;
    QString word;
    for (const QChar c : text + ' ') {
        if (c.isLetter()) {
            word += c.toLower();
        } else if (!word.isEmpty()) {
            words.push_back(word);
            word.clear();
        }
    }
    return words;
}

// Expects lower-case words, as wordsOf gives them: capital umlauts are not in the set.
bool hasUmlaut(const QString& word) {
    for (const QChar c : word) {
        if (QStringLiteral("äöüß").contains(c)) {
            return true;
        }
    }
    return false;
}

// Measures processor time of the whole process, not elapsed time, so the time a walk sleeps while
// waiting does not count as the cost of a click. Two seconds and 500,000,000 ns give 2500.0.
double processCpuMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Makes a file-name part of an object or class name: a slash or blank becomes "_", so the name
// cannot lead into another folder, and 40 characters are kept.
std::string sanitized(QString name) {
    for (QChar& c : name) {
        if (!c.isLetterOrNumber() && c != '-') {
            c = '_';
        }
    }
    return str(name.left(40));
}

}  // namespace

// --- scene ---

bool LookOnly() {
    // Read once, at the first call; the variable's presence counts, not its value.
    // ActivateAndCheck then returns before any click, while Look still checks and takes pictures.
    static const bool lookOnly = std::getenv("KORVANE_WALK_LOOK_ONLY") != nullptr;
    return lookOnly;
}

// The half added before the cast rounds to the nearest percent, as the cast alone cuts off: a
// ratio of 1.5 gives 150, and a product of 124.99 still gives 125. Without a screen the scale
// counts as 100.
int ScalePercent() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen == nullptr ? 100 : static_cast<int>(screen->devicePixelRatio() * 100 + 0.5);
}

const char* LanguageCode(TextLanguage language) {
    return language == TextLanguage::German ? "de" : "en";
}

// Names a scene in messages and picture files, for example "telephone-dialling-en-150". A platform
// other than "offscreen" adds its name, so pictures from a real display do not overwrite those of
// the offscreen run.
std::string Scene::Name() const {
    std::string platform;
    if (QGuiApplication::platformName() != "offscreen") {
        platform = "-" + str(QGuiApplication::platformName());
    }
    return window + "-" + state + "-" + LanguageCode(language) + "-" +
           std::to_string(ScalePercent()) + platform;
}

// The words are written to follow a control's name in a message, as in "BtnDial disabled in ...".
// A new Aspect needs a case here, otherwise it prints as "?".
const char* AspectName(Aspect aspect) {
    switch (aspect) {
        case Aspect::Enabled:
            return "disabled";
        case Aspect::Whole:
            return "text not whole";
        case Aspect::Inside:
            return "not inside its window";
        case Aspect::Language:
            return "text not in the window's language";
        case Aspect::Effect:
            return "activation";
    }
    return "?";
}

// A star counts as a wildcard at the end of the pattern alone: "Btn*" matches "BtnDial", "*"
// matches every name, and "B*Dial" matches just that literal text. An empty pattern matches an
// empty name.
bool NameMatches(const std::string& pattern, const QString& name) {
    const std::string n = str(name);
    if (!pattern.empty() && pattern.back() == '*') {
        return n.rfind(pattern.substr(0, pattern.size() - 1), 0) == 0;
    }
    return n == pattern;
}

// Creates the folder on demand at each call; create_directories is content with one that exists.
std::filesystem::path PictureFolder() {
    const std::filesystem::path folder = KORVANE_WALK_DIR;
    std::filesystem::create_directories(folder);
    return folder;
}

// Catches the start of an external viewer. The first call writes a small script named xdg-open
// into a folder of its own and puts that folder first in PATH; the script appends its arguments as
// one line to the returned file. The call must come before the program looks for its viewer, since
// a path found earlier would bypass the script. The file itself does not exist until the first
// viewer starts.
std::filesystem::path ViewerLog() {
    static const std::filesystem::path log = [] {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "korvane-walk-viewer-XXXXXX").string();
        // mkdtemp replaces the X's in place, so after the call `pattern` holds the real folder
        // name, and the string's own buffer has to be passed.
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot create a folder from " + pattern);
        }
        const std::filesystem::path folder = pattern;
        const std::filesystem::path opener = folder / "xdg-open";
        std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '"
                              << (folder / "opened").string() << "'\n";
        // The search through PATH takes executable files, so the script needs the owner's execute
        // right.
        std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
        // The old PATH stays behind the new folder, so other programs are still found; an unset
        // PATH counts as empty.
        const char* path = std::getenv("PATH");
        ::setenv("PATH", (folder.string() + ":" + (path ? path : "")).c_str(), 1);
        // The folder goes with the program.
        static struct Remove {
            std::filesystem::path folder;
            ~Remove() {
                // The error code keeps remove_all from throwing out of a destructor at program
                // end.
                std::error_code ignored;
                std::filesystem::remove_all(folder, ignored);
            }
        } remove{folder};
        return folder / "opened";
    }();
    return log;
}

// --- controls ---

QString Control::Text() const {
    // A control may have been destroyed since it was collected, for example by an earlier click.
    // The guarded pointer is then null, the cast gives null too, and the text is empty instead of
    // a crash.
    switch (kind) {
        case Kind::Action:
            return action ? plainText(action->text()) : QString();
        case Kind::Tab:
            if (auto* bar = qobject_cast<QTabBar*>(widget.data())) {
                return plainText(bar->tabText(tab));
            }
            return {};
        case Kind::Label:
            if (auto* label = qobject_cast<QLabel*>(widget.data())) {
                return plainText(label->text());
            }
            return {};
        case Kind::Group:
            if (auto* group = qobject_cast<QGroupBox*>(widget.data())) {
                return plainText(group->title());
            }
            return {};
        case Kind::Button:
            if (auto* button = qobject_cast<QAbstractButton*>(widget.data())) {
                if (auto* xp = dynamic_cast<TXPPushButton*>(button)) {
                    // This button paints the caption in its look, so the caption is taken from
                    // there as it stands, without plainText.
                    return xp->Look().caption;
                }
                return plainText(button->text());
            }
            return {};
        case Kind::List:
            return {};
    }
    return {};
}

// A control that is gone counts as disabled, so ClickEach passes over it. A tab needs both itself
// and its bar enabled.
bool Control::Enabled() const {
    if (kind == Kind::Action) {
        return action && action->isEnabled();
    }
    if (kind == Kind::Tab) {
        auto* bar = qobject_cast<QTabBar*>(widget.data());
        return bar != nullptr && bar->isEnabled() && bar->isTabEnabled(tab);
    }
    return widget && widget->isEnabled();
}

std::vector<Control> ItemsOf(QMenu& menu) {
    std::vector<Control> controls;
    collectItems(menu, controls);
    return controls;
}

// Collects what a user can see and judge in the window, in the order of Qt's child tree, with the
// menu bar's titles and items at the end. Widgets of kinds not tested for here get no record, and
// neither do labels and groups without text.
std::vector<Control> ControlsOf(QWidget& window) {
    std::vector<Control> controls;
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        // findChildren also returns the children of dialogs owned by the window, which the first
        // test drops. isVisibleTo asks whether the widget would show if the window did, so the
        // list is the same while the window itself is hidden.
        if (widget->window() != &window || !widget->isVisibleTo(&window) ||
            partOfAnotherControl(widget)) {
            continue;
        }
        Control control;
        control.widget = widget;
        control.name = describeWidget(widget);
        if (qobject_cast<QAbstractButton*>(widget) != nullptr) {
            control.kind = Control::Kind::Button;
        } else if (auto* bar = qobject_cast<QTabBar*>(widget)) {
            for (int i = 0; i < bar->count(); ++i) {
                // A hidden tab is skipped but keeps its number: `tab.tab` is the bar's index, not
                // a count of the visible tabs.
                if (!bar->isTabVisible(i)) {
                    continue;
                }
                Control tab;
                tab.kind = Control::Kind::Tab;
                tab.widget = bar;
                tab.tab = i;
                QWidget* owner = bar->parentWidget();
                // The tab takes its owner's name, and its page's object name where there is one,
                // because both stay the same in either language. The caption is the last resort,
                // and a rule that names a tab by it holds for one language.
                const QString where = owner && !owner->objectName().isEmpty() ? owner->objectName()
                                                                              : describeWidget(bar);
                QString page;
                if (auto* tabs = qobject_cast<QTabWidget*>(owner); tabs && tabs->widget(i)) {
                    page = tabs->widget(i)->objectName();
                }
                tab.name = where + "/tab " +
                           (page.isEmpty() ? "\"" + plainText(bar->tabText(i)) + "\"" : page);
                controls.push_back(tab);
            }
            // The bar itself gets no record, as its tabs have theirs.
            continue;
        } else if (qobject_cast<QAbstractItemView*>(widget) != nullptr) {
            control.kind = Control::Kind::List;
        } else if (auto* label = qobject_cast<QLabel*>(widget)) {
            if (label->text().isEmpty()) {
                continue;
            }
            control.kind = Control::Kind::Label;
        } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
            if (group->title().isEmpty()) {
                continue;
            }
            control.kind = Control::Kind::Group;
        } else {
            continue;
        }
        controls.push_back(control);
    }
    // Menu items are actions and not child widgets in view, so they are read from the main
    // window's menu bar. A title comes before the items of its menu; an action that sits in the
    // bar without a menu is left out.
    if (auto* main = qobject_cast<QMainWindow*>(&window); main && main->menuWidget()) {
        if (auto* bar = qobject_cast<QMenuBar*>(main->menuWidget())) {
            for (QAction* action : bar->actions()) {
                if (action->menu() != nullptr && action->isVisible()) {
                    Control title;
                    title.kind = Control::Kind::Action;
                    title.action = action;
                    title.name = action->menu()->objectName();
                    controls.push_back(title);
                    collectItems(*action->menu(), controls);
                }
            }
        }
    }
    return controls;
}

// --- outcome ---

bool Outcome::Any() const {
    // This is what ActivateAndCheck takes for "the click did something": one entry in any of the
    // four is enough.
    return !dialogs.empty() || !windows.empty() || !viewers.empty() || !change.empty();
}

// Matches a dialog by its class or its object name, so Opens("QMenu") is true for any pop-up that
// was recorded. Windows that came into view are compared by the name recorded for them.
bool Outcome::Opens(const QString& kind) const {
    for (const Opened& opened : dialogs) {
        if (opened.kind == kind || opened.name == kind) {
            return true;
        }
    }
    for (const QString& window : windows) {
        if (window == kind) {
            return true;
        }
    }
    return false;
}

// Strings the findings together for failure and profile messages, and still gives a phrase when
// there are none.
std::string Outcome::Describe() const {
    std::string text;
    for (const Opened& opened : dialogs) {
        text += "opened " + str(opened.kind) + " " + str(opened.name) + " \"" + str(opened.title) +
                "\"; ";
    }
    for (const QString& window : windows) {
        text += "showed " + str(window) + "; ";
    }
    for (const std::string& viewer : viewers) {
        text += "started xdg-open " + viewer + "; ";
    }
    if (!change.empty()) {
        text += "changed " + change;
    }
    return text.empty() ? "nothing happened" : text;
}

// --- the guard of modal dialogs and pop-ups ---

class DialogGuard : public QObject {
  public:
    // The filter sits on the application and so sees the show event of every widget, whichever
    // code creates it. That matters for modal dialogs: a click that runs one does not return until
    // it closes, so the closing has to come from the guard, through a timer that fires inside the
    // dialog's own event loop.
    explicit DialogGuard(Walk& walk) : walk_(walk) { qApp->installEventFilter(this); }
    ~DialogGuard() override { qApp->removeEventFilter(this); }

    // Where what the next activation opens begins: the guard keeps everything (a dialog's
    // own walk opens further dialogs while the activation that opened it waits).
    std::pair<std::size_t, std::size_t> Begin() const { return {opened_.size(), shown_.size()}; }
    // `from` is the first number of an earlier Begin(). Entries are added and never removed, so
    // such a number stays good, and an outer activation also gets what an inner walk opened in the
    // meantime.
    std::vector<Outcome::Opened> OpenedSince(std::size_t from) const {
        return {opened_.begin() + static_cast<long>(from), opened_.end()};
    }
    // The pointers are guarded because a window may be deleted before the activation reads the
    // list; the caller has to test each for null.
    std::vector<QPointer<QWidget>> ShownSince(std::size_t from) const {
        return {shown_.begin() + static_cast<long>(from), shown_.end()};
    }
    // Dialogs to be walked before they are closed, by class or object name; each once.
    std::map<QString, std::function<void(QWidget&)>> Inspect;
    // Menus the walk opens itself, which the guard leaves open.
    std::set<const QMenu*> Driven;
    // While the walk opens a list's pop-up menu itself.
    bool LeaveMenusOpen = false;
    // Closed dialogs still open after this many tries fail the walk.
    std::vector<std::string> Stuck;

  protected:
    // Sorts each window that appears into one of three cases: a menu, a dialog, or another window
    // that may stay. It returns false on every path, so the event still reaches the widget and the
    // program behaves as it would without the guard.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Show || !watched->isWidgetType()) {
            return false;
        }
        auto* widget = static_cast<QWidget*>(watched);
        // Child widgets, the walked window itself and tool tips (Qt's class QTipLabel) are no
        // effect of a click.
        if (!widget->isWindow() || widget == &walk_.Window() ||
            QString(widget->metaObject()->className()) == "QTipLabel") {
            return false;
        }
        if (auto* menu = qobject_cast<QMenu*>(widget)) {
            // Menus opened on purpose are neither recorded nor closed here; the code that opens
            // one closes it and adds its own record where it needs one.
            if (Driven.count(menu) != 0 || LeaveMenusOpen) {
                return false;
            }
            QString items;
            for (QAction* action : menu->actions()) {
                if (action->isVisible() && !action->isSeparator()) {
                    items += (items.isEmpty() ? "" : " | ") + plainText(action->text());
                }
            }
            // A pop-up seldom has a title, so its visible items stand in for it, such as "Edit |
            // Delete". closeLater leaves this text alone for menus.
            opened_.push_back({"QMenu", menu->objectName(), items});
            closeLater(menu, 0, opened_.size() - 1);
            return false;
        }
        // A QDialog counts even when it is not modal, so it is closed as well and does not stay
        // over the walked window.
        const bool modal = widget->isModal() || qobject_cast<QDialog*>(widget) != nullptr;
        if (!modal) {
            // Other windows are noted and left open; whoever runs the walk has to hide them again.
            shown_.push_back(widget);
            return false;
        }
        opened_.push_back(
            {widget->metaObject()->className(), widget->objectName(), widget->windowTitle()});
        // The index, not a reference, goes along: the vector may move its entries when further
        // dialogs are added before the timer fires.
        closeLater(widget, 0, opened_.size() - 1);
        return false;
    }

  private:
    // `index`: its record among what opened, whose title is taken once the dialog shows (a
    // dialog may name itself as it shows). A dialog may go only once what it runs has ended
    // (an update check is aborted first, and its window goes when the request has ended,
    // which a loaded machine may take a while to report): the dialog is rejected again, at
    // once for a few turns and then every 20 ms, until it has gone or 30 s have passed since
    // the first rejection (`firstRejected`).
    void closeLater(QWidget* widget, int attempt, std::size_t index,
                    std::chrono::steady_clock::time_point firstRejected = {}) {
        // The dialog may be deleted between two turns, for instance when the code that opened it
        // returns, so the timer holds a guarded pointer.
        QPointer<QWidget> target(widget);
        constexpr int kTurnsAtOnce = 20;
        // Even a delay of 0 waits for the event loop: inside the filter the dialog is not on
        // screen yet and cannot be rejected or pictured. Attempts 0 to 20 run without delay, later
        // ones 20 ms apart. With the guard as context, Qt drops the timer if the guard goes first.
        QTimer::singleShot(
            attempt <= kTurnsAtOnce ? 0 : 20, this, [this, target, attempt, index, firstRejected] {
                if (!target || !target->isVisible()) {
                    return;
                }
                // The first attempt alone looks at the dialog and walks it; the later ones just
                // try to close it.
                if (attempt == 0) {
                    if (index < opened_.size() && qobject_cast<QMenu*>(target.data()) == nullptr) {
                        opened_[index].title = target->windowTitle();
                    }
                    look(*target);
                    // The class name is looked up before the object name, and the first match ends
                    // the search, so one showing is inspected at most once.
                    for (const QString& key :
                         {QString(target->metaObject()->className()), target->objectName()}) {
                        const auto inspect = Inspect.find(key);
                        if (inspect != Inspect.end()) {
                            // The function is copied and its entry erased before the call. Erasing
                            // first keeps a second dialog of the same kind, opened during this
                            // walk, from being walked again; the copy is needed because the
                            // erasure destroys the original.
                            const auto walkIt = inspect->second;
                            Inspect.erase(inspect);
                            walkIt(*target);
                            break;
                        }
                    }
                    // The inspection may itself have closed or destroyed the dialog, so the
                    // pointer is tested again.
                    if (!target || !target->isVisible()) {
                        return;
                    }
                }
                const auto now = std::chrono::steady_clock::now();
                // The 30 seconds start after the inspection, not when the dialog appeared, so a
                // long walk over the dialog does not use them up.
                const auto since = attempt == 0 ? now : firstRejected;
                if (now - since > std::chrono::seconds(30)) {
                    // The failure is kept in Stuck and reported when the last walk that holds the
                    // guard ends. Hiding a QDialog also ends its exec loop, so the click that
                    // waits for it returns and the walk goes on.
                    Stuck.push_back(str(describeWidget(target)) + " \"" +
                                    str(target->windowTitle()) + "\" does not close within 30 s");
                    target->hide();
                    return;
                }
                if (auto* dialog = qobject_cast<QDialog*>(target.data())) {
                    dialog->reject();
                } else {
                    target->close();
                }
                // A dialog may refuse to go at first, so another turn is planned with the same
                // start time.
                if (target && target->isVisible()) {
                    closeLater(target, attempt + 1, index, since);
                }
            });
    }
    // The picture of each dialog once, and its texts' language.
    void look(QWidget& dialog) {
        // Checks the texts at each showing and takes the picture once per class, name and title,
        // so a dialog reused under another title is pictured for that title too.
        const QString title = dialog.windowTitle();
        const std::string key = std::string(dialog.metaObject()->className()) + "-" +
                                str(dialog.objectName()) + "-" + str(title);
        if (qobject_cast<QMenu*>(&dialog) == nullptr) {
            // "... title", "message box" and "pop-up item ..." are the names a language rule has
            // to match to excuse these texts, since they belong to no Control.
            walk_.CheckLanguage(describeWidget(&dialog) + " title", title);
            if (auto* box = qobject_cast<QMessageBox*>(&dialog)) {
                walk_.CheckLanguage("message box", box->text());
            }
        } else {
            for (QAction* action : static_cast<QMenu&>(dialog).actions()) {
                walk_.CheckLanguage("pop-up item " + action->objectName(), action->text());
            }
        }
        if (pictured_.insert(key).second) {
            QString name = dialog.objectName();
            if (name.isEmpty()) {
                name = dialog.metaObject()->className();
            }
            walk_.Picture(dialog, "dialog-" + sanitized(name));
        }
    }

    // This is the walk that created the guard, not an inner one that shares it: the texts and
    // pictures above go by its rules and its scene. It therefore has to outlive every inner walk.
    Walk& walk_;
    std::vector<Outcome::Opened> opened_;
    std::vector<QPointer<QWidget>> shown_;
    std::set<std::string> pictured_;
};

// --- the walk ---

Walk::Walk(QWidget& window, Scene scene, std::vector<Rule> rules,
           std::function<std::string()> windowState)
    : window_(&window),
      scene_(std::move(scene)),
      rules_(std::move(rules)),
      windowState_(std::move(windowState)),
      guard_(std::make_shared<DialogGuard>(*this)) {
    // Puts the recording xdg-open in place before this walk's first click.
    ViewerLog();
}

// The walk over a dialog shares the outer guard, so a dialog opened from the dialog is handled and
// recorded once. A second guard would be a second event filter, which would try to close the same
// windows. The inner walk has rules of its own and no window state to print.
Walk::Walk(QWidget& window, Scene scene, std::vector<Rule> rules, Walk& outer)
    : window_(&window), scene_(std::move(scene)), rules_(std::move(rules)), guard_(outer.guard_) {}

// Holds for one opening, as the guard erases the entry when it uses it; call it again before each
// activation whose dialog is to be walked. A second call with the same kind before that replaces
// the first.
void Walk::InspectWhenOpen(const QString& kind, std::function<void(QWidget&)> inspect) {
    guard_->Inspect[kind] = std::move(inspect);
}

Walk::~Walk() {
    // Inner walks share the guard, so the last holder reports, and each stuck dialog is reported
    // once and not again by each walk.
    if (guard_.use_count() == 1) {
        for (const std::string& stuck : guard_->Stuck) {
            ADD_FAILURE() << stuck;
        }
    }
}

// Runs the event loop until `done` holds or the time is over, and tells which of the two it was.
// `done` is asked at once and then at most once per tick, which keeps a costly test such as a
// fingerprint affordable when many events come in.
bool Walk::Pump(const std::function<bool()>& done, int timeoutMs, int checkEveryMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // A wake-up for the wait: `done` is asked at each, not at every event.
    QTimer tick;
    // True at the start, so a condition that already holds returns without waiting for a tick.
    bool due = true;
    QObject::connect(&tick, &QTimer::timeout, [&] { due = true; });
    tick.start(checkEveryMs);
    while (true) {
        if (due) {
            due = false;
            if (done()) {
                return true;
            }
        }
        if (std::chrono::steady_clock::now() >= end) {
            return false;
        }
        // This call sleeps until an event comes. The running timer makes sure one does, so the
        // deadline above is looked at even when the program is idle.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

// Waits until two looks in a row find the window as it was: the first comes at once, the second 30
// ms later, and any change starts the count again. After 8 seconds it returns all the same, so a
// window that keeps changing does not stop the walk or fail it.
void Walk::WaitUntilStill() {
    QString last = fingerprint();
    int still = 0;
    Pump(
        [&] {
            const QString now = fingerprint();
            still = now == last ? still + 1 : 0;
            last = now;
            return still >= 2;
        },
        8000, 30);
}

// Several rounds, because handling one event may post the next, such as a layout request followed
// by a repaint. It does not wait for timers still to come; Pump does that.
void Walk::Settle() {
    for (int turn = 0; turn < 3; ++turn) {
        QCoreApplication::processEvents();
    }
}

// Gives one line per viewer start, oldest first. Before the first start the file is missing, the
// stream fails to open and the list is empty.
std::vector<std::string> Walk::Viewers() const {
    std::vector<std::string> lines;
    std::ifstream in(ViewerLog());
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Marks the known-fault rules that apply to a control as it is checked, whether or not the fault
// then shows. ExpectEveryKnownFaultSeen compares these marks with those Covered sets. Both keep
// pointers into rules_, so that vector must not change once the checks have begun.
void Walk::note(Aspect aspect, const QString& control) {
    for (const Rule& rule : rules_) {
        if (!rule.knownFault || rule.aspect != aspect) {
            continue;
        }
        for (const std::string& pattern : rule.controls) {
            if (NameMatches(pattern, control) && (!rule.holds || rule.holds()) &&
                (!rule.holdsFor || rule.holdsFor(control))) {
                faultsApplicable_.insert(&rule);
            }
        }
    }
}

// Tells whether a rule excuses the complaint. The first rule with the right aspect, a matching
// name and conditions that hold decides, so the order of the rules matters; a condition left empty
// counts as holding. A match on a known fault also marks it as seen, so the call is more than a
// question.
bool Walk::Covered(Aspect aspect, const QString& control) {
    for (const Rule& rule : rules_) {
        if (rule.aspect != aspect) {
            continue;
        }
        bool named = false;
        for (const std::string& pattern : rule.controls) {
            named = named || NameMatches(pattern, control);
        }
        if (named && (!rule.holds || rule.holds()) && (!rule.holdsFor || rule.holdsFor(control))) {
            if (rule.knownFault) {
                // The fault is printed at its first sighting and merely counted afterwards, so a
                // fault met on many controls takes one line of the log.
                if (faultsSeen_[&rule]++ == 0) {
                    std::cout << "[ KNOWN FAULT ] " << rule.name << ": " << str(control) << " "
                              << AspectName(aspect) << " in " << scene_.Name() << " ("
                              << rule.reason << ")\n";
                }
            }
            return true;
        }
    }
    return false;
}

// Fails for a known fault that applied to a checked control but did not show, so an outdated rule
// cannot stay and hide a later break. A rule whose control was not met, or whose condition did not
// hold at the time, passes in silence.
void Walk::ExpectEveryKnownFaultSeen() {
    for (const Rule& rule : rules_) {
        if (rule.knownFault && faultsApplicable_.count(&rule) != 0 &&
            faultsSeen_.count(&rule) == 0) {
            ADD_FAILURE() << "the known fault \"" << rule.name << "\" (" << AspectName(rule.aspect)
                          << ") was not seen where its rule holds: if it is mended, take the "
                             "rule out";
        }
    }
}

// The way for a check to complain about a control. An uncovered complaint is a non-fatal failure,
// so the walk goes on and one run can show several faults.
void Walk::fail(const Control& control, Aspect aspect, const std::string& what) {
    if (!Covered(aspect, control.name)) {
        // The window's state says what the control was judged against (the daemon's lines).
        ADD_FAILURE() << str(control.name) << " " << AspectName(aspect) << " in " << scene_.Name()
                      << ": " << what << (windowState_ ? " (" + windowState_() + ")" : "");
    }
}

void Walk::CheckEnabled(const Control& control) {
    // Comes before the test, and in the other checks too: a control that turns out fine must still
    // mark its known-fault rule as applicable.
    note(Aspect::Enabled, control.name);
    if (!control.Enabled()) {
        fail(control, Aspect::Enabled, "\"" + str(control.Text()) + "\" and no rule says why");
    }
}

// Judges whether the control shows its whole caption, by measuring the text against the room its
// kind and painter leave for it. It sets `problem` instead of failing at once, so one message at
// the end covers every case.
void Walk::CheckWhole(const Control& control) {
    note(Aspect::Whole, control.name);
    const QString text = control.Text();
    if (text.isEmpty()) {
        return;
    }
    // A text the program cut itself.
    static const QRegularExpression cut("(\\S\\.\\.\\.|\u2026)$");
    // Dots right after a character, or the single ellipsis character, at the end count as a cut:
    // "Conne..." does, "Search ..." with a blank before the dots does not. Menu items are exempt,
    // as dots there announce a dialog by convention.
    if (cut.match(text).hasMatch() && control.kind != Control::Kind::Action) {
        fail(control, Aspect::Whole, "\"" + str(text) + "\" ends cut off");
        return;
    }
    // A menu item has no widget and ends here; the menu sizes itself to its items.
    QWidget* widget = control.widget;
    if (widget == nullptr) {
        return;
    }
    std::string problem;
    switch (control.kind) {
        case Control::Kind::Label: {
            auto* label = static_cast<QLabel*>(widget);
            // Plain font metrics would count the tags of a rich text as words, so such labels are
            // not measured.
            if (label->textFormat() == Qt::RichText || Qt::mightBeRichText(label->text())) {
                break;
            }
            QFont font = label->font();
            const int m = label->margin();
            // QLabel keeps its margin inside the contents rectangle: contents of 100x20 with a
            // margin of 2 leave 96x16 for the text.
            QRect room = label->contentsRect().adjusted(m, m, -m, -m);
            int flags = static_cast<int>(label->alignment()) |
                        (label->wordWrap() ? Qt::TextWordWrap : 0) | Qt::TextShowMnemonic;
            // This label picks the font, room and flags for its text itself, so it is measured
            // with those and not with the QLabel properties.
            if (const auto* fit = dynamic_cast<const TFitLabel*>(label)) {
                font = fit->FittedFont();
                room = fit->TextRoom();
                flags = fit->TextFlags();
            }
            if (!TextFits(font, label->text(), room, flags)) {
                problem = "needs " +
                          rectText(QFontMetrics(font).boundingRect(room, flags, label->text())) +
                          " in " + rectText(room);
            }
            break;
        }
        case Control::Kind::Button: {
            // The font and caption come from the button's look, which may differ from the QWidget
            // font and text.
            if (auto* xp = dynamic_cast<TXPPushButton*>(widget)) {
                const XPButtonLook look = xp->Look();
                const QRect room = XPCaptionRoom(look, xp->size());
                if (!TextFits(look.font, look.caption, room,
                              Qt::AlignCenter | (look.wordWrap ? Qt::TextWordWrap : 0))) {
                    problem = "needs more than " + rectText(room) + " at " +
                              std::to_string(look.font.pointSizeF()) + " pt";
                }
                break;
            }
            auto* button = static_cast<QAbstractButton*>(widget);
            // A push button with a glyph that the theme manager paints: the caption beside the
            // glyph, where the manager lays them out on the face.
            TThemeManager* themes = TThemeManager::Main();
            // All of these must hold for the theme manager's layout to be the one on screen;
            // otherwise the button is measured further down like any other.
            if (qobject_cast<QPushButton*>(button) != nullptr && !button->icon().isNull() &&
                themes != nullptr && themes->IsSubclassed(button) &&
                ThemeServices().StylesAvailable()) {
                const TButtonFace face = ButtonFace(*button, 2, button->rect());
                const QRect caption = face.Parts.TextBounds;
                const QRect glyph(face.Parts.GlyphPos, face.GlyphSize);
                // Judged sideways only: the caption must stay within the face's content and must
                // not run into the glyph. An empty glyph rectangle overlaps nothing and is left
                // out.
                if (caption.left() < face.Content.left() ||
                    caption.right() > face.Content.right() ||
                    (!glyph.isEmpty() && glyph.intersects(caption))) {
                    problem = "the caption takes " + rectText(caption) + " beside the glyph " +
                              rectText(glyph) + " on the face " + rectText(face.Content);
                }
                // Skips the general measurement, which would reckon with the style's layout
                // instead of the manager's.
                break;
            }
            const QFontMetrics metrics(button->font());
            // TextShowMnemonic makes the access-key mark take no width, as on the painted button.
            const QSize need = metrics.size(Qt::TextShowMnemonic, button->text());
            QRect room;
            // The glyph takes what the style lays out: its picture at the window's scale,
            // which an icon without a picture of that scale gives larger than its size.
            int iconRoom = 0;
            if (!button->icon().isNull()) {
                const QPixmap glyph =
                    button->icon().pixmap(button->iconSize(), button->devicePixelRatio());
                // The pixmap counts device pixels, so its width is divided by its ratio before 4
                // pixels of gap are added: 24 device pixels at 1.5 give 16, and 20 with the gap.
                iconRoom = static_cast<int>(glyph.width() / glyph.devicePixelRatio()) + 4;
            }
            // The style's contents rectangle leaves out the box or circle in front, so what
            // remains is the room for the caption.
            if (qobject_cast<QCheckBox*>(button) || qobject_cast<QRadioButton*>(button)) {
                QStyleOptionButton option;
                option.initFrom(button);
                option.text = button->text();
                option.icon = button->icon();
                option.iconSize = button->iconSize();
                const auto element = qobject_cast<QCheckBox*>(button)
                                         ? QStyle::SE_CheckBoxContents
                                         : QStyle::SE_RadioButtonContents;
                room = button->style()->subElementRect(element, &option, button);
            } else if (qobject_cast<QPushButton*>(button) != nullptr) {
                QStyleOptionButton option;
                option.initFrom(button);
                option.text = button->text();
                option.icon = button->icon();
                option.iconSize = button->iconSize();
                room =
                    button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
            } else if (qobject_cast<QToolButton*>(button) != nullptr) {
                // A tool button gets a fixed border instead of asking the style: 60x24 leaves
                // 54x20.
                room = button->rect().adjusted(3, 2, -3, -2);
            } else {
                room = button->rect();
            }
            // The font's line height includes blank space above and below the letters, so the
            // height may exceed the room by 2 pixels: 20 passes in 18, 21 does not. The width gets
            // no such allowance.
            if (need.width() + iconRoom > room.width() || need.height() > room.height() + 2) {
                problem = "needs " + std::to_string(need.width() + iconRoom) + "x" +
                          std::to_string(need.height()) + " in " + rectText(room);
            }
            break;
        }
        case Control::Kind::Tab: {
            auto* bar = static_cast<QTabBar*>(widget);
            const QRect place = tabRect(*bar, control.tab);
            const QFontMetrics metrics(bar->font());
            const int iconRoom = bar->tabIcon(control.tab).isNull() ? 0 : bar->iconSize().width();
            const int need = metrics.horizontalAdvance(text) + iconRoom;
            // A bar that shortens captions, or the multi-row one, can give a tab less width than
            // its text needs. A bar that does neither is not measured here.
            if (bar->elideMode() != Qt::ElideNone || dynamic_cast<TMultiRowTabBar*>(bar)) {
                if (need > place.width()) {
                    problem = "needs " + std::to_string(need) + " px in " + rectText(place);
                }
            }
            // A tab outside the bar's rectangle cannot be seen whole. This message replaces a
            // width problem found just above.
            if (!bar->rect().contains(place)) {
                problem =
                    "the tab " + rectText(place) + " lies outside its bar " + rectText(bar->rect());
            }
            break;
        }
        case Control::Kind::Group: {
            auto* group = static_cast<QGroupBox*>(widget);
            // The style computes where the title goes, from the same kind of option the group box
            // paints with. A title too long for the box gives a rectangle that sticks out of it.
            QStyleOptionGroupBox option;
            option.initFrom(group);
            option.text = group->title();
            option.subControls = QStyle::SC_GroupBoxLabel;
            option.lineWidth = 1;
            option.features = group->isFlat() ? QStyleOptionFrame::Flat : QStyleOptionFrame::None;
            option.textAlignment = group->alignment();
            const QRect label = group->style()->subControlRect(QStyle::CC_GroupBox, &option,
                                                               QStyle::SC_GroupBoxLabel, group);
            if (!group->rect().contains(label)) {
                problem = "its title " + rectText(label) + " is wider than the group " +
                          rectText(group->rect());
            }
            break;
        }
        case Control::Kind::List: {
            auto* view = qobject_cast<QAbstractItemView*>(widget);
            auto* tree = qobject_cast<QTreeView*>(view);
            QHeaderView* header = tree != nullptr ? tree->header() : nullptr;
            if (header != nullptr && header->isVisible()) {
                for (int section = 0; section < header->count(); ++section) {
                    if (header->isSectionHidden(section) || header->sectionSize(section) == 0) {
                        continue;
                    }
                    const QString caption =
                        view->model()->headerData(section, Qt::Horizontal).toString();
                    const int need = QFontMetrics(header->font()).horizontalAdvance(caption) + 8;
                    if (need > header->sectionSize(section)) {
                        problem += "column \"" + str(caption) + "\" needs " + std::to_string(need) +
                                   " px in " + std::to_string(header->sectionSize(section)) + "; ";
                    }
                }
            }
            break;
        }
        case Control::Kind::Action:
            break;
    }
    if (!problem.empty()) {
        fail(control, Aspect::Whole, "\"" + str(text) + "\" " + problem);
    }
}

// Checks that the control lies wholly in view and that a click on its middle would reach it.
// Everything is reckoned in window coordinates, as only there can the rectangles of different
// parents be compared.
void Walk::CheckInside(const Control& control) {
    note(Aspect::Inside, control.name);
    QWidget* widget = control.widget;
    if (widget == nullptr || control.kind == Control::Kind::Action) {
        return;
    }
    QWidget* window = widget->window();
    QRect place(widget->mapTo(window, QPoint(0, 0)), widget->size());
    // A tab's place is its own rectangle within the bar, not that of the whole bar.
    if (control.kind == Control::Kind::Tab) {
        const QRect tab = tabRect(*static_cast<QTabBar*>(widget), control.tab);
        place = QRect(widget->mapTo(window, tab.topLeft()), tab.size());
    }
    // `shown` starts as the part inside the window and shrinks with each parent. A control of
    // 100x20 at (350, 10) in a window 400 wide keeps 50x20, so it differs from `place` and fails.
    QRect shown = place & window->rect();
    QString cutBy = shown != place ? "the window" : QString();
    // The parents cut what lies outside them (a scroll area's content is scrolled, not cut).
    for (QWidget* parent = widget->parentWidget(); parent != nullptr && parent != window;
         parent = parent->parentWidget()) {
        if (qobject_cast<QAbstractScrollArea*>(parent) != nullptr) {
            break;
        }
        const QRect area(parent->mapTo(window, QPoint(0, 0)), parent->size());
        // The first to cut the control is the one named in the message; the loop goes on so that
        // `shown` ends up as what all the parents leave.
        if ((shown & area) != shown && cutBy.isEmpty()) {
            cutBy = describeWidget(parent);
        }
        shown &= area;
    }
    if (shown != place) {
        fail(control, Aspect::Inside,
             rectText(place) + " is cut by " + str(cutBy) + " (" + rectText(window->rect()) + ")");
        return;
    }
    // What a click reaches: the control, not another one lying over it.
    if (control.kind == Control::Kind::Button || control.kind == Control::Kind::List ||
        control.kind == Control::Kind::Tab) {
        // childAt gives the innermost child at that point, which for a list is its viewport. A
        // child of the control is therefore fine, and anything else there takes the click away.
        QWidget* top = window->childAt(place.center());
        if (top != nullptr && top != widget && !widget->isAncestorOf(top)) {
            fail(control, Aspect::Inside, "its middle is covered by " + str(describeWidget(top)));
        }
    }
}

// Judges a text by its words. `what` is a name for rules and messages and need not be a control's,
// so titles, tips and message boxes can be checked through here as well.
void Walk::CheckLanguage(const QString& what, const QString& rawText) {
    note(Aspect::Language, what);
    const QString text = plainText(rawText);
    const TextLanguage other =
        scene_.language == TextLanguage::German ? TextLanguage::English : TextLanguage::German;
    // A set, so a word repeated in one text counts once towards the number needed.
    std::set<std::string> foreign;
    for (const QString& word : wordsOf(text)) {
        // In an English scene an umlaut or ß marks a word as foreign even when the word list does
        // not know it. There is no such sign the other way round.
        if (IsWordOnlyOf(other, str(word)) ||
            (scene_.language == TextLanguage::English && hasUmlaut(word))) {
            foreign.insert(str(word));
        }
    }
    // Covered comes last on purpose: it marks a known fault as seen, which must not happen while
    // too few foreign words were found.
    if (foreign.size() >= ForeignWordsNeeded(scene_.language) && !Covered(Aspect::Language, what)) {
        std::string words;
        for (const std::string& word : foreign) {
            words += " \"" + word + "\"";
        }
        ADD_FAILURE() << str(what) << " " << AspectName(Aspect::Language) << " in " << scene_.Name()
                      << ": \"" << str(text) << "\" has" << words;
    }
}

void Walk::LookAt(const std::vector<Control>& controls) {
    for (const Control& control : controls) {
        auto* group = qobject_cast<QGroupBox*>(control.widget.data());
        // A label or a plain group may be grey without blocking the user, so it is not judged for
        // being disabled. A group with a check box is, because it can be clicked.
        if (control.kind != Control::Kind::Label &&
            (control.kind != Control::Kind::Group || (group != nullptr && group->isCheckable()))) {
            CheckEnabled(control);
        }
        CheckWhole(control);
        CheckInside(control);
        CheckLanguage(control.name, control.Text());
        // For a tab the widget is the whole bar, whose tip is not the tab's, so tabs are left out.
        if (control.widget != nullptr && control.kind != Control::Kind::Tab) {
            CheckLanguage(control.name + " tip", control.widget->toolTip());
        } else if (control.action != nullptr &&
                   control.action->toolTip() != control.action->text()) {
            CheckLanguage(control.name + " tip", control.action->toolTip());
        }
    }
}

// The usual start of a walk: lets pending layouts finish, judges the title and every control,
// saves the picture and returns the controls for ClickEach. Controls that appear after a later
// click need a new Look.
std::vector<Control> Walk::Look() {
    Settle();
    CheckLanguage(window_->objectName() + " title", window_->windowTitle());
    std::vector<Control> controls = ControlsOf(*window_);
    LookAt(controls);
    Picture();
    return controls;
}

void Walk::Picture(const std::string& suffix) {
    Picture(*window_, suffix);
}

// The suffix goes into the state, so "view1" in the scene "telephone-dialling" at 100 % in English
// is saved as "telephone-dialling-view1-en-100.png". The same scene and suffix write the same file
// again. Failing to save it fails the test.
void Walk::Picture(QWidget& widget, const std::string& name) {
    Scene scene = scene_;
    if (!name.empty()) {
        scene.state += "-" + name;
    }
    const std::filesystem::path file = PictureFolder() / (scene.Name() + ".png");
    EXPECT_TRUE(widget.grab().save(QString::fromStdString(file.string()), "PNG")) << file;
}

namespace {

// The fingerprint is written into one text, a line per widget, with no allocation of its own
// per widget: it is taken often while the walk waits for a click's effect.
class Print {
  public:
    // Holds a reference, so the text it writes to has to outlive it.
    explicit Print(QString& out) : out_(out) {}
    Print& operator<<(const char* text) {
        out_ += QLatin1StringView(text);
        return *this;
    }
    Print& operator<<(const QString& text) {
        out_ += text;
        return *this;
    }
    Print& operator<<(long long value) {
        // 24 characters hold any 64-bit number, whose longest form has 20 with the sign, so
        // to_chars cannot run out of room.
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        out_ += QLatin1StringView(digits, static_cast<qsizetype>(end - digits));
        // The blank keeps neighbouring numbers apart: 1 and 23 must not read like 12 and 3, or a
        // change between them would go unnoticed.
        out_ += ' ';
        return *this;
    }
    Print& operator<<(const QRect& r) { return *this << r.x() << r.y() << r.width() << r.height(); }

  private:
    QString& out_;
};

}  // namespace

// Writes down what a user could see of the window, so that two texts differ when a click had an
// effect. What is not written here is no effect to the walk: a new kind of control whose state
// matters needs a branch below.
QString Walk::fingerprint() const {
    QString out;
    // Room for a usual window up front, so the text does not grow by repeated copying.
    out.reserve(32768);
    Print print(out);
    QWidget& window = *window_;
    print << "title " << window.windowTitle() << window.geometry()
          << (window.isVisible() ? "\n" : " hidden\n");
    for (QWidget* w : window.findChildren<QWidget*>()) {
        // Widgets out of view leave no line, so one that appears or goes is a change in itself. A
        // name in ignored_ keeps a widget's own changes from passing for the effect of a click.
        if (!w->isVisibleTo(&window) || w->window() != &window ||
            ignored_.count(w->objectName()) != 0) {
            continue;
        }
        print << w->metaObject()->className() << " " << w->objectName() << " " << w->geometry()
              << (w->isEnabled() ? "" : " disabled");
        if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            print << " \"" << b->text() << (b->isChecked() ? "\" checked" : "\"");
        } else if (auto* l = qobject_cast<QLabel*>(w)) {
            print << " \"" << l->text() << "\"";
        } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            print << " \"" << edit->text() << "\"";
        } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
            print << " " << combo->currentIndex() << combo->count() << "\"" << combo->currentText()
                  << "\"";
        } else if (auto* view = qobject_cast<QAbstractItemView*>(w)) {
            QItemSelectionModel* selection = view->selectionModel();
            print << " current " << view->currentIndex().row() << "selected "
                  << (selection != nullptr ? selection->selectedIndexes().size() : 0) << "rows "
                  << (view->model() ? view->model()->rowCount() : 0);
            // What the first rows show: an entry's state changes there.
            if (QAbstractItemModel* model = view->model()) {
                // Limited to 8 rows and 8 columns to keep the text cheap. A change further down
                // shows through the row count, the current row or the number of selected cells, if
                // at all.
                for (int row = 0; row < std::min(model->rowCount(), 8); ++row) {
                    for (int column = 0; column < std::min(model->columnCount(), 8); ++column) {
                        print << "|" << model->index(row, column).data().toString();
                    }
                }
            }
        } else if (auto* tabs = qobject_cast<QTabBar*>(w)) {
            print << " tab " << tabs->currentIndex() << tabs->count();
        } else if (auto* stack = qobject_cast<QStackedWidget*>(w)) {
            print << " page " << stack->currentIndex();
        } else if (auto* slider = qobject_cast<QAbstractSlider*>(w)) {
            print << " value " << slider->value();
        } else if (auto* progress = qobject_cast<QProgressBar*>(w)) {
            print << " value " << progress->value();
        } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
            print << " \"" << group->title() << (group->isChecked() ? "\" checked" : "\"");
        }
        print << "\n";
    }
    // Menu items count without their menus being open: a click that checks or disables one is an
    // effect.
    for (QAction* a : window.findChildren<QAction*>()) {
        print << "action " << a->objectName() << " \"" << a->text() << "\""
              << (a->isEnabled() ? "" : " disabled") << (a->isChecked() ? " checked" : "")
              << (a->isVisible() ? "\n" : " hidden\n");
    }
    // The caller's state joins in, so a click whose effect shows there and not yet in a widget
    // still counts.
    if (windowState_) {
        print << "state " << QString::fromStdString(windowState_());
    }
    return out;
}

// Right-clicks the first row of a list (or its empty middle) as a user does, and returns the
// pop-up menu that shows.
QMenu* Walk::openPopup(QAbstractItemView& list) {
    // Without this the guard would record the menu as an effect and close it before its items
    // could be read. It is taken back below, also when no menu came.
    guard_->LeaveMenusOpen = true;
    QPoint at(8, 8);
    if (list.model() != nullptr && list.model()->rowCount() > 0) {
        const QModelIndex first = list.model()->index(0, 0);
        list.scrollTo(first);
        at = list.visualRect(first).center();
        // Selects the row first, as what the pop-up offers may depend on the selected entry. An
        // empty list is right-clicked near its corner instead, at (8, 8).
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, at);
    }
    QTest::mouseClick(list.viewport(), Qt::RightButton, {}, at);
    // Mouse events made by QTest go straight to the widget and do not bring the context-menu event
    // that a real right click does, so it is sent by hand. The handler has to return with the menu
    // open: one that waited for the menu to close would hang here, as the guard leaves the menu
    // alone.
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, list.viewport()->mapToGlobal(at));
    QApplication::sendEvent(list.viewport(), &event);
    QMenu* menu = nullptr;
    // Waits up to 2 seconds; with no pop-up by then, null is returned and the callers treat the
    // list as having none.
    Walk::Pump(
        [&] {
            menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            return menu != nullptr;
        },
        2000);
    guard_->LeaveMenusOpen = false;
    return menu;
}

// Opens a list's pop-up menu, judges its items and closes it again. The items are returned for
// ClickEach, and Activate opens the menu anew for each click.
std::vector<Control> Walk::PopupOf(QAbstractItemView& list) {
    QMenu* menu = openPopup(list);
    if (menu == nullptr) {
        return {};
    }
    // From here on the guard leaves this menu open whoever shows it, so the code that opens it
    // must close it. The entry in popups_ tells Activate which list to right-click.
    guard_->Driven.insert(menu);
    popups_[menu] = &list;
    std::vector<Control> items = ItemsOf(*menu);
    LookAt(items);
    menu->close();
    Settle();
    return items;
}

// Performs one click as a user would and reports what came of it, without judging. Everything to
// compare with is taken before the click, and what follows is looked at once or waited for, as
// waitForEffect_ says.
Outcome Walk::Activate(const Control& control) {
    Outcome outcome;
    const QString before = fingerprint();
    const std::size_t viewersBefore = Viewers().size();
    std::vector<QWidget*> hiddenBefore;
    // Remembers which of the program's other windows were hidden, so that one that comes into view
    // counts as an effect and one that was open already does not.
    for (QWidget* other : others_) {
        if (!other->isVisible()) {
            hiddenBefore.push_back(other);
        }
    }
    const auto [openedFrom, shownFrom] = guard_->Begin();
    QWidget* widget = control.widget;
    switch (control.kind) {
        case Control::Kind::Button: {
            auto* button = static_cast<QAbstractButton*>(widget);
            QPoint at = button->rect().center();
            if (qobject_cast<QCheckBox*>(button) || qobject_cast<QRadioButton*>(button)) {
                // Qt takes clicks on the mark and its text, not on the empty rest of a wide check
                // box, so the middle could miss. In a box 20 high the click goes to (10, 10).
                at = QPoint(button->height() / 2, button->height() / 2);  // on its mark
            }
            // If the button runs a modal dialog, this call returns after the guard has walked and
            // closed it; the records of it are then already there.
            QTest::mouseClick(button, Qt::LeftButton, {}, at);
            break;
        }
        case Control::Kind::Tab: {
            auto* bar = static_cast<QTabBar*>(widget);
            QTest::mouseClick(bar, Qt::LeftButton, {}, tabRect(*bar, control.tab).center());
            break;
        }
        case Control::Kind::List: {
            auto* view = static_cast<QAbstractItemView*>(widget);
            if (view->model() == nullptr || view->model()->rowCount() == 0) {
                // An empty list: a click into it is all a user can do.
                QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(4, 4));
                break;
            }
            // A row not chosen yet: the click's effect is that it is chosen. The double click
            // then does what the list does with an entry (edit, dial, play).
            QModelIndex row = view->model()->index(0, 0);
            // Looks for the first row that is not selected; if all are, row 0 is used. Clicking a
            // selected row would leave the window as it was.
            for (int r = 0; r < view->model()->rowCount() && view->selectionModel() != nullptr;
                 ++r) {
                if (!view->selectionModel()->isRowSelected(r, QModelIndex())) {
                    row = view->model()->index(r, 0);
                    break;
                }
            }
            // A row out of view has no place to click, so it is scrolled in before its rectangle
            // is asked for.
            view->scrollTo(row);
            const QPoint at = view->visualRect(row).center();
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, at);
            break;
        }
        case Control::Kind::Action: {
            QAction* item = control.action;
            // The menus from the menu bar down to the item, opened by clicks.
            std::vector<QMenu*> path;
            QObject* owner = containerOf(item);
            // Climbs from the item to the outermost menu, putting each in front. For an item in
            // Export under File the path is File, Export, and `owner` ends as the menu bar, or as
            // null for a pop-up.
            while (auto* menu = qobject_cast<QMenu*>(owner)) {
                path.insert(path.begin(), menu);
                owner = containerOf(menu->menuAction());
            }
            auto* bar = qobject_cast<QMenuBar*>(owner);
            if (bar == nullptr && !path.empty() && popups_.count(path.front()) != 0) {
                // An item of a list's pop-up menu: the right click opens it.
                QAbstractItemView* list = popups_[path.front()];
                // The list must bring up the same menu object the items were read from, as the
                // item's geometry is asked of that one.
                if (list == nullptr || openPopup(*list) != path.front()) {
                    ADD_FAILURE() << str(control.name) << ": its pop-up menu does not open in "
                                  << scene_.Name();
                    break;
                }
                QTest::mouseClick(path.front(), Qt::LeftButton, {},
                                  path.front()->actionGeometry(item).center());
                if (path.front()->isVisible()) {
                    path.front()->close();
                }
                break;
            }
            if (bar == nullptr) {
                item->trigger();  // an item of no menu bar: what its key does
                break;
            }
            // Marked before the first click: the guard would otherwise plan to close each menu as
            // it shows, before the next level could be clicked.
            for (QMenu* menu : path) {
                guard_->Driven.insert(menu);
            }
            if (path.empty()) {
                // A menu's title: a click opens the menu; Escape closes it again.
                QMenu* menu = item->menu();
                guard_->Driven.insert(menu);
                QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(item).center());
                if (Pump([&] { return menu->isVisible(); }, 2000)) {
                    // The guard keeps no record of menus marked as driven, so the opened menu is
                    // added by hand; without it a working title would look like a click with no
                    // effect.
                    outcome.dialogs.push_back({"QMenu", menu->objectName(), menu->title()});
                }
                menu->close();
                Settle();
                break;
            }
            QTest::mouseClick(bar, Qt::LeftButton, {},
                              bar->actionGeometry(path.front()->menuAction()).center());
            bool open = Pump([&] { return path.front()->isVisible(); }, 2000);
            // Each menu must be open before the next title in it can be clicked. The first one
            // that does not show within 2 seconds ends the descent.
            for (std::size_t i = 1; open && i < path.size(); ++i) {
                QTest::mouseClick(path[i - 1], Qt::LeftButton, {},
                                  path[i - 1]->actionGeometry(path[i]->menuAction()).center());
                open = Pump([&] { return path[i]->isVisible(); }, 2000);
            }
            if (!open) {
                ADD_FAILURE() << str(control.name) << ": its menu does not open in "
                              << scene_.Name();
                for (QMenu* menu : path) {
                    menu->close();
                }
                break;
            }
            if (!path.back()->rect().contains(path.back()->actionGeometry(item))) {
                // A long menu scrolls: the user scrolls the item into view first.
                path.back()->setActiveAction(item);
                Settle();
            }
            // As with a button, an item that runs a modal dialog holds this call until the guard
            // has closed the dialog.
            QTest::mouseClick(path.back(), Qt::LeftButton, {},
                              path.back()->actionGeometry(item).center());
            if (QMenu* sub = item->menu()) {
                // A submenu's item opens the submenu.
                guard_->Driven.insert(sub);
                if (Pump([&] { return sub->isVisible(); }, 3000, 20)) {
                    outcome.dialogs.push_back({"QMenu", sub->objectName(), sub->title()});
                }
                sub->close();
            }
            // Choosing an item normally closes its menus. Any still open would take the next
            // click, so they are closed here.
            for (QMenu* menu : path) {
                if (menu->isVisible()) {
                    menu->close();
                }
            }
            break;
        }
        case Control::Kind::Group: {
            // A group with a check box in its head: a click on the box.
            auto* group = static_cast<QGroupBox*>(widget);
            if (!group->isCheckable()) {
                return outcome;
            }
            // The style works out where the check box lies from the title, the frame and the parts
            // named here, so the option is filled in before it is asked.
            QStyleOptionGroupBox option;
            option.initFrom(group);
            option.text = group->title();
            option.lineWidth = 1;
            option.subControls =
                QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxCheckBox | QStyle::SC_GroupBoxLabel;
            option.state |= group->isChecked() ? QStyle::State_On : QStyle::State_Off;
            const QRect box = group->style()->subControlRect(QStyle::CC_GroupBox, &option,
                                                             QStyle::SC_GroupBoxCheckBox, group);
            QTest::mouseClick(group, Qt::LeftButton, {}, box.center());
            break;
        }
        case Control::Kind::Label:
            return outcome;
    }
    // What happened: at once, or a little later (a daemon's answer, a viewer's start).
    auto differs = [&] {
        // The cheap tests come first and the fingerprint, which goes through the whole window,
        // last. The function is asked again and again during the wait.
        if (!outcome.dialogs.empty() || guard_->Begin().first > openedFrom ||
            Viewers().size() > viewersBefore) {
            return true;
        }
        for (QWidget* other : hiddenBefore) {
            if (other->isVisible()) {
                return true;
            }
        }
        return fingerprint() != before;
    };
    Settle();
    // A loaded machine may take long: the wait ends as soon as the effect shows.
    if (!differs() && waitForEffect_) {
        Pump(differs, 15000, 40);
    }
    Settle();
    // Read after the second Settle, so a dialog that came up just after the first effect is
    // included. Menus recorded by hand above stay in front.
    const std::vector<Outcome::Opened> opened = guard_->OpenedSince(openedFrom);
    outcome.dialogs.insert(outcome.dialogs.end(), opened.begin(), opened.end());
    for (QWidget* other : hiddenBefore) {
        if (other->isVisible()) {
            outcome.windows.push_back(other->objectName());
        }
    }
    for (const QPointer<QWidget>& shown : guard_->ShownSince(shownFrom)) {
        // The windows in others_ were dealt with in the loop above, so they are left out here and
        // none is listed twice. A window deleted meanwhile is null and skipped.
        if (shown && std::find(others_.begin(), others_.end(), shown.data()) == others_.end()) {
            outcome.windows.push_back(shown->objectName().isEmpty()
                                          ? QString(shown->metaObject()->className())
                                          : shown->objectName());
        }
    }
    const std::vector<std::string> viewers = Viewers();
    // Lines are added at the end, so those beyond the old count belong to this click: with 2
    // before and 3 now, the third is taken. The min keeps the start within the list.
    outcome.viewers.assign(
        viewers.begin() + static_cast<long>(std::min(viewersBefore, viewers.size())),
        viewers.end());
    const QString after = fingerprint();
    if (after != before) {
        // The line where the two first differ.
        qsizetype at = 0;
        // Both texts begin with "title ", so `at` is past that when the loop ends, and the search
        // back for a line break starts from a valid place.
        while (at < before.size() && at < after.size() && before[at] == after[at]) {
            ++at;
        }
        const qsizetype start = after.lastIndexOf('\n', at - 1) + 1;
        const qsizetype end = after.indexOf('\n', start);
        outcome.change = str(after.mid(start, end < 0 ? -1 : end - start));
        // Empty when the new text simply ends where the old one went on: the last lines
        // disappeared, and there is no new line to quote.
        if (outcome.change.empty()) {
            outcome.change = "(a control went)";
        }
    }
    return outcome;
}

// Clicks each control once, by name, and hands the outcome to the caller's expectation. `clicked`
// belongs to the caller, so several calls over different states of one window do not repeat a
// click.
void Walk::ClickEach(const std::vector<Control>& controls, std::set<QString>& clicked,
                     const Clicks& how) {
    // Controls that delete go last, told by the end of their names: BtnDel or BtnClear would empty
    // the lists that the other clicks need.
    auto destroys = [](const QString& name) {
        return name.endsWith("Del") || name.endsWith("Delete") || name.endsWith("Clear");
    };
    // Two passes keep the given order within each half. The pointers lead into `controls`, which
    // must not change during the loop.
    std::vector<const Control*> order;
    for (const bool last : {false, true}) {
        for (const Control& control : controls) {
            if (destroys(control.name) == last) {
                order.push_back(&control);
            }
        }
    }
    for (const Control* control : order) {
        // The order of the tests matters: a control that how.leave turns down is not entered in
        // `clicked`, so a later call may still click it. A control whose name is there already is
        // passed over.
        if (control->kind == Control::Kind::Label || (how.leave && how.leave(*control)) ||
            !clicked.insert(control->name).second) {
            continue;
        }
        if (how.before) {
            how.before(*control);
        }
        // Asked after how.before, which may change the window's state, and after earlier clicks
        // that may have disabled the control. Look has complained about unexpectedly disabled
        // controls, so this one is just skipped, along with how.after. Its name stays in
        // `clicked`.
        if (!control->Enabled()) {
            continue;
        }
        ActivateAndCheck(*control, [&](const Outcome& outcome) {
            return how.expect ? how.expect(*control, outcome) : std::string();
        });
        if (how.after) {
            how.after();
        }
    }
}

// Tells whether a click would merely choose again what is chosen, such as the current tab or the
// set radio button. Such a click rightly changes nothing, so it is neither waited for nor held
// against the control.
bool Walk::alreadyChosen(const Control& control) {
    if (control.kind == Control::Kind::Action && control.action != nullptr) {
        const QActionGroup* group = control.action->actionGroup();
        // A checked action outside an exclusive group can be switched off by a click, so for that
        // one an effect is expected.
        return control.action->isChecked() && group != nullptr &&
               group->exclusionPolicy() != QActionGroup::ExclusionPolicy::None;
    }
    if (auto* button = qobject_cast<QAbstractButton*>(control.widget.data())) {
        return button->isChecked() && button->autoExclusive();
    }
    if (control.kind == Control::Kind::Tab) {
        return static_cast<QTabBar*>(control.widget.data())->currentIndex() == control.tab;
    }
    return false;
}

void Walk::ActivateAndCheck(const Control& control,
                            const std::function<std::string(const Outcome&)>& expect) {
    // Comes before note(), so that no effect rule counts as applicable in a run that clicks
    // nothing.
    if (LookOnly()) {
        return;
    }
    auto* group = qobject_cast<QGroupBox*>(control.widget.data());
    if (control.kind == Control::Kind::Label ||
        (control.kind == Control::Kind::Group && (group == nullptr || !group->isCheckable()))) {
        return;  // nothing to click
    }
    note(Aspect::Effect, control.name);
    // A control whose rule says it shows nothing now is still clicked, but not waited on.
    const bool showsNothing = Covered(Aspect::Effect, control.name);
    const bool chosen = alreadyChosen(control);
    auto* list = qobject_cast<QAbstractItemView*>(control.widget.data());
    // A list without rows has nothing to choose or open, so it is clicked without being waited
    // for.
    const bool emptyList = control.kind == Control::Kind::List && list != nullptr &&
                           (list->model() == nullptr || list->model()->rowCount() == 0);
    // Set for this one activation and put back below, so a direct call of Activate waits for its
    // effect. An inner walk started by the click has its own flag.
    waitForEffect_ = !showsNothing && !chosen && !emptyList;
    const double cpuBefore = processCpuMilliseconds();
    const Outcome outcome = Activate(control);
    // KORVANE_WALK_PROFILE=1 shows what each click costs: the walk must stay cheap.
    if (std::getenv("KORVANE_WALK_PROFILE") != nullptr) {
        std::cerr << "walk profile: " << processCpuMilliseconds() - cpuBefore << " ms "
                  << str(control.name) << " " << scene_.state << ": " << outcome.Describe() << "\n";
    }
    waitForEffect_ = true;
    std::string problem;
    if (showsNothing || chosen || emptyList) {
        // Nothing to show (an empty list has nothing to choose): the click must only not
        // break anything.
    } else if (!outcome.Any()) {
        problem = "\"" + str(control.Text()) + "\" does nothing a user sees";
    } else if (expect) {
        // The caller's expectation is asked only when something happened; it returns an empty text
        // if the outcome is right and the complaint otherwise.
        problem = expect(outcome);
    }
    if (!problem.empty()) {
        fail(control, Aspect::Effect, problem + " (" + outcome.Describe() + ")");
    }
}

}  // namespace korvane::test::walk
