#!/usr/bin/env python3
"""Writes the site of the URL store benchmark: a start page index.html that links PAGES
pages l/0001.html ..., and on those pages LINKS links in all, each of about 60
characters, to addresses on 127.0.0.1:CLOSED_PORT, where nothing listens. A crawler lists
the PAGES pages first, then every link of each page in turn: once the last page is
scanned, 1 + PAGES + LINKS URLs are listed and only failing fetches remain."""

import os
import sys


def main():
    if len(sys.argv) != 5:
        sys.exit("usage: genlinks.py FOLDER LINKS PAGES CLOSED_PORT")
    folder, links, pages, closed_port = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
    os.makedirs(os.path.join(folder, "l"), exist_ok=True)
    with open(os.path.join(folder, "index.html"), "w") as out:
        out.write("<!DOCTYPE html>\n<html><head><title>Links</title></head><body>\n")
        for page in range(1, pages + 1):
            out.write('<p><a href="l/%04d.html">page %d</a></p>\n' % (page, page))
        out.write("</body></html>\n")
    per_page = -(-links // pages)
    for page in range(1, pages + 1):
        first = (page - 1) * per_page
        last = min(links, first + per_page)
        parts = ["<!DOCTYPE html>\n<html><head><title>Page %d</title></head><body>\n" % page]
        for item in range(first, last):
            parts.append('<a href="http://127.0.0.1:%d/catalogue/section-%03d/item-%07d.html">%d</a>\n'
                         % (closed_port, item % 997, item, item))
        parts.append("</body></html>\n")
        with open(os.path.join(folder, "l", "%04d.html" % page), "w") as out:
            out.write("".join(parts))


if __name__ == "__main__":
    main()
