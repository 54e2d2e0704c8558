#!/usr/bin/python3
"""Draws a corpus drawing list (layouts.py) with ReportLab's canvas, as a Python program that
prints a chart does: the standard fonts, one drawString per text.

  draw_reportlab.py <list.draw> <out.pdf>
"""
import sys

from reportlab.lib.pagesizes import letter
from reportlab.pdfgen import canvas

FONTS = {"sans": "Helvetica", "bold": "Helvetica-Bold", "mono": "Courier", "italic": "Helvetica-Oblique"}


def main():
    height = letter[1]
    c = canvas.Canvas(sys.argv[2], pagesize=letter, invariant=1, pageCompression=1)
    c.setLineWidth(0.6)
    for line in open(sys.argv[1], encoding="utf-8").read().splitlines():
        kind, _, rest = line.partition(" ")
        if kind == "T":
            font, size, x, y, text = rest.split(" ", 4)
            c.setFont(FONTS[font], float(size))
            c.drawString(float(x), height - float(y), text)
        elif kind == "L":
            x1, y1, x2, y2 = map(float, rest.split())
            c.line(x1, height - y1, x2, height - y2)
        elif kind == "C":
            x, y, r = map(float, rest.split())
            c.circle(x, height - y, r, stroke=0, fill=1)
        elif kind == "P":
            c.showPage()
            c.setLineWidth(0.6)
    c.showPage()
    c.save()


if __name__ == "__main__":
    main()
