// The readable name of a class ("TCapiBasic"), for traces and GetInfo.
#pragma once

#include <string>
#include <typeinfo>

namespace korvane {

// The demangled name of `type` without its namespaces.
std::string className(const std::type_info& type);

}  // namespace korvane
