#!/usr/bin/env bash
# The main job of the velmar tool on the bundled sample picture, as the quick start shows it:
# encodes samples/sunset.png losslessly and lossily, describes the results, decodes a region
# to PNG, encodes through a pipe and lists what was made.
# Usage: scripts/demo.sh [VELMAR [OUTPUT_FOLDER]]
set -euo pipefail
cd "$(dirname "$0")/.."
velmar=${1:-build/release/bin/velmar}
out=${2:-build/quickstart}
mkdir -p "$out"
out=$(cd "$out" && pwd)

set -x
"$velmar" plugins
"$velmar" encode samples/sunset.png "$out/sunset-lossless.webp" -lossless
"$velmar" encode samples/sunset.png "$out/sunset-lossy.webp"
"$velmar" info "$out/sunset-lossless.webp"
"$velmar" info --json "$out/sunset-lossy.webp"
"$velmar" decode "$out/sunset-lossy.webp" "$out/sun.png" --region 150,60,120,120
"$velmar" encode -q 50 - - < samples/sunset.png > "$out/piped.webp"
"$velmar" ls "$out/*"
{ set +x; } 2>/dev/null
ls -l samples/sunset.png "$out"
