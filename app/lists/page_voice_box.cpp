// The lists window's page of the answering machine (TabSheetVoiceBox): its switch, the
// button that stops the telephone window's message LED blinking, and the list of recording
// profiles, which the daemon tries from the top down for each incoming call (active ones
// first, then by name). Every change of a profile is saved at once.
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/help_wiring.h"
#include "app/lists/frm_lists.h"
#include "app/lists/frm_voice_box_profile.h"
#include "app/lists/lists_pages.h"
#include "app/lists/page_controls.h"
#include "app/lists/time_profile.h"
#include "controls/listviews/jdb_dfs_list_view.h"
#include "controls/qt_text.h"
#include "daemon/daemon_messages.h"
#include "daemon/isdn_daemon_ex.h"
#include "foundation/list_view_columns.h"
#include "foundation/records/voice_box_records.h"

namespace korvane {
namespace {

// Active profiles first, then by name: the order in which the daemon tries them.
constexpr const char* kProfileOrder = "0,1";
// LoadSettings and SaveSettings share this key; if it changes, column widths stored under the old
// one are no longer found.
constexpr const char* kProfileSettings = "Windows\\VoiceBoxProfiles";

// Numbers of the texts the list's cells are made of. They are looked up each time a cell is asked
// for, so a record holds plain values and not a word of either language. The pair for the time
// profile goes through formatText first.
constexpr std::uint32_t kTextAny = 46161;
constexpr std::uint32_t kTextClir = 46162;
constexpr std::uint32_t kTextNone = 46163;
constexpr std::uint32_t kTextActive = 46164;
constexpr std::uint32_t kTextInactive = 46165;
constexpr std::uint32_t kTextWithin = 46159;
constexpr std::uint32_t kTextOutside = 46160;

// The callbacks set on the list and most of the button connections capture `this`, so the page has
// to live as long as its sheet's widgets can still raise events.
class TVoiceBoxPage : public TListsPage {
  public:
    // The order matters: buildPopup works on the list that buildControls creates, and its pointer
    // is null until then. Buttons and labels get their texts later, in ApplyCaptions.
    explicit TVoiceBoxPage(TfrmLists& form) : TListsPage(form, "TabSheetVoiceBox") {
        buildControls();
        buildPopup();
    }

    QString Caption() const override { return form_.Text(46046); }

    void ApplyCaptions() override {
        // The column captions have consecutive numbers, 46047 for column 0 up to 46051 for column
        // 4. The count has to match the columns added in buildList; a sixth column would run into
        // 46052, which is the caption of BtnVoiceBoxNew.
        for (int i = 0; i < 5; ++i) {
            JLVVoiceBoxProfiles->SetColumnCaption(i, form_.Text(46047 + static_cast<unsigned>(i)));
        }
        const std::pair<QPushButton*, std::uint32_t> buttons[] = {
            {BtnVoiceBoxNew, 46052},   {BtnVoiceBoxEdit, 46053}, {BtnVoiceBoxDel, 46054},
            {BtnVoiceBoxHelp, 46055},  {BtnABIsOn, 46056},       {BtnABIsOff, 46057},
            {BtnResetMwiSignal, 46152}};
        for (const auto& [button, id] : buttons) {
            button->setText(form_.Text(id));
        }
        LabVoiceBoxInfo->setText(form_.Text(46058));
        LabProfiles->setText(form_.Text(46059));
        miVoiceBoxEdit->setText(form_.Text(46147));
        miVoiceBoxDelete->setText(form_.Text(46148));
        // Cells such as the status and the time profile come from form_.Text when they are drawn,
        // so a repaint is enough to show them in the new language; the records need not be read
        // again.
        JLVVoiceBoxProfiles->viewport()->update();
    }

    // The profile list keeps the widths the user gave its columns.
    void LoadSettings(TEZRegistry& store) override {
        LoadListViewColumns(store, kProfileSettings, *JLVVoiceBoxProfiles);
    }
    void SaveSettings(TEZRegistry& store) override {
        SaveListViewColumns(store, kProfileSettings, *JLVVoiceBoxProfiles);
    }

