#!/usr/bin/env python3
"""Reads the call planner's archive ("callplan.html", Windows-1252) with python3's
html.parser and prints what a browser would see, one line each (UTF-8):

    TITLE <the page's title>
    ROW <cell>\t<cell>\t<cell>\t<cell>      (a line break <BR> in a cell shows as " | ")
    MARKERS <how many comments "Next Data Here">
    UNBALANCED <tag>                        (a tag opened and not closed, or the reverse)

Character references are resolved, so "&lt;" prints as "<". Usage: check_archive.py FILE
"""
import html.parser
import sys


class Archive(html.parser.HTMLParser):
    PAIRED = {"html", "head", "title", "body", "h2", "center", "table", "tr", "td", "b"}

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.open = []
        self.unbalanced = []
        self.rows = []
        self.cell = None
        self.title = None
        self.in_title = False
        self.markers = 0

    def handle_starttag(self, tag, attrs):
        if tag in self.PAIRED:
            self.open.append(tag)
        if tag == "tr":
            self.rows.append([])
        elif tag == "td":
            self.cell = []
        elif tag == "br" and self.cell is not None:
            self.cell.append(" | ")
        elif tag == "title":
            self.in_title = True
            self.title = ""

    def handle_endtag(self, tag):
        if tag not in self.PAIRED:
            return
        if not self.open or self.open[-1] != tag:
            self.unbalanced.append(tag)
            return
        self.open.pop()
        if tag == "td" and self.cell is not None:
            self.rows[-1].append(" ".join("".join(self.cell).split()))
            self.cell = None
        elif tag == "title":
            self.in_title = False

    def handle_data(self, data):
        if self.cell is not None:
            self.cell.append(data)
        if self.in_title:
            self.title += data

    def handle_comment(self, data):
        if data.strip() == "Next Data Here":
            self.markers += 1


def main():
    with open(sys.argv[1], encoding="cp1252") as page:
        text = page.read()
    archive = Archive()
    archive.feed(text)
    archive.close()
    out = []
    out.append("TITLE " + (archive.title or ""))
    for row in archive.rows:
        out.append("ROW " + "\t".join(row))
    out.append("MARKERS %d" % archive.markers)
    for tag in archive.unbalanced + archive.open:
        out.append("UNBALANCED " + tag)
    sys.stdout.buffer.write(("\n".join(out) + "\n").encode("utf-8"))


if __name__ == "__main__":
    main()
