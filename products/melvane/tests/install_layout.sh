#!/usr/bin/env bash
# The installed layout: cmake --install into a DESTDIR prefix lays out the
# program in lib/melvane (bin/melvane a link to it), the plug-in in lib/vst3
# (linked into lib/melvane/plugins), the desktop entry, MIME type, icons and
# licences; the desktop entry passes desktop-file-validate, the MIME file
# xmllint and update-mime-database. The installed program, run with a clean
# environment, makes its acceptance run with the ONNX Runtime library
# installed beside it (when the build has one), and, started in a virtual X
# server, finds the installed companion plug-in through its discovery: its
# probe children inspect lib/melvane/plugins/Sorvint.vst3 and read its presets.
# usage: install_layout.sh CMAKE BUILD_DIR
set -euo pipefail
cmake=$1
build=$2
work=$(mktemp -d)
pid=
cleanup() {
    if [ -n "$pid" ]; then
        kill -- -"$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "install layout: $*" >&2
    exit 1
}

DESTDIR=$work/dest "$cmake" --install "$build" --prefix /usr >/dev/null
usr=$work/dest/usr
id=com.quelorsoftware.melvane
for file in bin/melvane lib/melvane/melvane lib/melvane/melvane-update-helper \
            lib/vst3/Sorvint.vst3/Contents/x86_64-linux/Sorvint.so lib/vst3/Sorvint.vst3/Contents/Resources/build.json \
            share/applications/$id.desktop share/mime/packages/$id.xml share/icons/hicolor/scalable/apps/$id.svg \
            share/doc/melvane/licenses/onnxruntime.txt share/doc/melvane/licenses/dear-imgui.txt; do
    [ -e "$usr/$file" ] || fail "$file is not installed"
done
[ "$(readlink "$usr/bin/melvane")" = ../lib/melvane/melvane ] || fail "bin/melvane is not a link to lib/melvane/melvane"
[ "$(readlink "$usr/lib/melvane/plugins/Sorvint.vst3")" = ../../vst3/Sorvint.vst3 ] ||
    fail "lib/melvane/plugins/Sorvint.vst3 is not a link to lib/vst3/Sorvint.vst3"
for size in 16 22 24 32 48 64 128 256; do
    icon=$usr/share/icons/hicolor/${size}x${size}/apps/$id.png
    [ "$(identify -format '%wx%h' "$icon")" = "${size}x${size}" ] || fail "the ${size}x${size} icon is not that size"
done

desktop-file-validate "$usr/share/applications/$id.desktop" || fail "the desktop entry does not validate"
xmllint --noout "$usr/share/mime/packages/$id.xml" || fail "the MIME file is not well-formed XML"
cp -r "$usr/share/mime" "$work/mime"
update-mime-database "$work/mime" 2>/dev/null
grep -q '<glob pattern="\*.melvane"/>' "$work/mime/application/x-melvane-project.xml" ||
    fail "update-mime-database made no application/x-melvane-project type"

# The acceptance run from the prefix, with nothing of the build tree in the
# environment; the ONNX Runtime library it opens is the installed one.
mkdir -p "$work/home"
env -i PATH=/usr/bin:/bin HOME="$work/home" strace -f -qq -e trace=openat -o "$work/opened.log" \
    "$usr/bin/melvane" --acceptance-smoke --output-dir "$work/acceptance" >/dev/null ||
    fail "the installed acceptance run failed"
[ "$(jq -r .noteCount "$work/acceptance/report.json")" -gt 0 ] || fail "the installed acceptance run found no notes"
if [ -f "$build/runtime/libonnxruntime.so.1" ]; then
    [ -f "$usr/lib/melvane/libonnxruntime.so.1" ] || fail "the build's ONNX Runtime library is not installed"
    grep -v ENOENT "$work/opened.log" | grep -q "\"$usr/lib/melvane/libonnxruntime.so.1\"" ||
        fail "the installed program did not open the ONNX Runtime library installed beside it"
    if grep -v ENOENT "$work/opened.log" | grep -q "\"$build/runtime/libonnxruntime.so.1\""; then
        fail "the installed program opened the build tree's ONNX Runtime library"
    fi
fi

# The installed program in a virtual X server: its discovery probes the
# companion beside its real executable and reads the presets of the class it
# found there.
plugin=$usr/lib/melvane/plugins/Sorvint.vst3
setsid env -i PATH=/usr/bin:/bin HOME="$work/home" XDG_RUNTIME_DIR="$work/home" \
    xvfb-run -a -s "-screen 0 1600x1000x24" \
    strace -f -qq -s 512 -e trace=execve -o "$work/started.log" "$usr/bin/melvane" >"$work/window.log" 2>&1 &
pid=$!
found=
for _ in $(seq 1 60); do
    if grep -q -- "\"--vst3-presets\", \"$plugin\"" "$work/started.log" 2>/dev/null; then
        found=yes
        break
    fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.5
done
[ -n "$found" ] || {
    grep -o -- '"--vst3-[a-z]*", "[^"]*"' "$work/started.log" >&2 || true
    fail "the installed program did not find the companion in $plugin within 30 s"
}
grep -q -- "\"--vst3-probe\", \"$plugin\"" "$work/started.log" || fail "no probe of $plugin"
echo "install layout: installed under $usr; acceptance run and companion discovery from the prefix"
