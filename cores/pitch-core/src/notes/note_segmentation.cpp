// Note segmentation.
//
// Sections: helpers of the boundary search (trimmed range, peaks,
// candidates, slow glides, confidence dips, level dips); octave flickers,
// short and moving pieces, the voice's onset, bridged dropouts, a note's
// release and a run's confidence; settings and their JSON text;
// partition_note_boundaries; segment_notes and its two entries.

#include "pitch/notes/note_segmentation.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>

#include "json/writer.hpp"
#include "notes/note_spectrum_grid.hpp"
#include "pitch/notes/note_boundaries.hpp"
#include "pitch/notes/note_expression.hpp"
#include "pitch/notes/note_sequence_json.hpp"

namespace pitch {

namespace {

NoteAnalysisError cancelled() { return NoteAnalysisError::of(NoteAnalysisError::Kind::Cancelled); }

// Frame confidence the segmentation takes as the detector being sure.
constexpr float kSureConfidence = 0.88f;

struct Candidate {
    std::size_t position;
    double score;
};

// Range of the d <= 6 cents values, ignoring one outlier once there are five or more.
float trimmed_range(std::span<const float> values) {
    std::array<float, 6> sorted{};
    const std::size_t d = std::min(values.size(), sorted.size());
    if (d == 0) return 0.0f;
    std::copy_n(values.begin(), d, sorted.begin());
    std::sort(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(d));
    if (d < 5) return sorted[d - 1] - sorted[0];
    return std::min(sorted[d - 2] - sorted[0], sorted[d - 1] - sorted[1]);
}

// Strictly above the up to two values before, not below the up to two after.
bool is_peak(const std::vector<BoundaryScore>& scores, std::size_t at, float BoundaryScore::*field) {
    const float v = scores[at].*field;
    if (!(v > 0.0f)) return false;
    for (std::size_t t = 1; t <= 2; ++t) {
        if (at >= t && !(v > scores[at - t].*field)) return false;
        if (at + t < scores.size() && !(v >= scores[at + t].*field)) return false;
    }
    return true;
}

std::vector<Candidate> boundary_candidates(const std::vector<BoundaryScore>& scores, std::size_t N, std::size_t n) {
    std::vector<Candidate> candidates{{0, 0.0}};
    for (std::size_t k = 0; k < scores.size(); ++k) {
        const bool pitch_peak = is_peak(scores, k, &BoundaryScore::pitch_score);
        const bool level_peak = is_peak(scores, k, &BoundaryScore::level_score);
        if (!pitch_peak && !level_peak) continue;
        const float score = std::max(pitch_peak ? scores[k].pitch_score : 0.0f,
                                     level_peak ? scores[k].level_score : 0.0f);
        candidates.push_back({N + k, score});
    }
    candidates.push_back({n, 0.0});
    return candidates;
}

// Adds a candidate at `position` (strictly inside the run), keeping the
// list ascending; one already there keeps the larger score.
void add_candidate(std::vector<Candidate>& candidates, std::size_t position, double score) {
    const auto at = std::lower_bound(candidates.begin() + 1, candidates.end() - 1, position,
                                     [](const Candidate& c, std::size_t p) { return c.position < p; });
    if (at != candidates.end() - 1 && at->position == position) {
        at->score = std::max(at->score, score);
    } else {
        candidates.insert(at, {position, score});
    }
}

// Glides too slow for the ramp test frame by frame (a smooth contour moving
// 20 to 40 cents a frame from one held pitch to the next): the same test on
// the contour averaged over pairs of frames, a candidate where the contour
// crosses the midpoint, none inside vibrato.
void add_slow_glides(std::vector<Candidate>& candidates, std::span<const float> c, float frame_seconds,
                     const NoteSegmentation& settings) {
    const std::size_t n = c.size();
    const std::size_t N = settings.min_note_frames;
    std::vector<float> pairs(n / 2);
    for (std::size_t j = 0; j < pairs.size(); ++j) pairs[j] = (c[2 * j] + c[2 * j + 1]) / 2.0f;
    const VibratoWindows windows = vibrato_windows(frame_seconds);
    for (std::size_t j = 6; j < pairs.size(); ++j) {
        const ContourRamp ramp = contour_ramp(pairs, j, settings.change_cents);
        if (!(ramp.score > 0.0f)) continue;
        const float sign = pairs[j] >= ramp.midpoint ? 1.0f : -1.0f;
        std::size_t at = 2 * j;
        for (std::size_t q = 2 * j - 1; q < std::min(n, 2 * j + 2); ++q) {
            if ((c[q] - ramp.midpoint) * sign >= 0.0f && (c[q - 1] - ramp.midpoint) * sign <= 0.0f) {
                at = q;
                break;
            }
        }
        if (at < N || at > n - N || local_vibrato_period(windows, c, at, settings.change_cents)) continue;
        add_candidate(candidates, at, ramp.score);
    }
}

// A consonant or a breath between two sung notes that the detector does not
// quite lose: its confidence falls below min_run_confidence between frames
// it is sure of (kSureConfidence within six frames on both sides). A
// candidate at the first sure frame after the dip's lowest frame, scored
// by how deep the dip goes below the sure level.
void add_confidence_dips(std::vector<Candidate>& candidates, std::span<const PitchFrame> frames,
                         const NoteSegmentation& settings) {
    const float low = settings.min_run_confidence;
    if (!(low < kSureConfidence)) return;
    const std::size_t n = frames.size();
    const std::size_t N = settings.min_note_frames;
    constexpr std::size_t kSide = 6;
    const auto confidence = [&](std::size_t k) { return frames[k].confidence; };
    for (std::size_t k = 1; k + 1 < n; ++k) {
        const float v = confidence(k);
        if (!(v < low && v <= confidence(k - 1) && v < confidence(k + 1))) continue;
        bool sure_before = false;
        for (std::size_t j = k - std::min(k, kSide); j < k; ++j) {
            sure_before = sure_before || confidence(j) >= kSureConfidence;
        }
        std::optional<std::size_t> sure_again;
        for (std::size_t j = k + 1; j < std::min(n, k + kSide + 1) && !sure_again; ++j) {
            if (confidence(j) >= kSureConfidence) sure_again = j;
        }
        if (!sure_before || !sure_again || *sure_again < N || *sure_again > n - N) continue;
        add_candidate(candidates, *sure_again, (kSureConfidence - v) / (kSureConfidence - low));
    }
}

// Where a cut at `at` starts its note when it falls in a dip of the level
// (the consonant between two sung syllables, at least 0.55 x reattack_db
// below the frames around it): the lowest frame from onset_back_frames
// before the cut to onset_ahead_frames after it, then the first frame whose
// level has risen half way out of the dip, within four frames. `lo` and
// `hi` bound the result. `at` when there is no such dip.
std::size_t after_level_dip(std::span<const PitchFrame> frames, std::size_t at, std::size_t lo, std::size_t hi,
                            const NoteSegmentation& settings) {
    const std::size_t from = std::max(at - std::min<std::size_t>(at, settings.onset_back_frames), lo);
    const std::size_t to = std::min(at + settings.onset_ahead_frames, hi);
    if (from > to) return at;
    const auto level = [&](std::size_t k) { return frames[k].level_dbfs; };
    std::size_t bottom = from;
    for (std::size_t k = from; k <= to; ++k) {
        if (level(k) < level(bottom)) bottom = k;
    }
    constexpr std::size_t kRise = 4;
    float before = -std::numeric_limits<float>::infinity();
    for (std::size_t k = bottom - std::min<std::size_t>(bottom, 6); k < bottom; ++k) {
        before = std::max(before, level(k));
    }
    float after = -std::numeric_limits<float>::infinity();
    const std::size_t rise_end = std::min(frames.size(), bottom + 1 + kRise);
    for (std::size_t k = bottom + 1; k < rise_end; ++k) after = std::max(after, level(k));
    const float dip = std::min(before, after) - level(bottom);
    if (!(dip >= 0.55f * settings.reattack_db)) return at;
    const std::size_t last = std::min(rise_end - 1, hi);
    std::size_t risen = bottom;
    while (risen < last && level(risen) < level(bottom) + dip / 2.0f) ++risen;
    return risen;
}

// Index of the last candidate before `end` whose position is at most `limit`, if any.
std::optional<std::size_t> last_at_or_below(const std::vector<Candidate>& candidates, std::size_t end,
                                            std::size_t limit) {
    const auto it = std::upper_bound(candidates.begin(), candidates.begin() + static_cast<std::ptrdiff_t>(end), limit,
                                     [](std::size_t x, const Candidate& c) { return x < c.position; });
    if (it == candidates.begin()) return std::nullopt;
    return static_cast<std::size_t>(it - candidates.begin()) - 1;
}

float median_of(std::vector<float> values) {
    const auto mid = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), mid, values.end());
    return *mid;
}

float cents_of(float hz) { return 1200.0f * std::log2(hz); }

// The run as the boundary search sees it: frames more than half an octave
// off the median of the nine around them (octave flickers) moved to that
// median. Every frame of `run` is voiced.
std::vector<PitchFrame> evidence_frames(std::span<const PitchFrame> run) {
    std::vector<float> cents;
    for (const PitchFrame& f : run) cents.push_back(cents_of(*f.pitch));
    std::vector<PitchFrame> out(run.begin(), run.end());
    for (std::size_t k = 0; k < run.size(); ++k) {
        const std::size_t from = k >= 4 ? k - 4 : 0;
        const std::size_t to = std::min(k + 5, run.size());
        const float around = median_of(std::vector<float>(cents.begin() + static_cast<std::ptrdiff_t>(from),
                                                          cents.begin() + static_cast<std::ptrdiff_t>(to)));
        if (std::abs(cents[k] - around) > 600.0f) out[k].pitch = std::exp2(around / 1200.0f);
    }
    return out;
}

// Spread of the middle half of a piece's cents: its interquartile range.
float middle_spread(std::span<const float> cents) {
    std::vector<float> sorted(cents.begin(), cents.end());
    std::sort(sorted.begin(), sorted.end());
    return sorted[sorted.size() * 3 / 4] - sorted[sorted.size() / 4];
}

