# Shared by the benchmarks: the tools they need, nginx serving a generated site on
# 127.0.0.1 over HTTP, HTTPS or HTTPS with HTTP/2, the crawlers they compare, and rounds of
# crawls reported side by side, and the build of what they run. Sourced with $work set to
# the benchmark's working folder, $root to the source tree and $build to the build folder.

need=""
command -v nginx >/dev/null || [ -x /usr/sbin/nginx ] || need="$need nginx"
command -v wget >/dev/null || need="$need wget"
command -v wget2 >/dev/null || need="$need wget2"
command -v curl >/dev/null || need="$need curl"
command -v openssl >/dev/null || need="$need openssl"
[ -x /usr/bin/time ] || need="$need time"
command -v cc >/dev/null || need="$need gcc"
if [ -n "$need" ]; then
    echo "Installing:$need"
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    # shellcheck disable=SC2086
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends $need >/dev/null
fi
nginx_bin=$(command -v nginx || echo /usr/sbin/nginx)

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
nginx_dir=$work/nginx
rm -rf "$nginx_dir"
mkdir -p "$nginx_dir/logs" "$nginx_dir/temp"
nginx_pid=""
stop_nginx() {
    if [ -n "$nginx_pid" ]; then
        kill "$nginx_pid" 2>/dev/null || true
        wait "$nginx_pid" 2>/dev/null || true
        nginx_pid=""
    fi
}
trap stop_nginx EXIT

# Builds TARGETS in $build, configuring it first when it is new.
build_targets() { # TARGETS...
    [ -f "$build/build.ninja" ] || cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$build" --target "$@" >/dev/null
}

# The protocols a site is served with, as start_nginx names them.
protocol_title() { # PROTOCOL
    case $1 in
    http) echo "HTTP/1.1" ;;
    https) echo "HTTPS, HTTP/1.1 only" ;;
    h2) echo "HTTPS with HTTP/2 (and HTTP/1.1) offered" ;;
    esac
}

scheme_of() { # PROTOCOL
    if [ "$1" = http ]; then echo http; else echo https; fi
}

# A self-signed certificate for 127.0.0.1, made once in $work/tls: an ECDSA P-256 key, as
# many sites use.
make_certificate() {
    [ -f "$work/tls/cert.pem" ] && return 0
    mkdir -p "$work/tls"
    openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 30 \
        -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 \
        -keyout "$work/tls/key.pem" -out "$work/tls/cert.pem" 2>/dev/null
}

# Serves SITE on 127.0.0.1:$port with PROTOCOL: http (the default), https (TLS offering
# HTTP/1.1 alone) or h2 (TLS offering HTTP/2 and HTTP/1.1). Every call uses the same port.
start_nginx() { # SITE [PROTOCOL]
    stop_nginx
    local protocol=${2:-http} user_line="" listen tls=""
    [ "$(id -u)" -eq 0 ] && user_line="user root;"
    case $protocol in
    http) listen="127.0.0.1:$port" ;;
    https) listen="127.0.0.1:$port ssl" ;;
    h2) listen="127.0.0.1:$port ssl http2" ;;
    *)
        echo "unknown protocol $protocol" >&2
        exit 2
        ;;
    esac
    if [ "$protocol" != http ]; then
        make_certificate
        tls="ssl_certificate $work/tls/cert.pem; ssl_certificate_key $work/tls/key.pem;
        ssl_session_cache shared:bench:1m;"
    fi
    cat >"$nginx_dir/nginx.conf" <<CONF
$user_line
worker_processes 1;
daemon off;
pid $nginx_dir/nginx.pid;
error_log $nginx_dir/logs/error.log;
events { worker_connections 256; }
http {
    types { text/html html; text/css css; }
    default_type application/octet-stream;
    log_format bench '\$msec \$status \$request_uri \$server_protocol \$connection';
    client_body_temp_path $nginx_dir/temp/body;
    proxy_temp_path $nginx_dir/temp/proxy;
    fastcgi_temp_path $nginx_dir/temp/fastcgi;
    uwsgi_temp_path $nginx_dir/temp/uwsgi;
    scgi_temp_path $nginx_dir/temp/scgi;
    sendfile on;
    keepalive_requests 10000000;
    keepalive_timeout 60s;
    server {
        listen $listen;
        $tls
        root $1;
        access_log $nginx_dir/logs/access.log bench buffer=256k;
    }
}
CONF
    "$nginx_bin" -p "$nginx_dir" -c "$nginx_dir/nginx.conf" &
    nginx_pid=$!
    for _ in $(seq 100); do
        curl -sk -o /dev/null "$(scheme_of "$protocol")://127.0.0.1:$port/style.css" && return 0
        sleep 0.05
    done
    echo "nginx did not start" >&2
    exit 1
}

