// The end through exit() from inside a modal loop (the display went away while a question was
// shown): the program's end destroys the telephone's windows, and the window whose loop ran,
// on the stack of a frame that never returns, must outlive its parent.
#include "app/modal_windows.h"

#include <gtest/gtest.h>

#include <QMenu>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>

#include "foundation/end_at_exit.h"

namespace korvane {
namespace {

// Runs `openLoop` (a modal window on the stack under `parent`) and ends the process through
// exit() from inside its loop, with the program's end armed: the end leaves the open windows
// to the process end, then destroys the parent.
void exitFromInsideALoop(const std::function<void(QWidget& parent)>& openLoop) {
    auto parent = std::make_unique<QWidget>();
    parent->show();
    TEndAtExit end([&parent] {
        LeaveModalWindowsToTheProcessEnd();
        parent.reset();
        std::cerr << "the windows ended\n";
    });
    QTimer::singleShot(0, [] { std::exit(3); });
    openLoop(*parent);
}

TEST(ModalWindowsDeathTest, AnExitFromInsideAWindowsLoopLeavesTheWindowToTheProcessEnd) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(exitFromInsideALoop([](QWidget& parent) {
                    QMessageBox question(QMessageBox::Question, "Korvane 2", "Rückruf?",
                                         QMessageBox::Yes | QMessageBox::No, &parent);
                    question.exec();
                }),
                ::testing::ExitedWithCode(3), "the windows ended");
    EXPECT_EXIT(exitFromInsideALoop([](QWidget& parent) {
                    QMenu menu(&parent);
                    menu.addAction("Wählen");
                    menu.exec(parent.mapToGlobal(QPoint(0, 0)));
                }),
                ::testing::ExitedWithCode(3), "the windows ended");
}

}  // namespace
}  // namespace korvane
