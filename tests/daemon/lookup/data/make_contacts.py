#!/usr/bin/env python3
"""Writes the vCard fixtures of the contact-reader tests into contacts/ (run from this folder).

The cards are hand-written vCard 2.1 (as Outlook exports it), 3.0 (RFC 2426, as Evolution
writes it) and 4.0 (RFC 6350), with CR LF line ends. Folders named "Deleted Items" must never
be read; "Work" is a sub-folder that is. Files not ending in .vcf are never read.
"""
import os

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'contacts')


def card_file(name, text, encoding='utf-8'):
    path = os.path.join(HERE, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'wb') as f:
        f.write(text.replace('\n', '\r\n').encode(encoding))


# Filed as "Muster, Hans", a mobile and a business number; the fax is not read.
card_file('muster.vcf', '''BEGIN:VCARD
VERSION:3.0
N:Muster;Hans;;;
FN:Hans Muster
X-EVOLUTION-FILE-AS:Muster\\, Hans
TEL;TYPE=CELL:+49 (171) 2345678
TEL;TYPE=WORK,VOICE:+49 (30) 1234567
TEL;TYPE=WORK,FAX:+49 (30) 1234599
END:VCARD
''')

# Every kind of number in one vCard 4.0 card: quoted type lists, tel: URIs, PREF=1, a folded
# N line; the second HOME and WORK numbers become the second home and business numbers, the
# pager is not read.
card_file('all_types.vcf', '''BEGIN:VCARD
VERSION:4.0
FN:Erika Mustermann-Lüdenscheid
N:Mustermann-L
 üdenscheid;Erika;;;
TEL;TYPE="home,voice";VALUE=uri:tel:+49-89-1111111
TEL;TYPE=home:089 2222222
TEL;TYPE=cell:0171 3333333
TEL;TYPE="work,voice";VALUE=uri:tel:+49-40-4444444;ext=12
TEL;TYPE=work:040 5555555
TEL;TYPE=X-EVOLUTION-ASSISTANT:040 6666666
TEL;TYPE=car:0172 7777777
TEL;TYPE=X-EVOLUTION-COMPANY:040 8888888
TEL;TYPE=voice:0800 9999999
TEL;PREF=1:+49 (89) 1010101
TEL;TYPE=isdn:+49 (89) 1212121
TEL;TYPE=pager:0190 000000
END:VCARD
''')

# Outlook's vCard 2.1: a company without a person (no FN, an empty N, a quoted-printable
# UTF-8 company name), then a person in ISO-8859-1 quoted-printable.
card_file('company.vcf', '''BEGIN:VCARD
VERSION:2.1
N:;;;;
ORG;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:ACME M=C3=BCller GmbH;Vertrieb
TEL;WORK;VOICE:+49 (69) 7654321
TEL;VOICE:+49 (69) 7654300
END:VCARD
BEGIN:VCARD
VERSION:2.1
N;CHARSET=ISO-8859-1;ENCODING=QUOTED-PRINTABLE:Gr=FC=DFe;J=F6rg
TEL;HOME:0221 123456
END:VCARD
''')

# Damaged: a card with a line that is no property, a good card, a card cut off.
card_file('malformed.vcf', '''BEGIN:VCARD
VERSION:3.0
N:Kaputt;Karl;;;
this line has no colon
TEL:0911 111111
END:VCARD
BEGIN:VCARD
VERSION:3.0
N:Heil;Helga;;;
TEL;TYPE=HOME:0911 222222
END:VCARD
BEGIN:VCARD
VERSION:3.0
N:Abgeschnitten;Anna;;;
TEL:0911 333333
''')

# Not a vCard at all: the bytes 0..255, four times.
with open(os.path.join(HERE, 'binary.vcf'), 'wb') as f:
    f.write(bytes(range(256)) * 4)

card_file('notes.txt', '''BEGIN:VCARD
VERSION:3.0
N:Text;Tina;;;
TEL:0711 111111
END:VCARD
''')

card_file('Work/colleague.vcf', '''BEGIN:VCARD
VERSION:3.0
N:Kollege;Klaus;;;
TEL;TYPE=WORK:+49 (30) 7777777
END:VCARD
''')
card_file('Work/Deleted Items/gone.vcf', '''BEGIN:VCARD
VERSION:3.0
N:Weg;Walter;;;
TEL;TYPE=WORK:+49 (30) 8888888
END:VCARD
''')
card_file('Deleted Items/deleted.vcf', '''BEGIN:VCARD
VERSION:3.0
N:Geloescht;Gerd;;;
TEL;TYPE=HOME:+49 (30) 9999999
END:VCARD
''')
card_file('Deleted Items/Old/older.vcf', '''BEGIN:VCARD
VERSION:3.0
N:Alt;Albert;;;
TEL;TYPE=HOME:+49 (30) 9999998
END:VCARD
''')
