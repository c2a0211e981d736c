/*
 * Turns the command record into its fixed bytes and back, and wraps it for the hand-over between
 * two starts. encode and decode must go through the fields in the same order with the same widths,
 * since the bytes carry no names or tags. The hand-over functions put a 32-bit kind in front and
 * leave the record itself to encode and decode.
 */
#include "daemon/command_options.h"

#include "daemon/links/record_text.h"
#include "platform/base/bytes.h"

namespace korvane {

// The order of the writes is the layout. The widths add up to 317, for example 1 + 41 + 4 = 46
// bytes before CfText1; a field added or widened here changes the record size and needs the same
// change in decode.
std::array<std::uint8_t, kCommandRecordSize> TDaemonCommandOptions::encode() const {
    ByteWriter writer;
    writer.u8(NumberGiven);
    writeFixedText(writer, Number, kNumberField);
    writer.u8(CfActivate).u8(CfDeactivate).u8(CfProcedure).u8(CfBasicService);
    writeFixedText(writer, CfText1, kCfTextField);
    writeFixedText(writer, CfText2, kCfTextField);
    writer.u8(SwitchH).u8(SwitchX).u8(SwitchA);
    writeFixedText(writer, Profile, kProfileField);
    writer.u8(ParamGiven);
    writeFixedText(writer, Param, kParamField);
    writer.u8(SwitchW).u8(MultiInstance).u8(SwitchM).u8(ShowSplash).u8(TransferGiven);
    writeFixedText(writer, TransferTarget, kTransferField);
    writer.u8(MicGainGiven).i32(MicGain).u8(SpkGainGiven).i32(SpkGain);

    return fixedRecord<kCommandRecordSize>(writer, "the command record");
}

TDaemonCommandOptions TDaemonCommandOptions::decode(std::span<const std::uint8_t> data) {
    // The length is checked before any field is read, so a record is either read whole or refused.
    if (data.size() != kCommandRecordSize) {
        throw ERecordError("a command record of " + std::to_string(data.size()) +
                           " bytes is not the 317 bytes it must be; it is ignored");
    }
    ByteReader reader(data, "command record");
    TDaemonCommandOptions options;
    options.NumberGiven = reader.u8();
    options.Number = readFixedText(reader, kNumberField);
    options.CfActivate = reader.u8();
    options.CfDeactivate = reader.u8();
    options.CfProcedure = reader.u8();
    options.CfBasicService = reader.u8();
    options.CfText1 = readFixedText(reader, kCfTextField);
    options.CfText2 = readFixedText(reader, kCfTextField);
    options.SwitchH = reader.u8();
    options.SwitchX = reader.u8();
    options.SwitchA = reader.u8();
    options.Profile = readFixedText(reader, kProfileField);
    options.ParamGiven = reader.u8();
    options.Param = readFixedText(reader, kParamField);
    options.SwitchW = reader.u8();
    options.MultiInstance = reader.u8();
    options.SwitchM = reader.u8();
    options.ShowSplash = reader.u8();
    options.TransferGiven = reader.u8();
    options.TransferTarget = readFixedText(reader, kTransferField);
    options.MicGainGiven = reader.u8();
    options.MicGain = reader.i32();
    options.SpkGainGiven = reader.u8();
    options.SpkGain = reader.i32();
    return options;
}

std::array<std::uint8_t, kHandOverRecordSize> encodeHandOver(const TDaemonCommandOptions* options) {
    ByteWriter writer;
    writer.u32(kHandOverKindCommand);
    // A null pointer still yields a hand-over of full length, so the receiver's length check holds
    // for it too.
    if (options != nullptr) {
        writer.bytes(options->encode());
    } else {
        writer.fill(kCommandRecordSize);
    }
    return fixedRecord<kHandOverRecordSize>(writer, "the hand-over");
}

std::optional<TDaemonCommandOptions> decodeHandOver(std::span<const std::uint8_t> data) {
    if (data.size() < 4) {
        return std::nullopt;
    }
    // The kind is looked at before the length, so a short message of another kind is passed over
    // quietly instead of raising an error.
    if (ByteReader(data.first(4), "hand-over").u32() != kHandOverKindCommand) {
        return std::nullopt;
    }
    const auto record = data.subspan(4);
    if (record.size() < kCommandRecordSize) {
        throw ERecordError("a hand-over of " + std::to_string(data.size()) +
                           " bytes is shorter than the 321 bytes of a command hand-over; it "
                           "is ignored");
    }
    // decode takes exactly 317 bytes, so bytes after the record are cut off first: a message of
    // 330 bytes is read up to byte 321 and the last 9 are ignored.
    return TDaemonCommandOptions::decode(record.first(kCommandRecordSize));
}

}  // namespace korvane
