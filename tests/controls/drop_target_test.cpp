// File drop targets: simulated Qt drops of file URLs give the events, effects and names.
#include "controls/drop_target.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <memory>
#include <stdexcept>

#include "foundation/trace.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"

namespace korvane {
namespace {

// Shift asks for a move, Shift with Ctrl for a link, and other keys for a copy. If the target does
// not allow that effect, copy is tried before move: with copy and move allowed, Shift with Ctrl
// gives a copy, and with move and link allowed, no key gives a move. Mouse button bits are
// ignored.
TEST(DropEffect, KeysAndAllowedTypesChooseTheEffect) {
    struct Case {
        TDragTypes types;
        int keys;
        int want;
    };
    // The flags stand in the order copy, move, link.
    const TDragTypes all{true, true, true};
    const TDragTypes copyOnly{true, false, false};
    const TDragTypes copyMove{true, true, false};
    const TDragTypes moveLink{false, true, true};
    const TDragTypes none{false, false, false};
    const Case cases[] = {
        {all, 0, DROPEFFECT_COPY},
        {all, MK_SHIFT, DROPEFFECT_MOVE},
        {all, MK_SHIFT | MK_CONTROL, DROPEFFECT_LINK},
        {all, MK_CONTROL, DROPEFFECT_COPY},
        {copyOnly, 0, DROPEFFECT_COPY},
        {copyOnly, MK_SHIFT, DROPEFFECT_COPY},
        {copyOnly, MK_CONTROL, DROPEFFECT_COPY},
        {copyOnly, MK_SHIFT | MK_CONTROL, DROPEFFECT_COPY},
        {copyMove, MK_SHIFT | MK_CONTROL, DROPEFFECT_COPY},
        {copyMove, MK_SHIFT | MK_LBUTTON, DROPEFFECT_MOVE},
        {moveLink, 0, DROPEFFECT_MOVE},
        {moveLink, MK_SHIFT | MK_CONTROL, DROPEFFECT_LINK},
        {none, MK_SHIFT, DROPEFFECT_NONE},
    };
    for (const auto& c : cases) {
        TDropFileTarget target;
        target.Dragtypes = c.types;
        EXPECT_EQ(target.GetValidDropEffect(c.keys), c.want)
            << c.types.Copy << c.types.Move << c.types.Link << " keys " << c.keys;
    }
    TDropFileTarget target;
    // The handler runs after the effect was worked out and may replace it; when it leaves the
    // reference alone, as for no keys, the worked-out copy stands.
    target.OnGetDropEffect = [](TDropTarget*, int keys, int& effect) {
        if (keys & MK_CONTROL) {
            effect = DROPEFFECT_NONE;
        }
    };
    EXPECT_EQ(target.GetValidDropEffect(MK_CONTROL), DROPEFFECT_NONE);
    EXPECT_EQ(target.GetValidDropEffect(0), DROPEFFECT_COPY);
}

TEST(DroppedFileNames, OnlyLocalFilesAreRead) {
    // Comments, blank lines, web addresses, files of other hosts and relative paths are left out.
    // The name with %00 is dropped whole, since a zero byte would cut it to /tmp/nul where it is
    // used as a C string. The last line counts although no line end follows it.
    const std::string list =
        "# dragged from the file manager\r\n"
        "file:///home/anna/Ansage%20neu.wav\r\n"
        "file://localhost/tmp/a.wav\r\n"
        "file://otherhost/share/b.wav\r\n"
        "http://example.org/c.wav\r\n"
        "file:relative.wav\r\n"
        "file:///tmp/nul%00name.wav\r\n"
        "\r\n"
        "file:///tmp/%C3%BCber.wav";
    // The last name is split into two literals because b and e are hex digits and would otherwise
    // be read as part of the escape.
    EXPECT_EQ(ReadDroppedFileNames(list),
              (std::vector<std::string>{"/home/anna/Ansage neu.wav", "/tmp/a.wav",
                                        "/tmp/\xC3\xBC"
                                        "ber.wav"}));
    EXPECT_TRUE(ReadDroppedFileNames("").empty());
    EXPECT_TRUE(ReadDroppedFileNames("not a url at all\n").empty());
}

TEST(DroppedFileNames, TheListIsReadWithinItsBounds) {
    std::string many;
    // Ten names over the limit: the surplus is dropped, and the names within it are still
    // returned.
    for (std::size_t i = 0; i < kMaxDroppedFiles + 10; ++i) {
        many += "file:///tmp/f" + std::to_string(i) + "\n";
    }
    EXPECT_EQ(ReadDroppedFileNames(many).size(), kMaxDroppedFiles);

    // A name that runs past the bound is not read as a shorter name.
    std::string huge =
        "file:///tmp/first\n" + std::string("file:///tmp/") + std::string(kMaxDropListBytes, 'x');
    // The second name alone is longer than the whole list may be. It is dropped rather than cut,
    // because a cut name could point to a different file.
    EXPECT_EQ(ReadDroppedFileNames(huge), std::vector<std::string>{"/tmp/first"});
}

// A control with a file drop target that records its events.
class DropTest : public ::testing::Test {
  protected:
    // Also called by a test in mid-run to put the handlers back. It must then follow Unregister,
    // since a control that already has a target cannot be registered again, and it does not touch
    // OnGetDropEffect.
    void SetUp() override {
        // The object name appears in the target's error texts and trace lines, which tests below
        // compare.
        control.setObjectName("JLVAdr");
        control.resize(200, 100);
        target.Register(&control);
        target.OnEnter = [this](TDropTarget*, QPoint) {
            // The count shows whether the names were already read at enter: 0 by default, the real
            // number with GetDataOnEnter.
            log.push_back("enter " + std::to_string(target.Files().size()));
        };
        target.OnDragOver = [this](TDropTarget*, QPoint) { log.push_back("over"); };
        target.OnLeave = [this](TDropTarget*) { log.push_back("leave"); };
        target.OnDrop = [this](TDropTarget*, TDragType type, QPoint point) {
            dropType = type;
            dropPoint = point;
            // Copied here because the target clears its list once the drop is over.
            dropped = target.Files();
            log.push_back("drop");
        };
    }

