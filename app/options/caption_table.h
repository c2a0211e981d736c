// The caption localizer of a form as a table: each row names a control by its object name
// and gives the string id of its caption (or of its hint). Running the table sets every
// caption in the language in force.
#pragma once

#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <span>

#include "foundation/localize.h"

namespace korvane {

enum class TCaptionKind : std::uint8_t {
    Text,  // a button's, label's or check box's text, a group's title, a tab's caption
    Hint,  // the tool tip
};

struct TCaption {
    const char* Name;
    std::uint32_t Id;
    TCaptionKind Kind = TCaptionKind::Text;
};

using TTextOf = std::function<QString(std::uint32_t id)>;

// The text of a string id in the language of `localize`.
QString LocalizedText(const TLocalize& localize, std::uint32_t id);

// Sets the caption of each control of `captions` found below `root`, or of `root` itself: a
// window takes the text as its title, a page of a tab widget as its tab's caption.
void ApplyCaptions(QWidget& root, std::span<const TCaption> captions, const TTextOf& textOf);

}  // namespace korvane
