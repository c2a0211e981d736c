#!/usr/bin/env python3
"""Writes the golden record-store files of the record tests, byte by byte from the stream
layouts, independently of the C++ code. Run from this folder:

    python3 make_fixtures.py

Texts are Windows-1252; integers little-endian; date-times are days since 1899-12-30 as
IEEE doubles; charges are 6-byte reals (exponent byte with bias 129, 39-bit fraction, sign
in the top bit of the last byte).
"""
import datetime
import math
import struct

CP = "cp1252"


def s(text):
    """A zero-terminated text."""
    return text.encode(CP) + b"\0"


def u8(v):
    return struct.pack("<B", v)


def u16(v):
    return struct.pack("<H", v)


def i32(v):
    return struct.pack("<i", v)


def u32(v):
    return struct.pack("<I", v)


def f64(v):
    return struct.pack("<d", v)


def when(*args):
    delta = datetime.datetime(*args) - datetime.datetime(1899, 12, 30)
    return delta.days + delta.seconds / 86400.0


def real48(v):
    if v == 0:
        return bytes(6)
    sign = 1 if v < 0 else 0
    m, e = math.frexp(abs(v))
    f = round((2 * m - 1) * 2**39)
    if f == 2**39:
        f, e = 0, e + 1
    return bytes([e + 128]) + (f | (sign << 39)).to_bytes(5, "little")


def party(digits, ton=0, plan=1, pres=0, screen=0):
    raw = digits.encode(CP)
    assert len(raw) <= 25
    return bytes([ton, plan, pres, screen, len(raw)]) + raw.ljust(25, b"\0")


def subaddress(text="", kind=0, odd=0):
    raw = text.encode(CP)
    return bytes([kind, odd, len(raw)]) + raw.ljust(20, b"\0")


def weekdays(days):
    return bytes(days)


# Phone book -------------------------------------------------------------------------------
def book_entry(name, number, packed, marker="", note="", extended=True):
    out = s(name) + s(number) + u8(packed)
    if extended:
        out += s(marker) + s(note) + s("") * 4
    return out


PHONEBOOK = [
    book_entry("Müller, Anna", "0301234567", 0x00, "", "Familie"),
    book_entry("Schröder, Uwe", "+49 (89) 765432", 0x43, "~5551234", "Arbeit"),  # key 3, Shift
    book_entry("Pizza-Dienst", "069 1111", 0x9A, "~", ""),  # key 10, Alt, Option2 1
]
CONTACTS = [
    book_entry("Kollege Klein", "0221 98765", 0x00, "", "Outlook"),
]
# Non-canonical packed bytes and what the table writes for them.
OPTIONS_IN = [
    book_entry("Alle Bits", "1", 0xFF),
    book_entry("Nur oben", "2", 0xC0),
    book_entry("Taste 15", "3", 0x0F),
]
OPTIONS_OUT = [
    book_entry("Alle Bits", "1", 0xBA),  # Option1 10, Option2 3, Option3 2
    book_entry("Nur oben", "2", 0x00),   # Option1 0: Option3 stays 0
    book_entry("Taste 15", "3", 0x0A),   # Option1 clamped to 10
]

# Call journal -----------------------------------------------------------------------------
def journal_entry(time, own, remote, text1, composite, reason, duration, charge, direction):
    return (f64(time) + own + remote + s(text1) + s(composite) + u16(reason) + i32(duration) +
            real48(charge) + u8(direction))


JOURNAL = [
    journal_entry(when(2024, 3, 5, 14, 30), party("5551234"), party("0301234567", ton=2),
                  "Müller, Anna", "", 0x3490, 125, 0.12, 1),
    journal_entry(when(2024, 3, 5, 15, 0, 30), party("5551234"), party("08912345"),
                  "Schröder, Uwe", 'Büro##CD##"CD","0171222333","MSG","!%rec 0001.wav"',
                  0x3490, 0, 0, 2),
    journal_entry(when(2024, 3, 6, 9, 15), party("5559876"), party(""), "", "",
                  0x34A2, -1, 1.5, 2),
    journal_entry(when(2024, 3, 6, 10, 0), party("5559876"), party("040777"), "Praxis",
                  '##CD##"MSG","!C:\\Aufnahmen\\anruf.wav"', 0x3490, 42, 0, 1),
]

# Own numbers ------------------------------------------------------------------------------
MSN = [s("Privat") + s("5551234") + u8(0), s("") + s("5559876") + u8(1),
       s("Büro «Süd»") + s("5550000") + u8(255)]

# Call deflection --------------------------------------------------------------------------
def deflection(pres, target, active, msn, number, caller, service, mode, t_from, t_to, days,
               w1, w2, block):
    return (u8(pres) + party(target) + subaddress() + u8(active) + s(msn) + s(number) +
            u8(caller) + u8(service) + u8(mode) + f64(t_from) + f64(t_to) + weekdays(days) +
            u16(w1) + u16(w2) + bytes(block))


