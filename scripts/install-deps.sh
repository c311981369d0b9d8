#!/bin/sh
# Installs the Debian packages that building, running and testing Trawlix need, when
# any of them is missing. Safe to run again: it does nothing once everything is there.
set -eu

packages="
    build-essential cmake ninja-build pkg-config ccache clang-format
    qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-qpa-plugins libqt6svg6 libgl-dev
    libcurl4-openssl-dev libssl-dev zlib1g-dev openssl
    libcpp-httplib-dev
    xvfb xauth
"
[ "${1:-}" = "--extra" ] && packages="$packages clang libclang-rt-14-dev nginx wget"

missing=""
for package in $packages; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $package"
    fi
done
[ -z "$missing" ] && exit 0

echo "Installing:$missing"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
# shellcheck disable=SC2086
$sudo apt-get install -y -qq --no-install-recommends $missing
