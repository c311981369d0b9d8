# Shared by the benchmarks: the tools they need, and nginx serving a generated site on
# 127.0.0.1. Sourced with $work set to the benchmark's working folder.

need=""
command -v nginx >/dev/null || [ -x /usr/sbin/nginx ] || need="$need nginx"
command -v wget >/dev/null || need="$need wget"
command -v wget2 >/dev/null || need="$need wget2"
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

start_nginx() { # SITE
    stop_nginx
    local user_line=""
    [ "$(id -u)" -eq 0 ] && user_line="user root;"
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
    log_format bench '\$msec \$status \$request_uri';
    client_body_temp_path $nginx_dir/temp/body;
    proxy_temp_path $nginx_dir/temp/proxy;
    fastcgi_temp_path $nginx_dir/temp/fastcgi;
    uwsgi_temp_path $nginx_dir/temp/uwsgi;
    scgi_temp_path $nginx_dir/temp/scgi;
    sendfile on;
    keepalive_requests 10000000;
    keepalive_timeout 60s;
    server {
        listen 127.0.0.1:$port;
        root $1;
        access_log $nginx_dir/logs/access.log bench buffer=256k;
    }
}
CONF
    "$nginx_bin" -p "$nginx_dir" -c "$nginx_dir/nginx.conf" &
    nginx_pid=$!
    for _ in $(seq 100); do
        curl -s -o /dev/null "http://127.0.0.1:$port/style.css" && return 0
        sleep 0.05
    done
    echo "nginx did not start" >&2
    exit 1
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
# $work/NAME.time.
measure() { # NAME COMMAND...
    local name=$1
    shift
    rotate_log "before-$name"
    /usr/bin/time -v -o "$work/$name.time" "$@" >"$work/$name.out" || true
    rotate_log "$name"
}

# Writes the site of PAGES pages (and MISSING links per page to pages that do not exist)
# into $work once, and prints its folder. Its absolute links name LINK_PORT (default: the
# port nginx listens on).
generate_site() { # PAGES [MISSING [LINK_PORT]]
    local pages=$1 missing=${2:-0} link_port=${3:-$port}
    local site=$work/site-$pages-$missing-$seed-$link_port
    if [ ! -f "$site/.complete" ]; then
        rm -rf "$work"/site-"$pages"-"$missing"-*
        python3 "$bench_dir/gensite.py" "$site" "$pages" "$link_port" "$seed" "$missing"
        echo "body { font-family: sans-serif; }" >"$site/style.css"
        touch "$site/.complete"
    fi
    echo "$site"
}

# Prints the pages per second, wall time, processor time (user and system, a measure that
# other programs on the machine disturb less) and peak memory of the measured run NAME, the
# rate of its first and last tenth (from the access log), and URLS when it is not -1;
# leaves them in $work/NAME.time.summary.
report() { # NAME URLS
    python3 - "$work/$1.time" "$nginx_dir/logs/$1.log" "$2" "$1" <<'PY'
import sys
time_file, log_file, urls, name = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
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
stamps = sorted(float(l.split()[0]) for l in open(log_file)
                if l.split()[1] == "200" and l.split()[2].startswith("/p/"))
pages = len(stamps)
tenth = max(2, pages // 10)
def rate(part):
    span = part[-1] - part[0]
    return (len(part) - 1) / span if span > 0 else float("inf")
first, last = rate(stamps[:tenth]), rate(stamps[-tenth:])
print("%-14s %7d pages %8d URLs %9.1f pages/s %8.2f s wall %7.2f s CPU %7.1f MB peak RSS   first tenth %7.0f/s  last tenth %7.0f/s (%3.0f%%)"
      % (name.rsplit("-", 1)[0], pages, urls if urls >= 0 else pages, pages / wall, wall, cpu, rss / 1024, first, last,
         100 * last / first))
with open(time_file + ".summary", "w") as out:
    out.write("%f %f %f %f\n" % (pages / wall, rss / 1024, first, last))
PY
}
