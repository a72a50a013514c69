/*
 * Turns the notes of the requested clips, and of their harmony voices where the request allows
 * them, into the bytes of a MIDI file at one constant tempo. The export checks the request, walks
 * the candidate tracks, and passes on each clip that survives the mute, solo and range tests.
 * Collecting a clip cuts or plans its notes, converts each piece to ticks and a key, and pushes
 * finished note lists as tracks. A shared context carries the tempo map, range, rates and growing
 * track list through these calls, and encoding runs once, after the last clip.
 */
#include "engine/export/project_midi.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <set>

#include "engine/clip/clip_context.hpp"
#include "engine/clip/clip_placement.hpp"
#include "engine/model/project_lookup.hpp"
#include "engine/render/clip_render_plan.hpp"
#include "engine/render/render_target.hpp"
#include "harmony/scale.hpp"
#include "pitch/analysis/pitch_track.hpp"
#include "pitch/correction/pitch_curve.hpp"
#include "pitch/harmony/harmony_voice.hpp"
#include "resample/offline_resample.hpp"

namespace engine {

namespace {

constexpr const char* kUnknownTarget = "unknown track, clip or voice for project MIDI";
constexpr const char* kSeparator = " \u00b7 ";

std::unexpected<EngineFault> refuse(const char* text) { return std::unexpected(EngineFault::invalid_input(text)); }

// Wraps the text of the tempo error as a MIDI parse error, so it reaches EngineFault by the same
// conversion as other MIDI errors.
std::unexpected<EngineFault> tempo_failure(midi::TempoMapError error) {
    return std::unexpected(to_engine_fault(midi::MidiReadError{midi::MidiReadError::Parse{midi::message(error)}}));
}

bool carries_voice(const Clip& clip, std::uint64_t voice) {
    return std::ranges::any_of(clip.voices, [&](const pitch::VoiceSpec& v) { return v.id == voice; });
}

// A request without a track makes every track a candidate.
bool track_is_candidate(const Track& track, const RenderRequest& request) {
    return !request.track || track.id == *request.track;
}

// This one test decides how clip extents are measured, whether a single voice may be requested,
// and whether voices are collected at all, so the three stay in step.
bool with_harmonies(const RenderRequest& request) { return request.corrected && !request.lead_only; }

// Whether the target curve reads differently from the analysis's points.
bool curve_differs(const pitch::PitchCurve& curve, const pitch::PitchCurve& points) {
    // Rate and frame count are compared first; curves on different grids count as different
    // whatever their points hold.
    return curve.rate != points.rate || curve.frames != points.frames ||
           !pitch::pitch_points_equal(curve.points, points.points);
}

// The planning failure as the engine reports it; planning that saw the token is final.
EngineFault voice_fault(pitch::HarmonyVoiceError error) {
    if (std::holds_alternative<pitch::HarmonyVoiceError::Cancelled>(error.value)) return EngineFault::cancelled();
    return to_engine_fault(std::move(error));
}

// Splits [start, end) at the cuts inside it; `cuts` ascend.
std::vector<std::pair<std::uint64_t, std::uint64_t>> note_pieces(std::uint64_t start, std::uint64_t end,
                                                                 const std::vector<std::uint64_t>& cuts) {
    // For [100, 200) and cuts 50, 120, 200 the result is [100, 120) and [120, 200), since cuts at
    // or beyond the ends are skipped. With no cut inside, the note comes back as one piece, even
    // if it is empty or reversed, so the caller has to check the order of the bounds.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> pieces;
    std::uint64_t from = start;
    for (const std::uint64_t cut : cuts) {
        if (cut <= start || cut >= end) continue;
        pieces.emplace_back(from, cut);
        from = cut;
    }
    pieces.emplace_back(from, end);
    return pieces;
}

}  // namespace

// Checks settings and targets without needing any analysis, and returns the tempo map so that the
// export need not build it again. The tempo is tested first, so a bad tempo is the fault reported
// even when the target is unknown too.
std::expected<midi::TempoMap, EngineFault> check_project_midi_request(const Project& project,
                                                                      const RenderRequest& request,
                                                                      const MidiExportSettings& settings) {
    const std::array tempo{midi::TempoPoint{0, settings.tempo_us_per_quarter}};
    auto tempo_map = midi::build_tempo_map(settings.ticks_per_quarter, tempo, {});
    if (!tempo_map) return tempo_failure(tempo_map.error());

    if (request.track && find_track(project, *request.track) == nullptr) return refuse(kUnknownTarget);
    if (request.clip) {
        // The clip must sit on a candidate track: asking for track 1 together with a clip that
        // exists only on track 2 is refused.
        const bool on_candidates = std::ranges::any_of(project.tracks, [&](const Track& track) {
            return track_is_candidate(track, request) &&
                   std::ranges::find(track.clips, *request.clip, &Clip::id) != track.clips.end();
        });
        if (!on_candidates) return refuse(kUnknownTarget);
    }
    // Voice 0 means that no single voice is asked for. Any other id needs a named clip that
    // carries it and a request that includes harmonies, so a voice never goes with a whole track
    // or project.
    if (request.voice != 0) {
        const Clip* clip = request.clip ? find_clip_by_id(project, *request.clip) : nullptr;
        if (clip == nullptr || !with_harmonies(request) || !carries_voice(*clip, request.voice)) {
            return refuse(kUnknownTarget);
        }
    }
    return std::move(*tempo_map);
}

// Returns either the whole file or the first fault. One selected clip without an analysis, or one
// note that cannot be placed, ends the export with no partial result.
std::expected<std::vector<std::uint8_t>, EngineFault> export_project_midi(const Project& project,
                                                                          const RenderRequest& request,
                                                                          const MidiExportSettings& settings,
                                                                          const SessionSnapshot& snapshot,
                                                                          const concurrency::CancelToken& token) {
    auto tempo_map = check_project_midi_request(project, request, settings);
    if (!tempo_map) return std::unexpected(std::move(tempo_map.error()));

    const bool harmonies = with_harmonies(request);
    // Solo counts among candidate tracks only, so a soloed track outside the request does not
    // silence the requested one.
    const bool any_track_solo = std::ranges::any_of(
        project.tracks, [&](const Track& track) { return track_is_candidate(track, request) && track.solo; });
    const std::uint32_t render_rate = project.render_settings.sample_rate;
    MidiExportContext context{request.range, {}, std::move(*tempo_map), settings.concert_pitch, render_rate};
    std::uint64_t project_end = 0;

    for (const Track& track : project.tracks) {
        if (!track_is_candidate(track, request)) continue;
        for (const Clip& clip : track.clips) {
            if (request.clip && clip.id != *request.clip) continue;
            if (token.is_cancelled()) return std::unexpected(EngineFault::cancelled());
            const AudioAsset* asset = find_entry_by_id(project, clip.asset);
            if (asset == nullptr) return refuse("clip asset is absent");
            const auto extent = harmonies ? compute_clip_extent(clip, asset->sample_rate, render_rate)
                                          : place_clip_on_render_clock(clip, asset->sample_rate, render_rate);
            if (!extent) return std::unexpected(to_engine_fault(extent.error()));
            // Raised before the mute, solo and range tests, so silent clips still count towards
            // the file's length. With an audible clip ending at frame 48000 and a muted one at
            // 96000, the file lasts 96000 frames.
            project_end = std::max(project_end, extent->end);

            // A request for a single voice ignores the track's mute and solo state.
            if (request.voice == 0 && (track.mute || (any_track_solo && !track.solo))) continue;
            // Both spans are half-open, so a clip that ends exactly where the range starts is left
            // out.
            if (request.range && !(request.range->first < extent->end && extent->start < request.range->second)) {
                continue;
            }
            // Looked up only after the skips above, so a muted or out-of-range clip without an
            // analysis does not stop the export. A null entry counts as no analysis.
            const auto analysis = snapshot.analyses.find(clip.asset);
            if (analysis == snapshot.analyses.end() || analysis->second == nullptr) {
                return refuse("analyze selected project clips before exporting MIDI");
            }
            const ClipPlacement placement{clip.position, clip.time_map, asset->sample_rate};
            auto collected =
                collect_midi_voice_notes(context, project, track, clip, *analysis->second, placement, request, token);
            if (!collected) return std::unexpected(std::move(collected.error()));
        }
    }

    // The length is measured from the same origin as the note ticks, which also count from the
    // start of the range, or from frame 0 without one.
    const std::uint64_t from = request.range ? request.range->first : 0;
    const std::uint64_t to = request.range ? request.range->second : project_end;
    const auto length_ticks = midi::tempo_map_frames_between(context.tempo_map, from, to, render_rate);
    if (!length_ticks) return tempo_failure(length_ticks.error());

    // An export that collected no notes still gets one empty track, named after the project, so
    // the encoder always receives at least one.
    if (context.tracks.empty()) context.tracks.push_back(midi::MidiTrack{project.name, {}, std::nullopt, 0});
    const midi::MidiFileSettings file{*length_ticks, settings.tempo_us_per_quarter, settings.ticks_per_quarter};
    auto bytes = midi::encode_midi_file(file, context.tracks);
    if (!bytes) return std::unexpected(to_engine_fault(std::move(bytes.error())));
    return std::move(*bytes);
}

// Adds at most one lead track, then at most one track for each harmony voice that takes part.
// Voice 0 takes the lead and the audible voices; any other id skips the lead and takes that voice
// alone, even if it is muted. Positions here are source frames, and the placement turns them into
// render frames when events are appended.
std::expected<void, EngineFault> collect_midi_voice_notes(MidiExportContext& context, const Project& project,
                                                          const Track& track, const Clip& clip,
                                                          const AnalysisResult& analysis,
                                                          const ClipPlacement& placement, const RenderRequest& request,
                                                          const concurrency::CancelToken& token) {
    auto points = pitch::collect_pitch_points(analysis.pitch_track);
    if (!points) return std::unexpected(to_engine_fault(std::move(points.error())));
    // Edited notes are used only for a corrected request on a clip that has them. The harmony plan
    // further down starts from the same sequence, so lead and voices follow the same notes.
    const pitch::NoteSequence& lead_notes = request.corrected && clip.notes ? *clip.notes : analysis.notes;

    if (request.voice == 0) {
        const auto clip_context = resolve_clip_context(project, track.id, clip.id);
        if (!clip_context) return std::unexpected(to_engine_fault(clip_context.error()));

        std::optional<pitch::PitchCurve> curve;
        bool split = false;
        // With a neutral context or an uncorrected request the curve stays empty, and each note
        // keeps its own centre frequency.
        if (request.corrected && !is_neutral_clip_context(*clip_context)) {
            auto built = build_clip_pitch_curve(clip, analysis, *points, *clip_context, project.tuning, token);
            if (!built) return std::unexpected(std::move(built.error()));
            curve = std::move(*built);
            // Notes are cut at selection edges only if the curve really departs from the analysed
            // points; otherwise they stay whole.
            split = curve && !clip_context->selections.empty() && curve_differs(*curve, *points);
        }

        std::vector<std::uint64_t> boundaries;
        std::set<std::uint64_t> bypassed;
        if (split) {
            for (const pitch::SelectionEdit& selection : clip_context->selections) {
                // A selection whose patch equals the default one contributes no cuts.
                if (selection.parameters == pitch::ParameterPatch{}) continue;
                boundaries.push_back(selection.range.start);
                boundaries.push_back(selection.range.end);
            }
            // note_pieces needs ascending cuts without repeats. Two selections that meet at frame
            // 500 both list 500, and the second copy would produce the empty piece [500, 500).
            std::ranges::sort(boundaries);
            const auto duplicates = std::ranges::unique(boundaries);
            boundaries.erase(duplicates.begin(), duplicates.end());
            // Notes with a bypass target are kept whole, even where a selection edge falls inside
            // them.
            for (const pitch::NoteEdit& edit : clip_context->notes) {
                if (edit.target && edit.target->kind == pitch::Target::Kind::Bypass) bypassed.insert(edit.id.value);
            }
        }

        static const std::vector<std::uint64_t> kNoCuts;
        std::vector<midi::MidiNote> lead;
        for (const pitch::Note& note : lead_notes.notes) {
            const auto& cuts = bypassed.contains(note.id.value) ? kNoCuts : boundaries;
            // Marks where this note's events begin. Merging never looks before it, so two separate
            // notes on the same key that touch stay two events.
            const std::size_t first = lead.size();
            for (const auto& [a, b] : note_pieces(note.range.start, note.range.end, cuts)) {
                if (token.is_cancelled()) return std::unexpected(EngineFault::cancelled());
                // A note whose end lies before its start arrives here as one reversed piece and is
                // refused.
                if (b < a) return refuse("ordered note boundaries");
                float frequency = note.center;
                // Reads the curve at the middle of the piece: for [1000, 1301) that is frame 1150.
                // Halving the difference instead of the sum avoids overflow, and a curve with no
                // value there falls back to the note's centre.
                if (curve) frequency = pitch::pitch_at(*curve, a + (b - a) / 2).value_or(note.center);
                auto appended = append_midi_note_events(context, lead, first, placement, a, b, frequency);
                if (!appended) return std::unexpected(std::move(appended.error()));
            }
        }
        push_midi_track(context, track.name + kSeparator + clip.name, std::move(lead));
    }

    if (!with_harmonies(request)) return {};
    // Voice solo is judged within this clip, apart from track solo. If voice 1 is soloed and voice
    // 2 is not, only voice 1 takes part; a voice both muted and soloed stays out.
    const bool any_voice_solo =
        std::ranges::any_of(clip.voices, [](const pitch::VoiceSpec& v) { return v.settings.mix.solo; });
    for (const pitch::VoiceSpec& voice : clip.voices) {
        const bool takes_part = request.voice != 0
                                    ? voice.id == request.voice
                                    : !voice.settings.mix.mute && (!any_voice_solo || voice.settings.mix.solo);
        if (!takes_part) continue;
        // The plan works from the analysed pitch points, not from the corrected curve built for
        // the lead.
        auto plan = pitch::plan_harmony_voices(voice, lead_notes, *points, project.tuning.concert_pitch_hz, token);
        if (!plan) return std::unexpected(voice_fault(std::move(plan.error())));
        const auto voice_offset =
            convert_voice_offset(voice.settings.offset_frames, placement.asset_rate, context.render_rate);
        if (!voice_offset) return std::unexpected(voice_offset.error());
        // The voice offset is converted to the render rate before it is added, because the clip
        // offset is already in render frames.
        const ClipPlacement voice_placement{placement.offset + *voice_offset, placement.time_map, placement.asset_rate};

        std::vector<midi::MidiNote> notes;
        for (const pitch::VoiceNote& planned : plan->notes) {
            if (token.is_cancelled()) return std::unexpected(EngineFault::cancelled());
            const std::size_t first = notes.size();
            // Planned notes pass through two time maps: the plan's here, then the clip's while
            // appending. One planned note may give several intervals, and because `first` is taken
            // outside this loop, adjoining intervals on one key can join again.
            for (const pcm::FrameRange& interval :
                 resample::map_source_span_to_render(plan->time_map, {planned.start, planned.end})) {
                if (interval.start > interval.end) return refuse("ordered voice interval");
                auto appended = append_midi_note_events(context, notes, first, voice_placement, interval.start,
                                                        interval.end, planned.frequency_hz);
                if (!appended) return std::unexpected(std::move(appended.error()));
            }
        }
        // Track "Vox", clip "Verse" and voice 3 give the name "Vox · Verse · Harmony 3".
        push_midi_track(context,
                        track.name + kSeparator + clip.name + kSeparator + "Harmony " + std::to_string(voice.id),
                        std::move(notes));
    }
    return {};
}

// Places source frames [start, end) on the render clock, clips them to the range and appends them
// as ticks counted from the range start. Take one second at 44100 Hz, a 48000 Hz render clock and
// an offset of 24000: it covers [24000, 72000). A range of [48000, 96000) leaves [48000, 72000),
// which at 500000 us and 480 ticks per quarter becomes ticks 0 to 480.
std::expected<void, EngineFault> append_midi_note_events(const MidiExportContext& context,
                                                         std::vector<midi::MidiNote>& notes, std::size_t first,
                                                         const ClipPlacement& placement, std::uint64_t start,
                                                         std::uint64_t end, float frequency_hz) {
    const auto pitch = harmony::frequency_to_midi_pitch(context.concert_pitch, static_cast<double>(frequency_hz));
    if (!pitch) return std::unexpected(to_engine_fault(pitch.error()));
    // std::round takes halves away from zero; a NaN fails the range test.
    const double key = std::round(*pitch);
    // Tested before any clipping, so a note with an unusable pitch fails the export even if the
    // note itself lies outside the range.
    if (!(key >= 0.0 && key <= 127.0)) return refuse("note frequency is outside MIDI 0..=127");

    // Without a range only the lower bound matters, cutting whatever an offset places before frame
    // 0.
    const std::uint64_t lo = context.range ? context.range->first : 0;
    const std::uint64_t hi = context.range ? context.range->second : std::numeric_limits<std::uint64_t>::max();
    for (const pcm::FrameRange& span : resample::map_source_span_to_render(placement.time_map, {start, end})) {
        const auto p = resample::converted_frame_count(placement.asset_rate, span.start, context.render_rate);
        const auto q = resample::converted_frame_count(placement.asset_rate, span.end, context.render_rate);
        if (!p || !q) return refuse("MIDI placement exceeds the project clock");
        // The sum is formed in 128 bits, so neither a start before zero nor a very large count can
        // wrap before it is clamped.
        const __int128 from = std::max<__int128>(placement.offset + static_cast<__int128>(*p), lo);
        const __int128 to = std::min<__int128>(placement.offset + static_cast<__int128>(*q), hi);
        if (from >= to) continue;
        // lo <= from < to <= hi: both fit the render clock.
        const auto t0 = midi::tempo_map_frames_between(context.tempo_map, lo, static_cast<std::uint64_t>(from),
                                                       context.render_rate);
        if (!t0) return tempo_failure(t0.error());
        const auto t1 =
            midi::tempo_map_frames_between(context.tempo_map, lo, static_cast<std::uint64_t>(to), context.render_rate);
        if (!t1) return tempo_failure(t1.error());
        // A very short piece can start and end on the same tick. At 480 ticks per half second and
        // 48000 Hz a tick lasts 50 frames, so a 20-frame piece may vanish here.
        if (*t0 >= *t1) continue;
        const auto midi_key = static_cast<std::uint8_t>(key);
        // Pieces of one note that meet on the same key become one event: [0, 480) and [480, 960)
        // on key 60 give [0, 960). A change of key starts a new event.
        if (notes.size() > first && notes.back().end_tick == *t0 && notes.back().key == midi_key) {
            notes.back().end_tick = *t1;
        } else {
            notes.push_back(midi::MidiNote{*t0, *t1, midi_key, kMidiExportVelocity});
        }
    }
    return {};
}

// Channels run 0 to 8, then 10 to 15, skipping index 9, which General MIDI reserves for
// percussion. Track 9 thus gets channel 10, and track 15 starts again at 0. Empty lists return
// early and use up no channel.
void push_midi_track(MidiExportContext& context, std::string name, std::vector<midi::MidiNote> notes) {
    if (notes.empty()) return;
    const std::size_t r = context.tracks.size() % 15;
    const auto channel = static_cast<std::uint8_t>(r < 9 ? r : r + 1);
    context.tracks.push_back(midi::MidiTrack{std::move(name), std::move(notes), std::nullopt, channel});
}

}  // namespace engine
