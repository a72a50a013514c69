#include "canvas_section.hpp"

#include <imgui.h>

#include <array>
#include <cmath>
#include <vector>

#include "kavri/kit_context.hpp"
#include "kavri_pitch/note_canvas.hpp"

namespace gallery {

namespace {

constexpr double kClipSeconds = 8.0;

// A dozen notes over two octaves, each a little off its semitone.
std::vector<kavri_pitch::NoteBlob> synthetic_notes() {
    constexpr std::array<float, 12> kPitches = {57.2f, 59.9f, 62.1f, 64.4f, 66.8f, 69.0f,
                                                71.3f, 74.1f, 76.6f, 72.2f, 67.5f, 61.8f};
    std::vector<kavri_pitch::NoteBlob> notes;
    for (std::size_t i = 0; i < kPitches.size(); ++i) {
        kavri_pitch::NoteBlob note;
        note.id = i + 1;
        note.start = 0.3 + 0.62 * static_cast<double>(i);
        note.end = note.start + 0.5;
        note.pitch = kPitches[i];
        note.detected_pitch = kPitches[i];
        note.loudness = 0.7f;
        notes.push_back(note);
    }
    return notes;
}

// The sung contour through the notes, with a slow vibrato.
std::vector<kavri_pitch::PitchPoint> synthetic_contour(const std::vector<kavri_pitch::NoteBlob>& notes) {
    std::vector<kavri_pitch::PitchPoint> points;
    for (const kavri_pitch::NoteBlob& note : notes) {
        for (double t = note.start; t <= note.end; t += 0.01) {
            const double wobble = 0.3 * std::sin(2.0 * 3.14159265358979 * 5.5 * t);
            points.push_back({t, note.pitch + static_cast<float>(wobble)});
        }
    }
    return points;
}

}  // namespace

float draw_canvas_section(const kavri::Painter& painter, const kavri::ThemePalette& palette, kavri::Point origin) {
    static const std::vector<kavri_pitch::NoteBlob> notes = synthetic_notes();
    static const std::vector<kavri_pitch::PitchPoint> contour = synthetic_contour(notes);
    static const std::array<kavri_pitch::PitchCurve, 1> curves = {{{contour}}};
    static kavri_pitch::CanvasViewport viewport = kavri_pitch::new_canvas_viewport();

    painter.text(origin, kavri::FontFamily::Emphasis, 14.0f, palette.text, "Note canvas");
    const float top = origin.y + 28.0f;
    kavri::KitContext* kit = kavri::current_kit_context();
    if (kit == nullptr) {
        return kCanvasSectionHeight + 28.0f;
    }
    kavri_pitch::CanvasInput input = kavri_pitch::new_canvas_input(kavri_pitch::kCanvasIdText, notes, kClipSeconds);
    input.curves = curves;
    input = kavri_pitch::with_playhead(std::move(input), 2.4);

    ImGui::SetCursorScreenPos({origin.x, top});
    ImGui::BeginChild("canvas-section", {kCanvasSectionWidth, kCanvasSectionHeight}, false,
                      ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoBackground);
    kavri_pitch::show_note_canvas(input, *kit, viewport);
    ImGui::EndChild();
    return kCanvasSectionHeight + 28.0f;
}

}  // namespace gallery
