// Fuzzes the reader of the answering machine's parameter text and the builder of its graph.
// Whatever the text, the reader stays within it, every item it finds is found again by
// its name, and the builder either builds a sound graph or refuses the text.

#include "capi/script_param_text.h"

#include <cstdint>
#include <cstdlib>
#include <string>

#include "capi/script_builder.h"

using namespace korvane;

namespace {

class NoCapi : public TScriptCapi {
  public:
    bool AnswerCall(std::uint32_t, std::uint16_t) override { return false; }
    bool HangUp(std::uint32_t) override { return false; }
    bool HardReject(std::uint32_t) override { return false; }
    bool SendFile(std::uint32_t, const std::string&) override { return false; }
    bool StopRecording(std::uint32_t) override { return false; }
    bool StartRecording(std::uint32_t, const std::string&, int) override { return false; }
    std::string LastErrorText() override { return {}; }
    std::string RequestKindName(std::uint32_t) override { return {}; }
};

}  // namespace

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
    NoCapi capi;
    ManualClock clock;
    TScriptObjectCreator script(capi, clock);
    const bool built = script.BuildScript(text);
    if (built != (script.State == kScriptPrepared) || (built && !script.CheckGraph().empty())) {
        std::abort();
    }
    return 0;
}
