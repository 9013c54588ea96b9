#!/usr/bin/env bash
# The Debian packages, as a person gets them: makes them (the "package" workflow preset),
# installs them on this machine with apt, checks their metadata and the installed tool (the
# library versions it reports, an encode, a decode, every plugin of the installed folder, the
# manual pages, the completion), builds the README's example programs against the install
# with CMake and with pkg-config, then removes the packages and checks that no file or folder
# they brought is left. Run as root (or with sudo), on Debian 12; CI runs it (.ci/run).
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$(pwd)

sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
packages=(velmar libvelmar-dev)
fail() { echo "package-check: $*" >&2; exit 1; }
installed() { [[ $(dpkg-query -W -f='${db:Status-Status}' "$1" 2>/dev/null) == installed ]]; }

for package in "${packages[@]}"; do
    if installed "$package"; then
        echo "package-check: removing the $package package installed before"
        "${sudo_cmd[@]}" apt-get remove -y -q "$package" > /dev/null
    fi
done

echo "== package: build and make the packages"
mkdir -p build
rm -f build/package/*.deb
log=build/package-workflow.log
cmake --workflow --preset package > "$log" 2>&1 || { tail -50 "$log"; fail "the package workflow failed"; }
debs=()
for package in "${packages[@]}"; do
    deb=$(find build/package -maxdepth 1 -name "${package}_*.deb" -print -quit)
    [[ -n "$deb" ]] || fail "no ${package}_*.deb was made"
    debs+=("./$deb")
    echo "$deb: $(dpkg-deb -f "$deb" Package Version Architecture | tr '\n' ' ')"
done
runtime_deb=${debs[0]}

echo "== package: metadata"
depends=$(dpkg-deb -f "$runtime_deb" Depends)
echo "Depends: $depends"
depended=$(tr ',|' '\n\n' <<< "$depends" | awk '{ print $1 }')
for library in libwebp7 libwebpmux3 libwebpdemux2 libpng16-16 libjpeg62-turbo libgif7 libcurl4 libc6 libstdc++6; do
    grep -Fxq "$library" <<< "$depended" || fail "velmar does not depend on $library"
done
! grep -Fxq velmar <<< "$depended" || fail "velmar depends on itself"
[[ -n $(dpkg-deb -f "$runtime_deb" Maintainer) && -n $(dpkg-deb -f "$runtime_deb" Description) ]] ||
    fail "velmar has no maintainer or description"
[[ $(dpkg-deb -f "${debs[1]}" Depends) == *"velmar (= $(dpkg-deb -f "$runtime_deb" Version))"* ]] ||
    fail "libvelmar-dev does not depend on this velmar"

# What existed before the install: a path the packages bring that did not must be gone after
# their removal; folders that were there (/usr/bin, ...) stay.
declare -A existed
while read -r path; do
    [[ -e "$path" || -L "$path" ]] && existed["$path"]=1
done < <(for deb in "${debs[@]}"; do dpkg-deb -c "$deb"; done |
         awk '{ path = $6; sub(/^\./, "", path); sub(/\/$/, "", path); if (path != "") print path }')

echo "== package: install"
"${sudo_cmd[@]}" apt-get install -y -q "${debs[@]}" > /dev/null
for package in "${packages[@]}"; do installed "$package" || fail "$package is not installed"; done
brought=$(dpkg -L "${packages[@]}" | grep -v -e '^/\.$' -e '^$' | sort -u)

echo "== package: the installed tool"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export -n VELMAR_PLUGIN_PATH
[[ $(command -v velmar) == /usr/bin/velmar ]] || fail "velmar is not /usr/bin/velmar"
libdir=/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -print-multiarch)
plugindir=$libdir/velmar/plugins

# --version: each library at the version of the Debian package that holds it.
velmar --version | tee "$work/version"
[[ $(head -1 "$work/version") == "velmar $(dpkg-deb -f "$runtime_deb" Version)" ]] ||
    fail "--version does not give the package's version first"
for pair in libwebp:libwebp7 libpng:libpng16-16 libjpeg-turbo:libjpeg62-turbo giflib:libgif7 libcurl:libcurl4 zlib:zlib1g; do
    library=${pair%%:*} package=${pair#*:}
    reported=$(awk -v name="$library" '$1 == name { print $2 }' "$work/version")
    packaged=$(dpkg-query -W -f='${Version}' "$package" | sed -E 's/^[0-9]+://')
    [[ -n "$reported" && "$packaged" == "$reported"* ]] ||
        fail "--version says $library '$reported', the installed $package is $packaged"
done

# Every plugin of the installed folder, found with no settings, none refused.
velmar plugins > "$work/plugins" 2> "$work/plugins.err"
[[ ! -s "$work/plugins.err" ]] || { cat "$work/plugins.err"; fail "plugins refused"; }
listed=$(sed -n 's/^  library: *//p' "$work/plugins" | sort)
files=$(find "$plugindir" -name '*.so' | sort)
[[ -n "$files" && "$listed" == "$files" ]] ||
    fail "velmar plugins lists $(wc -l <<< "$listed") libraries, $plugindir holds $(wc -l <<< "$files")"
