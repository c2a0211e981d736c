/*
 * Computes what a list of phone-book entries shows, and turns clicks and mouse moves on it into
 * calls and drags. The constructor hangs callbacks on the list that work out texts, images and
 * sorting from the records on demand. A change of the table rebuilds the category tabs, and a
 * change of tab reloads the list, whose filter then reads the chosen tab. Mouse events of the
 * list's viewport pass through an event filter to dragFilter, which has MakeDrag pack the selected
 * entries. PhoneBookDragSource reads that data at the drop, so the two must agree on its format.
 */
#include "app/lists/phone_book_panel.h"

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <unordered_set>

#include "app/lists/frm_lists.h"
#include "app/lists/list_glyphs.h"
#include "app/lists/page_controls.h"
#include "controls/qt_text.h"
#include "daemon/lookup/db_file_telephony.h"
#include "foundation/records/phone_book_records.h"

namespace korvane {
namespace {

// Forwards the events of the list's viewport to the panel.
class EventHook : public QObject {
  public:
    explicit EventHook(std::function<bool(QEvent*)> hook) : hook_(std::move(hook)) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // When the hook returns true the event ends here and the list never sees it; false lets it
        // go on as usual.
        return hook_(event) || QObject::eventFilter(watched, event);
    }

  private:
    std::function<bool(QEvent*)> hook_;
};

// The drag cursor: one card, or a stack of them for several entries.
QPixmap dragCursor(bool multiple) {
    QPixmap image(32, 32);
    // A new pixmap has undefined contents, so it is cleared before anything is drawn.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1));
    // The arrow of the pointer.
    QPolygon arrow({{0, 0}, {0, 14}, {4, 10}, {7, 16}, {9, 15}, {6, 9}, {11, 9}});
    p.setBrush(Qt::white);
    p.drawPolygon(arrow);
    p.setBrush(QColor(0xFA, 0xF8, 0xF0));
    // The rear card is drawn first so that the front one covers it: for several entries i is 2,
    // then 0, giving cards at (18, 10) and (12, 16). For a single entry just the one at (12, 16)
    // is drawn.
    for (int i = multiple ? 2 : 0; i >= 0; i -= 2) {
        p.drawRect(12 + 3 * i, 16 - 3 * i, 14, 10);
    }
    return image;
}

}  // namespace

TJDbDFSListView* PhoneBookDragSource(const QMimeData* data, QObject* source) {
    if (data == nullptr || !data->hasFormat(kPhoneBookDragType)) {
        return nullptr;
    }
    // A null source, or one that is not a list, fails the cast and leads to the search by name
    // below.
    if (auto* list = dynamic_cast<TJDbDFSListView*>(source)) {
        return list;
    }
    // Only a list of this process: another one's record ids mean nothing here.
    const QList<QByteArray> names = data->data(kPhoneBookListType).split(' ');
    // The data reads like "1234 JLVAdr", process id and object name. Exactly two parts are
    // expected, so a list's object name must not contain a space.
    if (names.size() != 2 || names[0].toLongLong() != QCoreApplication::applicationPid()) {
        return nullptr;
    }
    for (QWidget* widget : QApplication::allWidgets()) {
        auto* list = dynamic_cast<TJDbDFSListView*>(widget);
        // The first widget with that name wins, so the names of these lists have to be unique
        // within the process.
        if (list != nullptr && list->objectName().toUtf8() == names[1]) {
            return list;
        }
    }
    return nullptr;
}

QString PhoneBookCellText(const TJTelefonbuchData& entry, int column,
                          const std::function<std::string(std::string_view)>& describe,
                          const QStringList& prefixes) {
    switch (column) {
        case 0:
            return toQString(entry.Name());
        case 1:
            // Without a lookup function the number is shown as stored.
            return toQString(describe ? describe(entry.Number()) : std::string(entry.Number()));
        case 2:
            return toQString(entry.Category());
        case 3: {
            // The key is stored one higher than its digit, which leaves 0 free for "no speed
            // dial".
            if (entry.SpeedDialKey() == 0) {
                return {};
            }
            QString keys;
            // Key 2 with shift 1 gives the second prefix, a space and "1". If there are not
            // exactly three prefixes, or the shift is out of range, just the "1" is shown.
            if (prefixes.size() == 3 && entry.SpeedDialShift() < 3) {
                keys = prefixes.at(entry.SpeedDialShift()) + ' ';
            }
            return keys + QString::number(entry.SpeedDialKey() - 1);
        }
        default:
            return {};
    }
}

