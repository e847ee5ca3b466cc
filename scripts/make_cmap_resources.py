#!/usr/bin/python3
"""Writes the five predefined CMaps under resources/, each zlib-compressed in
the engine's stored map form (see pdf/core/ZembraCMap.h):

  CMap11101.z  Adobe-Japan1 CID to Unicode (UTF-16BE targets), from
               poppler-data's Adobe-Japan1-UCS2
  CMap11102.z  90msp-RKSJ-H code to CID, from poppler-data
  CMap11103.z  90ms-RKSJ-H code to CID, from poppler-data
  CMap11104.z  Shift-JIS (code page 932) to Unicode for the one-byte codes
               0x20-0x7F and 0xA1-0xDF and the two-byte codes of 90msp-RKSJ-H
  CMap11105.z  GBK (code page 936) to Unicode for the one-byte codes 0x20-0x80
               (0x80 is the Euro) and the two-byte codes 0x8140-0xFE4F

The code-page maps come from Python's codecs; a test checks them against
glibc's iconv. The outputs are committed; run this again only to regenerate:
    /usr/bin/python3 scripts/make_cmap_resources.py
"""
import os
import re
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CMAP_DIR = "/usr/share/poppler/cMap/Adobe-Japan1"

TOKEN = re.compile(rb"<[0-9A-Fa-f\s]*>|\[|\]|[^\s\[\]<>]+")


def fail(msg):
    sys.exit("make_cmap_resources: " + msg)


def read_cmap(name):
    """(code bytes, destination) pairs of a CMap file: destination is an int
    (a CID) for cid blocks and bytes (UTF-16BE) for bf blocks."""
    path = os.path.join(CMAP_DIR, name)
    if not os.path.exists(path):
        fail("%s missing; install poppler-data" % path)
    data = open(path, "rb").read()
    if b"usecmap" in data:
        fail("%s uses another CMap, which this script does not follow" % name)
    tokens = TOKEN.findall(data)
    pairs = []
    i = 0

    def hexbytes(tok):
        return bytes.fromhex(tok[1:-1].decode().replace(" ", ""))

    while i < len(tokens):
        t = tokens[i]
        if t in (b"begincidchar", b"beginbfchar", b"begincidrange", b"beginbfrange"):
            kind = t
            i += 1
            while tokens[i] not in (b"endcidchar", b"endbfchar", b"endcidrange", b"endbfrange"):
                if kind.endswith(b"char"):
                    src, dst = hexbytes(tokens[i]), tokens[i + 1]
                    pairs.append((src, int(dst) if kind == b"begincidchar" else hexbytes(dst)))
                    i += 2
                    continue
                lo, hi = hexbytes(tokens[i]), hexbytes(tokens[i + 1])
                n = len(lo)
                a, b = int.from_bytes(lo, "big"), int.from_bytes(hi, "big")
                if kind == b"begincidrange":
                    start = int(tokens[i + 2])
                    for k in range(a, b + 1):
                        pairs.append((k.to_bytes(n, "big"), start + k - a))
                    i += 3
                elif tokens[i + 2] == b"[":
                    j = i + 3
                    for k in range(a, b + 1):
                        pairs.append((k.to_bytes(n, "big"), hexbytes(tokens[j])))
                        j += 1
                    if tokens[j] != b"]":
                        fail("%s: bad bfrange array" % name)
                    i = j + 1
                else:
                    dst = hexbytes(tokens[i + 2])
                    base = int.from_bytes(dst, "big")
                    for k in range(a, b + 1):
                        pairs.append((k.to_bytes(n, "big"), (base + k - a).to_bytes(len(dst), "big")))
                    i += 3
        i += 1
    return pairs


def stored_form(entries):
    """entries: (input size, key, target bytes). Sections by (input size,
    target size) in order of first appearance; keys ascending in each."""
    sections = {}
    for input_size, key, target in entries:
        sections.setdefault((input_size, len(target)), {})
        sec = sections[(input_size, len(target))]
        if key not in sec:
            sec[key] = target
    out = bytearray(struct.pack("<I", len(sections)))
    layout = []
    for (input_size, target_size), sec in sections.items():
        if input_size > 4 or target_size > 64 or len(sec) > 65535:
            fail("section (%d, %d) with %d keys does not fit the stored form" % (input_size, target_size, len(sec)))
        keys = sorted(sec)
        out += struct.pack("<III", input_size, target_size, len(keys))
        prev = 0
        for k in keys:
            d = k - prev
            if input_size == 1:
                out += struct.pack("<B", d & 0xFF)
            elif input_size == 2:
                out += struct.pack("<H", d & 0xFFFF)
            else:
                out += struct.pack("<I", d & 0xFFFFFFFF)
            prev = k
        for k in keys:
            out += sec[k]
        layout.append("(%d,%d):%d" % (input_size, target_size, len(keys)))
    return bytes(out), layout


def write(number, entries):
    data, layout = stored_form(entries)
    with open(os.path.join(HERE, "resources/CMap%d.z" % number), "wb") as f:
        f.write(zlib.compress(data, 9))
    print("make_cmap_resources: %d: %d bytes, sections %s" % (number, len(data), " ".join(layout)))


def code_to_cid(name):
    return [(len(src), int.from_bytes(src, "big"), cid.to_bytes(2, "big")) for src, cid in read_cmap(name)]


def main():
    # Adobe-Japan1 CIDs to Unicode, keyed by CID (width tag 2).
    japan = [(2, int.from_bytes(cid, "big"), uni) for cid, uni in read_cmap("Adobe-Japan1-UCS2")]
    write(11101, japan)
    msp = code_to_cid("90msp-RKSJ-H")
    write(11102, msp)
    write(11103, code_to_cid("90ms-RKSJ-H"))

    sjis = []
    for code in list(range(0x20, 0x80)) + list(range(0xA1, 0xE0)):
        sjis.append((1, code, bytes([code]).decode("cp932").encode("utf-16-be")))
    for width, code, _ in msp:
        if width != 2:
            continue
        try:
            uni = code.to_bytes(2, "big").decode("cp932")
        except UnicodeDecodeError:
            continue
        sjis.append((2, code, uni.encode("utf-16-be")))
    write(11104, sjis)

    gbk = [(1, c, bytes([c]).decode("cp936").encode("utf-16-be")) for c in range(0x20, 0x80)]
    gbk.append((1, 0x80, "\u20ac".encode("utf-16-be")))
    for lead in range(0x81, 0xFF):
        for trail in range(0x40, 0xFF):
            code = (lead << 8) | trail
            if trail == 0x7F or code > 0xFE4F:
                continue
            try:
                uni = bytes([lead, trail]).decode("cp936")
            except UnicodeDecodeError:
                continue
            if len(uni) == 1:
                gbk.append((2, code, uni.encode("utf-16-be")))
    write(11105, gbk)


if __name__ == "__main__":
    main()
