// Caller lookup for an incoming call: naming the caller from a 100,000-entry phone book and
// describing the number with a 5,000-entry area-code list, as the daemon does for each
// incoming call.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "daemon/lookup/db_file_telephony.h"

namespace korvane {
namespace {

constexpr int kEntries = 100000;
constexpr int kAreas = 5000;

// Area codes 2000..6999 ("02000=Ort 2000"); entry i lives in area 2000 + i % 5000.
std::string areaOf(int entry) {
    return std::to_string(2000 + entry % kAreas);
}
std::string localOf(int entry) {
    return std::to_string(1000000 + entry);
}

class LookupWorld {
  public:
    LookupWorld() {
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
        telephony.SetLocation("49", "30", "00EFG", "0FG", "G");
        telephony.InstallDialableNumberRule();
        telephony.SetAreaCodeFile((folder_ / "vorwahlen.txt").string());
        for (int i = 0; i < kEntries; ++i) {
            auto* entry = static_cast<TJTelefonbuchData*>(telephony.PhoneBook().Append());
            entry->SetName("Eintrag " + std::to_string(i));
            entry->SetNumber("+49 (" + areaOf(i) + ") " + localOf(i));
        }
        // Opens the area list now, so that the table library's state exists before this
        // object is complete and is therefore destroyed after it at exit.
        telephony.DescribeNumber("0" + areaOf(0), 0);
    }
    ~LookupWorld() {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    TDbFileTelephony telephony;

  private:
    std::filesystem::path folder_;
};

LookupWorld& world() {
    static LookupWorld instance;
    return instance;
}

TCapiPartyNumber nationalCaller(int entry) {
    TCapiPartyNumber number;
    number.TypeOfNumber = kNumberNational;
    number.Digits = areaOf(entry) + localOf(entry);
    return number;
}

// Naming the caller (quick pass: phone book, Outlook book, default phone book). The range
// is the entry the caller matches; kEntries means none, so every entry is compared.
void BM_FindNameForNumber(benchmark::State& state) {
    TDbFileTelephony& telephony = world().telephony;
    const auto entry = static_cast<int>(state.range(0));
    TCapiPartyNumber number = nationalCaller(entry < kEntries ? entry : 0);
    if (entry >= kEntries) {
        number.Digits = "9999999999";
    }
    std::string extra, name;
    for (auto _ : state) {
        benchmark::DoNotOptimize(telephony.FindNameForNumber(number, true, true, extra, name));
    }
    state.SetLabel(entry < kEntries ? "hit at entry " + std::to_string(entry) : "no hit");
}
BENCHMARK(BM_FindNameForNumber)->Arg(0)->Arg(kEntries / 2)->Arg(kEntries - 1)->Arg(kEntries);

// Describing the number with its area ("02345-1012345 (Ort 345)").
void BM_DescribeNumber(benchmark::State& state) {
    TDbFileTelephony& telephony = world().telephony;
    const std::string text = "+49 (" + areaOf(kAreas - 1) + ") " + localOf(kAreas - 1);
    for (auto _ : state) {
        benchmark::DoNotOptimize(telephony.DescribeNumber(text, kDescribeDialPrefix));
    }
}
BENCHMARK(BM_DescribeNumber);

// Both, for a caller found at the end of the book: the whole lookup of an incoming call.
void BM_IncomingCallLookup(benchmark::State& state) {
    TDbFileTelephony& telephony = world().telephony;
    const TCapiPartyNumber caller = nationalCaller(kEntries - 1);
    const std::string text = "0" + caller.Digits;
    std::string extra, name;
    for (auto _ : state) {
        benchmark::DoNotOptimize(telephony.FindNameForNumber(caller, true, true, extra, name));
        benchmark::DoNotOptimize(telephony.DescribeNumber(text, kDescribeDialPrefix));
    }
}
BENCHMARK(BM_IncomingCallLookup);

}  // namespace
}  // namespace korvane
