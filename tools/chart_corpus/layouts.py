#!/usr/bin/python3
"""Writes the documents the corpus printers print, one per layout and printer, and the chart each
PDF must import as, from the songs of sources/songs/ (lyrics of our own or in the public domain).

  layouts.py <work folder> <corpus folder>

In the work folder: <name>.html (browsers), <name>.mono.fodt and <name>.sans.fodt (the word
processor), <name>.tex (LaTeX), <name>.roff (groff), <name>.draw (a list of positioned texts and
lines that ReportLab and Qt's PDF writer both draw). In the corpus folder: <name>-<printer>.expected.
A song file: "field: value" lines (title, artist, key, tempo, time), then "# Section" headings,
lyric lines with "[C]" chords before the syllable they stand over, "@recall Chorus" (a recalled
section, printed as its label alone) and "@diagrams C G" (chord diagrams drawn there).
"""
import html
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))

# Guitar voicings, low E string first, for diagrams and voicing tables.
VOICINGS = {
    "A": "x02220", "A7": "x02020", "Am": "x02210", "Bm": "x24432", "C": "x32010", "D": "xx0232",
    "D7": "xx0212", "E": "022100", "Em": "022000", "F": "133211", "F#m": "244222", "G": "320003",
}

PAGE_W, PAGE_H = 612.0, 792.0
LEFT, TOP = 54.0, 60.0


# Songs -------------------------------------------------------------------------------------

def parse_line(text):
    """[(chord or None, text)] of a lyric line."""
    segments, chord, buf, i = [], None, "", 0
    while i < len(text):
        if text[i] == "[":
            end = text.index("]", i)
            if buf or chord is not None:
                segments.append((chord, buf))
            chord, buf, i = text[i + 1:end], "", end + 1
            continue
        buf += text[i]
        i += 1
    segments.append((chord, buf))
    return segments


def read_song(name):
    song = {"name": name, "meta": {}, "items": []}
    with open(os.path.join(HERE, "sources", "songs", name + ".song"), encoding="utf-8") as f:
        for raw in f.read().splitlines():
            line = raw.rstrip()
            if not line:
                continue
            if line.startswith("# "):
                song["items"].append(("heading", line[2:]))
            elif line.startswith("@recall "):
                song["items"].append(("recall", line[8:]))
            elif line.startswith("@diagrams "):
                song["items"].append(("diagrams", line[10:].split()))
            elif not song["items"] and ": " in line and line.split(": ")[0] in ("title", "artist", "key", "tempo", "time"):
                k, v = line.split(": ", 1)
                song["meta"][k] = v
            else:
                song["items"].append(("line", parse_line(line)))
    return song


def lyric_of(segments):
    return "".join(t for _, t in segments)


def chord_columns(segments):
    """[(column, chord)] of a line's chords."""
    out, col = [], 0
    for chord, text in segments:
        if chord is not None:
            out.append((col, chord))
        col += len(text)
    return out


def inline_of(segments):
    return "".join(("[%s]" % c if c is not None else "") + t for c, t in segments)


def meta_line(song):
    m = song["meta"]
    parts = []
    if "key" in m:
        parts.append("Key: " + m["key"])
    if "tempo" in m:
        parts.append("Tempo: " + m["tempo"])
    if "time" in m:
        parts.append("Time: " + m["time"])
    return " | ".join(parts)


def song_chords(song):
    seen = []
    for kind, value in song["items"]:
        if kind == "line":
            for c, _ in value:
                if c is not None and c not in seen:
                    seen.append(c)
    return seen


# Layouts: which songs, how the sections are labelled, where diagrams and tables go.
# label: heading | margin | inline (bold at the line's start); chords: over | brackets.
LAYOUTS = {
    "harbor-bell": dict(songs=["harbor-bell"], label="heading", chords="over"),
    "copper-wire": dict(songs=["copper-wire"], label="heading", chords="brackets"),
    "salt-and-cedar": dict(songs=["salt-and-cedar"], label="margin", chords="over"),
    "low-tide-waltz": dict(songs=["low-tide-waltz"], label="inline", chords="over"),
    "amazing-grace": dict(songs=["amazing-grace"], label="heading", chords="over", columns=2),
    "harbor-bell-diagrams": dict(songs=["harbor-bell"], label="heading", chords="over", diagrams_top=True),
    "swing-low": dict(songs=["swing-low"], label="heading", chords="over"),
    "salt-and-cedar-voicings": dict(songs=["salt-and-cedar"], label="heading", chords="over", voicings=True),
    "amazing-grace-pages": dict(songs=["amazing-grace"], label="heading", chords="over", running=True),
    "songbook": dict(songs=["low-tide-waltz", "copper-wire"], label="heading", chords="over"),
}


