/*
 * Builds the process context handed to a plug-in for one chunk, from either a fixed transport or a
 * host callback. Fixed transports are advanced by the chunk offset and have bad values pulled into
 * range, while a callback's answer is used as given or rejected with an error.
 */
#include "vst3host/runtime/process_clock.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vst3host {

namespace {

// Fields that both kinds of clock fill in; base_context sets these flags, and its callers must
// supply the musical position.
constexpr std::uint32_t kAlwaysValid =
    VST3_CONTEXT_PROJECT_TIME_MUSIC_VALID | VST3_CONTEXT_TEMPO_VALID | VST3_CONTEXT_TIME_SIG_VALID;
constexpr std::uint32_t kCycle = VST3_CONTEXT_CYCLE_VALID | (1u << 2);  // valid and active

Vst3ProcessContext base_context(double rate, double tempo, std::int32_t numerator, std::int32_t denominator,
                                bool playing) {
    Vst3ProcessContext context{};
    context.state = kAlwaysValid | (playing ? VST3_CONTEXT_PLAYING : 0u);
    context.sample_rate = rate;
    context.tempo = tempo;
    context.time_sig_numerator = numerator;
    context.time_sig_denominator = denominator;
    return context;
}

Vst3ProcessContext transport_context(const FixedTransport& transport, double prepared_rate, std::uint64_t offset) {
    // NaN is handled apart because std::clamp would let it through.
    const double tempo = std::isnan(transport.tempo) ? 20.0 : std::clamp(transport.tempo, 20.0, 400.0);
    Vst3ProcessContext context =
        base_context(prepared_rate, tempo, std::max(transport.time_sig_numerator, 1),
                     std::max(transport.time_sig_denominator, 1), transport.playing);
    // Saturating at the largest position; offsets are never negative.
    const auto step = static_cast<std::int64_t>(std::min<std::uint64_t>(offset, std::numeric_limits<std::int64_t>::max()));
    // The step is not negative, so overflow can only go upward, and the wrapped result is replaced
    // by the maximum.
    if (__builtin_add_overflow(transport.position_samples, step, &context.project_time_samples)) {
        context.project_time_samples = std::numeric_limits<std::int64_t>::max();
    }
    const double rate = prepared_rate > 0.0 ? prepared_rate : transport.rate_fallback;
    context.project_time_music = transport.position_quarter_notes;
    // Without a usable rate the musical position stays at its start rather than becoming infinite
    // or NaN. At tempo 120 and 48000 Hz, an offset of 24000 adds 120 / 60 * 24000 / 48000 = 1
    // quarter note.
    if (std::isfinite(rate) && rate > 0.0) {
        context.project_time_music += tempo / 60.0 * static_cast<double>(offset) / rate;
    }
    return context;
}

// Optional parts are checked only when present: a bar may not start after the current position,
// and a cycle must have a start below its end.
bool valid_position(const ClockPosition& p) {
    if (!(std::isfinite(p.tempo) && p.tempo > 0.0) || !std::isfinite(p.position_quarter_notes)) return false;
    if (p.time_sig_numerator < 1 || p.time_sig_denominator < 1) return false;
    if (p.bar_position && !(std::isfinite(*p.bar_position) && *p.bar_position <= p.position_quarter_notes)) return false;
    if (p.cycle && !(std::isfinite(p.cycle->start) && std::isfinite(p.cycle->end) && p.cycle->start < p.cycle->end)) {
        return false;
    }
    return true;
}

}  // namespace

std::expected<Vst3ProcessContext, Vst3HostError> chunk_process_context(const ProcessClock& clock, double prepared_rate,
                                                                       std::uint64_t offset, std::uint64_t frames) {
    const ClockCallback* callback = clock.clock_callback();
    if (callback == nullptr) {
        const FixedTransport* transport = clock.transport();
        return transport_context(transport != nullptr ? *transport : FixedTransport{}, prepared_rate, offset);
    }
    const ClockPosition p = (*callback)(offset, frames);
    const auto at = static_cast<std::int64_t>(offset);
    if (!valid_position(p)) return std::unexpected(Vst3HostError::invalid_clock_position(at));
    // The callback may cover fewer frames than asked for, but not more.
    if (p.frames > frames) return std::unexpected(Vst3HostError::clock_frames_exceed(p.frames, at, frames));
    Vst3ProcessContext context =
        base_context(prepared_rate, p.tempo, p.time_sig_numerator, p.time_sig_denominator, p.playing);
    context.project_time_samples = p.position_samples;
    context.project_time_music = p.position_quarter_notes;
    // Each optional value is written together with its flag, so the plug-in is not told to read a
    // field left at zero.
    if (p.bar_position) {
        context.state |= VST3_CONTEXT_BAR_POSITION_VALID;
        context.bar_position_music = *p.bar_position;
    }
    if (p.cycle) {
        context.state |= kCycle;
        context.cycle_start_music = p.cycle->start;
        context.cycle_end_music = p.cycle->end;
    }
    if (p.continuous_time) {
        context.state |= VST3_CONTEXT_CONT_TIME_VALID;
        context.continous_time_samples = *p.continuous_time;
    }
    return context;
}

}  // namespace vst3host