DEFLECTION = [
    deflection(255, "01712345678", 255, "5551234", "", 0, 1, 0, 0.0, 0.0, [1] * 7, 0, 0,
               [0] * 5),
    deflection(0, "0301111", 0, "5559876", "0891*", 3, 4, 1, 8 / 24, 17.5 / 24,
               [0, 1, 1, 1, 1, 1, 0], 7, 0x1234, [1, 2, 3, 4, 5]),
]

# Voice box --------------------------------------------------------------------------------
def voicebox(active, name, delay, reject, announce, beep, closing, max_time, only, early, msns,
             number, caller, cond, mode, t_from, t_to, days, text1, value8, byte, text2, value32):
    return (u8(active) + s(name) + u16(delay) + u8(reject) + s(announce) + s(beep) + s(closing) +
            u16(max_time) + u8(only) + u8(early) + s(msns) + s(number) + u8(caller) + u8(cond) +
            u8(mode) + f64(t_from) + f64(t_to) + weekdays(days) + s(text1) + bytes(value8) +
            u8(byte) + s(text2) + u32(value32))


VOICEBOX = [
    voicebox(255, "Abends", 15, 0, "ansage.wav", "beep.wav", "", 120, 0, 255, "5551234", "", 0,
             0, 1, 18 / 24, 23.99 / 24, [1] * 7, "", [0] * 8, 0, "", 0),
    voicebox(0, "Urlaub", 0, 255, "urlaub.wav", "", "tschüss.wav", 0, 255, 0, "", "030*", 3, 9,
             2, 0.25, 0.75, [0, 1, 0, 1, 0, 1, 0], "frei", [1, 2, 3, 4, 5, 6, 7, 8], 77, "x",
             0xDEADBEEF),
]

# Call forwarding --------------------------------------------------------------------------
def aws(status, procedure, service, served, target, state, reserved):
    assert len(status) == 15 and len(reserved) == 10
    return (bytes(status) + u16(procedure) + u16(service) + party(served) + party(target) +
            subaddress() + u8(state) + bytes(reserved))


AWS = [
    aws([0] * 15, 0, 0, "5551234", "01712345678", 4, [0] * 10),
    # status: info 0x3490 at byte 2, request handle 0x01020304 at byte 4, task result from 8
    aws([9, 0, 0x90, 0x34, 4, 3, 2, 1, 1, 0x11, 0x22, 0, 0, 0, 0], 2, 1, "5559876", "0301111",
        8, list(range(10))),
]

# Call planner (short entry layout: the planner's stream has no header) ---------------------
def planner(subject, second, third, done, due, entry, fourth, block):
    return (s(subject) + s(second) + s(third) + u8(done) + f64(due) + entry + s(fourth) +
            bytes(block))


PLANNER = [
    planner("Rückruf", "", "vormittags", 0, when(2024, 4, 1, 10, 0),
            book_entry("Müller, Anna", "0301234567", 0x00, extended=False), "", [0] * 15),
    planner("Angebot", "intern", "", 1, when(2024, 2, 1, 16, 30),
            book_entry("Schröder, Uwe", "08912345", 0x43, extended=False),
            "/home/u/angebot.pdf", list(range(15))),
]

NUMBERS = [s("0301234567"), s("08912345"), s("+49 171 2345678")]


def write(name, data):
    with open(name, "wb") as f:
        f.write(data)


write("phonebook.dat", b"JFM2" + b"".join(PHONEBOOK))
write("phonebook_without_2.dat", b"JFM2" + PHONEBOOK[0] + PHONEBOOK[2])
write("contacts.dat", b"JFM2" + b"".join(CONTACTS))
write("phonebook_options.dat", b"JFM2" + b"".join(OPTIONS_IN))
write("phonebook_options.saved.dat", b"JFM2" + b"".join(OPTIONS_OUT))
# An entry list in the short layout, without the header: read short, written extended.
write("phonebook_short.dat", book_entry("Kurz", "123", 0x01, extended=False))
write("phonebook_short.saved.dat", b"JFM2" + book_entry("Kurz", "123", 0x01))
write("journal.dat", b"".join(JOURNAL))
write("journal_without_2.dat", JOURNAL[0] + JOURNAL[2] + JOURNAL[3])
write("msn.dat", b"".join(MSN))
write("deflection.dat", b"".join(DEFLECTION))
write("voicebox.dat", b"".join(VOICEBOX))
write("aws.dat", b"".join(AWS))
write("planner.dat", b"".join(PLANNER))
write("numbers.dat", b"".join(NUMBERS))
