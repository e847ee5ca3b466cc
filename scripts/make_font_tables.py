#!/usr/bin/python3
"""Writes the fixed font data of the engine from Debian packages:

  pdf/core/ZembraFontTables.inc  the Latin character set (229 glyphs with their
                                 StandardEncoding, MacRomanEncoding,
                                 WinAnsiEncoding and PDFDocEncoding codes), the
                                 MacExpertEncoding subset, the Symbol set and
                                 the widths of the standard fonts
  resources/GlyphList.z          the Adobe Glyph List in its packed form, zlib
  resources/Dingbats.ttf.z       a TrueType font with the ZapfDingbats glyphs at
                                 their codes, zlib

Sources: python3-fonttools (the glyph list; the font conversion),
python3-reportlab (the encodings and Adobe's Symbol-to-Unicode mapping) and
fonts-urw-base35 (the metric-compatible AFM files and the Dingbats face).
The outputs are committed; run this again only to regenerate them:
    /usr/bin/python3 scripts/make_font_tables.py
Where a URW width differs from Adobe's published one (as reportlab records
it), Adobe's is taken and the difference printed.
"""
import io
import os
import sys
import zlib

from fontTools import agl
from reportlab.pdfbase import (_fontdata_enc_macexpert, _fontdata_enc_macroman,
                               _fontdata_enc_pdfdoc, _fontdata_enc_standard,
                               _fontdata_enc_symbol, _fontdata_enc_winansi,
                               _fontdata_enc_zapfdingbats)
from reportlab.pdfbase import rl_codecs

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
AFM_DIR = "/usr/share/fonts/type1/urw-base35"
OTF_DIR = "/usr/share/fonts/opentype/urw-base35"

# Standard font numbers 1..13 and their metric-compatible URW faces.
STANDARD_FONTS = [
    ("Courier", "NimbusMonoPS-Regular", "courier"),
    ("Courier-Bold", "NimbusMonoPS-Bold", "courierbold"),
    ("Courier-BoldOblique", "NimbusMonoPS-BoldItalic", "courierboldoblique"),
    ("Courier-Oblique", "NimbusMonoPS-Italic", "courieroblique"),
    ("Helvetica", "NimbusSans-Regular", "helvetica"),
    ("Helvetica-Bold", "NimbusSans-Bold", "helveticabold"),
    ("Helvetica-BoldOblique", "NimbusSans-BoldItalic", "helveticaboldoblique"),
    ("Helvetica-Oblique", "NimbusSans-Italic", "helveticaoblique"),
    ("Times-Roman", "NimbusRoman-Regular", "timesroman"),
    ("Times-Bold", "NimbusRoman-Bold", "timesbold"),
    ("Times-Italic", "NimbusRoman-Italic", "timesitalic"),
    ("Times-BoldItalic", "NimbusRoman-BoldItalic", "timesbolditalic"),
    ("Symbol", "StandardSymbolsPS", "symbol"),
]

# The MacExpertEncoding glyphs the engine knows, in table order.
MAC_EXPERT_NAMES = """AEsmall Aacutesmall Acircumflexsmall Acutesmall Adieresissmall Agravesmall
Aringsmall Asmall Atildesmall Brevesmall Bsmall Caronsmall Ccedillasmall Cedillasmall
Circumflexsmall Csmall Dieresissmall Dotaccentsmall Dsmall Eacutesmall Ecircumflexsmall
Edieresissmall Egravesmall Esmall Ethsmall Fsmall Gravesmall Gsmall Hsmall Hungarumlautsmall
Iacutesmall Icircumflexsmall Idieresissmall Igravesmall Ismall Jsmall Ksmall Lslashsmall Lsmall
Macronsmall Msmall Nsmall Ntildesmall OEsmall Oacutesmall Ocircumflexsmall Odieresissmall
Ogoneksmall Ogravesmall Oslashsmall Osmall Otildesmall Psmall Qsmall Ringsmall Rsmall
Scaronsmall Ssmall Thornsmall Tildesmall Tsmall Uacutesmall Ucircumflexsmall Udieresissmall
Ugravesmall Usmall Vsmall Wsmall Xsmall Yacutesmall seveninferior sevenoldstyle sevensuperior
sixinferior sixoldstyle sixsuperior space ssuperior threeeighths threeinferior threeoldstyle
threequarters threequartersemdash threesuperior tsuperior twodotenleader twoinferior
twooldstyle twosuperior twothirds zeroinferior zerooldstyle zerosuperior""".split()


