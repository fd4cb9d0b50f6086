#!/usr/bin/env python3
"""Message files for the loader's tests, and their part trees as Python's email package reads them.

message_corpus.py make FOLDER SEED   writes the corpus files and prints their names
message_corpus.py walk FILE...       prints, per file, "== FILE" and per part (walk() order) one line:
                                     parent index, content type, transfer encoding, file name and the
                                     decoded payload of a non-multipart part, each hexadecimal, "|" between
"""
import random
import sys
from email import message_from_bytes, policy
from email.message import EmailMessage


def words(r, n, extra=''):
    alphabet = 'abcdefghij KLMNOP 0123 .,;:=-_?' + extra
    return ''.join(r.choice(alphabet) for _ in range(n))


def lines(r, count, width, extra=''):
    return '\n'.join(words(r, r.randint(0, width), extra).strip() or 'x' for _ in range(count)) + '\n'


def base(r, subject):
    m = EmailMessage()
    m['From'] = 'Sender Name <sender@example.org>'
    m['To'] = 'a@example.org, "Doe, Jane" <jane@example.org>'
    m['Subject'] = subject
    m['Date'] = 'Mon, 05 Feb 2001 13:05:09 +0100'
    return m


def messages(r):
    latin = '\u00e9\u00fc\u00df'
    m = base(r, 'plain ' + words(r, 120))  # long subject: folded
    m.set_content(lines(r, 5, 60), cte='7bit')
    yield 'plain', m
    m = base(r, 'quoted caf\u00e9')
    m.set_content(lines(r, 8, 200, latin), cte='quoted-printable')
    yield 'quoted', m
    m = base(r, 'base64')
    m.set_content(lines(r, 8, 90, latin), cte='base64')
    yield 'base64', m
    m = base(r, 'eight bit')
    m.set_content(lines(r, 3, 2000, latin), cte='8bit')  # long lines
    yield 'eightbit', m
    m = base(r, 'alternative')
    m.set_content(lines(r, 4, 70))
    m.add_alternative('<html><body><p>' + words(r, 100) + '</p></body></html>\n', subtype='html')
    yield 'alternative', m
    m = base(r, 'mixed')
    m.set_content(lines(r, 4, 70, latin))
    m.add_attachment(bytes(r.randrange(256) for _ in range(r.randint(0, 5000))), maintype='application',
                     subtype='octet-stream', filename='data.bin')
    m.add_attachment(lines(r, 20, 80).encode(), maintype='text', subtype='plain', filename='notes.txt')
    yield 'mixed', m
    m = base(r, 'nested')
    m.set_content(lines(r, 4, 70))
    m.add_alternative('<html><body>' + words(r, 80) + '</body></html>\n', subtype='html')
    m.make_mixed()
    m.add_attachment(bytes(r.randrange(256) for _ in range(3000)), maintype='image', subtype='png',
                     filename='picture.png')
    yield 'nested', m


def make(folder, seed):
    r = random.Random(seed)
    for round in range(4):
        for name, m in messages(r):
            for kind, chosen in (('crlf', policy.SMTP), ('lf', policy.default)):
                path = '%s/%s-%d-%s.eml' % (folder, name, round, kind)
                with open(path, 'wb') as f:
                    f.write(m.as_bytes(policy=chosen))
                print(path)
    # Written by hand: a folded Content-Type with the boundary on its own line, NUL bytes, a bare CR.
    path = folder + '/handmade-crlf.eml'
    with open(path, 'wb') as f:
        f.write(b'From: x@example.org\r\nSubject: hand\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed;\r\n'
                b'\tboundary="=_outer"\r\n\r\npreamble\r\n--=_outer\r\nContent-Type: text/plain\r\n'
                b'Content-Transfer-Encoding: 8bit\r\n\r\nnul \x00 byte, bare \r cr\r\nline two\r\n--=_outer\r\n'
                b'Content-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n'
                b'Content-Disposition: attachment;\r\n filename="z.bin"\r\n\r\nAAEC/w==\r\n--=_outer--\r\n')
    print(path)


def walk(path):
    message = message_from_bytes(open(path, 'rb').read(), policy=policy.default)
    parts = list(message.walk())
    parents = {}
    for index, part in enumerate(parts):
        if part.is_multipart():
            for child in part.get_payload():
                parents[id(child)] = index
    out = []
    for part in parts:
        payload = b'' if part.is_multipart() else part.get_payload(decode=True) or b''
        cte = (part.get('Content-Transfer-Encoding') or '7bit').lower().strip()
        fields = [str(parents.get(id(part), -1)), part.get_content_type(), cte, part.get_filename() or '']
        out.append('|'.join([f.encode().hex() for f in fields] + [payload.hex()]))
    return out


if sys.argv[1] == 'make':
    make(sys.argv[2], int(sys.argv[3]))
else:
    for path in sys.argv[2:]:
        print('== ' + path)
        for line in walk(path):
            print(line)
