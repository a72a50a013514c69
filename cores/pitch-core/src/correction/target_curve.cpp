#include "pitch/correction/target_curve.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>

#include "pitch/notes/note_expression.hpp"

namespace pitch {

namespace {

constexpr double kMinPitch = 7.006492321624085e-46;  // 2^-150
constexpr double kTwoPi = 2.0 * std::numbers::pi;

std::unexpected<CorrectionError> invalid(const char* text) { return std::unexpected(CorrectionError::invalid(text)); }

bool params_equal(const CorrectionParams& a, const CorrectionParams& b) {
    return std::all_of(kCorrectionFields.begin(), kCorrectionFields.end(),
                       [&](const CorrectionField& f) { return a.*f.value == b.*f.value; });
}

// Edges of [s, e): s - 1, s, e - 1, e, within the contour.
void push_edges(std::vector<std::uint64_t>& positions, FrameRange range, std::uint64_t frames) {
    if (range.start > 0) positions.push_back(range.start - 1);
    positions.push_back(range.start);
    if (range.end > 0) positions.push_back(range.end - 1);
    if (range.end < frames) positions.push_back(range.end);
}

double sign_of(double k) {
    if (std::isnan(k)) return k;
    return k < 0.0 ? -1.0 : 1.0;
}

}  // namespace

std::expected<PitchCurve, CorrectionError> build_target_curve(const PitchCurve& contour, const NoteSequence& sequence,
                                                              std::optional<std::span<const AutomaticTarget>> automatic,
                                                              const CorrectionLayers& layers,
                                                              const concurrency::CancelToken& token) {
    if (auto valid = validate_correction_layers(layers, sequence); !valid) return std::unexpected(valid.error());
    if (contour.rate != sequence.rate || contour.frames != sequence.source_frames) {
        return invalid("note sequence and contour have different sources");
    }
    std::map<std::uint64_t, Target> auto_targets;
    if (automatic) {
        for (const auto& [id, target] : *automatic) {
            const bool known = std::any_of(sequence.notes.begin(), sequence.notes.end(),
                                           [&](const Note& n) { return n.id == id; });
            if (!known || !auto_targets.emplace(id.value, target).second) {
                return invalid("duplicate or unknown automatic target note");
            }
        }
    }
    std::map<std::uint64_t, const NoteEdit*> edits;
    for (const NoteEdit& edit : layers.notes) edits.emplace(edit.id.value, &edit);

    std::vector<VibratoPhase> phases;
    phases.reserve(sequence.notes.size());
    for (const Note& note : sequence.notes) phases.push_back(fit_vibrato_phase(note, contour.rate));

    const CorrectionParams base = apply_parameter_patch(layers.global, layers.track);
    auto automatic_of = [&](const Note& note) {
        const auto found = auto_targets.find(note.id.value);
        return found == auto_targets.end() ? Target::keep() : found->second;
    };
    auto edit_of = [&](const Note& note) -> const NoteEdit* {
        const auto found = edits.find(note.id.value);
        return found == edits.end() ? nullptr : found->second;
    };

    std::vector<std::uint64_t> positions;
    positions.reserve(contour.points.size());
    for (const PitchPoint& point : contour.points) positions.push_back(point.position);
    for (const NoteEdit& edit : layers.notes) {
        for (const DrawnPoint& point : edit.curve) positions.push_back(point.position);
    }
    if (automatic) {
        for (const Note& note : sequence.notes) {
            const Target rule = automatic_of(note);
            const NoteEdit* edit = edit_of(note);
            bool marked = rule.kind == Target::Kind::Bypass;
            if (edit) {
                const Target chosen = edit->target.value_or(rule);
                marked = marked || (edit->target && edit->target->kind != rule.kind) ||
                         (rule.kind == Target::Kind::Tune && chosen.frequency_hz != rule.frequency_hz) ||
                         edit->manual_cents != 0.0f || !params_equal(apply_parameter_patch(base, edit->parameters), base) ||
                         std::any_of(edit->curve.begin(), edit->curve.end(),
                                     [](const DrawnPoint& p) { return p.offset_cents != 0.0f; });
            }
            if (marked) push_edges(positions, note.range, contour.frames);
        }
    }
    for (const SelectionEdit& selection : layers.selections) push_edges(positions, selection.range, contour.frames);
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());