def fail(msg):
    sys.exit("make_font_tables: " + msg)


def codes_of(encoding, skip=()):
    """name -> code for a 256-entry name tuple; the codes in skip are extra
    codes of a glyph that has its own, and are left out."""
    result = {}
    for code, name in enumerate(encoding):
        if name is None or code in skip:
            continue
        if name in result:
            fail("%s appears twice" % name)
        result[name] = code
    return result


def read_afm(face):
    """(name -> width, name -> code) of an AFM file."""
    widths, codes = {}, {}
    with open(os.path.join(AFM_DIR, face + ".afm"), encoding="latin-1") as f:
        for line in f:
            if not line.startswith("C "):
                continue
            fields = dict(p.strip().split(None, 1) for p in line.split(";") if p.strip())
            name = fields["N"]
            widths[name] = int(round(float(fields["WX"])))
            codes[name] = int(fields["C"])
    return widths, codes


def glyph_list():
    """The Adobe Glyph List 2.0: name -> first code point."""
    result = {}
    for line in agl._aglText.splitlines():
        if not line or line.startswith("#"):
            continue
        name, values = line.split(";")
        if name in result:
            fail("glyph list names %s twice" % name)
        result[name] = int(values.split()[0], 16)
    if len(result) != 4281:
        fail("glyph list has %d names, expected 4281" % len(result))
    return result


def pack_glyph_list(agl2uv):
    """Index of 58 little-endian 24-bit 1-based positions for the first bytes
    "A".."z", then entries (length, name, little-endian 16-bit value) in byte
    order of the names."""
    names = sorted(agl2uv, key=lambda n: n.encode("ascii"))
    body = bytearray()
    first = {}
    for name in names:
        b = name.encode("ascii")
        if not (65 <= b[0] <= 122) or len(b) > 255 or agl2uv[name] > 0xFFFF:
            fail("glyph list name %s does not fit the packed form" % name)
        first.setdefault(b[0], 174 + len(body) + 1)
        body += bytes([len(b)]) + b + agl2uv[name].to_bytes(2, "little")
    index = bytearray()
    for c in range(65, 123):
        pos = next((first[d] for d in range(c, 123) if d in first), 174 + len(body) + 1)
        index += pos.to_bytes(3, "little")
    return bytes(index + body)


def symbol_unicode():
    """Adobe's Symbol-to-Unicode mapping: code -> value (codes not listed map
    to themselves)."""
    data = rl_codecs.RL_Codecs._RL_Codecs__rl_codecs_data["symbol"]
    return data.exceptions


def c_string(s):
    return '"' + s + '"'