def expected(layout, printer, pdf):
    """The chart a musician reads on the printed page (LaTeX prints a typewriter apostrophe as a
    closing quote)."""
    song = read_song(layout["songs"][0])
    sections, lines_by = [], {}
    body = []
    current = None
    for kind, value in song["items"]:
        if kind in ("heading", "recall"):
            current = value
            sections.append(value)
            body.append("{%s}" % value)
        elif kind == "line":
            chord_only = all(not t.strip() for _, t in value)
            if current is None:
                current = "Intro" if chord_only else "Verse"
                sections.append(current)
                body.append("{%s}" % current)
            if chord_only:
                body.append(" ".join("[%s]" % c for c, _ in value if c))
            else:
                body.append(" ".join(inline_of(value).split()))
    m = song["meta"]
    out = ["source: " + pdf,
           "format: " + ("chordPro" if layout["chords"] == "brackets" else "chordsOverLyrics"),
           "title: " + m.get("title", ""), "artist: " + m.get("artist", ""), "key: " + m.get("key", ""),
           "bpm: " + m.get("tempo", ""), "time: " + m.get("time", ""),
           "arrangement: " + " | ".join(sections)]
    if len(layout["songs"]) > 1:
        out.append("warning: This file holds %d songs; only the first, “%s”, was imported." % (len(layout["songs"]), m["title"]))
    out.append("body:")
    text = "\n".join(out + body) + "\n"
    return text.replace("'", "’") if printer == "latex" else text


# Metrics of the standard fonts (Helvetica, Courier and their bold faces): ReportLab's own tables.
def width(text, font, size):
    from reportlab.pdfbase.pdfmetrics import stringWidth
    return stringWidth(text, font, size)


# The drawing list: ReportLab and Qt draw it as it stands -------------------------------------

class Draw:
    FONTS = {"sans": "Helvetica", "bold": "Helvetica-Bold", "mono": "Courier", "italic": "Helvetica-Oblique"}

    def __init__(self, layout):
        self.layout = layout
        self.out = []
        self.page = 1

    def text(self, x, y, font, size, text):
        self.out.append("T %s %g %.2f %.2f %s" % (font, size, x, y, text))

    def line(self, x1, y1, x2, y2):
        self.out.append("L %.2f %.2f %.2f %.2f" % (x1, y1, x2, y2))

    def dot(self, x, y, r):
        self.out.append("C %.2f %.2f %.2f" % (x, y, r))

    def new_page(self):
        self.out.append("P")
        self.page += 1

    def w(self, text, font, size):
        return width(text, self.FONTS[font], size)

    def diagrams(self, x, y, chords):
        """A row of chord diagrams whose names stand at y; returns the y under them."""
        for chord in chords:
            frets = VOICINGS[chord]
            self.text(x + 20 - self.w(chord, "bold", 10) / 2, y, "bold", 10, chord)
            top = y + 14
            for s, f in enumerate(frets):
                if f in "x0":
                    self.text(x + 8 * s - 2, top - 2, "sans", 6, "x" if f == "x" else "o")
            for k in range(5):
                self.line(x, top + 8 * k, x + 40, top + 8 * k)
            for s in range(6):
                self.line(x + 8 * s, top, x + 8 * s, top + 32)
            for s, f in enumerate(frets):
                if f not in "x0":
                    self.dot(x + 8 * s, top + 8 * int(f) - 4, 2.5)
            x += 70
        return y + 60

    def voicing_table(self, x, y, chords):
        cols = [x + 50 + 18 * k for k in range(6)]
        self.text(x, y, "bold", 10, "Chord")
        for k, s in enumerate("EADGBe"):
            self.text(cols[k], y, "bold", 10, s)
        for chord in chords:
            y += 13
            self.text(x, y, "sans", 10, chord)
            for k, f in enumerate(VOICINGS[chord]):
                self.text(cols[k], y, "sans", 10, f)
        return y + 22

    def song(self, song, x0, y, column_x=None):
        lay = self.layout
        m = song["meta"]
        self.text(x0, y, "bold", 18, m["title"])
        y += 18
        self.text(x0, y, "sans", 12, m["artist"])
        y += 16
        if meta_line(song):
            self.text(x0, y, "sans", 10, meta_line(song))
            y += 22
        if lay.get("diagrams_top"):
            y = self.diagrams(x0, y + 4, song_chords(song))
        if lay.get("voicings"):
            y = self.voicing_table(x0, y, song_chords(song))
        label = None
        x = x0
        col_top = y
        headings = 0
        for kind, value in song["items"]:
            if kind in ("heading", "recall"):
                headings += 1
                if lay.get("columns") == 2 and headings == 3:
                    x, y = column_x, col_top
                if lay.get("running") and headings == 3:
                    self.footer()
                    self.new_page()
                    self.header()
                    y = TOP + 30
                y += 8
                if lay["label"] == "heading" or kind == "recall":
                    self.text(x, y, "italic" if kind == "recall" else "bold", 12, value)
                    y += 16
                else:
                    label = value
            elif kind == "diagrams":
                y = self.diagrams(x, y + 6, value)
            else:
                lx = x + (76 if lay["label"] == "margin" else 0)
                if label and lay["label"] == "inline":
                    self.text(lx, y + 13, "bold", 11, label + ":")
                    lx += self.w(label + ": ", "bold", 11)
                if label and lay["label"] == "margin":
                    self.text(x, y + 13, "bold", 11, label)
                label = None
                if lay["chords"] == "brackets":
                    self.text(lx, y, "sans", 11, inline_of(value))
                    y += 15
                    continue
                lyric = lyric_of(value)
                for col, chord in chord_columns(value):
                    self.text(lx + self.w(lyric[:col], "sans", 11), y, "bold", 10, chord)
                y += 13
                self.text(lx, y, "sans", 11, lyric)
                y += 16
        return y

    def header(self):
        self.text(LEFT, 30, "italic", 9, "Hymns for the Harbor")
        self.text(PAGE_W - LEFT - self.w("Amazing Grace", "italic", 9), 30, "italic", 9, "Amazing Grace")

    def footer(self):
        text = "Page %d of 2" % self.page
        self.text(PAGE_W / 2 - self.w(text, "sans", 9) / 2, PAGE_H - 30, "sans", 9, text)

    def render(self):
        lay = self.layout
        if lay.get("running"):
            self.header()
        for i, name in enumerate(lay["songs"]):
            if i:
                self.new_page()
            self.song(read_song(name), LEFT, TOP + (20 if lay.get("running") else 0), 320)
        if lay.get("running"):
            self.footer()
        return "\n".join(self.out) + "\n"


# HTML, as a chord site or a songbook page prints it through a browser -------------------------

CSS = """
body { font-family: 'Liberation Sans', Arial, sans-serif; font-size: 11pt; margin: 0; }
h1 { font-size: 18pt; margin: 0; } .artist { font-size: 12pt; } .meta { font-size: 10pt; margin-bottom: 12pt; }
h2 { font-size: 12pt; margin: 10pt 0 2pt 0; } .recall { font-style: italic; font-weight: bold; margin: 10pt 0 2pt 0; }
.l { white-space: pre; margin: 0; } .s { display: inline-block; position: relative; padding-top: 12pt; }
.c { position: absolute; left: 0; top: 0; font-weight: bold; font-size: 10pt; }
pre { font-family: 'Liberation Mono', monospace; font-size: 10.5pt; margin: 0; }
table.m td { vertical-align: top; padding: 0; } td.lab { width: 70pt; font-weight: bold; padding-top: 12pt !important; }
.diag { display: inline-block; width: 60pt; text-align: center; font-weight: bold; font-size: 10pt; }
table.v td { padding: 0 6pt 0 0; font-size: 10pt; } table.cols td { vertical-align: top; width: 260pt; }
.hdr { font-style: italic; font-size: 9pt; } .ftr { font-size: 9pt; text-align: center; }
.page { page-break-after: always; }
"""


def svg_diagram(chord):
    frets = VOICINGS[chord]
    parts = ['<svg width="50" height="48" viewBox="-5 -8 50 48">']
    for s, f in enumerate(frets):
        if f == "x":
            parts.append('<path d="M%d -7 l4 4 m-4 0 l4 -4" stroke="black"/>' % (8 * s - 2))
        elif f == "0":
            parts.append('<circle cx="%d" cy="-5" r="2" fill="none" stroke="black"/>' % (8 * s))
    for k in range(5):
        parts.append('<line x1="0" y1="%d" x2="40" y2="%d" stroke="black"/>' % (8 * k, 8 * k))
    for s in range(6):
        parts.append('<line x1="%d" y1="0" x2="%d" y2="32" stroke="black"/>' % (8 * s, 8 * s))
    for s, f in enumerate(frets):
        if f not in "x0":
            parts.append('<circle cx="%d" cy="%d" r="2.5"/>' % (8 * s, 8 * int(f) - 4))
    return "".join(parts) + "</svg>"


def html_diagrams(chords):
    return "<div>" + "".join('<div class="diag">%s<br>%s</div>' % (html.escape(c), svg_diagram(c)) for c in chords) + "</div>"


def html_over(segments, mono):
    if mono:
        lyric = lyric_of(segments)
        row = ""
        for col, chord in chord_columns(segments):
            row += " " * max(col - len(row), 1 if row else 0) + chord
        return "<pre>%s\n%s</pre>" % (html.escape(row), html.escape(lyric))
    return '<div class="l">' + "".join(
        '<span class="s">%s%s</span>' % ('<b class="c">%s</b>' % html.escape(c) if c else "", html.escape(t)) for c, t in segments) + "</div>"


