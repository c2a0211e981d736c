#!/usr/bin/env python3
# Writes settings_export.reg: the REGEDIT4 text that the export of the store built by
# regedit4_test.cpp (GoldenExport) must give, worked out here independently of the C++
# writer: 26 bytes on the first hex line, 25 on each continuation line, CR LF line ends,
# Windows-1252 text.  Run: python3 tests/foundation/data/make_settings_export.py
import os

def hexdata(data, prefix='hex:'):
    out = prefix
    for i, b in enumerate(data):
        out += '%02X' % b
        if i + 1 < len(data):
            out += ','
            if i > 0 and i % 25 == 0:
                out += '\\\r\n'
    return out

def esc(s):
    return s.replace('\\', '\\\\').replace('"', '\\"')

root = 'HKEY_CURRENT_USER\\Software\\Dravenholt Software\\Korvane 2\\Settings'
lines = ['REGEDIT4', '', '[' + root + ']',
         '@="Standard"',
         '"ProgramDir"="%s"' % esc('C:\\Programme\\Korvane'),
         '"%s"="%s"' % (esc('Quote "name"'), esc('say "hi" \\o/')),
         '"%s"=dword:0000002A' % esc('Back\\slash'),
         '"Flag"=dword:FFFFFFFF']
for n in (0, 26, 27, 51, 52):
    lines.append('"Bin%d"=%s' % (n, hexdata(bytes(range(n)))))
lines.append('"Money"=' + hexdata(bytes([6, 0, 0, 0, 0, 0, 0, 0, 0x58, 2, 0, 0, 0, 0, 0, 0])))
lines.append('"Umlaut"="Gr\xfc\xdfe"')
lines.append('"Lines"=' + hexdata(b'a\r\nb\0', 'hex(1):'))
lines.append('"Path"=' + hexdata(b'%TEMP%\0', 'hex(2):'))
lines += ['', '[' + root + '\\Location]', '"CountryCode"="49"']
lines += ['', '[' + root + '\\Windows]', '"MainWndLeft"=dword:00000064']
lines += ['', '[' + root + '\\Windows\\CallPlanner]', '"Left"=dword:0000000A']
text = ''.join(line + '\r\n' for line in lines)
here = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(here, 'settings_export.reg'), 'wb') as f:
    f.write(text.encode('cp1252'))