echo "plugins: $(wc -l <<< "$files") from $plugindir"

velmar encode --quiet samples/sunset.png "$work/sunset.webp"
velmar encode --quiet --lossy -q 80 samples/sunset.png "$work/sunset-lossy.webp"
velmar decode "$work/sunset.webp" "$work/sunset.png"
velmar decode "$work/sunset-lossy.webp" "$work/region.png" --region 0,0,32,16
velmar info "$work/sunset.png" | grep -q '^width:'
velmar info --json "$work/region.png" | grep -q '"width":32,"height":16'
echo "encode, decode and info: ok"

# A manual page per command, found by man and rendered without a warning. (A system whose
# dpkg leaves manual pages out, as slim container images do, gets them checked in the package.)
man_pages=$(grep -E '^/usr/share/man/man1/velmar.*\.1\.gz$' <<< "$brought")
[[ $(wc -l <<< "$man_pages") -ge 2 ]] || fail "the manual pages are missing"
man_root=
if grep -qs '^path-exclude=/usr/share/man' /etc/dpkg/dpkg.cfg.d/*; then
    echo "dpkg leaves manual pages out here: checking those of the package"
    man_root=$work/deb
    dpkg-deb -x "$runtime_deb" "$man_root"
else
    [[ $(man -w velmar) == /usr/share/man/man1/velmar.1.gz ]] || fail "man velmar finds no page"
fi
for page in $man_pages; do
    warnings=$(MANWIDTH=80 man --warnings -E UTF-8 -l "$man_root$page" 2>&1 > /dev/null)
    [[ -z "$warnings" ]] || fail "$page: $warnings"
done
echo "manual pages: $(wc -l <<< "$man_pages")"

# The completion, where bash-completion loads it from.
completion=/usr/share/bash-completion/completions/velmar
complete_words() {
    bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1));
             _velmar; echo "${COMPREPLY[@]}"' bash "$completion" "$@"
}
[[ $(complete_words velmar enc) == encode ]] || fail "completion: no command"
[[ $(complete_words velmar encode --qua) == --quality ]] || fail "completion: no option"
[[ $(complete_words velmar decode in.webp --to pn) == png ]] || fail "completion: no value"
echo "completion: ok"

# pkg-config gives what a C++20 program needs and where the plugins are.
[[ $(pkg-config --variable=plugindir velmar) -ef "$plugindir" ]] || fail "pkg-config's plugindir"
pkg-config --cflags velmar | grep -q -- '-std=c++20' || fail "pkg-config's Cflags lack -std=c++20"

echo "== package: the README's examples against the install"
tests/tools/velmar/readme_example_test.sh --installed "$source_dir/README.md" Ninja

echo "== package: remove"
"${sudo_cmd[@]}" apt-get remove -y -q "${packages[@]}" > /dev/null
for package in "${packages[@]}"; do ! installed "$package" || fail "$package is still installed"; done
left=()
while read -r path; do
    [[ -n "${existed[$path]:-}" ]] && continue
    if [[ -e "$path" || -L "$path" ]]; then left+=("$path"); fi
done <<< "$brought"
((${#left[@]} == 0)) || fail "left behind after removal: ${left[*]}"
echo "removed: $(wc -l <<< "$brought") paths gone or kept only where they were before"
# The packages keep no configuration; purging clears dpkg's record of them (kept after a
# removal for the script that runs ldconfig).
"${sudo_cmd[@]}" dpkg --purge "${packages[@]}" > /dev/null 2>&1
for package in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)
    [[ -z "$status" || "$status" == not-installed ]] || fail "$package is still known to dpkg: $status"
done
echo "== package: all checks passed"
