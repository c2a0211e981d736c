// The lists window over a phone book of 100,000 entries and a journal of 100,000 calls, as a
// user meets it: opening it (made, its lists read as at the daemon's start, shown and its
// first page painted), and one typed letter that locates a phone-book entry as a fresh search
// (the window previews the key, the list finds and shows the entry). Qt runs on its offscreen
// platform; the settings and data folders are a temporary folder.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <filesystem>
#include <memory>

#include "app/lists/frm_lists.h"
#include "app/lists/phone_book_page.h"
#include "controls/message_bridge.h"
#include "daemon/kv20_daemon.h"
#include "daemon/lookup/db_file_telephony.h"
#include "foundation/records/call_log_records.h"
#include "foundation/records/sample_records.h"
#include "foundation/text.h"

namespace korvane {
namespace {

// The daemon with a filled phone book and journal, in folders of its own.
struct FilledTelephone {
    explicit FilledTelephone(std::int64_t entries) {
        folder = std::filesystem::temp_directory_path() /
                 ("korvane-bench-lists-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder / "run");
        std::filesystem::permissions(folder / "run", std::filesystem::perms::owner_all);
        ::setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (folder / "run").c_str(), 1);
        daemon = std::make_unique<TISDNDmnKV20>(
            nullptr, TISDNDaemon::Environment{&loop, &steadyClock(), nullptr});
        SampleRandom random(1);
        TJTelefonbuchTable& book = daemon->Telephony().PhoneBook();
        TJISDNCallLogTable& journal = daemon->CallLog();
        TJUpdateBracket bookBracket(book);
        TJUpdateBracket journalBracket(journal);
        for (std::int64_t i = 0; i < entries; ++i) {
            samples::PlausiblePhoneBookRecord(*book.Append(), random);
            samples::PlausibleJournalRecord(*journal.Append(), random);
        }
    }
    ~FilledTelephone() {
        daemon.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    std::filesystem::path folder;
    platform::MessageLoop loop;
    QtMessageBridge bridge{loop};
    TLocalize localize;
    std::unique_ptr<TISDNDmnKV20> daemon;
};

void ListsWindowOpen(benchmark::State& state) {
    FilledTelephone telephone(state.range(0));
    QImage screen(QSize(761, 560), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        auto lists =
            std::make_unique<TfrmLists>(telephone.loop, *telephone.daemon, telephone.localize);
        // The daemon's state reaches the window as a posted message: the lists are read.
        telephone.loop.processMessages();
        lists->ShowPage(ListsPage::Adr);
        lists->render(&screen);
        state.PauseTiming();
        lists.reset();  // its settings are written as it goes
        state.ResumeTiming();
    }
}

void ListsTypeAhead(benchmark::State& state) {
    FilledTelephone telephone(state.range(0));
    TfrmLists lists(telephone.loop, *telephone.daemon, telephone.localize);
    telephone.loop.processMessages();
    lists.ShowPage(ListsPage::Adr);
    TJDbDFSListView* list = static_cast<TPhoneBookPage&>(lists.Page(ListsPage::Adr)).List();
    // The window is the active one and the list has the focus, as when the user types.
    lists.activateWindow();
    for (int i = 0; i < 100 && QApplication::activeWindow() != &lists; ++i) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    list->setFocus();
    QApplication::processEvents();
    if (QApplication::focusWidget() != list) {
        state.SkipWithError("the list did not get the focus");
        return;
    }
    // Each step is the first letter of another name, as a user who looks up one person after
    // another types: a fresh search of its own (the window locates by the letter typed, it
    // never extends an earlier search), always a letter some entry begins with.
    std::string letters;
    for (const TJRecord* record : list->ResultSet()) {
        const std::string_view name = static_cast<const TJTelefonbuchData*>(record)->Name();
        const char first = name.empty() ? '\0' : cp1252ToLower(name.front());
        if (first >= 'a' && first <= 'z' && letters.find(first) == std::string::npos) {
            letters += first;
        }
    }
    if (letters.size() < 2) {
        state.SkipWithError("the phone book holds too few first letters");
        return;
    }
    std::size_t step = 0;
    int found = 0;
    for (auto _ : state) {
        const QString letter(QChar(letters[step++ % letters.size()]));
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, letter);
        QApplication::sendEvent(list, &press);
        QApplication::processEvents();  // the list shows the entry found
        const auto* entry = static_cast<const TJTelefonbuchData*>(list->FirstSelectedRecord());
        found += entry != nullptr && !entry->Name().empty() &&
                         cp1252ToLower(entry->Name().front()) == letter.at(0).toLatin1()
                     ? 1
                     : 0;
    }
    // The share of the steps that located an entry of their letter (1 when every step did).
    state.counters["located"] =
        static_cast<double>(found) / static_cast<double>(state.iterations());
}

BENCHMARK(ListsWindowOpen)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(ListsTypeAhead)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvane
