/*
 * Turns a command record into one printable line by collecting a word for each switch that is set
 * and joining the words with blanks. The words are gathered in the record's own Windows-1252 and
 * converted to UTF-8 once, at the end.
 */
#include "tools/kvlinkd/describe_command.h"

#include <vector>

#include "foundation/text.h"

namespace korvane::tools {

std::string describeCommand(const TDaemonCommandOptions& o) {
    std::vector<std::string> parts;
    auto add = [&](bool set, std::string text) {
        if (set) {
            parts.push_back(std::move(text));
        }
    };
    add(o.NumberGiven != 0, "N=" + o.Number);
    add(o.CfActivate != 0, "CFA=" + o.CfText1 + "," + o.CfText2);
    add(o.CfDeactivate != 0, "CFD=" + o.CfText1 + "," + o.CfText2);
    // Zero means not given here, so it prints nothing. The number above has a flag of its own, so
    // an empty one still shows as "N=".
    add(o.CfProcedure != 0, "CFP=" + std::to_string(o.CfProcedure));
    add(o.CfBasicService != 0, "CFB=" + std::to_string(o.CfBasicService));
    add(o.SwitchH != 0, "H");
    add(o.SwitchX != 0, "X");
    add(o.SwitchA != 0, "A");
    add(!o.Profile.empty(), "profile=" + o.Profile);
    add(o.ParamGiven != 0, "P=" + o.Param);
    add(o.SwitchW != 0, "W");
    add(o.MultiInstance != 0, "multi");
    add(o.SwitchM != 0, "M");
    add(o.ShowSplash != 0, "splash");
    add(o.TransferGiven != 0, "TD=" + o.TransferTarget);
    add(o.MicGainGiven != 0, "DIVAMICVOL=" + std::to_string(o.MicGain));
    add(o.SpkGainGiven != 0, "DIVASPKVOL=" + std::to_string(o.SpkGain));
    if (parts.empty()) {
        return "-";
    }
    std::string text;
    for (const auto& part : parts) {
        // The blank goes before every word but the first: "H" and "X" give "H X".
        text += (text.empty() ? "" : " ") + part;
    }
    return cp1252ToUtf8(text);
}

}  // namespace korvane::tools
