/*
 * Derives a note's center, pitch curve, confidence and expression from a range of the pitch track.
 * Voiced pitches become cents around the center, a straight line through them gives the drift, and
 * what remains around the line is searched for vibrato; a glide is considered when no vibrato was
 * found. The phase fit works later on a finished note and rebuilds the same kind of residual from
 * its stored curve, center and drift.
 */
#include "pitch/notes/note_expression.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <limits>
#include <utility>
#include <vector>

namespace pitch {

namespace {

struct VoicedRecord {
    std::uint64_t position;
    float pitch;
    // Relative to the note's center: 0 at the center, 1200 an octave above.
    double cents;
};

struct Line {
    // Cents over the whole voiced span, not per second, because time is normalised to 0..1.
    double slope = 0.0;
    double rms = 0.0;
    std::vector<double> residuals;
};

// Least-squares line of cents over normalised time, and the residuals around it.
Line fit_drift_line(const std::vector<VoicedRecord>& records) {
    Line line;
    const std::size_t m = records.size();
    if (m == 0) return line;
    const std::uint64_t first = records.front().position;
    // A single record has no span; dividing by 1 instead avoids 0/0.
    const double span = records.back().position == first ? 1.0 : static_cast<double>(records.back().position - first);
    std::vector<double> t(m);
    double mean_t = 0.0, mean_c = 0.0;
    for (std::size_t k = 0; k < m; ++k) {
        t[k] = static_cast<double>(records[k].position - first) / span;
        mean_t += t[k];
        mean_c += records[k].cents;
    }
    mean_t /= static_cast<double>(m);
    mean_c /= static_cast<double>(m);
    double num = 0.0, den = 0.0;
    for (std::size_t k = 0; k < m; ++k) {
        num += (t[k] - mean_t) * (records[k].cents - mean_c);
        den += (t[k] - mean_t) * (t[k] - mean_t);
    }
    // Cents of 0, 10 and 20 at even spacing give num 10 and den 0.5, so a slope of 20, the full
    // rise. A single record gives den 0 and is treated as flat.
    line.slope = den > 1e-9 ? num / den : 0.0;
    line.residuals.resize(m);
    double squares = 0.0;
    for (std::size_t k = 0; k < m; ++k) {
        line.residuals[k] = (records[k].cents - mean_c) - (t[k] - mean_t) * line.slope;
        squares += line.residuals[k] * line.residuals[k];
    }
    line.rms = std::sqrt(squares / static_cast<double>(m));
    return line;
}

// Vibrato from the residuals of a fully voiced note; T is the frame duration.
// The onset is the frame index within the note where the vibrato begins.
std::optional<std::pair<Vibrato, std::size_t>> detect_vibrato(const Line& line, double frame_seconds) {
    const auto& r = line.residuals;
    const std::int64_t m = static_cast<std::int64_t>(r.size());
    // Lags are vibrato periods in frames, for rates from 3.5 to 8.5 Hz. At 10 ms a frame that is
    // 12 to 28.
    const std::int64_t min_lag = std::max<std::int64_t>(static_cast<std::int64_t>(std::ceil(1.0 / (8.5 * frame_seconds))), 2);
    // The cap at half the note demands two full periods: 20 such frames allow a lag of 10 at most,
    // below the minimum of 12, so nothing is detected.
    const std::int64_t max_lag = std::max<std::int64_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(std::floor(1.0 / (3.5 * frame_seconds))), m / 2), 0);
    if (min_lag > max_lag) return std::nullopt;

    std::int64_t best_lag = min_lag;
    double best_corr = -std::numeric_limits<double>::infinity();
    for (std::int64_t g = min_lag; g <= max_lag; ++g) {
        double cross = 0.0, head = 0.0, tail = 0.0;
        for (std::int64_t k = 0; k + g < m; ++k) {
            cross += r[k] * r[k + g];
            head += r[k] * r[k];
            tail += r[k + g] * r[k + g];
        }
        // Dividing by the energy of both overlapping parts keeps long lags, which sum fewer
        // products, comparable with short ones. The floor prevents division by zero on a flat
        // contour.
        const double corr = cross / std::max(std::sqrt(head * tail), 1e-10);
        if (corr >= best_corr) {  // ties go to the larger lag
            best_corr = corr;
            best_lag = g;
        }
    }
    if (best_corr < 0.58) return std::nullopt;

    std::int64_t onset = 0;
    // Slides a window one period long and takes the first whose RMS reaches 0.6 of the whole
    // note's; if none does, the onset stays 0.
    for (std::int64_t s = 0; s + best_lag <= m; ++s) {
        double squares = 0.0;
        for (std::int64_t k = s; k < s + best_lag; ++k) squares += r[k] * r[k];
        if (std::sqrt(squares / static_cast<double>(best_lag)) >= 0.6 * line.rms) {
            onset = s;
            break;
        }
    }
    // The zero onset is filled in by the caller, which knows source positions. A sine's peak is
    // its RMS times the square root of 2, so an RMS of 20 cents gives a depth of about 28.
    const Vibrato vibrato{0, static_cast<float>(1.0 / (static_cast<double>(best_lag) * frame_seconds)),
                          static_cast<float>(line.rms * std::numbers::sqrt2)};
    return std::pair{vibrato, static_cast<std::size_t>(onset)};
}

}  // namespace

