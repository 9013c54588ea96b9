#!/usr/bin/env bash
# Builds the README's example programs, block for block as they stand there, against a fresh
# install, and runs them: the writing program makes a WebP file, the reading one describes it
# as the installed tool does. Then the install is moved, and the programs still find the
# plugins beside the library they run with.
set -euo pipefail
build_dir=$1 readme=$2 generator=$3 cxx_flags=${4:-} link_flags=${5:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/src"

# Each fenced block whose first line is "# NAME" or "// NAME" (NAME a file name ending in
# .txt or .cpp) is appended to the file NAME, first line included.
awk -v out="$work/src" '
    /^```/ { if (inside) { inside = 0; file = "" } else { inside = 1; first = 1 } next }
    inside && first {
        first = 0
        if (match($0, /^(#|\/\/) [A-Za-z0-9_.]+\.(txt|cpp)/)) {
            name = substr($0, RSTART, RLENGTH); sub(/^(#|\/\/) /, "", name)
            file = out "/" name
        }
    }
    inside && file != "" { print >> file }
' "$readme"
for name in CMakeLists.txt main.cpp gradient.cpp; do
    [[ -s "$work/src/$name" ]] || { echo "README has no $name block"; exit 1; }
done

# Quiet unless a step fails; then its output says why.
quietly() { local out; out=$("$@" 2>&1) || { echo "$out"; return 1; }; }
quietly cmake --install "$build_dir" --prefix "$work/prefix"
quietly cmake -S "$work/src" -B "$work/build" -G "$generator" -DCMAKE_PREFIX_PATH="$work/prefix" \
  -DCMAKE_CXX_FLAGS="$cxx_flags" -DCMAKE_EXE_LINKER_FLAGS="$link_flags"
quietly cmake --build "$work/build"

"$work/build/gradient" "$work/gradient.webp"
shown=$("$work/build/show" "$work/gradient.webp")
echo "show: $shown"
size=$(env -u VELMAR_PLUGIN_PATH "$work/prefix/bin/velmar" info --json "$work/gradient.webp" |
       sed -E 's/.*"width":([0-9]+),"height":([0-9]+).*/\1 x \2/')
[[ "$shown" == "$size, 3 channels, first pixel "* ]]
[[ "$size" == "256 x 128" ]]

# Moved elsewhere, the install's plugins are found from where the library now is.
mv "$work/prefix" "$work/moved"
libdir=$(dirname "$(find "$work/moved" -name "libvelmar*.so" -print -quit)")
moved=$(LD_LIBRARY_PATH="$libdir" "$work/build/show" "$work/gradient.webp")
[[ "$moved" == "$shown" ]]
echo "moved install: $moved"