# The processor time (user and system, in clock ticks) that nginx's worker has used.
nginx_ticks() {
    local worker
    worker=$(pgrep -P "$nginx_pid" | head -n 1)
    [ -n "$worker" ] || {
        echo 0
        return
    }
    awk '{ print $14 + $15 }' "/proc/$worker/stat"
}

# Starts a new access log and prints the name of the one that was being written.
rotate_log() { # NAME
    mv "$nginx_dir/logs/access.log" "$nginx_dir/logs/$1.log"
    kill -USR1 "$(cat "$nginx_dir/nginx.pid")"
    for _ in $(seq 100); do
        [ -f "$nginx_dir/logs/access.log" ] && break
        sleep 0.05
    done
    sleep 0.3
}

# Runs COMMAND under /usr/bin/time -v; leaves the wall seconds and peak RSS (kB) in
# $work/NAME.time, and the processor seconds nginx spent meanwhile in $work/NAME.nginx.
measure() { # NAME COMMAND...
    local name=$1 before
    shift
    rotate_log "before-$name"
    before=$(nginx_ticks)
    /usr/bin/time -v -o "$work/$name.time" "$@" >"$work/$name.out" || true
    echo "$before $(nginx_ticks) $(getconf CLK_TCK)" | awk '{ print ($2 - $1) / $3 }' >"$work/$name.nginx"
    rotate_log "$name"
}

# Writes the site of PAGES pages (and MISSING links per page to pages that do not exist)
# into $work once, and prints its folder. Its absolute links name SCHEME (default http)
# and LINK_PORT (default: the port nginx listens on).
# With EXTRAS, each page also has that many images and links to localhost (gensite.py).
generate_site() { # PAGES [MISSING [LINK_PORT [SCHEME [EXTRAS]]]]
    local pages=$1 missing=${2:-0} link_port=${3:-$port} scheme=${4:-http} extras=${5:-0}
    local site=$work/site-$pages-$missing-$seed-$scheme-$link_port-$extras
    if [ ! -f "$site/.complete" ]; then
        rm -rf "$work"/site-"$pages"-"$missing"-*-"$scheme"-*
        python3 "$bench_dir/gensite.py" "$site" "$pages" "$link_port" "$seed" "$missing" "$scheme" "$extras"
        echo "body { font-family: sans-serif; }" >"$site/style.css"
        touch "$site/.complete"
    fi
    echo "$site"
}

# Prints the pages per second, wall time, processor time (user and system, a measure that
# other programs on the machine disturb less) and peak memory of the measured run NAME, the
# rate of its first and last tenth (from the access log), and URLS when it is not -1;
# leaves them, with the wall and processor seconds and nginx's, in $work/NAME.time.summary.
report() { # NAME URLS
    python3 - "$work/$1.time" "$nginx_dir/logs/$1.log" "$2" "$1" "$work/$1.nginx" <<'PY'
import sys
time_file, log_file, urls, name, nginx_file = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4], sys.argv[5]
wall = rss = None
cpu = 0.0
for line in open(time_file):
    line = line.strip()
    if line.startswith("User time (seconds)") or line.startswith("System time (seconds)"):
        cpu += float(line.rsplit(" ", 1)[1])
    elif line.startswith("Elapsed (wall clock) time"):
        parts = [float(p) for p in line.rsplit(" ", 1)[1].split(":")]
        wall = sum(p * 60 ** i for i, p in enumerate(reversed(parts)))
    elif line.startswith("Maximum resident set size"):
        rss = int(line.rsplit(" ", 1)[1])
try:
    nginx_cpu = float(open(nginx_file).read())
except (OSError, ValueError):
    nginx_cpu = 0.0
stamps = sorted(float(l.split()[0]) for l in open(log_file)
                if l.split()[1] == "200" and l.split()[2].startswith("/p/"))
