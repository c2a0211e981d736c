/*
 * Asks a server for the program's version history and shows whether a newer version than the
 * installed one is offered. The dialog is a small state machine: the constructor chooses csReady
 * or csNoHttpLibrary, a posted message starts the request, and the request's callbacks set the
 * final state. UpdateDisplay derives what is visible from state_, so a change of state is followed
 * by a call of it unless the dialog closes at once. Closing is tied to the same state: while a
 * request runs, done() first aborts it and leaves the window open until the request has reported
 * its end.
 */
#include "app/options/frm_check_update.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <algorithm>

#include "app/main/glyph_resources.h"
#include "app/options/caption_table.h"
#include "app/options/update_version.h"
#include "app/web_links.h"
#include "controls/qt_text.h"
#include "foundation/version_info.h"

namespace korvane {
namespace {

// The names must match the object names given in the constructor and in buildControls, since a row
// that finds no control has no effect. The first row is the dialog itself and becomes its window
// title.
constexpr TCaption kCaptions[] = {
    {"TfrmCheckUpdate", 47500},
    {"LabDownloadError", 47501},
    {"LabError", 47502},
    {"LabSuccess", 47503},
    {"LabDownload", 47504},
    {"LabReady", 47505},
    {"LabWininetUnavailable", 47506},
    {"LabAborted", 47507},
    {"BtnClose", 47508},
    {"LabCaptionServerVer", 47509},
    {"LabHistory", 47510},
    {"BtnDownload", 47511},
    {"LabCaptionInstalledVer", 47512},
    {"LabKVVerNewAvailable", 47513},
    {"LabKVVerMostCurrent", 47514},
    {"LabTooLarge", 47515},
};

constexpr int kImageSize = 32;
const QSize kLoadedSize(560, 460);

// The wrapping makes a label's height depend on its width, which is why UpdateDisplay asks for
// heightForWidth when it sizes the dialog. The label belongs to its parent widget, not to the
// layout.
QLabel* addLabel(QWidget* parent, const char* name, QLayout* layout, bool bold = false) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    if (bold) {
        QFont font = label->font();
        font.setBold(true);
        label->setFont(font);
    }
    layout->addWidget(label);
    return label;
}

}  // namespace

TfrmCheckUpdate::Settings TfrmCheckUpdate::ProgramSettings() {
    return {HistoryFileUrl(), TAppVerInfo().FileVersion, WinInetAvailable()};
}

// The controls are built before the language registration and the first UpdateDisplay, because the
// handler of WM_LANGUAGECHANGED looks them up by name and UpdateDisplay uses their pointers.
TfrmCheckUpdate::TfrmCheckUpdate(platform::MessageLoop& loop, TLocalize& localize,
                                 Settings settings, QWidget* parent)
    : QDialog(parent),
      localize_(localize),
      settings_(std::move(settings)),
      target_(
          loop, [this](const platform::Message& m) { return handle(m); }, "TfrmCheckUpdate") {
    setObjectName("TfrmCheckUpdate");
    buildControls();
    loadedSize_ = kLoadedSize;
    resize(loadedSize_);
    target_.registerWithLanguage(localize_);
    http_ = std::make_unique<THTTPGet>();
    http_->Agent = "Korvane/" + settings_.FileVersion + " (UpdateCheck)";
    http_->URL = fromQString(settings_.Url);
    http_->OnDoneString = [this](THTTPGet*, const std::string& text) { HTTPDoneString(text); };
    // The history's line breaks are mended by the worker: the window thread carries calls.
    http_->PrepareText = [](std::string& text) { text = NormalizeHistoryLineBreaks(text); };
    http_->OnError = [this](THTTPGet*) { HTTPError(); };
    if (settings_.HttpAvailable) {
        state_ = csReady;
        // The start is posted, not called, so the request begins when the message loop delivers
        // the message, and the dialog shows its ready text until then. Without the HTTP library
        // nothing is posted, and StartCheck would refuse to run in that state anyway.
        platform::postMessage(target_.handle(), WM_CHECKUPDATE_START);
    } else {
        state_ = csNoHttpLibrary;
    }
    UpdateDisplay();
}

TfrmCheckUpdate::~TfrmCheckUpdate() = default;