def dingbats_truetype():
    """The URW Dingbats face with quadratic outlines and a symbol cmap that
    reaches each glyph at its ZapfDingbats code (as U+F0xx and as a Macintosh
    one-byte code)."""
    from fontTools.ttLib import TTFont, newTable
    from fontTools.pens.cu2quPen import Cu2QuPen
    from fontTools.pens.ttGlyphPen import TTGlyphPen
    from fontTools.ttLib.tables._c_m_a_p import CmapSubtable

    font = TTFont(os.path.join(OTF_DIR, "D050000L.otf"), recalcTimestamp=False)
    order = font.getGlyphOrder()
    glyphset = font.getGlyphSet()
    glyf = newTable("glyf")
    glyf.glyphOrder = order
    glyf.glyphs = {}
    for name in order:
        pen = TTGlyphPen(glyphset)
        glyphset[name].draw(Cu2QuPen(pen, 1.0, reverse_direction=True))
        glyf.glyphs[name] = pen.glyph()
    del font["CFF "]
    if "VORG" in font:
        del font["VORG"]
    font["glyf"] = glyf
    font["loca"] = newTable("loca")
    font["maxp"].tableVersion = 0x00010000
    for attr in ("maxZones", "maxTwilightPoints", "maxStorage", "maxFunctionDefs",
                 "maxInstructionDefs", "maxStackElements", "maxSizeOfInstructions",
                 "maxComponentElements", "maxPoints", "maxContours",
                 "maxCompositePoints", "maxCompositeContours", "maxComponentDepth"):
        setattr(font["maxp"], attr, 0)
    font["maxp"].maxZones = 1
    font["head"].indexToLocFormat = 0
    font["head"].glyphDataFormat = 0
    post = font["post"]
    post.formatType = 2.0
    post.extraNames = []
    post.mapping = {}
    font.sfntVersion = "\0\1\0\0"

    _, afm_codes = read_afm("D050000L")
    zapf = codes_of(_fontdata_enc_zapfdingbats.ZapfDingbatsEncoding)
    cmap_sym, cmap_mac = {}, {}
    for name, code in zapf.items():
        if name not in glyf.glyphs:
            fail("Dingbats face lacks %s" % name)
        if afm_codes.get(name, code) != code:
            fail("Dingbats AFM puts %s at %d, not %d" % (name, afm_codes[name], code))
        cmap_sym[0xF000 + code] = name
        cmap_mac[code] = name
    tables = []
    for platform, encoding, mapping in ((3, 0, cmap_sym), (1, 0, cmap_mac)):
        sub = CmapSubtable.newSubtable(4 if platform == 3 else 0)
        sub.platformID, sub.platEncID, sub.language = platform, encoding, 0
        sub.cmap = mapping
        tables.append(sub)
    font["cmap"].tables = tables
    font["OS/2"].ulCodePageRange1 = 1 << 31  # symbol character set
    font["OS/2"].ulCodePageRange2 = 0
    out = io.BytesIO()
    font.save(out)
    return out.getvalue(), len(zapf)


