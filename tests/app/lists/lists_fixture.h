// The lists window started with the telephone through the hidden main form, against the
// daemon and the simulated network, on Qt's offscreen platform; helpers that drive it as a
// user does.
#pragma once

#include <QAction>
#include <QHeaderView>
#include <QMenu>
#include <QTabBar>
#include <QTest>
#include <string>

#include "app/lists/frm_lists.h"
#include "controls/listviews/jdb_dfs_list_view.h"
#include "daemon/lookup/db_file_telephony.h"
#include "foundation/records/phone_book_records.h"
#include "foundation/text.h"
#include "tests/app/main_window_fixture.h"

namespace korvane::test {

class ListsWindowTest : public MainWindowTest {
  protected:
    using MainWindowTest::MainWindowTest;

    void startLists(const std::function<void(TEZRegistry&)>& settings = {}) {
        start(settings);
        lists = hidden->ListsForm();
        ASSERT_NE(lists, nullptr);
        // The daemon's start reaches the window as a posted message: the lists are read then.
        pump([] { return false; }, 100);
    }
    void showLists(ListsPage page) {
        lists->ShowPage(page);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(lists));
    }
    QWidget* sheet(ListsPage page) const { return lists->TabSheet(page); }
    TJDbDFSListView* listView(const char* name) const {
        return lists->findChild<TJDbDFSListView*>(name);
    }
    template <class T = QWidget>
    T* control(const char* name) const {
        T* found = lists->findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // Clicks a tab of a tab bar as a user does.
    static void clickTab(QTabBar* tabs, int index) {
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(index).center());
    }
    // Clicks a button of the lists window.
    void clickButton(const char* name) {
        auto* button = control<QAbstractButton>(name);
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isEnabled()) << name;
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // The text of a list's cell as the list shows it.
    static QString cell(QAbstractItemView* list, int row, int column) {
        return list->model()->index(row, column).data(Qt::DisplayRole).toString();
    }
    // Every caption and every text of a list shows whole in its column (`images`: the first
    // column's texts stand beside an image).
    static void expectTextsWhole(TCustomEnhListView* list, bool images) {
        for (int column = 0; column < list->ColumnCount(); ++column) {
            const int width = list->ColumnWidth(column);
            EXPECT_LE(list->header()->sectionSizeHint(column), width)
                << list->ColumnCaption(column).toStdString();
            for (int row = 0; row < list->ItemCount(); ++row) {
                const QString text = cell(list, row, column);
                EXPECT_LE(list->CellWidthFor(text, images && column == 0), width)
                    << text.toStdString();
            }
        }
    }
    // Selects a row by a click on it, as a user does.
    static void clickRow(QAbstractItemView* list, int row,
                         Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        list->scrollTo(list->model()->index(row, 0));
        const QRect rect = list->visualRect(list->model()->index(row, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers, rect.center());
    }
    // Double-clicks a row as a user does: press and release, then the second press.
    static void doubleClickRow(QAbstractItemView* list, int row) {
        list->scrollTo(list->model()->index(row, 0));
        const QPoint at = list->visualRect(list->model()->index(row, 0)).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, at);
    }
    // Opens a list's pop-up menu over a row (right click) and clicks one of its items.
    void popupItem(QAbstractItemView* list, int row, const char* item) {
        list->scrollTo(list->model()->index(row, 0));
        const QRect rect = list->visualRect(list->model()->index(row, 0));
        QTest::mouseClick(list->viewport(), Qt::RightButton, {}, rect.center());
        QContextMenuEvent event(QContextMenuEvent::Mouse, rect.center(),
                                list->viewport()->mapToGlobal(rect.center()));
        QApplication::sendEvent(list->viewport(), &event);
        QMenu* menu = nullptr;
        ASSERT_TRUE(pump([&] {
            menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            return menu != nullptr;
        }));
        QAction* action = menu->findChild<QAction*>(item);
        if (action == nullptr) {
            for (QAction* a : menu->actions()) {
                if (a->objectName() == item) {
                    action = a;
                }
            }
        }
        ASSERT_NE(action, nullptr) << item;
        ASSERT_TRUE(action->isEnabled()) << item;
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
    }
    // Texts are given in UTF-8, as the tests' sources are written, and stored in
    // Windows-1252.
    TJTelefonbuchData& addEntry(const std::string& name, const std::string& number,
                                const std::string& category = {}) {
        TJTelefonbuchTable& book = daemon->Telephony().PhoneBook();
        auto& entry = static_cast<TJTelefonbuchData&>(*book.Append());
        entry.SetName(utf8ToCp1252(name));
        entry.SetNumber(number);
        entry.SetCategory(utf8ToCp1252(category));
        book.PostCurrent();
        return entry;
    }

    TfrmLists* lists = nullptr;
};

}  // namespace korvane::test
