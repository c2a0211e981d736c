// The exports' fixed answers, structure sizes and error returns, for both variants.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/daemon/links/link_test_support.h"
#include "tests/tsp/tsp_test_support.h"
#include "tsp/dial_string.h"
#include "tsp/provider.h"

namespace korvane::tsp {
namespace {

using namespace tapi;
using testing::TapiRecorder;

// Calls the provider's functions directly, without a program at the other end, once for each
// variant. The constructor initialises the provider and opens its one line, so each test starts
// with a valid line handle. A test that checks a structure gets it from structure(), passes it to
// the provider, and then uses untouchedFrom() to see that nothing was written past the stated
// size. All structures share buffer_, so a new one replaces the one before. A separate test at the
// end feeds the installation check with provider lists built by hand.
class FixedAnswers : public ::testing::TestWithParam<bool> {
  protected:
    // The provider is built from names(), which reads folder_. Members are constructed in the
    // order of their declaration, so folder_ must stay declared before provider_.
    FixedAnswers() : provider_(GetParam() ? TspVariant::TwoWay() : TspVariant::OneWay(), names()) {
        EXPECT_EQ(provider_.providerInit(TapiRecorder::completion, &options_), 0);
        // The device ID 7 given here is the one that lineGetID has to answer later.
        EXPECT_EQ(provider_.lineOpen(7, testing::tapiLine(), &line_, TapiRecorder::event), 0);
    }
    // The body of a destructor runs before the members are destroyed, so the line is closed while
    // the provider and the recorder still exist.
    ~FixedAnswers() override { provider_.lineClose(line_); }

    LinkNames names() const {
        LinkNames names;
        names.mailslot = "KorvaneTest\\Slot";
        names.iniFile = folder_.path() / "korvitsp.ini";
        return names;
    }

    // A structure of `size` bytes in a buffer with room after it, marked so that a write
    // beyond it shows.
    template <typename T>
    T* structure(DWORD totalSize, std::size_t room = 1024) {
        // The whole room is marked first and then only the stated size is zeroed. With a size of
        // 300 and the default room, bytes 0 to 299 are zero and bytes 300 to 1023 keep the mark.
        // The std::min keeps the fill inside the buffer.
        buffer_.assign(room, 0xAB);
        std::fill_n(buffer_.begin(), std::min<std::size_t>(totalSize, room), 0);
        auto* s = reinterpret_cast<T*>(buffer_.data());
        // The structures used here begin with their total size, so copying it to the start of the
        // buffer sets that field whatever T is.
        std::memcpy(s, &totalSize, sizeof totalSize);
        return s;
    }
    // Give it the same size as structure() got: the mark must then still stand in every byte from
    // there to the end of the room.
    bool untouchedFrom(std::size_t offset) const {
        return std::all_of(buffer_.begin() + static_cast<long>(offset), buffer_.end(),
                           [](std::uint8_t b) { return b == 0xAB; });
    }
    // The size counts bytes and includes the terminator, so 26 bytes give 26 / 2 - 1 = 12
    // characters. It must be at least 2, because the subtraction is unsigned and would wrap around
    // for 0.
    std::string wideAt(std::size_t offset, std::size_t bytes) const {
        std::u16string text(reinterpret_cast<const char16_t*>(buffer_.data() + offset),
                            bytes / 2 - 1);
        return Utf16ToAnsi(text.c_str());
    }

