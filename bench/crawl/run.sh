#!/usr/bin/env bash
# Crawl benchmark: generates static sites of 10,000 and 50,000 pages (about 10 KB and 40
# links each), serves them with nginx on 127.0.0.1, crawls each with trawlix-crawl and with
# GNU wget (-r -l inf --delete-after, one fetch at a time), and prints pages per second,
# wall time and peak memory of both, the rate of the first and the last tenth of each crawl
# (from nginx's access log), and nginx's own rate for one page as the ceiling.
#
#   bench/crawl/run.sh                 BUILD_DIR=build, both sizes
#   BENCH_SIZES="2000" bench/crawl/run.sh
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${BUILD_DIR:-$root/build}
case $build in /*) ;; *) build=$root/$build ;; esac
sizes=${BENCH_SIZES:-"10000 50000"}
seed=${BENCH_SEED:-4711}
work=${BENCH_WORK:-${TMPDIR:-/tmp}/trawlix-bench}

bench_dir=$(cd "$here/.." && pwd)
mkdir -p "$work"
# shellcheck source=../common.sh
. "$bench_dir/common.sh"

[ -f "$build/build.ninja" ] || cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target trawlix-crawl >/dev/null
crawler=$build/bin/trawlix-crawl

cc -O2 -o "$work/ceiling" "$here/ceiling.c" -lcurl

report() { # NAME URLS
    python3 - "$work/$1.time" "$nginx_dir/logs/$1.log" "$2" "$1" <<'PY'
import sys
time_file, log_file, urls, name = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
wall = rss = None
for line in open(time_file):
    line = line.strip()
    if line.startswith("Elapsed (wall clock) time"):
        parts = [float(p) for p in line.rsplit(" ", 1)[1].split(":")]
        wall = sum(p * 60 ** i for i, p in enumerate(reversed(parts)))
    elif line.startswith("Maximum resident set size"):
        rss = int(line.rsplit(" ", 1)[1])
stamps = sorted(float(l.split()[0]) for l in open(log_file)
                if l.split()[1] == "200" and l.split()[2].startswith("/p/"))
pages = len(stamps)
tenth = max(2, pages // 10)
def rate(part):
    span = part[-1] - part[0]
    return (len(part) - 1) / span if span > 0 else float("inf")
first, last = rate(stamps[:tenth]), rate(stamps[-tenth:])
print("%-14s %7d pages %8d URLs %9.1f pages/s %8.2f s wall %7.1f MB peak RSS   first tenth %7.0f/s  last tenth %7.0f/s (%3.0f%%)"
      % (name.split("-")[0], pages, urls if urls >= 0 else pages, pages / wall, wall, rss / 1024, first, last,
         100 * last / first))
with open(time_file + ".summary", "w") as out:
    out.write("%f %f %f %f\n" % (pages / wall, rss / 1024, first, last))
PY
}

for pages in $sizes; do
    site=$(generate_site "$pages")
    start_nginx "$site"
    start=http://127.0.0.1:$port/p/00000.html

    echo "== $pages pages, served by nginx on 127.0.0.1:$port"
    ceiling=$("$work/ceiling" "$start" 3)
    echo "nginx ceiling  $ceiling pages/s for one page, one request at a time over one connection"

    measure "trawlix-$pages" "$crawler" --full "$work/full-$pages.txt" "$start"
    report "trawlix-$pages" "$(($(wc -c <"$work/full-$pages.txt") > 3 ? $(grep -c '' "$work/full-$pages.txt") : 0))"

    rm -rf "$work/wget-out"
    measure "wget-$pages" wget -r -l inf --delete-after -nv -e robots=off -P "$work/wget-out" -o "$work/wget-$pages.log" "$start"
    report "wget-$pages" -1

    read -r t_rate t_rss t_first t_last <"$work/trawlix-$pages.time.summary"
    read -r w_rate _ _ _ <"$work/wget-$pages.time.summary"
    python3 - "$t_rate" "$w_rate" "$t_rss" "$t_first" "$t_last" <<'PY'
import sys
t, w, rss, first, last = map(float, sys.argv[1:])
print("targets        %.1fx wget's pages/s (want >= 2)   last tenth %.0f%% of the first (want >= 80)   %.1f MB (want < 64)"
      % (t / w, 100 * last / first, rss))
PY
done
