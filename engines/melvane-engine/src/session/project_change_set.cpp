// The change set between two revisions.
//
// Sections: arithmetic and comparisons; the diff (project, tracks, clips,
// the fine path, the note-level comparison, the whole-clip rule); span
// steps; analyses and voiced spans.

#include "engine/session/project_change_set.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <map>
#include <utility>

#include "engine/clip/clip_context.hpp"
#include "engine/clip/clip_placement.hpp"
#include "engine/model/project_lookup.hpp"
#include "fx/formant_shift.hpp"
#include "resample/offline_resample.hpp"
#include "resample/time_map.hpp"

namespace engine {

namespace {

// ---- arithmetic and comparisons --------------------------------------------------

using pcm::FrameRange;
using Result = std::expected<void, SessionError>;

std::unexpected<SessionError> invalid(std::string text) {
    return std::unexpected(SessionError{SessionError::Invalid{std::move(text)}});
}

std::unexpected<SessionError> missing_asset(AssetId id) {
    return std::unexpected(SessionError{SessionError::Missing{format_id_hyphenated(id)}});
}

// Frame positions are unsigned, so a margin that reaches before the start of the source stops at 0
// instead of wrapping.
std::uint64_t minus_floored(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : 0; }

// Pairs with minus_floored for the upper end of a range; callers then cap the result to a real
// length.
std::uint64_t plus_saturated(std::uint64_t a, std::uint64_t b) {
    std::uint64_t sum = 0;
    return __builtin_add_overflow(a, b, &sum) ? std::numeric_limits<std::uint64_t>::max() : sum;
}

void push_span(RenderSpanList& list, FrameRange range) {
    // Empty and reversed ranges are dropped, so the merge in run sees only proper spans.
    if (range.start < range.end) list.spans.push_back(range);
}

// Requires b above zero and a sum that does not overflow. ceil_div(44100, 50) is 882 and
// ceil_div(1, 50) is 1.
std::uint64_t ceil_div(std::uint64_t a, std::uint64_t b) { return (a + b - 1) / b; }

// Frames that synthesis reads around a changed range at rate R.
std::uint64_t synthesis_context(codec::RenderEngine renderer, std::uint64_t rate) {
    const bool classic = renderer == codec::RenderEngine::Classic;
    // At 48000 the Classic engine gets 32 * 48000 / 375 = 4096 frames and a hop of 192, so the
    // result is 4096 + 2 * 4096 = 12288. The other engine gets a period of 1707, rounded up, and a
    // result of 5121. Rounding up keeps the context from falling short.
    const std::uint64_t period = classic ? ceil_div(32 * rate, 375) : ceil_div(8 * rate, 225);
    const std::uint64_t hop = classic ? rate * 4 / 1000 : rate * 8 / 1000;
    return std::max(hop, period) + 2 * period;
}

// Exact comparison is intended for these settings: a tiny shift already counts as formant work and
// widens the spans.
bool is_neutral(const fx::FormantSettings& formant) {
    return formant.shift_semitones == 0.0f && formant.preserve == 1.0f &&
           formant.pitch_envelope_shift_semitones == 0.0f;
}

bool same_target(const std::optional<pitch::Target>& a, const std::optional<pitch::Target>& b) {
    if (!a || !b) return a.has_value() == b.has_value();
    // The frequency counts only for Tune, so two targets of another kind that differ in it are the
    // same.
    return a->kind == b->kind && (a->kind != pitch::Target::Kind::Tune || a->frequency_hz == b->frequency_hz);
}

// The ids are not compared, because both edits come from the slot of one note id.
bool same_edit(const pitch::NoteEdit& a, const pitch::NoteEdit& b) {
    return a.manual_cents == b.manual_cents && a.gain_db == b.gain_db && same_target(a.target, b.target) &&
           a.parameters == b.parameters && a.curve == b.curve;
}

// Notes stored on the clip take precedence over those of its asset's analysis. The pointer borrows
// from the clip or the state, and null means that neither has notes.
const pitch::NoteSequence* notes_of(const Clip& clip, const RevisionState& state) {
    if (clip.notes) return &*clip.notes;
    const auto found = state.analyses.find(clip.asset);
    return found != state.analyses.end() && found->second ? &found->second->notes : nullptr;
}

const Clip* find_clip(const Track* track, ClipId id) {
    if (track == nullptr) return nullptr;
    const auto found =
        std::find_if(track->clips.begin(), track->clips.end(), [&](const Clip& c) { return c.id == id; });
    return found != track->clips.end() ? &*found : nullptr;
}

// One note's records on both sides; `duplicated` when an id appears twice on one side.
struct NoteSlot {
    // Index 0 is the old side and 1 the new. The slot only borrows, so the records must outlive
    // it.
    std::array<const pitch::Note*, 2> note{};
    std::array<const pitch::NoteEdit*, 2> edit{};
    std::array<const fx::FormantSettings*, 2> formant{};
    bool duplicated = false;

    template <class T>
    void take(std::array<const T*, 2>& slot, int side, const T* value) {
        // A repeated id leaves no sure pairing between the sides, so the slot is marked and the
        // later record kept.
        if (slot[side] != nullptr) duplicated = true;
        slot[side] = value;
    }

    // A record on one side only is a change, and so are two that compare unequal. A duplicated id
    // counts as changed without a comparison, which may redraw too much but misses nothing.
    bool changed() const {
        if (duplicated) return true;
        const auto differ = [](const auto* a, const auto* b, auto same) {
            return (a == nullptr) != (b == nullptr) || (a != nullptr && !same(*a, *b));
        };
        const auto equal = [](const auto& a, const auto& b) { return a == b; };
        return differ(note[0], note[1], equal) || differ(edit[0], edit[1], same_edit) ||
               differ(formant[0], formant[1], equal);
    }
};

// ---- the diff ----------------------------------------------------------------------

class Diff {
public:
    // Both states must hold a project, since the references are bound here without a check. The
    // states must also outlive the object.
    Diff(const RevisionState& old_state, const RevisionState& new_state)
        : old_(old_state), new_(new_state), p_(*old_state.project), q_(*new_state.project) {}

    std::expected<ProjectChangeSet, SessionError> run();

private:
    Result track_step(TrackId id);
    Result clip_step(const Clip* g, const Clip* s, bool track_changed);
    Result fine_path(const Clip& g, const Clip& s);
    Result note_level(const Clip& g, const Clip& s, const pitch::NoteSequence* old_notes,
                      const pitch::NoteSequence* new_notes);
    Result whole_clip(const Clip* g, const Clip* s);

    const RevisionState& old_;
    const RevisionState& new_;
    const Project& p_;
    const Project& q_;
    // Set when a project-wide setting or the set of tracks changed; clips then skip the fine
    // comparison.
    bool global_change_ = false;
    ProjectChangeSet out_;
    // Collects finished spans for the whole project, while its native ranges and whole_clip flag
    // serve one clip at a time.
    RenderSpanList list_;
};

std::expected<ProjectChangeSet, SessionError> Diff::run() {
    out_.name_changed = p_.name != q_.name;
    out_.settings_changed = p_.export_settings != q_.export_settings || p_.render_settings != q_.render_settings ||
                            p_.correction != q_.correction || p_.tuning != q_.tuning || p_.formant != q_.formant;
    // Kept apart from the other settings because whole_clip needs it: old spans counted at another
    // render rate cannot be mixed with new ones.
    out_.render_rate_changed = p_.render_settings.sample_rate != q_.render_settings.sample_rate;

    std::set<TrackId> old_tracks;
    std::set<TrackId> new_tracks;
    for (const Track& t : p_.tracks) old_tracks.insert(t.id);
    for (const Track& t : q_.tracks) new_tracks.insert(t.id);
    // Export settings and the name are left out, so changing them is reported but adds no render
    // span.
    global_change_ = p_.render_settings != q_.render_settings || p_.correction != q_.correction ||
                     p_.tuning != q_.tuning || p_.formant != q_.formant || old_tracks != new_tracks;

    std::set<AssetId> assets;
    for (const AudioAsset& a : p_.assets) assets.insert(a.id);
    for (const AudioAsset& a : q_.assets) assets.insert(a.id);
    for (const AssetId id : assets) {
        const AudioAsset* a = find_entry_by_id(p_, id);
        const AudioAsset* b = find_entry_by_id(q_, id);
        // An asset that exists on one side only is a change too.
        if (a == nullptr || b == nullptr || *a != *b) out_.changed_assets.insert(id);
    }

    // Filled before the tracks are visited, because clip_step looks up its clips' assets in
    // changed_analyses. Results are compared by pointer, as in states_equal.
    for (const auto& [id, analysis] : old_.analyses) {
        const auto found = new_.analyses.find(id);
        if (found == new_.analyses.end() || found->second != analysis) out_.changed_analyses.insert(id);
    }
    for (const auto& [id, analysis] : new_.analyses) {
        if (!old_.analyses.contains(id)) out_.changed_analyses.insert(id);
    }

    // The union lets removed tracks be visited as well, so the places their clips leave behind are
    // redrawn.
    std::set<TrackId> tracks = std::move(old_tracks);
    tracks.insert(new_tracks.begin(), new_tracks.end());
    for (const TrackId id : tracks) {
        if (auto step = track_step(id); !step) return std::unexpected(std::move(step.error()));
    }

    std::vector<FrameRange>& spans = list_.spans;
    // Ordering by start lets one pass merge the spans by looking only at the last merged one.
    std::sort(spans.begin(), spans.end(), [](const FrameRange& a, const FrameRange& b) {
        return std::pair(a.start, a.end) < std::pair(b.start, b.end);
    });
    std::vector<FrameRange> merged;
    for (const FrameRange& range : spans) {
        // Touching spans are joined as well: [0,100), [100,200), [150,180) and [300,400) become
        // [0,200) and [300,400).
        if (!merged.empty() && merged.back().end >= range.start) {
            // Takes the larger end because a later span may lie wholly inside the merged one.
            merged.back().end = std::max(merged.back().end, range.end);
        } else {
            merged.push_back(range);
        }
    }
    out_.render_spans = std::move(merged);
    return std::move(out_);
}

// Reports the track as changed on any difference, but passes track_changed to the clips only for
// the settings tested below. A difference elsewhere in the track does not by itself mark audio for
// redrawing.
Result Diff::track_step(TrackId id) {
    const Track* h = find_track(p_, id);
    const Track* r = find_track(q_, id);
    if (h == nullptr || r == nullptr || *h != *r) out_.changed_tracks.insert(id);

    bool track_changed = global_change_;
    // A track missing on one side needs no case here, since the differing track sets have already
    // set global_change_.
    if (h != nullptr && r != nullptr) {
        track_changed = track_changed || h->gain_db != r->gain_db || h->pan != r->pan || h->mute != r->mute ||
                        h->correction != r->correction || h->vocal_plugin != r->vocal_plugin;
    }

    // Clips are paired by id within this track. One moved to another track is seen as removed here
    // and added there, and both places are marked.
    std::set<ClipId> clips;
    if (h != nullptr) {
        for (const Clip& c : h->clips) clips.insert(c.id);
    }
    if (r != nullptr) {
        for (const Clip& c : r->clips) clips.insert(c.id);
    }
    for (const ClipId clip : clips) {
        if (auto step = clip_step(find_clip(h, clip), find_clip(r, clip), track_changed); !step) return step;
    }
    return {};
}

Result Diff::clip_step(const Clip* g, const Clip* s, bool track_changed) {
    // At least one side exists, because the id came from one of the two tracks.
    if (g == nullptr || s == nullptr || *g != *s) out_.changed_clips.insert(g != nullptr ? g->id : s->id);

    const bool analysis_changed = clip_uses_changed_analysis(g, s, out_.changed_analyses);
    // The fine path needs the clip on both sides, with the same asset, position, regions, voices
    // and warp choices. A difference in one of these can reach beyond single notes, so the whole
    // extent is taken instead.
    const bool fine = g != nullptr && s != nullptr && !track_changed && !analysis_changed && g->asset == s->asset &&
                      g->position == s->position && g->target_regions == s->target_regions && g->voices == s->voices &&
                      g->warp_transients == s->warp_transients && g->voice_warp_transients == s->voice_warp_transients;
    if (!fine) return whole_clip(g, s);

    // Cleared for each clip, so neither ranges nor a fallback left by an earlier clip leak into
    // this one.
    list_.native.clear();
    list_.whole_clip = false;
    if (auto added = fine_path(*g, *s); !added) return added;
    // Native ranges count frames at the asset's rate from the clip's start. They are converted
    // together, once the clip's changes are known.
    if (!list_.whole_clip && !list_.native.empty()) {
        const AudioAsset* asset = find_entry_by_id(q_, s->asset);
        if (asset == nullptr) return missing_asset(s->asset);
        if (auto placed = place_native_spans(list_, q_, *s, *asset); !placed) return placed;
    }
    list_.native.clear();
    // Placing the ranges may raise the flag as well, so it is tested again here. Spans already
    // added do no harm, because run merges them into the full extent.
    if (list_.whole_clip) return whole_clip(g, s);
    return {};
}

// Signals the whole-clip rule through list_.whole_clip.
Result Diff::fine_path(const Clip& g, const Clip& s) {
    const bool same_reference = g.reference.has_value() == s.reference.has_value() &&
                                (!g.reference || (g.reference->source == s.reference->source &&
                                                  g.reference->settings == s.reference->settings));
    // Another guide or other guide settings can move any note of the clip.
    if (!same_reference) {
        list_.whole_clip = true;
        return {};
    }

    if (g.time_map != s.time_map) {
        // No value means that the two maps give no single changed range, and the clip falls back
        // to the whole-clip rule.
        const std::optional<FrameRange> retimed = resample::time_map_changed_range(g.time_map, s.time_map);
        // The short way holds only when timing is the sole difference. Voices rule it out, and the
        // effective edits are compared rather than the stored ones because the reference alignment
        // takes part in them.
        const bool timing_only = g.notes == s.notes && g.selections == s.selections &&
                                 g.note_formants == s.note_formants && s.voices.empty() && retimed.has_value() &&
                                 effective_note_edits(g.reference_alignment, g.notes, g.note_edits) ==
                                     effective_note_edits(s.reference_alignment, s.notes, s.note_edits);
        if (!timing_only) {
            list_.whole_clip = true;
            return {};
        }
        // Returns without a note comparison, as the test above has just shown notes, edits,
        // selections and formants to be equal.
        return add_fade_context_span(list_, q_, s, retimed->start, retimed->end);
    }

    const pitch::NoteSequence* old_notes = notes_of(g, old_);
    const pitch::NoteSequence* new_notes = notes_of(s, new_);
    // No notes on either side is no change of notes.
    const bool same_notes =
        old_notes == nullptr ? new_notes == nullptr : new_notes != nullptr && *old_notes == *new_notes;
    // With automatic tuning or extra voices a changed note is not treated as a local matter.
    // Position and time map are known to match at this point, so only the new clip's extent is
    // added.
    if (!same_notes && (q_.tuning.automatic || !s.voices.empty())) return add_clip_extent_span(list_, q_, s);
    return note_level(g, s, old_notes, new_notes);
}

Result Diff::note_level(const Clip& g, const Clip& s, const pitch::NoteSequence* old_notes,
                        const pitch::NoteSequence* new_notes) {
    // The new state's analysis serves both sides, because clip_step has ruled out a changed
    // analysis for this asset.
    std::vector<FrameRange> voiced;
    if (const auto found = new_.analyses.find(s.asset); found != new_.analyses.end() && found->second) {
        voiced = voiced_spans(found->second->pitch_track);
    }
    // Formant settings on either side count, since removing the last note formant still changes
    // the audio around that note.
    const bool formant = !is_neutral(q_.formant) || !g.note_formants.empty() || !s.note_formants.empty();
    const NoteSpanContext context{q_, s, voiced, formant};

    const std::array<const Clip*, 2> clips{&g, &s};
    const std::array<const pitch::NoteSequence*, 2> notes{old_notes, new_notes};
    // Owns the computed edits. The slots point into these vectors, so they have to live until the
    // comparison below is done, and each is assigned before a pointer to it is taken.
    std::array<std::vector<pitch::NoteEdit>, 2> edits;
    std::map<pitch::NoteId, NoteSlot> slots;
    for (int side = 0; side < 2; ++side) {
        const Clip& clip = *clips[side];
        if (notes[side] != nullptr) {
            for (const pitch::Note& note : notes[side]->notes) slots[note.id].take(slots[note.id].note, side, &note);
        }
        edits[side] = effective_note_edits(clip.reference_alignment, clip.notes, clip.note_edits);
        for (const pitch::NoteEdit& edit : edits[side]) slots[edit.id].take(slots[edit.id].edit, side, &edit);
        for (const NoteFormant& f : clip.note_formants) slots[f.note].take(slots[f.note].formant, side, &f.settings);
    }

    for (const auto& [id, slot] : slots) {
        // An edit or formant whose note exists on neither side has no range to redraw.
        if ((slot.note[0] == nullptr && slot.note[1] == nullptr) || !slot.changed()) continue;
        // Both positions are marked: a note moved from [1000,2000) to [5000,6000) must vanish from
        // the first and appear in the second.
        for (const pitch::Note* note : slot.note) {
            if (note == nullptr) continue;
            if (auto added = add_note_span(list_, context, note->range.start, note->range.end); !added) return added;
        }
    }

    // Selections are not paired up. Any difference marks all of them from both sides, which also
    // covers ones that were removed or reordered.
    if (g.selections != s.selections) {
        for (const Clip* clip : clips) {
            for (const pitch::SelectionEdit& selection : clip->selections) {
                if (auto added = add_note_span(list_, context, selection.range.start, selection.range.end); !added) {
                    return added;
                }
            }
        }
    }
    return {};
}

Result Diff::whole_clip(const Clip* g, const Clip* s) {
    // The old extent lies on the old project's render timeline. When the rate has changed those
    // frames mean other moments, so only the new extent is given, and callers can tell from
    // render_rate_changed.
    if (g != nullptr && !out_.render_rate_changed) {
        if (auto added = add_clip_extent_span(list_, p_, *g); !added) return added;
    }
    if (s != nullptr) return add_clip_extent_span(list_, q_, *s);
    return {};
}

}  // namespace

// Both states must hold a project. The result is built of values and keeps no reference to either
// state.
std::expected<ProjectChangeSet, SessionError> diff_project_states(const RevisionState& old_state,
                                                                  const RevisionState& new_state) {
    return Diff(old_state, new_state).run();
}

// ---- span steps ------------------------------------------------------------------

Result add_clip_extent_span(RenderSpanList& list, const Project& project, const Clip& clip) {
    const AudioAsset* asset = find_entry_by_id(project, clip.asset);
    // A clip without its asset adds nothing and is not an error here, while the steps below report
    // the missing asset.
    if (asset == nullptr) return {};
    // The extent is already counted in frames of the project's render rate, so it goes straight to
    // the finished spans without conversion.
    const auto extent = compute_clip_extent(clip, asset->sample_rate, project.render_settings.sample_rate);
    if (!extent) return std::unexpected(extent.error());
    push_span(list, *extent);
    return {};
}

Result add_fade_context_span(RenderSpanList& list, const Project& project, const Clip& clip, std::uint64_t render_start,
                             std::uint64_t render_end) {
    const AudioAsset* asset = find_entry_by_id(project, clip.asset);
    if (asset == nullptr) return missing_asset(clip.asset);
    // At 48000 this is 240 frames, at 44100 it is 220.
    const std::uint64_t fade = asset->sample_rate / 200;
    const std::uint64_t length = resample::time_map_render_end(clip.time_map);
    const std::uint64_t start = minus_floored(render_start, fade);
    // The fade may not push the end past the clip, unless the changed range itself already ends
    // beyond it. With a length of 10000 and a fade of 240, a range ending at 5000 goes to 5240 and
    // one ending at 9900 stops at 10000. A range ending at 12000 stays at 12000.
    const std::uint64_t end = std::min(std::max(length, render_end), plus_saturated(render_end, fade));
    // Nothing usable is left to convert, so the caller is told to take the whole clip.
    if (start >= end) {
        list.whole_clip = true;
        return {};
    }
    return add_native_span(list, project, clip, *asset, start, end);
}

// Turns a range in the source into one in the rendered clip, widening it step by step: a fixed
// margin, the voiced stretches it touches, the reach of the synthesis and finally the warp
// segments around it.
Result add_note_span(RenderSpanList& list, const NoteSpanContext& context, std::uint64_t source_start,
                     std::uint64_t source_end) {
    const Clip& clip = context.clip;
    const AudioAsset* asset = find_entry_by_id(context.project, clip.asset);
    if (asset == nullptr) return missing_asset(clip.asset);
    const std::uint64_t frames = asset->source_frames;
    const bool identity = clip.time_map == resample::identity_time_map(frames);
    // With corrected transients and a real warp, the change is not confined to a range around the
    // note.
    if (clip.warp_transients == WarpTransients::Corrected && !identity) {
        return add_clip_extent_span(list, context.project, clip);
    }

    const std::uint64_t rate = asset->sample_rate;
    // At 48000 the margin is 960, so a note at [10000,20000) becomes [9040,20960).
    const std::uint64_t margin = ceil_div(rate, 50);
    std::uint64_t t = minus_floored(source_start, margin);
    std::uint64_t o = std::min(frames, plus_saturated(source_end, margin));
    // A voiced stretch cut by either end is taken in whole. Continuing the example, one at
    // [8000,9500) moves the start to 8000, and one at [20500,30000) moves the end to 30000. The
    // spans come in source order from voiced_spans.
    for (const FrameRange& span : context.voiced) {
        if (span.end < t) continue;
        if (span.start < t && o >= span.start) t = span.start;
        if (o < span.end && o >= span.start) o = span.end;
    }

    std::uint64_t reach = synthesis_context(context.project.render_settings.engine, rate);
    if (context.formant) {
        const auto geometry = fx::formant_frame_geometry(asset->sample_rate);
        if (!geometry) return invalid(geometry.error().message());
        // Formant processing works on frames of this size, so samples up to one frame further away
        // can be affected.
        reach += geometry->frame_size;
    }
    // With t at 20000, o at 40000 and a reach of 12288, the range becomes 7712 to 52288, cut at
    // the end of the source.
    std::uint64_t first = minus_floored(t, reach);
    std::uint64_t last = std::min(frames, plus_saturated(o, reach));

    const std::vector<resample::WarpMarker>& markers = clip.time_map.markers();
    // Widens to the markers around the range, so that whole warp segments are redrawn. With
    // markers at 0, 5000, 9000 and 20000, the range 6000 to 8000 becomes 5000 to 9000.
    if (!identity && !markers.empty()) {
        // The search is strict, so a range starting exactly on a marker reaches back to the one
        // before it. If there is none, the first marker serves. This relies on the markers being
        // in source order.
        const auto below = std::find_if(markers.rbegin(), markers.rend(),
                                        [&](const resample::WarpMarker& m) { return m.source < first; });
        first = below != markers.rend() ? below->source : markers.front().source;
        const auto above = std::find_if(markers.begin(), markers.end(),
                                        [&](const resample::WarpMarker& m) { return m.source > last; });
        last = above != markers.end() ? above->source : markers.back().source;
    }

    const resample::MappedFrame from = resample::map_source_to_render(clip.time_map, first);
    const resample::MappedFrame to = resample::map_source_to_render(clip.time_map, last);
    // An end outside the map, or two ends that do not come out in order, give no usable range, and
    // the clip's full extent takes its place.
    if (from.inside && to.inside && from.render < to.render) {
        return add_native_span(list, context.project, clip, *asset, from.render, to.render);
    }
    return add_clip_extent_span(list, context.project, clip);
}

// Checks a range and stores it in native, still at the asset's rate and counted from the start of
// the clip; place_native_spans converts it later. Callers have already resolved the asset, so it
// is passed in.
Result add_native_span(RenderSpanList& list, const Project& project, const Clip& clip, const AudioAsset& asset,
                       std::uint64_t render_start, std::uint64_t render_end) {
    // An empty range here means that the narrowing failed, not that nothing changed, so the whole
    // clip is requested.
    if (render_start >= render_end) {
        list.whole_clip = true;
        return {};
    }
    // The conversion's only failures that do not depend on the range show
    // now; the range itself always lies inside the duration it is given.
    const std::uint64_t duration = std::max(resample::time_map_render_end(clip.time_map), render_end);
    // Only success matters here, and the frame count itself is not used.
    const auto planned =
        resample::converted_frame_count(asset.sample_rate, duration, project.render_settings.sample_rate);
    if (!planned) return invalid(planned.error().message());
    list.native.push_back({render_start, render_end});
    return {};
}

// Converts the collected ranges from the asset's rate to the render rate and shifts them by the
// clip's position, which is already counted in render frames.
Result place_native_spans(RenderSpanList& list, const Project& project, const Clip& clip, const AudioAsset& asset) {
    const std::uint32_t from = asset.sample_rate;
    const std::uint32_t to = project.render_settings.sample_rate;
    const std::uint64_t length = resample::time_map_render_end(clip.time_map);

    // Ranges inside the clip share one conversion of its length; a range past
    // it converts against its own end.
    std::vector<FrameRange> inside;
    std::vector<resample::OutputRange> converted;
    for (const FrameRange& range : list.native) {
        if (range.end <= length) {
            inside.push_back(range);
            continue;
        }
        // The range's own end serves as the duration, because the clip's length would not contain
        // it.
        const auto one = resample::check_resampling_selection(from, range.end, to, range.start, range.end);
        if (!one) return invalid(one.error().message());
        converted.push_back(*one);
    }
    const auto batch = resample::check_resampling_selections(from, length, to, inside);
    if (!batch) return invalid(batch.error().message());
    converted.insert(converted.end(), batch->begin(), batch->end());
    // The ranges have been consumed and must not be converted a second time.
    list.native.clear();

    for (const resample::OutputRange& range : converted) {
        std::uint64_t start = 0;
        std::uint64_t end = 0;
        // A clip at 96000 with an output range of 1000 to 2000 yields the span 97000 to 98000. If
        // the sum overflows or the converted range is empty, the flag asks for the whole clip,
        // while the remaining ranges are still placed.
        if (__builtin_add_overflow(clip.position, range.first, &start) ||
            __builtin_add_overflow(clip.position, range.end, &end) || end <= start) {
            list.whole_clip = true;
            continue;
        }
        list.spans.push_back({start, end});
    }
    return {};
}

// ---- analyses and voiced spans ----------------------------------------------------

bool clip_uses_changed_analysis(const Clip* old_clip, const Clip* new_clip, const std::set<AssetId>& changed_analyses) {
    // Both sides are examined, since a clip that has just dropped a changed analysis sounds
    // different too.
    for (const Clip* clip : {old_clip, new_clip}) {
        if (clip == nullptr) continue;
        if (changed_analyses.contains(clip->asset)) return true;
        if (clip->reference) {
            // A vocal guide is an asset with an analysis of its own, so a clip can depend on a
            // result that does not belong to its own audio.
            const auto* vocal = std::get_if<ReferenceSource::Vocal>(&clip->reference->source.value);
            if (vocal != nullptr && changed_analyses.contains(vocal->asset)) return true;
        }
    }
    return false;
}

// Joins neighbouring frames that have a pitch into spans of source positions, in the order of the
// track.
std::vector<FrameRange> voiced_spans(const pitch::PitchTrack& track) {
    std::vector<FrameRange> spans;
    const std::vector<pitch::PitchFrame>& frames = track.frames;
    for (std::size_t i = 0; i < frames.size();) {
        if (!frames[i].pitch) {
            ++i;
            continue;
        }
        const std::uint64_t start = frames[i].source_position;
        while (i < frames.size() && frames[i].pitch) ++i;
        // A run ends where the first frame without a pitch begins. With frames at 0, 480, 960 and
        // 1440 and a pitch at 480 and 960, the span is [480,1440). A run that lasts to the final
        // frame ends at source_frames instead.
        const std::uint64_t end = i < frames.size() ? frames[i].source_position : track.source_frames;
        // Drops a run whose end lies before its start, which happens if the last frames are
        // positioned beyond source_frames.
        if (end >= start) spans.push_back({start, end});
    }
    return spans;
}

}  // namespace engine
