#!/usr/bin/env bash
# Window benchmark: crawls a generated site that lists about 200,000 URLs (10,000 pages
# served by nginx on 127.0.0.1, each with 19 links to pages that do not exist) once with
# trawlix-crawl and once through the real window (offscreen), and prints the wall time of
# both, the window's longest event-loop stall (and how much of it was the window's own
# work, beside what an idle window suffers from the machine alone) and its peak memory;
# crawls it once more with the Fetch Report tab shown, sorted and filtered as the rows
# arrive, and times how long sorting the whole report holds the window; then exports a list of 1,000,000 URLs
# through the window, and types into an option box with a settings.ini of 10 MB.
#
# With "millions": crawls, through the window, pages that hold 5,000,000 links of about 60
# characters to a closed port (the site of bench/store), and prints the bytes per listed URL,
# the URLs listed per second and the window's longest stall while it lists them, the time to
# scroll to the last row and back, and the export of the whole list (its time and the
# window's longest stall meanwhile).
#
#   bench/window/run.sh                       BUILD_DIR=build
#   BENCH_PAGES=2000 bench/window/run.sh
#   bench/window/run.sh millions              5,000,000 links on 100 pages
#   BENCH_LINKS=500000 bench/window/run.sh millions
set -euo pipefail
mode=${1:-default}
case $mode in
default | millions) ;;
*)
    echo "usage: bench/window/run.sh [millions]" >&2
    exit 2
    ;;
esac

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${BUILD_DIR:-$root/build}
case $build in /*) ;; *) build=$root/$build ;; esac
pages=${BENCH_PAGES:-10000}
missing=${BENCH_MISSING:-19}
seed=${BENCH_SEED:-4711}
work=${BENCH_WORK:-${TMPDIR:-/tmp}/trawlix-bench}

bench_dir=$(cd "$here/.." && pwd)
mkdir -p "$work"
# shellcheck source=../common.sh
. "$bench_dir/common.sh"

build_targets trawlix-crawl windowbench

if [ "$mode" = millions ]; then
    links=${BENCH_LINKS:-5000000}
    link_pages=${BENCH_LINK_PAGES:-100}
    closed_port=${BENCH_CLOSED_PORT:-1}
    if curl -s -o /dev/null --max-time 2 "http://127.0.0.1:$closed_port/"; then
        echo "Port $closed_port of 127.0.0.1 answers; choose a closed one with BENCH_CLOSED_PORT." >&2
        exit 1
    fi
    # The same site, in the same folder, as bench/store's.
    site=$work/links-$links-$link_pages-$closed_port
    if [ ! -f "$site/.complete" ]; then
        rm -rf "$work"/links-*
        echo "Writing $links links on $link_pages pages"
        python3 "$bench_dir/store/genlinks.py" "$site" "$links" "$link_pages" "$closed_port"
        touch "$site/.complete"
    fi
    echo "body { }" >"$site/style.css" # start_nginx waits for this file
    start_nginx "$site"
    echo "== $links links of about 60 characters to 127.0.0.1:$closed_port on $link_pages pages, served by nginx on 127.0.0.1:$port"
    echo "issue figure, old main: 216 bytes/URL (trawlix-crawl); export of 1,000,000 URLs froze the window for 0.7 s"
    "$build/bench/windowbench" millions "http://127.0.0.1:$port/index.html" $((1 + link_pages + links)) 2>"$work/millions.err"
    exit 0
fi

site=$(generate_site "$pages" "$missing")
start_nginx "$site"
start=http://127.0.0.1:$port/p/00000.html
echo "== $pages pages with $missing missing links each, served by nginx on 127.0.0.1:$port"

# An idle window beside trawlix-crawl shows how late the machine alone wakes a waiting thread.
"$build/bench/windowbench" idle 5 >"$work/idle.out" 2>/dev/null &
idle_pid=$!
measure crawl "$build/bin/trawlix-crawl" "$start"
wait "$idle_pid"
python3 - "$work/crawl.time" "$work/crawl.out" <<'PY'
import sys
wall = rss = None
for line in open(sys.argv[1]):
    line = line.strip()
    if line.startswith("Elapsed (wall clock) time"):
        parts = [float(p) for p in line.rsplit(" ", 1)[1].split(":")]
        wall = sum(p * 60 ** i for i, p in enumerate(reversed(parts)))
    elif line.startswith("Maximum resident set size"):
        rss = int(line.rsplit(" ", 1)[1])
urls = sum(1 for _ in open(sys.argv[2]))
print("trawlix-crawl  %8d URLs %8.2f s wall %8.1f URLs/s                           peak RSS %6.1f MB"
      % (urls, wall, urls / wall, rss / 1024))
with open(sys.argv[1] + ".wall", "w") as out:
    out.write("%f\n" % wall)
PY
cat "$work/idle.out"
"$build/bench/windowbench" crawl "$start" 2>"$work/window.err" | tee "$work/window.out"
python3 - "$(cat "$work/crawl.time.wall")" "$work/window.out" <<'PY'
import re, sys
cli = float(sys.argv[1])
text = open(sys.argv[2]).read()
window = float(re.search(r"([\d.]+) s wall", text).group(1))
stall = float(re.search(r"longest stall +([\d.]+) ms", text).group(1))
event = float(re.search(r"longest event +([\d.]+) ms", text).group(1))
print("targets        longest stall %.1f ms, of which the window's own longest event %.1f ms (want < 50)"
      "   window %.1f%% of trawlix-crawl's wall time (want <= 110%%)" % (stall, event, 100 * window / cli))
PY
"$build/bench/windowbench" report "$start" 2>/dev/null
stop_nginx

"$build/bench/windowbench" export 1000000 2>/dev/null
"$build/bench/windowbench" typing 10 2>/dev/null
