#!/usr/bin/env python3
"""The XML files of this machine's packages, as expat reads them, for comparison with the parser.

system_xml_corpus.py   prints, for each file of the sources below that expat reads, "== FILE" and
                       its root element as "E name", "A name=value" (document order), "T text",
                       "C comment", "P target data" and "/" at the end of an element.

White space is taken out of every text, value, comment and instruction (the parser joins lines
and collapses blanks, which a standard reader does not), so the comparison is of structure and
content. Adjacent text and CDATA make one text. The parser reads character references in comments
too, so comments are printed with theirs read. Files that are empty, not well-formed or declare
entities of their own (which the parser never expands) are left out, each named on stderr.
"""
import glob
import re
import sys
import xml.parsers.expat

SOURCES = [
    '/usr/share/xml/iso-codes/*.xml',            # iso-codes: comments, long attribute lists
    '/usr/share/mime/packages/*.xml',            # shared-mime-info: DOCTYPE with a subset
    '/usr/share/mime/*/*.xml',                   # shared-mime-info: one file per type
    '/etc/fonts/fonts.conf', '/etc/fonts/conf.avail/*.conf',  # fontconfig
    '/usr/share/dbus-1/*.conf',                  # D-Bus bus configuration
    '/usr/share/dbus-1/interfaces/*.xml',        # D-Bus introspection, where installed
    '/usr/share/X11/xkb/rules/*.xml',            # xkb-data
    '/etc/xdg/openbox/*.xml',                    # openbox
    '/usr/share/polkit-1/actions/*.policy',
    '/usr/share/glib-2.0/schemas/*.xml',
]

SPACE = re.compile('[ \t\r\n]+')
REFERENCE = re.compile('&(lt|gt|amp|quot|#[0-9]+|#x[0-9a-fA-F]+);')
NAMED = {'lt': '<', 'gt': '>', 'amp': '&', 'quot': '"'}


def referenced(text):
    def character(match):
        name = match.group(1)
        if name in NAMED:
            return NAMED[name]
        return chr(int(name[2:], 16) if name[1] == 'x' else int(name[1:]))
    return REFERENCE.sub(character, text)


def squeezed(text):
    return SPACE.sub('', text or '')


def dump(data):
    out = []
    depth = [0]
    text = []
    entities = []

    def flush():
        value = squeezed(''.join(text))
        text.clear()
        if value and depth[0] > 0:
            out.append('T ' + value)

    def start(name, attributes):
        flush()
        depth[0] += 1
        if depth[0] == 1 and out:
            raise ValueError('second root')
        out.append('E ' + name)
        for i in range(0, len(attributes), 2):
            out.append('A %s=%s' % (attributes[i], squeezed(attributes[i + 1])))

    def end(name):
        flush()
        depth[0] -= 1
        out.append('/')

    def comment(value):
        flush()
        if depth[0] > 0:
            out.append('C ' + squeezed(referenced(value)))

    def instruction(target, value):
        flush()
        if depth[0] > 0:
            out.append('P ' + target + squeezed(value))

    def characters(value):
        if depth[0] > 0:
            text.append(value)

    def entity(name, is_parameter, *rest):
        if not is_parameter:
            entities.append(name)

    parser = xml.parsers.expat.ParserCreate()
    parser.ordered_attributes = True
    parser.specified_attributes = True
    parser.StartElementHandler = start
    parser.EndElementHandler = end
    parser.CommentHandler = comment
    parser.ProcessingInstructionHandler = instruction
    parser.CharacterDataHandler = characters
    parser.EntityDeclHandler = entity
    parser.Parse(data, True)
    if entities:
        raise ValueError('declares entities ' + ' '.join(entities))
    return out


for pattern in SOURCES:
    for path in sorted(glob.glob(pattern)):
        data = open(path, 'rb').read()
        try:
            if not data:
                raise ValueError('empty')
            lines = dump(data)
        except (ValueError, xml.parsers.expat.ExpatError) as e:
            print('left out %s: %s' % (path, e), file=sys.stderr)
            continue
        sys.stdout.buffer.write(('== %s\n' % path).encode())
        sys.stdout.buffer.write(''.join(line + '\n' for line in lines).encode('utf-8'))
