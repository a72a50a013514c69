#!/usr/bin/env bash
# Installs what is missing, builds, and runs the program's main job.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
# The acceptance run: the demo take corrected, saved, reopened, rendered and
# exported into build/acceptance, its report printed.
"$root/build/products/melvane/melvane" --acceptance-smoke --output-dir "$root/build/acceptance"
