// The record store at 10,000, 100,000 and 1,000,000 records of the phone book and the
// journal: loading and saving (in memory and as a file, warm and in a fresh process with its
// peak memory), sorting, selecting, packing, clearing, appending, lookups by record id, the
// list views' type-ahead steps, FindNumber over recent numbers, and the delimited-text table
// under updates and removes.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "bench/cold_load_save.h"
#include "foundation/records/number_records.h"
#include "foundation/records/phone_book_records.h"
#include "foundation/records/record_catalog.h"
#include "foundation/records/record_filter.h"
#include "platform/dbfile/delimited_table.h"

namespace korvane {
namespace {

constexpr std::int64_t kSizes[] = {10000, 100000, 1000000};

// The saved stream of a table of plausible records, made once per type and size.
const RecordBytes& savedStream(const std::string& type, std::int64_t count) {
    static std::map<std::pair<std::string, std::int64_t>, RecordBytes> streams;
    auto& bytes = streams[{type, count}];
    if (bytes.empty()) {
        const TJTableType* tableType = FindTableType(type);
        auto table = tableType->create();
        SampleRandom random(1);
        AppendSamples(*table, static_cast<std::size_t>(count), random, tableType->fillPlausible);
        bytes = table->SaveToBytes();
    }
    return bytes;
}

std::unique_ptr<TJTable> loadedTable(const std::string& type, std::int64_t count) {
    auto table = FindTableType(type)->create();
    RecordReader reader(savedStream(type, count));
    table->LoadFromStream(reader);
    return table;
}

void countItems(benchmark::State& state, std::int64_t perIteration) {
    state.SetItemsProcessed(state.iterations() * perIteration);
}

void Load(benchmark::State& state, const std::string& type) {
    const RecordBytes& bytes = savedStream(type, state.range(0));
    for (auto _ : state) {
        auto table = FindTableType(type)->create();
        RecordReader reader(bytes);
        table->LoadFromStream(reader);
        benchmark::DoNotOptimize(table->RecordCount());
    }
    countItems(state, state.range(0));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}

// The stream goes into one writer, its room made before the timing. A new buffer for each
// save would come from fresh pages at a million records (too large for the allocator to
// keep) but from kept memory at a hundred thousand, and on some virtual machines a fresh
// page costs microseconds: the growth per record would measure that (5.5x on one such
// machine), not the save. What fresh memory costs a save is ColdLoadSave's to show.
void Save(benchmark::State& state, const std::string& type) {
    const auto table = loadedTable(type, state.range(0));
    RecordWriter writer;
    table->SaveToStream(writer);  // the writer's room, made once
    for (auto _ : state) {
        writer.Clear();
        table->SaveToStream(writer);
        benchmark::DoNotOptimize(writer.Bytes().data());
    }
    countItems(state, state.range(0));
}

std::string tempFile(const std::string& name) {
    return (std::filesystem::temp_directory_path() /
            ("korvane-bench-" + name + "-" + std::to_string(::getpid()) + ".dat"))
        .string();
}

// Through the disk: the atomic save (with its flush) and a whole-file load.
void SaveAndLoadFile(benchmark::State& state, const std::string& type) {
    const auto table = loadedTable(type, state.range(0));
    const std::string file = tempFile(type);
    for (auto _ : state) {
        table->SaveToFile(file);
        auto loaded = FindTableType(type)->create();
        loaded->LoadFromFile(file);
        benchmark::DoNotOptimize(loaded->RecordCount());
    }
    std::filesystem::remove(file);
    countItems(state, state.range(0));
}

// Cold load and save: each iteration is a fresh process (bench/cold_load_save.h).
void measureCold(benchmark::State& state, const std::string& type, ColdWork work) {
    const RecordBytes& bytes = savedStream(type, state.range(0));
    const std::string file = tempFile("cold-" + type);
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    MeasureColdLoadSave(state, type, file, bytes.size(), work);
    std::filesystem::remove(file);
}

void ColdLoadSave(benchmark::State& state, const std::string& type) {
    measureCold(state, type, ColdWork::LoadAndSave);
}

// The load alone in a fresh process: its memory is fresh at every size, where Load's
// iterations at 100,000 records reuse the memory the allocator kept from the one before and
// those at 1,000,000 (too large to keep) take fresh pages; the growth per record is judged
// here.
void ColdLoad(benchmark::State& state, const std::string& type) {
    measureCold(state, type, ColdWork::LoadOnly);
}

void SortByColumn(benchmark::State& state, const std::string& type) {
    const auto table = loadedTable(type, state.range(1));
    const std::string column = std::to_string(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        table->Select(kRecordNew | kRecordModified, kRecordDeleted, false);
        state.ResumeTiming();
        table->Sort(column, 1);
        benchmark::DoNotOptimize(table->ResultSet().data());
    }
    countItems(state, state.range(1));
}

void Select(benchmark::State& state, const std::string& type) {
    const auto table = loadedTable(type, state.range(0));
    for (auto _ : state) {
        table->Select(kRecordNew | kRecordModified, kRecordDeleted, false);
        benchmark::DoNotOptimize(table->ResultSet().data());
    }
    countItems(state, state.range(0));
}

// Every tenth record deleted, then packed.
void Pack(benchmark::State& state, const std::string& type) {
    for (auto _ : state) {
        state.PauseTiming();
        auto table = loadedTable(type, state.range(0));
        table->Select(kRecordNew | kRecordModified, kRecordDeleted, false);
        {
            TJUpdateBracket bracket(*table);
            for (std::size_t i = 0; i < table->RecordCount(); i += 10) {
                table->DeleteRecord(&table->GetRecord(i));
            }
        }
        state.ResumeTiming();
        table->Pack();
        state.PauseTiming();
        table.reset();
        state.ResumeTiming();
    }
    countItems(state, state.range(0));
}

void Clear(benchmark::State& state, const std::string& type) {
    for (auto _ : state) {
        state.PauseTiming();
        auto table = loadedTable(type, state.range(0));
        state.ResumeTiming();
        table->Clear();
        state.PauseTiming();
        table.reset();
        state.ResumeTiming();
    }
    countItems(state, state.range(0));
}

// Appending plausible records one by one, as an import does.
void AppendEntries(benchmark::State& state, const std::string& type) {
    const TJTableType* tableType = FindTableType(type);
    for (auto _ : state) {
        auto table = tableType->create();
        SampleRandom random(3);
        AppendSamples(*table, static_cast<std::size_t>(state.range(0)), random,
                      tableType->fillPlausible);
        benchmark::DoNotOptimize(table->RecordCount());
        state.PauseTiming();
        table.reset();
        state.ResumeTiming();
    }
    countItems(state, state.range(0));
}

// Lookups by record id in a pseudo-random order over the whole table.
std::int32_t scatteredId(std::uint64_t step, std::size_t count) {
    return static_cast<std::int32_t>((step * 2654435761u) % count) + 1;
}

void FindById(benchmark::State& state) {
    const auto table = loadedTable("numbers", state.range(0));
    const auto count = static_cast<std::size_t>(state.range(0));
    std::uint64_t step = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(table->FindById(scatteredId(++step, count)));
    }
}

void Locate(benchmark::State& state) {
    const auto table = loadedTable("numbers", state.range(0));
    const auto count = static_cast<std::size_t>(state.range(0));
    std::uint64_t step = 0;
    for (auto _ : state) {
        const TJRecord& rec =
            table->GetRecord(static_cast<std::size_t>(scatteredId(++step, count) - 1));
        benchmark::DoNotOptimize(table->Locate(rec));
    }
}

// A list view mapping every row of its result set back to its record.
void LocateEveryRow(benchmark::State& state) {
    const auto table = loadedTable("phonebook", state.range(0));
    table->Select(kRecordNew | kRecordModified, kRecordDeleted, false);
    table->Sort("0", 1);
    for (auto _ : state) {
        for (const TJRecord* rec : table->ResultSet()) {
            benchmark::DoNotOptimize(table->Locate(*rec));
        }
    }
    countItems(state, state.range(0));
}

// The list views' steps while the user types into the phone book's search box: the text
// filter over the sorted result set (a record stays when MatchText accepts the text), and
// the type-ahead location (the first record whose MatchPrefix accepts the text). Both walk
// every record when nothing matches.
void TypeAheadFilter(benchmark::State& state) {
    const auto table = loadedTable("phonebook", state.range(0));
    table->Select(kRecordNew | kRecordModified, kRecordDeleted, false);
    table->Sort("0", 1);
    std::size_t kept = 0;
    for (auto _ : state) {
        const auto shown = TextFiltered(table->ResultSet(), "mey");
        kept = shown.size();
        benchmark::DoNotOptimize(shown.data());
    }
    state.counters["kept"] = static_cast<double>(kept);
    countItems(state, state.range(0));
}

void TypeAheadLocate(benchmark::State& state) {
    const auto table = loadedTable("phonebook", state.range(0));
    table->Select(kRecordNew | kRecordModified, kRecordDeleted, false);
    table->Sort("0", 1);
    for (auto _ : state) {
        benchmark::DoNotOptimize(FirstPrefixMatch(table->ResultSet(), "Zz"));
    }
    countItems(state, state.range(0));
}

// FindNumber over 100,000 recent numbers: the last one (a full scan that finds) and one
// that is not there.
void FindNumber(benchmark::State& state) {
    constexpr std::size_t kRecords = 100000;
    TJNumberTable numbers;
    SampleRandom random(5);
    AppendSamples(numbers, kRecords, random, FindTableType("numbers")->fillPlausible);
    const std::string last = static_cast<TJNumberData&>(numbers.GetRecord(kRecords - 1)).Number();
    const std::string wanted = state.range(0) == 0 ? last : std::string("no such number");
    for (auto _ : state) {
        benchmark::DoNotOptimize(numbers.FindNumber(wanted));
    }
    countItems(state, kRecords);
}

// The delimited-text table: updating a row in the middle, and removing one (put back
// outside the timing).
platform::DelimitedTable delimitedTable(std::int64_t rows) {
    std::string text;
    for (std::int64_t i = 0; i < rows; ++i) {
        text += "0" + std::to_string(2000 + i) + "=Ort " + std::to_string(i) + "\n";
    }
    platform::DelimitedTable table('=', 2);
    table.load(text);
    return table;
}

void DelimitedUpdate(benchmark::State& state) {
    auto table = delimitedTable(state.range(0));
    const auto middle = static_cast<std::int32_t>(state.range(0) / 2);
    for (auto _ : state) {
        benchmark::DoNotOptimize(table.update(middle, "0999=Neuer Ort"));
    }
}

void DelimitedRemove(benchmark::State& state) {
    auto table = delimitedTable(state.range(0));
    const auto middle = static_cast<std::int32_t>(state.range(0) / 2);
    for (auto _ : state) {
        benchmark::DoNotOptimize(table.remove(middle));
        state.PauseTiming();
        table.insert("0999=Neuer Ort");
        state.ResumeTiming();
    }
}

void sizes(benchmark::internal::Benchmark* b) {
    for (const std::int64_t size : kSizes) {
        b->Arg(size);
    }
    b->Unit(benchmark::kMillisecond);
}

// For benchmarks that make a table outside the timing for every iteration: a few rounds.
void fewRounds(benchmark::internal::Benchmark* b) {
    for (const std::int64_t size : kSizes) {
        b->Arg(size);
    }
    b->Unit(benchmark::kMillisecond)->Iterations(5);
}

// For benchmarks whose iterations are fresh processes, timed by the processes themselves.
void freshProcesses(benchmark::internal::Benchmark* b) {
    sizes(b);
    b->UseManualTime()->Iterations(5);
}

void sortSizes(benchmark::internal::Benchmark* b, int lastColumn) {
    for (int column = -1; column <= lastColumn; ++column) {
        b->Args({column, 100000});
    }
    for (const std::int64_t size : {std::int64_t{10000}, std::int64_t{1000000}}) {
        b->Args({0, size});
    }
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK_CAPTURE(Load, phonebook, std::string("phonebook"))->Apply(sizes);
BENCHMARK_CAPTURE(Load, journal, std::string("journal"))->Apply(sizes);
BENCHMARK_CAPTURE(Save, phonebook, std::string("phonebook"))->Apply(sizes);
BENCHMARK_CAPTURE(Save, journal, std::string("journal"))->Apply(sizes);
BENCHMARK_CAPTURE(SaveAndLoadFile, phonebook, std::string("phonebook"))->Apply(sizes);
BENCHMARK_CAPTURE(SaveAndLoadFile, journal, std::string("journal"))->Apply(sizes);
BENCHMARK_CAPTURE(ColdLoadSave, phonebook, std::string("phonebook"))->Apply(freshProcesses);
BENCHMARK_CAPTURE(ColdLoadSave, journal, std::string("journal"))->Apply(freshProcesses);
BENCHMARK_CAPTURE(ColdLoad, phonebook, std::string("phonebook"))->Apply(freshProcesses);
BENCHMARK_CAPTURE(ColdLoad, journal, std::string("journal"))->Apply(freshProcesses);
BENCHMARK_CAPTURE(SortByColumn, phonebook, std::string("phonebook"))->Apply([](auto* b) {
    sortSizes(b, 3);
});
BENCHMARK_CAPTURE(SortByColumn, journal, std::string("journal"))->Apply([](auto* b) {
    sortSizes(b, 5);
});
BENCHMARK_CAPTURE(Select, phonebook, std::string("phonebook"))->Apply(sizes);
BENCHMARK_CAPTURE(Select, journal, std::string("journal"))->Apply(sizes);
BENCHMARK_CAPTURE(Pack, phonebook, std::string("phonebook"))->Apply(fewRounds);
BENCHMARK_CAPTURE(Pack, journal, std::string("journal"))->Apply(fewRounds);
BENCHMARK_CAPTURE(Clear, phonebook, std::string("phonebook"))->Apply(fewRounds);
BENCHMARK_CAPTURE(Clear, journal, std::string("journal"))->Apply(fewRounds);
BENCHMARK_CAPTURE(AppendEntries, phonebook, std::string("phonebook"))->Apply(fewRounds);
BENCHMARK_CAPTURE(AppendEntries, journal, std::string("journal"))->Apply(fewRounds);
BENCHMARK(FindById)->Arg(10000)->Arg(100000)->Arg(1000000);
BENCHMARK(Locate)->Arg(10000)->Arg(100000)->Arg(1000000);
BENCHMARK(LocateEveryRow)->Arg(10000)->Arg(30000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(TypeAheadFilter)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(TypeAheadLocate)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(FindNumber)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(DelimitedUpdate)->Arg(10000)->Arg(100000)->Arg(1000000);
BENCHMARK(DelimitedRemove)->Arg(10000)->Arg(100000)->Arg(1000000);

}  // namespace
}  // namespace korvane

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], korvane::kColdCopyOption) == 0) {
        return korvane::ColdCopyChild(argv[3]);
    }
    if (argc == 4 && std::strcmp(argv[1], korvane::kColdOption) == 0) {
        return korvane::ColdLoadSaveChild(argv[2], argv[3]);
    }
    if (argc == 4 && std::strcmp(argv[1], korvane::kColdLoadOption) == 0) {
        return korvane::ColdLoadSaveChild(argv[2], argv[3], korvane::ColdWork::LoadOnly);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
