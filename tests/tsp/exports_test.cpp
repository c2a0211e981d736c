// The two provider libraries as the telephony service loads them: their exports by name and
// the answers in which the variants differ.

#include <gtest/gtest.h>

#include <string>

#include "tsp/dial_string.h"
#include "tsp/host/provider_library.h"

namespace korvane::tsp::host {
namespace {

// Loads each built provider library by path and checks from outside what a caller can reach and
// what it answers. The names in this table must resolve in both libraries, while a phone function
// and an internal C++ symbol must not. The two variants are then told apart by the file name and
// the TSPI version they answer. A library that cannot be loaded must throw an error that carries
// its path.
const char* const kExports[] = {
    "TSPI_lineClose",
    "TSPI_lineCloseCall",
    "TSPI_lineConditionalMediaDetection",
    "TSPI_lineDrop",
    "TSPI_lineGetAddressCaps",
    "TSPI_lineGetAddressID",
    "TSPI_lineGetAddressStatus",
    "TSPI_lineGetCallAddressID",
    "TSPI_lineGetCallInfo",
    "TSPI_lineGetCallStatus",
    "TSPI_lineGetDevCaps",
    "TSPI_lineGetID",
    "TSPI_lineGetLineDevStatus",
    "TSPI_lineGetNumAddressIDs",
    "TSPI_lineMakeCall",
    "TSPI_lineNegotiateTSPIVersion",
    "TSPI_lineOpen",
    "TSPI_lineSetDefaultMediaDetection",
    "TSPI_lineSetStatusMessages",
    "TSPI_providerConfig",
    "TSPI_providerEnumDevices",
    "TSPI_providerGenericDialogData",
    "TSPI_providerInit",
    "TSPI_providerInstall",
    "TSPI_providerRemove",
    "TSPI_providerShutdown",
    "TSPI_providerUIIdentify",
    "TUISPI_lineConfigDialog",
    "TUISPI_providerConfig",
    "TUISPI_providerInstall",
    "TUISPI_providerRemove",
};

struct Variant {
    const char* library;
    const char* fileName;
    DWORD version;
};

TEST(ProviderLibraries, ExportTheProviderFunctionsAndTheirVariantsAnswers) {
    const Variant variants[] = {
        {"libkorvint.so", "korviNT.tsp", 0x00020000},
        {"libkorvi20.so", "korvi20.tsp", 0x00020001},
    };
    for (const auto& v : variants) {
        ProviderLibrary library(std::string(KORVANE_BIN_DIR) + "/../lib/" + v.library);
        for (const char* name : kExports) {
            EXPECT_NE(library.symbol(name), nullptr) << v.library << " " << name;
        }
        EXPECT_EQ(library.symbol("TSPI_phoneOpen"), nullptr) << "no phone functions";
        // This is the mangled name of the destructor of korvane::tsp::TspProvider. If the class or
        // its namespace is renamed, the string has to follow, or the lookup fails for the wrong
        // reason and proves nothing.
        EXPECT_EQ(library.symbol("_ZN7korvane3tsp11TspProviderD1Ev"), nullptr)
            << "only the provider functions leave the library";
        char16_t name[64] = {};
        EXPECT_EQ(library.tspi().providerUIIdentify(name), 0);
        EXPECT_EQ(Utf16ToAnsi(name), v.fileName);
        // Starts at 0, which neither variant answers, so the comparison below shows that the call
        // wrote the value.
        DWORD version = 0;
        // The offered range is not looked at.
        EXPECT_EQ(library.tspi().lineNegotiateTSPIVersion(0, 0x00010003, 0x00010004, &version), 0);
        EXPECT_EQ(version, v.version) << v.library;
    }
}

TEST(ProviderLibraries, AFileThatIsNoProviderIsNamed) {
    try {
        ProviderLibrary library("/nonexistent/libnone.so");
        // FAIL returns from the test, so the text checks after the block run only when the
        // constructor threw the expected exception.
        FAIL() << "loaded";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("/nonexistent/libnone.so"), std::string::npos);
    }
    EXPECT_EQ(ResultText(static_cast<LONG>(0x80000043)), "LINEERR_NODRIVER");
    EXPECT_EQ(CallStateText(0x100), "CONNECTED");
}

}  // namespace
}  // namespace korvane::tsp::host