    testing::RuntimeFolder folder_;
    TapiRecorder recorder_;
    TspProvider provider_;
    DWORD options_ = 0;
    HDRVLINE line_ = nullptr;
    alignas(8) std::vector<std::uint8_t> buffer_;
};

TEST_P(FixedAnswers, TheProviderNamesItselfAndItsOneLine) {
    const bool twoWay = GetParam();
    // The value was written by providerInit in the fixture's constructor.
    EXPECT_EQ(options_, LINETSPIOPTION_NONREENTRANT);
    // Both counts start at 9, which is neither expected answer, so a call that returns 0 without
    // writing them is noticed.
    DWORD lines = 9;
    DWORD phones = 9;
    EXPECT_EQ(provider_.providerEnumDevices(&lines, &phones), 0);
    EXPECT_EQ(lines, 1u);
    EXPECT_EQ(phones, 0u);
    DWORD version = 0;
    EXPECT_EQ(provider_.lineNegotiateTSPIVersion(&version), 0);
    EXPECT_EQ(version, twoWay ? 0x00020001u : 0x00020000u);
    char16_t name[64];
    EXPECT_EQ(provider_.providerUIIdentify(name), 0);
    EXPECT_EQ(Utf16ToAnsi(name), twoWay ? "korvi20.tsp" : "korviNT.tsp");
    DWORD count = 0;
    EXPECT_EQ(provider_.lineGetNumAddressIDs(line_, &count), 0);
    EXPECT_EQ(count, 1u);
    DWORD address = 9;
    EXPECT_EQ(provider_.lineGetAddressID(line_, &address, LINEADDRESSMODE_DIALABLEADDR), 0);
    EXPECT_EQ(address, 0u);
    // The same line and pointer were accepted just above, so it is the address mode alone that is
    // refused.
    EXPECT_EQ(provider_.lineGetAddressID(line_, &address, LINEADDRESSMODE_ADDRESSID),
              LINEERR_INVALADDRESS);
}

TEST_P(FixedAnswers, NullPointersAndUnknownHandlesAreRefused) {
    EXPECT_EQ(provider_.providerInit(TapiRecorder::completion, nullptr), LINEERR_INVALPOINTER);
    EXPECT_EQ(provider_.providerEnumDevices(nullptr, nullptr), LINEERR_INVALPOINTER);
    EXPECT_EQ(provider_.lineNegotiateTSPIVersion(nullptr), LINEERR_INVALPOINTER);
    EXPECT_EQ(provider_.providerUIIdentify(nullptr), LINEERR_INVALPOINTER);
    EXPECT_EQ(provider_.lineGetNumAddressIDs(line_, nullptr), LINEERR_INVALPOINTER);
    // Both arguments are null and the handle error wins: the line handle is checked before the
    // pointer. The status calls below rely on the same order.
    EXPECT_EQ(provider_.lineGetNumAddressIDs(nullptr, nullptr), LINEERR_INVALLINEHANDLE);
    EXPECT_EQ(provider_.lineGetDevCaps(nullptr), LINEERR_INVALPOINTER);
    EXPECT_EQ(provider_.lineGetLineDevStatus(nullptr, nullptr), LINEERR_INVALLINEHANDLE);
    EXPECT_EQ(provider_.lineGetCallStatus(nullptr, nullptr), LINEERR_INVALCALLHANDLE);
    EXPECT_EQ(provider_.lineDrop(1, nullptr), LINEERR_INVALCALLHANDLE);
    HDRVCALL call = nullptr;
    EXPECT_EQ(provider_.lineMakeCall(1, nullptr, testing::tapiCall(), &call, u"1", nullptr),
              LINEERR_INVALLINEHANDLE);
    EXPECT_EQ(provider_.lineMakeCall(1, line_, testing::tapiCall(), nullptr, u"1", nullptr),
              LINEERR_INVALPOINTER);
    HDRVLINE second = nullptr;
    EXPECT_EQ(provider_.lineOpen(0, testing::tapiLine(), &second, TapiRecorder::event),
              LINEERR_OPERATIONFAILED)
        << "the one line is open already";
    // The line is still open here, yet the answer differs from the one above: a null result
    // pointer is reported before the line that is already open.
    EXPECT_EQ(provider_.lineOpen(0, testing::tapiLine(), nullptr, TapiRecorder::event),
              LINEERR_INVALPOINTER);
}

TEST_P(FixedAnswers, DeviceCapabilitiesWithAndWithoutRoomForTheStrings) {
    // 300 bytes lie between the fixed part of 252 and the full 410. The call succeeds, leaves both
    // strings out with size 0, and still tells the caller the full size to come back with.
    auto* caps = structure<LINEDEVCAPS>(300);
    ASSERT_EQ(provider_.lineGetDevCaps(caps), 0);
    EXPECT_EQ(caps->dwNeededSize, 410u);
    EXPECT_EQ(caps->dwUsedSize, 252u);
    EXPECT_EQ(caps->dwProviderInfoSize, 0u);
    EXPECT_EQ(caps->dwLineNameSize, 0u);
    // A pointer to member lets one table hold each field beside its expected value, so a new check
    // is one more row.
    struct Field {
        DWORD LINEDEVCAPS::*field;
        DWORD want;
    };
    const Field fields[] = {
        {&LINEDEVCAPS::dwStringFormat, 1},    {&LINEDEVCAPS::dwAddressModes, 1},
        {&LINEDEVCAPS::dwNumAddresses, 1},    {&LINEDEVCAPS::dwBearerModes, 3},
        {&LINEDEVCAPS::dwMaxRate, 64000},     {&LINEDEVCAPS::dwMediaModes, 4},
        {&LINEDEVCAPS::dwDevCapFlags, 0x1E0}, {&LINEDEVCAPS::dwMaxNumActiveCalls, 1},
        {&LINEDEVCAPS::dwRingModes, 1},       {&LINEDEVCAPS::dwLineFeatures, 8},
        {&LINEDEVCAPS::dwPermanentLineID, 0},
    };
    for (const auto& f : fields) {
        EXPECT_EQ(caps->*f.field, f.want);
    }
    EXPECT_TRUE(untouchedFrom(300));

    // Exactly the needed size is the smallest with which the strings are delivered. They share the
    // 410 - 252 = 158 bytes behind the fixed part.
    caps = structure<LINEDEVCAPS>(410);
    ASSERT_EQ(provider_.lineGetDevCaps(caps), 0);
    EXPECT_EQ(caps->dwUsedSize, 410u);
    EXPECT_EQ(caps->dwProviderInfoOffset, 252u);
    EXPECT_EQ(wideAt(caps->dwProviderInfoOffset, caps->dwProviderInfoSize), "Korvane TAPI");
    // The line name follows the provider information directly, so its offset depends on the size
    // of the string before it.
    EXPECT_EQ(caps->dwLineNameOffset, 252u + caps->dwProviderInfoSize);
    EXPECT_EQ(
        wideAt(caps->dwLineNameOffset, caps->dwLineNameSize),
        GetParam() ? "Korvane TAPI Interface (TAPI 2.0)" : "Korvane TAPI Interface NT (TAPI 2.0)");
    EXPECT_TRUE(untouchedFrom(410));
}

// Every fixed structure: too small a structure learns the size it needs and nothing is
// written beyond the size it gave.
TEST_P(FixedAnswers, TooSmallAStructureGetsTheNeededSizeAndNoOverrun) {
    HDRVCALL call = nullptr;
    // The return value is the request ID, even for a call that is refused: the refusal itself goes
    // to the completion callback.
    ASSERT_EQ(provider_.lineMakeCall(1, line_, testing::tapiCall(), &call, nullptr, nullptr), 1);
    // (No destination: the call is refused, so the call handle names the line's record.)
    call = reinterpret_cast<HDRVCALL>(line_);
    // The call functions below need a call on the line. The handle is set by hand, so no program
    // and no real request are involved.
    provider_.openLine()->htCall = testing::tapiCall();
    struct Case {
        const char* what;
        DWORD needed;
        // Taking a void pointer hides the different structure types, so that one loop can run the
        // same three sizes through all the functions.
        std::function<LONG(void*)> get;
    };
    const Case cases[] = {
        {"devcaps", 410,
         [&](void* s) { return provider_.lineGetDevCaps(static_cast<LINEDEVCAPS*>(s)); }},
        {"addresscaps", 228,
         [&](void* s) {
             return provider_.lineGetAddressCaps(7, 0, static_cast<LINEADDRESSCAPS*>(s));
         }},
        {"addressstatus", 64,
         [&](void* s) {
             return provider_.lineGetAddressStatus(line_, static_cast<LINEADDRESSSTATUS*>(s));
         }},
        {"linedevstatus", 88,
         [&](void* s) {
             return provider_.lineGetLineDevStatus(line_, static_cast<LINEDEVSTATUS*>(s));
         }},
        {"callinfo", 324,
         [&](void* s) { return provider_.lineGetCallInfo(call, static_cast<LINECALLINFO*>(s)); }},
        {"callstatus", 56,
         [&](void* s) {
             return provider_.lineGetCallStatus(call, static_cast<LINECALLSTATUS*>(s));
         }},
    };
    for (const auto& c : cases) {
        // 40 bytes hold the three leading size fields but are fewer than any case needs, the
        // smallest being 56. The used size is therefore 12, the three fields of 4 bytes each.
        auto* s = structure<VarHeader>(40);
        EXPECT_EQ(c.get(s), LINEERR_STRUCTURETOOSMALL) << c.what;
        EXPECT_EQ(s->dwNeededSize, c.needed) << c.what;
        EXPECT_EQ(s->dwUsedSize, 12u) << c.what;
        EXPECT_TRUE(untouchedFrom(40)) << c.what;
        // 8 bytes end right before the used size, which sits at offset 8. Writing that field as in
        // the step above would already be an overrun, and the mark would show it.
        s = structure<VarHeader>(8);
        EXPECT_EQ(c.get(s), LINEERR_STRUCTURETOOSMALL) << c.what;
        EXPECT_TRUE(untouchedFrom(8)) << c.what;
        // The exact size is the boundary: one that is rejected here would point to a wrong
        // comparison in the size check.
        s = structure<VarHeader>(c.needed);
        EXPECT_EQ(c.get(s), 0) << c.what;
        EXPECT_EQ(s->dwUsedSize, c.needed) << c.what;
        EXPECT_TRUE(untouchedFrom(c.needed)) << c.what;
    }
    // Takes the handle back, so that the fixture's destructor closes a line without a call.
    provider_.openLine()->htCall = nullptr;
}

TEST_P(FixedAnswers, AddressCapabilitiesAreFilledAlsoForAnUnknownAddress) {
    auto* caps = structure<LINEADDRESSCAPS>(228);
    // Address 1 does not exist, but the structure is filled before the error is returned. The
    // checks that follow read the result of this failed call.
    EXPECT_EQ(provider_.lineGetAddressCaps(7, 1, caps), LINEERR_INVALADDRESSID);
    EXPECT_EQ(caps->dwNeededSize, 228u);
    EXPECT_EQ(caps->dwLineDeviceID, 7u);
    EXPECT_EQ(caps->dwAddressSharing, 1u);
    EXPECT_EQ(caps->dwCallInfoStates, 0x30u);
    EXPECT_EQ(caps->dwCallerIDFlags, 0x40u);
    EXPECT_EQ(caps->dwConnectedIDFlags, 0u);
    EXPECT_EQ(caps->dwCallStates, 0xC31Fu);
    EXPECT_EQ(caps->dwDisconnectModes, 0x1861u);
    EXPECT_EQ(caps->dwCallFeatures, 0x200085u);
    EXPECT_EQ(caps->dwAddressFeatures, 2u);
    // A fresh structure clears what the failed call wrote before the valid address is tried.
    caps = structure<LINEADDRESSCAPS>(228);
    EXPECT_EQ(provider_.lineGetAddressCaps(7, 0, caps), 0);

    auto* status = structure<LINEDEVSTATUS>(88);
    ASSERT_EQ(provider_.lineGetLineDevStatus(line_, status), 0);
    EXPECT_EQ(status->dwRoamMode, 2u);
    EXPECT_EQ(status->dwDevStatusFlags, 5u);
    EXPECT_EQ(status->dwNumActiveCalls, 0u);
    EXPECT_EQ(status->dwLineFeatures, 8u);
    auto* address = structure<LINEADDRESSSTATUS>(64);
    ASSERT_EQ(provider_.lineGetAddressStatus(line_, address), 0);
    EXPECT_EQ(address->dwNumActiveCalls, 0u);
    EXPECT_EQ(address->dwAddressFeatures, 2u);
}

TEST_P(FixedAnswers, DeviceIdentifierOfTheLineClassOnly) {
    auto* id = structure<VARSTRING>(64);
    // The class name is given in mixed case here and in lower case further down, and both are
    // accepted: the comparison ignores case.
    ASSERT_EQ(provider_.lineGetID(line_, nullptr, 1, id, u"TAPI/Line"), 0);
    // The six fields of 4 bytes at the start of VARSTRING take 24 bytes and the device ID another
    // 4, which makes 28 and puts the ID at offset 24.
    EXPECT_EQ(id->dwNeededSize, 28u);
    EXPECT_EQ(id->dwUsedSize, 28u);
    EXPECT_EQ(id->dwStringFormat, STRINGFORMAT_BINARY);
    EXPECT_EQ(id->dwStringSize, 4u);
    EXPECT_EQ(id->dwStringOffset, 24u);
    DWORD device = 0;
    std::memcpy(&device, buffer_.data() + 24, 4);
    EXPECT_EQ(device, 7u);
    // 20 bytes are less than VARSTRING itself. Unlike the functions with fixed structures,
    // lineGetID still returns 0 here, and the caller sees from the needed size of 28 that the ID
    // was left out.
    id = structure<VARSTRING>(20);
    ASSERT_EQ(provider_.lineGetID(line_, nullptr, 1, id, u"tapi/line"), 0);
    EXPECT_EQ(id->dwNeededSize, 28u);
    EXPECT_EQ(id->dwUsedSize, 12u);
    EXPECT_TRUE(untouchedFrom(20));
    EXPECT_EQ(provider_.lineGetID(line_, nullptr, 1, structure<VARSTRING>(64), u"comm/datamodem"),
              LINEERR_NODEVICE);
    // Selecting by call makes the call handle count, and it is null. The line handle beside it is
    // valid but does not help.
    EXPECT_EQ(provider_.lineGetID(line_, nullptr, LINECALLSELECT_CALL, structure<VARSTRING>(64),
                                  u"tapi/line"),
              LINEERR_INVALCALLHANDLE);
}

// The parameter is the one the constructor reads: false builds the one-way provider and true the
// two-way one. The lambda puts the variant into the test's name.
INSTANTIATE_TEST_SUITE_P(BothVariants, FixedAnswers, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "TwoWay" : "OneWay"; });

// The installation check reads the service's provider list within its bounds.
TEST(ProviderInstalled, OwnFileNameInAnyFolderAndCaseIsRefused) {
    // Static, so that the lambda below can read it without a capture. Each case replaces the
    // contents before the check runs.
    static std::vector<std::string> names;
    auto list = [](DWORD, LINEPROVIDERLIST* list) -> LONG {
        // The list is a header of 24 bytes, an entry of 12 bytes for each name, and then the names
        // with their terminators. For "korvint.tsp" alone that is 24 + 12 + 12 = 48.
        DWORD needed = 24 + 12 * static_cast<DWORD>(names.size());
        for (const auto& n : names) {
            needed += static_cast<DWORD>(n.size() + 1);
        }
        list->dwNeededSize = needed;
        // A buffer that is too small is no error: the list returns 0 with the needed size filled
        // in and no provider written, so the caller has to compare the sizes and ask again.
        if (list->dwTotalSize < needed) {
            list->dwUsedSize = 24;
            return 0;
        }
        auto* bytes = reinterpret_cast<unsigned char*>(list);
        list->dwNumProviders = static_cast<DWORD>(names.size());
        list->dwProviderListOffset = 24;
        // The names start behind the last entry, at 24 + 12 * 2 = 48 for two providers. Offsets
        // count from the start of the list, and each name moves the next one on by its size with
        // terminator.
        DWORD text = 24 + 12 * list->dwNumProviders;
        for (std::size_t i = 0; i < names.size(); ++i) {
            LINEPROVIDERENTRY e{1, static_cast<DWORD>(names[i].size() + 1), text};
            std::memcpy(bytes + 24 + 12 * i, &e, 12);
            std::memcpy(bytes + text, names[i].c_str(), names[i].size() + 1);
            text += e.dwProviderFilenameSize;
        }
        list->dwUsedSize = needed;
        return 0;
    };
    struct Case {
        std::vector<std::string> names;
        LONG want;
    };
    // The file name must match as a whole, after any folder and in any case. The last row shows
    // near misses that do not count: the other variant's file, and a name that only begins like
    // the wanted one.
    const Case cases[] = {
        {{}, 0},
        {{"unimdm.tsp", "C:\\WINDOWS\\SYSTEM32\\KORVINT.TSP"}, LINEERR_NOMULTIPLEINSTANCE},
        {{"korvint.tsp"}, LINEERR_NOMULTIPLEINSTANCE},
        {{"korvi20.tsp", "x\\korviNT.tsp.old"}, 0},
    };
    for (const auto& c : cases) {
        names = c.names;
        EXPECT_EQ(CheckProviderInstalledWith(list, "korviNT.tsp"), c.want) << c.names.size();
    }
    // Without a function to ask for the list, the check fails rather than reporting that nothing
    // is installed.
    EXPECT_EQ(CheckProviderInstalledWith(nullptr, "korviNT.tsp"), LINEERR_OPERATIONFAILED);
    EXPECT_EQ(CheckProviderInstalled("korviNT.tsp", false), 0);
}

}  // namespace
}  // namespace korvane::tsp
