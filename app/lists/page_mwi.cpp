// The lists window's page of the voice mailboxes in the network (TabSheetMWI): one line per
// mailbox the network has told of (message-waiting indications), with its new messages and
// the own number it serves; a warning where the controller cannot tell of any. The list is
// rebuilt at each indication; its column widths are kept below "Windows\MWI".
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QStyle>
#include <QVBoxLayout>

#include "app/lists/frm_lists.h"
#include "app/lists/journal_cells.h"
#include "app/lists/list_glyphs.h"
#include "app/lists/lists_pages.h"
#include "controls/listviews/enh_list_view.h"
#include "controls/qt_text.h"
#include "controls/qt_translation.h"
#include "daemon/daemon_engine.h"
#include "daemon/daemon_messages.h"
#include "daemon/lookup/db_file_telephony.h"
#include "foundation/list_view_columns.h"

namespace korvane {
namespace {

constexpr const char* kMwiSettings = "Windows\\MWI";
constexpr std::uint32_t MSG_CAPI_FUNCTION_MISSING = 43015;

class TMwiPage : public TListsPage {
  public:
    explicit TMwiPage(TfrmLists& form) : TListsPage(form, "TabSheetMWI"), images_(MakeMwiImages()) {
        buildControls();
    }
    // The list asks for its images until it is gone, which may be after the page.
    ~TMwiPage() override {
        if (list_ != nullptr) {
            list_->SetSmallImages(nullptr);
        }
    }

    QString Caption() const override { return form_.Text(46101); }

    void ApplyCaptions() override {
        for (int i = 0; i < 4; ++i) {
            LVMwi->SetColumnCaption(i, form_.Text(46102 + static_cast<std::uint32_t>(i)));
        }
        LabMWINotSupportedError->setText(
            form_.Text1(MSG_CAPI_FUNCTION_MISSING, "'Message Waiting Indication'"));
        RefreshMwiList();  // the dates in the language's form
    }

    void LoadSettings(TEZRegistry& store) override {
        LoadListViewColumns(store, kMwiSettings, *LVMwi);
    }
    void SaveSettings(TEZRegistry& store) override {
        SaveListViewColumns(store, kMwiSettings, *LVMwi);
    }

    void Reload() override {
        // The warning stands only where the controller in use cannot tell of mailboxes.
        TDaemonEngine& engine = form_.Daemon().Engine();
        PanelMWINotSupported->setVisible(form_.Daemon().Active() &&
                                         !engine.MWISupported(engine.DefaultController()));
        RefreshMwiList();
    }

    bool HandleMessage(const platform::Message& message, platform::LResult&) override {
        if (message.Msg == WM_DAEMON_MWI) {
            RefreshMwiList();
        }
        return false;  // the telephone window counts the messages too
    }

  private:
    void buildControls() {
        QWidget* sheet = Sheet();
        auto* layout = new QVBoxLayout(sheet);
        layout->setContentsMargins(6, 6, 6, 6);
        layout->setSpacing(4);

        PanelMWINotSupported = new QFrame(sheet);
        PanelMWINotSupported->setObjectName("PanelMWINotSupported");
        PanelMWINotSupported->setFrameShape(QFrame::StyledPanel);
        PanelMWINotSupported->setAutoFillBackground(true);
        PanelMWINotSupported->setBackgroundRole(QPalette::ToolTipBase);
        auto* panel = new QHBoxLayout(PanelMWINotSupported);
        ImgMWINotSupportedError = new QLabel(PanelMWINotSupported);
        ImgMWINotSupportedError->setObjectName("ImgMWINotSupportedError");
        ImgMWINotSupportedError->setPixmap(
            sheet->style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
        LabMWINotSupportedError = new QLabel(PanelMWINotSupported);
        LabMWINotSupportedError->setObjectName("LabMWINotSupportedError");
        LabMWINotSupportedError->setWordWrap(true);
        LabMWINotSupportedError->setForegroundRole(QPalette::ToolTipText);
        panel->addWidget(ImgMWINotSupportedError, 0, Qt::AlignTop);
        panel->addWidget(LabMWINotSupportedError, 1);
        PanelMWINotSupported->hide();
        layout->addWidget(PanelMWINotSupported);

        LVMwi = new TCustomEnhListView(sheet);
        LVMwi->setObjectName("LVMwi");
        LVMwi->SetRowSelect(true);
        LVMwi->SetSmallImages(images_.get());
        list_ = LVMwi;
        // Wide enough for a German date with its weekday and a mailbox's name and number.
        const std::pair<const char*, int> columns[] = {{"Letzte Aktualisierung", 210},
                                                       {"Neue Nachrichten", 120},
                                                       {"in Sprachmailbox", 180},
                                                       {"für Teilnehmer", 140}};
        for (const auto& [caption, width] : columns) {
            LVMwi->AddColumn(QString::fromUtf8(caption), width);
        }
        layout->addWidget(LVMwi, 1);
    }

    void RefreshMwiList() {
        LVMwi->BeginUpdate();
        LVMwi->Model().ClearItems();
        TClassifiedMWIJournal& journal = form_.Daemon().Engine().MWIJournal();
        for (int i = 0; i < journal.Count(); ++i) {
            LVMwi->AddItem(mwiItem(journal.Get(i)));
        }
        LVMwi->EndUpdate();
    }

    TListItem mwiItem(const TMWIJournalRecord& entry) const {
        TListItem item;
        item.Caption =
            entry.Time != 0
                ? JournalDateText(entry.Time, LanguageLocale(form_.Localize().GetLanguage()))
                : "--/--";
        const QString count = entry.State == 0   ? QString("0")
                              : entry.State == 1 ? QString(">0")
                                                 : QString::number(entry.MessageCount);
        QString mailbox = partyText(entry.FirstNumber);
        const QString second = partyText(entry.SecondNumber);
        if (!second.isEmpty()) {
            mailbox = QString("%1 / %2").arg(mailbox, second);
        }
        const TDbFileTelephony& telephony = form_.Daemon().Telephony();
        std::string msnName;
        const QString served = telephony.FindMsnName(entry.ThirdNumber, msnName)
                                   ? toQString(msnName)
                                   : toQString(telephony.NumberToText(entry.ThirdNumber));
        item.SubItems = {count, mailbox, served};
        item.ImageIndex = entry.State == 0 ? 0 : 1;
        return item;
    }

    // A number by its name where the books know one, else as text.
    QString partyText(const TCapiPartyNumber& number) const {
        const TDbFileTelephony& telephony = form_.Daemon().Telephony();
        std::string extra;
        std::string name;
        if (!number.Digits.empty() &&
            telephony.FindNameForNumber(number, false, true, extra, name)) {
            return toQString(name);
        }
        return toQString(telephony.NumberToText(number));
    }

    std::unique_ptr<TImageList> images_;
    QFrame* PanelMWINotSupported = nullptr;
    QLabel* ImgMWINotSupportedError = nullptr;
    QLabel* LabMWINotSupportedError = nullptr;
    TCustomEnhListView* LVMwi = nullptr;
    QPointer<TCustomEnhListView> list_;
};

}  // namespace

std::unique_ptr<TListsPage> MakeMwiPage(TfrmLists& form) {
    return std::make_unique<TMwiPage>(form);
}

}  // namespace korvane
