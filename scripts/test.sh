#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the whole suite, the
# concurrency tests again under ThreadSanitizer, then a short fuzzing run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
ctest --test-dir "$root/build" --output-on-failure --parallel "$jobs"
# The playback soak checks behaviour at real time: it fails on a dropped
# command, a leaked buffer or a buffer freed on the audio thread, and prints
# its late callbacks and worst callback time.
"$root/build/bench/playback-soak/playback-soak" --seconds 20

# ThreadSanitizer build of the test binaries that exercise shared state.
tsan_targets=(sync-core-tests fft-core-tests resample-core-tests fx-core-tests onnx-core-tests playback-core-tests
              melvane-engine-thread-tests codec-core-tests audio-device-core-tests sorvint-tests capture-core-tests)
tsan_targets+=(melvane-app-thread-tests)
# Only the suites with shared state: of the engine its caches, digest memo,
# render pool, ordered blocks, the session snapshots read on other threads,
# output workers, audition and playback controller (built as a binary of their
# own, melvane-engine-thread-tests); of the codec core those
# whose FLAC MD5 runs on a helper thread; of the device layer all but the
# PortAudio smoke, whose uninstrumented ALSA probing frees gigabyte buffers
# that ThreadSanitizer takes minutes to clear.
declare -A tsan_only=([codec-core-tests]='^(Md5Runs|FlacWriterTest|DecodeAudioBytes|AssetDecoder|BadFiles)\.'
                      [audio-device-core-tests]='^(OutputDevice|OutputCallback|SampleFormats|RealtimeCallback|NullOutputHost)\.'
                      [sorvint-tests]='^(Exchange|Link|TailWatch|Process|Lifecycle|ComponentState|SorvintHostHarness)\.')
# The kit's UI memory shared by an editor's and a host's thread.
tsan_targets+=(kavri-kit-tests)
tsan_only[kavri-kit-tests]='^KitMemoryThreads\.'
# The VST3 host: module loading racing the last release, and the module cache.
tsan_targets+=(vst3-host-core-tests)
tsan_only[vst3-host-core-tests]='^(SharedModule|ModuleCache|PoisonableMutex|HostComponentHandlerThreads|ProcessBlockThreads)\.'
# The embedded editor: the plug-in's editor thread on the frame surface against the UI thread.
tsan_only[vst3-host-core-tests]+='|^EmbeddedEditorThreads\.'
# The track inserts: a render-like thread against the UI thread's registry edits, and the discovery worker.
tsan_targets+=(melvane-engine-plugin-tests)
tsan_only[melvane-engine-plugin-tests]='^(InsertRegistryThreads|InsertRegistry|CompanionDiscovery)\.'
# The updater: the download worker publishing progress while the UI reads it.
tsan_targets+=(update-kit-tests)
tsan_only[update-kit-tests]='^(DownloadProgressTest|UpdateDialogThreads)\.'
# The raster renderer's frame passes, whose layers and bands are built on its pool.
tsan_targets+=(raster-kit-tests)
tsan_only[raster-kit-tests]='^(FramePass|GalleryFrameIdentity)\.'
cmake -S "$root" -B "$root/build-tsan" -G Ninja -DMELVANE_SANITIZER=thread >/dev/null
cmake --build "$root/build-tsan" --parallel "$jobs" --target "${tsan_targets[@]}"
# The neural detector's tests run inside ONNX Runtime's own uninstrumented
# thread pool, whose synchronisation ThreadSanitizer cannot see.
for target in "${tsan_targets[@]}"; do
    ctest --test-dir "$root/build-tsan" --output-on-failure --parallel "$jobs" -L "${target%-tests}" -E '^SwiftF0' \
        ${tsan_only[$target]:+-R "${tsan_only[$target]}"}
done

# AddressSanitizer and UndefinedBehaviorSanitizer build of the test binaries
# whose kernels index caller-owned pixels by hand: the raster kit's.
asan_targets=(raster-kit-tests)
cmake -S "$root" -B "$root/build-asan" -G Ninja -DMELVANE_SANITIZER=address,undefined >/dev/null
cmake --build "$root/build-asan" --parallel "$jobs" --target "${asan_targets[@]}"
for target in "${asan_targets[@]}"; do
    UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
        ctest --test-dir "$root/build-asan" --output-on-failure --parallel "$jobs" -L "${target%-tests}"
done

# Every parser of outside input, fuzzed briefly from its seed corpus.
MELVANE_FUZZ_SECONDS=${MELVANE_FUZZ_SECONDS:-10} "$root/scripts/fuzz.sh"
