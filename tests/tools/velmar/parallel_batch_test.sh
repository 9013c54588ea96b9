#!/usr/bin/env bash
# A batch encoded several inputs at a time: every output written, exit 0. Under the thread
# sanitizer (the tsan preset builds the tool for it) a data race ends the run with an error.
set -euo pipefail
tool=$1 picture=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/in" "$work/out"
for i in 1 2 3 4 5 6 7 8; do cp "$picture" "$work/in/p$i.png"; done
printf 'P6\n2 1\n255\n\1\2\3\4\5\6' > "$work/in/small.ppm"
"$tool" encode "$work"/in/* -o "$work/out" -j 4 --quiet
count=$(ls "$work/out" | wc -l)
[[ "$count" == 9 ]] || { echo "$count outputs, not 9"; exit 1; }
# With failures and --keep-going, on threads too.
printf 'not a picture' > "$work/in/bad.ppm"
if "$tool" encode "$work"/in/* -o "$work/out" -j 4 --quiet --keep-going 2> "$work/err"; then
    echo "a batch with a bad input succeeded"; exit 1
fi
grep -q "1 of 10 inputs failed" "$work/err" || { cat "$work/err"; exit 1; }
