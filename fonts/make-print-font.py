#!/usr/bin/python3
"""Makes one of the program's Chinese faces from a face of Debian's Noto CJK collection.

PDF readers turn the glyphs of a printout back into characters through the font's character
map. The Noto CJK faces give one glyph to an ideograph and to its look-alike radical (工 and
U+2F2F), and Qt names each glyph by the lowest character that maps to it: a printed 工资
reads back as "⼯资" and is found by no search. The face made here maps no character of the
radical blocks (U+2E80-U+2FDF) and, where several characters still share a glyph, maps only
the one that data holds (the ideograph before an Extension A twin, the full-width form before
a symbol), so every glyph reads back as the character it was printed for. The outlines and
everything else are copied unchanged; the family gets a name of its own, so that it never
mixes with the installed Noto faces.

usage: make-print-font.py COLLECTION.ttc "Noto Serif CJK SC" "JJGZ Serif CJK SC" OUT.otf
"""
import sys

from fontTools.ttLib import TTCollection, TTFont

RADICALS = range(0x2E80, 0x2FE0)


def preference(cp):
    """Which of several characters sharing a glyph keeps it: lower ranks first."""
    if 0x4E00 <= cp <= 0x9FFF:  # CJK Unified Ideographs
        return 0
    if 0xFF01 <= cp <= 0xFF5E:  # full-width ASCII forms
        return 1
    if 0x3000 <= cp <= 0x303F:  # CJK symbols and punctuation
        return 2
    return 3


def main():
    collection, family, new_family, out = sys.argv[1:5]
    index = None
    for i, face in enumerate(TTCollection(collection, lazy=True).fonts):
        if face['name'].getDebugName(1) == family:
            index = i
    if index is None:
        sys.exit('%s: no face "%s"' % (collection, family))
    # Lazy, and no recalculated bounds: only the cmap and name tables are rewritten; the
    # outlines are copied as they are.
    font = TTFont(collection, fontNumber=index, lazy=True, recalcBBoxes=False, recalcTimestamp=False)

    best = font.getBestCmap()
    sharing = {}
    for cp, glyph in best.items():
        if cp <= 0xFFFF:
            sharing.setdefault(glyph, []).append(cp)
    drop = {cp for cp in best if cp in RADICALS}
    for cps in sharing.values():
        if len(cps) > 1:
            keep = min(cps, key=lambda cp: (preference(cp), cp))
            drop.update(cp for cp in cps if cp < keep)
    for table in font['cmap'].tables:
        if table.isUnicode():
            for cp in drop:
                table.cmap.pop(cp, None)

    style = font['name'].getDebugName(2)
    postscript = new_family.replace(' ', '') + '-' + style
    names = font['name']
    names.names = [n for n in names.names if n.nameID not in (1, 2, 3, 4, 6, 16, 17, 21, 22)]
    for name_id, text in ((1, new_family), (2, style), (3, postscript), (4, new_family + ' ' + style),
                          (6, postscript)):
        names.setName(text, name_id, 3, 1, 0x409)
        names.setName(text, name_id, 1, 0, 0)
    font.save(out)


if __name__ == '__main__':
    main()