// Joins pieces that are no sung note to the neighbour whose median pitch is
// nearer, the shortest first, until one piece is left or none remains: those
// shorter than min_fragment_frames, and those shorter than transition_frames
// whose middle half moves more than 0.4 x change_cents (a pitch on its way
// somewhere rather than a pitch held).
void merge_fragments(std::vector<std::size_t>& boundaries, std::span<const float> cents,
                     const NoteSegmentation& settings) {
    const auto piece = [&](std::size_t k) {
        return cents.subspan(boundaries[k], boundaries[k + 1] - boundaries[k]);
    };
    const auto piece_cents = [&](std::size_t k) {
        const auto values = piece(k);
        return median_of(std::vector<float>(values.begin(), values.end()));
    };
    const float moving = 0.4f * settings.change_cents;
    const auto joins = [&](std::size_t k) {
        const std::size_t length = boundaries[k + 1] - boundaries[k];
        return length < settings.min_fragment_frames ||
               (length < settings.transition_frames && middle_spread(piece(k)) > moving);
    };
    while (boundaries.size() > 2) {
        const std::size_t pieces = boundaries.size() - 1;
        std::optional<std::size_t> shortest;
        for (std::size_t k = 0; k < pieces; ++k) {
            if (shortest && boundaries[k + 1] - boundaries[k] >= boundaries[*shortest + 1] - boundaries[*shortest]) {
                continue;
            }
            if (joins(k)) shortest = k;
        }
        if (!shortest) return;
        const std::size_t k = *shortest;
        bool join_left = k + 1 == pieces;
        if (k > 0 && k + 1 < pieces) {
            const float own = piece_cents(k);
            join_left = std::abs(piece_cents(k - 1) - own) <= std::abs(piece_cents(k + 1) - own);
        }
        // Joining left removes the piece's start, joining right its end.
        boundaries.erase(boundaries.begin() + static_cast<std::ptrdiff_t>(join_left ? k : k + 1));
    }
}

// Onset strength of frame k: spectral flux plus the rise of the level over
// the two frames before, in units of reattack_db. flux[j] belongs to frame
// first + j; frames without a value count 0.
float onset_strength(std::span<const PitchFrame> frames, std::span<const float> flux, std::size_t first,
                     std::size_t k, float reattack_db) {
    const float before =
        k >= 2 ? std::min(frames[k - 1].level_dbfs, frames[k - 2].level_dbfs) : frames[k].level_dbfs;
    const float rise = std::max(0.0f, frames[k].level_dbfs - before) / reattack_db;
    const float fx = k >= first && k - first < flux.size() ? flux[k - first] : 0.0f;
    return fx + rise;
}

