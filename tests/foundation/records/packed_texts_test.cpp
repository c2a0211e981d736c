// The phone-book entry keeps its texts in one block: every field must read back as it was
// set, whatever the order of the changes, and the entry must write the same stream as a
// record that keeps each field apart.
#include "foundation/records/packed_texts.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "foundation/records/phone_book_records.h"
#include "foundation/records/sample_records.h"

namespace korvane {
namespace {

using namespace std::string_literals;

TEST(PackedTexts, EveryTextReadsBackAfterChangesInAnyOrder) {
    // Texts with zeros inside, empty ones between, and a block past two-byte offsets.
    const std::vector<std::string> values = {
        "", "a", "x\0y"s, std::string(500, 'n'), std::string(70000, 'w'), "\0"s, "Müller",
    };
    SampleRandom random(11);
    TPackedTexts<5> texts;
    std::array<std::string, 5> model;
    for (int step = 0; step < 400; ++step) {
        const std::size_t index = random() % model.size();
        const std::string& value = values[random() % values.size()];
        texts.Set(index, value);
        model[index] = value;
        for (std::size_t i = 0; i < model.size(); ++i) {
            ASSERT_EQ(texts.Get(i), model[i]) << "step " << step << " text " << i;
        }
    }
    // A text set from a view into the block itself.
    texts.Set(0, "first");
    texts.Set(1, texts.Get(0).substr(1));
    EXPECT_EQ(texts.Get(1), "irst");
    EXPECT_EQ(texts.Get(99), "");
}

// The fields of an entry, kept apart, and the stream such an entry writes.
struct EntryModel {
    std::string name, number, note, extra;
    std::uint8_t option1 = 0, option2 = 0, option3 = 0;
    bool marker = false;
    DialableForms forms;  // made when the number changes

    static void writeText(RecordBytes& out, std::string text, std::size_t maxLen) {
        text = text.substr(0, text.find('\0'));
        text = text.substr(0, maxLen);
        out.insert(out.end(), text.begin(), text.end());
        out.push_back(0);
    }
    RecordBytes stream() const {
        RecordBytes out;
        writeText(out, name, 500);
        writeText(out, number, 500);
        out.push_back(static_cast<std::uint8_t>(((option3 & 3) << 6) | ((option2 & 3) << 4) |
                                                (option1 & 15)));
        writeText(out, marker ? "~" + extra : std::string(), 500);
        writeText(out, note, 500);
        out.insert(out.end(), 4, 0);
        return out;
    }
};

void expectFields(const TJTelefonbuchData& entry, const EntryModel& model,
                  const std::string& where) {
    EXPECT_EQ(entry.Name(), model.name) << where;
    EXPECT_EQ(entry.Number(), model.number) << where;
    EXPECT_EQ(entry.Note(), model.note) << where;
    EXPECT_EQ(entry.ExtraText(), model.extra) << where;
    EXPECT_EQ(entry.Option1(), model.option1) << where;
    EXPECT_EQ(entry.Option2(), model.option2) << where;
    EXPECT_EQ(entry.Option3(), model.option3) << where;
    EXPECT_EQ(entry.MarkerFlag(), model.marker) << where;
    for (std::size_t copy = 0; copy < TJTelefonbuchData::kDialableCopies; ++copy) {
        EXPECT_EQ(entry.DialableNumber(copy), model.forms[copy]) << where << " form " << copy;
    }
}

TEST(PhoneBookEntry, RandomChangesReadBackAndWriteTheStreamOfSeparateFields) {
    // Forms that differ from the number in some copies only, so that both kinds are kept.
    SetDialableNumberRule(nullptr, [](const std::string& number) {
        return DialableForms{number.size() % 2 ? "00" + number : number, number, "0" + number};
    });
    SampleRandom random(2026);
    TJTelefonbuchData entry;
    EntryModel model;
    for (int step = 0; step < 600; ++step) {
        const std::string text = samples::ArbitraryText(random, 520);
        switch (random() % 7) {
            case 0:
                entry.SetName(text);
                model.name = text;
                break;
            case 1:
            case 2:
                entry.SetNumber(text);
                if (text != model.number) {
                    model.forms = GetDialableForms(text);
                }
                model.number = text;
                break;
            case 3:
                entry.SetNote(text);
                model.note = text;
                break;
            case 4:
                entry.SetExtraText(text);
                model.extra = text;
                break;
            case 5:
                entry.SetMarkerFlag(!entry.MarkerFlag());
                model.marker = !model.marker;
                break;
            default:
                model.option1 = static_cast<std::uint8_t>(random() % 11);
                model.option2 = static_cast<std::uint8_t>(random() % 4);
                model.option3 = model.option1 == 0 ? 0 : static_cast<std::uint8_t>(random() % 3);
                entry.SetOption1(model.option1);
                entry.SetOption2(model.option2);
                entry.SetOption3(model.option3);
        }
        const std::string where = "step " + std::to_string(step);
        expectFields(entry, model, where);
        RecordWriter writer;
        entry.SaveFields(writer, true);
        ASSERT_EQ(writer.Bytes(), model.stream()) << where;

        // Loaded into a fresh entry, the stream gives the fields as the file holds them.
        TJTelefonbuchData loaded;
        RecordReader reader(writer.Bytes());
        loaded.LoadFromStream(reader, true);
        RecordWriter again;
        loaded.SaveFields(again, true);
        ASSERT_EQ(again.Bytes(), writer.Bytes()) << where;
    }
    EXPECT_THROW(entry.DialableNumber(3), std::out_of_range);
    SetDialableNumberRule(nullptr);
}

}  // namespace
}  // namespace korvane
