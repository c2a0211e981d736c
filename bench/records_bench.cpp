// The record store on 100,000 phone-book entries and 100,000 journal entries: loading and
// saving (in memory and as a file), sorting by each column, selecting, and FindNumber over
// 100,000 recent numbers.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "foundation/records/number_records.h"
#include "foundation/records/record_catalog.h"

namespace korvane {
namespace {

constexpr std::size_t kRecords = 100000;

// The saved stream of a table of kRecords plausible records, made once per type.
const RecordBytes& savedStream(const std::string& type) {
    static std::map<std::string, RecordBytes> streams;
    auto& bytes = streams[type];
    if (bytes.empty()) {
        const TJTableType* tableType = FindTableType(type);
        auto table = tableType->create();
        SampleRandom random(1);
        AppendSamples(*table, kRecords, random, tableType->fillPlausible);
        bytes = table->SaveToBytes();
    }
    return bytes;
}

std::unique_ptr<TJTable> loadedTable(const std::string& type) {
    auto table = FindTableType(type)->create();
    RecordReader reader(savedStream(type));
    table->LoadFromStream(reader);
    return table;
}

void Load(benchmark::State& state, const std::string& type) {
    const RecordBytes& bytes = savedStream(type);
    for (auto _ : state) {
        auto table = FindTableType(type)->create();
        RecordReader reader(bytes);
        table->LoadFromStream(reader);
        benchmark::DoNotOptimize(table->RecordCount());
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}

void Save(benchmark::State& state, const std::string& type) {
    const auto table = loadedTable(type);
    for (auto _ : state) {
        benchmark::DoNotOptimize(table->SaveToBytes());
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}

std::string tempFile(const std::string& type) {
    return (std::filesystem::temp_directory_path() /
            ("korvane-bench-" + type + "-" + std::to_string(::getpid()) + ".dat"))
        .string();
}

// Through the disk: the atomic save (with its flush) and a whole-file load.
void SaveAndLoadFile(benchmark::State& state, const std::string& type) {
    const auto table = loadedTable(type);
    const std::string file = tempFile(type);
    for (auto _ : state) {
        table->SaveToFile(file);
        auto loaded = FindTableType(type)->create();
        loaded->LoadFromFile(file);
        benchmark::DoNotOptimize(loaded->RecordCount());
    }
    std::filesystem::remove(file);
    state.SetItemsProcessed(state.iterations() * kRecords);
}

void SortByColumn(benchmark::State& state, const std::string& type) {
    const auto table = loadedTable(type);
    const std::string column = std::to_string(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        table->Select(kRecordNew | kRecordModified, kRecordDeleted, false);
        state.ResumeTiming();
        table->Sort(column, 1);
        benchmark::DoNotOptimize(table->ResultSet().data());
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}

void Select(benchmark::State& state, const std::string& type) {
    const auto table = loadedTable(type);
    for (auto _ : state) {
        table->Select(kRecordNew | kRecordModified, kRecordDeleted, false);
        benchmark::DoNotOptimize(table->ResultSet().data());
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}

// FindNumber over 100,000 recent numbers: the last one (a full scan that finds) and one
// that is not there.
void FindNumber(benchmark::State& state) {
    TJNumberTable numbers;
    SampleRandom random(5);
    AppendSamples(numbers, kRecords, random, FindTableType("numbers")->fillPlausible);
    const std::string last = static_cast<TJNumberData&>(numbers.GetRecord(kRecords - 1)).Number();
    const std::string wanted = state.range(0) == 0 ? last : std::string("no such number");
    for (auto _ : state) {
        benchmark::DoNotOptimize(numbers.FindNumber(wanted));
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}

BENCHMARK_CAPTURE(Load, phonebook, std::string("phonebook"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Load, journal, std::string("journal"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Save, phonebook, std::string("phonebook"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Save, journal, std::string("journal"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SaveAndLoadFile, phonebook, std::string("phonebook"))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SaveAndLoadFile, journal, std::string("journal"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SortByColumn, phonebook, std::string("phonebook"))
    ->DenseRange(-1, 3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SortByColumn, journal, std::string("journal"))
    ->DenseRange(-1, 5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Select, phonebook, std::string("phonebook"))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Select, journal, std::string("journal"))->Unit(benchmark::kMicrosecond);
BENCHMARK(FindNumber)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace korvane
