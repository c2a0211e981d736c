// Sending a wave file into the active line's call, chosen in the open dialog or dropped on
// the window, with its progress in the display and a button that cancels it.
//
// The progress belongs to the call that sends: it shows while that call's panel is the
// selected one, in the single-connection display in the state line's place, in the
// connection list at the foot of the call's row; its cancel button and menu item cancel that
// call's send, never another call's. A file that is not a wave file the telephone can play (not
// readable, not a WAVE, a format that cannot be converted, no sound in it) is refused with a
// message before anything goes into the call.
#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <array>

#include "app/main/frm_main.h"
#include "app/main/glyph_resources.h"
#include "audio/file/wave_as_alaw_stream.h"
#include "controls/drop_target.h"
#include "controls/qt_text.h"
#include "foundation/user_error.h"

namespace korvane {
namespace {

// Inside the display: the label in the place of LabStatus, gauge and button on the row of
// PanelState.
constexpr QRect kLabelPlace{6, 20, 56, 16};
constexpr QRect kGaugePlace{62, 21, 110, 14};
constexpr QRect kCancelPlace{176, 19, 18, 18};

constexpr std::uint32_t kLabelCaption = 44006;
constexpr std::uint32_t kCancelHint = 44037;
constexpr std::uint32_t MSG_FILE_FILTER = 44204;
constexpr std::uint32_t MSG_NOT_PLAYABLE = 44205;
constexpr std::uint32_t MSG_NO_SOUND = 44206;

bool running(int percent) {
    return percent >= 1 && percent <= 99;
}

// The file as the file system names it, for the engine; and back, for the user.
std::string fileSystemName(const QString& path) {
    return QFile::encodeName(path).toStdString();
}
QString userName(const std::string& file) {
    return QFile::decodeName(QByteArray::fromStdString(file));
}

}  // namespace

void TfrmMain::buildSendFileControls(QWidget*, QMenu* phone) {
    miSendMessage = addAction(phone, "miSendMessage", 0);
    miCancelSendFile = addAction(phone, "miCancelSendFile", 0);
    miSendMessage->setEnabled(false);
    miCancelSendFile->setEnabled(false);
    connect(miSendMessage, &QAction::triggered, this, [this] { miSendMessageClick(); });
    connect(miCancelSendFile, &QAction::triggered, this, [this] { CancelSendFile(); });

    LabelProgressCon1 = new QLabel(ImgDisplay);
    LabelProgressCon1->setObjectName("LabelProgressCon1");
    LabelProgressCon1->setGeometry(kLabelPlace);
    LabelProgressCon1->setFont(LabStatus->font());
    ProgressGaugeCon1 = new QProgressBar(ImgDisplay);
    ProgressGaugeCon1->setObjectName("ProgressGaugeCon1");
    ProgressGaugeCon1->setGeometry(kGaugePlace);
    ProgressGaugeCon1->setRange(0, 100);
    ProgressGaugeCon1->setTextVisible(false);
    BtnCancelSendFile = addButton("BtnCancelSendFile", ImgDisplay, kCancelPlace, 0);
    BtnCancelSendFile->setIcon(GlyphResource("BTN_NO2_DOUBLE"));
    BtnCancelSendFile->setIconSize(QSize(12, 12));
    connect(BtnCancelSendFile, &QPushButton::clicked, this, [this] { CancelSendFile(); });
    for (QWidget* w :
         {static_cast<QWidget*>(LabelProgressCon1), static_cast<QWidget*>(ProgressGaugeCon1),
          static_cast<QWidget*>(BtnCancelSendFile)}) {
        w->hide();
    }

    AskFileToSend = [this] {
        QFileDialog dialog(this, miSendMessage->text().remove('&'), QString(),
                           Text(MSG_FILE_FILTER));
        dialog.setObjectName("ODlgSendMsg");
        dialog.setFileMode(QFileDialog::ExistingFile);  // the file must exist
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setDefaultSuffix("wav");  // "ansage" is "ansage.wav"
        const bool chosen = RunModal([&] { return dialog.exec(); }) == QDialog::Accepted;
        return chosen && !dialog.selectedFiles().isEmpty() ? dialog.selectedFiles().front()
                                                           : QString();
    };
    ShowSendError = [this](const QString& text) {
        RunModal([&] { return QMessageBox::warning(this, windowTitle(), text); });
    };

    // Files dropped on the window: a wave file is sent into the call.
    dropFileTarget_ = std::make_unique<TDropFileTarget>();
    dropFileTarget_->Dragtypes = TDragTypes{true, false, false};  // copy only
    dropFileTarget_->GetDataOnEnter = true;
    dropFileTarget_->OnEnter = [this](TDropTarget*, QPoint) {
        const auto& files = dropFileTarget_->Files();
        dropIsWave_ =
            !files.empty() && QFileInfo(userName(files.front())).suffix().toLower() == "wav";
    };
    dropFileTarget_->OnGetDropEffect = [this](TDropTarget*, int, int& effect) {
        // The drag's entry asks before its files are read: it is let in while a file can
        // be sent, and the moves that follow (which Qt sends only to a widget that let the
        // drag in) show the copy cursor only for a wave file.
        const bool entering = dropFileTarget_->Files().empty();
        if (!CanSendFile || (!entering && !dropIsWave_)) {
            effect = DROPEFFECT_NONE;
        }
    };
    dropFileTarget_->OnDrop = [this](TDropTarget*, TDragType, QPoint) {
        const auto& files = dropFileTarget_->Files();
        if (!files.empty() && dropIsWave_ && CanSendFile) {
            SendWaveFile(files.front());  // further files are left alone
        }
        dropIsWave_ = false;
    };
    dropFileTarget_->OnLeave = [this](TDropTarget*) { dropIsWave_ = false; };
    dropFileTarget_->Register(this);
}

void TfrmMain::applySendFileCaptions() {
    LabelProgressCon1->setText(Text(kLabelCaption));
    BtnCancelSendFile->setToolTip(Text(kCancelHint));
}

bool TfrmMain::SendWaveFile(const std::string& file) {
    // The file is read as the call would take it, before anything goes into the call.
    try {
        TWaveAsAlawStream stream(file);
        std::array<std::uint8_t, 160> block{};
        int done = 0;
        stream.Read(block.data(), static_cast<int>(block.size()), done);
        if (done == 0) {
            ShowSendError(toQString(TComponentEx::ModuleResText(
                localize_.GetResModule(), MSG_NO_SOUND, fromQString(userName(file)))));
            return false;
        }
    } catch (const std::exception& error) {
        ShowSendError(toQString(TComponentEx::ModuleResText(
            localize_.GetResModule(), MSG_NOT_PLAYABLE, fromQString(userName(file)),
            UserErrorText(localize_.GetResModule(), error))));
        return false;
    }
    const std::uint32_t line = GetActiveLineEntry();
    const bool sent = daemon_.Engine().SendFile(line, file);
    UpdateDisplay(line);
    return sent;
}

void TfrmMain::miSendMessageClick() {
    const QString file = AskFileToSend ? AskFileToSend() : QString();
    if (!file.isEmpty()) {
        SendWaveFile(fileSystemName(file));
    }
}

void TfrmMain::CancelSendFile() {
    // The call whose progress is shown, else the selected panel's call.
    const std::uint32_t line = progressLine_ != 0 ? progressLine_ : GetActiveLineEntry();
    daemon_.Engine().CancelSendFile(line);
    UpdateDisplay(GetActiveLineEntry());
}

void TfrmMain::FileSendProgress(std::uint32_t line, int percent) {
    if (line < sendProgress_.size()) {
        sendProgress_[line] = running(percent) ? percent : 0;
    }
    if (line == GetActiveLineEntry()) {
        showSendProgress(line);
        miCancelSendFile->setEnabled(running(percent));
    }
}

void TfrmMain::showSendProgress(std::uint32_t line) {
    const int percent = line < sendProgress_.size() ? sendProgress_[line] : 0;
    const bool show = running(percent);
    const std::uint32_t wasShown = progressLine_;
    progressLine_ = show ? line : 0;
    if (show) {
        ProgressGaugeCon1->setValue(percent);
        placeSendProgress();
    }
    for (QWidget* control :
         {static_cast<QWidget*>(LabelProgressCon1), static_cast<QWidget*>(ProgressGaugeCon1),
          static_cast<QWidget*>(BtnCancelSendFile)}) {
        control->setVisible(show);
        if (show) {
            control->raise();  // over the connection list
        }
    }
    if (ConnectionView == 2) {
        if (wasShown != progressLine_) {
            ListBoxConnections->viewport()->update();  // the row's foot makes room or not
        }
    } else if (show) {
        LabStatus->hide();
        PanelState->hide();
    } else if (wasShown != 0 && !timedMessageShown_) {
        // Under a timed message the state panels stay hidden; its end shows them again.
        LabStatus->show();
        PanelState->show();
    }
}

void TfrmMain::placeSendProgress() {
    // The band the progress lies in: the state line of the single-connection display, or
    // the foot of the selected panel's row in the list. Across the display the controls keep
    // their places, which a zoom has scaled.
    QRect band(0, PanelState->y(), ImgDisplay->width(), PanelState->height());
    if (ConnectionView == 2) {
        if (const QListWidgetItem* row = ListBoxConnections->item(SelectedSlot - 1)) {
            const QRect place = ListBoxConnections->visualItemRect(row);
            band = ConnectionRowProgressBand(
                QRect(ListBoxConnections->viewport()->mapTo(ImgDisplay, place.topLeft()),
                      place.size()),
                zoomPercent_ / 100.0);
        }
    }
    LabelProgressCon1->move(LabelProgressCon1->x(), band.top());
    LabelProgressCon1->resize(LabelProgressCon1->width(), band.height());
    for (QWidget* control :
         {static_cast<QWidget*>(ProgressGaugeCon1), static_cast<QWidget*>(BtnCancelSendFile)}) {
        control->move(control->x(), band.center().y() + 1 - control->height() / 2);
    }
}

void TfrmMain::updateSendFileCommands(std::uint32_t line) {
    TDaemonEngine& engine = daemon_.Engine();
    const bool valid = engine.IsValidLine(line);
    CanSendFile = valid && possible([&] { return engine.StartSendFile(line, std::string(), 0); });
    miSendMessage->setEnabled(CanSendFile);
    miCancelSendFile->setEnabled(valid && engine.IsSendingFile(line));
    showSendProgress(line);
}

}  // namespace korvane
