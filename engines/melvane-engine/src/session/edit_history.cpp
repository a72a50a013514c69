/*
 * Keeps undo and redo stacks of whole revision states within an entry limit and a byte limit. An
 * entry carries the estimated cost of the state it holds, and used_bytes follows the sum of those
 * costs as entries come and go. Recording pushes the previous state and drops the redo stack,
 * while undo and redo move one state across and store the current one on the other side. Both
 * finish by evicting until the limits hold. The cost passed in must be that of the state being
 * stored.
 */
#include "engine/session/edit_history.hpp"

#include <limits>
#include <utility>
#include <variant>

#include "pitch/notes/note_sequence.hpp"

namespace engine {

namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

// Sums stop at the maximum instead of wrapping, so a huge state cannot look cheap and slip under
// max_bytes.
std::uint64_t add(std::uint64_t a, std::uint64_t b) { return b > kMax - a ? kMax : a + b; }
std::uint64_t mul(std::uint64_t a, std::uint64_t b) { return a != 0 && b > kMax / a ? kMax : a * b; }

// A state that could not fit even alone is refused before it displaces other entries.
bool limits_allow(const EditHistory& history, std::uint64_t cost) {
    return history.max_entries > 0 && cost <= history.max_bytes;
}

void clear_history(EditHistory& history) {
    history.undo_stack.clear();
    history.redo_stack.clear();
    history.used_bytes = 0;
}

void subtract_cost(EditHistory& history, std::uint64_t cost) {
    // Floors at zero, because a wrapped value would look like a full history and evict everything.
    history.used_bytes = cost > history.used_bytes ? 0 : history.used_bytes - cost;
}

void clear_redo(EditHistory& history) {
    for (const HistoryEntry& entry : history.redo_stack) subtract_cost(history, entry.cost);
    history.redo_stack.clear();
}

// On overflow both stacks go and only the new cost is counted.
void add_cost(EditHistory& history, std::uint64_t cost) {
    if (cost > kMax - history.used_bytes) {
        history.undo_stack.clear();
        history.redo_stack.clear();
        history.used_bytes = cost;
        return;
    }
    history.used_bytes += cost;
}

// Oldest undo entries first, then the redo entries farthest in the future.
void evict(EditHistory& history) {
    // With max_entries 3 and undo states A, B, C, D, the front entry A goes and B, C, D stay.
    while (history.undo_stack.size() + history.redo_stack.size() > history.max_entries ||
           history.used_bytes > history.max_bytes) {
        auto& stack = !history.undo_stack.empty() ? history.undo_stack : history.redo_stack;
        // Ends the loop if the byte count is still too high with nothing left to drop.
        if (stack.empty()) break;
        subtract_cost(history, stack.front().cost);
        stack.pop_front();
    }
}

// Shared by undo and redo, which differ only in which stack is from and which is to. Null means
// that there was nothing to step to or that the current state is too large to keep.
std::shared_ptr<const RevisionState> step(EditHistory& history, std::deque<HistoryEntry>& from,
                                          std::deque<HistoryEntry>& to, std::shared_ptr<const RevisionState> current,
                                          std::uint64_t cost) {
    if (!limits_allow(history, cost)) {
        // Without an entry for the current state the chain of steps would have a hole, so the
        // whole history goes.
        clear_history(history);
        return nullptr;
    }
    if (from.empty()) return nullptr;
    HistoryEntry popped = std::move(from.back());
    from.pop_back();
    // The popped cost is released before the new one is added, so the two are not counted
    // together.
    subtract_cost(history, popped.cost);
    add_cost(history, cost);
    to.push_back({std::move(current), cost});
    evict(history);
    // popped is held locally, so the target survives even if adding the cost or evicting emptied
    // both stacks.
    return std::move(popped.state);
}

std::uint64_t capacity_of(const std::filesystem::path& path) { return path.native().capacity(); }

std::uint64_t per_item(std::uint64_t count, std::uint64_t bytes) { return mul(count, bytes); }

std::uint64_t voice_cost(const pitch::VoiceSpec& voice) {
    // Capacity is counted rather than size, since reserved room takes memory too. A chord voice
    // with room for 4 regions, 2 of them used with 3 intervals each, costs 104 + 4 * 72 + 6 = 398.
    std::uint64_t cost = 104;
    if (const auto* chord = std::get_if<pitch::VoiceMode::Chord>(&voice.mode.value)) {
        cost = add(cost, per_item(chord->progression.capacity(), 72));
        for (const pitch::ChordRegion& region : chord->progression) cost = add(cost, region.chord.intervals.size());
    } else if (const auto* midi = std::get_if<pitch::VoiceMode::Midi>(&voice.mode.value)) {
        cost = add(cost, per_item(midi->notes.capacity(), 24));
    }
    return cost;
}

std::uint64_t clip_cost(const Clip& clip) {
    std::uint64_t cost = add(504, clip.name.capacity());
    cost = add(cost, per_item(clip.time_map.markers().capacity(), 16));
    if (clip.notes) cost = add(cost, pitch::note_sequence_heap_bytes(*clip.notes));
    // An edit whose curve has room for 10 points adds 192 + 160 = 352.
    for (const pitch::NoteEdit& edit : clip.note_edits) cost = add(cost, add(192, per_item(edit.curve.capacity(), 16)));
    cost = add(cost, per_item(clip.selections.capacity(), 160));
    cost = add(cost, per_item(clip.target_regions.capacity(), 48));
    for (const pitch::VoiceSpec& voice : clip.voices) cost = add(cost, voice_cost(voice));
    if (clip.reference) {
        cost = add(cost, per_item(clip.reference->manual.capacity(), 24));
        if (const auto* midi = std::get_if<ReferenceSource::Midi>(&clip.reference->source.value)) {
            cost = add(cost, add(capacity_of(midi->path), midi->fingerprint.sha256.capacity()));
        }
    }
    if (clip.reference_alignment) {
        cost = add(cost, per_item(clip.reference_alignment->matches.capacity(), 88));
        cost = add(cost, per_item(clip.reference_alignment->unmatched_reference_ids.capacity(), 8));
    }
    return cost;
}

}  // namespace

