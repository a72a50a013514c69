/*
 * Collects mono packets into one take whose rate is set by the first packet. Packets at that rate
 * go straight to take_, while others gather in run_ until the rate changes or finish() is called,
 * when flush_run() converts them and adds them to take_. Both vectors count toward the limit, the
 * run by its converted length.
 */
#include "take_buffer.hpp"

#include <algorithm>

#include "engine/render/pooled_conversion.hpp"
#include "resample/offline_resample.hpp"

namespace engine {

std::uint64_t TakeBuffer::run_frames_at_take_rate(std::uint64_t run_frames) const {
    if (run_frames == 0) return 0;
    // A length that cannot be computed counts as the full limit, so append() takes nothing more.
    return resample::converted_frame_count(run_rate_, run_frames, rate_).value_or(limit());
}

std::uint64_t TakeBuffer::frames() const { return take_.size() + run_frames_at_take_rate(run_.size()); }

std::expected<void, EngineFault> TakeBuffer::flush_run() {
    if (run_.empty()) return {};
    pcm::AudioBuffer run{pcm::ChannelLayout::mono(), std::move(run_), run_rate_, false};
    run_.clear();
    auto converted = resample::convert_sample_rate(run, rate_, render_pool_conversion(pool_));
    if (!converted) return std::unexpected(to_engine_fault(std::move(converted.error())));
    const std::size_t room = static_cast<std::size_t>(limit() - std::min<std::uint64_t>(limit(), take_.size()));
    const std::size_t n = std::min(room, converted->samples.size());
    take_.insert(take_.end(), converted->samples.begin(), converted->samples.begin() + n);
    return {};
}

std::expected<std::size_t, EngineFault> TakeBuffer::append(std::span<const float> mono, std::uint32_t rate) {
    if (rate_ == 0) rate_ = rate;
    // A packet at the take's rate flushes too, since its frames must land after those of the
    // pending run.
    if (rate != run_rate_ || rate == rate_) {
        if (auto flushed = flush_run(); !flushed) return std::unexpected(std::move(flushed.error()));
        run_rate_ = rate == rate_ ? 0 : rate;
    }
    const std::uint64_t taken = frames();
    if (taken >= limit()) return 0;
    const std::uint64_t room = limit() - taken;
    std::size_t n = 0;
    if (rate == rate_) {
        n = static_cast<std::size_t>(std::min<std::uint64_t>(room, mono.size()));
        take_.insert(take_.end(), mono.begin(), mono.begin() + n);
        return n;
    }
    // The most run frames whose converted length still fits.
    const std::uint64_t room_in_run = limit() - take_.size();
    // For a 48000 Hz take with 28800000 frames free, a 44100 Hz run may hold 26460000. The product
    // needs 128 bits, and the loop below corrects an estimate whose converted length rounds up.
    std::uint64_t most = static_cast<std::uint64_t>((static_cast<unsigned __int128>(room_in_run) * rate) / rate_);
    while (most > run_.size() && run_frames_at_take_rate(most) > room_in_run) --most;
    n = static_cast<std::size_t>(std::min<std::uint64_t>(most - std::min<std::uint64_t>(most, run_.size()), mono.size()));
    run_.insert(run_.end(), mono.begin(), mono.begin() + n);
    return n;
}

std::expected<pcm::AudioBuffer, EngineFault> TakeBuffer::finish() {
    if (auto flushed = flush_run(); !flushed) return std::unexpected(std::move(flushed.error()));
    run_rate_ = 0;
    return pcm::AudioBuffer{pcm::ChannelLayout::mono(), std::move(take_), rate_, false};
}

}  // namespace engine
