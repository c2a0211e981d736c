/*
 * Formats a CAPI message record as trace text. The head line comes first; then a writer walks the
 * message's parameter list, a byte sequence closed by kCapiEnd, and prints each parameter by its
 * type. One cursor is shared by all nesting levels, so every branch must leave it where the loop's
 * own step expects it. Binary contents go through the common dump routine.
 */
#include "capi/coding/capi_trace_text.h"

#include <chrono>
#include <cstdio>
#include <ctime>

#include "foundation/format.h"

namespace korvane {

namespace {

bool printable(uint8_t c) {
    // The ASCII ranges are spelled out, so the result does not depend on the locale. Punctuation
    // counts as unprintable: *21# is dumped as <2a>21<23>.
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == ' ';
}

template <typename... Args>
void appendText(std::string& text, const char* format, Args... args) {
    char line[160];
    const int n = std::snprintf(line, sizeof line, format, args...);
    if (n > 0) {
        // snprintf returns the length the full text would have had, so longer text is clipped to
        // the 159 characters that were stored. An error, reported as a negative value, appends
        // nothing.
        text.append(
            line, static_cast<size_t>(n) < sizeof line ? static_cast<size_t>(n) : sizeof line - 1);
    }
}

class TraceWriter {
  public:
    // Record, text and separator are only referred to, so they must outlive the writer.
    TraceWriter(const TCapiMessageRecord& r, std::string& text, std::string_view separator)
        : r_(r), text_(text), separator_(separator) {}

    void list(const uint8_t*& p, int level) {
        for (; *p != kCapiEnd; ++p) {
            const CapiParameterInfo info = CapiParameterTable(*p);
            const std::string name(info.name);
            // The top list runs at level 1 and is indented by two spaces; each nested level adds
            // one.
            text_.append(static_cast<size_t>(level) + 1, ' ');
            switch (info.type) {
                case CapiParameterType::Byte:
                case CapiParameterType::Word:
                    appendText(text_, "%s = 0x%x", name.c_str(), CapiParameterNumber(r_, *p));
                    break;
                case CapiParameterType::DWord:
                    if (*p == kCapiData) {
                        text_ += name + " = ";
                        // The data bytes are dumped instead of the pointer's value. A null pointer
                        // leaves the line ending after the equals sign.
                        if (r_.Data) {
                            CapiAppendDump({r_.Data, r_.DataLength}, text_);
                        }
                    } else {
                        appendText(text_, "%s = 0x%lx", name.c_str(),
                                   static_cast<unsigned long>(CapiParameterNumber(r_, *p)));
                    }
                    break;
                case CapiParameterType::Struct: {
                    text_ += name + " = ";
                    TCapiReadStruct reader;
                    if (reader.Parse(CapiParameterStruct(r_, *p)) && reader.DataLength() > 0) {
                        CapiAppendDump(reader.Data(), text_);
                    } else {
                        // A nil, malformed or empty struct all end up here.
                        text_ += "default";
                    }
                    break;
                }
                case CapiParameterType::Compound:
                    if (CapiParameterNumber(r_, *p) == kCapiDefault) {
                        text_ += name + " = default";
                        text_ += separator_;
                        // The loop still advances p after continue, so this relies on the skip
                        // stopping at the compound's closing mark.
                        CapiSkipCompound(p);
                        continue;
                    }
                    text_ += name;
                    text_ += separator_;
                    ++p;
                    // The nested call advances the same p and stops on the nested kCapiEnd, which
                    // the loop then steps over. Both continue statements bypass the final
                    // separator because it has already been added.
                    list(p, level + 1);
                    continue;
                case CapiParameterType::End:
                    break;
            }
            text_ += separator_;
        }
    }

  private:
    const TCapiMessageRecord& r_;
    std::string& text_;
    std::string_view separator_;
};

}  // namespace

CapiTraceTime CapiTraceTime::Now() {
    using namespace std::chrono;
    // Seconds and milliseconds come from the same reading, so they cannot fall on different sides
    // of a second boundary.
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    return {local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(ms)};
}

void CapiAppendDump(std::span<const uint8_t> bytes, std::string& text) {
    bool inRun = false;
    char hex[4];
    for (uint8_t c : bytes) {
        if (printable(c)) {
            if (inRun) {
                text += '>';
                inRun = false;
            }
            text += static_cast<char>(c);
            continue;
        }
        // The first byte of a run opens the bracket and later ones add a space, so 81 00 followed
        // by the character 5 gives <81 00>5.
        std::snprintf(hex, sizeof hex, inRun ? " %02x" : "<%02x", c);
        text += hex;
        inRun = true;
    }
    if (inRun) {
        text += '>';
    }
}

void CapiMessageTraceText(const TCapiMessageRecord& record, std::string& text,
                          std::string_view separator, const CapiTraceTime& time) {
    text.clear();
    const int index = CapiCommandIndex(record.Command, record.Subcommand);
    const std::string sep(separator);
    const std::string name(CapiMessageName(index));
    appendText(text, "%s%-26s ID=%03d #0x%04x LEN=%04d     %02d:%02d:%02d:%03d%s", sep.c_str(),
               name.c_str(), record.ApplID, record.Messagenumber,
               static_cast<int>(CapiEncodedLength(record)), time.hour, time.minute, time.second,
               time.millisecond, sep.c_str());
    const std::span<const uint8_t> parameters = CapiMessageParameters(index);
    if (parameters.empty()) {
        return;
    }
    // The walk ends at kCapiEnd and does not look at the span's size, so each nonempty parameter
    // list has to carry that mark.
    const uint8_t* p = parameters.data();
    TraceWriter(record, text, separator).list(p, 1);
}

}  // namespace korvane
