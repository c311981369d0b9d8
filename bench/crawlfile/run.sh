#!/usr/bin/env bash
# What recording a crawl file costs, and what it keeps through kills. A generated site of
# 50,000 pages served by nginx on 127.0.0.1 over plain HTTP is crawled by trawlix-crawl with
# 4 connections, without and with --save, in interleaved rounds: the table gives the rates
# and peak memory side by side, and the targets (at most 10 % slower, at most 20 % more
# peak memory). Then one run is killed with SIGKILL three times at random moments and
# resumed after each kill: each file must pass SQLite's integrity check, and the resumed
# run's full list must be byte for byte the uninterrupted one's. Last, the file's size
# per listed URL. Takes about 10 minutes.
#
#   bench/crawlfile/run.sh                              BUILD_DIR=build
#   BENCH_PAGES=10000 BENCH_ROUNDS=3 bench/crawlfile/run.sh
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${BUILD_DIR:-$root/build}
case $build in /*) ;; *) build=$root/$build ;; esac
pages=${BENCH_PAGES:-50000}
count=${BENCH_ROUNDS:-5}
kills=${BENCH_KILLS:-3}
seed=${BENCH_SEED:-4711}
work=${BENCH_WORK:-${TMPDIR:-/tmp}/trawlix-bench-crawlfile}

bench_dir=$(cd "$here/.." && pwd)
mkdir -p "$work"
# shellcheck source=../common.sh
. "$bench_dir/common.sh"

build_targets trawlix-crawl
trawlix_crawler=$build/bin/trawlix-crawl
: >"$work/runs.log"

site=$(generate_site "$pages" 0 "$port" http)
start_nginx "$site" http
start=http://127.0.0.1:$port/p/00000.html

PAIRS=()
TARGETS=("trawlix-s4/trawlix-c4>=0.91 (recording costs at most 10 %)")
rounds "$pages-save" "$pages pages, HTTP/1.1, nginx on 127.0.0.1:$port, $count rounds, without and with --save" \
    "$start" "$count" trawlix-c4 trawlix-s4
python3 - "$work" "$pages-save" "$count" <<'PY'
import statistics, sys
work, name, rounds = sys.argv[1], sys.argv[2], int(sys.argv[3])
def peak(crawler):
    values = []
    for n in range(1, rounds + 1):
        with open("%s/%s-%s-r%d.time.summary" % (work, name, crawler, n)) as summary:
            values.append(float(summary.read().split()[1]))
    return statistics.median(values)
plain, saving = peak("trawlix-c4"), peak("trawlix-s4")
ratio = saving / plain
print("   target %-6s peak memory with --save %.1f MB against %.1f MB without: %.2fx, want at most 1.20x"
      % ("met" if ratio <= 1.2 else "MISSED", saving, plain, ratio))
PY
whole=$work/$pages-save-trawlix-c4-r1.full

# Kills: SIGKILL at a random moment of each leg (legs short enough that all of them fall
# before the crawl would end), then --resume.
wall=$(cut -d ' ' -f 6 "$work/$pages-save-trawlix-s4-r1.time.summary")
file=$work/killed.trawlix
rm -f "$file" "$file"-*
"$trawlix_crawler" --connections 4 --save "$file" --full "$work/killed.full" "$start" >/dev/null 2>&1 &
crawler_pid=$!
for kill in $(seq "$kills"); do
    sleep "$(python3 -c 'import random, sys; print(round(random.uniform(0.3, 0.9) * float(sys.argv[1]) / (int(sys.argv[2]) + 1), 2))' "$wall" "$kills")"
    kill -9 "$crawler_pid" 2>/dev/null || true
    wait "$crawler_pid" 2>/dev/null || true
    integrity=$(python3 -c 'import sqlite3, sys; print(sqlite3.connect(sys.argv[1]).execute("PRAGMA integrity_check").fetchone()[0])' "$file")
    state=$(python3 -c 'import sqlite3, sys; print(*sqlite3.connect(sys.argv[1]).execute("SELECT state, listed, visited FROM run").fetchone())' "$file")
    echo "   kill $kill: integrity $integrity, run $state"
    if [ "$kill" -lt "$kills" ]; then
        "$trawlix_crawler" --resume "$file" --full "$work/killed.full" >/dev/null 2>&1 &
        crawler_pid=$!
    fi
done
"$trawlix_crawler" --resume "$file" --full "$work/killed.full" >/dev/null 2>&1 || true
if cmp -s "$work/killed.full" "$whole"; then
    echo "== after $kills kills and resumes the full list is byte for byte the uninterrupted run's"
else
    echo "== after $kills kills and resumes the full list DIFFERS from the uninterrupted run's"
fi
urls=$(grep -c '' "$work/killed.full" || true)
bytes=$(stat -c %s "$file")
echo "== crawl file: $bytes bytes for $urls URLs, $((bytes / (urls > 0 ? urls : 1))) bytes per URL (report rows, the lists and the options)"