def main():
    agl2uv = glyph_list()
    std = codes_of(_fontdata_enc_standard.StandardEncoding)
    mac = codes_of(_fontdata_enc_macroman.MacRomanEncoding, skip=(202,))
    win = codes_of(_fontdata_enc_winansi.WinAnsiEncoding,
                   skip=(127, 129, 141, 143, 144, 157, 160, 173))
    pdf = codes_of(_fontdata_enc_pdfdoc.PDFDocEncoding)
    for label, table, count in (("StandardEncoding", std, 149), ("MacRomanEncoding", mac, 207),
                                ("WinAnsiEncoding", win, 216), ("PDFDocEncoding", pdf, 229)):
        if len(table) != count:
            fail("%s has %d glyphs, expected %d" % (label, len(table), count))
    latin = sorted(pdf, key=lambda n: n.encode("ascii"))
    for table in (std, mac, win):
        if set(table) - set(pdf):
            fail("glyphs outside the Latin set: %s" % sorted(set(table) - set(pdf)))

    mexp = codes_of(_fontdata_enc_macexpert.MacExpertEncoding)
    if len(MAC_EXPERT_NAMES) != 93 or MAC_EXPERT_NAMES != sorted(MAC_EXPERT_NAMES, key=str.encode):
        fail("MacExpert subset list is off")

    sym_codes = codes_of(_fontdata_enc_symbol.SymbolEncoding)
    sym_uni = symbol_unicode()
    symbol = sorted(sym_codes, key=lambda n: n.encode("ascii"))
    if len(symbol) != 189:
        fail("Symbol set has %d glyphs" % len(symbol))

    # Widths: the URW faces, compared with Adobe's as reportlab keeps them.
    widths = []
    mismatches = []
    for number, (std_name, face, rl_module) in enumerate(STANDARD_FONTS, 1):
        urw, _ = read_afm(face)
        adobe = __import__("reportlab.pdfbase._fontdata_widths_" + rl_module,
                           fromlist=["widths"]).widths
        names = symbol if number == 13 else latin
        row = []
        for name in names:
            if name not in urw:
                fail("%s lacks %s" % (face, name))
            if name in adobe and adobe[name] != urw[name]:
                # Adobe's published metric wins; the URW face is only its twin.
                mismatches.append("%s %s: URW %d, Adobe %d (taken)" % (std_name, name, urw[name], adobe[name]))
                row.append(adobe[name])
            else:
                row.append(urw[name])
        widths.append(row)

    def width(font, name):
        names = symbol if font == 13 else latin
        return widths[font - 1][names.index(name)]
    checks = [(f, "A", 600) for f in (1, 2, 3, 4)] + [
        (5, "A", 667), (8, "A", 667), (6, "A", 722), (7, "A", 722), (9, "A", 722), (10, "A", 722),
        (11, "A", 611), (12, "A", 667), (13, "Euro", 750)] + [
        (f, "Euro", 556) for f in (5, 6, 7, 8)] + [(f, "Euro", 500) for f in (9, 10, 11, 12)]
    for font, name, expected in checks:
        if width(font, name) != expected:
            fail("%s %s is %d, expected %d" % (STANDARD_FONTS[font - 1][0], name, width(font, name), expected))
    for font in (1, 2, 3, 4):
        if set(widths[font - 1]) != {600}:
            fail("%s is not 600 throughout" % STANDARD_FONTS[font - 1][0])

    def code(table, name):
        return table.get(name, -1)

    out = ["// Generated by scripts/make_font_tables.py; do not edit.",
           "// The Latin character set: name, Unicode, StandardEncoding, MacRomanEncoding,",
           "// WinAnsiEncoding and PDFDocEncoding codes (-1: none), by name in byte order.",
           "const TLatinGlyph LatinCharacterSet[kLatinGlyphCount] = {"]
    for name in latin:
        uni = 0x002D if name == "minus" else agl2uv[name]
        out.append("    {%s, 0x%04X, %d, %d, %d, %d}," % (c_string(name), uni, code(std, name),
                                                     code(mac, name), code(win, name), pdf[name]))
    out.append("};")
    out.append("")
    out.append("// The MacExpertEncoding glyphs known to the engine and their codes.")
    out.append("const TMacExpertGlyph MacExpertSubset[kMacExpertGlyphCount] = {")
    for name in MAC_EXPERT_NAMES:
        out.append("    {%s, %d}," % (c_string(name), mexp[name]))
    out.append("};")
    out.append("")
    out.append("// The Symbol font's built-in encoding: name, code, Unicode (Adobe's")
    out.append("// Symbol mapping), width; by name in byte order.")
    out.append("const TSymbolGlyph SymbolCharacterSet[kSymbolGlyphCount] = {")
    for i, name in enumerate(symbol):
        c = sym_codes[name]
        out.append("    {%s, %d, 0x%04X, %d}," % (c_string(name), c, sym_uni.get(c, c), widths[12][i]))
    out.append("};")
    out.append("")
    out.append("// Widths of the standard fonts 1 to 12, one per Latin glyph in set order.")
    out.append("const int32_t StandardLatinWidths[12][kLatinGlyphCount] = {")
    for number in range(12):
        out.append("    // %d %s" % (number + 1, STANDARD_FONTS[number][0]))
        row = widths[number]
        out.append("    {")
        for i in range(0, len(row), 16):
            out.append("        " + ", ".join(str(w) for w in row[i:i + 16]) + ",")
        out.append("    },")
    out.append("};")
    uni_values = [sym_uni.get(sym_codes[n], sym_codes[n]) for n in symbol]
    if len(set(uni_values)) != 189:
        fail("two Symbol glyphs share a Unicode value")
    with open(os.path.join(HERE, "pdf/core/ZembraFontTables.inc"), "w") as f:
        f.write("\n".join(out) + "\n")

    packed = pack_glyph_list(agl2uv)
    with open(os.path.join(HERE, "resources/GlyphList.z"), "wb") as f:
        f.write(zlib.compress(packed, 9))
    ttf, dingbats = dingbats_truetype()
    with open(os.path.join(HERE, "resources/Dingbats.ttf.z"), "wb") as f:
        f.write(zlib.compress(ttf, 9))
    print("make_font_tables: %d Latin, %d Symbol, %d MacExpert glyphs; glyph list %d bytes; "
          "dingbats font %d bytes, %d glyphs at codes" % (len(latin), len(symbol), len(MAC_EXPERT_NAMES),
                                                          len(packed), len(ttf), dingbats))
    for m in mismatches:
        print("  width differs: " + m)


if __name__ == "__main__":
    main()
