#!/usr/bin/env bash
# URL store benchmark: pages that hold 5,000,000 links of about 60 characters to a closed
# port, served by nginx on 127.0.0.1, crawled by trawlix-crawl of this build and of a
# baseline revision (main by default) in the same run. For each it prints the URLs listed
# per second and the bytes per listed URL: the peak memory once every link is listed, less
# the peak once the first page's links begin to arrive, over the URLs listed in between.
#
#   bench/store/run.sh                        BUILD_DIR=build, 5,000,000 links, baseline main
#   BENCH_LINKS=500000 BENCH_ROUNDS=1 bench/store/run.sh
#   BENCH_BASELINE= bench/store/run.sh        no baseline
#   BASELINE_CRAWLER=/path/to/trawlix-crawl bench/store/run.sh
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${BUILD_DIR:-$root/build}
case $build in /*) ;; *) build=$root/$build ;; esac
links=${BENCH_LINKS:-5000000}
pages=${BENCH_LINK_PAGES:-100}
closed_port=${BENCH_CLOSED_PORT:-1}
baseline=${BENCH_BASELINE-main}
rounds=${BENCH_ROUNDS:-2}
work=${BENCH_WORK:-${TMPDIR:-/tmp}/trawlix-bench}

bench_dir=$(cd "$here/.." && pwd)
mkdir -p "$work"
# shellcheck source=../common.sh
. "$bench_dir/common.sh"

if curl -s -o /dev/null --max-time 2 "http://127.0.0.1:$closed_port/"; then
    echo "Port $closed_port of 127.0.0.1 answers; choose a closed one with BENCH_CLOSED_PORT." >&2
    exit 1
fi

build_targets trawlix-crawl windowbench
crawler=$build/bin/trawlix-crawl

# The baseline: BASELINE_CRAWLER as given, or trawlix-crawl built from the revision
# BENCH_BASELINE of this repository, in the working folder.
baseline_crawler=${BASELINE_CRAWLER:-}
baseline_name=baseline
if [ -n "$baseline_crawler" ]; then
    baseline_name="given baseline"
elif [ -n "$baseline" ]; then
    revision=$(git -C "$root" rev-parse --short "$baseline^{commit}")
    baseline_name="$baseline $revision"
    baseline_root=$work/baseline-$revision
    if [ ! -x "$baseline_root/build/bin/trawlix-crawl" ]; then
        echo "Building trawlix-crawl of $baseline ($revision)"
        rm -rf "$baseline_root"
        mkdir -p "$baseline_root/src"
        git -C "$root" archive "$revision" | tar -x -C "$baseline_root/src"
        cmake -S "$baseline_root/src" -B "$baseline_root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
            -DBUILD_TESTING=OFF >/dev/null
        cmake --build "$baseline_root/build" --target trawlix-crawl >/dev/null
    fi
    baseline_crawler=$baseline_root/build/bin/trawlix-crawl
fi

site=$work/links-$links-$pages-$closed_port
if [ ! -f "$site/.complete" ]; then
    rm -rf "$work"/links-*
    echo "Writing $links links on $pages pages"
    python3 "$here/genlinks.py" "$site" "$links" "$pages" "$closed_port"
    touch "$site/.complete"
fi
echo "body { }" >"$site/style.css" # common.sh waits for this file to know nginx is up
start_nginx "$site"
start=http://127.0.0.1:$port/index.html
all=$((1 + pages + links))

echo "== $links links of about 60 characters to 127.0.0.1:$closed_port on $pages pages, served by nginx on 127.0.0.1:$port"
printf '%-22s %10s %9s %12s %14s %14s %11s\n' "trawlix-crawl" "listed" "seconds" "URLs/s" \
    "peak before" "peak after" "bytes/URL"
printf '%-22s %10s %9s %12s %14s %14s %11s\n' "issue figure, old main" "5000020" "" "" "" "1063 MB" "216"

# The peak before is taken when the first link of the first page is listed: the start page
# and the pages it links to come first. Each crawler runs BENCH_ROUNDS times, in turn with
# the other, and the fastest round counts: the machine's other work only slows a round down.
listing() { # NAME CRAWLER
    python3 "$here/listing.py" $((pages + 2)) "$all" "$2" "$start" >>"$work/listing-$1.out"
}

report_listing() { # NAME LABEL
    python3 - "$2" "$work/listing-$1.out" <<'PY'
import sys
label, results = sys.argv[1], sys.argv[2]
rounds = [line.split() for line in open(results) if line.strip()]
listed, seconds, before_urls, before_kb, after_urls, after_kb = min(rounds, key=lambda r: float(r[1]))
listed, before_urls, after_urls = int(listed), int(before_urls), int(after_urls)
seconds, before_kb, after_kb = float(seconds), int(before_kb), int(after_kb)
per_url = (after_kb - before_kb) * 1024 / (after_urls - before_urls)
print("%-22s %10d %9.2f %12.0f %11.1f MB %11.1f MB %11.1f"
      % (label, listed, seconds, listed / seconds, before_kb / 1024, after_kb / 1024, per_url))
PY
}

rm -f "$work"/listing-*.out
for _ in $(seq "$rounds"); do
    if [ -n "$baseline_crawler" ]; then
        listing baseline "$baseline_crawler"
    fi
    listing build "$crawler"
done
if [ -n "$baseline_crawler" ]; then
    report_listing baseline "$baseline_name"
fi
report_listing build "this build"

# The window's figures at this size come from windowbench's "millions" mode, which the
# window's reading straight from the store brings: given the start URL and the number of
# URLs the crawl lists, it crawls through the window and prints one line with its longest
# stall and the time to scroll to the last row and back. Until it exists this says so.
windowbench_usage=$("$build/bench/windowbench" 2>&1 || true)
case $windowbench_usage in
*millions*) "$build/bench/windowbench" millions "$start" "$all" 2>/dev/null ;;
*) echo "window                 not measured: windowbench has no millions mode yet" ;;
esac
