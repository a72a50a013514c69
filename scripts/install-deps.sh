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
# The whole package (with onnxruntime-common) stays there too: the detector
# benchmark runs it under node as its peer.
ort_version=1.22.0
cache_root=${XDG_CACHE_HOME:-$HOME/.cache}/melvane
cache=$cache_root/onnxruntime-$ort_version
node_modules=$cache_root/onnxruntime-node-$ort_version/node_modules
if [ ! -f "$cache/libonnxruntime.so.1" ] || [ ! -d "$node_modules/onnxruntime-common" ]; then
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    (cd "$work" && npm pack --silent --ignore-scripts "onnxruntime-node@$ort_version" "onnxruntime-common@$ort_version" >/dev/null)
    mkdir -p "$cache" "$node_modules"
    for package in onnxruntime-node onnxruntime-common; do
        rm -rf "$node_modules/$package"
        mkdir -p "$work/$package"
        tar -xzf "$work/$package-$ort_version.tgz" -C "$work/$package" --strip-components=1
        mv "$work/$package" "$node_modules/$package"
    done
    cp "$node_modules/onnxruntime-node/bin/napi-v6/linux/x64/libonnxruntime.so.1" "$cache/libonnxruntime.so.1.part"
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
