#!/bin/sh
# Checks the Debian package of a build as CI does: lintian on the .deb, the desktop entry
# and the desktop metadata through their validators, the files a desktop looks for, and
# the unpacked trawlix-crawl, which must tell the package's version.
#
#   packaging/check.sh [BUILD_DIR]
set -eu

build="${1:-build}"
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
deb="$build/trawlix_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || { echo "check.sh: no package $deb; make package builds it" >&2; exit 1; }

unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$deb" "$unpacked"
share="$unpacked/usr/share"

echo "lintian $deb"
lintian --fail-on error,warning "$deb"

# The desktop entry is named after the metadata's id, and the metadata launches it.
metainfo=$(echo "$share"/metainfo/*.metainfo.xml)
id=$(basename "$metainfo" .metainfo.xml)
desktop-file-validate "$share/applications/$id.desktop"
appstreamcli validate --no-net "$metainfo"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
    { echo "check.sh: $metainfo does not launch $id.desktop" >&2; exit 1; }

for file in \
    man/man1/trawlix.1.gz man/man1/trawlix-crawl.1.gz \
    icons/hicolor/scalable/apps/trawlix.svg \
    icons/hicolor/16x16/apps/trawlix.png icons/hicolor/32x32/apps/trawlix.png \
    icons/hicolor/48x48/apps/trawlix.png icons/hicolor/64x64/apps/trawlix.png \
    icons/hicolor/128x128/apps/trawlix.png icons/hicolor/256x256/apps/trawlix.png \
    trawlix/license.txt doc/trawlix/copyright; do
    [ -f "$share/$file" ] || { echo "check.sh: the package lacks /usr/share/$file" >&2; exit 1; }
done

expected="trawlix-crawl ${version%.*}"
printed=$("$unpacked/usr/bin/trawlix-crawl" --version)
if [ "$printed" != "$expected" ]; then
    echo "check.sh: trawlix-crawl --version printed \"$printed\", not \"$expected\"" >&2
    exit 1
fi
echo "$printed"
echo "The package $deb passed its checks."