def html_song(song, lay, mono):
    m = song["meta"]
    head = ["<h1>%s</h1>" % html.escape(m["title"]), '<div class="artist">%s</div>' % html.escape(m["artist"])]
    if meta_line(song):
        head.append('<div class="meta">%s</div>' % html.escape(meta_line(song)))
    if lay.get("diagrams_top"):
        head.append(html_diagrams(song_chords(song)))
    if lay.get("voicings"):
        rows = ['<tr><td><b>Chord</b></td>' + "".join("<td><b>%s</b></td>" % s for s in "EADGBe") + "</tr>"]
        for c in song_chords(song):
            rows.append("<tr><td>%s</td>" % c + "".join("<td>%s</td>" % f for f in VOICINGS[c]) + "</tr>")
        head.append('<table class="v">' + "".join(rows) + "</table><br>")
    blocks, block, label = [], [], None

    def close():
        if block or label:
            blocks.append((label, list(block)))
        block.clear()

    for kind, value in song["items"]:
        if kind in ("heading", "recall"):
            close()
            label = (kind, value)
        elif kind == "diagrams":
            block.append(html_diagrams(value))
        else:
            line = value
            if lay["chords"] == "brackets":
                block.append('<div class="l">%s</div>' % html.escape(inline_of(line)))
            elif lay["label"] == "inline" and label and not block:
                block.append('<div class="l"><b>%s:</b> %s</div>' % (html.escape(label[1]), html_over(line, False)[15:-6]))
            else:
                block.append(html_over(line, mono))
    close()
    parts = []
    for label, lines in blocks:
        text = []
        if label and (lay["label"] == "heading" or label[0] == "recall"):
            text.append('<div class="recall">%s</div>' % label[1] if label[0] == "recall" else "<h2>%s</h2>" % html.escape(label[1]))
        if label and lay["label"] == "margin" and label[0] == "heading":
            text.append('<table class="m"><tr><td class="lab">%s</td><td>%s</td></tr></table>' % (html.escape(label[1]), "".join(lines)))
        else:
            if lay["label"] == "inline" and label:
                text.append('<div style="height: 8pt"></div>')
            text.extend(lines)
        parts.append("".join(text))
    return head, parts


def html_doc(lay, mono):
    out = ["<!DOCTYPE html><html><head><meta charset='utf-8'><title>%s</title><style>%s</style></head><body>" % (html.escape(read_song(lay["songs"][0])["meta"]["title"]), CSS)]
    for i, name in enumerate(lay["songs"]):
        song = read_song(name)
        head, parts = html_song(song, lay, mono)
        cls = ' class="page"' if i + 1 < len(lay["songs"]) else ""
        out.append("<div%s>" % cls + "".join(head))
        if lay.get("columns") == 2:
            out.append('<table class="cols"><tr><td>%s</td><td>%s</td></tr></table>' % ("".join(parts[:2]), "".join(parts[2:])))
        elif lay.get("running"):
            # Headers and footers of the page are the printer's (browser options); the page break
            # falls before the third section.
            out.append("".join(parts[:2]) + '<div style="page-break-after: always"></div>' + "".join(parts[2:]))
        else:
            out.append("".join(parts))
        out.append("</div>")
    out.append("</body></html>")
    return "\n".join(out)


# LaTeX, a songs-style layout: chords raised over the syllable they start on ---------------------

def tex_escape(text):
    return text.replace("\\", "\\textbackslash{}").replace("&", "\\&").replace("#", "\\#").replace("%", "\\%").replace("'", "'")


def tex_chord(c):
    return tex_escape(c).replace("\\#", "$\\sharp$")


def tex_diagrams(chords):
    out = []
    for chord in chords:
        frets = VOICINGS[chord]
        pic = ["\\begin{picture}(50,58)"]
        pic.append("\\put(0,50){\\makebox(40,8){\\bfseries\\small %s}}" % tex_chord(chord))
        for s, f in enumerate(frets):
            if f in "x0":
                pic.append("\\put(%d,41){\\makebox(0,0){\\tiny %s}}" % (8 * s, "x" if f == "x" else "o"))
        for k in range(5):
            pic.append("\\put(0,%d){\\line(1,0){40}}" % (8 * k))
        for s in range(6):
            pic.append("\\put(%d,0){\\line(0,1){32}}" % (8 * s))
        for s, f in enumerate(frets):
            if f not in "x0":
                pic.append("\\put(%d,%d){\\circle*{4}}" % (8 * s, 36 - 8 * int(f)))
        pic.append("\\end{picture}")
        out.append("".join(pic))
    return "\\noindent " + "\\hspace{12pt}".join(out) + "\\par\\medskip\n"


