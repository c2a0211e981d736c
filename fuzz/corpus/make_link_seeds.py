#!/usr/bin/env python3
# Writes the seed files of the link fuzz targets (remote_command, command_record, tsp_message,
# mailslot_message, line_status_record, ipc_packet, tsp_server_record, tsp_provider_list): the records as the program and its peers
# exchange them.  Run: python3 fuzz/corpus/make_link_seeds.py
import os, struct

here = os.path.dirname(os.path.abspath(__file__))

def put(target, name, data):
    folder = os.path.join(here, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), 'wb') as f:
        f.write(data)

def text(value, width):
    value = value[:width - 1]
    return value + b'\0' * (width - len(value))

def command_record(number=b'', h=0, cfa=(b'', b''), profile=b'', param=b'', td=b'', mic=None):
    r = bytes([1 if number else 0]) + text(number, 41)
    r += bytes([1 if cfa[0] else 0, 0, 1, 7]) + text(cfa[0], 41) + text(cfa[1], 41)
    r += bytes([h, 0, 0]) + text(profile, 21)
    r += bytes([1 if param else 0]) + text(param, 128)
    r += bytes([0, 0, 1, 1, 1 if td else 0]) + text(td, 21)
    r += bytes([1 if mic is not None else 0]) + struct.pack('<i', mic or 0)
    r += bytes([0]) + struct.pack('<i', 0)
    assert len(r) == 317
    return r

# Remote datagrams.
put('remote_command', 'ackreq_hangup', b'#A#ACKREQ#Z#korvane2 -h\0')
put('remote_command', 'dial', b'korvane2 -n0301234 -P"C:\\ansage.wav"\0')
put('remote_command', 'forward', b'KORVANE2 -CFA:123;456 -CFPB -CFB7 -SDIVAMICVOL=50 /~profileWork\0')
put('remote_command', 'bad_number', b'korvane2 -CFBx')
put('remote_command', 'ack', b'#A#ACK#Z#kv2msg|LINESTATE|{Line=1}\0')

# Command records and hand-overs.
full = command_record(b'0301234', 1, (b'123', b'456'), b'work', b'ansage.wav', b'0301234', -8)
put('command_record', 'record_full', full)
put('command_record', 'record_empty', bytes(317))
put('command_record', 'handover_full', struct.pack('<I', 1) + full)
put('command_record', 'handover_empty', struct.pack('<I', 1) + bytes(317))
put('command_record', 'handover_short', struct.pack('<I', 1) + full[:100])

# Copy-data requests carrying TSP messages.
def copy_data(sender, function, param, message_text, dw_data=2975):
    record = struct.pack('<II', function, param) + text(message_text, 128)
    return struct.pack('<IB', dw_data, len(sender)) + sender + record

put('tsp_message', 'connect', copy_data(b'KorvaneTSPServer', 1, 0, b''))
put('tsp_message', 'make_call', copy_data(b'KorvaneTSPServer', 3, 0, b'0301234'))
put('tsp_message', 'drop_request', copy_data(b'KorvaneTSPServer', 4, 2623747, b'x'))
put('tsp_message', 'set_state', copy_data(b'', 6, 256, b''))
put('tsp_message', 'wrong_magic', copy_data(b'KorvaneTSPServer', 1, 0, b'', 2974))

# What the program sends to the provider's server window.
put('tsp_server_record', 'connect', copy_data(b'KorvaneTSPClient', 1, 0, b''))
put('tsp_server_record', 'disconnect', copy_data(b'KorvaneTSPClient', 2, 0, b''))
put('tsp_server_record', 'set_state', copy_data(b'KorvaneTSPClient', 6, 256, b''))
put('tsp_server_record', 'get_state', copy_data(b'KorvaneTSPClient', 7, 0, b''))
put('tsp_server_record', 'incoming_call', copy_data(b'KorvaneTSPClient', 11, 0, b'0301234'))
put('tsp_server_record', 'incoming_long', copy_data(b'KorvaneTSPClient', 11, 0, b'5' * 128))
put('tsp_server_record', 'short', copy_data(b'KorvaneTSPClient', 6, 256, b'')[:60])

# Provider lists that the telephony service hands the provider's installation check.
def provider_list(names, total_slack=0):
    entries = b''
    texts = b''
    offset = 24 + 12 * len(names)
    for i, name in enumerate(names):
        entries += struct.pack('<III', i + 1, len(name) + 1, offset + len(texts))
        texts += name + b'\0'
    size = 24 + len(entries) + len(texts)
    return struct.pack('<IIIIII', size + total_slack, size, size, len(names), len(entries), 24) + entries + texts
put('tsp_provider_list', 'empty', provider_list([]))
put('tsp_provider_list', 'two', provider_list([b'unimdm.tsp', b'C:\\WINDOWS\\KORVINT.TSP']))
put('tsp_provider_list', 'bad_offset', struct.pack('<IIIIII', 40, 40, 40, 3, 36, 4000) + bytes(16))

# Mailslot messages.
put('mailslot_message', 'ping', struct.pack('<HH', 0, 0))
put('mailslot_message', 'make_call', struct.pack('<HH', 2, 0) + b'+49 (30) 1234567\0')
put('mailslot_message', 'hang_up', struct.pack('<HH', 3, 0) + b'\0')
put('mailslot_message', 'no_terminator', struct.pack('<HH', 2, 0) + b'0301234')
put('mailslot_message', 'short', b'\x02\x00\x00')

# Line-status records.
def line_status(line, state, texts):
    widths = [15, 15, 15, 50, 50, 50, 50, 50, 50]
    r = struct.pack('<IIIi', 1, 1, line, state)
    for value, width in zip(texts, widths):
        value = value[:width]
        r += value + b'\0' * (width - len(value))
    assert len(r) == 361
    return r

put('line_status_record', 'connected', line_status(1, 5, [b'Verbunden', b'', b'', b'123', b'B\xfcro', b'', b'0301234', b'', b'Erika']))
put('line_status_record', 'full_fields', line_status(2, 2, [b'S' * 15] * 3 + [b'L' * 50] * 6))

# Single-instance channel packets.
put('ipc_packet', 'welcome', struct.pack('<III', 1, 2, 1000))
put('ipc_packet', 'full', struct.pack('<I', 2))
put('ipc_packet', 'data_handover', struct.pack('<II', 3, 1) + full)
put('ipc_packet', 'result', struct.pack('<Ii', 4, 1))
