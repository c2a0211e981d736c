/*
 * Turns a TIpcPacket into the bytes of one channel message and back. Encoding writes the kind,
 * then just the fields that this kind uses; decoding reads them in the same order and yields
 * nothing for bytes it cannot use. A change of layout must therefore be made in both switches.
 */
#include "daemon/links/ipc_channel.h"

#include "platform/base/bytes.h"

namespace korvane {

std::vector<std::uint8_t> TIpcPacket::encode() const {
    ByteWriter writer;
    writer.u32(static_cast<std::uint32_t>(kind));
    switch (kind) {
        case TIpcPacketKind::Welcome:
            writer.u32(users).u32(channelSize);
            break;
        case TIpcPacketKind::Full:
            break;
        case TIpcPacketKind::Data:
            writer.bytes(data);
            break;
        case TIpcPacketKind::Result:
            writer.i32(result);
            break;
    }
    return writer.take();
}

std::optional<TIpcPacket> TIpcPacket::decode(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 4) {
        return std::nullopt;
    }
    ByteReader reader(bytes, "channel packet");
    TIpcPacket packet;
    const std::uint32_t kind = reader.u32();
    switch (kind) {
        case static_cast<std::uint32_t>(TIpcPacketKind::Welcome):
            // Two u32 fields must follow the kind, so a welcome needs at least 12 bytes; bytes
            // beyond them are ignored.
            if (!reader.canRead(8)) {
                return std::nullopt;
            }
            packet.users = reader.u32();
            packet.channelSize = reader.u32();
            break;
        case static_cast<std::uint32_t>(TIpcPacketKind::Full):
            break;
        case static_cast<std::uint32_t>(TIpcPacketKind::Data): {
            // No length is stored: the message runs to the packet's end, and a bare kind is an
            // empty message.
            const auto rest = reader.bytes(reader.remaining());
            packet.data.assign(rest.begin(), rest.end());
            break;
        }
        case static_cast<std::uint32_t>(TIpcPacketKind::Result):
            if (!reader.canRead(4)) {
                return std::nullopt;
            }
            packet.result = reader.i32();
            break;
        default:
            return std::nullopt;
    }
    // Cast only now, when the switch has ruled out values outside the enum.
    packet.kind = static_cast<TIpcPacketKind>(kind);
    return packet;
}

}  // namespace korvane