// Builds two panels, one above the other: PanelMain with the pictures, the status texts and the
// close button, and PanelVersion with the version numbers, the download button and the history.
// The status texts share one column and are all created here; UpdateDisplay shows those that suit
// the state, and hidden ones take no room.
void TfrmCheckUpdate::buildControls() {
    auto* layout = new QVBoxLayout(this);
    PanelMain = new QWidget(this);
    PanelMain->setObjectName("PanelMain");
    auto* top = new QHBoxLayout(PanelMain);
    top->setContentsMargins(0, 0, 0, 0);
    auto* images = new QVBoxLayout;
    // The loop goes over the addresses of the two members, so that each pointer is set before its
    // name and picture are given below.
    for (QLabel** image : {&ImgSuccess, &ImgError}) {
        *image = new QLabel(PanelMain);
        (*image)->setFixedSize(kImageSize, kImageSize);
        images->addWidget(*image);
    }
    ImgSuccess->setObjectName("ImgSuccess");
    ImgSuccess->setPixmap(GlyphResource("BTN_YES1").pixmap(kImageSize, kImageSize));
    ImgError->setObjectName("ImgError");
    ImgError->setPixmap(GlyphResource("BTN_NO1").pixmap(kImageSize, kImageSize));
    images->addStretch();
    top->addLayout(images);
    auto* texts = new QVBoxLayout;
    LabWininetUnavailable = addLabel(PanelMain, "LabWininetUnavailable", texts);
    LabReady = addLabel(PanelMain, "LabReady", texts);
    LabDownload = addLabel(PanelMain, "LabDownload", texts);
    AnimateDownload = new QProgressBar(PanelMain);
    AnimateDownload->setObjectName("AnimateDownload");
    AnimateDownload->setTextVisible(false);
    AnimateDownload->setFixedHeight(12);
    texts->addWidget(AnimateDownload);
    LabAborted = addLabel(PanelMain, "LabAborted", texts);
    LabError = addLabel(PanelMain, "LabError", texts);
    LabTooLarge = addLabel(PanelMain, "LabTooLarge", texts);
    LabDownloadError = addLabel(PanelMain, "LabDownloadError", texts);
    LabSuccess = addLabel(PanelMain, "LabSuccess", texts);
    LabKVVerMostCurrent = addLabel(PanelMain, "LabKVVerMostCurrent", texts, true);
    LabKVVerNewAvailable = addLabel(PanelMain, "LabKVVerNewAvailable", texts, true);
    texts->addStretch();
    top->addLayout(texts, 1);
    BtnClose = new QPushButton(PanelMain);
    BtnClose->setObjectName("BtnClose");
    connect(BtnClose, &QPushButton::clicked, this, &QDialog::reject);
    auto* closeColumn = new QVBoxLayout;
    closeColumn->addWidget(BtnClose);
    closeColumn->addStretch();
    top->addLayout(closeColumn);
    layout->addWidget(PanelMain);

    PanelVersion = new QWidget(this);
    PanelVersion->setObjectName("PanelVersion");
    auto* version = new QVBoxLayout(PanelVersion);
    version->setContentsMargins(0, 0, 0, 0);
    auto* grid = new QGridLayout;
    // Unlike addLabel, this places a label in a grid cell and leaves word wrapping off, as a
    // version number is short.
    auto gridLabel = [&](const char* name, int row, int column, bool bold) {
        auto* label = new QLabel(PanelVersion);
        label->setObjectName(name);
        if (bold) {
            QFont font = label->font();
            font.setBold(true);
            label->setFont(font);
        }
        grid->addWidget(label, row, column);
        return label;
    };
    LabCaptionInstalledVer = gridLabel("LabCaptionInstalledVer", 0, 0, false);
    LabInstalledVer = gridLabel("LabInstalledVer", 0, 1, true);
    LabCaptionServerVer = gridLabel("LabCaptionServerVer", 1, 0, false);
    LabServerVer = gridLabel("LabServerVer", 1, 1, true);
    grid->setColumnStretch(1, 1);
    version->addLayout(grid);
    // It lies inside PanelVersion, so it can be seen only while that panel is shown too.
    PanelNewVersionAvailable = new QWidget(PanelVersion);
    PanelNewVersionAvailable->setObjectName("PanelNewVersionAvailable");
    auto* offer = new QHBoxLayout(PanelNewVersionAvailable);
    offer->setContentsMargins(0, 4, 0, 4);
    BtnDownload = new QPushButton(PanelNewVersionAvailable);
    BtnDownload->setObjectName("BtnDownload");
    BtnDownload->setIcon(GlyphResource("BTN_YES1"));
    connect(BtnDownload, &QPushButton::clicked, this, [] { OpenDownload(); });
    offer->addWidget(BtnDownload);
    offer->addStretch();
    version->addWidget(PanelNewVersionAvailable);
    LabHistory = new QLabel(PanelVersion);
    LabHistory->setObjectName("LabHistory");
    version->addWidget(LabHistory);
    MemoHistory = new QPlainTextEdit(PanelVersion);
    MemoHistory->setObjectName("MemoHistory");
    MemoHistory->setReadOnly(true);
    MemoHistory->setLineWrapMode(QPlainTextEdit::NoWrap);
    MemoHistory->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MemoHistory->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The history takes the tool tip's colours from the palette, background and text together, so
    // that the two stay readable against each other.
    QPalette info = MemoHistory->palette();
    info.setColor(QPalette::Base, info.color(QPalette::ToolTipBase));
    info.setColor(QPalette::Text, info.color(QPalette::ToolTipText));
    MemoHistory->setPalette(info);
    version->addWidget(MemoHistory, 1);
    layout->addWidget(PanelVersion, 1);
}