// The names are kept as bare pointers, and the settings key is read again on each load and save,
// so the strings must outlive the panel; literals do.
TPhoneBookPanel::TPhoneBookPanel(TfrmLists& form, QWidget* sheet, const Names& names)
    : form_(form), names_(names), images_(MakeAdrImages()) {
    const QString prefix = names.prefix;
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(4);
    Toolbar = new QHBoxLayout();
    layout->addLayout(Toolbar);
    FilterButton =
        GlyphButton(sheet, ("Btn" + prefix + "Filter").toUtf8().constData(), "BTN_FILTER");
    CallButton = GlyphButton(sheet, ("Btn" + prefix + "Call").toUtf8().constData(), "BTN_DIAL1");
    Toolbar->addWidget(FilterButton);
    Toolbar->addWidget(CallButton);

    // The list comes before the search panel and the tab control, since both are given it. The
    // search panel also takes the filter button made above.
    List = new TJDbDFSListView();
    List->setObjectName(names.list);
    List->SetJTableName(names.table);
    List->SetRowSelect(true);
    List->SetExtendedStyles(List->ExtendedStyles() | lvxFullRowSelect | lvxInfoTip);
    List->SetSmallImages(images_.get());
    Search = new TListSearchPanel(sheet, prefix, *List, *FilterButton);
    layout->addWidget(Search);
    TabControl = new TListTabControl(sheet, names.container, List);
    layout->addWidget(TabControl, 1);

    List->OnVMJDbGetItemText = [this](TJDbDFSListView&, int, int column, TJRecord& record,
                                      QString& text) {
        auto& entry = static_cast<TJTelefonbuchData&>(record);
        TDbFileTelephony& telephony = form_.Daemon().Telephony();
        text = PhoneBookCellText(
            entry, column,
            [&telephony](std::string_view number) { return telephony.DescribeNumber(number, 0); },
            prefixes_);
    };
    List->OnVMJDbGetItemImage = [](TJDbDFSListView&, int, int column, TJRecord& record,
                                   int& image) {
        // The image belongs to the name's column; for other columns the value passed in stays
        // untouched.
        if (column == 0) {
            image = record.HasFlag(kRecordTransient) ? 1 : 0;
        }
    };
    // A header click sorts by a column the table knows.
    List->OnDBColumnClick = [this](QWidget&, TJSortOrder&, std::string& columns, bool& doSort) {
        // Accepts a single digit below the column count: with four columns "0" to "3" sort, while
        // "4" or "0,1" do not. The length is tested first, so columns[0] exists when it is read.
        doSort = columns.size() == 1 && columns[0] >= '0' &&
                 columns[0] < static_cast<char>('0' + List->ColumnCount());
    };
    // The chosen category's entries only; "Alle" keeps every entry.
    List->OnJDbUserFilterResultSet = [this](TJDbDFSListView&, const TJRecordClass& recordClass,
                                            std::vector<TJRecord*>& records) {
        // The first tab, or no tab at all, means no filter. The class name is compared because the
        // cast below is unchecked and fits phone-book records alone.
        if (TabControl->TabIndex() <= 0 || recordClass.name != TJTelefonbuchData::kClassName) {
            return;
        }
        const std::string category = fromQString(TabControl->TabCaption());
        for (TJRecord*& record : records) {
            if (static_cast<TJTelefonbuchData*>(record)->Category() != category) {
                // A rejected entry is nulled in its place, so the vector keeps its length and
                // order while it is walked.
                record = nullptr;
            }
        }
    };
    TabControl->OnChange = [this] { List->Reload(); };
    QObject::connect(List, &QAbstractItemView::doubleClicked, List, [this] { Dial(); });
    QObject::connect(CallButton, &QPushButton::clicked, List, [this] { Dial(); });
    listener_ = std::make_unique<TJDBListener>();
    // The callback is set before the listener is tied to the table, so it is ready for the first
    // change reported.
    listener_->OnDbChange = [this](TJDBListener&) { BuildCategoryTabs(); };
    listener_->SetJTableName(names.table);
    ExecDrag = [](QDrag& drag) { drag.exec(Qt::CopyAction); };
    dragWatcher_ = std::make_unique<EventHook>([this](QEvent* event) { return dragFilter(event); });
    // The filter sits on the viewport because that is the widget of an item view which receives
    // the mouse events.
    List->viewport()->installEventFilter(dragWatcher_.get());
}

TPhoneBookPanel::~TPhoneBookPanel() {
    // The hook calls back into the panel, so it is taken off before the members go. This needs the
    // list to be still alive: the panel has to be destroyed before the sheet's widgets.
    List->viewport()->removeEventFilter(dragWatcher_.get());
}

void TPhoneBookPanel::AddColumns(const std::vector<std::pair<QString, int>>& columns) {
    for (const auto& [caption, width] : columns) {
        List->AddColumn(caption, width);
    }
}

void TPhoneBookPanel::SetColumnCaptions(const QStringList& captions) {
    for (int column = 0; column < List->ColumnCount() && column < captions.size(); ++column) {
        // The sort mark stays on the sorted column.
        const QString shown = List->ColumnCaption(column);
        // The mark is the last character of the caption, so "Name+" renamed to "Entry" becomes
        // "Entry+". A shorter list of captions leaves the remaining columns as they are.
        const bool marked = shown.endsWith('+') || shown.endsWith('-');
        List->SetColumnCaption(column,
                               marked ? captions.at(column) + shown.back() : captions.at(column));
    }
}

