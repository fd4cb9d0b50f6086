#!/usr/bin/env python3
"""Mail encodings as Python's standard library does them, for comparison with the converter.

Reads lines "OPERATION HEX" from standard input and writes the hexadecimal result of each:
b64enc, b64dec, uuenc (45-byte lines), uudec (line by line), qpenc, qpdec, hdrenc (one RFC 2047
word or more for a Latin-1 text, never folded), hdrdec (the bytes of the decoded header).
"""
import base64
import binascii
import quopri
import sys
from email.header import Header, decode_header


def uudecode(data):
    return b''.join(binascii.a2b_uu(line) for line in data.split(b'\r\n') if line)


def hdrdec(data):
    parts = decode_header(data.decode('latin-1'))
    return b''.join(p.encode('latin-1') if isinstance(p, str) else p for p, _ in parts)


OPERATIONS = {
    'b64enc': base64.b64encode,
    'b64dec': base64.b64decode,
    'uuenc': lambda d: b''.join(binascii.b2a_uu(d[i:i + 45]) for i in range(0, len(d), 45)),
    'uudec': uudecode,
    'qpenc': quopri.encodestring,
    'qpdec': quopri.decodestring,
    'hdrenc': lambda d: Header(d.decode('latin-1'), 'iso-8859-1').encode(maxlinelen=0).encode('ascii'),
    'hdrdec': hdrdec,
}

for line in sys.stdin:
    operation, _, data = line.strip().partition(' ')
    print(OPERATIONS[operation](bytes.fromhex(data)).hex())
