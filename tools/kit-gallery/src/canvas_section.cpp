/*
 * Runs the note canvas on a made-up clip that can be edited by hand. Notes, contours and a
 * spectrum are synthesized on the first call and kept in function statics. On each pass the
 * section reads its shortcut keys, builds the canvas input from the clip, shows the canvas, and
 * then applies the returned events to the clip, so an edit reaches the canvas on the next pass.
 * The names of the last events are kept as text for the status line.
 */
#include "canvas_section.hpp"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "kavri/kit_context.hpp"
#include "kavri_pitch/canvas_spectrum.hpp"
#include "kavri_pitch/expression_lanes.hpp"
#include "kavri_pitch/note_canvas.hpp"

namespace gallery {

namespace {

// Has to cover all the notes: the twelfth starts at 0.3 + 0.62 * 11 = 7.12 s and ends at 7.62 s.
constexpr double kClipSeconds = 8.0;

// A dozen notes over two octaves, each a little off its semitone.
std::vector<kavri_pitch::NoteBlob> synthetic_notes() {
    constexpr std::array<float, 12> kPitches = {57.2f, 59.9f, 62.1f, 64.4f, 66.8f, 69.0f,
                                                71.3f, 74.1f, 76.6f, 72.2f, 67.5f, 61.8f};
    std::vector<kavri_pitch::NoteBlob> notes;
    for (std::size_t i = 0; i < kPitches.size(); ++i) {
        kavri_pitch::NoteBlob note;
        // Ids run from 1 to 12, clear of the ids from 100 upward that splitting hands out.
        note.id = i + 1;
        // Notes last 0.5 s and start 0.62 s apart, which leaves gaps of 0.12 s. The fourth runs
        // from 2.16 to 2.66 s.
        note.start = 0.3 + 0.62 * static_cast<double>(i);
        note.end = note.start + 0.5;
        note.pitch = kPitches[i];
        note.detected_pitch = kPitches[i];
        note.loudness = 0.7f;
        notes.push_back(note);
    }
    return notes;
}

// A contour through the notes with a slow vibrato of `depth` semitones: the
// sung one wide, the corrected one narrow.
std::vector<kavri_pitch::ContourFrame> synthetic_contour(const std::vector<kavri_pitch::NoteBlob>& notes,
                                                         double depth) {
    std::vector<kavri_pitch::ContourFrame> frames;
    for (const kavri_pitch::NoteBlob& note : notes) {
        for (double t = note.start; t <= note.end; t += 0.01) {
            // The phase follows clip time, not time within the note, so the sung and corrected
            // contours swing together and differ only in depth. At depth 0.3 a note at 69.0 moves
            // between 68.7 and 69.3.
            const double wobble = depth * std::sin(2.0 * 3.14159265358979 * 5.5 * t);
            frames.push_back({1, note.pitch + static_cast<float>(wobble), t});
        }
    }
    return frames;
}

// A spectrum of the notes' first five harmonics, 100 frames a second, 128
// bins from 0 to 4 kHz, fading over each note.
std::shared_ptr<const kavri_pitch::CanvasSpectrum> synthetic_spectrum(const std::vector<kavri_pitch::NoteBlob>& notes) {
    // Filled through a mutable pointer and returned as a pointer to const, so holders of the
    // result can only read it.
    auto s = std::make_shared<kavri_pitch::CanvasSpectrum>();
    s->frames = static_cast<std::uint64_t>(kClipSeconds * 100.0);
    s->bins = 128;
    s->end = kClipSeconds;
    s->last_bin_hz = 4000.0f;
    // The size depends on frames and bins, which must be set first: 800 * 128 values, one row of
    // bins per frame.
    s->magnitudes.assign(s->frames * s->bins, 0.0f);
    // 128 bins have 127 steps between them, so bin 0 is 0 Hz, bin 127 is 4000 Hz, and a step is
    // about 31.5 Hz.
    const double hz_per_bin = 4000.0 / 127.0;
    for (std::uint64_t f = 0; f < s->frames; ++f) {
        const double t = static_cast<double>(f) / 100.0;
        for (const kavri_pitch::NoteBlob& note : notes) {
            if (t < note.start || t >= note.end) {
                continue;
            }
            // Falls in a straight line from 1.0 at the note's start towards 0.5 at its end.
            const double fade = 1.0 - (t - note.start) / (note.end - note.start) * 0.5;
            const double f0 = 440.0 * std::exp2((note.pitch - 69.0) / 12.0);
            for (int h = 1; h <= 5; ++h) {
                // Rounds to the nearest bin: the third harmonic of a note at 69.0 is 1320 Hz and
                // lands in bin 42.
                const auto bin = static_cast<std::uint64_t>(std::lround(f0 * h / hz_per_bin));
                // Keeps a harmonic above the range from writing into the next frame's row. The
                // highest note here, 76.6, has its fifth harmonic near 3412 Hz, in bin 108.
                if (bin < s->bins) {
                    s->magnitudes[f * s->bins + bin] = static_cast<float>(fade * (1.1 - 0.15 * h));
                }
            }
        }
    }
    return s;
}

// The clip as the gallery edits it: the canvas's committed events applied the
// way the stage view would, so that every tool can be tried by hand.
struct GalleryClip {
    std::vector<kavri_pitch::NoteBlob> notes = synthetic_notes();
    kavri_pitch::NoteSelection selection;
    std::vector<kavri_pitch::TimeHandle> handles{{kavri_pitch::HandleKey{1}, 4.0}};
    double playhead = 2.4;
    kavri_pitch::LoopRange loop{true, 1.5, 3.1};
    kavri_pitch::NoteId next_id = 100;
    std::string last_events;
};

// Returns null for an unknown id. The pointer leads into the notes vector, so inserting or erasing
// notes can make it invalid.
kavri_pitch::NoteBlob* find_note(GalleryClip& clip, kavri_pitch::NoteId id) {
    const auto it = std::find_if(clip.notes.begin(), clip.notes.end(), [id](const auto& n) { return n.id == id; });
    return it == clip.notes.end() ? nullptr : &*it;
}

// Applies one event; returns its kind for the section's event line.
std::string apply_event(GalleryClip& clip, const kavri_pitch::CanvasEvent& event) {
    using namespace kavri_pitch;
    // Pitch, lane and timing events can arrive as previews; those are named in the status line but
    // leave the clip unchanged.
    const auto commit_text = [](bool commit) { return commit ? "" : " (preview)"; };
    if (const auto* e = std::get_if<SelectNotes>(&event)) {
        // Replaces the selection instead of adding to it, so an empty event clears it.
        clip.selection = NoteSelection(e->ids.begin(), e->ids.end());
        return fmt::format("SelectNotes {}", e->ids.size());
    }
    if (const auto* e = std::get_if<Seek>(&event)) {
        clip.playhead = e->time;
        return "Seek";
    }
    if (const auto* e = std::get_if<SetLoopRange>(&event)) {
        clip.loop = {e->command == LoopCommand::Set, e->start, e->end};
        return e->command == LoopCommand::Set ? "SetLoopRange set" : "SetLoopRange clear";
    }
    if (const auto* e = std::get_if<SetPitches>(&event)) {
        for (const NotePitch& p : e->pitches) {
            // Ids that no longer match a note are skipped.
            if (NoteBlob* n = find_note(clip, p.id); n && e->commit) {
                n->pitch = p.pitch;
            }
        }
        return std::string("SetPitches") + commit_text(e->commit);
    }
    if (const auto* e = std::get_if<SetLaneValues>(&event)) {
        for (const NoteValue& v : e->values) {
            if (NoteBlob* n = find_note(clip, v.id); n && e->commit) {
                kavri_pitch::lane_value(*n, e->lane) = v.value;
            }
        }
        return std::string("SetLaneValues") + commit_text(e->commit);
    }
    if (const auto* e = std::get_if<Retime>(&event)) {
        if (e->commit) {
            NoteBlob* n = find_note(clip, e->id);
            // Taken from the old end, before the note is changed. A note moved from an end of 2.66
            // to 2.86 gives a shift of 0.2.
            const double shift = n ? e->new_end - n->end : 0.0;
            if (e->ripple) {
                for (NoteBlob& other : clip.notes) {
                    // Compares with the old end too, which is why the note itself is updated after
                    // this loop. The 5 ms of slack still counts a note that starts just before
                    // that end as following.
                    if (n && other.id != n->id && other.start >= n->end - 0.005) {
                        other.start += shift;
                        other.end += shift;
                    }
                }
            }
            if (n) {
                n->start = e->new_start;
                n->end = e->new_end;
            }
            // Neighbours named by the event get the edge it gives them. This comes after the
            // ripple, so the event's start for the next note overrides a shifted one.
            if (NoteBlob* p = e->previous ? find_note(clip, e->previous->id) : nullptr) {
                p->end = e->previous->new_end;
            }
            if (NoteBlob* x = e->next ? find_note(clip, e->next->id) : nullptr) {
                x->start = e->next->new_start;
            }
        }
        return std::string("Retime") + (e->ripple ? " ripple" : "") + commit_text(e->commit);
    }
    if (const auto* e = std::get_if<SplitNote>(&event)) {
        const auto it = std::find_if(clip.notes.begin(), clip.notes.end(), [&](const auto& n) { return n.id == e->id; });
        // The time must lie strictly inside the note, so neither half is empty.
        if (it != clip.notes.end() && e->time > it->start && e->time < it->end) {
            // Copied before the first half is shortened, because the copy needs the original end.
            // Splitting the fourth note at 2.4 leaves 2.16 to 2.4 and adds 2.4 to 2.66 under a new
            // id.
            NoteBlob second = *it;
            second.id = clip.next_id++;
            second.start = e->time;
            it->end = e->time;
            // Comes last, since inserting invalidates the iterator; placing the copy right after
            // the first half keeps the vector in time order there.
            clip.notes.insert(it + 1, second);
        }
        return "SplitNote";
    }
    if (const auto* e = std::get_if<MergeWithNext>(&event)) {
        NoteBlob* n = find_note(clip, e->id);
        if (const NoteBlob* next = find_note(clip, e->next); n && next) {
            // Extends the first note before the erase, which shifts the elements that `n` and
            // `next` point to. The larger end is kept in case the second note ends earlier.
            n->end = std::max(n->end, next->end);
            std::erase_if(clip.notes, [&](const auto& x) { return x.id == e->next; });
        }
        return "MergeWithNext";
    }
    if (const auto* e = std::get_if<MoveHandle>(&event)) {
        for (TimeHandle& h : clip.handles) {
            if (h.key == e->key) {
                h.time = e->time;
            }
        }
        return "MoveHandle";
    }
    if (const auto* e = std::get_if<DrawCurve>(&event)) {
        // Only reported: the clip holds no curve, and the contours stay as they were built.
        return fmt::format("DrawCurve {} points{}", e->points.size(), commit_text(e->commit));
    }
    if (const auto* e = std::get_if<AuditionPitch>(&event)) {
        return fmt::format("AuditionPitch {:.2f}", e->pitch);
    }
    if (std::holds_alternative<GridDoubleClicked>(event)) {
        return "GridDoubleClicked";
    }
    if (std::holds_alternative<SnapToScale>(event)) {
        return "SnapToScale";
    }
    return "event";
}

// Keys 1 to 9 choose the tool; S and R flip snap and ripple.
void read_section_keys(kavri::KitContext& kit, kavri_pitch::CanvasViewport& viewport) {
    for (int tool = 0; tool < 9; ++tool) {
        // Adds the loop index to the key and uses it as the tool's value, so the digit keys must
        // be consecutive in the enum and the tools must keep the order of kToolNames.
        if (kit.events().consume_key(static_cast<kavri::Key>(static_cast<int>(kavri::Key::Num1) + tool))) {
            viewport.tool = static_cast<kavri_pitch::CanvasTool>(tool);
        }
    }
    if (kit.events().consume_key(kavri::Key::S)) {
        viewport.snap = !viewport.snap;
    }
    if (kit.events().consume_key(kavri::Key::R)) {
        viewport.ripple = !viewport.ripple;
    }
}

constexpr std::array<const char*, 9> kToolNames = {"select", "draw", "formant", "gain", "vibrato",
                                                   "split",  "glue", "warp",    "pan"};

}  // namespace

float draw_canvas_section(const kavri::Painter& painter, const kavri::ThemePalette& palette, kavri::Point origin) {
    // These statics are initialized in order on the first call, the clip before what is derived
    // from its notes. The contours and the spectrum aren't rebuilt, so they stay in place when
    // notes are moved.
    static GalleryClip clip;
    static const std::vector<kavri_pitch::ContourFrame> sung = synthetic_contour(clip.notes, 0.3);
    static const std::vector<kavri_pitch::ContourFrame> corrected = synthetic_contour(clip.notes, 0.05);
    static kavri_pitch::CanvasViewport viewport = kavri_pitch::new_canvas_viewport();
    static const std::shared_ptr<const kavri_pitch::CanvasSpectrum> spectrum = synthetic_spectrum(clip.notes);

    painter.text(origin, kavri::FontFamily::Emphasis, 14.0f, palette.text, "Note canvas");
    const float top = origin.y + 28.0f;
    kavri::KitContext* kit = kavri::current_kit_context();
    if (kit == nullptr) {
        // Without a kit context only the heading is painted, yet the full height is returned so
        // the layout stays the same.
        return kCanvasSectionHeight + 28.0f;
    }
    // Read before the status text is formatted, so a new tool or switch shows in the same pass.
    read_section_keys(*kit, viewport);
    const std::string status =
        fmt::format("tool {} (keys 1-9) \u00b7 snap {} (S) \u00b7 ripple {} (R) \u00b7 {}",
                    kToolNames[static_cast<std::size_t>(viewport.tool)], viewport.snap ? "on" : "off",
                    viewport.ripple ? "on" : "off", clip.last_events.empty() ? "no events yet" : clip.last_events);
    painter.text({origin.x + 140.0f, origin.y + 3.0f}, kavri::FontFamily::Proportional, 11.0f, palette.weak_text, status);
    kavri_pitch::CanvasInput input =
        kavri_pitch::new_canvas_input(kavri_pitch::kCanvasIdText, clip.notes, kClipSeconds);
    input.detected_contour = sung;
    input.corrected_contour = corrected;
    // The canvas gets a pointer to the clip's own selection, which stays valid because the clip is
    // static.
    input.selection = &clip.selection;
    input.handles = clip.handles;
    input.loop_range = clip.loop;
    input.spectrum = spectrum;
    // D major, tonic D.
    input.snap_mask.allowed = {false, true, true, false, true, false, true, true, false, true, false, true};
    // Counts semitones from C, like the positions in the mask above: 2 is D.
    input.snap_mask.tonic = 2;
    input = kavri_pitch::with_playhead(std::move(input), clip.playhead);

    ImGui::SetCursorScreenPos({origin.x, top});
    ImGui::BeginChild("canvas-section", {kCanvasSectionWidth, kCanvasSectionHeight}, false,
                      ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoBackground);
    const kavri_pitch::CanvasOutput output = kavri_pitch::show_note_canvas(input, *kit, viewport);
    ImGui::EndChild();
    // Events are applied after the canvas has been drawn, so the notes don't change while it works
    // on them. A pass without events keeps the previous text in the status line.
    if (!output.events.empty()) {
        clip.last_events.clear();
        for (const kavri_pitch::CanvasEvent& event : output.events) {
            clip.last_events += (clip.last_events.empty() ? "" : ", ") + apply_event(clip, event);
        }
        kit->request_repaint();  // the event line above the canvas shows them next frame
    }
    return kCanvasSectionHeight + 28.0f;
}

}  // namespace gallery