def tex_doc(lay):
    out = [r"""\documentclass[11pt]{article}
\usepackage[letterpaper,margin=0.75in]{geometry}
\usepackage{multicol}
\usepackage{fancyhdr}
\input{glyphtounicode}\pdfgentounicode=1
\setlength{\parindent}{0pt}\setlength{\parskip}{0pt}
\newcommand{\ch}[1]{\makebox[0pt][l]{\raisebox{1.15em}{\bfseries\small #1}}}
\newcommand{\verseline}[1]{\rule{0pt}{2.1em}#1\par}
\pagestyle{empty}
"""]
    if lay.get("running"):
        out.append(r"\pagestyle{fancy}\fancyhf{}\renewcommand{\headrulewidth}{0pt}\lhead{\itshape\small Hymns for the Harbor}"
                   r"\rhead{\itshape\small Amazing Grace}\cfoot{\small Page \thepage\ of 2}" + "\n")
    out.append("\\begin{document}\n")
    for i, name in enumerate(lay["songs"]):
        song = read_song(name)
        m = song["meta"]
        if i:
            out.append("\\newpage\n")
        out.append("{\\LARGE\\bfseries %s\\par}\n{\\large %s\\par}\n" % (tex_escape(m["title"]), tex_escape(m["artist"])))
        if meta_line(song):
            out.append("{\\small %s\\par}\\bigskip\n" % tex_escape(meta_line(song)).replace("|", "\\textbar{}"))
        if lay.get("diagrams_top"):
            out.append(tex_diagrams(song_chords(song)))
        if lay.get("voicings"):
            out.append("\\begin{tabular}{l" + "c" * 6 + "}\\textbf{Chord}" + "".join(" & \\textbf{%s}" % s for s in "EADGBe") + "\\\\\n")
            for c in song_chords(song):
                out.append(tex_chord(c) + "".join(" & " + f for f in VOICINGS[c]) + "\\\\\n")
            out.append("\\end{tabular}\\par\\bigskip\n")
        if lay.get("columns") == 2:
            out.append("\\begin{multicols}{2}\n")
        label = None
        headings = 0
        for kind, value in song["items"]:
            if kind in ("heading", "recall"):
                headings += 1
                if lay.get("columns") == 2 and headings == 3:
                    out.append("\\columnbreak\n")
                if lay.get("running") and headings == 3:
                    out.append("\\newpage\n")
                if lay["label"] == "heading" or kind == "recall":
                    out.append("\\medskip{\\%s %s\\par}\n" % ("itshape\\bfseries" if kind == "recall" else "bfseries", tex_escape(value)))
                else:
                    out.append("\\medskip\n")
                    label = value
            elif kind == "diagrams":
                out.append("\\medskip" + tex_diagrams(value))
            else:
                if lay["chords"] == "brackets":
                    text = tex_escape(inline_of(value))
                    out.append(text + "\\par\n")
                    continue
                text = "".join(("\\ch{%s}" % tex_chord(c) if c else "") + tex_escape(t).replace(" ", "\\ ") for c, t in value)
                prefix = ""
                if label and lay["label"] == "margin":
                    prefix = "\\llap{\\bfseries %s\\hspace{24pt}}" % tex_escape(label)
                if label and lay["label"] == "inline":
                    prefix = "\\textbf{%s:} " % tex_escape(label)
                label = None
                out.append("\\verseline{%s%s}\n" % (prefix, text))
        if lay.get("columns") == 2:
            out.append("\\end{multicols}\n")
    out.append("\\end{document}\n")
    return "".join(out)


# groff, printed to PostScript and turned into PDF by Ghostscript --------------------------------

def roff_escape(text):
    return text.replace("\\", "\\e").replace("'", "\\(aq").replace("-", "\\-")


def roff_diagrams(chords, x0=0):
    names, marks, grids = [], [], []
    for i, chord in enumerate(chords):
        x = x0 + 70 * i
        frets = VOICINGS[chord]
        names.append("\\h'|%dp'%s" % (x + 16, roff_escape(chord)))
        for s, f in enumerate(frets):
            if f in "x0":
                marks.append("\\h'|%dp'\\s-4%s\\s+4" % (x + 8 * s - 2, "x" if f == "x" else "o"))
        for k in range(5):
            grids.append("\\Z'\\h'|%dp'\\v'%dp'\\D'l 40p 0''" % (x, 8 * k - 8))
        for s in range(6):
            grids.append("\\Z'\\h'|%dp'\\v'-8p'\\D'l 0 32p''" % (x + 8 * s))
        for s, f in enumerate(frets):
            if f not in "x0":
                grids.append("\\Z'\\h'|%dp'\\v'%dp'\\D'C 5p''" % (x + 8 * s - 2, 8 * int(f) - 12))
    return ".ft B\n%s\n.ft R\n%s\n%s\n.sp 32p\n" % ("".join(names), "".join(marks), "".join(grids))