// The frame of [lo, hi] with the strongest onset; `from` (inside) wins
// unless another is strictly stronger, then the earliest of equal ones.
std::size_t voice_onset(std::span<const PitchFrame> frames, std::span<const float> flux, std::size_t first,
                        std::size_t lo, std::size_t hi, std::size_t from, float reattack_db) {
    std::size_t best = from;
    float best_strength = onset_strength(frames, flux, first, from, reattack_db);
    for (std::size_t k = lo; k <= hi; ++k) {
        const float strength = onset_strength(frames, flux, first, k, reattack_db);
        if (strength > best_strength) {
            best_strength = strength;
            best = k;
        }
    }
    return best;
}

// Median cents of the frames of [from, to), all voiced.
float side_cents(std::span<const PitchFrame> frames, std::size_t from, std::size_t to) {
    std::vector<float> cents;
    for (std::size_t k = from; k < to; ++k) cents.push_back(cents_of(*frames[k].pitch));
    return median_of(std::move(cents));
}

// Whether the unvoiced frames [from, to), voiced frames on both sides, are
// the detector losing a held note rather than a consonant or a breath
// between two: three voiced frames on either side, every one at least
// kSureConfidence (a consonant's or a re-articulation's frames lose
// confidence towards the gap), their median pitches within half of
// change_cents, and the level of the gap and of the two frames after it
// within half of reattack_db of the last frame before (no dip, no new
// attack). `run_start` is the left run's first frame.
bool is_dropout(std::span<const PitchFrame> frames, std::size_t run_start, std::size_t from, std::size_t to,
                const NoteSegmentation& settings) {
    constexpr std::size_t kSide = 3;
    const float before = frames[from - 1].level_dbfs;
    for (std::size_t k = from; k < std::min(to + 2, frames.size()); ++k) {
        if (std::abs(frames[k].level_dbfs - before) > 0.5f * settings.reattack_db) return false;
    }
    const auto sure = [&](std::size_t k) { return frames[k].pitch && frames[k].confidence >= kSureConfidence; };
    if (from < run_start + kSide || to + kSide > frames.size()) return false;
    for (std::size_t k = 1; k <= kSide; ++k) {
        if (!sure(from - k) || !sure(to + k - 1)) return false;
    }
    return std::abs(side_cents(frames, to, to + kSide) - side_cents(frames, from - kSide, from)) <=
           0.5f * settings.change_cents;
}

// A run's frames with its bridged gaps filled: pitch interpolated on the
// cents scale between the voiced frames either side, confidence the lower
// of theirs. The run starts and ends voiced.
std::vector<PitchFrame> bridged_frames(std::span<const PitchFrame> run) {
    std::vector<PitchFrame> out(run.begin(), run.end());
    for (std::size_t k = 0; k < out.size();) {
        if (out[k].pitch) {
            ++k;
            continue;
        }
        std::size_t to = k;
        while (!out[to].pitch) ++to;
        const float a = cents_of(*out[k - 1].pitch);
        const float b = cents_of(*out[to].pitch);
        const float confidence = std::min(out[k - 1].confidence, out[to].confidence);
        for (std::size_t j = k; j < to; ++j) {
            const float t = static_cast<float>(j - k + 1) / static_cast<float>(to - k + 1);
            out[j].pitch = std::exp2((a + t * (b - a)) / 1200.0f);
            out[j].confidence = confidence;
        }
        k = to;
    }
    return out;
}

// Where the held pitch of the piece [from, to) of `run` ends: before its
// last frames lying more than release_cents from the piece's median (a
// release, a fall, the glide to the next note), keeping min_note_frames;
// `to` when release_cents is 0.
std::size_t held_end(std::span<const PitchFrame> run, std::size_t from, std::size_t to,
                     const NoteSegmentation& settings) {
    if (settings.release_cents == 0.0f || to <= from) return to;
    std::vector<float> cents;
    for (std::size_t k = from; k < to; ++k) cents.push_back(cents_of(*run[k].pitch));
    const float held = median_of(cents);
    std::size_t end = to;
    while (end > from + settings.min_note_frames &&
           std::abs(cents[end - 1 - from] - held) > settings.release_cents) {
        --end;
    }
    return end;
}

