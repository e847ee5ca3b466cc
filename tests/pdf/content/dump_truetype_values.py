#!/usr/bin/python3
"""Prints the values of one font file that the TrueType reader and the font
services must agree with, as fontTools reads them, one record a line:

  maxp <numGlyphs>
  head <version> <fontRevision> <flags> <unitsPerEm> <created low 32> <modified low 32> <xMin> <yMin> <xMax> <yMax> <macStyle> <indexToLocFormat> <glyphDataFormat>
  hhea <version> <ascent> <descent> <lineGap> <advanceWidthMax> <minLSB> <minRSB> <xMaxExtent> <caretSlopeRise> <caretSlopeRun> <caretOffset> <numberOfHMetrics>
  os2 <version> <typoAscender> <typoDescender> <typoLineGap> <winAscent> <winDescent> <xAvgCharWidth> <weightClass> <fsType> <capHeight> <xHeight>
  post <version> <italicAngle> <underlinePosition> <underlineThickness> <isFixedPitch>
  advance <glyph> <advance in font units>                (the first numberOfHMetrics)
  postname <glyph> <name>                                (names fontTools did not rename)
  cmap <platform> <encoding> <format> <mappings>
  map <code> <glyph>                                     (follows its cmap line)
  glyph <index> <contours> <xMin> <yMin> <xMax> <yMax> <points> <on-curve points> <sum x> <sum y> <components> <first component glyph>
  name <UTF-16 units in hex>                             (full name: Mac Roman, else Windows)
  cff <length> <md5>

Usage: dump_truetype_values.py FONTFILE [GLYPH_STRIDE]
"""
import hashlib
import sys

from fontTools.ttLib import TTFont


def main():
    path = sys.argv[1]
    stride = int(sys.argv[2]) if len(sys.argv) > 2 else 1
    font = TTFont(path, lazy=False)
    out = []
    maxp = font["maxp"]
    out.append(f"maxp {maxp.numGlyphs}")
    head = font["head"]
    out.append("head " + " ".join(str(v) for v in [
        round(head.tableVersion * 65536), round(head.fontRevision * 65536), head.flags, head.unitsPerEm,
        head.created & 0xFFFFFFFF, head.modified & 0xFFFFFFFF, head.xMin, head.yMin, head.xMax, head.yMax,
        head.macStyle, head.indexToLocFormat, head.glyphDataFormat]))
    hhea = font["hhea"]
    out.append("hhea " + " ".join(str(v) for v in [
        round(hhea.tableVersion * 65536) if isinstance(hhea.tableVersion, float) else hhea.tableVersion,
        hhea.ascent, hhea.descent, hhea.lineGap, hhea.advanceWidthMax, hhea.minLeftSideBearing,
        hhea.minRightSideBearing, hhea.xMaxExtent, hhea.caretSlopeRise, hhea.caretSlopeRun, hhea.caretOffset,
        hhea.numberOfHMetrics]))
    os2 = font["OS/2"]
    out.append("os2 " + " ".join(str(v) for v in [
        os2.version, os2.sTypoAscender, os2.sTypoDescender, os2.sTypoLineGap, os2.usWinAscent, os2.usWinDescent,
        os2.xAvgCharWidth, os2.usWeightClass, os2.fsType, getattr(os2, "sCapHeight", 0),
        getattr(os2, "sxHeight", 0)]))
    post = font["post"]
    out.append("post " + " ".join(str(v) for v in [
        round(post.formatType * 65536), round(post.italicAngle * 65536), post.underlinePosition,
        post.underlineThickness, post.isFixedPitch]))
    order = font.getGlyphOrder()
    hmtx = font["hmtx"]
    for gid in range(hhea.numberOfHMetrics):
        out.append(f"advance {gid} {hmtx[order[gid]][0]}")
    if post.formatType in (1.0, 2.0):
        for gid, name in enumerate(order):
            if "#" not in name:
                out.append(f"postname {gid} {name}")
    for table in font["cmap"].tables:
        if table.format not in (0, 4, 6):
            continue
        mapping = {code: font.getGlyphID(name) for code, name in table.cmap.items()}
        out.append(f"cmap {table.platformID} {table.platEncID} {table.format} {len(mapping)}")
        for code in sorted(mapping):
            out.append(f"map {code} {mapping[code]}")
    if "glyf" in font:
        glyf = font["glyf"]
        for gid in range(0, len(order), stride):
            g = glyf[order[gid]]
            if g.numberOfContours == 0:
                out.append(f"glyph {gid} 0 0 0 0 0 0 0 0 0 0 -1")
            elif g.isComposite():
                first = font.getGlyphID(g.components[0].glyphName)
                out.append(f"glyph {gid} 0 {g.xMin} {g.yMin} {g.xMax} {g.yMax} 0 0 0 0 {len(g.components)} {first}")
            else:
                coords = g.coordinates
                on_curve = sum(1 for f in g.flags if f & 1)
                out.append(f"glyph {gid} {g.numberOfContours} {g.xMin} {g.yMin} {g.xMax} {g.yMax} {len(coords)} "
                           f"{on_curve} {sum(x for x, _ in coords)} {sum(y for _, y in coords)} 0 -1")
    full = None
    for record in font["name"].names:
        if record.nameID == 4 and record.platformID == 1 and record.platEncID == 0:
            full = [b for b in record.string]  # bytes, read through code page 1252 by the reader
            full = [ord(bytes([b]).decode("cp1252", errors="replace")) if b >= 0x80 else b for b in full]
    if full is None:
        for record in font["name"].names:
            if record.nameID == 4 and record.platformID == 3 and record.platEncID in (0, 1):
                text = record.string.decode("utf-16-be")
                full = list(text.encode("utf-16-le"))
                full = [full[i] | (full[i + 1] << 8) for i in range(0, len(full), 2)]
                break
    out.append("name " + "".join(f"{u:04X}" for u in (full or [])))
    if "CFF " in font.reader.keys():
        data = font.reader["CFF "]
        out.append(f"cff {len(data)} {hashlib.md5(data).hexdigest()}")
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
