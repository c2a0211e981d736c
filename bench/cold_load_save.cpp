#include "bench/cold_load_save.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "foundation/records/record_catalog.h"

extern char** environ;

namespace korvane {
namespace {

std::int64_t statusBytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::size_t length = std::strlen(field);
    while (std::getline(status, line)) {
        if (line.compare(0, length, field) == 0 && line.size() > length && line[length] == ':') {
            return std::stoll(line.substr(length + 1)) * 1024;  // "VmHWM:   1234 kB"
        }
    }
    return 0;
}

// The processor time (user and system) the process has used.
double processSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// A small table of the type loaded from a file and saved again first, so that the code of
// loading and saving is paged in before the baseline: the peak then counts the table's data,
// not the program's code.
constexpr std::size_t kWarmUpRecords = 100;

void warmUp(const std::string& type, const std::string& file) {
    const TJTableType* tableType = FindTableType(type);
    const std::string warmFile = file + ".warm";
    {
        auto table = tableType->create();
        SampleRandom random(7);
        AppendSamples(*table, kWarmUpRecords, random, tableType->fillPlausible);
        table->SaveToFile(warmFile);
        auto loaded = tableType->create();
        loaded->LoadFromFile(warmFile);
    }
    std::filesystem::remove(warmFile);
}

struct ColdRun {
    double seconds = 0;
    std::int64_t peak = 0;
    std::int64_t baseline = 0;
    double cpuSeconds = 0;
};

bool runColdChild(const std::string& type, const std::string& file, ColdWork work, ColdRun& run) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) {
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string option = work == ColdWork::LoadOnly ? kColdLoadOption : kColdOption;
    std::string typeArg = type;
    std::string fileArg = file;
    char* argv[] = {self.data(), option.data(), typeArg.data(), fileArg.data(), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    std::string output;
    char buffer[256];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) {
        output.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipeFds[0]);
    int status = 0;
    if (spawned != 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        return false;
    }
    std::istringstream in(output);
    return static_cast<bool>(in >> run.seconds >> run.peak >> run.baseline >> run.cpuSeconds);
}

}  // namespace

int ColdLoadSaveChild(const std::string& type, const std::string& file, ColdWork work) {
    warmUp(type, file);
    auto table = FindTableType(type)->create();
    const std::int64_t baseline = statusBytes("VmRSS");
    const double cpuStart = processSeconds();
    const auto start = std::chrono::steady_clock::now();
    table->LoadFromFile(file);
    if (work == ColdWork::LoadAndSave) {
        table->SaveToFile(file + ".saved");
    }
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    std::printf("%.9f %lld %lld %.9f\n", seconds.count(),
                static_cast<long long>(statusBytes("VmHWM")), static_cast<long long>(baseline),
                processSeconds() - cpuStart);
    return 0;
}

void MeasureColdLoadSave(benchmark::State& state, const std::string& type, const std::string& file,
                         std::size_t fileBytes, ColdWork work) {
    double peakRatio = 0;
    double cpuSeconds = 0;
    for (auto _ : state) {
        ColdRun run;
        if (!runColdChild(type, file, work, run)) {
            state.SkipWithError("the fresh process that loads and saves failed");
            break;
        }
        state.SetIterationTime(run.seconds);
        cpuSeconds += run.cpuSeconds;
        peakRatio = std::max(peakRatio, static_cast<double>(run.peak - run.baseline) /
                                            static_cast<double>(fileBytes));
    }
    std::filesystem::remove(file + ".saved");
    state.SetLabel("peak over the memory after a warm-up load of " +
                   std::to_string(kWarmUpRecords) + " records (code paged in)");
    state.counters["peak_per_file_byte"] = peakRatio;
    state.counters["file_bytes"] = static_cast<double>(fileBytes);
    // The fresh processes' own processor time: what the machine's other load cannot inflate.
    state.counters["process_cpu_ms"] =
        1000.0 * cpuSeconds / static_cast<double>(std::max<std::int64_t>(1, state.iterations()));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace korvane
