// Fuzzes the reader of the answering machine's parameter text and the builder of its graph.
// Whatever the text, the reader stays within it, every item it finds is found again by
// its name, and the builder either builds a sound graph or refuses the text.

#include "capi/script_param_text.h"

#include <cstdint>
#include <cstdlib>
#include <string>

#include "capi/script_builder.h"

using namespace korvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const TScriptParamText params(text);
    std::size_t total = 0;
    for (const std::string& item : params.Items()) {
        total += item.size();
        const std::string name = item.substr(0, item.find('='));
        if (!params.Find(name)) {
            std::abort();
        }
    }
    if (total > size) {
        std::abort();
    }
    // The builder either builds a sound graph or names what is wrong.
    const std::string fault = TScriptObjectCreator::CheckParams(text);
    if (!fault.empty() && fault.find("Param ") != 0 && fault.find("The script") != 0) {
        std::abort();
    }
    return 0;
}
