#!/usr/bin/env python3
"""Writes the box test font: every printable glyph is a solid em square.

Used by the view's pixel tests: with one em of advance per character, an ascent of
0.8 em, a descent of 0.2 em and no line gap, the width of any text and the cell of
any character are known to the pixel. The space is the one glyph left blank (still
one em wide) so that backgrounds behind text can be seen between the squares.

Usage: gen_boxfont.py OUTPUT.ttf
"""
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen

UNITS_PER_EM = 1000
ASCENT = 800
DESCENT = 200
FAMILY = "ZorvBox"

# Latin, Latin-1 and Latin Extended (schwa included), IPA and spacing modifiers, Cyrillic.
RANGES = [(0x21, 0x7E), (0xA0, 0x24F), (0x250, 0x2FF), (0x400, 0x4FF)]


def square():
    pen = TTGlyphPen(None)
    pen.moveTo((0, -DESCENT))
    pen.lineTo((0, ASCENT))
    pen.lineTo((UNITS_PER_EM, ASCENT))
    pen.lineTo((UNITS_PER_EM, -DESCENT))
    pen.closePath()
    return pen.glyph()


def blank():
    return TTGlyphPen(None).glyph()


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: gen_boxfont.py OUTPUT.ttf")
    fb = FontBuilder(UNITS_PER_EM, isTTF=True)
    order = [".notdef", "space", "box"]
    fb.setupGlyphOrder(order)
    cmap = {0x20: "space"}
    for first, last in RANGES:
        for code in range(first, last + 1):
            cmap[code] = "box"
    fb.setupCharacterMap(cmap)
    fb.setupGlyf({".notdef": square(), "space": blank(), "box": square()})
    fb.setupHorizontalMetrics({name: (UNITS_PER_EM, 0) for name in order})
    fb.setupHorizontalHeader(ascent=ASCENT, descent=-DESCENT, lineGap=0)
    fb.setupNameTable({"familyName": FAMILY, "styleName": "Regular"})
    fb.setupOS2(
        sTypoAscender=ASCENT,
        sTypoDescender=-DESCENT,
        sTypoLineGap=0,
        usWinAscent=ASCENT,
        usWinDescent=DESCENT,
        fsSelection=0x40,
        achVendID="ZORV",
    )
    fb.setupPost()
    fb.save(sys.argv[1])


if __name__ == "__main__":
    main()
