#!/usr/bin/env bash
# Installs the build into a fresh prefix, builds a program against it with find_package and
# with pkg-config, and runs both and the installed tool on a WebP file the installed tool
# makes from a picture; the installed manual pages render without a warning and the installed
# completion completes.
set -euo pipefail
build_dir=$1 consumer_src=$2 picture=$3 generator=$4 cxx_flags=${5:-} link_flags=${6:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$build_dir" --prefix "$work/prefix" > /dev/null
webp=$work/picture.webp
"$work/prefix/bin/velmar" encode --quiet "$picture" "$webp"
cmake -S "$consumer_src" -B "$work/build" -G "$generator" -DCMAKE_PREFIX_PATH="$work/prefix" \
  -DCMAKE_CXX_FLAGS="$cxx_flags" -DCMAKE_EXE_LINKER_FLAGS="$link_flags" > /dev/null
cmake --build "$work/build" > /dev/null
expected=$("$work/prefix/bin/velmar" info --json "$webp" | sed -E 's/.*"width":([0-9]+),"height":([0-9]+).*/\1x\2/')
got=$("$work/build/consumer" "$webp")
echo "consumer: $got; installed tool: $expected"
[[ "$got" == "$expected "* ]]
# The installed tool finds the installed plugins with no settings.
env -u VELMAR_PLUGIN_PATH "$work/prefix/bin/velmar" plugins | grep -q '^Tarsine 2.2.0$'

# pkg-config: the flags a C++20 program needs, and the plugin folder as a variable.
export PKG_CONFIG_PATH=$work/prefix/lib/pkgconfig
pkg-config --cflags --libs velmar | grep -q -- '-lvelmar'
pkg-config --cflags velmar | grep -q -- '-std=c++20'
plugindir=$(pkg-config --variable=plugindir velmar)
[[ "$(cd "$plugindir" && pwd -P)" == "$(cd "$work/prefix/lib/velmar/plugins" && pwd -P)" ]]
# shellcheck disable=SC2046,SC2086
c++ $cxx_flags -o "$work/consumer-pc" "$consumer_src/consumer.cpp" \
    -DVELMAR_INSTALLED_PLUGINS="\"$plugindir\"" $(pkg-config --cflags --libs velmar) $link_flags
got_pc=$(LD_LIBRARY_PATH="$work/prefix/lib" "$work/consumer-pc" "$webp")
echo "consumer (pkg-config): $got_pc"
[[ "$got_pc" == "$got" ]]

# A manual page for the tool and each command, rendered with every groff warning on.
pages=("$work"/prefix/share/man/man1/velmar*.1.gz)
[[ -e "$work/prefix/share/man/man1/velmar.1.gz" && -e "$work/prefix/share/man/man1/velmar-encode.1.gz" ]]
for page in "${pages[@]}"; do
    warnings=$(gzip -dc "$page" | groff -ww -man -Tutf8 -z 2>&1)
    [[ -z "$warnings" ]] || { echo "$page: $warnings"; exit 1; }
done
echo "manual pages: ${#pages[@]}"
# The completion, where bash-completion looks for it.
completion=$work/prefix/share/bash-completion/completions/velmar
completed=$(bash -c 'source "$1"; COMP_WORDS=(velmar enc); COMP_CWORD=1; _velmar; echo "${COMPREPLY[@]}"' \
            bash "$completion")
[[ "$completed" == encode ]]
