/*
 * Measures loading, and optionally saving, a table file in a freshly started process, so that each
 * iteration gets its own memory peak and processor time. MeasureColdLoadSave has runColdChild
 * start this same executable again with an option, a type and a file. The work on the child's side
 * is in ColdLoadSaveChild and ColdCopyChild, which print one line of four figures to standard
 * output; the parent reads that line through a pipe. For load and save, a plain synced copy of the
 * same file runs in another process as the yardstick. Parent and children share only that line and
 * the files named after the input.
 */
#include "bench/cold_load_save.h"

#include <fcntl.h>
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
#include <vector>

#include "foundation/records/record_catalog.h"

extern char** environ;

namespace korvane {
namespace {

// Looks the field up by its name at the start of a line and returns bytes; 0 if no line has it.
// stoll skips the blanks after the colon and stops at the unit, so "1234 kB" gives 1234 * 1024 =
// 1263616.
std::int64_t statusBytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::size_t length = std::strlen(field);
    while (std::getline(status, line)) {
        // The colon must follow directly, or a field name that is a prefix of a longer one would
        // match the wrong line.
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
        // The inner block destroys both tables before the file is removed and before the caller
        // takes its baseline.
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

// The child's option: the work it does.
std::string optionOf(ColdWork work) {
    return work == ColdWork::LoadOnly ? kColdLoadOption : kColdOption;
}

// Fills run and returns true only if the child was started, exited with 0 and printed four
// readable figures.
bool runColdChild(const std::string& option, const std::string& type, const std::string& file,
                  ColdRun& run) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) {
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string optionArg = option;
    std::string typeArg = type;
    std::string fileArg = file;
    char* argv[] = {self.data(), optionArg.data(), typeArg.data(), fileArg.data(), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    std::string output;
    char buffer[256];
    // Reads until end of file, which comes only because the parent has closed its own write end
    // above. Draining the pipe before waitpid also keeps a child from blocking on a full pipe.
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) {
        output.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipeFds[0]);
    int status = 0;
    // The spawn result is tested first: without a child, pid names nothing to wait for.
    if (spawned != 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        return false;
    }
    std::istringstream in(output);
    // The order must match printFigures: time, peak, baseline, processor time.
    return static_cast<bool>(in >> run.seconds >> run.peak >> run.baseline >> run.cpuSeconds);
}

// Copies File to Copy through a temporary beside it, flushed and renamed; false on an error.
bool copyAndSync(const std::string& file, const std::string& copy) {
    const int in = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    const std::string temporary = copy + ".tmp";
    const int out = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    bool ok = in >= 0 && out >= 0;
    std::vector<char> block(1 << 20);
    // A read error (-1) enters the body and clears ok; 0 ends the loop at the end of the file. A
    // short write counts as a failure too.
    for (ssize_t n = 0; ok && (n = ::read(in, block.data(), block.size())) != 0;) {
        ok = n > 0 && ::write(out, block.data(), static_cast<std::size_t>(n)) == n;
    }
    ok = ok && ::fsync(out) == 0;
    if (in >= 0) {
        ::close(in);
    }
    if (out >= 0) {
        // close stands before && so that it runs even after an earlier failure; its own error also
        // fails the copy.
        ok = ::close(out) == 0 && ok;
    }
    return ok && std::rename(temporary.c_str(), copy.c_str()) == 0;
}

// The figures a child prints: its time, its peak and baseline memory, its processor time.
void printFigures(double seconds, std::int64_t baseline, double cpuStart) {
    std::printf("%.9f %lld %lld %.9f\n", seconds, static_cast<long long>(statusBytes("VmHWM")),
                static_cast<long long>(baseline), processSeconds() - cpuStart);
}

}  // namespace

int ColdCopyChild(const std::string& file) {
    const std::int64_t baseline = statusBytes("VmRSS");
    const double cpuStart = processSeconds();
    const auto start = std::chrono::steady_clock::now();
    if (!copyAndSync(file, file + ".copied")) {
        return 1;
    }
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    printFigures(seconds.count(), baseline, cpuStart);
    return 0;
}

// The order matters: the warm-up and the empty table come before the baseline, so neither counts
// as growth, and the clocks start last. Printing comes after the time is taken.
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
    printFigures(seconds.count(), baseline, cpuStart);
    return 0;
}

void MeasureColdLoadSave(benchmark::State& state, const std::string& type, const std::string& file,
                         std::size_t fileBytes, ColdWork work) {
    double peakRatio = 0;
    double cpuSeconds = 0;
    std::vector<double> overCopy;
    // The time reported is the child's own, set by SetIterationTime, so starting the process is
    // not in it; the benchmark has to be registered with manual time for it to count.
    for (auto _ : state) {
        ColdRun run;
        if (!runColdChild(optionOf(work), type, file, run)) {
            state.SkipWithError("the fresh process that loads and saves failed");
            // SkipWithError does not leave the loop by itself, hence the break.
            break;
        }
        if (work == ColdWork::LoadAndSave) {
            ColdRun copy;
            if (!runColdChild(kColdCopyOption, type, file, copy) || copy.seconds <= 0) {
                state.SkipWithError("the fresh process that copies the file failed");
                break;
            }
            // A load and save of 0.3 s against a copy of 0.2 s gives 1.5.
            overCopy.push_back(run.seconds / copy.seconds);
        }
        state.SetIterationTime(run.seconds);
        cpuSeconds += run.cpuSeconds;
        // Keeps the worst iteration: a peak of 150 MB over a baseline of 30 MB for a 40 MB file
        // gives 3.
        peakRatio = std::max(peakRatio, static_cast<double>(run.peak - run.baseline) /
                                            static_cast<double>(fileBytes));
    }
    // After load-only work neither file was written by this run; remove just returns false for a
    // missing file.
    std::filesystem::remove(file + ".saved");
    std::filesystem::remove(file + ".copied");
    if (!overCopy.empty()) {
        std::sort(overCopy.begin(), overCopy.end());
        // The middle value, the upper one for an even count: of four ratios, the third smallest.
        state.counters["over_copy_sync"] = overCopy[overCopy.size() / 2];
    }
    state.SetLabel("peak over the memory after a warm-up load of " +
                   std::to_string(kWarmUpRecords) + " records (code paged in)");
    state.counters["peak_per_file_byte"] = peakRatio;
    state.counters["file_bytes"] = static_cast<double>(fileBytes);
    // The fresh processes' own processor time: what the machine's other load cannot inflate.
    state.counters["process_cpu_ms"] =
        1000.0 * cpuSeconds / static_cast<double>(std::max<std::int64_t>(1, state.iterations()));
    // Needs a benchmark registered with an argument, taken here as the number of items in one
    // iteration.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace korvane