def roff_doc(lay):
    out = [".nf\n.po 0.75i\n.ll 7i\n.ps 11\n.vs 13\n"]
    if lay.get("running"):
        # The header trap is set once the first page has begun: as with groff's ms macros, the
        # first page has no header, the later ones have.
        out.append(".de HD\n'sp 0.4i\n.ft I\n.ps 9\n.tl 'Hymns for the Harbor''Amazing Grace'\n.ps 11\n.ft R\n'sp 0.5i\n..\n"
                   ".de FO\n'sp 0.3i\n.ps 9\n.tl ''Page % of 2''\n.ps 11\n'bp\n..\n.wh 0 HD\n.wh -0.9i FO\n")
    for i, name in enumerate(lay["songs"]):
        song = read_song(name)
        m = song["meta"]
        if i:
            out.append(".bp\n")
        out.append(".ft B\n.ps 18\n%s\n.ps 12\n.ft R\n%s\n.ps 10\n%s\n.ps 11\n.sp\n" % (roff_escape(m["title"]), roff_escape(m["artist"]), roff_escape(meta_line(song))))
        if lay.get("diagrams_top"):
            out.append(roff_diagrams(song_chords(song)))
        if lay.get("voicings"):
            out.append(".ft B\nChord\\h'|50p'" + "".join("\\h'|%dp'%s" % (50 + 18 * k, s) for k, s in enumerate("EADGBe")) + "\n.ft R\n")
            for c in song_chords(song):
                out.append(roff_escape(c) + "".join("\\h'|%dp'%s" % (50 + 18 * k, f) for k, f in enumerate(VOICINGS[c])) + "\n")
            out.append(".sp\n")
        indent = 0
        if lay.get("columns") == 2:
            out.append(".mk C\n")
        label = None
        headings = 0
        for kind, value in song["items"]:
            if kind in ("heading", "recall"):
                headings += 1
                if lay.get("columns") == 2 and headings == 3:
                    out.append(".rt \\nCu\n.in 266p\n")
                    indent = 266
                if lay.get("running") and headings == 3:
                    out.append(".bp\n")
                out.append(".sp 0.5\n")
                if lay["label"] == "heading" or kind == "recall":
                    out.append(".ft %s\n%s\n.ft R\n" % ("BI" if kind == "recall" else "B", roff_escape(value)))
                else:
                    label = value
            elif kind == "diagrams":
                out.append(".sp 0.5\n" + roff_diagrams(value))
            else:
                if lay["chords"] == "brackets":
                    out.append(roff_escape(inline_of(value)) + "\n")
                    continue
                lyric = lyric_of(value)
                offset, lead = "", ""
                if lay["label"] == "margin":
                    offset = "76p+"
                    lead = ("\\fB%s\\fP" % roff_escape(label) if label else "") + "\\h'|76p'"
                elif label and lay["label"] == "inline":
                    lead = "\\fB%s:\\fP " % roff_escape(label)
                    offset = "\\w'\\s[11]%s'u+" % lead
                row = "".join("\\h'|%s\\w'\\fR\\s[11]%s'u'%s" % (offset, roff_escape(lyric[:col]), roff_escape(c))
                              for col, c in chord_columns(value))
                out.append(".ft B\n.ps 10\n%s\n.ps 11\n.ft R\n" % row)
                out.append(lead + roff_escape(lyric) + "\n")
                label = None
        out.append(".in 0\n")
    return "".join(out)


# The word processor: a flat OpenDocument text, chords over lyrics typed with blanks ------------

FODT_HEAD = """<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.text">
<office:font-face-decls><style:font-face style:name="F" svg:font-family="'%(family)s'"/></office:font-face-decls>
<office:styles>
<style:default-style style:family="paragraph"><style:paragraph-properties fo:margin-top="0pt" fo:margin-bottom="0pt"/>
<style:text-properties style:font-name="F" fo:font-size="%(size)s" style:letter-kerning="false"/></style:default-style>
<style:style style:name="Standard" style:family="paragraph"><style:paragraph-properties><style:tab-stops><style:tab-stop style:position="1.1in"/></style:tab-stops></style:paragraph-properties></style:style>
</office:styles>
<office:automatic-styles>
<style:page-layout style:name="pm"><style:page-layout-properties fo:page-width="8.5in" fo:page-height="11in" fo:margin-top="0.6in"
 fo:margin-bottom="0.6in" fo:margin-left="0.75in" fo:margin-right="0.75in"/>
 <style:header-style><style:header-footer-properties fo:margin-bottom="12pt"/></style:header-style>
 <style:footer-style><style:header-footer-properties fo:margin-top="12pt"/></style:footer-style></style:page-layout>
<style:style style:name="T" style:family="paragraph"><style:text-properties fo:font-size="18pt" fo:font-weight="bold"/></style:style>
<style:style style:name="A" style:family="paragraph"><style:text-properties fo:font-size="12pt"/></style:style>
<style:style style:name="M" style:family="paragraph"><style:paragraph-properties fo:margin-bottom="10pt"/><style:text-properties fo:font-size="10pt"/></style:style>
<style:style style:name="H" style:family="paragraph"><style:paragraph-properties fo:margin-top="8pt"/><style:text-properties fo:font-weight="bold"/></style:style>
<style:style style:name="R" style:family="paragraph"><style:paragraph-properties fo:margin-top="8pt"/><style:text-properties fo:font-weight="bold" fo:font-style="italic"/></style:style>
<style:style style:name="C" style:family="paragraph" style:parent-style-name="Standard"><style:text-properties fo:font-weight="bold"/></style:style>
<style:style style:name="DN" style:family="paragraph"><style:paragraph-properties><style:tab-stops><style:tab-stop style:position="70pt"/>
 <style:tab-stop style:position="140pt"/><style:tab-stop style:position="210pt"/><style:tab-stop style:position="280pt"/><style:tab-stop style:position="350pt"/>
 <style:tab-stop style:position="420pt"/></style:tab-stops></style:paragraph-properties><style:text-properties fo:font-weight="bold"/></style:style>
<style:style style:name="B" style:family="text"><style:text-properties fo:font-weight="bold"/></style:style>
<style:style style:name="S" style:family="paragraph"><style:text-properties fo:font-size="9pt" fo:font-style="italic"/></style:style>
<style:style style:name="PB" style:family="paragraph"><style:paragraph-properties fo:break-before="page"/><style:text-properties fo:font-size="18pt" fo:font-weight="bold"/></style:style>
<style:style style:name="tab" style:family="table"><style:table-properties style:width="6.5in" table:align="left"/></style:style>
<style:style style:name="cell" style:family="table-cell"><style:table-cell-properties fo:padding="0pt" fo:border="none"/></style:style>
<style:style style:name="gr" style:family="graphic"><style:graphic-properties svg:stroke-color="#000000" draw:fill="none" style:wrap="none"
 style:vertical-pos="from-top" style:horizontal-pos="from-left" style:vertical-rel="paragraph" style:horizontal-rel="paragraph"/></style:style>
<style:style style:name="dot" style:family="graphic"><style:graphic-properties draw:fill="solid" draw:fill-color="#000000" style:wrap="none"
 style:vertical-pos="from-top" style:horizontal-pos="from-left" style:vertical-rel="paragraph" style:horizontal-rel="paragraph"/></style:style>
</office:automatic-styles>
<office:master-styles><style:master-page style:name="Standard" style:page-layout-name="pm">%(header)s</style:master-page></office:master-styles>
<office:body><office:text>
"""


