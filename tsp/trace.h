// The provider's trace lines ("TSPSRV: ..."). The provider writes them nowhere itself: the
// host that loads it may hand it a sink (the export KVTSP_SetTraceProc).
#pragma once

#include <cstdint>
#include <string>

#include "daemon/links/tsp_records.h"

namespace korvane::tsp {

using TraceProc = void (*)(const char* line);

// The sink of this library's trace lines; nullptr (the default) drops them.
void SetTraceProc(TraceProc proc);

// "TSPSRV: " + text, at most 128 characters.
void TraceLine(const std::string& text);
// "<routine> - enter".
void TraceEnter(const std::string& routine);
// "<routine> returned <name>" for codes 0..23, else "<routine> returned 0x%.8x"; gives the
// code back.
std::int32_t TraceReturn(const std::string& routine, std::int32_t code);
// The direction line, then Funktion, dwParam1 and szText of the record.
void TraceCommandRecord(const std::string& direction, const TSPMessage& record);

// The provider's name of a result code: empty for 9, 13..19 and codes it has no name for.
std::string ResultName(std::int32_t code);

}  // namespace korvane::tsp
