// Every text and control of the telephone window is shown whole: in each layout, in German and
// English, idle, while a call rings and during an enquiry, with the trace's notice on. The test
// runs once more at 150 % (QT_SCALE_FACTOR=1.5, see CMakeLists.txt); the pictures of each run go to
// the screenshot folder, one folder per platform.
#include <QFrame>
#include <QLabel>
#include <filesystem>

#include "controls/fit_label.h"
#include "controls/fit_text.h"
#include "controls/xp_push_button.h"
#include "foundation/trace.h"
#include "tests/app/main_window_fixture.h"
#include "tests/app/xp_caption_room.h"

namespace korvane::test {
namespace {

std::string describe(const QWidget& widget, const QString& text) {
    const QRect place = widget.geometry();
    return widget.objectName().toStdString() + " \"" + text.toStdString() + "\" in " +
           std::to_string(place.width()) + "x" + std::to_string(place.height());
}

// The font and room a label's text is drawn in, as the label lays it out.
void expectLabelFits(const QLabel& label) {
    if (label.text().isEmpty() || label.textFormat() == Qt::RichText) {
        return;
    }
    QFont font = label.font();
    QRect room = label.contentsRect().adjusted(label.margin(), label.margin(), -label.margin(),
                                               -label.margin());
    int flags = static_cast<int>(label.alignment()) | (label.wordWrap() ? Qt::TextWordWrap : 0);
    if (const auto* fit = dynamic_cast<const TFitLabel*>(&label)) {
        font = fit->FittedFont();
        room = fit->TextRoom();
        flags = fit->TextFlags();
    }
    EXPECT_TRUE(TextFits(font, label.text(), room, flags))
        << describe(label, label.text()) << " at " << font.pointSizeF() << " pt";
}

void expectCaptionFits(const TXPPushButton& button) {
    const XPButtonLook look = button.Look();
    if (look.caption.isEmpty()) {
        return;
    }
    const QRect room = XPCaptionRoom(look, button.size());
    EXPECT_TRUE(TextFits(look.font, look.caption, room, Qt::AlignCenter | Qt::TextSingleLine))
        << describe(button, look.caption) << " at " << look.font.pointSizeF() << " pt";
}

class MainWindowTextFitTest : public MainWindowTest {
  protected:
    ~MainWindowTextFitTest() override { StopDebug(); }

    // Checks every text the window shows in each layout and language and takes its picture,
    // named after `state`.
    void expectEveryTextWhole(const char* state) {
        const double scale = window->devicePixelRatioF();
        // Pictures of each platform apart: offscreen here, xcb under Xvfb by hand.
        const std::filesystem::path folder =
            std::filesystem::path(KORVANE_SCREENSHOT_DIR) /
            ("text-fit-" + QGuiApplication::platformName().toStdString());
        std::filesystem::create_directories(folder);
        for (const char* language : {"Default", "English"}) {
            localize.SetLanguage(language);
            for (int mode : {0, 1, 2, 4, 5, 6}) {
                const std::string name =
                    std::string(state) + "-" + (language[0] == 'D' ? "de" : "en") + "-mode" +
                    std::to_string(mode) + "-" + std::to_string(static_cast<int>(scale * 100));
                SCOPED_TRACE(name);
                window->SetDisplayMode(mode);
                pump([] { return false; }, 50);  // the display follows the new layout
                for (const QLabel* label : window->findChildren<QLabel*>()) {
                    if (label->isVisibleTo(window)) {
                        expectLabelFits(*label);
                    }
                }
                for (const TXPPushButton* button : window->findChildren<TXPPushButton*>()) {
                    if (button->isVisibleTo(window)) {
                        expectCaptionFits(*button);
                    }
                }
                expectNoSeparatorCrossesAControl();
                ExpectEveryControlWholeAndOnTop(*window);
                EXPECT_TRUE(window->grab().save(
                    QString::fromStdString((folder / (name + ".png")).string()), "PNG"));
            }
        }
        localize.SetLanguage("Default");
        window->SetDisplayMode(0);
    }

    // The layouts' separating lines run between the controls, across none.
    void expectNoSeparatorCrossesAControl() {
        QWidget* client = window->centralWidget();
        const auto children = client->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
        for (const QWidget* bevel : children) {
            if (!bevel->objectName().startsWith("Bevel") || !bevel->isVisibleTo(window)) {
                continue;
            }
            for (const QWidget* other : children) {
                if (other != bevel && !other->objectName().startsWith("Bevel") &&
                    other->isVisibleTo(window)) {
                    EXPECT_FALSE(bevel->geometry().intersects(other->geometry()))
                        << bevel->objectName().toStdString() << " crosses "
                        << other->objectName().toStdString();
                }
            }
        }
    }
};

TEST_F(MainWindowTextFitTest, EveryTextIsWholeIdleRingingAndInAnEnquiry) {
    StartDebug();  // the notice that the trace is written shows below the keypad
    start();
    window->SetConnectionView(1);  // the display's labels, not the list of both lines
    ASSERT_TRUE(window->LabDebugInfo->isVisibleTo(window));
    expectEveryTextWhole("idle");

    simOk("call anna");
    ASSERT_TRUE(pump([&] { return button("BtnAccept")->isVisible(); }));
    pump([] { return false; }, 200);  // the display follows the last notices
    expectEveryTextWhole("ringing");
    click("BtnReject");
    ASSERT_TRUE(pump([&] { return state() == kLineIdle; })) << int(state());

    dialAndWait("100");
    click("BtnKeyR");
    ASSERT_TRUE(pump([&] { return stateOf(1) == kLineHeld; })) << int(stateOf(1));
    expectEveryTextWhole("enquiry");
}

}  // namespace
}  // namespace korvane::test
