/*
 * Builds a pitch contour and a note list from one short list of notes, so that the two describe
 * the same take. lead_of turns MIDI numbers into Hz with midi_hz, samples them into the contour,
 * then copies the points inside each note's range into that note. Small helpers wrap a mode or a
 * tonic into the specs the harmony code takes.
 */
#pragma once
// Lead takes for the harmony tests: steady notes on exact MIDI pitches
// (A4 = 440 Hz) with a matching contour, one point every 10 frames.

#include <cmath>
#include <vector>

#include "pitch/harmony/harmony_voice.hpp"

namespace pitch::testing {

inline constexpr double kA4 = 440.0;

// Twelve semitones double the frequency: 69 gives 440 Hz, 81 gives 880 Hz and 60 about 261.63 Hz.
inline float midi_hz(double midi) { return static_cast<float>(kA4 * std::exp2((midi - 69.0) / 12.0)); }

struct LeadNote {
    std::uint64_t start;
    std::uint64_t end;
    double midi;
    // Reaches only the note's expression; the contour stays flat whatever the drift.
    float drift_cents = 0.0f;
};

struct Lead {
    PitchCurve contour;
    NoteSequence notes;
};

// Notes get ids 1, 2, ...; the contour is unvoiced outside them.
inline Lead lead_of(std::uint32_t rate, std::uint64_t frames, const std::vector<LeadNote>& spec) {
    // The last value is the next free id: three notes take ids 1 to 3 and leave 4.
    Lead lead{{rate, frames, {}}, {rate, frames, {}, spec.size() + 1}};
    for (std::uint64_t p = 0; p < frames; p += 10) {
        std::optional<float> hz;
        for (const LeadNote& n : spec) {
            // The end is exclusive, so adjoining notes do not compete for a point. There is no
            // break, so where notes overlap the later entry sets the pitch.
            if (p >= n.start && p < n.end) hz = midi_hz(n.midi);
        }
        lead.contour.points.push_back({p, hz});
    }
    for (std::size_t i = 0; i < spec.size(); ++i) {
        Note note;
        note.id = NoteId{i + 1};
        note.range = {spec[i].start, spec[i].end};
        note.center = midi_hz(spec[i].midi);
        note.confidence = 1.0f;
        note.expression.drift_cents = spec[i].drift_cents;
        for (const PitchPoint& p : lead.contour.points) {
            // Points stay on the 10-frame grid: a note starting at 405 gets its first point at
            // 410.
            if (p.position >= note.range.start && p.position < note.range.end) note.source_curve.push_back(p);
        }
        lead.notes.notes.push_back(note);
    }
    return lead;
}

inline VoiceSpec voice_with(VoiceMode mode, VoiceSettings settings = {}) {
    VoiceSpec spec;
    spec.id = 1;
    spec.mode = std::move(mode);
    spec.settings = settings;
    return spec;
}

inline harmony::Scale scale_of(harmony::Note tonic, harmony::ScaleKind::Tag tag) {
    return harmony::Scale{tonic, harmony::ScaleKind{tag, 0}};
}

}  // namespace pitch::testing
