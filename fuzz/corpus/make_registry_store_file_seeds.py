#!/usr/bin/env python3
# Writes the seed files of fuzz/corpus/registry_store_file: small settings store files in the
# format of platform/registry/store_file.h.  Run: python3 fuzz/corpus/make_registry_store_file_seeds.py
import os, struct, zlib

def name(n):
    return struct.pack('<H', len(n)) + n

def key(n, values=(), subkeys=()):
    out = name(n) + struct.pack('<I', len(values))
    for vn, vt, data in values:
        out += name(vn) + struct.pack('<II', vt, len(data)) + data
    out += struct.pack('<I', len(subkeys))
    for s in subkeys:
        out += s
    return out

def store(body):
    return b'KVRG' + struct.pack('<HHI', 1, 0, len(body)) + body + struct.pack('<I', zlib.crc32(body))

seeds = {
    'empty': store(key(b'')),
    'one_value': store(key(b'', subkeys=[key(b'Software', [(b'Name', 1, b'ab\0')])])),
    'typed': store(key(b'', subkeys=[key(b'A', [(b'', 1, b'def\0'), (b'd', 4, b'\x2a\0\0\0'),
                                                (b'b', 3, bytes(range(40)))],
                                         [key(b'B'), key(b'c', [(b'x', 11, b'\1' * 8)])])])),
    'body_only': key(b'', subkeys=[key(b'K', [(b'v', 3, b'\xff' * 16)])]),
}
here = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'registry_store_file')
os.makedirs(here, exist_ok=True)
for n, data in seeds.items():
    with open(os.path.join(here, n), 'wb') as f:
        f.write(data)
