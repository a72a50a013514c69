#!/usr/bin/env bash
# The layer check passes on this checkout and names each offending file of a
# small tree that breaks both rules.
set -euo pipefail
script=$(cd "$(dirname "$0")/.." && pwd)/check-layers.py
root=$(cd "$(dirname "$0")/../.." && pwd)

python3 "$script" "$root"

tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/products/app/src/state" "$tree/products/app/src/actions" "$tree/products/app/include/app/views" \
         "$tree/products/app/include/app/state" "$tree/kits/widgets/src" "$tree/tools/gallery/include"
cat > "$tree/products/app/include/app/views/panel.hpp" <<'X'
#pragma once
X
cat > "$tree/products/app/include/app/state/model.hpp" <<'X'
#pragma once
X
# A state source that includes a view header, and an action that includes state (allowed).
printf '#include "app/views/panel.hpp"\n#include "app/state/model.hpp"\n' > "$tree/products/app/src/state/model.cpp"
printf '#include "app/state/model.hpp"\n' > "$tree/products/app/src/actions/handler.cpp"
cat > "$tree/tools/gallery/CMakeLists.txt" <<'X'
add_library(gallery-core STATIC gallery.cpp)
target_include_directories(gallery-core PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
X
printf '#pragma once\n' > "$tree/tools/gallery/include/gallery.hpp"
printf 'target_link_libraries(widgets PRIVATE gallery-core)\n' > "$tree/kits/widgets/CMakeLists.txt"
printf '#include "gallery.hpp"\n' > "$tree/kits/widgets/src/frames.cpp"

set +e
output=$(python3 "$script" "$tree")
status=$?
set -e
fail() { echo "check_layers_test: $1"; echo "$output"; exit 1; }
[ "$status" -eq 1 ] || fail "exit status $status, expected 1"
for expected in \
    'products/app/src/state/model.cpp: includes "app/views/panel.hpp" (views/ is above state/)' \
    'kits/widgets/CMakeLists.txt: links the tool target gallery-core' \
    'kits/widgets/src/frames.cpp: includes "gallery.hpp" from tools/gallery/include'; do
    grep -qxF "$expected" <<<"$output" || fail "missing: $expected"
done
[ "$(wc -l <<<"$output")" -eq 3 ] || fail "expected exactly the three offences"
echo "check_layers_test: passed"
