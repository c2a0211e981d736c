#pragma once
// The simulator's configuration file: sections [network], [controller N], [party NUMBER]
// and [caller NAME] with "key = value" lines. The format is described in
// tools/isdnsim/README.md.

#include <istream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/isdnsim/info_elements.h"
#include "tools/isdnsim/party_script.h"
#include "tools/isdnsim/profile.h"

namespace isdnsim {

struct NetworkConfig {
    bool fast = false;            // B channel as fast as the application takes it
    unsigned blockSize = 160;     // bytes per DATA_B3_IND (20 ms)
    unsigned noAnswerMs = 60000;  // an unanswered call is cleared after this
    unsigned dtmfToneMs = 100;    // in-band DTMF sent by a party
    unsigned dtmfGapMs = 100;
    std::string recordDir;              // what each party receives goes to call-ID.al here
    unsigned finishedCallsKept = 1000;  // "status" and "wait" know this many ended calls
    unsigned parkMs = 180000;           // a parked call is cleared by the network after this
    // CCBS/CCNR: how long an offer stays usable, the recall mode the network announces, and
    // how long a recall waits for the CCBS call.
    unsigned completionRetentionMs = 30000;
    unsigned completionRecallMode = 0;
    unsigned completionRecallMs = 20000;
    bool forwardingViaCapi = false;     // diversion answered in FACILITY_IND, not in Facility IEs
    unsigned forwardNoReplyMs = 15000;  // a call forwarded on no reply rings this long
};

struct PartyConfig {
    std::string number;
    std::string name;
    Script script;  // from the moment the call reaches the party
};

struct CallerConfig {
    std::string name;
    PartyNumber from{"", 2};  // a national number unless the configuration says otherwise
    std::string to;           // the MSN that is called
    unsigned cip = 1;         // speech
    unsigned controller = 0;  // 0: the controller that has the MSN
    unsigned overlap = 0;     // >0: CONNECT_IND carries only this many digits, INFO_IND the rest
    Script script;            // from the moment the call is answered
};

struct SimConfig {
    NetworkConfig network;
    std::vector<ControllerConfig> controllers;
    std::map<std::string, PartyConfig> parties;
    std::map<std::string, CallerConfig> callers;
    std::string baseDir;  // files named in the configuration are relative to this
};

class ConfigError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Parses a configuration; `name` is used in error messages ("name:line: ...").
SimConfig parseConfig(std::istream& in, const std::string& name, const std::string& baseDir);
SimConfig loadConfig(const std::string& path);

// Applies "key=value" settings of a caller or party (as in the file) to an existing one;
// used by control commands. Throws ConfigError.
void setCallerKey(CallerConfig& caller, const std::string& key, const std::string& value,
                  const std::string& baseDir);
void setPartyKey(PartyConfig& party, const std::string& key, const std::string& value,
                 const std::string& baseDir);

}  // namespace isdnsim