    std::vector<PitchPoint> emitted;
    emitted.reserve(positions.size());
    bool changed = false;
    std::size_t cursor = 0;
    const double rate = contour.rate;
    for (const std::uint64_t y : positions) {
        if (token.is_cancelled()) return std::unexpected(CorrectionError{CorrectionError::Cancelled{}});
        while (cursor < sequence.notes.size() && sequence.notes[cursor].range.end <= y) ++cursor;
        const Note* note = nullptr;
        if (cursor < sequence.notes.size() && sequence.notes[cursor].range.start <= y) note = &sequence.notes[cursor];

        Target rule = Target::keep();
        CorrectionParams params = base;
        const NoteEdit* edit = nullptr;
        if (note) {
            edit = edit_of(*note);
            rule = edit && edit->target ? *edit->target : automatic_of(*note);
            if (edit) params = apply_parameter_patch(base, edit->parameters);
        }
        for (const SelectionEdit& selection : layers.selections) {
            if (selection.range.start <= y && y < selection.range.end) {
                params = apply_parameter_patch(params, selection.parameters);
            }
        }

        const std::optional<float> src = pitch_at(contour, y);
        if (!src || (note && rule.kind == Target::Kind::Bypass)) {
            emitted.push_back({y, src});
            continue;
        }
        double total = params.offset_cents + params.fine_cents + 100.0 * static_cast<double>(params.shift_semitones);
        if (note) {
            const VibratoPhase& phase = phases[static_cast<std::size_t>(note - sequence.notes.data())];
            const double t = static_cast<double>(y - note->range.start) / rate;
            const double dur = static_cast<double>(note->range.end - note->range.start) / rate;
            const double pos = t / dur;
            const double onset = params.vibrato_onset_ms * 0.001;
            const double ramp = onset == 0.0 ? 1.0 : std::clamp((t - onset) / 0.04, 0.0, 1.0);
            const double r = params.vibrato_rate_hz != 0.0f ? static_cast<double>(params.vibrato_rate_hz) : phase.rate_hz;
            const double r2 = r > 0.0 ? kTwoPi * r : kTwoPi * 5.5;
            const double v_new = ramp * (params.vibrato_preserve * (phase.sin_cents * std::sin(kTwoPi * r * t) +
                                                                    phase.cos_cents * std::cos(kTwoPi * r * t)) +
                                         params.vibrato_depth_cents * std::sin(r2 * (t - onset)));
            const double v_src = phase.sin_cents * std::sin(kTwoPi * phase.rate_hz * t) +
                                 phase.cos_cents * std::cos(kTwoPi * phase.rate_hz * t);
            const double d = 1200.0 * std::log2(static_cast<double>(*src) / static_cast<double>(note->center));
            const double drift_line = static_cast<double>(note->expression.drift_cents) * (pos - 0.5);
            const double n = (v_new - v_src) + ((d - drift_line) - v_src) * (params.modulation - 1.0) +
                             (d - params.drift * drift_line);
            double x = params.tilt_cents * (pos - 0.5) + params.scale * n - d;
            if (rule.kind == Target::Kind::Tune) {
                const double k = 1200.0 * std::log2(static_cast<double>(rule.frequency_hz) / static_cast<double>(note->center));
                const double excess = std::max(std::abs(k) - params.flex_cents, 0.0);
                const double approach = params.retune_ms > 0.0f ? 1.0 - std::exp(-1000.0 * t / params.retune_ms) : 1.0;
                const double weight = std::clamp((dur - 0.15) / 0.65, 0.0, 1.0);
                x += (1.0 - pos * params.humanize * weight) * approach * params.center * sign_of(k) * excess;
            }
            if (params.transition_ms > 0.0f) {
                const double edge = std::clamp(std::min(t, dur - t) * 1000.0 / params.transition_ms, 0.0, 1.0);
                x *= edge * edge * (3.0 - 2.0 * edge);
            }
            total += x;
            if (edit) total += edit->manual_cents + drawn_offset_at(edit->curve, y);
        }
        total = std::clamp(total, -static_cast<double>(params.limit_cents), static_cast<double>(params.limit_cents));
        float pitch = *src;
        if (total != 0.0) {
            const double moved = static_cast<double>(*src) * std::exp2(total / 1200.0);
            pitch = static_cast<float>(moved);
            if (!(moved > kMinPitch) || !std::isfinite(pitch)) return invalid("target pitch is outside numeric range");
            changed = changed || pitch != *src;
        }
        emitted.push_back({y, pitch});
    }
    if (!changed) return contour;
    auto curve = make_pitch_curve(contour.rate, contour.frames, std::move(emitted));
    if (!curve) return std::unexpected(CorrectionError{curve.error()});
    return *curve;
}

}  // namespace pitch
