// The virtual data-bound list view over a phone book of 100,000 entries, step by step as a
// user meets them: building the result set, sorting by name, filtering by a typed text and
// painting one screen of rows. Qt runs on its offscreen platform.

#include <benchmark/benchmark.h>

#include <QImage>
#include <memory>

#include "controls/listviews/jdb_dfs_list_view.h"
#include "controls/qt_text.h"
#include "foundation/records/jdatabase.h"
#include "foundation/records/phone_book_records.h"
#include "foundation/records/sample_records.h"

namespace korvane {
namespace {

constexpr const char* kBook = "BenchPhoneBook";

// A registered phone book of plausible entries and a view over it, as the lists window has.
struct PhoneBookList {
    explicit PhoneBookList(std::int64_t entries) {
        book.SetTableName(kBook);
        SampleRandom random(1);
        for (std::int64_t i = 0; i < entries; ++i) {
            samples::PlausiblePhoneBookRecord(*book.Append(), random);
        }
        JDatabase().RegisterTable(&book);
        view = std::make_unique<TJDbDFSListView>();
        view->AddColumn("Name", 260);
        view->AddColumn("Nummer", 180);
        view->AddColumn("Kategorie", 140);
        view->OnVMJDbGetItemText = [](TJDbDFSListView&, int, int subItem, TJRecord& record,
                                      QString& text) {
            const auto& entry = static_cast<const TJTelefonbuchData&>(record);
            text = toQString(subItem == 0   ? entry.Name()
                             : subItem == 1 ? entry.Number()
                                            : entry.Category());
        };
        view->SetJTableName(kBook);
        view->resize(800, 600);
    }
    ~PhoneBookList() {
        view.reset();
        JDatabase().UnregisterTable(&book);
    }

    TJTelefonbuchTable book;
    std::unique_ptr<TJDbDFSListView> view;
};

void ListViewBuildResultSet(benchmark::State& state) {
    PhoneBookList list(state.range(0));
    for (auto _ : state) {
        list.view->Reload();
    }
    state.counters["rows"] = list.view->ItemCount();
}

void ListViewSortByName(benchmark::State& state) {
    PhoneBookList list(state.range(0));
    TJSortOrder direction = kSortAscending;
    for (auto _ : state) {
        // Each step reverses the last one, as a second header click does.
        list.view->SortByColumns("0", direction);
        direction = direction == kSortAscending ? kSortDescending : kSortAscending;
    }
}

void ListViewFilterTyped(benchmark::State& state) {
    PhoneBookList list(state.range(0));
    list.view->SortByColumns("0", kSortAscending);
    // The lists window reloads as each character is typed.
    const char* const typed[] = {"m", "me", "mey"};
    std::size_t step = 0;
    for (auto _ : state) {
        list.view->SetFilterText(typed[step++ % 3]);
        list.view->Reload();
    }
    state.counters["rows"] = list.view->ItemCount();
}

void ListViewPaintScreen(benchmark::State& state) {
    PhoneBookList list(state.range(0));
    list.view->SortByColumns("0", kSortAscending);
    list.view->show();
    QImage screen(list.view->size(), QImage::Format_ARGB32_Premultiplied);
    int row = 0;
    for (auto _ : state) {
        // A different screen each time, as while scrolling.
        list.view->SetFocusedItem(row);
        list.view->scrollTo(list.view->Model().index(row, 0));
        row = (row + 997) % list.view->ItemCount();
        list.view->render(&screen);
    }
}

BENCHMARK(ListViewBuildResultSet)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(ListViewSortByName)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(ListViewFilterTyped)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(ListViewPaintScreen)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvane
