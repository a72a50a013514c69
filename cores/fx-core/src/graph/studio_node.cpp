// The studio kinds: document kind to kind, layouts and their history bytes,
// the factory, and the parameter, frame and reset switches.
#include "fx/graph/studio_node.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>

#include "fx/contract_failure.hpp"
#include "fx/graph/graph_runtime.hpp"
#include "fx/graph/timing_division.hpp"

namespace fx {
namespace {

using K = GraphNodeKind;
using S = StudioKind;

// Document kind 12 + i serves studio kind kStudioKinds[i].
constexpr std::array<StudioKind, 23> kStudioKinds{
    S::StereoDelay, S::Room,          S::DeEsser,      S::TransientShaper, S::StereoMotion,   S::StereoMotion,
    S::Flanger,     S::Saturation,    S::StereoChorus, S::Limiter,         S::DynamicEq,      S::Multiband,
    S::Expander,    S::RotarySpeaker, S::StereoPhaser, S::AcousticRoom,    S::PatternDelay,   S::HarmonicDrive,
    S::Resonance,   S::Octave,        S::StereoDetune, S::HarmonicTremolo, S::EnvelopeFilter,
};

// The display name, also used in failure messages, and the exact number of parameter values a
// processor of the kind takes.
struct KindInfo {
    std::string_view name;
    std::size_t values;
};

// Rows are found by the numeric value of StudioKind, so they must follow its order. The counts
// must also equal the array sizes used in build and apply_studio_parameters.
constexpr std::array<KindInfo, kStudioKindCount> kKindInfo{{
    {"stereo delay", 15},    {"pattern delay", 38}, {"room", 13},       {"acoustic room", 18}, {"de-esser", 13},
    {"transient shaper", 8}, {"stereo motion", 7},  {"flanger", 8},     {"stereo chorus", 15}, {"saturation", 8},
    {"harmonic drive", 21},  {"resonance", 11},     {"octave", 15},     {"stereo detune", 17}, {"harmonic tremolo", 17},
    {"envelope filter", 18}, {"limiter", 8},        {"dynamic EQ", 13}, {"multiband", 32},     {"expander", 16},
    {"rotary speaker", 18},  {"stereo phaser", 16},
}};

// Does no range check, so callers compare the result with the table size before using it.
constexpr std::size_t index_of(StudioKind kind) { return static_cast<std::size_t>(kind); }

// The delay-line kinds' longest delays, in ms; 0 for the other kinds.
double maximum_delay_ms(StudioKind kind) noexcept {
    // These five kinds are the same ones that plan_studio_layout gives a delay line. A new
    // delay-line kind has to be added in both switches, or its history would be planned for 0 ms.
    switch (kind) {
        case S::StereoDelay:
            return kStudioStereoDelayMaximumMs;
        case S::PatternDelay:
            return kPatternDelayMaximumMs;
        case S::Flanger:
            return kFlangerMaximumMs;
        case S::StereoChorus:
            return kStereoChorusMaximumMs;
        case S::StereoDetune:
            return kStereoDetuneMaximumMs;
        default:
            return 0.0;
    }
}

// The chorus runs at 48000 Hz for a rate that is not finite, else within
// 8000..384000 Hz.
double chorus_rate(float rate) noexcept {
    return std::isfinite(rate) ? std::clamp<double>(rate, 8000.0, 384000.0) : 48000.0;
}

// Reads N values without looking at the span's length. create_studio_processor has already
// compared the count with the kind's table row, which keeps this copy within the span.
template <std::size_t N>
std::array<double, N> to_array(std::span<const double> values) {
    std::array<double, N> out{};
    std::copy_n(values.begin(), N, out.begin());
    return out;
}

// Maps the flat parameter order to named fields. The two orders differ: the cycle length, for
// instance, is the last value but the second field set here. Construction and later updates both
// use this mapping, so they cannot drift apart.
DimensionChorusSettings chorus_settings(std::span<const double, 15> v) noexcept {
    DimensionChorusSettings s;
    s.modulation_rate_hz = v[1];
    s.cycle_beats = v[14];
    s.base_delay_ms = v[3];
    s.excursion_ms = v[2];
    s.tap_spread_ms = v[4];
    s.phase_spread = v[5];
    s.right_phase_degrees = v[6];
    s.triangle_blend = v[7];
    s.drift = v[8];
    s.low_cut_hz = v[9];
    s.high_cut_hz = v[10];
    s.width = v[11];
    s.wet_gain_db = v[12];
    s.mix = v[13];
    // A double outside the target range has no defined conversion to an 8-bit integer, so the
    // value is bounded first and NaN becomes 0. The cast drops the fraction: 2.9 gives 2 voices.
    const double voices = std::isnan(v[0]) ? 0.0 : std::clamp(v[0], 0.0, 255.0);
    s.voices = static_cast<std::uint8_t>(voices);
    return s;
}

// The settings are filled by position, and value 5 goes into the last field after values 6 and 7.
// As each entry is a float, a wrong order would still compile.
TruePeakLimiterSettings limiter_settings(std::span<const double, 8> v) noexcept {
    const auto f = [](double x) { return static_cast<float>(x); };
    return {f(v[0]), f(v[1]), f(v[2]), f(v[3]), f(v[4]), f(v[6]), f(v[7]), f(v[5])};
}

// The division index (a whole number 0..7 by the parameter's range) as its
// length in beats; anything else counts as free time.
double division_beats(double index) noexcept {
    // Written as a negated range test so that NaN is also turned away before the conversion to an
    // index.
    if (!(index >= 0.0 && index <= 7.0)) return 0.0;
    // Rounds to the nearest entry, so an index of 2.6 picks entry 3.
    return kTimingDivisions[static_cast<std::size_t>(std::lround(index))].beats;
}

// Returns a reference into the layout, which must outlive its use. A layout whose payload does not
// fit its kind ends in an exception here, before a processor is made from it.
template <class Payload>
const Payload& payload_of(const StudioLayout& layout) {
    const auto* p = std::get_if<Payload>(&layout.payload);
    if (p == nullptr) throw ContractFailure("the node's kind must match its planned layout");
    return *p;
}

// Chooses the variant alternative by number. The same number must be used for that kind with as<I>
// in the apply, process and reset switches.
template <std::size_t I, class... Args>
std::unique_ptr<StudioProcessor> boxed(Args&&... args) {
    return std::make_unique<StudioProcessor>(std::in_place_index<I>, std::forward<Args>(args)...);
}

// Builds the processor for the layout's kind and starts it from the given values. Kinds with
// rate-dependent storage take their planned payload, so they get the same sizes that the history
// budget was charged for; the others take just the sample rate.
std::unique_ptr<StudioProcessor> build(const StudioLayout& layout, std::span<const double> v) {
    const float rate = layout.sample_rate;
    switch (layout.studio_kind) {
        case S::StereoDelay:
            return boxed<0>(new_studio_stereo_delay(payload_of<DelayLineLayout>(layout), to_array<15>(v)));
        case S::PatternDelay:
            return boxed<1>(new_pattern_delay(payload_of<DelayLineLayout>(layout), to_array<38>(v)));
        case S::Room:
            return boxed<2>(room_new(payload_of<RoomLayout>(layout), to_array<13>(v)));
        case S::AcousticRoom:
            return boxed<3>(acoustic_room_new(payload_of<RoomLayout>(layout), to_array<18>(v)));
        case S::DeEsser:
            return boxed<4>(new_de_esser(rate, to_array<13>(v)));
        case S::TransientShaper:
            return boxed<5>(new_transient_shaper(rate, to_array<8>(v)));
        case S::StereoMotion: {
            // Two document kinds share this studio kind, and the form set by plan_studio_layout
            // tells them apart.
            const auto form = layout.form == 1 ? StereoMotionForm::AutoPan : StereoMotionForm::Tremolo;
            return boxed<6>(new_stereo_motion(rate, form, to_array<7>(v)));
        }
        case S::Flanger:
            return boxed<7>(flanger_new(payload_of<DelayLineLayout>(layout), to_array<8>(v)));
        case S::StereoChorus: {
            const DelayLineLayout& history = payload_of<DelayLineLayout>(layout);
            // The rate comes from the history payload, not from layout.sample_rate. The planner
            // may have replaced an unusable rate for the chorus, and layout.sample_rate still
            // holds the raw one.
            StereoChorusNode node{new_dimension_chorus(static_cast<float>(history.sample_rate)).core};
            const auto values = to_array<15>(v);
            // The core is created from a rate alone, so the node's own values have to be applied
            // before it is boxed.
            update_chorus_core_settings(node.core, chorus_settings(values));
            return boxed<8>(std::move(node));
        }
        case S::Saturation:
            return boxed<9>(new_saturation(rate, to_array<8>(v)));
        case S::HarmonicDrive:
            return boxed<10>(new_harmonic_drive(rate, to_array<21>(v)));
        case S::Resonance:
            return boxed<11>(new_resonance_suppressor(payload_of<ResonanceLayout>(layout), to_array<11>(v)));
        case S::Octave:
            return boxed<12>(new_octave_generator(rate, to_array<15>(v)));
        case S::StereoDetune:
            return boxed<13>(stereo_detune_new(payload_of<DelayLineLayout>(layout), to_array<17>(v)));
        case S::HarmonicTremolo:
            return boxed<14>(new_harmonic_tremolo(rate, to_array<17>(v)));
        case S::EnvelopeFilter:
            return boxed<15>(new_envelope_filter(rate, to_array<18>(v)));
        case S::Limiter: {
            const auto values = to_array<8>(v);
            return boxed<16>(new_true_peak_limiter(rate, limiter_settings(values)));
        }
        case S::DynamicEq:
            return boxed<17>(new_dynamic_equalizer(rate, to_array<13>(v)));
        case S::Multiband:
            return boxed<18>(new_multiband_compressor(rate, to_array<32>(v)));
        case S::Expander:
            // For this kind the form carries the document variant, the same value that sizes its
            // look-ahead in studio_history_size.
            return boxed<19>(new_expander(rate, layout.form, to_array<16>(v)));
        case S::RotarySpeaker:
            return boxed<20>(rotary_speaker_new(payload_of<RotaryLayout>(layout), to_array<18>(v)));
        case S::StereoPhaser:
            return boxed<21>(stereo_phaser_new(rate, to_array<16>(v)));
    }
    // Reached only by an enum value that matches no case. The switch has no default, which lets a
    // compiler warn when a new kind is not handled.
    throw ContractFailure("the node's kind must match its planned layout");
}

template <std::size_t I>
auto& as(StudioProcessor& p) noexcept {
    return *std::get_if<I>(&p);
}

// One glide step of the first N parameters as an array.
template <std::size_t N>
std::array<double, N> glide(std::span<SmoothedParameter> parameters) noexcept {
    return advance_smoothed_parameters<N>(parameters);
}

}  // namespace

// A value outside the table gives an empty name, and studio_value_count gives 0 for it, so neither
// reads past the end.
std::string_view studio_kind_name(StudioKind kind) noexcept {
    const std::size_t i = index_of(kind);
    return i < kKindInfo.size() ? kKindInfo[i].name : std::string_view{};
}

std::size_t studio_value_count(StudioKind kind) noexcept {
    const std::size_t i = index_of(kind);
    return i < kKindInfo.size() ? kKindInfo[i].values : 0;
}

std::expected<StudioLayout, StorageLayoutError> plan_studio_layout(GraphNodeKind kind, std::uint8_t variant,
                                                                   float sample_rate) noexcept {
    // The subtraction is unsigned, so a kind before StereoDelay wraps to a huge number. The single
    // comparison below then rejects kinds on both sides of the range.
    const auto index = static_cast<std::size_t>(kind) - static_cast<std::size_t>(K::StereoDelay);
    if (index >= kStudioKinds.size()) return std::unexpected(StorageLayoutError::InvalidShape);
    // The payload starts empty and stays so for kinds that fall to the default case below.
    StudioLayout layout{kStudioKinds[index], 0, sample_rate, {}};
    // kStudioKinds maps both motion kinds to the same studio kind, so without this mark the
    // auto-pan would be built as a tremolo.
    if (kind == K::StereoMotionAutoPan) layout.form = 1;
    if (kind == K::Expander) layout.form = variant;
    switch (layout.studio_kind) {
        case S::StereoDelay:
        case S::PatternDelay:
        case S::Flanger:
        case S::StereoChorus:
        case S::StereoDetune: {
            // Only the chorus replaces or bounds the rate here. The other delay-line kinds pass it
            // on as given and rely on delay_line_layout to report an error.
            const double rate = layout.studio_kind == S::StereoChorus ? chorus_rate(sample_rate) : sample_rate;
            const auto history = delay_line_layout(maximum_delay_ms(layout.studio_kind), rate);
            if (!history) return std::unexpected(history.error());
            layout.payload = *history;
            break;
        }
        case S::Room:
        case S::AcousticRoom: {
            // Both room kinds use one layout type, and payload_of reads it for either of them in
            // build.
            const auto room = room_layout(sample_rate);
            if (!room) return std::unexpected(room.error());
            layout.payload = *room;
            break;
        }
        case S::RotarySpeaker: {
            const auto rotary = rotary_layout(sample_rate);
            if (!rotary) return std::unexpected(rotary.error());
            layout.payload = *rotary;
            break;
        }
        case S::Resonance:
            // Unlike the other planners in this switch, this one returns its layout directly and
            // has no error to pass on.
            layout.payload = resonance_layout(sample_rate);
            break;
        default:
            break;
    }
    return layout;
}

// Reports the history size without allocating it, so a graph can be refused on its budget before
// processors exist. Payload types are tried first, and the kind decides only when none of them is
// present.
std::expected<StorageSize, StorageLayoutError> studio_history_size(const StudioLayout& layout) noexcept {
    if (const auto* history = std::get_if<DelayLineLayout>(&layout.payload)) {
        const auto one = history_storage(history->frames);
        if (!one) return std::unexpected(one.error());
        // A delay-line kind is charged for two equal histories. The sum goes through add_storage,
        // whose error, if it has one, becomes the result.
        return add_storage(*one, *one);
    }
    // The room's planned size is used as it stands, whereas the rotary size below is doubled.
    if (const auto* room = std::get_if<RoomLayout>(&layout.payload)) return room->storage;
    if (const auto* rotary = std::get_if<RotaryLayout>(&layout.payload)) {
        return add_storage(rotary->storage, rotary->storage);
    }
    if (const auto* resonance = std::get_if<ResonanceLayout>(&layout.payload)) {
        return resonance_storage_size(*resonance);
    }
    // The limiter and the expander hold history although their layouts have no payload, so they
    // need cases here to be counted in the budget.
    switch (layout.studio_kind) {
        case S::Limiter:
            return StorageSize{kLimiterHistoryBytes, 1};
        case S::Expander: {
            const std::uint64_t frames = expander_lookahead_frames(layout.form);
            // With a look-ahead of 0 frames both fields are 0, the same as for kinds without
            // history.
            return StorageSize{frames * kExpanderBytesPerLookaheadFrame, frames > 0 ? 1u : 0u};
        }
        default:
            return StorageSize{};
    }
}

// The checks come in a fixed order: the kind is tested before it indexes the table, and the value
// count before build copies fixed-size arrays from the span.
StudioNode create_studio_processor(const StudioLayout& layout, std::span<const double> values) {
    const std::size_t kind = index_of(layout.studio_kind);
    if (kind >= kKindInfo.size()) throw ContractFailure("the node's kind must match its planned layout");
    // The count must match exactly. A stereo delay given 14 values throws "stereo delay descriptor
    // shape".
    if (values.size() != kKindInfo[kind].values) {
        throw ContractFailure(std::string(kKindInfo[kind].name) + " descriptor shape");
    }
    // Stores the kind next to the state built for it. The later switches rely on this pair to pick
    // the right alternative.
    return StudioNode{layout.studio_kind, build(layout, values)};
}

// Each call advances the parameters by one step and hands the new values to the processor. The
// glide times hold only if the calls come at the rate that was given to smoothing_coefficient.
void apply_studio_parameters(StudioNode& node, std::span<SmoothedParameter> p) noexcept {
    // Without a state the function returns before the glide, so the parameters do not advance
    // either.
    if (!node.state) return;
    StudioProcessor& s = *node.state;
    switch (node.kind) {
        case S::StereoDelay:
            apply_studio_stereo_delay_parameters(as<0>(s), glide<15>(p));
            break;
        case S::PatternDelay:
            apply_pattern_delay_parameters(as<1>(s), glide<38>(p));
            break;
        case S::Room:
            room_apply_parameters(as<2>(s), glide<13>(p));
            break;
        case S::AcousticRoom:
            acoustic_room_apply_parameters(as<3>(s), glide<18>(p));
            break;
        case S::DeEsser:
            apply_de_esser_parameters(as<4>(s), glide<13>(p));
            break;
        case S::TransientShaper:
            apply_transient_shaper_parameters(as<5>(s), glide<8>(p));
            break;
        case S::StereoMotion:
            apply_stereo_motion_parameters(as<6>(s), glide<7>(p));
            break;
        case S::Flanger:
            flanger_apply_params(as<7>(s), glide<8>(p));
            break;
        case S::StereoChorus:
            // Uses the same conversion as build, and updates only the settings of the running
            // core.
            update_chorus_core_settings(as<8>(s).core, chorus_settings(glide<15>(p)));
            break;
        case S::Saturation:
            configure_saturation(as<9>(s), glide<8>(p));
            break;
        case S::HarmonicDrive:
            configure_harmonic_drive(as<10>(s), glide<21>(p));
            break;
        case S::Resonance:
            configure_resonance_suppressor(as<11>(s), glide<11>(p));
            break;
        case S::Octave:
            configure_octave_generator(as<12>(s), glide<15>(p));
            break;
        case S::StereoDetune:
            stereo_detune_apply_params(as<13>(s), glide<17>(p));
            break;
        case S::HarmonicTremolo: {
            auto values = glide<17>(p);
            // Value 4 glides as a division index but is handed on in beats, so the conversion
            // comes after the glide step and before the update.
            values[4] = division_beats(values[4]);
            apply_harmonic_tremolo_parameters(as<14>(s), values);
            break;
        }
        case S::EnvelopeFilter:
            apply_envelope_filter_parameters(as<15>(s), glide<18>(p));
            break;
        case S::Limiter:
            // The glided doubles are narrowed to float and put in settings order by the same
            // helper that build uses.
            configure_true_peak_limiter(as<16>(s), limiter_settings(glide<8>(p)));
            break;
        case S::DynamicEq:
            apply_dynamic_eq_node_parameters(as<17>(s), glide<13>(p));
            break;
        case S::Multiband:
            configure_multiband_compressor(as<18>(s), glide<32>(p));
            break;
        case S::Expander:
            apply_expander_node_parameters(as<19>(s), glide<16>(p));
            break;
        case S::RotarySpeaker:
            rotary_speaker_apply_params(as<20>(s), glide<18>(p));
            break;
        case S::StereoPhaser:
            stereo_phaser_apply_params(as<21>(s), glide<16>(p));
            break;
    }
}

// Runs one frame as a block of length 1, so single frames and blocks share one code path and a
// kind needs only one processing case.
std::pair<float, float> process_studio_frame(StudioNode& node, float left, float right, double tempo) noexcept {
    const std::array<float, 2> in{left, right};
    std::array<float, 2> out;
    process_studio_frames(node, std::span(&in, 1), std::span(&out, 1), tempo);
    return {out[0], out[1]};
}

// Processes as many frames as the shorter span holds and leaves the rest of the output untouched.
// The tempo reaches the stereo and pattern delays, stereo motion, stereo chorus, harmonic tremolo
// and stereo phaser; the other kinds ignore it.
void process_studio_frames(StudioNode& node, std::span<const std::array<float, 2>> in,
                           std::span<std::array<float, 2>> out, double tempo) noexcept {
    const std::size_t n = std::min(in.size(), out.size());
    // A node without a state passes the audio through unchanged.
    if (!node.state) {
        std::copy_n(in.begin(), n, out.begin());
        return;
    }
    StudioProcessor& s = *node.state;
    // Each kind's frame over the frames, the kind chosen once.
    const auto run = [&](auto&& frame) {
        // Frames run in order because the processors carry state from one to the next. Both inputs
        // are read before out[i] is written, so kinds that use this helper can work with in and
        // out on the same buffer.
        for (std::size_t i = 0; i < n; ++i) {
            const float left = in[i][0];
            const float right = in[i][1];
            out[i] = frame(left, right);
        }
    };
    switch (node.kind) {
        case S::StereoDelay:
            run([&](float left, float right) -> std::array<float, 2> {
                return process_studio_stereo_delay_frame(as<0>(s), left, right, tempo);
            });
            break;
        case S::PatternDelay:
            // Kinds with their own block function get both spans cut to n, so the two lengths
            // agree.
            process_pattern_delay_frames(as<1>(s), in.first(n), out.first(n), tempo);
            break;
        case S::Room:
            room_process_frames(as<2>(s), in.first(n), out.first(n));
            break;
        case S::AcousticRoom:
            // Shares the block function with the plain room but reads alternative 3. Using as<2>
            // here would dereference a null pointer.
            room_process_frames(as<3>(s), in.first(n), out.first(n));
            break;
        case S::DeEsser:
            run([&](float left, float right) -> std::array<float, 2> { return de_esser_frame(as<4>(s), left, right); });
            break;
        case S::TransientShaper:
            run([&](float left, float right) -> std::array<float, 2> {
                return process_transient_shaper_frame(as<5>(s), left, right);
            });
            break;
        case S::StereoMotion:
            run([&](float left, float right) -> std::array<float, 2> {
                return process_stereo_motion_frame(as<6>(s), left, right, tempo);
            });
            break;
        case S::Flanger:
            run([&](float left, float right) -> std::array<float, 2> {
                return flanger_process(as<7>(s), left, right);
            });
            break;
        case S::StereoChorus: {
            DimensionChorusCore& core = as<8>(s).core;
            // The tempo is set once, ahead of the frames, so it is constant over the block.
            set_chorus_core_tempo(core, tempo);
            process_chorus_core_frames(core, in.first(n), out.first(n), true);
            break;
        }
        case S::Saturation:
            process_saturation_frames(as<9>(s), in.first(n), out.first(n));
            break;
        case S::HarmonicDrive:
            process_harmonic_drive_frames(as<10>(s), in.first(n), out.first(n));
            break;
        case S::Resonance:
            run([&](float left, float right) -> std::array<float, 2> {
                return process_resonance_frame(as<11>(s), left, right);
            });
            break;
        case S::Octave:
            run([&](float left, float right) -> std::array<float, 2> {
                return process_octave_frame(as<12>(s), left, right);
            });
            break;
        case S::StereoDetune:
            run([&](float left, float right) -> std::array<float, 2> {
                return stereo_detune_process(as<13>(s), left, right);
            });
            break;
        case S::HarmonicTremolo:
            run([&](float left, float right) -> std::array<float, 2> {
                return harmonic_tremolo_frame(as<14>(s), left, right, tempo);
            });
            break;
        case S::EnvelopeFilter:
            run([&](float left, float right) -> std::array<float, 2> {
                return envelope_filter_frame(as<15>(s), left, right);
            });
            break;
        case S::Limiter:
            run([&](float left, float right) -> std::array<float, 2> {
                // The limiter returns a struct with named channels, which is repacked into the
                // array that the output span holds.
                const OutputFrame limited = true_peak_limiter_sample(as<16>(s), left, right);
                return {limited.left, limited.right};
            });
            break;
        case S::DynamicEq:
            run([&](float left, float right) -> std::array<float, 2> {
                return dynamic_eq_frame(as<17>(s), left, right);
            });
            break;
        case S::Multiband:
            process_multiband_frames(as<18>(s), in.first(n), out.first(n));
            break;
        case S::Expander:
            run([&](float left, float right) -> std::array<float, 2> {
                return expander_frame(as<19>(s), left, right);
            });
            break;
        case S::RotarySpeaker:
            run([&](float left, float right) -> std::array<float, 2> {
                return rotary_speaker_process(as<20>(s), left, right);
            });
            break;
        case S::StereoPhaser:
            run([&](float left, float right) -> std::array<float, 2> {
                return stereo_phaser_process(as<21>(s), left, right, tempo);
            });
            break;
    }
}

// Calls the reset of the processor that belongs to the kind. The smoothed parameters live outside
// the node and are not touched here, so a glide in progress is not ended by this call. A node
// without a state is left as it is.
void reset_studio_node(StudioNode& node) noexcept {
    if (!node.state) return;
    StudioProcessor& s = *node.state;
    switch (node.kind) {
        case S::StereoDelay:
            reset_studio_stereo_delay(as<0>(s));
            break;
        case S::PatternDelay:
            reset_pattern_delay(as<1>(s));
            break;
        case S::Room:
            room_reset(as<2>(s));
            break;
        case S::AcousticRoom:
            // Both room kinds go through room_reset, each with its own alternative.
            room_reset(as<3>(s));
            break;
        case S::DeEsser:
            reset_de_esser(as<4>(s));
            break;
        case S::TransientShaper:
            reset_transient_shaper(as<5>(s));
            break;
        case S::StereoMotion:
            reset_stereo_motion(as<6>(s));
            break;
        case S::Flanger:
            flanger_reset(as<7>(s));
            break;
        case S::StereoChorus:
            // The chorus state is wrapped in a node type, so the reset goes to its core, as the
            // update and the processing do.
            reset_chorus_core(as<8>(s).core);
            break;
        case S::Saturation:
            reset_saturation(as<9>(s));
            break;
        case S::HarmonicDrive:
            reset_harmonic_drive(as<10>(s));
            break;
        case S::Resonance:
            reset_resonance_suppressor(as<11>(s));
            break;
        case S::Octave:
            reset_octave_generator(as<12>(s));
            break;
        case S::StereoDetune:
            stereo_detune_reset(as<13>(s));
            break;
        case S::HarmonicTremolo:
            reset_harmonic_tremolo(as<14>(s));
            break;
        case S::EnvelopeFilter:
            reset_envelope_filter(as<15>(s));
            break;
        case S::Limiter:
            reset_true_peak_limiter(as<16>(s));
            break;
        case S::DynamicEq:
            reset_dynamic_equalizer(as<17>(s));
            break;
        case S::Multiband:
            reset_multiband_compressor(as<18>(s));
            break;
        case S::Expander:
            reset_expander(as<19>(s));
            break;
        case S::RotarySpeaker:
            rotary_speaker_reset(as<20>(s));
            break;
        case S::StereoPhaser:
            stereo_phaser_reset(as<21>(s));
            break;
    }
}

}  // namespace fx