    void Reload() override {
        JLVVoiceBoxProfiles->Reload();
        // The switch is a state of the daemon's engine and not a record of the table, so reloading
        // the list does not bring it up to date.
        UpdateAnsweringMachineButtons();
    }

    bool HandleMessage(const platform::Message& message, platform::LResult&) override {
        // The switch may also be changed from elsewhere, and switchMachine leaves the buttons
        // alone, so this message is what makes them follow the machine.
        if (message.Msg == WM_DAEMON_SCRIPTSTATE) {
            UpdateAnsweringMachineButtons();
        }
        return false;  // the window's other parts may want it too
    }

  private:
    // Exactly one of the two switch buttons shows, by the machine's state.
    void UpdateAnsweringMachineButtons() {
        // Asked of the engine each time; the page keeps no copy that could go stale.
        const bool on = form_.Daemon().Engine().GetScriptEnabled();
        BtnABIsOn->setVisible(on);
        BtnABIsOff->setVisible(!on);
    }

    void buildControls() {
        QWidget* sheet = Sheet();
        auto* layout = new QVBoxLayout(sheet);
        layout->setContentsMargins(6, 6, 6, 6);
        layout->setSpacing(4);
        auto* top = new QHBoxLayout();
        // Both switch buttons are added side by side. A box layout gives a hidden widget no room,
        // so the visible one takes the same place at the left edge whichever it is.
        BtnABIsOn = GlyphButton(sheet, "BtnABIsOn", "BTN_YES2_DOUBLE");
        BtnABIsOff = GlyphButton(sheet, "BtnABIsOff", "BTN_NO2_DOUBLE");
        BtnResetMwiSignal = GlyphButton(sheet, "BtnResetMwiSignal", nullptr);
        top->addWidget(BtnABIsOn);
        top->addWidget(BtnABIsOff);
        top->addStretch(1);
        top->addWidget(BtnResetMwiSignal);
        layout->addLayout(top);

        LabVoiceBoxInfo = new QLabel(sheet);
        LabVoiceBoxInfo->setObjectName("LabVoiceBoxInfo");
        LabVoiceBoxInfo->setWordWrap(true);
        LabVoiceBoxInfo->setFrameShape(QFrame::StyledPanel);
        // Without this the label would not paint the background role set next. The tool tip
        // colours are taken from the palette, so the hint follows the user's colour scheme and
        // stays readable in it.
        LabVoiceBoxInfo->setAutoFillBackground(true);
        LabVoiceBoxInfo->setBackgroundRole(QPalette::ToolTipBase);
        LabVoiceBoxInfo->setForegroundRole(QPalette::ToolTipText);
        LabVoiceBoxInfo->setMargin(6);
        layout->addWidget(LabVoiceBoxInfo);

        auto* bar = new QHBoxLayout();
        LabProfiles = new QLabel(sheet);
        LabProfiles->setObjectName("LabProfiles");
        BtnVoiceBoxNew = GlyphButton(sheet, "BtnVoiceBoxNew", "BTN_NEW");
        BtnVoiceBoxEdit = GlyphButton(sheet, "BtnVoiceBoxEdit", "BTN_EDIT");
        BtnVoiceBoxDel = GlyphButton(sheet, "BtnVoiceBoxDel", "BTN_DEL");
        BtnVoiceBoxHelp = GlyphButton(sheet, "BtnVoiceBoxHelp", nullptr);
        bar->addWidget(LabProfiles);
        bar->addSpacing(12);
        bar->addWidget(BtnVoiceBoxNew);
        bar->addWidget(BtnVoiceBoxEdit);
        bar->addWidget(BtnVoiceBoxDel);
        bar->addStretch(1);
        bar->addWidget(BtnVoiceBoxHelp);
        layout->addLayout(bar);

        buildList();
        // The stretch of 1 hands the list all the height that the rows above it do not need.
        layout->addWidget(JLVVoiceBoxProfiles, 1);

        // The list serves as the context object of the connections below: Qt drops them when it is
        // destroyed, so no click reaches a lambda that holds a dead list pointer.
        TJDbDFSListView* list = JLVVoiceBoxProfiles;
        // A new profile takes the page's own path because it needs the daemon's defaults; editing
        // and deleting need nothing but the selection and go straight to the list.
        QObject::connect(BtnVoiceBoxNew, &QPushButton::clicked, list, [this] { newProfile(); });
        QObject::connect(BtnVoiceBoxEdit, &QPushButton::clicked, list,
                         [list] { list->EditSelected(); });
        QObject::connect(BtnVoiceBoxDel, &QPushButton::clicked, list,
                         [list] { list->DeleteSelected(); });
        QObject::connect(BtnVoiceBoxHelp, &QPushButton::clicked, list,
                         [this] { ShowHelpContext(HelpContext()); });
        // Both buttons run the same toggle, as each shows the present state: a click on the "on"
        // button switches the machine off.
        for (QPushButton* button : {BtnABIsOn, BtnABIsOff}) {
            QObject::connect(button, &QPushButton::clicked, list, [this] { switchMachine(); });
        }
        QObject::connect(BtnResetMwiSignal, &QPushButton::clicked, list, [this] {
            // The form may have no handler set here; the click then does nothing.
            if (form_.ResetMwiSignal) {
                form_.ResetMwiSignal();
            }
        });
    }

