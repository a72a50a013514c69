#!/usr/bin/env bash
# Builds the main tree and makes the Debian package of its installed layout
# in build/package/ (melvane_<version>_amd64.deb), then lists its files. Install it
# with `sudo apt-get install ./build/package/melvane_0.1.0_amd64.deb`.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
mkdir -p "$root/build/package"
(cd "$root/build" && cpack -G DEB -B "$root/build/package" >/dev/null)
package=$(ls "$root"/build/package/melvane_*_amd64.deb)
dpkg-deb -c "$package"
dpkg-deb -f "$package" Package Version Depends
echo "$package"
