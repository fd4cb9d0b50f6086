#!/usr/bin/env python3
"""Message files for the loader's tests, and how Python's email package reads them.

message_corpus.py make FOLDER SEED   writes the corpus files and prints their names
message_corpus.py walk FILE...       prints, per file, "== FILE" and lines of fields (each
                                     hexadecimal, "|" between), first the header texts:
                                       H, "subject", the decoded text
                                       H, "date", year month day hour minute second zone (parsedate_tz)
                                       H, "from" or "to", display name, address (one line per address)
                                       H, an X- field's name in lower case, its decoded text
                                     then per part, in walk() order:
                                       P, parent index, content type, transfer encoding, file name,
                                       parameters (name=value;... sorted, no boundary), decoded payload
                                       of a non-multipart part
"""
import email.utils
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


def international(r):
    """Header words in UTF-8, folded; names with commas; a charset other than UTF-8; empty parts;
    RFC 2231 file names with sections; a quoted name with escapes and a ";"."""
    m = EmailMessage()
    m['From'] = 'Jos\u00e9 M\u00fcller <jose@example.org>'
    m['To'] = '"Doe, J\u00e9" <j@example.org>, plain@example.org'
    m['Subject'] = 'Gr\u00fc\u00dfe aus K\u00f6ln, ' + words(r, 90) + ' \u00c4rger'
    m['Date'] = 'Mon, 05 Feb 2001 13:05:09 +0100'
    m['X-Note'] = 'Stra\u00dfe ' * r.randint(1, 15)
    m.set_content(lines(r, 4, 70, '\u00e9\u00e8'), charset='iso-8859-1', cte='quoted-printable')
    m.add_attachment(b'', maintype='application', subtype='octet-stream',
                     filename='r\u00e9sum\u00e9 \u00fcber ' * r.randint(1, 6) + '.pdf')
    m.add_attachment(bytes(r.randrange(256) for _ in range(r.randint(1, 300))), maintype='application',
                     subtype='octet-stream', filename='a "b" c;d.txt')
    m.add_attachment('', filename='empty.txt')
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
    yield 'international', international(r)
    m = base(r, 'single')
    m.set_content(bytes(r.randrange(256) for _ in range(r.randint(0, 400))), maintype='application',
                  subtype='octet-stream', filename='single \u00e9.bin')
    yield 'single', m


