// The call planner started with the telephone and the lists window through the hidden main
// form, against the daemon and the simulated network, on Qt's offscreen platform; its clock
// stands still at a known moment unless a test moves it. Helpers drive it as a user does.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QMessageBox>
#include <QStyleOptionGroupBox>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/planner/frm_call_planner.h"
#include "app/planner/frm_call_planner_maske.h"
#include "foundation/records/call_planner_records.h"
#include "tests/app/lists/lists_fixture.h"

namespace korvane::test {

class CallPlannerTest : public ListsWindowTest {
  protected:
    using ListsWindowTest::ListsWindowTest;

    static constexpr double kMinute = 1.0 / 1440;

    // The windows go while the clock they were given still exists.
    ~CallPlannerTest() override {
        hidden.reset();
        daemon.reset();
    }

    void startPlanner(const std::function<void(TEZRegistry&)>& settings = {}) {
        startLists(settings);
        planner = hidden->CallPlannerForm();
        ASSERT_NE(planner, nullptr);
        planner->Now = [this] { return now; };
        // The editors the planner opens keep to the same clock.
        TEditFormClass editors = planner->JLVCallPlanner->EditFormClass;
        planner->JLVCallPlanner->EditFormClass = [this, editors](QWidget* owner) {
            std::unique_ptr<TJDbFrmEditRecord> editor = editors(owner);
            if (auto* maske = dynamic_cast<TfrmCallPlannerMaske*>(editor.get())) {
                maske->Now = [this] { return now; };
            }
            return editor;
        };
    }
    void showPlanner() {
        planner->ForceForeground();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(planner));
    }
    TJCallPlannerTable& table() const { return daemon->CallPlannerTable(); }
    TJDbDFSListView* list() const { return planner->JLVCallPlanner; }

    // A planned call due `dueInDays` from now; texts in UTF-8, stored in Windows-1252.
    TJCallPlannerData& plan(const std::string& project, const std::string& name,
                            const std::string& number, double dueInDays, bool done = false,
                            const std::string& comment = {}, const std::string& linked = {}) {
        auto& call = static_cast<TJCallPlannerData&>(*table().Append());
        call.SetProject(utf8ToCp1252(project));
        call.Entry().SetName(utf8ToCp1252(name));
        call.Entry().SetNumber(number);
        call.SetDueTime(now + dueInDays);
        call.SetDone(done ? 1 : 0);
        call.SetComment(utf8ToCp1252(comment));
        call.SetLinkedFile(utf8ToCp1252(linked));
        table().PostCurrent();
        return call;
    }
    // The planned calls as they are on the disk.
    std::vector<std::unique_ptr<TJCallPlannerData>> onDisk() const {
        TJCallPlannerTable saved;
        const auto file = home.dataFolder() / kCallPlannerFileName;
        if (std::filesystem::exists(file)) {
            saved.LoadFromFile(file.string());
        }
        std::vector<std::unique_ptr<TJCallPlannerData>> calls;
        for (std::size_t i = 0; i < saved.RecordCount(); ++i) {
            calls.push_back(std::make_unique<TJCallPlannerData>());
            calls.back()->Assign(saved.GetRecord(i));
        }
        return calls;
    }
    // The texts of the list's rows, column by column.
    std::vector<std::vector<QString>> rows() const {
        std::vector<std::vector<QString>> all;
        for (int row = 0; row < list()->ItemCount(); ++row) {
            all.push_back({cell(list(), row, 0), cell(list(), row, 1), cell(list(), row, 2)});
        }
        return all;
    }
    // Clicks a button of the planner.
    void clickPlanner(QAbstractButton* button) {
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isVisible()) << button->objectName().toStdString();
        ASSERT_TRUE(button->isEnabled()) << button->objectName().toStdString();
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
    }
    // Clicks the check box in a pane's head.
    static void clickHeadCheckBox(QGroupBox* box) {
        QStyleOptionGroupBox option;
        option.initFrom(box);
        option.text = box->title();
        option.lineWidth = 1;
        option.subControls =
            QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxCheckBox | QStyle::SC_GroupBoxLabel;
        option.state |= box->isChecked() ? QStyle::State_On : QStyle::State_Off;
        const QRect check = box->style()->subControlRect(QStyle::CC_GroupBox, &option,
                                                         QStyle::SC_GroupBoxCheckBox, box);
        QTest::mouseClick(box, Qt::LeftButton, {}, check.center());
    }
    // Runs `inModal` on the modal window (editor or message) that the next click opens, as
    // soon as its loop runs; `modalSeen` tells whether one came. A click that opens none
    // leaves the hook waiting: settleModal() ends it.
    template <class Window>
    void whenModalOpens(std::function<void(Window&)> inModal) {
        modalSeen = false;
        modalHook_ = std::make_unique<QTimer>();
        modalHook_->setSingleShot(true);
        QObject::connect(modalHook_.get(), &QTimer::timeout, planner, [this, inModal] {
            auto* window = dynamic_cast<Window*>(QApplication::activeModalWidget());
            if (window == nullptr) {
                return;
            }
            modalSeen = true;
            inModal(*window);
        });
        modalHook_->start(0);
    }
    void settleModal() { modalHook_.reset(); }
    // Answers a message box with one of its buttons, clicked.
    static void answer(QMessageBox& box, QMessageBox::StandardButton which) {
        QAbstractButton* button = box.button(which);
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
    }
    static void type(QWidget* box, const QString& text) {
        box->setFocus();
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);  // whatever was there goes
        QTest::keyClick(box, Qt::Key_Delete);
        for (const QChar c : text) {
            if (c.unicode() < 0x80) {
                QTest::keyClick(box, c.toLatin1());
            } else {
                // A letter beyond ASCII, as a keyboard layout types it.
                QTest::sendKeyEvent(QTest::Press, box, Qt::Key_unknown, QString(c), {});
                QTest::sendKeyEvent(QTest::Release, box, Qt::Key_unknown, QString(c), {});
            }
        }
    }

    TfrmCallPlanner* planner = nullptr;
    // Monday, 11 March 2024, 9:00.
    TDateTime now = EncodeDateTime(2024, 3, 11, 9, 0);
    bool modalSeen = false;

  private:
    std::unique_ptr<QTimer> modalHook_;
};

}  // namespace korvane::test
