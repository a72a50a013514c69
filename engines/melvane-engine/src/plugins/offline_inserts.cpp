/*
 * Runs a track's audio through its insert, either with the live processor or, for export, with a
 * new processor built from a snapshot. Both paths refuse unusable buffers, split the input into
 * left and right, process it and interleave the result as stereo. The live path copies its handles
 * under the registry lock, lets that go, then takes the rate lock and the processor lock in that
 * order. An empty optional means the insert produced no output.
 */
#include "engine/plugins/offline_inserts.hpp"

#include <algorithm>
#include <cmath>

#include "vst3host/hosted_insert.hpp"
#include "vst3host/runtime/activation.hpp"

namespace engine {

namespace {

// The buffer's channel count, or 0 when it cannot pass an insert (no
// channels, less than one frame, no rate).
std::uint64_t usable_channels(const pcm::AudioBuffer& buffer) {
    const std::uint64_t channels = buffer.layout.channel_count();
    // A stereo buffer with a single sample holds less than one frame and gives 0.
    if (channels == 0 || buffer.samples.size() < channels || buffer.sample_rate == 0) return 0;
    return channels;
}

// The track's insert with its bypass flag and rate cell, cloned under the
// registry lock.
struct RenderHandles {
    vst3host::HostedInsert insert;
    std::shared_ptr<std::atomic<bool>> bypassed;
    std::shared_ptr<vst3host::PoisonableMutex<std::uint32_t>> activation_rate;
};

std::optional<RenderHandles> render_handles(FxRegistry& registry, TrackId track) {
    auto entries = registry.lock();
    if (entries.poisoned()) return std::nullopt;
    const auto found = entries->find(track);
    if (found == entries->end() || found->second.bypassed->load(std::memory_order_relaxed)) return std::nullopt;
    // The copies let the registry lock go before a long render. The flag and the rate cell are
    // shared pointers, so changes made to the live entry are still seen.
    return RenderHandles{found->second.insert, found->second.bypassed, found->second.activation_rate};
}

}  // namespace

std::pair<std::vector<float>, std::vector<float>> split_stereo_channels(const pcm::AudioBuffer& buffer) {
    const std::vector<float>& samples = buffer.samples;
    const std::uint64_t channels = buffer.layout.channel_count();
    if (buffer.layout.kind == pcm::ChannelLayout::Kind::Stereo && buffer.planar) {
        // Six samples give three frames: the first three are left, the last three right. With
        // seven, the last sample is dropped.
        const std::size_t frames = samples.size() / 2;
        return {std::vector<float>(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(frames)),
                std::vector<float>(samples.begin() + static_cast<std::ptrdiff_t>(frames),
                                   samples.begin() + static_cast<std::ptrdiff_t>(2 * frames))};
    }
    // Both sides get the same full copy.
    if (buffer.layout.kind == pcm::ChannelLayout::Kind::Mono || channels < 2) return {samples, samples};
    // With 4 channels and 10 samples there are 2 frames: left takes samples 0 and 4, right takes 1
    // and 5. Further channels and the incomplete frame are dropped.
    const std::size_t frames = samples.size() / channels;
    std::pair<std::vector<float>, std::vector<float>> sides;
    sides.first.reserve(frames);
    sides.second.reserve(frames);
    for (std::size_t f = 0; f < frames; ++f) {
        sides.first.push_back(samples[f * channels]);
        sides.second.push_back(samples[f * channels + 1]);
    }
    return sides;
}

pcm::AudioBuffer interleave_stereo(std::span<const float> left, std::span<const float> right,
                                   std::uint32_t sample_rate) {
    // The shorter side sets the length, so neither span is read past its end.
    const std::size_t frames = std::min(left.size(), right.size());
    // NaN and infinities become silence instead of spreading into the mix.
    const auto finite = [](float x) { return std::isfinite(x) ? x : 0.0f; };
    pcm::AudioBuffer out;
    out.layout = pcm::ChannelLayout::stereo();
    out.sample_rate = sample_rate;
    out.samples.reserve(frames * 2);
    for (std::size_t f = 0; f < frames; ++f) {
        out.samples.push_back(finite(left[f]));
        out.samples.push_back(finite(right[f]));
    }
    return out;
}

std::optional<pcm::AudioBuffer> run_offline_insert_chain(FxRegistry& registry, TrackId track,
                                                         const pcm::AudioBuffer& buffer) {
    if (usable_channels(buffer) == 0) return std::nullopt;
    std::optional<RenderHandles> handles = render_handles(registry, track);
    if (!handles) return std::nullopt;

    // Held until the return, so renders of one insert queue here and the rate in the cell cannot
    // change between the comparison and the processing.
    auto rate = handles->activation_rate->lock();
    // Bypass is read a second time because it may have been switched on while this call waited for
    // the lock.
    if (rate.poisoned() || handles->bypassed->load(std::memory_order_relaxed)) return std::nullopt;
    auto [left, right] = split_stereo_channels(buffer);
    const vst3host::HostedInsert& insert = handles->insert;
    // Written as a negated comparison so that a NaN mix also counts as dry. The dry path still
    // returns stereo, even for mono input.
    if (insert.bypassed->load(std::memory_order_relaxed) || !(insert.wet_mix > 0.0f)) {
        return interleave_stereo(left, right, buffer.sample_rate);
    }
    // One hold of the processor for activation, reset and processing, so that
    // no other render's tail reaches this one.
    auto processor = vst3host::lock_insert_processor(insert);
    if (!processor) return std::nullopt;
    // The cell starts at 48000: a first render at 44100 activates the processor and stores 44100,
    // and the next one at 44100 skips the activation.
    if (buffer.sample_rate != *rate) {
        if (!vst3host::activate_processor(**processor, buffer.sample_rate, kOfflineInsertBlockFrames)) return std::nullopt;
        *rate = buffer.sample_rate;
    }
    // The processed audio comes back in left and right.
    if (!vst3host::process_insert_aligned(**processor, insert.wet_mix, left, right)) return std::nullopt;
    return interleave_stereo(left, right, buffer.sample_rate);
}

std::expected<InsertSnapshotMap, std::string> capture_inserts_for_export(FxRegistry& registry,
                                                                         std::span<const TrackId> tracks) {
    // Filled under the registry lock but captured after it is released, so a slow plug-in does not
    // hold up other users of the registry.
    std::vector<std::pair<TrackId, ClonedInsert>> taken;
    {
        auto entries = registry.lock();
        if (entries.poisoned()) return std::unexpected(std::string("track FX registry unavailable"));
        for (const TrackId& track : tracks) {
            // Tracks without an insert, or with a bypassed one, are left out and get no snapshot.
            if (auto cloned = active_insert_of_track(*entries, track)) taken.emplace_back(track, std::move(*cloned));
        }
    }
    InsertSnapshotMap snapshots;
    for (auto& [track, cloned] : taken) {
        auto snapshot = vst3host::snapshot_insert(cloned.insert);
        if (!snapshot) {
            // One failed capture ends the whole request, so an export does not start with some of
            // its inserts missing.
            return std::unexpected("Could not capture " + cloned.class_record.name + " for audio export (" +
                                   snapshot.error().message() + ")");
        }
        // A track listed twice is captured twice and the later snapshot stays.
        snapshots.insert_or_assign(track, std::move(*snapshot));
    }
    return snapshots;
}

std::expected<std::optional<pcm::AudioBuffer>, std::string> export_through_insert(InsertSnapshotMap& snapshots,
                                                                                  TrackId track,
                                                                                  const pcm::AudioBuffer& buffer) {
    if (usable_channels(buffer) == 0) return std::nullopt;
    const auto found = snapshots.find(track);
    if (found == snapshots.end()) return std::nullopt;
    // Copied because the snapshot it comes from may be replaced before the name is needed for an
    // error text.
    const std::string plugin_name = found->second.recipe.class_record.name;
    // Built anew for each call at the buffer's own rate, so the live processor takes no part in
    // the export.
    auto replacement = vst3host::create_insert_replacement(found->second, buffer.sample_rate, kOfflineInsertBlockFrames);
    if (!replacement) {
        return std::unexpected("Could not prepare track vocal insert for export (" + replacement.error().message() +
                               ")");
    }
    // The new processor's state is put back into the map before any audio runs, for the next
    // export of this track. If that fails, the old snapshot stays in use.
    if (auto again = vst3host::snapshot_processor(*replacement)) found->second = std::move(*again);

    auto [left, right] = split_stereo_channels(buffer);
    // No automation, and a maximum tail of 0: the output keeps the input's length.
    const vst3host::BounceRequest request;
    auto bounced = vst3host::bounce_stereo(*replacement, std::move(left), std::move(right), request);
    if (!bounced) {
        return std::unexpected("Could not bounce audio through " + plugin_name + " (" + bounced.error().message() + ")");
    }
    return interleave_stereo(bounced->left, bounced->right, buffer.sample_rate);
}

}  // namespace engine