    // Sends enter, one move and the drop, as Qt's drag loop does; returns the drop's action.
    Qt::DropAction dragAndDrop(const QMimeData& data, Qt::KeyboardModifiers keys) {
        const QPoint at(20, 30);
        // The three actions are all offered, so the result depends on the keys and the target. The
        // event keeps just a pointer to the data, which must outlive the drag.
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, &data,
                              Qt::LeftButton, keys);
        QApplication::sendEvent(&control, &enter);
        enterAccepted = enter.isAccepted();
        if (!enterAccepted) {
            return Qt::IgnoreAction;
        }
        QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, &data,
                            Qt::LeftButton, keys);
        QApplication::sendEvent(&control, &move);
        if (!move.isAccepted()) {
            return Qt::IgnoreAction;  // Qt drops only where the last move was accepted
        }
        QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, &data,
                        Qt::LeftButton, keys);
        QApplication::sendEvent(&control, &drop);
        return drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
    }

    static std::unique_ptr<QMimeData> files(const QList<QUrl>& urls) {
        auto data = std::make_unique<QMimeData>();
        data->setUrls(urls);
        return data;
    }

    // Declared before the target, so that the target is destroyed while its control still exists.
    QWidget control;
    TDropFileTarget target;
    std::vector<std::string> log;
    std::vector<std::string> dropped;
    TDragType dropType = TDragType::dtCopy;
    QPoint dropPoint;
    bool enterAccepted = false;
};

TEST_F(DropTest, DroppedFileUrlsGiveTheEventsAndTheNames) {
    const auto data =
        files({QUrl::fromLocalFile("/home/anna/Ansage.wav"), QUrl("https://example.org/x.wav"),
               QUrl::fromLocalFile("/tmp/Zweite Datei.wav")});
    EXPECT_TRUE(control.acceptDrops());
    EXPECT_EQ(dragAndDrop(*data, Qt::ShiftModifier), Qt::MoveAction);
    // The names are read only at the drop, hence the 0 at enter even though two local files are on
    // their way.
    EXPECT_EQ(log, (std::vector<std::string>{"enter 0", "over", "drop"}));
    EXPECT_EQ(dropType, TDragType::dtMove);
    // The event was sent with a position inside the control, but the handler gets it in screen
    // coordinates.
    EXPECT_EQ(dropPoint, control.mapToGlobal(QPoint(20, 30)));
    EXPECT_EQ(dropped,
              (std::vector<std::string>{"/home/anna/Ansage.wav", "/tmp/Zweite Datei.wav"}));
    EXPECT_TRUE(target.Files().empty());  // cleared after the drop
}

TEST_F(DropTest, WithGetDataOnEnterTheNamesAreThereAtEnter) {
    target.GetDataOnEnter = true;
    const auto data = files({QUrl::fromLocalFile("/tmp/a.wav")});
    EXPECT_EQ(dragAndDrop(*data, Qt::ShiftModifier | Qt::ControlModifier), Qt::LinkAction);
    EXPECT_EQ(log, (std::vector<std::string>{"enter 1", "over", "drop"}));
    EXPECT_EQ(dropType, TDragType::dtLink);
    EXPECT_EQ(dropped, std::vector<std::string>{"/tmp/a.wav"});
}

TEST_F(DropTest, DataWithoutFilesIsRefusedAtEnter) {
    QMimeData text;
    text.setText("/tmp/a.wav");
    // A path as plain text is not a list of files, so the drag is refused before a handler is
    // called.
    EXPECT_EQ(dragAndDrop(text, Qt::NoModifier), Qt::IgnoreAction);
    EXPECT_FALSE(enterAccepted);
    EXPECT_TRUE(log.empty());
}

TEST_F(DropTest, ADropOfNoLocalFileHasTheEffectNone) {
    const auto data = files({QUrl("http://example.org/a.wav")});
    // At enter the presence of URLs is enough, so the drag is accepted. The names are read at the
    // drop; as none is local, OnDrop is not called and the source is told that nothing was done.
    EXPECT_EQ(dragAndDrop(*data, Qt::NoModifier), Qt::IgnoreAction);
    EXPECT_EQ(log, (std::vector<std::string>{"enter 0", "over"}));
}

TEST_F(DropTest, LeavingForgetsTheData) {
    target.GetDataOnEnter = true;
    const auto data = files({QUrl::fromLocalFile("/tmp/a.wav")});
    // Sent by hand, because dragAndDrop would go on to the drop instead of leaving.
    QDragEnterEvent enter(QPoint(1, 1), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&control, &enter);
    EXPECT_EQ(target.Files().size(), 1u);
    QDragLeaveEvent leave;
    QApplication::sendEvent(&control, &leave);
    EXPECT_EQ(log, (std::vector<std::string>{"enter 1", "leave"}));
    EXPECT_TRUE(target.Files().empty());
}

// A form's handler that throws inside the drag ends nothing: the drag is refused, the
// exception traced, and the next drag works as before.
TEST_F(DropTest, AHandlerThatThrowsRefusesTheDragAndTheProgramGoesOn) {
    testing::TempFolder folder;
    testing::ScopedEnvironment environment;
    // Set before StartDebug, so that a data folder looked up from then on is the temporary one.
    environment.set("XDG_DATA_HOME", folder.path().string());
    StartDebug();
    std::vector<std::string> traced;
    SetDebugHook([&](const std::string& line) { traced.push_back(line); });
    const auto fail = [](const char* what) { throw std::runtime_error(what); };
    struct Case {
        const char* name;
        std::function<void()> breakHandler;
        // The events logged before the failure. The broken handler replaces the one that logs, so
        // its own event is missing; the effect is already asked for before OnEnter is called, so
        // that row logs nothing.
        std::vector<std::string> log;
    };
    const Case cases[] = {
        {"enter",
         [&] { target.OnEnter = [&](TDropTarget*, QPoint) { fail("enter failed"); }; },
         {}},
        {"over",
         [&] { target.OnDragOver = [&](TDropTarget*, QPoint) { fail("over failed"); }; },
         {"enter 0"}},
        {"drop",
         [&] { target.OnDrop = [&](TDropTarget*, TDragType, QPoint) { fail("drop failed"); }; },
         {"enter 0", "over"}},
        {"effect",
         [&] { target.OnGetDropEffect = [&](TDropTarget*, int, int&) { fail("effect failed"); }; },
         {}},
    };
    const auto data = files({QUrl::fromLocalFile("/tmp/a.wav")});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture or the previous round has registered the target, and a second Register would
        // throw.
        target.Unregister();
        SetUp();  // the handlers as they were, then one of them broken
        target.OnGetDropEffect = nullptr;
        log.clear();
        traced.clear();
        c.breakHandler();
        // Starts as a copy, so that the refusal checked below can only come from the drag itself.
        Qt::DropAction action = Qt::CopyAction;
        EXPECT_NO_THROW(action = dragAndDrop(*data, Qt::NoModifier));
        EXPECT_EQ(action, Qt::IgnoreAction);
        EXPECT_EQ(log, c.log);
        // One line, not several: after the refusal dragAndDrop sends no further events that could
        // fail again.
        ASSERT_EQ(traced.size(), 1u);
        EXPECT_EQ(traced[0],
                  std::string("EXCEPTION TRACED: drop target of JLVAdr: ") + c.name + " failed");
        // The names are forgotten even when OnDrop throws, so the next drag does not start with
        // old ones.
        EXPECT_TRUE(target.Files().empty());
    }
    // The hook refers to the local list of lines, so it is removed while that list still exists.
    ClearDebugHook();
    StopDebug();
    target.Unregister();
    SetUp();
    target.OnGetDropEffect = nullptr;
    log.clear();
    EXPECT_EQ(dragAndDrop(*data, Qt::NoModifier), Qt::CopyAction);
    EXPECT_EQ(log, (std::vector<std::string>{"enter 0", "over", "drop"}));
}

TEST_F(DropTest, RegisteringTwiceOrNothingFailsWithTheControlsName) {
    TDropFileTarget second;
    // The inner catch checks the text and throws again, so that the outer check still sees the
    // exception's type.
    EXPECT_THROW(
        {
            try {
                second.Register(&control);
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "Failed to Register JLVAdr");
                throw;
            }
        },
        std::runtime_error);
    EXPECT_THROW(second.Register(nullptr), std::runtime_error);
    EXPECT_THROW(
        {
            try {
                // The failed calls to Register left this target without a control, so there is
                // nothing to unregister.
                second.Unregister();
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "Failed to Unregister (no control)");
                throw;
            }
        },
        std::runtime_error);
    // Gives the control back: it stops accepting drops, and another target can take it.
    target.Unregister();
    EXPECT_FALSE(control.acceptDrops());
    second.Register(&control);  // free again
}

}  // namespace
}  // namespace korvane
