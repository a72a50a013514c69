#!/usr/bin/env bash
# Configures and builds the main tree into build/. MELVANE_JOBS sets the
# build's parallelism (default: every core).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" --parallel "${MELVANE_JOBS:-$(nproc)}"
