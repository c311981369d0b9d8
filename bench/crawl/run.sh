#!/usr/bin/env bash
# Crawl benchmark: generates static sites of 10,000 and 50,000 pages (about 10 KB and 40
# links each), serves them with nginx on 127.0.0.1, crawls each with trawlix-crawl (its
# defaults), with GNU wget (-r -l inf --delete-after, one fetch at a time) and with GNU
# wget2 (the same, quiet, with its 5 threads), and prints pages per second, wall time and
# peak memory of each, the rate of the first and the last tenth of each crawl (from
# nginx's access log), and nginx's own rate for one page as the ceiling.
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

    rm -rf "$work/wget2-out"
    measure "wget2-$pages" wget2 -q -r -l inf --delete-after --robots=off --max-threads=5 -P "$work/wget2-out" "$start"
    report "wget2-$pages" -1

    read -r t_rate t_rss t_first t_last <"$work/trawlix-$pages.time.summary"
    read -r w_rate _ _ _ <"$work/wget-$pages.time.summary"
    read -r w2_rate _ _ _ <"$work/wget2-$pages.time.summary"
    python3 - "$t_rate" "$w_rate" "$w2_rate" "$t_rss" "$t_first" "$t_last" <<'PY'
import sys
t, w, w2, rss, first, last = map(float, sys.argv[1:])
print("targets        %.1fx wget's pages/s (want >= 2)   %.2fx wget2's (want >= 1)   last tenth %.0f%% of the first (want >= 80)   %.1f MB (want < 64)"
      % (t / w, t / w2, 100 * last / first, rss))
PY
done
