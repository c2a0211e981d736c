// Fuzz target: the FACILITY_IND and FACILITY_CONF parameter parsers (selector 3) and the
// message-waiting journal that takes MWI indications.

#include <cstddef>
#include <cstdint>

#include "capi/coding/facility.h"
#include "capi/mwi_journal.h"

// Parses the input as a facility indication and checks that the interrogate count and two digit
// strings keep within their limits. Its message-waiting part goes into a journal. The same bytes
// are then read as a confirmation and as text, with those results unchecked.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace korvane;
    const CapiStructRef parameter(data, size);
    TCapiSupplServiceRecord record;
    ParseFacilityIndication(parameter, record);
    if (record.InterrogateCount > kMaxInterrogateEntries ||
        record.CalledPty.Digits.size() > kMaxPartyDigits ||
        record.MWI.FirstNumber.Digits.size() > kMaxPartyDigits) {
        __builtin_trap();
    }
    TClassifiedMWIJournal journal;
    journal.Add(record.MWI);
    journal.Add(record.MWI);
    // The same record added twice must count once, whatever the parse left in it.
    if (journal.Count() != 1) {
        __builtin_trap();
    }
    TCapiFacilityConfRecord confirmation;
    ParseFacilityConfirmation(parameter, confirmation);
    FacilityConfWord(parameter);
    CapiStructText(parameter);
    return 0;
}
