#!/usr/bin/env bash
# Sets everything up and shows the main job on the bundled sample picture: installs the
# Debian packages, builds the tool and the plugins (the "tool" build preset: release, without
# the tests and benchmarks), then runs scripts/demo.sh with them.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake --preset release > /dev/null
cmake --build --preset tool
scripts/demo.sh build/release/bin/velmar build/quickstart