def make(folder, seed):
    r = random.Random(seed)
    for round in range(11):
        for name, m in messages(r):
            for kind, chosen in (('crlf', policy.SMTP), ('lf', policy.default)):
                path = '%s/%s-%d-%s.eml' % (folder, name, round, kind)
                with open(path, 'wb') as f:
                    f.write(m.as_bytes(policy=chosen))
                print(path)
    # Edited after Python wrote them: an LF-only message with an empty CR LF line later in its
    # body, a multipart message without its closing boundary, a folded Date.
    for name, edit in (('lf-crlf-body', lambda b: b + b'text\r\n\r\nmore text\n'),
                       ('unclosed', lambda b: b[:b.rstrip().rfind(b'\n') + 1]),
                       ('folded-date', lambda b: b.replace(b'Date: Mon, 05 Feb 2001 13:05:09 +0100',
                                                           b'Date: Mon, 05 Feb\r\n 2001 13:05:09\r\n\t+0100'))):
        source = 'plain-0-lf' if name == 'lf-crlf-body' else 'mixed-0-crlf'
        path = '%s/%s.eml' % (folder, name)
        with open(path, 'wb') as f:
            f.write(edit(open('%s/%s.eml' % (folder, source), 'rb').read()))
        print(path)
    # Written by hand: header words side by side (a character split over two, Base64 without its
    # padding), a body of one empty line.
    handmade(folder, 'words.eml',
             b'From: =?ISO-8859-1?Q?Ren=E9?= <r@example.org>\r\nSubject: =?ISO-8859-1?Q?cambia_a_l?=\r\n'
             b' =?ISO-8859-1?Q?as?= =?UTF-8?Q?caf=C3?= =?UTF-8?Q?=A9?= =?UTF-8?B?w6k?= end\r\n'
             b'X-Empty: =?UTF-8?Q?a?= =?UTF-8?Q??= =?UTF-8?Q?b?=\r\n\r\n\r\n')
    # A folded Content-Type with the boundary on its own line, NUL bytes, a bare CR.
    handmade(folder, 'handmade-crlf.eml',
             b'From: x@example.org\r\nSubject: hand\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed;\r\n'
             b'\tboundary="=_outer"\r\n\r\npreamble\r\n--=_outer\r\nContent-Type: text/plain\r\n'
             b'Content-Transfer-Encoding: 8bit\r\n\r\nnul \x00 byte, bare \r cr\r\nline two\r\n--=_outer\r\n'
             b'Content-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n'
             b'Content-Disposition: attachment;\r\n filename="z.bin"\r\n\r\nAAEC/w==\r\n--=_outer--\r\n')
    # Dates in the older forms: a one-digit year, a comment after the zone, a two-digit year of this
    # century.
    for number, date in enumerate((b'Sun, 15 Jul 7 14:08 +0100', b'5 Feb 2001 13:05:09 +0100 (CET)',
                                   b'Mon, 5 Feb 50 13:05:09 -0130')):
        handmade(folder, 'date-%d.eml' % number,
                 b'From: x@example.org\r\nSubject: date\r\nDate: ' + date + b'\r\n\r\nbody\r\n')
    # File names a folder cannot take as they stand: a tab inside the quotes, 300 bytes and more.
    handmade(folder, 'names.eml',
             b'From: x@example.org\r\nSubject: names\r\nMIME-Version: 1.0\r\n'
             b'Content-Type: multipart/mixed; boundary="b"\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\ntext\r\n'
             b'--b\r\nContent-Type: application/octet-stream\r\nContent-Disposition: attachment; filename="x\ty.bin"'
             b'\r\n\r\ntab\r\n--b\r\nContent-Type: application/octet-stream\r\nContent-Disposition: attachment;\r\n'
             b' filename="' + b'n' * 300 + b'.bin"\r\n\r\nlong\r\n--b--\r\n')


def handmade(folder, name, data):
    """Writes a message written by hand and prints its name."""
    path = folder + '/' + name
    with open(path, 'wb') as f:
        f.write(data)
    print(path)


def fields(*values):
    return '|'.join(str(v).encode('utf-8', 'surrogateescape').hex() for v in values)


def walk(path):
    message = message_from_bytes(open(path, 'rb').read(), policy=policy.default)
    # Header texts lose the white space at their ends (the loader trims values).
    out = [fields('H', 'subject', str(message['Subject'] or '').strip(' \t'))]
    date = email.utils.parsedate_tz(message['Date'] or '')
    if date:
        out.append(fields('H', 'date', *date[:6], (date[9] or 0) // 60))
    for name in ('from', 'to'):
        for address in (message[name].addresses if message[name] is not None else ()):
            out.append(fields('H', name, address.display_name, address.addr_spec))
    for name in sorted(n.lower() for n in message.keys() if n.lower().startswith('x-')):
        out.append(fields('H', name, str(message[name]).strip(' \t')))
    parts = list(message.walk())
    parents = {}
    for index, part in enumerate(parts):
        if part.is_multipart():
            for child in part.get_payload():
                parents[id(child)] = index
    for part in parts:
        payload = b'' if part.is_multipart() else part.get_payload(decode=True) or b''
        cte = (part.get('Content-Transfer-Encoding') or '7bit').lower().strip()
        header = part['Content-Type']
        # Without a Content-Type field a part is text/plain in US-ASCII (RFC 2045).
        params = sorted('%s=%s' % (k, v) for k, v in (header.params.items() if header is not None
                                                      else [('charset', 'us-ascii')]) if k != 'boundary')
        out.append(fields('P', parents.get(id(part), -1), part.get_content_type(), cte, part.get_filename() or '',
                          ';'.join(params)) + '|' + payload.hex())
    return out
if sys.argv[1] == 'make':
    make(sys.argv[2], int(sys.argv[3]))
else:
    for path in sys.argv[2:]:
        print('== ' + path)
        for line in walk(path):
            print(line)
