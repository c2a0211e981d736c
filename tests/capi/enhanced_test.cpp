// The texts of the supplementary-service layer: forwarding types, basic services and
// service failures, in the program's own German and from the English language data.
#include "capi/enhanced.h"

#include <gtest/gtest.h>

#include "capi/capi_instance.h"
#include "foundation/string_table.h"
#include "foundation/text.h"
#include "platform/msg/message_loop.h"

namespace korvane {
namespace {

class EnhancedTextsTest : public ::testing::Test {
  protected:
    platform::MessageLoop loop;
    TCapiInstance<TCapiEnhanced> engine;
};

TEST_F(EnhancedTextsTest, ForwardingTypesAndBasicServices) {
    const std::pair<std::uint32_t, const char*> forwarding[] = {
        {0, "Immer"}, {1, "Bei Besetzt"}, {2, "Verzögert"}, {3, "Aus"}, {7, "Aus"}};
    for (const auto& [type, text] : forwarding) {
        EXPECT_EQ(engine.ForwardingTypeText(type), utf8ToCp1252(text)) << type;
    }
    const std::pair<std::uint32_t, const char*> services[] = {{0, "Alle"},
                                                              {1, "Sprache"},
                                                              {3, "Audio 3.1kHz"},
                                                              {5, "Multirate"},
                                                              {6, "6"},
                                                              {31, "31"},
                                                              {32, "Telefonie 3.1kHz"},
                                                              {37, "Telefax G3"},
                                                              {42, "Audiographische Konf."},
                                                              {43, "43"}};
    for (const auto& [code, text] : services) {
        EXPECT_EQ(engine.BasicServiceText(code), text) << code;
    }
}

TEST_F(EnhancedTextsTest, EnglishTextsComeFromTheLanguageData) {
    ResModule english = loadResModule("isdn_uk.dll");
    if (!english) {
        GTEST_SKIP() << "the English language data (data/lang/isdn_uk) was not found";
    }
    engine.SetEnglishTexts(true);
    engine.SetResModule(english);
    EXPECT_EQ(engine.ForwardingTypeText(1), "On busy");
    EXPECT_EQ(engine.BasicServiceText(36), "Video telephony");
    EXPECT_EQ(engine.BasicServiceText(6), "6");
}

TEST_F(EnhancedTextsTest, ServiceFailures) {
    const std::pair<std::uint16_t, const char*> cases[] = {
        {0x3303, "Time-out: network did not respond within the required time"},
        {0x3301, ""},
        {0x3600, "Supplementary service failure (notSubscribed)"},
        {0x360B, "Supplementary service failure (resourceUnavailable)"},
        {0x3601, "Supplementary service failure (Unknown: 0x3601)"},
        {0x3707, "Supplementary service request-context failure (unexpectedChildOperation)"},
        {0x3708, "Supplementary service request-context failure (Unknown: 0x3708)"},
        {0x1234, ""},
    };
    for (const auto& [info, text] : cases) {
        EXPECT_EQ(engine.SupplServiceErrorText(info), text) << std::hex << info;
    }
    EXPECT_FALSE(engine.SupplServiceErrorText(0x3490).empty()) << "a network cause has a text";
}

TEST_F(EnhancedTextsTest, WithoutRegistrationNothingIsSupported) {
    EXPECT_FALSE(engine.MWISupported(1));
    EXPECT_EQ(engine.ErrorCode(), kCapiStatusSupplNotSupported);
    EXPECT_FALSE(engine.Hold(1));
    EXPECT_EQ(engine.ErrorCode(), kCapiStatusInvalidLine);
}

}  // namespace
}  // namespace korvane