pages = len(stamps)
tenth = max(2, pages // 10)
def rate(part):
    if len(part) < 2:
        return 0.0
    span = part[-1] - part[0]
    return (len(part) - 1) / span if span > 0 else float("inf")
first, last = rate(stamps[:tenth]), rate(stamps[-tenth:])
print("%-14s %7d pages %8d URLs %9.1f pages/s %8.2f s wall %7.2f s CPU %7.1f MB peak RSS   first tenth %7.0f/s  last tenth %7.0f/s (%3.0f%%)"
      % (name.rsplit("-", 1)[0], pages, urls if urls >= 0 else pages, pages / wall, wall, cpu, rss / 1024, first, last,
         100 * last / first if first else 0))
with open(time_file + ".summary", "w") as out:
    out.write("%f %f %f %f %d %f %f %f\n" % (pages / wall, rss / 1024, first, last, pages, wall, cpu, nginx_cpu))
PY
}

# The crawlers that rounds() runs, by name:
#   trawlix-cN  trawlix-crawl of this build with --connections N, writing its full list
#   base-cN     the same with $baseline_crawler (BASELINE_CRAWLER), a build to compare with
#   trawlix-sN  trawlix-cN recording the run into a crawl file, $work/NAME.trawlix (--save)
#   trawlix-kN  trawlix-cN checking outside links and page resources, with every referrer
#               of the broken rows written to $work/NAME.referrers
#   wget2       GNU wget2 with its defaults (5 threads, HTTP/2 where offered)
#   wget2-tN    the same with N threads
#   wget        GNU wget, one fetch at a time
#   curl-pN     curl fetching every page of the site with N transfers at once, each URL
#               known before it starts (the curl config file $known_urls): what the server,
#               the relay and the protocol allow with N requests in flight, crawling aside
crawl_once() { # NAME CRAWLER START
    local name=$1 crawler=$2 start=$3
    case $crawler in
    trawlix-c* | base-c*)
        local binary=$trawlix_crawler
        [ "${crawler%%-*}" = base ] && binary=$baseline_crawler
        measure "$name" "$binary" --connections "${crawler##*-c}" --full "$work/$name.full" "$start"
        report "$name" "$(grep -c '' "$work/$name.full" || true)"
        ;;
    trawlix-k*)
        measure "$name" "$trawlix_crawler" --connections "${crawler##*-k}" --check-outside --check-resources \
            --referrers "$work/$name.referrers" --full "$work/$name.full" "$start"
        report "$name" "$(grep -c '' "$work/$name.full" || true)"
        ;;
    trawlix-s*)
        rm -f "$work/$name.trawlix"*
        measure "$name" "$trawlix_crawler" --connections "${crawler##*-s}" --save "$work/$name.trawlix" \
            --full "$work/$name.full" "$start"
        report "$name" "$(grep -c '' "$work/$name.full" || true)"
        ;;
    wget2 | wget2-t*)
        local threads=()
        [ "$crawler" = wget2 ] || threads=(--max-threads "${crawler##*-t}")
        rm -rf "$work/wget2-out"
        measure "$name" wget2 -q -r -l inf --delete-after --robots=off --no-check-certificate "${threads[@]}" \
            -P "$work/wget2-out" "$start"
        report "$name" -1
        ;;
    curl-p*)
        measure "$name" curl -s -k --stderr /dev/null -Z --parallel-max "${crawler##*-p}" -K "$known_urls"
        report "$name" -1
        ;;
    wget)
        rm -rf "$work/wget-out"
        measure "$name" wget -r -l inf --delete-after -nv -e robots=off --no-check-certificate \
            -P "$work/wget-out" -o "$work/$name.log" "$start"
        report "$name" -1
        ;;
    *)
        echo "unknown crawler $crawler" >&2
        exit 2
        ;;
    esac
}

load_average() {
    cut -d ' ' -f 1-3 /proc/loadavg
}

# Crawls START with each of CRAWLERS in turn, ROUNDS times over (so that every pair of
# crawlers is measured side by side, round after round), writing each run's line to
# $work/runs.log; then prints the table of SET: each crawler's median and spread, and its
# ratio to wget2 in the same rounds. TARGETS (an array of rounds.py's --target values)
# and PAIRS (--pair values) are passed on.
rounds() { # SET TITLE START ROUNDS CRAWLERS...
    local set=$1 title=$2 start=$3 count=$4 round crawler load_before
    shift 4
    load_before=$(load_average)
    rm -f "$work/$set"-*
    for round in $(seq "$count"); do
        for crawler in "$@"; do
            crawl_once "$set-$crawler-r$round" "$crawler" "$start" >>"$work/runs.log"
        done
    done
    echo "== $title"
    echo "   load average $load_before before, $(load_average) after"
    python3 "$bench_dir/rounds.py" "$work" "$set" "$count" "${PAIRS[@]/#/--pair=}" "${TARGETS[@]/#/--target=}" \
        -- "$@"
}