float mean_confidence(std::span<const PitchFrame> frames) {
    double sum = 0.0;
    for (const PitchFrame& f : frames) sum += f.confidence;
    return static_cast<float>(sum / static_cast<double>(frames.size()));
}

bool settings_valid(const NoteSegmentation& s) {
    return s.min_note_frames >= 2 && s.min_note_frames <= 32 && s.change_cents >= 30.0f &&
           s.change_cents <= 400.0f && s.reattack_db >= 2.0f && s.reattack_db <= 30.0f &&
           s.min_fragment_frames <= 32 && s.onset_back_frames <= 32 && s.onset_ahead_frames <= 32 &&
           s.transition_frames <= 32 && s.min_run_confidence >= 0.0f && s.min_run_confidence <= 1.0f &&
           s.cut_onset_frames <= 32 && s.bridge_gap_frames <= 8 &&
           (s.release_cents == 0.0f || (s.release_cents >= 10.0f && s.release_cents <= 400.0f));
}

bool spectrum_matches(const NoteSpectrum& spectrum, const PitchTrack& track) {
    if (spectrum.flux.size() != track.frames.size() || spectrum.voiced.size() != track.frames.size()) return false;
    if (spectrum.analysis_rate != track.analysis_rate || spectrum.analysis_hop != track.analysis_hop ||
        spectrum.source_rate != track.source_rate || spectrum.source_frames != track.source_frames) {
        return false;
    }
    for (std::size_t i = 0; i < track.frames.size(); ++i) {
        if (spectrum.voiced[i] != track.frames[i].pitch.has_value()) return false;
    }
    return true;
}

}  // namespace

std::expected<void, NoteAnalysisError> validate_note_segmentation(const NoteSegmentation& settings) {
    if (!settings_valid(settings)) {
        return std::unexpected(
            NoteAnalysisError::invalid_input("invalid minimum length, pitch-change or attack threshold"));
    }
    return {};
}

std::string note_segmentation_json(const NoteSegmentation& settings) {
    std::string out;
    json::StringSink sink(out);
    json::Writer writer(sink, json::Style::Compact);
    write_note_segmentation(writer, settings);
    return out;
}

std::expected<std::vector<std::size_t>, NoteAnalysisError> partition_note_boundaries(
    std::span<const PitchFrame> frames, std::span<const float> flux, float frame_seconds,
    const NoteSegmentation& settings, const concurrency::CancelToken& cancel) {
    const std::size_t n = frames.size();
    const std::size_t N = settings.min_note_frames;
    if (n < 2 * N) return std::vector<std::size_t>{0, n};

    auto evidence = boundary_evidence(frames, flux, frame_seconds, settings, cancel);
    if (!evidence) return std::unexpected(std::move(evidence.error()));
    const std::span<const float> c(evidence->cents);
    std::vector<Candidate> candidates = boundary_candidates(evidence->scores, N, n);
    add_slow_glides(candidates, c, frame_seconds, settings);
    add_confidence_dips(candidates, frames, settings);

    // value[k]: best total score of a cut ending at candidate k; best_index[k]:
    // the earliest highest value among candidates 0..=k.
    const std::size_t K = candidates.size();
    const std::size_t long_gap = std::max<std::size_t>(N, 7);
    const double threshold = 0.7 * static_cast<double>(settings.change_cents);
    constexpr double kNone = -std::numeric_limits<double>::infinity();
    std::vector<double> value(K, 0.0);
    std::vector<std::size_t> predecessor(K, 0);
    std::vector<std::size_t> best_index(K, 0);
    for (std::size_t k = 1; k < K; ++k) {
        if (k % 128 == 0 && cancel.is_cancelled()) return std::unexpected(cancelled());
        const std::size_t at = candidates[k].position;
        double best = kNone;
        std::size_t chosen = 0;
        const auto nearest = at >= N ? last_at_or_below(candidates, k, at - N) : std::nullopt;
        if (nearest) {
            const auto far = at >= long_gap ? last_at_or_below(candidates, k, at - long_gap) : std::nullopt;
            const std::size_t short_end = far ? *far + 1 : 0;
            for (std::size_t j = *nearest + 1; j-- > short_end;) {
                const std::size_t from = candidates[j].position;
                const bool wide = static_cast<double>(trimmed_range(c.subspan(from, at - from))) > threshold;
                const double offer = value[j] - (wide ? 1.5 : 0.0);
                if (offer > best) {
                    best = offer;
                    chosen = j;
                }
            }
            if (far && value[best_index[*far]] > best) {
                best = value[best_index[*far]];
                chosen = best_index[*far];
            }
        }
        value[k] = best + candidates[k].score;
        predecessor[k] = chosen;
        best_index[k] = value[k] > value[best_index[k - 1]] ? k : best_index[k - 1];
    }

    std::vector<std::size_t> boundaries{n};
    for (std::size_t k = K - 1; k != 0;) {
        k = predecessor[k];
        boundaries.push_back(candidates[k].position);
    }
    std::reverse(boundaries.begin(), boundaries.end());
    merge_fragments(boundaries, c, settings);
    // Each cut moves to the voice's onset within cut_onset_frames of it,
    // then out of a level dip it falls in, every piece keeping its minimum
    // length.
    const std::size_t keep = std::max<std::size_t>(N, settings.min_fragment_frames);
    for (std::size_t k = 1; k + 1 < boundaries.size() && settings.cut_onset_frames > 0; ++k) {
        const std::size_t reach = settings.cut_onset_frames;
        const std::size_t first = boundaries[k - 1] + keep;
        const std::size_t last = boundaries[k + 1] - std::min(boundaries[k + 1], keep);
        const std::size_t lo = std::max(boundaries[k] - std::min(boundaries[k], reach), first);
        const std::size_t hi = std::min(boundaries[k] + reach, last);
        if (lo <= boundaries[k] && boundaries[k] <= hi) {
            boundaries[k] = voice_onset(frames, flux, 0, lo, hi, boundaries[k], settings.reattack_db);
            boundaries[k] = after_level_dip(frames, boundaries[k], first, last, settings);
        }
    }
    return boundaries;
}

