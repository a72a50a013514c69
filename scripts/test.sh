#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the whole suite, the
# concurrency tests again under ThreadSanitizer, a short fuzzing run and the
# raster kit's tests under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# MELVANE_JOBS sets the builds' and the tests' parallelism (default: every core).
jobs=${MELVANE_JOBS:-$(nproc)}
"$root/scripts/install-deps.sh"
MELVANE_JOBS=$jobs "$root/scripts/build.sh"
ctest --test-dir "$root/build" --output-on-failure --parallel "$jobs"
# The playback soak checks behaviour at real time: it fails on a dropped
# command, a leaked buffer or a buffer freed on the audio thread, and prints
# its late callbacks and worst callback time.
"$root/build/bench/playback-soak/playback-soak" --seconds 20

# ThreadSanitizer build: the whole test binaries of the cores all of whose
# suites share state between threads, and for the other targets a binary of
# only the suites that do (melvane_thread_tests in their CMakeLists, label
# <target>-thread). Of the device layer that is all but the PortAudio smoke;
# of the plug-in also its VST3 host harness (label sorvint-thread).
tsan_targets=(sync-core-tests fft-core-tests resample-core-tests fx-core-tests onnx-core-tests playback-core-tests
              capture-core-tests)
tsan_targets+=(codec-core-thread-tests audio-device-core-thread-tests sorvint-thread-tests kavri-kit-thread-tests
               vst3-host-core-thread-tests melvane-engine-thread-tests melvane-engine-plugin-thread-tests
               melvane-app-thread-tests update-kit-thread-tests raster-kit-thread-tests kit-gallery-frame-thread-tests)
cmake -S "$root" -B "$root/build-tsan" -G Ninja -DMELVANE_SANITIZER=thread >/dev/null
cmake --build "$root/build-tsan" --parallel "$jobs" --target "${tsan_targets[@]}"
tsan_labels=$(IFS='|'; echo "${tsan_targets[*]/%-tests/}")
ctest --test-dir "$root/build-tsan" --output-on-failure --parallel "$jobs" -L "^(${tsan_labels})$"

# The fuzzing tree, compiled with AddressSanitizer and UndefinedBehaviorSanitizer:
# every parser of outside input fuzzed briefly from its seed corpus, then the
# raster kit's tests, whose kernels index caller-owned pixels by hand, and
# the renderer's tests on gallery frames, built on the same libraries.
MELVANE_JOBS=$jobs MELVANE_FUZZ_SECONDS=${MELVANE_FUZZ_SECONDS:-10} "$root/scripts/fuzz.sh"
cmake --build "$root/build-fuzz" --parallel "$jobs" --target raster-kit-tests kit-gallery-frame-tests
ctest --test-dir "$root/build-fuzz" --output-on-failure --parallel "$jobs" -L '^(raster-kit|kit-gallery-frames)$'