    void buildList() {
        JLVVoiceBoxProfiles = new TJDbDFSListView(Sheet());
        TJDbDFSListView* list = JLVVoiceBoxProfiles;
        list->setObjectName("JLVVoiceBoxProfiles");
        list->SetJTableName("KVVoiceBox");
        list->SetRowSelect(true);
        // Wide enough for the German captions and a time profile of every weekday.
        const std::pair<const char*, int> columns[] = {{"Bezeichnung", 150},
                                                       {"Status", 70},
                                                       {"Gültige MSN", 100},
                                                       {"Gültige Anrufer-ID", 130},
                                                       {"Zeitprofil", 320}};
        // A column is known by its position: index i belongs to case i of cellText and to text
        // 46047 + i. A column added or moved here has to be changed in both places. The captions
        // given here stand until ApplyCaptions replaces them.
        for (const auto& [caption, width] : columns) {
            list->AddColumn(QString::fromUtf8(caption), width);
        }
        list->SortByColumns(kProfileOrder, kSortAscending);
        // The order is the daemon's order of trying the profiles: no header sorts it.
        list->OnDBColumnClick = [](QWidget&, TJSortOrder&, std::string&, bool& doSort) {
            doSort = false;
        };
        list->OnVMJDbGetItemText = [this](TJDbDFSListView&, int, int column, TJRecord& record,
                                          QString& text) {
            // The cast is unchecked and relies on the list showing records of KVVoiceBox, the
            // table named above.
            text = cellText(static_cast<const TJVoiceBoxData&>(record), column);
        };
        // The editor's factory captures the form and not the page. Capturing a reference by
        // reference binds to the form itself, so the lambda stays valid after buildList returns.
        TfrmLists& form = form_;
        list->EditFormClass = [&form](QWidget* owner) -> std::unique_ptr<TJDbFrmEditRecord> {
            return std::make_unique<TfrmVoiceBoxProfile>(owner, form.Daemon().Loop(),
                                                         form.Localize());
        };
        list->OnUserChange = [this](TJDbDFSListView&) {
            // With a daemon of another type there is nothing to save through, and the change is
            // not written from here.
            if (TISDNDaemonEx* daemon = daemonEx()) {
                daemon->SaveVoiceBoxProfiles();
            }
        };
    }

    void buildPopup() {
        PopupMenuVoiceBox = new QMenu(Sheet());
        PopupMenuVoiceBox->setObjectName("PopupMenuVoiceBox");
        miVoiceBoxEdit = NamedItem(PopupMenuVoiceBox, "miVoiceBoxEdit");
        miVoiceBoxDelete = NamedItem(PopupMenuVoiceBox, "miVoiceBoxDelete");
        // No add entry: a new profile starts from the daemon's defaults, through "&Neu".
        JLVVoiceBoxProfiles->Popup().Items[1] = miVoiceBoxEdit;
        JLVVoiceBoxProfiles->Popup().Items[2] = miVoiceBoxDelete;
        JLVVoiceBoxProfiles->HookPopupMenu(PopupMenuVoiceBox);
    }

