// A click on a column's header as a user makes it: the mouse is pressed and released in the
// middle of the section on the header's viewport, so that the click goes the whole way the
// toolkit takes (clickable sections, the header's signals, the view's handler).
#pragma once

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QTest>

namespace korvane::testing {

inline void clickHeaderSection(QHeaderView& header, int logicalIndex,
                               Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* window = header.window();
    if (!window->isVisible()) {
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }
    ASSERT_FALSE(header.isSectionHidden(logicalIndex));
    const int position = header.sectionViewportPosition(logicalIndex);
    const int size = header.sectionSize(logicalIndex);
    ASSERT_GT(size, 0) << "section " << logicalIndex << " has no width";
    const QPoint middle(position + size / 2, header.viewport()->height() / 2);
    ASSERT_TRUE(header.viewport()->rect().contains(middle))
        << "section " << logicalIndex << " lies outside the header";
    QTest::mouseClick(header.viewport(), Qt::LeftButton, modifiers, middle);
}

}  // namespace korvane::testing
