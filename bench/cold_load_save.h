// Load plus save of a table file in a fresh process: the benchmark starts its own program
// again with kColdOption, the type and the file; that child loads the file, saves it, and
// reports its time, its peak memory over its memory before the load, and its processor time.
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>

namespace korvane {

inline constexpr const char* kColdOption = "--cold-load-save";
// The same child for the load alone (no save): what a table's load costs when its memory is
// fresh at every size, as it is at start.
inline constexpr const char* kColdLoadOption = "--cold-load";

// The floor under a cold load plus save: the same file copied and flushed to the disk in a
// fresh process, as a save replaces a file (a temporary beside it, flushed, renamed).
inline constexpr const char* kColdCopyOption = "--cold-copy";

enum class ColdWork { LoadAndSave, LoadOnly };

// The copying child's part: prints its figures as ColdLoadSaveChild does.
int ColdCopyChild(const std::string& file);

// The child's part: a small table of the type is loaded from a file and saved first, so that
// the code of loading and saving is paged in before the baseline; then the file. Prints the
// figures on its standard output; returns the exit status.
int ColdLoadSaveChild(const std::string& type, const std::string& file,
                      ColdWork work = ColdWork::LoadAndSave);

// The benchmark's part: one fresh child per iteration over File (of the type, FileBytes
// long); the children's times are the manual time, their peaks and processor time counters.
// A load plus save is followed in each iteration by a copying child, and the median of the
// two's ratio is the counter "over_copy_sync".
void MeasureColdLoadSave(benchmark::State& state, const std::string& type, const std::string& file,
                         std::size_t fileBytes, ColdWork work = ColdWork::LoadAndSave);

}  // namespace korvane
