// TAutoLocalizeForm: the non-visual component on every form that records the form's block
// of string ids and its message texts. It only holds these values; the form reads its
// captions by id through the language object (TLocalize) when WM_LANGUAGECHANGED arrives.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/component.h"

namespace korvane {

class TAutoLocalizeForm : public TComponent {
  public:
    using TComponent::TComponent;

    // First string id of the form's block (47000 for the address editor, ...).
    std::int32_t ResIDStart = 0;
    // The form's message texts: lines "MSG_", a key, "=" and the text.
    std::vector<std::string> Strings;
    // False on every form.
    bool CreateResources = false;
};

}  // namespace korvane
