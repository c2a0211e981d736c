#!/usr/bin/env python3
"""Writes the seed corpora of the CAPI coder fuzz targets (capi_message, capi_struct, ber,
q931_elements, facility_indication). The BER seeds are the openssl-made fixtures of
tests/capi/data. Run from anywhere; it writes next to itself."""
import os
import shutil
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def s(data: bytes) -> bytes:
    """A CAPI struct of data (short or long prefix)."""
    if len(data) < 255:
        return bytes([len(data)]) + data
    return b"\xff" + struct.pack("<H", len(data)) + data


def msg(command: int, sub: int, number: int, address: int, params: bytes) -> bytes:
    body = struct.pack("<HBBHI", 1, command, sub, number, address) + params
    return struct.pack("<H", len(body) + 2) + body


def write(target: str, name: str, data: bytes) -> None:
    folder = os.path.join(HERE, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


called = s(b"\x81" + b"301234")
calling = s(b"\x21\x83" + b"0891111")
bp = s(struct.pack("<HHH", 1, 1, 0) + b"\x00\x00\x00\x00")
ai = s(b"\x00\x00\x00\x00\x00")
write("capi_message", "connect_req", msg(0x02, 0x80, 1, 1, struct.pack("<H", 1) + called + calling
                                         + b"\x00\x00" + bp + b"\x00\x00\x00" + ai))
write("capi_message", "connect_ind", msg(0x02, 0x82, 2, 0x101, struct.pack("<H", 1) + called
                                         + calling + b"\x00\x00" + s(b"\x80\x90\xa3") + b"\x00\x00"
                                         + b"\x00"))
write("capi_message", "data_b3_ind", msg(0x86, 0x82, 3, 0x10101, struct.pack("<IHHHQ", 0, 160, 7, 0, 0)))
write("capi_message", "data_b3_req_32", msg(0x86, 0x80, 3, 0x10101, struct.pack("<IHHH", 0, 160, 7, 0)))
write("capi_message", "info_ind", msg(0x08, 0x82, 4, 0x101, struct.pack("<H", 0x0008) + s(b"\x80\x90")))
write("capi_message", "facility_ind", msg(0x80, 0x82, 5, 0x101, struct.pack("<H", 3)
                                          + s(struct.pack("<H", 0x8012) + s(struct.pack("<H", 5)))))
write("capi_message", "disconnect_b3_ind", msg(0x84, 0x82, 6, 0x10101, struct.pack("<H", 0x3301) + s(b"ok")))
write("capi_message", "connect_resp_long", msg(0x02, 0x83, 7, 0x101, struct.pack("<H", 0) + bp + b"\x00\x00\x00"
                                               + s(b"\x00\x00" + s(b"u" * 260) + b"\x00\x00")))
write("capi_message", "manufacturer_ind", msg(0xFF, 0x82, 8, 1, struct.pack("<III", 0x44444944, 1, 2) + s(b"xyz")))

write("capi_struct", "calling", calling)
write("capi_struct", "facility_number", s(b"\x01\x21\x80" + b"0301234"))
write("capi_struct", "long", s(bytes(range(256)) + b"\x00" * 44))
write("capi_struct", "nested", s(b"\x02\x01\x00" + s(b"ab") + b"\x00"))

for name in sorted(os.listdir(os.path.join(HERE, "..", "..", "tests", "capi", "data"))):
    if name.endswith(".ber"):
        os.makedirs(os.path.join(HERE, "ber"), exist_ok=True)
        shutil.copy(os.path.join(HERE, "..", "..", "tests", "capi", "data", name),
                    os.path.join(HERE, "ber", name[:-4]))

write("q931_elements", "cause", struct.pack("<H", 0x0008) + b"\x80\x90")
write("q931_elements", "cause_3a", struct.pack("<H", 0x0008) + b"\x02\x80\x91")
write("q931_elements", "display", struct.pack("<H", 0x0028) + b"Hallo")
write("q931_elements", "datetime", struct.pack("<H", 0x0029) + bytes([24, 6, 1, 13, 5, 9]))
write("q931_elements", "channel", struct.pack("<H", 0x0018) + b"\x89")
write("q931_elements", "charge", struct.pack("<H", 0x4000) + struct.pack("<I", 12))
write("q931_elements", "message_type", struct.pack("<H", 0x8045))
write("q931_elements", "called", struct.pack("<H", 0x0070) + b"\x81" + b"301234")

fac = s(b"\x01\x21\x80" + b"0301111")
mwi = struct.pack("<HIHH", 1, 3, 0, 42) + fac + fac + s(b"20240601120000") + called
write("facility_indication", "mwi", s(struct.pack("<H", 0x8014) + s(mwi)))
entry = struct.pack("<HH", 0, 1) + fac + called + b"\x00"
write("facility_indication", "interrogate", s(struct.pack("<H", 0x000B)
                                              + s(struct.pack("<HI", 0, 7) + s(entry * 3))))
erase = struct.pack("<HHHH", 1, 2, 3, 16) + b"\x00\x00\x00" + called + b"\x00" + fac + b"\x00"
write("facility_indication", "ccbs_erase", s(struct.pack("<H", 0x8011) + s(erase)))
write("facility_indication", "conf_supported", s(struct.pack("<H", 0) + s(struct.pack("<HI", 0, 0x3FF))))