void TPhoneBookPanel::BuildCategoryTabs() {
    QStringList captions{form_.English() ? QStringLiteral("All") : QStringLiteral("Alle")};
    if (TJTable* table = List->Table()) {
        // Holds views and not copies of the categories, which is enough as long as the records
        // stay unchanged during this loop.
        std::unordered_set<std::string_view> seen;
        for (std::size_t i = 0; i < table->RecordCount(); ++i) {
            const TJRecord& record = table->GetRecord(i);
            if (!record.HasFlag(kRecordNew | kRecordModified) || record.HasFlag(kRecordDeleted)) {
                continue;
            }
            const std::string_view category =
                static_cast<const TJTelefonbuchData&>(record).Category();
            // A tab is added at the first sight of a category, so tabs follow the order of the
            // table: B, A, none, B gives the tabs B and A after the first one.
            if (!category.empty() && seen.insert(category).second) {
                captions.append(toQString(category));
            }
        }
    }
    // The first tab is remembered as an empty text and not by its caption. After a change of
    // language "Alle" is gone from the captions, and the new first caption is chosen instead.
    const QString chosen = TabControl->TabIndex() > 0 ? TabControl->TabCaption() : QString();
    TabControl->SetTabs(captions, chosen.isEmpty() ? captions.front() : chosen);
}

bool TPhoneBookPanel::Dial() {
    const auto* entry = static_cast<const TJTelefonbuchData*>(List->FirstSelectedRecord());
    if (entry == nullptr || !List->FindTable()) {
        return false;
    }
    // On the line the telephone window shows, as its own dial button dials.
    std::uint32_t line = form_.ActiveLine();
    return form_.Daemon().Engine().DialEntry(*entry, line);
}

bool TPhoneBookPanel::CanCall() const {
    return List->SelectedRecordCount() > 0 &&
           form_.Daemon().Engine().FindFreeLineOfType(kLineCall) != 0;
}

bool TPhoneBookPanel::TypeAhead(const QString& text) {
    if (Search->Edit->hasFocus()) {
        return false;
    }
    // The text counts as used even if no entry matches; the result of the search is not passed on.
    List->LocateText(fromQString(text));
    return true;
}

std::unique_ptr<QDrag> TPhoneBookPanel::MakeDrag() {
    std::vector<TJRecord*> selected;
    List->GetSelectedRecords(selected);
    if (selected.empty()) {
        // Nothing selected means no drag; dragFilter tests for this.
        return nullptr;
    }
    // The list is the drag's source, which lets PhoneBookDragSource find it without a search where
    // the platform passes the source on.
    auto drag = std::make_unique<QDrag>(List);
    auto* data = new QMimeData();
    QByteArray ids;
    for (const TJRecord* record : selected) {
        // Records travel as ids parted by spaces, "12 15" for two entries once the last space is
        // trimmed.
        ids += QByteArray::number(record->Id()) + ' ';
    }
    data->setData(kPhoneBookDragType, ids.trimmed());
    data->setData(kPhoneBookListType, QByteArray::number(QCoreApplication::applicationPid()) + ' ' +
                                          List->objectName().toUtf8());
    drag->setMimeData(data);
    const bool multiple = selected.size() > 1;
    drag->setProperty("multiple", multiple);
    drag->setDragCursor(dragCursor(multiple), Qt::CopyAction);
    return drag;
}

// A move with the left button held starts a drag once it has gone the system's distance.
bool TPhoneBookPanel::dragFilter(QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // A press of another button clears the flag, so it cannot go on with a drag begun by the
        // left one.
        pressed_ = mouse->button() == Qt::LeftButton;
        pressedAt_ = mouse->position().toPoint();
    } else if (event->type() == QEvent::MouseButtonRelease) {
        pressed_ = false;
    } else if (event->type() == QEvent::MouseMove && pressed_) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // The button is tested again because its release may have gone to another widget. The
        // distance is the sum of both axes: with a limit of 10, a move by 4 and 6 pixels starts
        // the drag.
        if ((mouse->buttons() & Qt::LeftButton) != 0 &&
            (mouse->position().toPoint() - pressedAt_).manhattanLength() >=
                QApplication::startDragDistance()) {
            // Cleared before the drag runs, because a modal drag handles events of its own and may
            // swallow the release; a later move must not start a second one.
            pressed_ = false;
            if (std::unique_ptr<QDrag> drag = MakeDrag()) {
                ExecDrag(*drag);
            }
            return true;
        }
    }
    // Presses go on to the list, which can thus select the row before MakeDrag reads the
    // selection.
    return false;
}

void TPhoneBookPanel::LoadSettings(TEZRegistry& store) {
    LoadListSettings(store, names_.settings, *List, "0");
}

void TPhoneBookPanel::SaveSettings(TEZRegistry& store) {
    SaveListSettings(store, names_.settings, *List);
}

}  // namespace korvane
