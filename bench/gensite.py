#!/usr/bin/env python3
"""Writes a static site for the crawl benchmark: PAGES pages of about 10 KB under p/,
each with about 40 links to other pages of the site (the next page always among them,
so that every page is reachable from the first), and MISSING links to pages that do not
exist (each named once in the whole site), and EXTRAS images (with a srcset) and links to
another host (localhost, so that a crawl of 127.0.0.1 keeps them off its list), drawn from
pools of shared ones, in the link forms pages use:
root-relative, relative, parent-relative, absolute (with SCHEME, http by default), and
with a fragment. Every
form names the page one way only, so crawlers that normalise URLs and crawlers
that keep them as written fetch the same pages.
The same seed gives the same site."""

import os
import random
import sys

WORDS = ("lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor "
         "incididunt ut labore et dolore magna aliqua enim ad minim veniam quis nostrud "
         "exercitation ullamco laboris nisi aliquip ex ea commodo consequat").split()


def page_name(index):
    return "%05d.html" % index


def link(rng, target, port, scheme):
    name = page_name(target)
    form = rng.randrange(5)
    if form == 0:
        return '<a href="/p/%s">' % name
    if form == 1:
        return '<a href="%s">' % name
    if form == 2:
        return "<a href='../p/%s'>" % name
    if form == 3:
        return '<a href="%s://127.0.0.1:%d/p/%s">' % (scheme, port, name)
    return '<a class="nav" href="/p/%s#section-%d">' % (name, rng.randrange(5))


def main():
    if len(sys.argv) not in (5, 6, 7, 8):
        sys.exit("usage: gensite.py FOLDER PAGES PORT SEED [MISSING [SCHEME [EXTRAS]]]")
    folder, pages, port, seed = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
    missing = int(sys.argv[5]) if len(sys.argv) >= 6 else 0
    scheme = sys.argv[6] if len(sys.argv) >= 7 else "http"
    extras = int(sys.argv[7]) if len(sys.argv) == 8 else 0
    images, outside = 500, 5000
    rng = random.Random(seed)
    if extras:
        # Half of the images exist.
        os.makedirs(os.path.join(folder, "i"), exist_ok=True)
        for image in range(0, images, 2):
            with open(os.path.join(folder, "i", "%04d.png" % image), "wb") as out:
                out.write(b"\x89PNG" + bytes(200))
    os.makedirs(os.path.join(folder, "p"), exist_ok=True)
    for index in range(pages):
        targets = [(index + 1) % pages] + [rng.randrange(pages) for _ in range(39)]
        parts = ["<!DOCTYPE html>\n<html><head><title>Page %d</title>"
                 '<link rel="stylesheet" href="/style.css"></head>\n<body>\n' % index]
        for target in targets:
            text = " ".join(rng.choice(WORDS) for _ in range(rng.randrange(25, 40)))
            parts.append("<p>%s %s%s</a></p>\n" % (text, link(rng, target, port, scheme), rng.choice(WORDS)))
        parts.append("<ul>%s</ul>\n" % "".join('<li><a href="/m/%05d-%d.html">gone</a></li>' % (index, k)
                                                 for k in range(missing)))
        for _ in range(extras):
            parts.append('<img src="/i/%04d.png" srcset="/i/%04d.png 2x">'
                         % (rng.randrange(images), rng.randrange(images)))
            parts.append('<a href="%s://localhost:%d/x/%05d.html">elsewhere</a>' % (scheme, port, rng.randrange(outside)))
        parts.append("</body></html>\n")
        with open(os.path.join(folder, "p", page_name(index)), "w") as out:
            out.write("".join(parts))


if __name__ == "__main__":
    main()
