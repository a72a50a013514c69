#!/usr/bin/env bash
# Installs what is missing: Debian packages, the ONNX Runtime library and the
# pitch model. Idempotent; does nothing slow when everything is there.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

mapfile -t packages < <(grep -v -E '^\s*(#|$)' "$root/scripts/packages.txt")
missing=()
# npm comes with the machine's Node.js; Debian's npm only where there is none.
command -v npm >/dev/null || packages+=(npm)
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
    sudo=""
    [ "$(id -u)" = 0 ] || sudo=sudo
    export DEBIAN_FRONTEND=noninteractive
    if ! $sudo apt-get install -y --no-install-recommends "${missing[@]}"; then
        $sudo apt-get update
        $sudo apt-get install -y --no-install-recommends "${missing[@]}"
    fi
fi

# ONNX Runtime from the npm package; none of its scripts run. The unpacked
# library is kept in a per-user cache so a fresh clone does not fetch it again.
ort_version=1.22.0
cache=${XDG_CACHE_HOME:-$HOME/.cache}/melvane/onnxruntime-$ort_version
if [ ! -f "$cache/libonnxruntime.so.1" ]; then
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    (cd "$work" && npm pack --silent --ignore-scripts "onnxruntime-node@$ort_version" >/dev/null)
    tar -xzf "$work/onnxruntime-node-$ort_version.tgz" -C "$work" package/bin/napi-v6/linux/x64/libonnxruntime.so.1
    mkdir -p "$cache"
    mv "$work/package/bin/napi-v6/linux/x64/libonnxruntime.so.1" "$cache/libonnxruntime.so.1.part"
    mv "$cache/libonnxruntime.so.1.part" "$cache/libonnxruntime.so.1"
fi
mkdir -p "$root/build/runtime"
cp -u "$cache/libonnxruntime.so.1" "$root/build/runtime/libonnxruntime.so.1"

# The pitch model, when the shared models folder is beside the checkout.
model=$root/../shared/models/swiftf0.onnx
if [ -f "$model" ]; then
    cp -u "$model" "$root/build/runtime/swiftf0.onnx"
    chmod u+w "$root/build/runtime/swiftf0.onnx"
fi
