#!/usr/bin/env python3
"""Prints the table of one set of benchmark rounds: for each crawler, the median pages per
second over the rounds with the lowest and highest, its median wall time, processor time
per page, peak memory and nginx's processor time per page, and its ratio to wget2 in the
same round (median, lowest, highest). Then the PAIRS (A/B: A's rate over B's, round by
round) and the TARGETS, and whether the full lists of trawlix-crawl's runs are the same.

    rounds.py WORK SET ROUNDS [--pair=A/B]... [--target=SPEC]... -- CRAWLER...

Reads WORK/SET-CRAWLER-rN.time.summary (bench/common.sh's report) and, for trawlix-crawl,
WORK/SET-CRAWLER-rN.full. A target is A/B>=X (the median ratio of A to B in the same
rounds at least X, and with "!" after X, no round's ratio below 1 either) or A>=X (A's
median pages per second at least X); text after a blank is its description."""

import argparse
import filecmp
import statistics


def load(work, set_name, crawler, rounds):
    runs = []
    for n in range(1, rounds + 1):
        with open("%s/%s-%s-r%d.time.summary" % (work, set_name, crawler, n)) as summary:
            rate, rss, _first, _last, pages, wall, cpu, nginx = map(float, summary.read().split())
        runs.append({"rate": rate, "rss": rss, "pages": pages, "wall": wall, "cpu": cpu, "nginx": nginx})
    return runs


def ratios(runs, a, b):
    return [x["rate"] / y["rate"] if y["rate"] else 0.0 for x, y in zip(runs[a], runs[b])]


def spread(values, form):
    return (form + " (" + form + "-" + form + ")") % (statistics.median(values), min(values), max(values))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("work")
    parser.add_argument("set")
    parser.add_argument("rounds", type=int)
    parser.add_argument("--pair", action="append", default=[])
    parser.add_argument("--target", action="append", default=[])
    parser.add_argument("crawlers", nargs="+")
    args = parser.parse_args()

    runs = {c: load(args.work, args.set, c, args.rounds) for c in args.crawlers}
    reference = "wget2" if "wget2" in runs else None
    print("   %-12s %6s %-20s %7s %9s %8s %9s   %s" % ("crawler", "pages", "pages/s median (range)", "wall s",
                                                     "CPU ms/pg", "peak MB", "nginx ms/pg",
                                                     "vs wget2 median (range)" if reference else ""))
    for crawler, rs in runs.items():
        pages = statistics.median(r["pages"] for r in rs)
        line = "   %-12s %6d %-22s %7.2f %9.3f %8.1f %9.3f" % (
            crawler, pages, spread([r["rate"] for r in rs], "%.0f"), statistics.median(r["wall"] for r in rs),
            statistics.median(1000 * r["cpu"] / max(1, r["pages"]) for r in rs),
            statistics.median(r["rss"] for r in rs),
            statistics.median(1000 * r["nginx"] / max(1, r["pages"]) for r in rs))
        if reference and crawler != reference:
            line += "     " + spread(ratios(runs, crawler, reference), "%.2f")
        print(line)
        if len({r["pages"] for r in rs}) > 1:
            print("   %-12s pages fetched differ between rounds: %s" % ("", sorted({int(r["pages"]) for r in rs})))

    for pair in args.pair:
        a, b = pair.split("/")
        print("   %-27s %s" % (pair, spread(ratios(runs, a, b), "%.2f")))

    for target in args.target:
        spec, _, description = target.partition(" ")
        need_all, spec = spec.endswith("!"), spec.rstrip("!")
        if ".mb<" in spec:
            subject, wanted = spec.split(".mb<")
            got = max(r["rss"] for r in runs[subject])
            held = got < float(wanted)
            print("   target %-6s %s %s: %.1f MB at most, want < %s MB"
                  % ("met" if held else "MISSED", subject, description, got, wanted))
            continue
        subject, wanted = spec.split(">=")
        wanted = float(wanted)
        if "/" in subject:
            values = ratios(runs, *subject.split("/"))
            got = statistics.median(values)
            held = got >= wanted and (not need_all or min(values) >= 1.0)
            text = "%.2fx (lowest %.2fx), want >= %.2fx%s" % (got, min(values), wanted,
                                                             " and no round below 1" if need_all else "")
        else:
            got = statistics.median(r["rate"] for r in runs[subject])
            held = got >= wanted
            text = "%.0f pages/s, want >= %.0f" % (got, wanted)
        print("   target %-6s %s %s: %s" % ("met" if held else "MISSED", subject, description, text))

    lists = ["%s/%s-%s-r%d.full" % (args.work, args.set, c, n)
             for c in args.crawlers if c.startswith(("trawlix-", "base-")) for n in range(1, args.rounds + 1)]
    if lists:
        differing = [f for f in lists[1:] if not filecmp.cmp(lists[0], f, shallow=False)]
        with open(lists[0], "rb") as first:
            urls = sum(1 for _ in first)
        if differing:
            print("   lists DIFFER from %s: %s" % (lists[0], " ".join(differing)))
        else:
            print("   lists: all %d of trawlix-crawl's full lists byte-identical (%d URLs)" % (len(lists), urls))


if __name__ == "__main__":
    main()
