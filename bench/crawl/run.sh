#!/usr/bin/env bash
# Loopback benchmark: generated static sites of 10,000 and 50,000 pages (about 10 KB and 40
# links each) served by nginx on 127.0.0.1 over plain HTTP, and the 10,000-page site also
# over HTTPS offering HTTP/1.1 alone and over HTTPS offering HTTP/2. Each site is crawled by
# trawlix-crawl (4 connections, its default, and 16), GNU wget2 (its defaults: 5 threads,
# HTTP/2 where offered) and GNU wget (one fetch at a time), one after the other, ROUNDS
# times over, so that the crawlers meet the same load in each round. For each site and
# protocol it prints each crawler's median pages per second with the lowest and highest,
# its wall time, processor time per page, peak memory, nginx's processor time per page, and
# its ratio to wget2 round by round; then the targets, whether trawlix-crawl's lists are
# byte-identical, and nginx's own pace for one page. Each run's line goes to
# $BENCH_WORK/runs.log. Takes about 25 minutes.
#
#   bench/crawl/run.sh                                  BUILD_DIR=build
#   BENCH_SIZES=2000 BENCH_PROTOCOLS="http h2" BENCH_ROUNDS=3 bench/crawl/run.sh
#   BENCH_CRAWLERS="trawlix-c1 trawlix-c4 wget2" bench/crawl/run.sh
#   BASELINE_CRAWLER=/path/to/trawlix-crawl bench/crawl/run.sh
#                                                       also that build (base-cN) beside this one
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${BUILD_DIR:-$root/build}
case $build in /*) ;; *) build=$root/$build ;; esac
sizes=${BENCH_SIZES:-"10000 50000"}
tls_sizes=${BENCH_TLS_SIZES:-10000} # the sizes also served over HTTPS
protocols=${BENCH_PROTOCOLS:-"http https h2"}
count=${BENCH_ROUNDS:-5}
crawlers=${BENCH_CRAWLERS:-"trawlix-c4 trawlix-c16 wget2 wget"}
seed=${BENCH_SEED:-4711}
work=${BENCH_WORK:-${TMPDIR:-/tmp}/trawlix-bench}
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

cc -O2 -o "$work/ceiling" "$here/ceiling.c" -lcurl
: >"$work/runs.log"

for pages in $sizes; do
    for protocol in $protocols; do
        if [ "$protocol" != http ] && ! [[ " $tls_sizes " == *" $pages "* ]]; then
            continue
        fi
        scheme=$(scheme_of "$protocol")
        site=$(generate_site "$pages" 0 "$port" "$scheme")
        start_nginx "$site" "$protocol"
        start=$scheme://127.0.0.1:$port/p/00000.html
        PAIRS=()
        TARGETS=()
        for crawler in "${crawler_list[@]}"; do
            case $crawler in base-c*) PAIRS+=("trawlix-c${crawler##*-c}/$crawler") ;; esac
        done
        if [[ " ${crawler_list[*]} " == *" trawlix-c4 "* ]]; then
            if [ "$protocol" = http ]; then
                [[ " ${crawler_list[*]} " == *" wget2 "* ]] && TARGETS+=("trawlix-c4/wget2>=1.5! (default settings)")
                TARGETS+=("trawlix-c4.mb<64 (peak memory)")
            else
                [[ " ${crawler_list[*]} " == *" wget2 "* ]] && TARGETS+=("trawlix-c4/wget2>=1.2 (default settings)")
            fi
        fi
        rounds "$pages-$protocol" "$pages pages, $(protocol_title "$protocol"), nginx on 127.0.0.1:$port, $count rounds" \
            "$start" "$count" "${crawler_list[@]}"
        echo "   nginx ceiling $("$work/ceiling" "$start" 3) pages/s for one page, one request at a time over one connection"
        cp "$work/$pages-$protocol-${crawler_list[0]}-r1.full" "$work/list-$pages-$protocol.txt" 2>/dev/null || true
    done
    # The same site over every protocol: the same list once the scheme is set aside.
    if [ -f "$work/list-$pages-http.txt" ]; then
        for protocol in https h2; do
            [ -f "$work/list-$pages-$protocol.txt" ] || continue
            if sed 's|https://127\.0\.0\.1:|http://127.0.0.1:|' "$work/list-$pages-$protocol.txt" |
                cmp -s - "$work/list-$pages-http.txt"; then
                echo "== $pages pages: the $protocol list is the http list with https for http"
            else
                echo "== $pages pages: the $protocol list DIFFERS from the http list beyond the scheme"
            fi
        done
    fi
done