def x(text):
    return html.escape(text, quote=False)


def fodt_spaces(text):
    """Runs of blanks as the word processor keeps them."""
    out, i = "", 0
    while i < len(text):
        if text[i] == " ":
            j = i
            while j < len(text) and text[j] == " ":
                j += 1
            n = j - i
            out += " " + ('<text:s text:c="%d"/>' % (n - 1) if n > 1 else "") if i > 0 else '<text:s text:c="%d"/>' % n
            i = j
        else:
            out += x(text[i])
            i += 1
    return out


def typed_row(segments, mono, lead=""):
    """The chord row a user types over the lyric: blanks up to each chord's syllable, in a
    proportional font as many as bring the chord nearest the syllable's start, as a user lines it
    up by eye (the lead, a label, is bold)."""
    lyric = lyric_of(segments)
    row = ""
    for col, chord in chord_columns(segments):
        if mono:
            row += " " * max(col + len(lead) - len(row), 1 if row else 0) + chord
        else:
            target = width(lead, "Helvetica-Bold", 11) + width(lyric[:col], "Helvetica", 11)
            if row:
                row += " "
            while abs(width(row + " ", "Helvetica-Bold", 11) - target) < abs(width(row, "Helvetica-Bold", 11) - target):
                row += " "
            row += chord
    return row


def fodt_diagrams(chords):
    shapes = []
    for i, chord in enumerate(chords):
        x0 = 70 * i
        frets = VOICINGS[chord]
        for k in range(5):
            shapes.append('<draw:line draw:style-name="gr" text:anchor-type="paragraph" svg:x1="%dpt" svg:y1="%dpt" svg:x2="%dpt" svg:y2="%dpt"/>' % (x0, 8 * k, x0 + 40, 8 * k))
        for s in range(6):
            shapes.append('<draw:line draw:style-name="gr" text:anchor-type="paragraph" svg:x1="%dpt" svg:y1="0pt" svg:x2="%dpt" svg:y2="32pt"/>' % (x0 + 8 * s, x0 + 8 * s))
        for s, f in enumerate(frets):
            if f not in "x0":
                shapes.append('<draw:ellipse draw:style-name="dot" text:anchor-type="paragraph" svg:x="%gpt" svg:y="%gpt" svg:width="5pt" svg:height="5pt"/>' % (x0 + 8 * s - 2.5, 8 * int(f) - 6.5))
    names = ""
    for i, chord in enumerate(chords):
        names += chord + "\t"
    row = '<text:p text:style-name="DN">%s</text:p>' % "<text:tab/>".join(x(c) for c in chords)
    return row + '<text:p text:style-name="Standard">%s</text:p>' % "".join(shapes) + "<text:p/>" * 3


