#!/usr/bin/env bash
# Latency benchmark: a generated site of 2,000 pages (about 10 KB and 40 links each) served
# by nginx on 127.0.0.1 behind a relay that holds every request for 20 ms, as a server
# across a network would take, over plain HTTP, over HTTPS offering HTTP/1.1 alone and over
# HTTPS offering HTTP/2. Crawls it with trawlix-crawl with 1, 4, 5 and 16 connections, with
# GNU wget2 (its defaults: 5 threads, HTTP/2 where offered), with GNU wget (one fetch at
# a time) and with curl fetching the 2,000 pages 16 at a time from a list of them (no crawl:
# the rate the relay allows with 16 requests in flight, for the 16-connection crawls to be
# read against), one after the other, ROUNDS times over, and prints for each protocol each
# crawler's median pages per second with the lowest and highest, its ratio to wget2 round
# by round, and the targets: N connections at 90 % of the bound of N requests a round trip,
# wget2 beaten at equal concurrency. The round trip of the bound is the one the relay
# takes, measured (it holds a request a little longer than asked). Each run's line goes to $BENCH_WORK/runs.log. Takes
# about 30 minutes; most of it is the crawlers that fetch one page at a time.
#
#   bench/latency/run.sh                                   BUILD_DIR=build
#   BENCH_PAGES=500 BENCH_DELAY_MS=50 bench/latency/run.sh
#   BENCH_PROTOCOLS=h2 BENCH_CRAWLERS="trawlix-c4 trawlix-c16 wget2" bench/latency/run.sh
#   BASELINE_CRAWLER=/path/to/trawlix-crawl bench/latency/run.sh
#                                                          also that build (base-cN) beside this one
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${BUILD_DIR:-$root/build}
case $build in /*) ;; *) build=$root/$build ;; esac
pages=${BENCH_PAGES:-2000}
delay_ms=${BENCH_DELAY_MS:-20}
protocols=${BENCH_PROTOCOLS:-"http https h2"}
count=${BENCH_ROUNDS:-5}
crawlers=${BENCH_CRAWLERS:-"trawlix-c1 trawlix-c4 trawlix-c5 trawlix-c16 wget2 wget curl-p16"}
seed=${BENCH_SEED:-4711}
work=${BENCH_WORK:-${TMPDIR:-/tmp}/trawlix-bench-latency}
baseline_crawler=${BASELINE_CRAWLER:-}

bench_dir=$(cd "$here/.." && pwd)
mkdir -p "$work"
# shellcheck source=../common.sh
. "$bench_dir/common.sh"

build_targets trawlix-crawl
trawlix_crawler=$build/bin/trawlix-crawl
# shellcheck disable=SC2206
crawler_list=($crawlers)
if [ -n "$baseline_crawler" ]; then
    for crawler in $crawlers; do
        case $crawler in trawlix-c*) crawler_list+=("base-c${crawler##*-c}") ;; esac
    done
fi
has() { [[ " ${crawler_list[*]} " == *" $1 "* ]]; }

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

python3 "$here/delayproxy.py" "$proxy_port" "$port" "$delay_ms" >"$work/proxy.out" &
proxy_pid=$!
for _ in $(seq 100); do
    grep -q ready "$work/proxy.out" 2>/dev/null && break
    sleep 0.05
done
: >"$work/runs.log"

for protocol in $protocols; do
    scheme=$(scheme_of "$protocol")
    site=$(generate_site "$pages" 0 "$proxy_port" "$scheme")
    start_nginx "$site" "$protocol"
    start=$scheme://127.0.0.1:$proxy_port/p/00000.html
    known_urls=$work/known-urls-$protocol
    python3 -c 'import sys
for page in range(int(sys.argv[2])):
    print("url = \"%s/p/%05d.html\"\noutput = \"/dev/null\"" % (sys.argv[1], page))' \
        "$scheme://127.0.0.1:$proxy_port" "$pages" >"$known_urls"
    PAIRS=()
    TARGETS=()
    for crawler in "${crawler_list[@]}"; do
        case $crawler in base-c*) PAIRS+=("trawlix-c${crawler##*-c}/$crawler") ;; esac
    done
    rtt=$(python3 "$here/roundtrip.py" "$scheme" "$port" "$proxy_port")
    for n in 4 5 16; do
        has "trawlix-c$n" && TARGETS+=("trawlix-c$n>=$(python3 -c "print(round(0.9 * $n * 1000 / $rtt))") (90% of $n requests a round trip of $rtt ms)")
    done
    if has wget2; then
        if [ "$protocol" = h2 ]; then
            has trawlix-c4 && TARGETS+=("trawlix-c4/wget2>=1.0 (default settings)")
            has trawlix-c16 && TARGETS+=("trawlix-c16/wget2>=1.5 (16 connections)")
        else
            has trawlix-c5 && TARGETS+=("trawlix-c5/wget2>=1.1 (5 connections, 5 threads)")
        fi
    fi
    has trawlix-c1 && has trawlix-c4 && PAIRS+=("trawlix-c4/trawlix-c1")
    for n in 4 5 16; do
        has "trawlix-c$n" && has "curl-p$n" && PAIRS+=("trawlix-c$n/curl-p$n")
    done
    rounds "latency-$protocol" "$pages pages, $(protocol_title "$protocol"), nginx on 127.0.0.1:$port behind a relay that holds each request $delay_ms ms ($rtt ms measured; 127.0.0.1:$proxy_port), $count rounds" \
        "$start" "$count" "${crawler_list[@]}"
done
