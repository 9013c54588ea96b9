#!/usr/bin/env bash
# HTTP access from an install: the installed tool reads an http URI through tessik's HTTP
# module, which is installed beside libtessik and loaded only then; without the module, the
# same command fails with a message that names it, and files are still read. The image is a
# WebP file the installed tool makes from `picture`.
set -euo pipefail
build_dir=$1 server=$2 picture=$3
work=$(mktemp -d)
server_pid=
cleanup() {
    [[ -n "$server_pid" ]] && kill "$server_pid" 2> /dev/null
    rm -rf "$work"
}
trap cleanup EXIT
cmake --install "$build_dir" --prefix "$work/prefix" > /dev/null
mkdir "$work/root" "$work/uploads"
webp="$work/root/image.webp"
env -u VELMAR_PLUGIN_PATH "$work/prefix/bin/velmar" encode --quiet "$picture" "$webp"
python3 "$server" --root "$work/root" --uploads "$work/uploads" > "$work/port" &
server_pid=$!
for _ in $(seq 100); do
    grep -q '^PORT ' "$work/port" && break
    sleep 0.1
done
url="http://127.0.0.1:$(sed -n 's/^PORT //p' "$work/port")/files/image.webp"
tool="$work/prefix/bin/velmar"
local_info=$(env -u VELMAR_PLUGIN_PATH "$tool" info "$webp")
remote_info=$(env -u VELMAR_PLUGIN_PATH "$tool" info "$url")
echo "installed tool read $url"
[[ "$(head -2 <<< "$remote_info")" == "$(head -2 <<< "$local_info")" ]]

module=$(find "$work/prefix" -name 'libtessik-http*.so')
echo "module: ${module#"$work/prefix/"}"
rm "$module"
if error=$(env -u VELMAR_PLUGIN_PATH "$tool" info "$url" 2>&1); then
    echo "read $url without the HTTP module"
    exit 1
fi
echo "without it: $error"
[[ "$error" == "velmar: $url: HTTP access is not available: $module: cannot open shared object file"* ]]
[[ "$(env -u VELMAR_PLUGIN_PATH "$tool" info "$webp")" == "$local_info" ]]
