#!/usr/bin/env python3
"""Prints the trees of XML files as independent readers see them, for comparison with the parser.

reference_tree.py etree|xmllint exact|collapse FILE...

etree reads the file itself; xmllint first writes its canonical form (c14n: attributes sorted,
CDATA as text, declared entities expanded), which etree then reads. Each tree is printed after a
line "== FILE": "E name", "A name=value", "T text", "C comment", "P target rest", "/" at the end of
an element. Texts, comments and instructions lose the white space at their ends; with "collapse"
every run of white space inside them and inside attribute values becomes one blank.
"""
import re
import subprocess
import sys
import xml.etree.ElementTree as ET

mode, spacing, files = sys.argv[1], sys.argv[2], sys.argv[3:]
WHITE = ' \t\r\n'


def norm(text):
    text = text or ''
    return re.sub('[ \t\r\n]+', ' ', text) if spacing == 'collapse' else text


def dump(path):
    if mode == 'etree':
        data = open(path, 'rb').read()
    else:
        data = subprocess.run(['xmllint', '--nonet', '--c14n', path], check=True, capture_output=True).stdout
    root = ET.fromstring(data, ET.XMLParser(target=ET.TreeBuilder(insert_comments=True, insert_pis=True)))
    out = []

    def text(value):
        value = norm(value).strip(WHITE)
        if value:
            out.append('T ' + value)

    def walk(element):
        if element.tag is ET.Comment:
            out.append('C ' + norm(element.text).strip(WHITE))
            return
        if element.tag is ET.ProcessingInstruction:
            out.append('P ' + norm(element.text).strip(WHITE))
            return
        out.append('E ' + element.tag)
        items = list(element.attrib.items())
        if mode == 'xmllint':
            items.sort()
        for name, value in items:
            out.append('A %s=%s' % (name, norm(value)))
        text(element.text)
        for child in element:
            walk(child)
            text(child.tail)
        out.append('/')

    walk(root)
    return out


for path in files:
    sys.stdout.buffer.write(('== %s\n' % path).encode())
    sys.stdout.buffer.write(''.join(line + '\n' for line in dump(path)).encode('utf-8'))
