// TScriptObjectCreator: builds the answering machine's fixed graph from the parameter text
// (capi/script_param_text.h): wait, answer or reject, announcement, beep, recording,
// closing announcement, hang-up.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "capi/script_objects.h"
#include "capi/script_param_text.h"

namespace korvane {

class TScriptObjectCreator : public TScriptObjectCollection {
  public:
    using TScriptObjectCollection::TScriptObjectCollection;

    // Defaults of the parameters that are not set.
    static constexpr std::int32_t kDefaultDelayUntilAccept = 2;
    static constexpr std::int32_t kDefaultMaxRecordTime = 120;

    // Builds the graph and leaves the script "Prepared". False, with the error reported
    // (naming the item), when a number is malformed or the graph is not sound; the call
    // then runs no script.
    bool BuildScript(const std::string& text);

    // What keeps a parameter text from building a script (the error it would report),
    // found by building one on no line; empty when it builds.
    static std::string CheckParams(const std::string& text);

  private:
    // The value, or the default with the trace line that says so.
    std::string GetParam(const TScriptParamText& params, const char* name,
                         const std::string& fallback);
    std::optional<std::int32_t> GetInteger(const TScriptParamText& params, const char* name,
                                           std::int32_t fallback);
};

}  // namespace korvane
