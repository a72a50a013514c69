#!/usr/bin/env bash
# Builds the whole tree with AddressSanitizer and UndefinedBehaviorSanitizer
# into build-sanitize/ and runs every unit test there: any report of either
# sanitizer, a leak included, fails the run. Not part of CI (it doubles the
# build). MELVANE_JOBS sets the build's and the tests' parallelism (default:
# every core).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-sanitize
jobs=${MELVANE_JOBS:-$(nproc)}

"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMELVANE_SANITIZER=address,undefined >/dev/null
cmake --build "$build" --parallel "$jobs"
# The ONNX Runtime library and the pitch model, as the main build has them.
mkdir -p "$build/runtime"
cp -u "$root"/build/runtime/* "$build/runtime/"

# A refused allocation returns null (so operator new throws bad_alloc) instead of
# ending the run: the tests check that too-large reservations are reported.
export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export LSAN_OPTIONS=suppressions=$root/scripts/sanitize.supp:print_suppressions=0
# Ardour loads the plug-in without the sanitizers' runtime, which must come
# first in a process: its host test runs in the plain build only. The ONNX
# Runtime tests run apart, with allocation stacks unwound through the library
# (see sanitize.supp).
# The tests that open the application's own window end in SDL_Quit, which
# unloads the system's D-Bus, X11 and Mesa libraries (Mesa's with LLVM): what
# those libraries still hold is then unreachable, in modules that no longer
# have a name a suppression could match, and the slow unwinder that would name
# their callers does not finish these tests. They run with every check but the
# leak check.
own_window='^(melvane-(main|title-menus|workspace)-window|melvane-window-(road|binary)|'
own_window+='CanvasWindow\.DemoTakeNoteMoveAndContextMenu|CompanionWindow\.TheCompanionsEditorShowsInItsHostedWindow)$'
# The download lock's test forks while its TLS server's thread runs: a child
# that allocates while that thread holds the sanitizer allocator's lock waits
# on it for ever (this runtime does not take the lock around fork). It runs in
# the plain build only.
forks_threaded='^DownloadTest\.ASecondProcessIsRefusedAtOnce$'
ctest --test-dir "$build" --output-on-failure --parallel "$jobs" -LE '^(sorvint-host|onnx-core)$' \
    -E "$own_window|$forks_threaded"
ASAN_OPTIONS=${ASAN_OPTIONS/detect_leaks=1/detect_leaks=0} \
    ctest --test-dir "$build" --output-on-failure --parallel "$jobs" -R "$own_window"
ASAN_OPTIONS=$ASAN_OPTIONS:fast_unwind_on_malloc=0 \
    ctest --test-dir "$build" --output-on-failure --parallel "$jobs" -L '^onnx-core$'