void record_history(EditHistory& history, std::shared_ptr<const RevisionState> previous, std::uint64_t cost) {
    // The edit itself has already been accepted by the caller, so an oversized state costs only
    // the history.
    if (!limits_allow(history, cost)) {
        clear_history(history);
        return;
    }
    // A new edit starts another branch, and the redo states no longer follow from it.
    clear_redo(history);
    add_cost(history, cost);
    history.undo_stack.push_back({std::move(previous), cost});
    evict(history);
}

std::shared_ptr<const RevisionState> history_undo(EditHistory& history, std::shared_ptr<const RevisionState> current,
                                                  std::uint64_t cost) {
    return step(history, history.undo_stack, history.redo_stack, std::move(current), cost);
}

std::shared_ptr<const RevisionState> history_redo(EditHistory& history, std::shared_ptr<const RevisionState> current,
                                                  std::uint64_t cost) {
    return step(history, history.redo_stack, history.undo_stack, std::move(current), cost);
}

// Estimates the memory one state holds. An analysis that two states share by pointer is counted in
// full for both, so the sum over a history can exceed the real use.
std::uint64_t revision_cost(const RevisionState& state) {
    std::uint64_t cost = 288;
    if (state.project) {
        const Project& project = *state.project;
        cost = add(cost, project.name.capacity());
        for (const AudioAsset& asset : project.assets) {
            cost = add(cost, add(96, add(capacity_of(asset.path), asset.fingerprint.sha256.capacity())));
        }
        for (const Track& track : project.tracks) {
            cost = add(cost, add(352, track.name.capacity()));
            for (const Clip& clip : track.clips) cost = add(cost, clip_cost(clip));
        }
    }
    for (const auto& [asset, analysis] : state.analyses) {
        if (!analysis) continue;
        // A track with room for 1000 frames gives 144 + 56000 = 56144 before its notes are added.
        std::uint64_t entry = add(144, per_item(analysis->pitch_track.frames.capacity(), 56));
        cost = add(cost, add(entry, pitch::note_sequence_heap_bytes(analysis->notes)));
    }
    return cost;
}

}  // namespace engine
