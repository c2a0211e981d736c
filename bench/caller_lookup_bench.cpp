// Caller lookup for an incoming call: naming the caller from a phone book of 10,000,
// 100,000 and 1,000,000 entries (callers drawn at random from the book, or numbers it does
// not hold, a fixed-seed sequence so that every run asks the same) as the daemon has it, loaded
// from its file at start; the load itself, and the index of dialable forms the load builds, timed
// apart; describing the number with a 5,000-entry area-code list, and the whole path of an incoming
// call as the daemon takes it: lookup, accept and reject rules, call-deflection rule, voice-box
// profile, the journal entry appended and the journal saved; and the book's load plus save in a
// fresh process with its peak memory, as the telephone starts.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/cold_load_save.h"
#include "daemon/lookup/db_file_telephony.h"
#include "foundation/records/call_log_records.h"
#include "foundation/records/record_catalog.h"

namespace korvane {
namespace {

constexpr int kAreas = 5000;
constexpr std::size_t kJournalEntries = 10000;
// Random callers asked in turn: more than the caches of a core hold the entries of.
constexpr std::size_t kRandomCallers = 1 << 16;

// Area codes 2000..6999 ("02000=Ort 2000"); entry i lives in area 2000 + i % 5000.
std::string areaOf(std::int64_t entry) {
    return std::to_string(2000 + entry % kAreas);
}
std::string localOf(std::int64_t entry) {
    return std::to_string(1000000 + entry);
}

// The location and dialling rules of the telephone the worlds share: every entry's number
// has its dialable forms, made from the number and indexed.
void InstallRules(TDbFileTelephony& telephony) {
    telephony.SetLocation("49", "30", "00EFG", "0FG", "G");
    telephony.InstallDialableNumberRule();
}

class LookupWorld {
  public:
    explicit LookupWorld(std::int64_t entries) : entries_(entries) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "korvane-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        folder_ = pattern;
        {
            std::ofstream areas(folder_ / "vorwahlen.txt", std::ios::binary);
            for (int i = 0; i < kAreas; ++i) {
                areas << '0' << areaOf(i) << "=Ort " << i << '\n';
            }
        }
        InstallRules(telephony);
        telephony.SetAreaCodeFile((folder_ / "vorwahlen.txt").string());
        bookFile = (folder_ / "telefonbuch.dat").string();
        {
            TJTelefonbuchTable book;
            for (std::int64_t i = 0; i < entries; ++i) {
                auto* entry = static_cast<TJTelefonbuchData*>(book.Append());
                entry->SetName("Eintrag " + std::to_string(i));
                entry->SetNumber("+49 (" + areaOf(i) + ") " + localOf(i));
            }
            book.SaveToFile(bookFile);
        }
        telephony.PhoneBook().LoadFromFile(bookFile);
        SampleRandom random(7);
        AppendSamples(telephony.RejectList(), 100, random, FindTableType("numbers")->fillPlausible);
        AppendSamples(deflections, 10, random, FindTableType("deflection")->fillPlausible);
        AppendSamples(voiceBox, 5, random, FindTableType("voicebox")->fillPlausible);
        AppendSamples(journal, kJournalEntries, random, FindTableType("journal")->fillPlausible);
        journalFile = (folder_ / "journal.dat").string();
        telephony.DescribeNumber("0" + areaOf(0), 0);  // opens the area list
    }
    ~LookupWorld() {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    // A national caller found at the book's last entry, or one it does not hold.
    TCapiPartyNumber Caller(bool found) const {
        TCapiPartyNumber number;
        number.TypeOfNumber = kNumberNational;
        number.Digits = found ? areaOf(entries_ - 1) + localOf(entries_ - 1) : "9999999999";
        return number;
    }

    // Callers in a fixed-seed random order: entries of the book, or numbers in the book's
    // areas that it does not hold. Each lookup then meets the caches as a real caller does,
    // not the entry the previous iteration left in them.
    std::vector<TCapiPartyNumber> RandomCallers(bool found) const {
        std::mt19937_64 random(found ? 11 : 13);
        std::uniform_int_distribution<std::int64_t> entry(0, entries_ - 1);
        std::vector<TCapiPartyNumber> callers(kRandomCallers);
        for (TCapiPartyNumber& number : callers) {
            const std::int64_t i = entry(random);
            number.TypeOfNumber = kNumberNational;
            // A local number past the book's last one, in the area of a real entry.
            number.Digits = areaOf(i) + (found ? localOf(i) : localOf(entries_ + i));
        }
        return callers;
    }

    TDbFileTelephony telephony;
    TJCallDeflectionTable deflections;
    TJVoiceBoxTable voiceBox;
    TJISDNCallLogTable journal;
    std::string journalFile;
    std::string bookFile;

  private:
    std::int64_t entries_;
    std::filesystem::path folder_;
};

// The worlds by phone-book size; main lets them go while the record store and the table
// library they use still exist.
std::map<std::int64_t, std::unique_ptr<LookupWorld>>& worlds() {
    static std::map<std::int64_t, std::unique_ptr<LookupWorld>> byEntries;
    return byEntries;
}

LookupWorld& world(std::int64_t entries) {
    auto& slot = worlds()[entries];
    if (!slot) {
        slot = std::make_unique<LookupWorld>(entries);
    }
    return *slot;
}

// Naming the caller (quick pass: phone book, Outlook book, default phone book), a different
// random caller each iteration.
void CallerLookup(benchmark::State& state, bool found) {
    const LookupWorld& w = world(state.range(0));
    const std::vector<TCapiPartyNumber> callers = w.RandomCallers(found);
    std::string extra, name;
    std::size_t next = 0;
    std::int64_t named = 0;
    for (auto _ : state) {
        named += w.telephony.FindNameForNumber(callers[next], true, true, extra, name) ? 1 : 0;
        next = (next + 1) % callers.size();
    }
    // Every random caller of the book is named, none of the others.
    if (named != (found ? state.iterations() : 0)) {
        state.SkipWithError("a random caller was named wrongly");
    }
}
BENCHMARK_CAPTURE(CallerLookup, hit, true)->Arg(10000)->Arg(100000)->Arg(1000000);
BENCHMARK_CAPTURE(CallerLookup, miss, false)->Arg(10000)->Arg(100000)->Arg(1000000);

// Loading the phone book from its file into the daemon's book, which indexes the entries'
// dialable forms as it loads (the emptying between loads is not timed).
void PhoneBookLoad(benchmark::State& state) {
    LookupWorld& w = world(state.range(0));
    TJTelefonbuchTable& book = w.telephony.PhoneBook();
    for (auto _ : state) {
        state.PauseTiming();
        book.Clear();
        state.ResumeTiming();
        book.LoadFromFile(w.bookFile);
    }
    state.counters["index_bytes"] = static_cast<double>(book.DialableIndexBytes());
    state.counters["index_bytes_per_entry"] =
        static_cast<double>(book.DialableIndexBytes()) / static_cast<double>(state.range(0));
}
BENCHMARK(PhoneBookLoad)->Arg(100000)->Arg(1000000)->Iterations(3)->Unit(benchmark::kMillisecond);

// Books in which half the entries share a form: every other entry without a number (kept
// for its name), or with one of ten companies' switchboard numbers. Their load indexes them
// as quickly as a book of numbers all different, however many share one.
void PhoneBookLoadSharedForms(benchmark::State& state, bool withoutNumber) {
    TDbFileTelephony telephony;
    InstallRules(telephony);
    TJTelefonbuchTable book;
    for (std::int64_t i = 0; i < state.range(0); ++i) {
        auto* entry = static_cast<TJTelefonbuchData*>(book.Append());
        entry->SetName("Eintrag " + std::to_string(i));
        if (i % 2 == 1) {
            entry->SetNumber("+49 (" + areaOf(i) + ") " + localOf(i));
        } else if (!withoutNumber) {
            entry->SetNumber("+49 (89) 55500" + std::to_string(i % 10));
        }
    }
    const RecordBytes saved = book.SaveToBytes();
    for (auto _ : state) {
        state.PauseTiming();
        book.Clear();
        state.ResumeTiming();
        RecordReader reader(saved);
        book.LoadFromStream(reader);
    }
}
BENCHMARK_CAPTURE(PhoneBookLoadSharedForms, without_number, true)
    ->Arg(100000)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PhoneBookLoadSharedForms, company_numbers, false)
    ->Arg(100000)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// The first caller after the book was loaded, as the first call after start meets it.
void FirstLookupAfterLoad(benchmark::State& state) {
    LookupWorld& w = world(state.range(0));
    const TCapiPartyNumber number = w.Caller(true);
    std::string extra, name;
    for (auto _ : state) {
        state.PauseTiming();
        w.telephony.PhoneBook().Clear();
        w.telephony.PhoneBook().LoadFromFile(w.bookFile);
        state.ResumeTiming();
        benchmark::DoNotOptimize(w.telephony.FindNameForNumber(number, true, true, extra, name));
    }
}
BENCHMARK(FirstLookupAfterLoad)->Arg(1000000)->Iterations(3)->Unit(benchmark::kMicrosecond);

// The index of dialable forms alone, built afresh over the loaded book.
void DialableIndexBuild(benchmark::State& state) {
    LookupWorld& w = world(state.range(0));
    for (auto _ : state) {
        w.telephony.PhoneBook().RebuildDialableIndex();
    }
}
BENCHMARK(DialableIndexBuild)
    ->Arg(100000)
    ->Arg(1000000)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// Describing the number with its area ("02345-1012345 (Ort 345)").
void DescribeNumber(benchmark::State& state) {
    const LookupWorld& w = world(100000);
    const std::string text = "+49 (" + areaOf(kAreas - 1) + ") " + localOf(kAreas - 1);
    for (auto _ : state) {
        benchmark::DoNotOptimize(w.telephony.DescribeNumber(text, kDescribeDialPrefix));
    }
}
BENCHMARK(DescribeNumber);

// Both, for a caller found at the end of the book.
void IncomingCallLookup(benchmark::State& state) {
    const LookupWorld& w = world(state.range(0));
    const TCapiPartyNumber caller = w.Caller(true);
    const std::string text = "0" + caller.Digits;
    std::string extra, name;
    for (auto _ : state) {
        benchmark::DoNotOptimize(w.telephony.FindNameForNumber(caller, true, true, extra, name));
        benchmark::DoNotOptimize(w.telephony.DescribeNumber(text, kDescribeDialPrefix));
    }
}
BENCHMARK(IncomingCallLookup)->Arg(100000);

// The whole incoming call: lookup and description, the accept and reject rules, the
// call-deflection rule and voice-box profile, and the journal entry appended and saved
// (a 10,000-entry journal). The entry is taken out again outside the timing.
void IncomingCallPath(benchmark::State& state) {
    LookupWorld& w = world(state.range(0));
    const TCapiPartyNumber caller = w.Caller(true);
    TCapiPartyNumber called;
    called.TypeOfNumber = kNumberSubscriber;
    called.Digits = "5551";
    const std::string text = "0" + caller.Digits;
    std::string extra, name;
    for (auto _ : state) {
        w.telephony.FindNameForNumber(caller, true, true, extra, name);
        benchmark::DoNotOptimize(w.telephony.DescribeNumber(text, kDescribeDialPrefix));
        benchmark::DoNotOptimize(w.telephony.AcceptsCall(called, caller));
        benchmark::DoNotOptimize(w.telephony.FindDeflectionRule(w.deflections, called, 1, caller));
        benchmark::DoNotOptimize(w.telephony.FindVoiceBoxProfile(w.voiceBox, called, 1, caller));
        const std::int32_t id = w.journal.AddCall(called, caller, NowDateTime(), {}, 0x3490, name,
                                                  "", 0, 0, 0, 0.0, "", false);
        w.journal.SaveToFile(w.journalFile);
        state.PauseTiming();
        w.journal.DeleteRecord(w.journal.FindById(id));
        w.journal.Pack();
        state.ResumeTiming();
    }
}
BENCHMARK(IncomingCallPath)->Arg(100000)->Unit(benchmark::kMicrosecond);

// The phone book's load plus save in a fresh process as the telephone starts: with its rules,
// so that every entry's dialable forms are made and indexed (bench/cold_load_save.h).
void ColdPhoneBookLoadSave(benchmark::State& state) {
    const LookupWorld& w = world(state.range(0));
    MeasureColdLoadSave(state, "phonebook", w.bookFile, std::filesystem::file_size(w.bookFile));
}
BENCHMARK(ColdPhoneBookLoadSave)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

// The child of ColdPhoneBookLoadSave: the telephone's rules, then the load and save.
int coldPhoneBookChild(const std::string& type, const std::string& file) {
    TDbFileTelephony telephony;
    InstallRules(telephony);
    return ColdLoadSaveChild(type, file);
}

}  // namespace
}  // namespace korvane

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], korvane::kColdCopyOption) == 0) {
        return korvane::ColdCopyChild(argv[3]);
    }
    if (argc == 4 && std::strcmp(argv[1], korvane::kColdOption) == 0) {
        return korvane::coldPhoneBookChild(argv[2], argv[3]);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    korvane::worlds().clear();
    benchmark::Shutdown();
    return 0;
}
