#!/usr/bin/env bash
# Latency benchmark: a generated site of 1,000 pages (about 10 KB and 40 links each) served
# by nginx on 127.0.0.1 behind a relay that holds every request for 20 ms, as a server
# across a network would take. Crawls it with trawlix-crawl with 1, 4, 5 and 16
# connections, with GNU wget (one fetch at a time) and with GNU wget2 (its 5 threads), and
# prints pages per second and peak memory of each side by side, then the targets: 5
# connections at least as fast as wget2's 5 threads, the default 4 at least three times as
# fast as 1.
#
#   bench/latency/run.sh                                   BUILD_DIR=build
#   BENCH_PAGES=300 BENCH_DELAY_MS=50 bench/latency/run.sh
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${BUILD_DIR:-$root/build}
case $build in /*) ;; *) build=$root/$build ;; esac
pages=${BENCH_PAGES:-1000}
delay_ms=${BENCH_DELAY_MS:-20}
seed=${BENCH_SEED:-4711}
work=${BENCH_WORK:-${TMPDIR:-/tmp}/trawlix-bench-latency}

bench_dir=$(cd "$here/.." && pwd)
mkdir -p "$work"
# shellcheck source=../common.sh
. "$bench_dir/common.sh"

[ -f "$build/build.ninja" ] || cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target trawlix-crawl >/dev/null
crawler=$build/bin/trawlix-crawl

proxy_port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
proxy_pid=""
stop_all() {
    if [ -n "$proxy_pid" ]; then
        kill "$proxy_pid" 2>/dev/null || true
        wait "$proxy_pid" 2>/dev/null || true
    fi
    stop_nginx
}
trap stop_all EXIT

site=$(generate_site "$pages" 0 "$proxy_port")
start_nginx "$site"
python3 "$here/delayproxy.py" "$proxy_port" "$port" "$delay_ms" >"$work/proxy.out" &
proxy_pid=$!
for _ in $(seq 100); do
    grep -q ready "$work/proxy.out" 2>/dev/null && break
    sleep 0.05
done
start=http://127.0.0.1:$proxy_port/p/00000.html

echo "== $pages pages, served by nginx on 127.0.0.1:$port behind a relay that holds each request $delay_ms ms (127.0.0.1:$proxy_port)"
echo "load before: $(uptime | sed 's/.*load average/load average/')"
for connections in 1 4 5 16; do
    measure "trawlix-c$connections-$pages" "$crawler" --connections "$connections" --full "$work/full-c$connections.txt" "$start"
    report "trawlix-c$connections-$pages" "$(grep -c '' "$work/full-c$connections.txt")"
done
rm -rf "$work/wget-out"
measure "wget-$pages" wget -r -l inf --delete-after -nv -e robots=off -P "$work/wget-out" -o "$work/wget-$pages.log" "$start"
report "wget-$pages" -1
rm -rf "$work/wget2-out"
measure "wget2-t5-$pages" wget2 -q -r -l inf --delete-after --robots=off --max-threads=5 -P "$work/wget2-out" "$start"
report "wget2-t5-$pages" -1
echo "load after: $(uptime | sed 's/.*load average/load average/')"

read -r c1 _ _ _ <"$work/trawlix-c1-$pages.time.summary"
read -r c4 _ _ _ <"$work/trawlix-c4-$pages.time.summary"
read -r c5 _ _ _ <"$work/trawlix-c5-$pages.time.summary"
read -r w2 _ _ _ <"$work/wget2-t5-$pages.time.summary"
python3 - "$c1" "$c4" "$c5" "$w2" <<'PY'
import sys
c1, c4, c5, w2 = map(float, sys.argv[1:])
print("targets        5 connections %.2fx wget2's 5 threads (want >= 1)   default 4 connections %.1fx 1 connection (want >= 3)"
      % (c5 / w2, c4 / c1))
PY