def fodt_doc(lay, mono):
    family = "Liberation Mono" if mono else "Liberation Sans"
    header = ""
    if lay.get("running"):
        header = ('<style:header><text:p text:style-name="S">Hymns for the Harbor<text:tab/><text:tab/>Amazing Grace</text:p></style:header>'
                  '<style:footer><text:p text:style-name="S">Page <text:page-number text:select-page="current"/> of 2</text:p></style:footer>')
    # Two columns of a monospaced font fit their longest lines only a size smaller, as a user
    # sets them: a lyric wrapped in its cell would part from its chord row.
    size = "9pt" if mono and lay.get("columns") == 2 else "11pt"
    out = [FODT_HEAD % {"family": family, "header": header, "size": size}]
    for i, name in enumerate(lay["songs"]):
        song = read_song(name)
        m = song["meta"]
        out.append('<text:p text:style-name="%s">%s</text:p>' % ("PB" if i else "T", x(m["title"])))
        out.append('<text:p text:style-name="A">%s</text:p>' % x(m["artist"]))
        if meta_line(song):
            out.append('<text:p text:style-name="M">%s</text:p>' % x(meta_line(song)))
        if lay.get("diagrams_top"):
            out.append(fodt_diagrams(song_chords(song)))
        if lay.get("voicings"):
            out.append('<table:table table:style-name="tab"><table:table-column table:number-columns-repeated="7"/>')
            rows = [["Chord"] + list("EADGBe")] + [[c] + list(VOICINGS[c]) for c in song_chords(song)]
            for r, row in enumerate(rows):
                out.append("<table:table-row>" + "".join('<table:table-cell table:style-name="cell"><text:p text:style-name="%s">%s</text:p></table:table-cell>'
                                                        % ("C" if r == 0 else "Standard", x(v)) for v in row) + "</table:table-row>")
            out.append("</table:table><text:p/>")
        cells = [[]]
        label = None
        headings = 0
        for kind, value in song["items"]:
            body = cells[-1]
            if kind in ("heading", "recall"):
                headings += 1
                if lay.get("columns") == 2 and headings == 3:
                    cells.append([])
                    body = cells[-1]
                if lay["label"] == "heading" or kind == "recall":
                    style = "R" if kind == "recall" else "H"
                    if lay.get("running") and headings == 3:
                        body.append('<text:p text:style-name="Standard"><text:soft-page-break/></text:p>')
                        style = "PBH"
                    body.append('<text:p text:style-name="%s">%s</text:p>' % (style, x(value)))
                else:
                    body.append("<text:p/>")
                    label = value
            elif kind == "diagrams":
                body.append(fodt_diagrams(value))
            else:
                if lay["chords"] == "brackets":
                    body.append('<text:p text:style-name="Standard">%s</text:p>' % fodt_spaces(inline_of(value)))
                    continue
                lead = ""
                if lay["label"] == "inline" and label:
                    lead = label + ": "
                row = typed_row(value, mono, lead)
                lyric = lyric_of(value)
                if lay["label"] == "margin":
                    body.append('<text:p text:style-name="C"><text:tab/>%s</text:p>' % fodt_spaces(typed_row(value, mono)))
                    body.append('<text:p text:style-name="Standard">%s<text:tab/>%s</text:p>' % ('<text:span text:style-name="B">%s</text:span>' % x(label) if label else "", fodt_spaces(lyric)))
                else:
                    body.append('<text:p text:style-name="C">%s</text:p>' % fodt_spaces(row))
                    if lead:
                        body.append('<text:p text:style-name="Standard"><text:span text:style-name="B">%s</text:span>%s</text:p>' % (x(lead), fodt_spaces(lyric)))
                    else:
                        body.append('<text:p text:style-name="Standard">%s</text:p>' % fodt_spaces(lyric))
                label = None
        if len(cells) > 1:
            out.append('<table:table table:style-name="tab"><table:table-column table:number-columns-repeated="2"/><table:table-row>')
            for cell in cells:
                out.append('<table:table-cell table:style-name="cell">%s</table:table-cell>' % "".join(cell))
            out.append("</table:table-row></table:table>")
        else:
            out.append("".join(cells[0]))
    out.append("</office:text></office:body></office:document>\n")
    text = "".join(out)
    # A page break before the third section of the running-header layout.
    text = text.replace('<text:p text:style-name="Standard"><text:soft-page-break/></text:p><text:p text:style-name="PBH">',
                        '<text:p text:style-name="PBH">')
    if "PBH" in text:
        text = text.replace("</office:automatic-styles>", '<style:style style:name="PBH" style:family="paragraph"><style:paragraph-properties fo:break-before="page"/>'
                            '<style:text-properties fo:font-weight="bold"/></style:style></office:automatic-styles>')
    return text


PRINTERS = {
    # printer: (document, PDF name suffix)
    "chromium": ".html", "wkhtmltopdf": ".html", "lo-mono": ".mono.fodt", "lo-sans": ".sans.fodt",
    "reportlab": ".draw", "latex": ".tex", "groff": ".roff", "qt": ".draw",
}


def main():
    work, corpus = sys.argv[1], sys.argv[2]
    for name, lay in LAYOUTS.items():
        docs = {
            ".html": html_doc(lay, mono=(name == "harbor-bell")),
            ".mono.fodt": fodt_doc(lay, True),
            ".sans.fodt": fodt_doc(lay, False),
            ".tex": tex_doc(lay),
            ".roff": roff_doc(lay),
            ".draw": Draw(lay).render(),
        }
        for suffix, text in docs.items():
            with open(os.path.join(work, name + suffix), "w", encoding="utf-8") as f:
                f.write(text)
        for printer in PRINTERS:
            pdf = "%s.%s.pdf" % (name, printer)
            with open(os.path.join(corpus, "%s-%s.expected" % (name, printer)), "w", encoding="utf-8") as f:
                f.write(expected(lay, printer, pdf))
    print(" ".join(LAYOUTS))


if __name__ == "__main__":
    main()