std::expected<Note, NoteAnalysisError> analyze_note_range(const PitchTrack& track, NoteId id, std::uint64_t start,
                                                          std::uint64_t end, std::optional<float> manual_center) {
    const auto& frames = track.frames;
    auto below = [&](std::uint64_t position) { return frames_before(track, position); };
    const std::size_t lo = below(start);
    const std::size_t hi = std::max(lo, below(end));

    float center = 0.0f;
    // A center given by hand also lets a range without voiced frames become a note.
    if (manual_center) {
        center = *manual_center;
    } else {
        std::vector<float> pitches;
        for (std::size_t i = lo; i < hi; ++i) {
            if (frames[i].pitch) pitches.push_back(*frames[i].pitch);
        }
        if (pitches.empty()) {
            return std::unexpected(
                NoteAnalysisError::invalid_input("note range needs voiced analysis or a manually chosen center"));
        }
        std::sort(pitches.begin(), pitches.end());
        // The median resists a few stray octave errors. With an even count it is the upper middle
        // value: 200, 210, 220, 230 give 220.
        center = pitches[pitches.size() / 2];
    }

    Note note;
    note.id = id;
    note.range = {start, end};
    note.center = center;
    double confidence_sum = 0.0;
    std::vector<VoicedRecord> records;
    note.source_curve.reserve(hi - lo);
    for (std::size_t i = lo; i < hi; ++i) {
        const PitchFrame& frame = frames[i];
        note.source_curve.push_back({frame.source_position, frame.pitch});
        if (frame.pitch) {
            confidence_sum += frame.confidence;
            records.push_back({frame.source_position, *frame.pitch,
                               1200.0 * std::log2(static_cast<double>(*frame.pitch) / static_cast<double>(center))});
        }
    }
    // Unvoiced frames count as zero confidence: 8 frames at 0.9 out of 10 give 0.72.
    note.confidence = static_cast<float>(confidence_sum / static_cast<double>(std::max<std::size_t>(hi - lo, 1)));

    if (records.empty()) return note;
    const Line line = fit_drift_line(records);
    note.expression.drift_cents = static_cast<float>(line.slope);
    note.expression.modulation_rms_cents = static_cast<float>(line.rms);

    const double frame_seconds = static_cast<double>(track.analysis_hop) / static_cast<double>(track.analysis_rate);
    // Vibrato detection needs evenly spaced residuals, and its onset index maps to a track frame
    // below only when no frame was skipped.
    const bool fully_voiced = records.size() == hi - lo;
    if (fully_voiced && line.rms >= 8.0 && static_cast<double>(records.size()) * frame_seconds >= 0.34) {
        if (auto found = detect_vibrato(line, frame_seconds)) {
            found->first.onset = frames[lo + found->second].source_position;
            note.expression.vibrato = found->first;
        }
    }
    // A glide needs a steep line with little scatter: at a slope of 200 cents the RMS must stay
    // under 48.
    if (!note.expression.vibrato && std::abs(line.slope) > 120.0 && 0.24 * std::abs(line.slope) > line.rms) {
        note.expression.glide = Glide{records.front().pitch, records.back().pitch};
    }
    return note;
}

VibratoPhase fit_vibrato_phase(const Note& note, std::uint32_t sample_rate) {
    if (!note.expression.vibrato || sample_rate == 0) return {};
    const double rate_hz = note.expression.vibrato->rate_hz;
    const double length = static_cast<double>(note.range.end - note.range.start);
    const double drift = note.expression.drift_cents;
    double s_ss = 0.0, s_cc = 0.0, s_sc = 0.0, s_us = 0.0, s_uc = 0.0;
    for (const PitchPoint& point : note.source_curve) {
        if (!point.pitch) continue;
        // Phase counts from the note's start, not from the vibrato onset. Positions and
        // sample_rate must share one time base: at 5 Hz and 48000, x = 9600 is one full cycle.
        const double x = static_cast<double>(point.position - note.range.start);
        const double phi = 2.0 * std::numbers::pi * rate_hz * x / static_cast<double>(sample_rate);
        const double t = x / length;
        // Removes the drift line, centred so that it is zero halfway through the note.
        const double u = 1200.0 * std::log2(static_cast<double>(*point.pitch) / static_cast<double>(note.center)) -
                         (t - 0.5) * drift;
        const double s = std::sin(phi), c = std::cos(phi);
        s_ss += s * s;
        s_cc += c * c;
        s_sc += s * c;
        s_us += u * s;
        s_uc += u * c;
    }
    // Solves the two normal equations for sine and cosine weights at the fixed rate. A single
    // point makes the determinant zero, and the negated test also rejects NaN.
    const double det = s_ss * s_cc - s_sc * s_sc;
    if (!(det > 1e-9)) return {};
    return {(s_cc * s_us - s_sc * s_uc) / det, (s_ss * s_uc - s_sc * s_us) / det, rate_hz};
}

}  // namespace pitch
