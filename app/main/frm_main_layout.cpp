#include "app/main/frm_main_layout.h"

#include <stdexcept>
#include <string>

namespace korvane {
namespace {

// Positions of the compact layout and of its undo, in pixels of the 96-dpi design.
constexpr int kCompactRightLeft = 316;
constexpr int kCompactParkTop = 96;
constexpr int kCompactAudioTop = 232;
constexpr int kCompactHeight = 254;
constexpr int kSideLeft = 212;
constexpr int kDesignParkTop = 160;
constexpr int kDesignAudioTop = 336;
constexpr int kDesignClientHeight = 357;
constexpr int kRowStep = 24;
constexpr int kSeparatorGap = 4;
// The simple layout's rows below the dial buttons: the row of the enquiry, mailbox and
// own-number buttons this far below them, the sound row as far below that as in the design.
constexpr int kSimpleRowGap = 8;
// The notice that the trace is written: a row of its own below every layout's last row.
constexpr int kNoticeHeight = 16;
constexpr int kNoticeMargin = 8;

constexpr const char* kDigitKeys[] = {"BtnKey0", "BtnKey1", "BtnKey2",    "BtnKey3",
                                      "BtnKey4", "BtnKey5", "BtnKey6",    "BtnKey7",
                                      "BtnKey8", "BtnKey9", "BtnKeyStar", "BtnKeyHash"};
// The controls of the row below the keypad that the modes move up and down: the sound
// card's and the recording buttons (a pixel above the row's top), their volume bars (a
// pixel below), and the labels.
constexpr const char* kBottomRowButtons[] = {
    "BtnWaveIsOn",     "BtnWaveIsOff",
    "BtnMicIsOn",      "BtnMicIsOff",
    "BtnTapeEnabled",  "BtnTapeDisabled",
    "BtnTapeExplorer", "BtnProfessionalSpeechProcessorOptions"};
constexpr const char* kBottomRowBars[] = {"TBWaveVol", "TBMicVol"};
constexpr const char* kMwiGroup[] = {"BtnMWI", "LabMessageIndication", "LedMWI", "BtnMSNExtended",
                                     "BtnKeyR"};

QWidget& control(QWidget& client, const char* name) {
    if (auto* widget = client.findChild<QWidget*>(name)) {
        return *widget;
    }
    throw std::logic_error(std::string("the main window has no control ") + name);
}

void show(QWidget& client, std::initializer_list<const char*> names, bool visible) {
    for (const char* name : names) {
        control(client, name).setVisible(visible);
    }
}

void moveTo(QWidget& widget, int left, int top) {
    widget.move(left, top);
}

void setTop(QWidget& widget, int top) {
    widget.move(widget.x(), top);
}

void setLeft(QWidget& widget, int left) {
    widget.move(left, widget.y());
}

void digitKeys(QWidget& client, bool visible) {
    for (const char* name : kDigitKeys) {
        control(client, name).setVisible(visible);
    }
}

void bottomRow(QWidget& client, int top) {
    for (const char* name : kBottomRowButtons) {
        setTop(control(client, name), top - 1);
    }
    for (const char* name : kBottomRowBars) {
        setTop(control(client, name), top + 1);
    }
}

QWidget& speedDialKey(QWidget& client, int number) {
    const std::string name = "BtnKw" + std::to_string(number);
    return control(client, name.c_str());
}

void clientSize(QWidget& client, int width, int height) {
    client.setFixedSize(width, height);
}

int bottomOf(const QWidget& widget) {
    return widget.y() + widget.height();
}

}  // namespace

bool IsNonStandardDpi(int pixelsPerInch) {
    return pixelsPerInch != 96;
}

void TMainWindowLayout::SaveDesignLayout(QWidget& client) {
    designHeight_ = client.height() > 0 ? client.height() : kDesignClientHeight;
    designDialLeft_ = control(client, "BtnDial").x();
    designMsnTop_ = control(client, "BtnMSNExtended").y();
}

int TMainWindowLayout::ApplyLayout(QWidget& client, int mode) {
    if (mode != lastMode_) {
        if (lastMode_ == 1) {
            compactUndo(client);
        } else if (lastMode_ == 4) {
            simpleUndo(client);
        }
    }
    if (mode == 3 || mode < 0 || mode > 6 || (mode == 1 && IsNonStandardDpi(PixelsPerInch))) {
        mode = 0;
    }
    switch (mode) {
        case 1:
            extended(client);
            compact(client);
            break;
        case 2:
            extended(client);
            break;
        case 4:
            standard(client);
            simple(client);
            break;
        case 5:
        case 6: {
            extended(client);
            const QWidget& first = speedDialKey(client, mode == 5 ? 11 : 21);
            clientSize(client, control(client, "ImgDisplay").x() + first.x() + first.width(),
                       designHeight_);
            speedDialKeys(client, mode == 5 ? 20 : 30);
            break;
        }
        default:
            standard(client);
            break;
    }
    placeDebugNotice(client);
    lastMode_ = mode;
    return mode;
}

void TMainWindowLayout::placeDebugNotice(QWidget& client) {
    QWidget& notice = control(client, "LabDebugInfo");
    if (notice.isHidden()) {
        return;
    }
    const int top = client.height();
    notice.setGeometry(kNoticeMargin, top, client.width() - 2 * kNoticeMargin, kNoticeHeight);
    clientSize(client, client.width(), top + kNoticeHeight + 2);
}

void TMainWindowLayout::standard(QWidget& client) {
    const QWidget& display = control(client, "ImgDisplay");
    clientSize(client, 2 * display.x() + display.width(), designHeight_);
    show(client,
         {"BtnBegin3PTY", "BtnEnd3Pty", "BtnECT", "BtnHold", "BtnRetrieve", "BtnPhoneBook",
          "BtnAws", "BtnAB", "BtnJournal", "BtnPreferences"},
         false);
    // The side column and the speed-dial keys lie beyond the standard width: hidden, so
    // that no sliver of them shows at the window's edge.
    show(client, {"BtnSuspend", "BtnResume", "BtnCD", "BevelKwSeparator"}, false);
    speedDialKeys(client, 0);
    show(client, {"BtnMSNExtended", "BtnKeyR"}, true);
    placeMwiGroup(client, 0);
}

void TMainWindowLayout::extended(QWidget& client) {
    const QWidget& first = speedDialKey(client, 1);
    clientSize(client, control(client, "ImgDisplay").x() + first.x() + first.width(),
               designHeight_);
    show(client,
         {"BtnHold", "BtnRetrieve", "BtnBegin3PTY", "BtnEnd3Pty", "BtnECT", "BtnPhoneBook",
          "BtnAws", "BtnAB", "BtnPreferences", "BtnJournal", "BtnMSNExtended", "BtnKeyR",
          "BtnSuspend", "BtnResume", "BtnCD", "BevelKwSeparator"},
         true);
    placeMwiGroup(client, 2);
    speedDialKeys(client, 10);
}

void TMainWindowLayout::speedDialKeys(QWidget& client, int count) {
    for (int k = 1; k <= 30; ++k) {
        speedDialKey(client, k).setVisible(k <= count);
    }
}

void TMainWindowLayout::compact(QWidget& client) {
    digitKeys(client, false);
    const int dialTop = 168;
    moveTo(control(client, "BtnDial"), 18, dialTop);
    moveTo(control(client, "BtnAccept"), 18, dialTop);
    moveTo(control(client, "BtnPickUpFromAB"), 18, dialTop);
    moveTo(control(client, "BtnReject"), 109, dialTop);
    moveTo(control(client, "BtnHangUp"), 109, dialTop);
    for (int k = 1; k <= 10; ++k) {
        speedDialKey(client, k).hide();
    }
    control(client, "BevelKwSeparator").hide();
    // The keypad's lower separator has no keypad above it here, and no room below the dial
    // buttons.
    control(client, "BevelBottomSeparator").hide();
    moveTo(control(client, "BtnAws"), kCompactRightLeft, control(client, "BtnPhoneBook").y());
    moveTo(control(client, "BtnCD"), kCompactRightLeft, control(client, "BtnJournal").y());
    moveTo(control(client, "BtnPreferences"), kCompactRightLeft, control(client, "BtnAB").y());
    control(client, "BevelKompaktRight").show();
    int top = kCompactParkTop;
    for (const char* name : {"BtnSuspend", "BtnResume", "BtnHold", "BtnRetrieve"}) {
        setTop(control(client, name), top);
        top += kRowStep;
    }
    top = kCompactParkTop;
    for (const char* name : {"BtnBegin3PTY", "BtnEnd3Pty", "BtnECT"}) {
        moveTo(control(client, name), kCompactRightLeft, top);
        top += kRowStep;
    }
    placeMwiGroup(client, 1);
    // The line between the two columns of buttons ends above the row of the own-number
    // button, which reaches across it.
    QWidget& separator = control(client, "BevelKompaktRight");
    separator.resize(separator.width(),
                     control(client, "BtnMSNExtended").y() - kSeparatorGap - separator.y());
    bottomRow(client, kCompactAudioTop);
    clientSize(client, client.width(), kCompactHeight);
}

void TMainWindowLayout::compactUndo(QWidget& client) {
    digitKeys(client, true);
    for (const char* name : {"BtnDial", "BtnAccept", "BtnPickUpFromAB"}) {
        moveTo(control(client, name), 124, 176);
    }
    for (const char* name : {"BtnReject", "BtnHangUp"}) {
        moveTo(control(client, name), 124, 240);
    }
    for (int k = 1; k <= 10; ++k) {
        speedDialKey(client, k).show();
    }
    control(client, "BevelKwSeparator").show();
    control(client, "BevelBottomSeparator").show();
    moveTo(control(client, "BtnAws"), kSideLeft, 80);
    moveTo(control(client, "BtnCD"), kSideLeft, 104);
    moveTo(control(client, "BtnPreferences"), kSideLeft, 128);
    control(client, "BevelKompaktRight").hide();
    int top = kDesignParkTop;
    for (const char* name : {"BtnSuspend", "BtnResume", "BtnHold", "BtnRetrieve", "BtnBegin3PTY",
                             "BtnEnd3Pty", "BtnECT"}) {
        moveTo(control(client, name), kSideLeft, top);
        top += kRowStep;
    }
    bottomRow(client, kDesignAudioTop);
    clientSize(client, client.width(), kDesignClientHeight);
}

void TMainWindowLayout::simple(QWidget& client) {
    digitKeys(client, false);
    const QWidget& display = control(client, "ImgDisplay");
    const QWidget& number = control(client, "JCBNr");
    QWidget& dial = control(client, "BtnDial");
    for (const char* name : {"BtnDial", "BtnAccept", "BtnPickUpFromAB"}) {
        setLeft(control(client, name), number.x());
    }
    // The right-hand buttons as far from the display's right edge as the number box is
    // from its left edge.
    for (const char* name : {"BtnReject", "BtnHangUp"}) {
        QWidget& button = control(client, name);
        moveTo(button, display.x() + display.width() - (number.x() - display.x()) - button.width(),
               dial.y());
    }
    control(client, "BevelBottomSeparator").hide();
    // The rows below the keypad follow the dial buttons up, so that the window ends below
    // the sound row, as far below it as the number box lies above the dial buttons.
    const int rowTop = bottomOf(dial) + kSimpleRowGap;
    for (const char* name : kMwiGroup) {
        QWidget& widget = control(client, name);
        setTop(widget, widget.y() - designMsnTop_ + rowTop);
    }
    const int audioTop = rowTop + (kDesignAudioTop - designMsnTop_);
    bottomRow(client, audioTop);
    clientSize(client, client.width(),
               bottomOf(control(client, "BtnWaveIsOn")) + (dial.y() - bottomOf(number)));
}

void TMainWindowLayout::simpleUndo(QWidget& client) {
    digitKeys(client, true);
    for (const char* name : {"BtnDial", "BtnAccept", "BtnPickUpFromAB", "BtnReject"}) {
        setLeft(control(client, name), designDialLeft_);
    }
    const int nineTop = control(client, "BtnKey9").y();
    for (const char* name : {"BtnReject", "BtnHangUp"}) {
        moveTo(control(client, name), designDialLeft_, nineTop);
    }
    control(client, "BevelBottomSeparator").show();
    bottomRow(client, kDesignAudioTop);  // the row of BtnKeyR goes back with the layout's
    clientSize(client, client.width(), designHeight_);
}

void TMainWindowLayout::placeMwiGroup(QWidget& client, int variant) {
    QWidget& mailbox = control(client, "BtnMWI");
    QWidget& count = control(client, "LabMessageIndication");
    QWidget& led = control(client, "LedMWI");
    QWidget& msn = control(client, "BtnMSNExtended");
    QWidget& enquiry = control(client, "BtnKeyR");
    const QWidget& star = control(client, "BtnKeyStar");
    const QWidget& zero = control(client, "BtnKey0");
    const QWidget& hash = control(client, "BtnKeyHash");
    int mailboxLeft = zero.x();
    int msnLeft = hash.x();
    int enquiryLeft = star.x();
    int top = designMsnTop_;
    if (variant == 1) {
        enquiryLeft = control(client, "BtnPhoneBook").x();
        mailboxLeft = enquiryLeft + (zero.x() - star.x());
        msnLeft = enquiryLeft + (hash.x() - star.x());
        top = bottomOf(control(client, "BtnDial")) - mailbox.height();
    }
    moveTo(mailbox, mailboxLeft, top);
    moveTo(count, mailboxLeft + kMwiCountOffset, top + 3);  // right of the LED, not under it
    moveTo(led, mailboxLeft - 1, top - 3);
    moveTo(msn, msnLeft, top);
    moveTo(enquiry, enquiryLeft, top);
}

}  // namespace korvane
