// What the two deliverables of the provider differ in. Both are built from the same sources;
// each library picks its variant once (tsp/exports/).
#pragma once

#include <string>

#include "tsp/tapi.h"

namespace korvane::tsp {

struct TspVariant {
    bool twoWay = false;     // the copy-data link (KORVI20) instead of the mailslot (KORVINT)
    std::string fileName;    // the provider's own file name, as TAPI lists it
    DWORD tspiVersion = 0;   // the answer of TSPI_lineNegotiateTSPIVersion
    std::string lineName;    // the line name of LINEDEVCAPS (Windows-1252)
    std::string configText;  // the configuration message box
    std::string configCaption;

    static TspVariant OneWay();  // KORVINT
    static TspVariant TwoWay();  // KORVI20
};

inline TspVariant TspVariant::OneWay() {
    return {false,
            "korviNT.tsp",
            tapi::kTapiVersion20,
            "Korvane TAPI Interface NT (TAPI 2.0)",
            "Korvane TAPI Dienstanbieter NT f\xfcr TAPI 2.0",
            "Korvane TAPI Interface NT"};
}

inline TspVariant TspVariant::TwoWay() {
    return {true,
            "korvi20.tsp",
            tapi::kTapiVersion201,
            "Korvane TAPI Interface (TAPI 2.0)",
            "Korvane TAPI Dienstanbieter f\xfcr TAPI 2.0",
            "Korvane TAPI Interface"};
}

}  // namespace korvane::tsp