std::expected<NoteSequence, NoteAnalysisError> segment_notes(const PitchTrack& track,
                                                             const NoteFluxSource& flux_source,
                                                             std::optional<FrameRange> selection,
                                                             const NoteSegmentation& settings,
                                                             const concurrency::CancelToken& cancel) {
    if (auto valid = validate_note_segmentation(settings); !valid) return std::unexpected(std::move(valid.error()));
    if (!detail::note_track_is_valid(track)) {
        return std::unexpected(NoteAnalysisError::invalid_input("invalid source pitch track"));
    }
    if (cancel.is_cancelled()) return std::unexpected(cancelled());
    const FrameRange range = selection.value_or(FrameRange{0, track.source_frames});
    if (range.end <= range.start || range.end > track.source_frames) {
        return std::unexpected(NoteAnalysisError::invalid_input("note analysis selection is outside the source"));
    }

    const auto& frames = track.frames;
    auto below = [&](std::uint64_t position) { return frames_before(track, position); };
    const std::size_t a = below(range.start);
    const std::size_t b = below(range.end);
    const std::size_t first = a == 0 ? 0 : a - 1;

    // flux[k] belongs to frame first + k; one frame of left context.
    std::vector<float> flux;
    if (const auto* spectrum = std::get_if<std::reference_wrapper<const NoteSpectrum>>(&flux_source)) {
        if (!spectrum_matches(spectrum->get(), track)) {
            return std::unexpected(
                NoteAnalysisError::invalid_input("note spectrum differs from the pitch track's voiced grid"));
        }
        const auto& all = spectrum->get().flux;
        flux.assign(all.begin() + static_cast<std::ptrdiff_t>(first), all.begin() + static_cast<std::ptrdiff_t>(b));
    } else if (const auto* audio = std::get_if<std::reference_wrapper<const pcm::AudioBuffer>>(&flux_source)) {
        const std::span<const PitchFrame> window(frames.data() + first, b - first);
        auto computed = compute_note_flux(track, audio->get(), window, cancel);
        if (!computed) return std::unexpected(std::move(computed.error()));
        flux = std::move(*computed);
    } else {
        flux.assign(b - first, 0.0f);
    }

    const float frame_seconds =
        static_cast<float>(static_cast<double>(track.analysis_hop) / static_cast<double>(track.analysis_rate));
    NoteSequence sequence;
    sequence.rate = track.source_rate;
    sequence.source_frames = track.source_frames;
    std::uint64_t next_id = 1;
    std::size_t previous_end = a;
    std::size_t i = a;
    while (true) {
        if (cancel.is_cancelled()) return std::unexpected(cancelled());
        while (i < b && !frames[i].pitch) ++i;
        if (i >= b) break;
        const std::size_t s = i;
        while (i < b && frames[i].pitch) ++i;
        // A run goes on over the dropouts of bridge_gap_frames or fewer.
        const std::span<const PitchFrame> up_to_b(frames.data(), b);
        while (i < b) {
            std::size_t to = i;
            while (to < b && to - i <= settings.bridge_gap_frames && !frames[to].pitch) ++to;
            if (to >= b || to - i > settings.bridge_gap_frames || !is_dropout(up_to_b, s, i, to, settings)) break;
            i = to;
            while (i < b && frames[i].pitch) ++i;
        }
        const std::size_t e = i;
        const std::vector<PitchFrame> voiced = bridged_frames(std::span<const PitchFrame>(frames.data() + s, e - s));
        if (mean_confidence(voiced) < settings.min_run_confidence) {
            previous_end = e;
            continue;
        }
        const std::vector<PitchFrame> run = evidence_frames(voiced);
        auto boundaries = partition_note_boundaries(run, std::span<const float>(flux).subspan(s - first, e - s),
                                                    frame_seconds, settings, cancel);
        if (!boundaries) return std::unexpected(std::move(boundaries.error()));

        const bool confident =
            std::all_of(run.begin(), run.end(), [](const PitchFrame& f) { return f.confidence >= kSureConfidence; });
        // The first note starts where the voice does: at the strongest onset
        // from onset_back_frames before the run (not into the previous one)
        // to onset_ahead_frames into it, leaving that note min_note_frames.
        // A run the selection cuts into keeps its first frame.
        std::vector<std::size_t> starts;  // track frame of each piece's start, then the run's end
        for (const std::size_t offset : *boundaries) starts.push_back(s + offset);
        const bool after_unvoiced = s == 0 || !frames[s - 1].pitch;
        if (after_unvoiced && starts[1] >= s + settings.min_note_frames) {
            const std::size_t lo = s - std::min(s - previous_end, std::size_t{settings.onset_back_frames});
            const std::size_t hi =
                s + std::min(starts[1] - settings.min_note_frames - s, std::size_t{settings.onset_ahead_frames});
            starts[0] = voice_onset(frames, flux, first, lo, hi, lo, settings.reattack_db);
        }
        previous_end = e;
        for (std::size_t k = 0; k + 1 < starts.size(); ++k) {
            const std::size_t b0 = starts[k];
            const std::size_t b1 = s + held_end(run, std::max(b0, s) - s, starts[k + 1] - s, settings);
            const std::size_t length = b1 - b0;
            if (length < settings.min_note_frames && !(length >= 2 && confident)) continue;
            const std::uint64_t start = frames[b0].source_position;
            const std::uint64_t end =
                b1 < frames.size() ? std::min(frames[b1].source_position, range.end) : range.end;
            if (end < start) return std::unexpected(NoteAnalysisError::invalid_input("invalid note range"));
            auto id = fresh_note_id(next_id);
            if (!id) return std::unexpected(std::move(id.error()));
            auto note = analyze_note_range(track, *id, start, end, std::nullopt);
            if (!note) return std::unexpected(std::move(note.error()));
            sequence.notes.push_back(std::move(*note));
            next_id = id->value + 1;
        }
    }
    sequence.next_id = next_id;
    return sequence;
}

std::expected<NoteSequence, NoteAnalysisError> analyze_notes(const PitchTrack& track, const NoteSpectrum& spectrum,
                                                             std::optional<FrameRange> selection,
                                                             const NoteSegmentation& settings,
                                                             const concurrency::CancelToken& cancel) {
    return segment_notes(track, std::cref(spectrum), selection, settings, cancel);
}

std::expected<NoteSequence, NoteAnalysisError> analyze_notes_in_selection(const PitchTrack& track,
                                                                          const pcm::AudioBuffer* audio,
                                                                          std::optional<FrameRange> selection,
                                                                          const NoteSegmentation& settings,
                                                                          const concurrency::CancelToken& cancel) {
    if (audio == nullptr) return segment_notes(track, std::monostate{}, selection, settings, cancel);
    return segment_notes(track, std::cref(*audio), selection, settings, cancel);
}

}  // namespace pitch
