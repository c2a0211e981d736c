/*
 * Makes a short class name from a type's internal name by demangling it and cutting all up to the
 * last "::".
 */
#include "foundation/class_name.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace korvane {

std::string className(const std::type_info& type) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    // When demangling fails, the raw type.name() is used.
    std::string name = status == 0 && demangled ? demangled.get() : type.name();
    if (const auto colon = name.rfind("::"); colon != std::string::npos) {
        name.erase(0, colon + 2);
    }
    return name;
}

}  // namespace korvane
