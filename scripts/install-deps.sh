#!/bin/sh
# Installs the Debian packages that building, running, testing and packaging Trawlix need,
# when any of them is missing. Safe to run again: it does nothing once everything is there.
#
#   install-deps.sh [--extra] [--package-checks] [--stamp FILE]
#
# --extra adds what fuzzing and the benchmarks need, --package-checks the tools that check
# the Debian package (lintian and the desktop file and metadata validators). --stamp FILE
# writes FILE once everything is installed, so that make runs the script only when FILE is
# missing or older than the script.
set -eu

packages="
    build-essential cmake ninja-build pkg-config ccache clang-format
    qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-qpa-plugins libqt6svg6 libgl-dev
    libcurl4-openssl-dev libssl-dev zlib1g-dev openssl
    libsqlite3-dev
    libcpp-httplib-dev
    xvfb xauth
    dpkg-dev file
"
stamp=""
while [ $# -gt 0 ]; do
    case "$1" in
        --extra) packages="$packages clang libclang-rt-14-dev nginx wget" ;;
        --package-checks) packages="$packages lintian desktop-file-utils appstream" ;;
        --stamp)
            [ $# -ge 2 ] || { echo "install-deps.sh: --stamp needs a file" >&2; exit 2; }
            stamp="$2"
            shift
            ;;
        *) echo "install-deps.sh: unknown option $1" >&2; exit 2 ;;
    esac
    shift
done

missing=""
for package in $packages; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $package"
    fi
done

if [ -n "$missing" ]; then
    echo "Installing:$missing"
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get update -qq
    # shellcheck disable=SC2086
    $sudo apt-get install -y -qq --no-install-recommends $missing
fi

if [ -n "$stamp" ]; then
    mkdir -p "$(dirname "$stamp")"
    touch "$stamp"
fi
