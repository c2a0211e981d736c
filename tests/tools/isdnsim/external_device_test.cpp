// Controllers that stand for telephone audio equipment: their manufacturer text and
// profile, and the device requests logged decoded and confirmed as the device would.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/tools/isdnsim/capi_client.h"
#include "tests/tools/isdnsim/sim_process.h"

namespace isdnsim::test {
namespace {

// The device name goes into the text unchecked, so a test can also hand in a kind that does not
// exist.
std::string configWith(const std::string& device) {
    return "[controller 1]\nchannels = 2\nmsn = 5551\ndevice = " + device + "\n";
}

// The file is opened and read from the start at each call, so a test sees what has been logged up
// to that moment while the simulator is still running.
std::string logOf(const SimProcess& sim) {
    std::ifstream in(sim.logPath());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A MANUFACTURER_REQ in the vendor form: header, controller, manufacturer id, the bytes.
Bytes manufacturerRequest(unsigned appl, std::uint32_t manufacturer, const Bytes& data) {
    // The first two bytes are the total length, low byte first, and are filled in at the end.
    // After the application id come the command 0xFF, the subcommand 0x80 for a request, message
    // number 7 and controller 1.
    Bytes m{0,
            0,
            static_cast<std::uint8_t>(appl),
            static_cast<std::uint8_t>(appl >> 8),
            0xFF,
            0x80,
            7,
            0,
            1,
            0,
            0,
            0};
    // The manufacturer id goes out low byte first, as CAPI codes its numbers: 0x44444944 becomes
    // 44 49 44 44.
    for (int shift = 0; shift < 32; shift += 8) {
        m.push_back(static_cast<std::uint8_t>(manufacturer >> shift));
    }
    m.insert(m.end(), data.begin(), data.end());
    // Only the low length byte is written, so a message must stay below 256 bytes. With twelve
    // bytes of data it is 12 + 4 + 12 = 28.
    m[0] = static_cast<std::uint8_t>(m.size());
    return m;
}

TEST(ExternalDevice, EachKindGivesItsManufacturerTextAndExternalEquipmentFlag) {
    struct Case {
        const char* device;
        const char* manufacturer;
        bool external;
    };
    const Case cases[] = {
        {"external", "isdnsim simulated ISDN network", true},
        {"berkom", "Berkom ISDN telephone adapter (isdnsim)", true},
        {"eicon", "Eicon DIVA CT (isdnsim)", true},
        {"billion", "Billion BIPAC (isdnsim)", false},
        {"isdn-company", "ISDN Company", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        SimProcess sim(configWith(c.device));
        unsigned char text[64] = {};
        ASSERT_NE(capi20_get_manufacturer(1, text), nullptr);
        EXPECT_STREQ(reinterpret_cast<char*>(text), c.manufacturer);
        unsigned char profile[64] = {};
        ASSERT_EQ(capi20_get_profile(1, profile), 0u);
        // The profile starts with two 16-bit words, so byte 4 is the lowest byte of the global
        // options, where 0x02 marks external equipment.
        EXPECT_EQ((profile[4] & 0x02) != 0, c.external);
    }
}

TEST(ExternalDevice, AnUnknownDeviceKindIsRefusedWithTheKindsThereAre) {
    // The refusal has to surface as an exception of the constructor, so no test can go on with a
    // simulator that did not take its configuration.
    EXPECT_THROW(SimProcess sim(configWith("telefunken")), std::runtime_error);
}

TEST(ExternalDevice, BerkomRequestsAreLoggedDecodedAndConfirmed) {
    SimProcess sim(configWith("berkom"));
    CapiApp app;
    // The explicit length keeps the zero bytes, at which a plain literal would end. Read as words,
    // low byte first, these are 1, 2, 1 and 3, which the log shows as function 1, then 2, then the
    // values 1 and 3.
    const Bytes parameter = capiStruct(std::string("\x01\x00\x02\x00\x01\x00\x03\x00", 8));
    _cmsg req;
    capi_cmsg_header(&req, 0, CAPI_FACILITY, CAPI_REQ, 0, 1);
    req.FacilitySelector = 4;
    // The message structure only points at these bytes, so the parameter has to live until put has
    // coded the message.
    req.FacilityRequestParameter = const_cast<std::uint8_t*>(parameter.data());
    ASSERT_EQ(app.put(req), 0u);
    const Message conf = app.expect(CAPI_FACILITY, CAPI_CONF);
    EXPECT_EQ(conf.decoded().Info, 0);
    EXPECT_NE(logOf(sim).find("Berkom function 1 (audio path), 2, values 1 3 "
                              "[01 00 02 00 01 00 03 00] to 0x00000001"),
              std::string::npos)
        << logOf(sim);
}

TEST(ExternalDevice, SelectorFourIsNotSupportedWithoutABerkomAdapter) {
    // This device counts as external equipment too, so the refusal shows that selector 4 depends
    // on the kind of device and not on that flag.
    SimProcess sim(configWith("eicon"));
    CapiApp app;
    const Bytes parameter = capiStruct(std::string(8, '\0'));
    _cmsg req;
    capi_cmsg_header(&req, 0, CAPI_FACILITY, CAPI_REQ, 0, 1);
    req.FacilitySelector = 4;
    req.FacilityRequestParameter = const_cast<std::uint8_t*>(parameter.data());
    ASSERT_EQ(app.put(req), 0u);
    EXPECT_EQ(app.expect(CAPI_FACILITY, CAPI_CONF).decoded().Info, 0x300B);
}

TEST(ExternalDevice, ManufacturerRequestsOfTheDeviceAreLoggedDecodedAndConfirmed) {
    struct Case {
        const char* device;
        std::uint32_t manufacturer;
        Bytes data;
        std::string logged;
        Bytes confirmation;  // empty: no answer
    };
    // The first request is the word 2 and two length-prefixed structs of four bytes, which the log
    // splits in the same way. In the volume requests the byte after the word is the level: 0x38 is
    // 56 and 0x10 is 16. The last case sends the first one's manufacturer id to a device that does
    // not know it.
    const Case cases[] = {
        {"eicon",
         0x44444944,
         {0x02, 0x00, 0x04, 0x1C, 0x02, 0x01, 0x05, 0x04, 0x7F, 0x02, 0x18, 0x01},
         "DIVA DI_ADV_CODEC (2), 4: 1C 02 01 05, 4: 7F 02 18 01",
         {0x02, 0x00, 0x00, 0x00}},
        {"billion", 0x3365, {0x03, 0x00, 0x38}, "Billion output volume 56 [03 00 38]", {0, 0}},
        {"isdn-company", 0x3365, {0x02, 0x00, 0x10}, "Billion input volume 16 [02 00 10]", {0, 0}},
        {"berkom", 0x44444944, {0x02, 0x00}, "is not supported; no answer", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        SimProcess sim(configWith(c.device));
        CapiApp app;
        Bytes request = manufacturerRequest(app.id(), c.manufacturer, c.data);
        // The bytes go straight to the library, past the message structure the other tests fill,
        // because the vendor form is built by hand here.
        ASSERT_EQ(capi20_put_message(app.id(), request.data()), 0u);
        // Silence always costs the whole wait, so it is kept short; an expected answer may take
        // longer and ends the wait when it arrives.
        const auto answer = app.next(c.confirmation.empty() ? 300 : 5000);
        if (c.confirmation.empty()) {
            EXPECT_FALSE(answer.has_value());
        } else {
            ASSERT_TRUE(answer.has_value());
            EXPECT_EQ(answer->command(), 0xFF);
            EXPECT_EQ(answer->subcommand(), CAPI_CONF);
            // The first 16 bytes are the 12 of header and controller and the 4 of the manufacturer
            // id; what remains is the device's own answer.
            EXPECT_EQ(Bytes(answer->raw.begin() + 16, answer->raw.end()), c.confirmation);
        }
        EXPECT_NE(logOf(sim).find(c.logged), std::string::npos) << logOf(sim);
    }
}

}  // namespace
}  // namespace isdnsim::test