    // Turns one profile into the text of one cell; a column beyond the five gives an empty text.
    QString cellText(const TJVoiceBoxData& profile, int column) const {
        switch (column) {
            case 0:
                return toQString(profile.Name);
            case 1:
                return form_.Text(profile.Active != 0 ? kTextActive : kTextInactive);
            case 2:
                // No number entered means no restriction, so an empty field reads as "any" and not
                // as a blank cell.
                return profile.Msns.empty() ? form_.Text(kTextAny) : toQString(profile.Msns);
            case 3:
                // The three words go in by position: any, none, then CLIR. Swapping them would
                // label the filters wrongly without any error.
                return CallerFilterText(
                    profile.CallerFilter, profile.CallerNumber,
                    {form_.Text(kTextAny), form_.Text(kTextNone), form_.Text(kTextClir)});
            case 4:
                return TimeProfileText(profile, formatText(kTextWithin), formatText(kTextOutside),
                                       form_.English());
            default:
                return {};
        }
    }
    // A format text with its doubled percent signs single, as message formatting leaves them.
    QString formatText(std::uint32_t id) const { return form_.Text(id).replace("%%", "%"); }

    // Null when the form's daemon is not the extended type, so callers have to test the result.
    TISDNDaemonEx* daemonEx() const { return dynamic_cast<TISDNDaemonEx*>(&form_.Daemon()); }

    // "&Neu": a profile from the daemon's defaults, through the editor.
    void newProfile() {
        // Without the extended daemon the editor starts from a record as its constructor leaves
        // it.
        TJVoiceBoxData defaults;
        if (TISDNDaemonEx* daemon = daemonEx()) {
            daemon->SetVoiceBoxDefaults(defaults);
        }
        JLVVoiceBoxProfiles->AddRecordFrom(&defaults);
    }

    // Takes the new state from the engine and not from the button clicked: with the machine
    // enabled, `on` becomes false and it is switched off. The buttons change when the state
    // message arrives or at the next Reload.
    void switchMachine() {
        const bool on = !form_.Daemon().Engine().GetScriptEnabled();
        if (TISDNDaemonEx* daemon = daemonEx()) {
            daemon->SwitchVoiceBox(on);
        } else {
            // A plain daemon has no SwitchVoiceBox, so the engine's flag is set directly.
            form_.Daemon().Engine().SetScriptEnabled(on);
        }
    }

    // Set once while the page is constructed. The widgets belong to the sheet through Qt's parent
    // relation, so the page must not delete them.
    QPushButton* BtnABIsOn = nullptr;
    QPushButton* BtnABIsOff = nullptr;
    QPushButton* BtnResetMwiSignal = nullptr;
    QLabel* LabVoiceBoxInfo = nullptr;
    QLabel* LabProfiles = nullptr;
    QPushButton* BtnVoiceBoxNew = nullptr;
    QPushButton* BtnVoiceBoxEdit = nullptr;
    QPushButton* BtnVoiceBoxDel = nullptr;
    QPushButton* BtnVoiceBoxHelp = nullptr;
    TJDbDFSListView* JLVVoiceBoxProfiles = nullptr;
    QMenu* PopupMenuVoiceBox = nullptr;
    QAction* miVoiceBoxEdit = nullptr;
    QAction* miVoiceBoxDelete = nullptr;
};

}  // namespace

// The page class is local to its source, so other code gets a page through this function and sees
// it as a TListsPage. The form is held by reference and has to outlive the page.
std::unique_ptr<TListsPage> MakeVoiceBoxPage(TfrmLists& form) {
    return std::make_unique<TVoiceBoxPage>(form);
}

}  // namespace korvane
