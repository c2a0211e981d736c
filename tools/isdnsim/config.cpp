/*
 * Turns the configuration text into a SimConfig. parseConfig joins continued lines, remembers the
 * section it is in and hands each key and value to the setter for that section; the setters
 * convert the text with small helpers for numbers, names, masks and scripts. Failures travel as
 * ConfigError up to parseConfig, which puts the file name and line in front. Checks that need the
 * whole file, such as the numbering of controllers, run after the last line. setPartyKey and
 * setCallerKey can also be called from outside, and their errors then carry no line.
 */
#include "tools/isdnsim/config.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

namespace isdnsim {
namespace {

// The reverse search's base() points just past the last non-blank character. In a blank string
// first ends up at the end and last at the beginning, so the comparison yields an empty result.
// The lambdas take unsigned char because isspace is undefined for negative values.
std::string trim(const std::string& s) {
    const auto first =
        std::find_if_not(s.begin(), s.end(), [](unsigned char c) { return std::isspace(c); });
    const auto last = std::find_if_not(s.rbegin(), s.rend(), [](unsigned char c) {
                          return std::isspace(c);
                      }).base();
    return first < last ? std::string(first, last) : std::string();
}

// The words are case-sensitive, and anything else, the empty string included, is an error and not
// a silent "no".
bool parseBool(const std::string& value) {
    if (value == "yes" || value == "on" || value == "true" || value == "1") {
        return true;
    }
    if (value == "no" || value == "off" || value == "false" || value == "0") {
        return false;
    }
    throw ConfigError("\"" + value + "\" is not yes or no");
}

// A ScriptError is turned into a ConfigError because that is the type parseConfig catches to add
// the file and line.
unsigned number(const std::string& value, const std::string& key) {
    try {
        return parseNumber(value, key);
    } catch (const ScriptError& e) {
        throw ConfigError(e.what());
    }
}

// A value given by name from a table, or as a number.
unsigned named(const std::string& value, const std::string& key,
               const std::vector<std::pair<std::string, unsigned>>& names) {
    // Names are tried before numbers, and a number is taken as it stands, without a check that the
    // table contains it.
    for (const auto& [name, v] : names) {
        if (value == name) {
            return v;
        }
    }
    if (!value.empty() && std::isdigit(static_cast<unsigned char>(value[0]))) {
        return number(value, key);
    }
    // Lists the accepted names in the error, separated by commas.
    std::string known;
    for (const auto& entry : names) {
        known += (known.empty() ? "" : ", ") + entry.first;
    }
    throw ConfigError(key + ": \"" + value + "\" is none of " + known);
}

// A mask given as a list of names or as one number.
std::uint32_t maskOf(const std::string& value, const std::string& key,
                     const std::vector<std::pair<std::string, unsigned>>& bits) {
    // Words are combined with OR, so their order and repetition do not matter, and an empty value
    // gives 0.
    std::uint32_t mask = 0;
    std::istringstream words(value);
    std::string word;
    while (words >> word) {
        const auto bit = std::find_if(bits.begin(), bits.end(),
                                      [&](const auto& entry) { return entry.first == word; });
        // A name stands for a bit position but a number is already a mask: "hold ccbs" gives 1 |
        // 128 = 129, while "5" sets bits 0 and 2, not bit 5. A word that is no name goes to named,
        // which reads it as a number or throws with the list of names.
        mask |= bit != bits.end() ? 1u << bit->second : named(word, key, bits);
    }
    return mask;
}

// The second values are bit positions, which maskOf shifts into a mask; they are not masks
// themselves.
const std::vector<std::pair<std::string, unsigned>> kOptionBits = {{"internal", 0},
                                                                   {"external", 1},
                                                                   {"handset", 2},
                                                                   {"dtmf", 3},
                                                                   {"supplementary-services", 4},
                                                                   {"channel-allocation", 5},
                                                                   {"b-channel-operation", 6},
                                                                   {"line-interconnect", 7}};

// Supported supplementary services, as "get supported services" reports them.
const std::vector<std::pair<std::string, unsigned>> kServiceBits = {
    {"hold", 0}, {"tp", 1},   {"ect", 2}, {"3pty", 3}, {"cf", 4},   {"cd", 5},
    {"mcid", 6}, {"ccbs", 7}, {"mwi", 8}, {"ccnr", 9}, {"conf", 10}};

// Keys may come in any order, and a repeated key overwrites the earlier value. Range checks run
// after the assignment, which does no harm in parseConfig: the exception abandons the whole
// configuration.
void setNetworkKey(NetworkConfig& net, const std::string& key, const std::string& value,
                   const std::string& baseDir) {
    if (key == "fast") {
        net.fast = parseBool(value);
    } else if (key == "block") {
        net.blockSize = number(value, key);
        if (net.blockSize < 8 || net.blockSize > 2048) {
            throw ConfigError("block: " + value + " bytes is outside 8..2048");
        }
    } else if (key == "no-answer") {
        net.noAnswerMs = number(value, key);
    } else if (key == "park-time") {
        net.parkMs = number(value, key);
    } else if (key == "completion-retention") {
        net.completionRetentionMs = number(value, key);
    } else if (key == "completion-recall-mode") {
        net.completionRecallMode = number(value, key);
        if (net.completionRecallMode > 1) {
            throw ConfigError("completion-recall-mode: " + value + " is neither 0 nor 1");
        }
    } else if (key == "completion-recall-time") {
        net.completionRecallMs = number(value, key);
    } else if (key == "forwarding-carrier") {
        // The comparison turns the table value into a bool, so "capi" or 1 selects CAPI and other
        // numbers count as "facility".
        net.forwardingViaCapi = named(value, key, {{"facility", 0}, {"capi", 1}}) == 1;
    } else if (key == "forward-no-reply") {
        net.forwardNoReplyMs = number(value, key);
    } else if (key == "dtmf-tone") {
        net.dtmfToneMs = number(value, key);
    } else if (key == "dtmf-gap") {
        net.dtmfGapMs = number(value, key);
    } else if (key == "finished-calls") {
        net.finishedCallsKept = number(value, key);
        if (net.finishedCallsKept == 0) {
            throw ConfigError("finished-calls: at least one ended call must be kept");
        }
    } else if (key == "record-dir") {
        // A relative directory is taken from the configuration's own directory: "rec" with baseDir
        // "conf" becomes "conf/rec". An empty value stays empty and is not turned into baseDir
        // itself.
        net.recordDir = value.empty() || value[0] == '/' ? value : baseDir + "/" + value;
    } else {
        throw ConfigError("unknown key \"" + key + "\" in [network]");
    }
}

// Settings take effect in the order of the lines, which matters where "device" changes fields that
// "manufacturer" and "options" also set.
void setControllerKey(ControllerConfig& c, const std::string& key, const std::string& value) {
    if (key == "channels") {
        c.bChannels = number(value, key);
        if (c.bChannels < 1 || c.bChannels > 30) {
            throw ConfigError("channels: " + value + " is outside 1..30");
        }
    } else if (key == "msn") {
        std::istringstream words(value);
        // A second "msn" line replaces the numbers of the first; several numbers belong on one
        // line, separated by blanks.
        c.msns.clear();
        for (std::string msn; words >> msn;) {
            c.msns.push_back(msn);
        }
    } else if (key == "manufacturer") {
        // Longer texts are cut without an error. CAPI hands out the manufacturer in 64 bytes and
        // the serial number in 8, each including the closing zero, hence 63 and 7 characters.
        c.manufacturer = value.substr(0, 63);
    } else if (key == "serial") {
        c.serial = value.substr(0, 7);
    } else if (key == "version") {
        std::istringstream words(value);
        for (auto& v : c.version) {
            std::string word;
            // The array sets how many numbers are read; each must be present, and a word that is
            // not a number fails in number().
            if (!(words >> word)) {
                throw ConfigError(
                    "version: needs four numbers (CAPI major, minor, "
                    "manufacturer major, minor)");
            }
            v = number(word, key);
        }
    } else if (key == "options") {
        c.globalOptions = maskOf(value, key, kOptionBits);
    } else if (key == "b1") {
        c.b1Protocols = number(value, key);
    } else if (key == "b2") {
        c.b2Protocols = number(value, key);
    } else if (key == "b3") {
        c.b3Protocols = number(value, key);
    } else if (key == "device") {
        if (!parseDeviceKind(value, c.device)) {
            throw ConfigError("device: \"" + value +
                              "\" is none of none, external, berkom, eicon, billion, isdn-company");
        }
        // The device's own manufacturer text and external-equipment flag; a later
        // "manufacturer" or "options" line still changes them.
        if (c.device != DeviceKind::None && c.device != DeviceKind::External) {
            c.manufacturer = deviceManufacturer(c.device);
        }
        // Just the external bit is set or cleared, so the other bits of an earlier "options" line
        // stay. An earlier "manufacturer" line, in contrast, is overwritten above for the devices
        // that bring their own text.
        if (deviceHasExternalEquipment(c.device)) {
            c.globalOptions |= kOptionExternal;
        } else {
            c.globalOptions &= ~kOptionExternal;
        }
    } else if (key == "services") {
        c.supplementaryServices = maskOf(value, key, kServiceBits);
    } else {
        throw ConfigError("unknown key \"" + key + "\" in [controller]");
    }
}

// baseDir goes along so that the parser can resolve what the script names; the error is converted
// for the same reason as in number().
Script script(const std::string& value, const std::string& baseDir) {
    try {
        return parseScript(value, baseDir);
    } catch (const ScriptError& e) {
        throw ConfigError(std::string("script: ") + e.what());
    }
}

std::string sectionName(const std::string& header, std::string& argument) {
    std::istringstream words(header);
    std::string kind;
    words >> kind >> argument;
    std::string extra;
    // A third word is refused, so a caller's name cannot contain blanks.
    if (words >> extra) {
        throw ConfigError("section [" + header + "] has more than a kind and a name");
    }
    return kind;
}

}  // namespace

// The party's number is not a key here: parseConfig takes it from the section header, as it is
// also the key of the map.
void setPartyKey(PartyConfig& party, const std::string& key, const std::string& value,
                 const std::string& baseDir) {
    if (key == "name") {
        party.name = value;
    } else if (key == "script") {
        party.script = script(value, baseDir);
    } else {
        throw ConfigError("unknown key \"" + key + "\" for a party (name, script)");
    }
}

// Each call changes one field, so calls can come in any order and fields not named keep their
// values. A missing "to" is not noticed here; parseConfig checks that after the whole file is
// read.
void setCallerKey(CallerConfig& caller, const std::string& key, const std::string& value,
                  const std::string& baseDir) {
    if (key == "from") {
        caller.from.digits = value;
    } else if (key == "to") {
        caller.to = value;
    } else if (key == "cip") {
        caller.cip = number(value, key);
    } else if (key == "controller") {
        caller.controller = number(value, key);
    } else if (key == "overlap") {
        caller.overlap = number(value, key);
    } else if (key == "type") {
        // type, presentation and screening belong to the caller's own number (from), not to the
        // number called.
        caller.from.type = named(value, key,
                                 {{"unknown", 0},
                                  {"international", 1},
                                  {"national", 2},
                                  {"network", 3},
                                  {"subscriber", 4},
                                  {"abbreviated", 6}});
    } else if (key == "presentation") {
        caller.from.presentation =
            named(value, key, {{"allowed", 0}, {"restricted", 1}, {"unavailable", 2}});
    } else if (key == "screening") {
        caller.from.screening = named(
            value, key, {{"user", 0}, {"user-verified", 1}, {"user-failed", 2}, {"network", 3}});
    } else if (key == "script") {
        caller.script = script(value, baseDir);
    } else {
        throw ConfigError("unknown key \"" + key +
                          "\" for a caller (from, to, cip, controller, overlap, type, "
                          "presentation, screening, script)");
    }
}

SimConfig parseConfig(std::istream& in, const std::string& name, const std::string& baseDir) {
    SimConfig config;
    config.baseDir = baseDir;
    std::string kind;
    std::string argument;
    std::string line;
    std::string pending;
    int lineNo = 0;
    int startLine = 0;
    try {
        while (std::getline(in, line)) {
            ++lineNo;
            // Error messages name the line where a statement starts. pending is never empty within
            // a continued statement, since at least a blank is added for each continued line.
            if (pending.empty()) {
                startLine = lineNo;
            }
            std::string text = trim(line);
            // The backslash is replaced by a blank, so "msn = 100 \" followed by "200" reads as
            // two numbers and not as 100200.
            if (!text.empty() && text.back() == '\\') {  // continues on the next line
                pending += text.substr(0, text.size() - 1) + " ";
                continue;
            }
            text = trim(pending + text);
            pending.clear();
            // Tested after joining, so a comment line that ends in a backslash takes the next line
            // with it. A "#" further along in a line is part of the value.
            if (text.empty() || text[0] == '#') {
                continue;
            }
            if (text.front() == '[') {
                if (text.back() != ']') {
                    throw ConfigError("section header without \"]\"");
                }
                // The length cannot go below zero here: a lone "[" does not end in "]" and has
                // already been refused.
                kind = sectionName(trim(text.substr(1, text.size() - 2)), argument);
                if (kind == "controller") {
                    ControllerConfig c;
                    c.number = number(argument, "controller");
                    if (c.number < 1 || c.number > 2) {
                        throw ConfigError("controller " + argument + ": the simulator has 1 or 2");
                    }
                    for (const auto& other : config.controllers) {
                        if (other.number == c.number) {
                            throw ConfigError("controller " + argument + " given twice");
                        }
                    }
                    // Keys that follow are applied to controllers.back(), so the list has to stay
                    // in file order until the last line is read.
                    config.controllers.push_back(c);
                } else if (kind == "party") {
                    if (argument.empty() || config.parties.count(argument)) {
                        throw ConfigError("[party NUMBER] needs a number not used before");
                    }
                    // Creates the map entry; the keys of the section find it again through
                    // argument.
                    config.parties[argument].number = argument;
                } else if (kind == "caller") {
                    if (argument.empty() || config.callers.count(argument)) {
                        throw ConfigError("[caller NAME] needs a name not used before");
                    }
                    config.callers[argument].name = argument;
                } else if (kind != "network") {
                    throw ConfigError("unknown section [" + kind +
                                      "] (network, controller, party, caller)");
                }
                continue;
            }
            // The first "=" divides key and value, so a value may contain more of them.
            const auto eq = text.find('=');
            if (eq == std::string::npos) {
                throw ConfigError("expected \"key = value\"");
            }
            const std::string key = trim(text.substr(0, eq));
            const std::string value = trim(text.substr(eq + 1));
            if (kind == "network") {
                setNetworkKey(config.network, key, value, baseDir);
            } else if (kind == "controller") {
                setControllerKey(config.controllers.back(), key, value);
            } else if (kind == "party") {
                setPartyKey(config.parties[argument], key, value, baseDir);
            } else if (kind == "caller") {
                setCallerKey(config.callers[argument], key, value, baseDir);
            } else {
                // Reached when kind is still empty, before the first section header.
                throw ConfigError("\"" + key + "\" outside a section");
            }
        }
        // Without a [controller] section there is one controller with default settings. It passes
        // through the check below too, so its default number has to be 1.
        if (config.controllers.empty()) {
            config.controllers.push_back(ControllerConfig{});
        }
        std::sort(config.controllers.begin(), config.controllers.end(),
                  [](const auto& a, const auto& b) { return a.number < b.number; });
        // Numbers are unique and limited to 1 and 2 by now, so a first number of 1 leaves just the
        // lists 1 and 1, 2; a controller 2 on its own is refused.
        if (config.controllers.front().number != 1) {
            throw ConfigError("controllers are numbered from 1");
        }
        // Waits for the end of the file because "to" may be any line of its section. The message
        // names the caller, as the line in front of it is that of the last statement read.
        for (const auto& [callerName, caller] : config.callers) {
            if (caller.to.empty()) {
                throw ConfigError("caller " + callerName + " has no \"to\" number");
            }
        }
    } catch (const ConfigError& e) {
        throw ConfigError(name + ":" + std::to_string(startLine) + ": " + e.what());
    }
    return config;
}

SimConfig loadConfig(const std::string& path) {
    std::ifstream in(path);
    if (!in) {
        throw ConfigError("cannot open configuration \"" + path +
                          "\" (check the path given with --config)");
    }
    const auto slash = path.rfind('/');
    // "conf/sim.conf" gives "conf" and a bare file name gives ".". "/sim.conf" gives an empty
    // string, which still works in setNetworkKey because a "/" is put before the relative name.
    const std::string baseDir = slash == std::string::npos ? "." : path.substr(0, slash);
    return parseConfig(in, path, baseDir);
}

}  // namespace isdnsim
