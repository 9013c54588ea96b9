#!/usr/bin/env bash
# Builds the README's example programs, block for block as they stand there, against an
# install, with CMake (find_package) and with the README's pkg-config commands, and runs them:
# the writing program makes a WebP file, the reading one describes it as the installed tool
# does.
#   readme_example_test.sh BUILD_DIR README GENERATOR [CXX_FLAGS [LINK_FLAGS]]
#       installs BUILD_DIR into a fresh prefix; then the install is moved, and the programs
#       still find the plugins beside the library they run with.
#   readme_example_test.sh --installed README GENERATOR
#       the install of this system's velmar packages (/usr).
set -euo pipefail
build_dir=$1 readme=$2 generator=$3 cxx_flags=${4:-} link_flags=${5:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/src"

# Each fenced block whose first line is "# NAME" or "// NAME" (NAME a file name ending in
# .txt, .cpp or .sh) is appended to the file NAME, first line included.
awk -v out="$work/src" '
    /^```/ { if (inside) { inside = 0; file = "" } else { inside = 1; first = 1 } next }
    inside && first {
        first = 0
        if (match($0, /^(#|\/\/) [A-Za-z0-9_.-]+\.(txt|cpp|sh)/)) {
            name = substr($0, RSTART, RLENGTH); sub(/^(#|\/\/) /, "", name)
            file = out "/" name
        }
    }
    inside && file != "" { print >> file }
' "$readme"
for name in CMakeLists.txt main.cpp gradient.cpp build-with-pkg-config.sh; do
    [[ -s "$work/src/$name" ]] || { echo "README has no $name block"; exit 1; }
done

# Quiet unless a step fails; then its output says why.
quietly() { local out; out=$("$@" 2>&1) || { echo "$out"; return 1; }; }
if [[ "$build_dir" == --installed ]]; then
    prefix=/usr
    tool=/usr/bin/velmar
    cmake_prefix=()
else
    prefix=$work/prefix
    tool=$prefix/bin/velmar
    quietly cmake --install "$build_dir" --prefix "$prefix"
    cmake_prefix=(-DCMAKE_PREFIX_PATH="$prefix")
    pc_dir=$(dirname "$(find "$prefix" -name velmar.pc -print -quit)")
    export PKG_CONFIG_PATH="$pc_dir"
fi
libdir=$(dirname "$(find "$prefix"/lib* -maxdepth 2 -name "libvelmar*.so" -print -quit)")

# With CMake.
quietly cmake -S "$work/src" -B "$work/build" -G "$generator" "${cmake_prefix[@]}" \
  -DCMAKE_CXX_FLAGS="$cxx_flags" -DCMAKE_EXE_LINKER_FLAGS="$link_flags"
quietly cmake --build "$work/build"

"$work/build/gradient" "$work/gradient.webp"
shown=$("$work/build/show" "$work/gradient.webp")
echo "show (CMake): $shown"
size=$(env -u VELMAR_PLUGIN_PATH "$tool" info --json "$work/gradient.webp" |
       sed -E 's/.*"width":([0-9]+),"height":([0-9]+).*/\1 x \2/')
[[ "$shown" == "$size, 3 channels, first pixel "* ]]
[[ "$size" == "256 x 128" ]]

# With pkg-config: the README's commands, run where its sources are, the compiler given this
# build's flags (sanitizers want theirs on every part of a program).
c++() { command c++ $cxx_flags "$@" $link_flags; }
export -f c++
export cxx_flags link_flags
(cd "$work/src" && quietly bash build-with-pkg-config.sh)
# A program built with pkg-config finds the libraries of a prefix outside the system's
# through LD_LIBRARY_PATH (the README says so).
run() { LD_LIBRARY_PATH="$libdir${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" "$@"; }
run "$work/src/gradient" "$work/gradient-pc.webp"
shown_pc=$(run "$work/src/show" "$work/gradient-pc.webp")
echo "show (pkg-config): $shown_pc"
[[ "$shown_pc" == "$shown" ]]

if [[ "$build_dir" != --installed ]]; then
    # Moved elsewhere, the install's plugins are found from where the library now is.
    mv "$prefix" "$work/moved"
    moved_libdir=$(dirname "$(find "$work/moved" -name "libvelmar*.so" -print -quit)")
    moved=$(LD_LIBRARY_PATH="$moved_libdir" "$work/build/show" "$work/gradient.webp")
    [[ "$moved" == "$shown" ]]
    echo "moved install: $moved"
fi