platform::LResult TfrmCheckUpdate::handle(const platform::Message& message) {
    if (message.Msg == WM_LANGUAGECHANGED) {
        ApplyCaptions(*this, kCaptions,
                      [this](std::uint32_t id) { return LocalizedText(localize_, id); });
    } else if (message.Msg == WM_CHECKUPDATE_START) {
        StartCheck();
    }
    return 0;
}

void TfrmCheckUpdate::StartCheck() {
    // Only a dialog that is ready may start, so a second start message during or after a request
    // changes nothing.
    if (state_ != csReady) {
        return;
    }
    http_->StartRequest();
    state_ = csLoading;
    UpdateDisplay();
}

void TfrmCheckUpdate::AbortCheck() {
    if (state_ != csLoading) {
        return;
    }
    http_->Abort();
    // csAborted means that the abort was asked for and the end of the request is still awaited.
    // HTTPError recognises it by this state and closes the dialog instead of showing an error.
    state_ = csAborted;
    UpdateDisplay();
}

void TfrmCheckUpdate::HTTPDoneString(const std::string& text) {
    history_ = text;  // its line breaks mended already
    // A text without a version in it counts as invalid data, even though the download itself
    // succeeded. The comparison is strict: with equal versions, or an older one on the server, the
    // state is csMostCurrent and no download is offered.
    if (const auto version = ExtractServerVersion(history_)) {
        serverVersion_ = *version;
        state_ = VersionValue(serverVersion_) > VersionValue(InstalledVersion()) ? csNewerAvailable
                                                                                 : csMostCurrent;
    } else {
        state_ = csInvalidData;
    }
    UpdateDisplay();
}

void TfrmCheckUpdate::HTTPError() {
    // The end of an aborted request comes in here as well. The state leaves csAborted and closing_
    // is set before reject(), which leads to done(): there neither the loading nor the aborted
    // check holds any more, and the dialog closes.
    if (state_ == csAborted) {
        state_ = csReady;
        closing_ = true;
        reject();
        return;
    }
    state_ = csHttpError;
    // The reason is kept because it adds a line: a history that is too large shows LabTooLarge
    // together with the general LabError.
    tooLarge_ = http_->LastFailure() == THttpGetFailure::TooLarge;
    UpdateDisplay();
}

// The close button and the Escape key both arrive here through reject(). Closed during csLoading,
// the dialog stays open and goes to csAborted; a second click finds csAborted with closing_ false
// and is ignored; HTTPError then sets closing_ and calls reject() again, which passes. In the
// other states the first click closes.
void TfrmCheckUpdate::done(int result) {
    if (state_ == csLoading) {
        AbortCheck();  // the window goes when the request has ended
        return;
    }
    if (state_ == csAborted && !closing_) {
        return;
    }
    QDialog::done(result);
}

void TfrmCheckUpdate::UpdateDisplay() {
    const TCheckState s = state_;
    AnimateDownload->setVisible(s == csLoading);
    AnimateDownload->setRange(0, s == csLoading ? 0 : 1);  // 0..0 runs the busy animation
    LabWininetUnavailable->setVisible(s == csNoHttpLibrary);
    LabReady->setVisible(s == csReady);
    LabDownload->setVisible(s == csLoading);
    LabAborted->setVisible(s == csAborted);
    LabError->setVisible(s == csHttpError);
    LabTooLarge->setVisible(s == csHttpError && tooLarge_);
    LabDownloadError->setVisible(s == csInvalidData);
    const bool loaded = s == csMostCurrent || s == csNewerAvailable;
    LabSuccess->setVisible(loaded);
    LabKVVerMostCurrent->setVisible(s == csMostCurrent);
    LabKVVerNewAvailable->setVisible(s == csNewerAvailable);
    ImgSuccess->setVisible(loaded);
    ImgError->setVisible(s == csNoHttpLibrary || s == csAborted || s == csHttpError ||
                         s == csInvalidData);
    PanelVersion->setVisible(loaded);
    PanelNewVersionAvailable->setVisible(s == csNewerAvailable);
    // With a result the dialog returns to its large size, which the history needs; the other
    // states keep the width and fit the height to the few texts shown.
    if (loaded) {
        MemoHistory->setPlainText(toQString(history_));
        LabInstalledVer->setText(toQString(InstalledVersion()));
        LabServerVer->setText(toQString(serverVersion_));
        resize(loadedSize_);
    } else {
        // The labels were shown and hidden just above, so the layout is brought up to date first;
        // otherwise the size hints could still be those of the previous state.
        layout()->activate();
        // A text that wraps takes the height of its lines at this width.
        const int wrapped = hasHeightForWidth() ? heightForWidth(width()) : 0;
        // The larger height wins: with a minimum hint of 90 and wrapped texts that need 130 at
        // this width, the dialog becomes 130 high. A layout without height for width gives 0 and
        // leaves the hint in force.
        resize(width(), std::max(minimumSizeHint().height(), wrapped));
    }
}

}  // namespace korvane
