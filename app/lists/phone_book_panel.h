// What the phone book's page and the contacts page share: a row of buttons that starts with
// "Filter ..." and "&Wählen", the search panel, and the list of entries inside a tab control
// whose tabs are the entries' categories ("Alle" first). The list dials an entry on a double
// click, locates an entry by a typed first letter, and starts a drag of its selected entries
// to the call planner.
#pragma once

#include <QHBoxLayout>
#include <QPoint>
#include <QPushButton>
#include <QStringList>
#include <functional>
#include <memory>
#include <string>

#include "app/lists/list_search_panel.h"
#include "app/lists/list_tab_control.h"
#include "controls/image_list.h"
#include "controls/listviews/jdb_dfs_list_view.h"
#include "foundation/records/jdb_listener.h"

class QDrag;
class QMimeData;

namespace korvane {

class TEZRegistry;
class TfrmLists;
class TJTelefonbuchData;

// The drag of phone-book entries to the call planner: its data's type, and the list it came
// from (the drag's source), or none for another drag. The data names its list too (the
// process and the list's name), for a platform that does not tell a drop its source.
inline constexpr const char* kPhoneBookDragType = "application/x-korvane-phone-book-entries";
inline constexpr const char* kPhoneBookListType = "application/x-korvane-phone-book-list";
TJDbDFSListView* PhoneBookDragSource(const QMimeData* data, QObject* source);

// The text of a cell of a phone-book list: 0 the name, 1 the number as described by the
// number lookup, 2 the category, 3 the speed dial ("STRG + 1"; the key combination only when
// `prefixes` holds the three of them).
QString PhoneBookCellText(const TJTelefonbuchData& entry, int column,
                          const std::function<std::string(std::string_view)>& describe,
                          const QStringList& prefixes);

class TPhoneBookPanel {
  public:
    struct Names {
        const char* prefix;     // "Adr": BtnAdrFilter, BtnAdrCall, PanelAdrSearch, ...
        const char* table;      // KVTelDbPhonebook
        const char* list;       // JLVAdr
        const char* container;  // TCJLVAdrContainer
        const char* settings;   // Windows\Telefon
    };
    TPhoneBookPanel(TfrmLists& form, QWidget* sheet, const Names& names);
    ~TPhoneBookPanel();
    TPhoneBookPanel(const TPhoneBookPanel&) = delete;
    TPhoneBookPanel& operator=(const TPhoneBookPanel&) = delete;

    // The columns with their captions and widths (before the settings are read).
    void AddColumns(const std::vector<std::pair<QString, int>>& columns);
    void SetColumnCaptions(const QStringList& captions);
    void SetSpeedDialPrefixes(QStringList prefixes) { prefixes_ = std::move(prefixes); }

    // The categories of the table's live entries as tabs, "Alle" first; the chosen tab stays
    // chosen while its category exists.
    void BuildCategoryTabs();
    // Dials the first selected entry; false when none is selected.
    bool Dial();
    // A call can be made now: an idle call line, and an entry selected.
    bool CanCall() const;
    // The character locates the first entry whose name starts with it, unless the search
    // box has the focus (then the box takes it).
    bool TypeAhead(const QString& text);
    // The drag of the selected entries, for the call planner's list; the drag's "multiple"
    // property tells one entry from several.
    std::unique_ptr<QDrag> MakeDrag();
    // Runs a drag (by default modally until it is dropped); tests replace it.
    std::function<void(QDrag&)> ExecDrag;

    void LoadSettings(TEZRegistry& store);
    void SaveSettings(TEZRegistry& store);

    TJDbDFSListView* List;
    QHBoxLayout* Toolbar;
    QPushButton* FilterButton;
    QPushButton* CallButton;
    TListSearchPanel* Search;
    TListTabControl* TabControl;

  private:
    bool dragFilter(QEvent* event);

    TfrmLists& form_;
    Names names_;
    QStringList prefixes_;
    std::unique_ptr<TImageList> images_;
    std::unique_ptr<TJDBListener> listener_;
    std::unique_ptr<QObject> dragWatcher_;
    QPoint pressedAt_;
    bool pressed_ = false;
};

}  // namespace korvane
