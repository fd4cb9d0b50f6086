#!/usr/bin/env python3
"""Message header pieces as Python's email package reads them, for comparison with the message unit.

Reads lines "OPERATION HEX" from standard input; writes per line the hexadecimal fields of the
result, separated by "|":
date  an RFC 822 date: year, month, day, hour, minute, second, zone in minutes (email.utils.parsedate_tz);
      nothing when it reads no date
addr  a To field value: display name, local part, domain of its first address (email.policy.default)
mime  a part header: content type, "boundary", "charset" and file name (email.policy.default)
"""
import email
import email.policy
import email.utils
import sys


def date(data):
    parts = email.utils.parsedate_tz(data.decode('latin-1'))
    return [str(v) for v in parts[:6]] + [str((parts[9] or 0) // 60)] if parts else []


def addr(data):
    message = email.message_from_bytes(b'To: ' + data + b'\r\n\r\nbody', policy=email.policy.default)
    address = message['To'].addresses[0]
    return [address.display_name, address.username, address.domain]


def mime(data):
    message = email.message_from_bytes(data + b'body', policy=email.policy.default)
    return [message.get_content_type(), message.get_param('boundary') or '', message.get_param('charset') or '',
            message.get_filename() or '']


OPERATIONS = {'date': date, 'addr': addr, 'mime': mime}

for line in sys.stdin:
    operation, _, data = line.strip().partition(' ')
    fields = OPERATIONS[operation](bytes.fromhex(data))
    print('|'.join(f.encode('utf-8').hex() for f in fields))
