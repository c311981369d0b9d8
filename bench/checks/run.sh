#!/usr/bin/env bash
# What checking outside links and page resources costs. A generated site of 20,000 pages,
# each with 9 links to pages that do not exist (200,000 listed URLs in all) and with 2 images
# (with a srcset) and 2 links to another host drawn from shared pools (500 images, half of
# them missing; 5,000 outside pages, all missing), served by nginx on 127.0.0.1 over plain
# HTTP, is crawled by trawlix-crawl with 4 connections, without the checks and with both
# (and every referrer of the broken rows written out), in interleaved rounds: the table
# gives the rates and peak memory side by side, and the targets (at most 25 % fewer pages
# per second, at most 30 % more peak memory). Takes about 10 minutes.
#
#   bench/checks/run.sh                              BUILD_DIR=build
#   BENCH_PAGES=5000 BENCH_ROUNDS=3 bench/checks/run.sh
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${BUILD_DIR:-$root/build}
case $build in /*) ;; *) build=$root/$build ;; esac
pages=${BENCH_PAGES:-20000}
missing=${BENCH_MISSING:-9}
extras=${BENCH_EXTRAS:-2}
count=${BENCH_ROUNDS:-5}
seed=${BENCH_SEED:-4711}
work=${BENCH_WORK:-${TMPDIR:-/tmp}/trawlix-bench-checks}

bench_dir=$(cd "$here/.." && pwd)
mkdir -p "$work"
# shellcheck source=../common.sh
. "$bench_dir/common.sh"

build_targets trawlix-crawl
trawlix_crawler=$build/bin/trawlix-crawl
: >"$work/runs.log"

site=$(generate_site "$pages" "$missing" "$port" http "$extras")
start_nginx "$site" http
start=http://127.0.0.1:$port/p/00000.html

PAIRS=()
TARGETS=("trawlix-k4/trawlix-c4>=0.75 (the checks cost at most 25 % of the pages per second)")
rounds "$pages-checks" "$pages pages ($((pages * (missing + 1))) URLs listed), HTTP/1.1, nginx on 127.0.0.1:$port, $count rounds, without and with the checks" \
    "$start" "$count" trawlix-c4 trawlix-k4
python3 - "$work" "$pages-checks" "$count" <<'PY'
import statistics, sys
work, name, rounds = sys.argv[1], sys.argv[2], int(sys.argv[3])
def peak(crawler):
    values = []
    for n in range(1, rounds + 1):
        with open("%s/%s-%s-r%d.time.summary" % (work, name, crawler, n)) as summary:
            values.append(float(summary.read().split()[1]))
    return statistics.median(values)
plain, checking = peak("trawlix-c4"), peak("trawlix-k4")
ratio = checking / plain
print("   target %-6s peak memory with the checks %.1f MB against %.1f MB without: %.2fx, want at most 1.30x"
      % ("met" if ratio <= 1.3 else "MISSED", checking, plain, ratio))
PY
# The lists are those of a crawl without the checks.
cmp -s "$work/$pages-checks-trawlix-c4-r1.full" "$work/$pages-checks-trawlix-k4-r1.full" \
    && echo "   lists   same with and without the checks" || { echo "   lists   DIFFER"; exit 1; }
