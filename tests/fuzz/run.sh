#!/bin/sh
# Runs the fuzz targets built in BUILD_DIR, each for SECONDS, on its seed corpus and its
# dictionary. New inputs collect in BUILD_DIR/corpus/<name>, crashes in BUILD_DIR/artifacts.
#   tests/fuzz/run.sh BUILD_DIR SECONDS [NAME...]
set -eu
build=$1
seconds=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)
names=${*:-$(cd "$here/corpus" && ls)}
mkdir -p "$build/artifacts"
for name in $names; do
    mkdir -p "$build/corpus/$name"
    dict=""
    [ -f "$here/$name.dict" ] && dict="-dict=$here/$name.dict"
    seeds="$here/corpus/$name"
    # The page scan also starts from the pages of its golden fixtures.
    [ "$name" = pagescan ] && seeds="$seeds $(ls -d "$here"/../data/scan/*/)"
    [ -x "$build/fuzz/fuzz_$name" ] || { echo "run.sh: no fuzz target $build/fuzz/fuzz_$name" >&2; exit 1; }
    echo "== fuzz_$name for ${seconds}s"
    # shellcheck disable=SC2086
    "$build/fuzz/fuzz_$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -print_final_stats=1 \
        -artifact_prefix="$build/artifacts/$name-" $dict "$build/corpus/$name" $seeds 2>&1 \
        | grep -E "^(stat::|==|INFO: (Running|seed)|.*ERROR|.*invariant|SUMMARY|Done)" || true
    if ls "$build/artifacts/$name-"* >/dev/null 2>&1; then
        echo "fuzz_$name found a failing input: $(ls "$build/artifacts/$name-"*)"
        exit 1
    fi
done
