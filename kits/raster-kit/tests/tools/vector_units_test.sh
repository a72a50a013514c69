#!/usr/bin/env bash
# The units compiled for a SIMD level must define no weak (inline or template)
# function: the linker keeps one copy of such a function for the whole
# program and could pick the AVX2 one for the scalar path, which would then
# fault on a processor without AVX2. Arguments: every object of the library
# (CMake may pass them as one ;-separated list).
set -euo pipefail
objects=()
for argument in "$@"; do
    IFS=';' read -ra listed <<<"$argument"
    objects+=("${listed[@]}")
done
status=0
checked=0
for object in "${objects[@]}"; do
    case "$object" in
    *_sse41.cpp.o | *_avx2.cpp.o) ;;
    *) continue ;;
    esac
    checked=$((checked + 1))
    # W and V are weak symbols; the personality routine's reference is data.
    weak=$(nm -C --defined-only "$object" | awk '$2 ~ /^[WV]$/ && $3 != "DW.ref.__gxx_personality_v0"')
    if [[ -n "$weak" ]]; then
        echo "$object defines weak symbols:" >&2
        echo "$weak" >&2
        status=1
    fi
done
if ((checked == 0)); then
    echo "no SIMD-level objects among the arguments" >&2
    exit 1
fi
exit $status
