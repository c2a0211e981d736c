// The options dialog on the telephone window of a running daemon (against the simulated
// network, on Qt's offscreen platform), with the helpers its tests share: the settings as a
// REGEDIT4 export, a restart that keeps the settings, and answers to the message boxes the
// dialog asks.
#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/options/frm_optionen.h"
#include "tests/app/main_window_fixture.h"

namespace korvane::test {

// Answers the next message box (or other modal dialog) that opens, by its button or with a
// function of its own, and keeps its text.
class ModalAnswer {
  public:
    explicit ModalAnswer(QMessageBox::StandardButton button)
        : act_([button](QWidget* modal) {
              if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                  box->button(button)->click();
              }
          }) {
        arm();
    }
    // `wanted`: which modal window to answer (any when not given).
    explicit ModalAnswer(std::function<void(QWidget*)> act,
                         std::function<bool(QWidget*)> wanted = {})
        : act_(std::move(act)), wanted_(std::move(wanted)) {
        arm();
    }
    ~ModalAnswer() { timer_.stop(); }

    bool Seen() const { return seen_; }
    const QString& Text() const { return text_; }

  private:
    void arm() {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal == nullptr || modal == ignored_ || (wanted_ && !wanted_(modal))) {
                return;
            }
            timer_.stop();
            seen_ = true;
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                text_ = box->text();
            }
            act_(modal);
        });
        ignored_ = QApplication::activeModalWidget();
        timer_.start();
    }

    std::function<void(QWidget*)> act_;
    std::function<bool(QWidget*)> wanted_;
    QTimer timer_;
    QWidget* ignored_ = nullptr;
    bool seen_ = false;
    QString text_;
};

// Types text key by key; a letter outside ASCII comes as the key event of that character.
inline void typeText(QWidget* widget, const QString& text) {
    for (const QChar c : text) {
        if (c.unicode() < 0x80) {
            QTest::keyClick(widget, c.toLatin1());
        } else {
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
    }
}

// Shows the dialog's page as a user does: a click on its row of the list.
inline void ShowOptionsPage(TfrmOptionen& dialog, const char* sheet) {
    QWidget* page = dialog.Page(sheet);
    ASSERT_NE(page, nullptr) << sheet;
    for (int row = 0; row < dialog.PageList->count(); ++row) {
        QListWidgetItem* item = dialog.PageList->item(row);
        if (dialog.PageControl->widget(item->data(Qt::UserRole).toInt()) == page) {
            const QRect place = dialog.PageList->visualItemRect(item);
            QTest::mouseClick(dialog.PageList->viewport(), Qt::LeftButton, {}, place.center());
            ASSERT_EQ(dialog.ActivePage(), page) << sheet;
            return;
        }
    }
    FAIL() << sheet << " has no row in the page list";
}

// Clicks a check box or radio button on its mark, as a user does (the middle of a wide box
// is no part of it).
inline void ClickBoxMark(QAbstractButton* box) {
    ASSERT_NE(box, nullptr);
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->height() / 2, box->height() / 2));
}

class OptionsTest : public MainWindowTest {
  protected:
    // The dialog on the window, shown (not modal: the test drives it).
    TfrmOptionen& open(std::uint8_t mode = TfrmOptionen::dmOptions) {
        dialog.reset();
        TOptionsContext context{*daemon, localize, window,
                                [this](bool on) { monitorSwitched.push_back(on); }};
        dialog = std::make_unique<TfrmOptionen>(context, hidden->ThemeManager(), window);
        dialog->DialogMode = mode;
        dialog->show();
        dialog->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
        return *dialog;
    }
    template <class T = QWidget>
    T* control(const char* name) const {
        T* found = dialog->findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // Shows the page as a user does: a click on its row of the list.
    void showPage(const char* sheet) { ShowOptionsPage(*dialog, sheet); }
    // Clicks a check box or radio button on its mark, as a user does (the middle of a wide box
    // is no part of it).
    void clickBox(const char* name) { ClickBoxMark(control<QAbstractButton>(name)); }
    // Clicks OK; a message box that the apply asks is answered with OK.
    bool clickOk() {
        ModalAnswer answer(QMessageBox::Ok);
        QTest::mouseClick(dialog->BtnOK, Qt::LeftButton);
        restartMessage = answer.Seen() ? answer.Text() : QString();
        return !dialog->isVisible();
    }
    void clickCancel() { QTest::mouseClick(dialog->BtnCancel, Qt::LeftButton); }
    // Types into a line edit or spin box as a user does: everything selected, then the keys.
    static void typeInto(QWidget* edit, const QString& text) {
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(edit, text);
    }
    static void typeInto(QAbstractSpinBox* spin, const QString& text) {
        spin->setFocus();
        spin->selectAll();
        QTest::keyClicks(spin, text);
    }
    // The settings key as REGEDIT4 lines.
    std::vector<std::string> settingsExport() {
        std::vector<std::string> lines;
        TEZRegistry& store = daemon->SettingsStore();
        store.ExportKey(1, daemon->Product().RegistryRoot, lines);
        return lines;
    }
    // The lines of `after` that `before` lacks, and the reverse, each sorted.
    static std::vector<std::string> changed(std::vector<std::string> before,
                                            std::vector<std::string> after) {
        std::sort(before.begin(), before.end());
        std::sort(after.begin(), after.end());
        std::vector<std::string> diff;
        std::set_symmetric_difference(before.begin(), before.end(), after.begin(), after.end(),
                                      std::back_inserter(diff));
        return diff;
    }
    // Ends the window and the daemon and starts both again on the same settings.
    void restartKeepingSettings() {
        dialog.reset();
        hidden.reset();
        daemon.reset();
        start();
    }

    std::unique_ptr<TfrmOptionen> dialog;
    std::vector<bool> monitorSwitched;
    QString restartMessage;
};

}  // namespace korvane::test
