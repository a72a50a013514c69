/*
 * Pairs the notes of a recording with those of a reference by a banded dynamic-programming
 * alignment, in which a pair costs note_distance and an unpaired note on either side costs a fixed
 * gap. align_lattice turns both melodies into relative features, estimates a transposition, then
 * fills one Lattice forwards (cost from the start) and backwards (cost to the end). Backtracking
 * follows the steps stored by the forward pass, and the two costs together tell how much dearer
 * the best path without a given pair would be, which feeds that pair's confidence.
 * adjust_low_coverage finally lowers confidences when few notes were paired.
 */
#include "pitch/alignment/alignment_lattice.hpp"

// Sections: features and costs; transposition; band and cells; forward,
// backward and backtracking passes; low-coverage adjustment.

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <new>
#include <optional>

#include "alignment/reference_alignment_math.hpp"

namespace pitch {

namespace {

// Leaving both notes of a candidate pair unpaired costs two gaps, 1.4, so a pair dearer than that
// loses to skipping both. With all other terms zero, that point lies at a pitch-class error of 266
// cents (1.4 x 190).
constexpr double kGapCost = 0.7;
constexpr double kOctaveWeight = 0.04;
constexpr double kDurationWeight = 0.18;
constexpr double kPositionWeight = 0.85;
constexpr double kPitchClassCents = 190.0;
constexpr double kIntervalWeight = 0.22;
// Cost lead over the best alternative path at which a pair counts as fully clear in match_score.
constexpr double kMarginScale = 0.75;
constexpr double kDistanceScale = 3.0;
constexpr double kInfinity = std::numeric_limits<double>::infinity();

std::unexpected<AlignmentError> cancelled() { return std::unexpected(AlignmentError{AlignmentError::Cancelled{}}); }
std::unexpected<AlignmentError> band_too_narrow() {
    return std::unexpected(AlignmentError{AlignmentError::BandTooNarrow{}});
}

// Distance from e to the nearest whole number of octaves, in cents.
double octave_residue(double cents) { return std::abs(cents - 1200.0 * std::round(cents / 1200.0)); }

// The % operator keeps the sign of its left operand, so 12 is added before the second reduction:
// -7 gives -7, then 5.
int modulo_12(std::int32_t value) { return static_cast<int>(((value % 12) + 12) % 12); }

double duration(const MelodyFeature& f) { return f.end_rel - f.start_rel; }

// Overlap of the two notes relative to the longer one; may be negative.
double relative_overlap(const MelodyFeature& r, const MelodyFeature& f) {
    // Example: [0.1, 0.3) against [0.2, 0.5) overlaps by 0.1, and divided by the longer duration
    // 0.3 gives 0.33. Notes that do not meet give a negative value.
    const double overlap = std::min(r.end_rel, f.end_rel) - std::max(r.start_rel, f.start_rel);
    return overlap / std::max(duration(r), duration(f));
}

// The move that enters a cell: kPair advances both sides, kSkipReference leaves a reference note
// unpaired (column k moves), kSkipRecording leaves a recording note unpaired (row i moves).
enum Step : std::uint8_t { kNone = 0, kPair = 1, kSkipReference = 2, kSkipRecording = 3 };

// State after i recording notes and k reference notes are consumed: `cost` is the cheapest way
// here from (0, 0), `back` the cheapest way on to the last cell. Both start at infinity so that a
// cell no path reaches loses every comparison.
struct Cell {
    double cost = kInfinity;
    double back = kInfinity;
    std::uint8_t step = kNone;
};

struct Row {
    std::uint64_t lo = 0;
    std::uint64_t hi = 0;
    std::size_t offset = 0;  // index of column lo in the cell store
};

// The banded cells of rows 0..=R, stored row after row.
class Lattice {
public:
    // Cells of all rows, or Budget when they exceed `remaining`; allocates nothing.
    static std::expected<std::size_t, AlignmentError> count_cells(std::size_t r_count, std::size_t a_count,
                                                                  std::uint64_t half_width,
                                                                  const AlignmentConfig& config,
                                                                  std::uint64_t remaining) {
        std::uint64_t total = 0;
        for (std::size_t i = 0; i <= r_count; ++i) {
            const detail::LatticeRow band = detail::lattice_row(r_count, a_count, half_width, i);
            // lattice_row gives lo <= hi for rows up to r_count, so a row holds at least one cell.
            const std::uint64_t width = band.hi - band.lo + 1;
            // Comparing with what is left, instead of adding first, keeps total <= remaining, so
            // neither the subtraction nor the later sum can wrap.
            if (width > remaining - total) {
                return std::unexpected(AlignmentError{AlignmentError::Budget{config.max_cells}});
            }
            total += width;
        }
        return static_cast<std::size_t>(total);
    }

    // Throws std::bad_alloc.
    Lattice(std::size_t r_count, std::size_t a_count, std::uint64_t half_width, std::size_t cells)
        : rows_(r_count + 1), cells_(cells) {
        std::size_t offset = 0;
        for (std::size_t i = 0; i <= r_count; ++i) {
            const detail::LatticeRow band = detail::lattice_row(r_count, a_count, half_width, i);
            // Must use the same band arithmetic as count_cells, since the cell store was sized
            // from its total.
            rows_[i] = {band.lo, band.hi, offset};
            offset += static_cast<std::size_t>(band.hi - band.lo + 1);
        }
    }

    bool in_band(std::size_t i, std::uint64_t k) const { return k >= rows_[i].lo && k <= rows_[i].hi; }
    const Row& row(std::size_t i) const { return rows_[i]; }
    // Unchecked: k must lie in row i's band, or the index lands in another row's cells or outside
    // the store. Callers test in_band first or take k from the row's own bounds.
    Cell& at(std::size_t i, std::uint64_t k) { return cells_[index(i, k)]; }
    double cost_or_infinity(std::size_t i, std::uint64_t k) const {
        return in_band(i, k) ? cells_[index(i, k)].cost : kInfinity;
    }
    double back_or_infinity(std::size_t i, std::uint64_t k) const {
        return in_band(i, k) ? cells_[index(i, k)].back : kInfinity;
    }

private:
    std::size_t index(std::size_t i, std::uint64_t k) const {
        return rows_[i].offset + static_cast<std::size_t>(k - rows_[i].lo);
    }

    std::vector<Row> rows_;
    std::vector<Cell> cells_;
};

// Fills the costs and steps of row i. It reads row i - 1 and the cell to the left, so rows must be
// run in rising order and columns are visited from lo to hi.
void forward_pass_row(Lattice& lattice, std::size_t i, std::span<const MelodyFeature> rec,
                      std::span<const MelodyFeature> ref, double x) {
    const Row row = lattice.row(i);
    for (std::uint64_t k = row.lo; k <= row.hi; ++k) {
        Cell& cell = lattice.at(i, k);
        if (i == 0) {
            if (k == 0) {
                cell.cost = 0.0;
            } else if (lattice.in_band(0, k - 1)) {
                // Row 0 has consumed no recording note, so each column adds one skipped reference
                // note: column 3 costs 2.1.
                cell.cost = lattice.at(0, k - 1).cost + kGapCost;
                cell.step = kSkipReference;
            } else {
                cell.step = kPair;
            }
            continue;
        }
        const double pair = k > 0 && lattice.in_band(i - 1, k - 1)
                                ? lattice.at(i - 1, k - 1).cost + note_distance(rec[i - 1], ref[k - 1], x)
                                : kInfinity;
        const double up = lattice.in_band(i - 1, k) ? lattice.at(i - 1, k).cost + kGapCost : kInfinity;
        const double left = k > 0 && lattice.in_band(i, k - 1) ? lattice.at(i, k - 1).cost + kGapCost : kInfinity;
        // Ties go to the pair first, then to skipping the recording note. A NaN pair cost fails
        // both comparisons, so one of the gaps is taken instead.
        if (up >= pair && pair <= left) {
            cell.cost = pair;
            cell.step = kPair;
        } else if (up <= left) {
            cell.cost = up;
            cell.step = kSkipRecording;
        } else {
            cell.cost = left;
            cell.step = kSkipReference;
        }
    }
}

// Mirror of the forward pass: fills `back` of row i from row i + 1 and the cell to the right, so
// rows run downwards and columns from hi to lo. No step is stored, as backtracking uses the
// forward steps alone.
void backward_pass_row(Lattice& lattice, std::size_t i, std::span<const MelodyFeature> rec,
                       std::span<const MelodyFeature> ref, double x) {
    const std::size_t r_count = rec.size();
    const std::uint64_t a_count = ref.size();
    const Row row = lattice.row(i);
    // Testing before the decrement lets the loop visit column 0 and still stop, although k is
    // unsigned.
    for (std::uint64_t k = row.hi + 1; k-- > row.lo;) {
        // The end cell was seeded with 0 by align_lattice; computing it here would overwrite that
        // with infinity and leave no finite path.
        if (i == r_count && k == a_count) continue;
        const double pair = i < r_count && k < a_count && lattice.in_band(i + 1, k + 1)
                                ? lattice.at(i + 1, k + 1).back + note_distance(rec[i], ref[k], x)
                                : kInfinity;
        const double down = i < r_count ? lattice.back_or_infinity(i + 1, k) : kInfinity;
        const double right = lattice.back_or_infinity(i, k + 1);
        const double gap = std::min(down, right) + kGapCost;
        lattice.at(i, k).back = std::isnan(pair) || gap < pair ? gap : pair;
    }
}

// Cheapest complete path that does not pair recording note i-1 with reference note k-1.
double best_alternative(const Lattice& lattice, std::size_t i, std::uint64_t k, std::span<const MelodyFeature> rec,
                        std::span<const MelodyFeature> ref, double x) {
    const std::uint64_t a_count = ref.size();
    const Row above = lattice.row(i - 1);
    double alt = kInfinity;
    // A complete path leaves row i - 1 exactly once, at some column l, either by skipping the
    // recording note or by pairing it with reference note l. Trying each exit as cost so far +
    // move + cost to the end covers them all; only the pair at l = k - 1 is left out.
    for (std::uint64_t l = above.lo; l <= above.hi; ++l) {
        const double cost = lattice.cost_or_infinity(i - 1, l);
        alt = std::min(alt, cost + kGapCost + lattice.back_or_infinity(i, l));
        if (l != k - 1 && l < a_count) {
            // std::min keeps its first argument when the second is NaN, so a NaN distance does not
            // spoil the result.
            alt = std::min(alt, cost + note_distance(rec[i - 1], ref[l], x) + lattice.back_or_infinity(i, l + 1));
        }
    }
    return alt;
}

}  // namespace

namespace detail {

// Half the rounded-up number of reference notes per recording note, or band_notes if larger. The
// band centre moves by at most q per row, so a half width of at least q / 2 makes neighbouring
// rows share a column and a path can always continue. Example: 10 recording and 25 reference notes
// give q = 3 and a half width of at least 2. recording_count must not be zero.
std::uint64_t lattice_half_width(std::uint64_t recording_count, std::uint64_t reference_count,
                                 std::uint32_t band_notes) {
    const std::uint64_t q = reference_count / recording_count + (reference_count % recording_count != 0 ? 1 : 0);
    return std::max<std::uint64_t>(band_notes, q - q / 2);
}

LatticeRow lattice_row(std::uint64_t recording_count, std::uint64_t reference_count, std::uint64_t half_width,
                       std::uint64_t row) {
    using U128 = unsigned __int128;
    // Rounded position on the diagonal: row 1 of 4 with 6 reference notes gives (6 + 2) / 4 = 2,
    // so a half width of 1 covers columns 1 to 3. Row 0 centres on column 0 and the last row on
    // reference_count, so both corners lie in the band. The product is taken in 128 bits because
    // it may exceed 64.
    const auto center =
        static_cast<std::uint64_t>((static_cast<U128>(reference_count) * row + recording_count / 2) / recording_count);
    const std::uint64_t lo = center > half_width ? center - half_width : 0;
    // Saturates instead of wrapping; a wrapped sum would put hi below lo.
    const std::uint64_t reach = center > std::numeric_limits<std::uint64_t>::max() - half_width
                                    ? std::numeric_limits<std::uint64_t>::max()
                                    : center + half_width;
    return {lo, std::min(reach, reference_count)};
}

}  // namespace detail

// Positions and durations become fractions of the stretch from the first note's start to the last
// note's end, so tempo and offset drop out. Notes [1000, 2000) and [2000, 5000) get starts 0 and
// 0.25 and ends 0.25 and 1. Needs notes in time order, a stretch longer than zero and positive
// pitches.
std::vector<MelodyFeature> melody_features(std::span<const MelodyObservation> notes) {
    std::vector<MelodyFeature> features;
    if (notes.empty()) return features;
    features.reserve(notes.size());
    const double first = static_cast<double>(notes.front().span.start);
    const double total = static_cast<double>(notes.back().span.end) - first;
    for (std::size_t k = 0; k < notes.size(); ++k) {
        const MelodyObservation& n = notes[k];
        MelodyFeature f;
        f.cents = 1200.0 * std::log2(static_cast<double>(n.pitch));
        f.has_previous = k > 0;
        // f is not yet in the list, so back() is the preceding note. The first note's 0 is a
        // placeholder, which has_previous tells apart from a repeated pitch.
        f.interval_cents = k > 0 ? f.cents - features.back().cents : 0.0;
        f.start_rel = (static_cast<double>(n.span.start) - first) / total;
        f.end_rel = (static_cast<double>(n.span.end) - first) / total;
        f.log_duration = std::log(static_cast<double>(n.span.end - n.span.start) / total);
        f.confidence = n.confidence;
        features.push_back(f);
    }
    return features;
}

// Cost of pairing two notes when the recording is transposed by x cents. Pitch is compared apart
// from octaves, and octave shifts cost only 0.04 each, up to three. Example: d = -1150 and x = 0
// leave a residue of 50 cents, so 0.26 plus 0.04 for the octave, about 0.30 if timing and
// intervals agree.
double note_distance(const MelodyFeature& r, const MelodyFeature& f, double x) {
    const double d = r.cents - f.cents;
    const double e = d - x;
    const double octave = std::min(std::abs(std::round(d / 1200.0)), 3.0);
    const double duration_term = std::min(std::abs(r.log_duration - f.log_duration), 2.0);
    const double position = std::abs(r.start_rel - f.start_rel);
    const double pitch_class = octave_residue(e);
    const double interval = r.has_previous && f.has_previous
                                ? kIntervalWeight * std::min(std::abs(r.interval_cents - f.interval_cents) / 400.0, 1.0)
                                : 0.0;
    return kOctaveWeight * octave + kDurationWeight * duration_term + kPositionWeight * position +
           pitch_class / kPitchClassCents + interval;
}

// Example: margin 0.3 gives clarity 0.4, distance 0.6 gives closeness 0.8, and with a lower note
// confidence of 0.9 the score is 0.288. An infinite margin means no other path exists and counts
// as fully clear.
float match_score(const MelodyFeature& r, const MelodyFeature& f, double margin, double x) {
    const double clarity = std::isinf(margin) && margin > 0.0 ? 1.0 : std::clamp(margin / kMarginScale, 0.0, 1.0);
    const double closeness = std::clamp(1.0 - note_distance(r, f, x) / kDistanceScale, 0.0, 1.0);
    return static_cast<float>(std::min(r.confidence, f.confidence) * clarity * closeness);
}

std::expected<double, AlignmentError> estimate_transposition(std::span<const MelodyFeature> rec,
                                                             std::span<const MelodyFeature> ref,
                                                             const concurrency::CancelToken& token) {
    const std::size_t n = std::max(rec.size(), ref.size());
    // Two thirds of the longer melody, rounded up, but at least three: 10 notes need 7 agreeing
    // pairs.
    const std::size_t need = std::max<std::size_t>(3, n - n / 3);
    if (std::min(rec.size(), ref.size()) < need) return 0.0;

    std::array<std::size_t, 12> counts{};
    std::array<std::uint16_t, 12> classes{};
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < rec.size() && j < ref.size()) {
        if (token.is_cancelled()) return cancelled();
        const MelodyFeature& r = rec[i];
        const MelodyFeature& f = ref[j];
        const double overlap = std::min(r.end_rel, f.end_rel) - std::max(r.start_rel, f.start_rel);
        // Only notes that nearly coincide in relative time and are both confident vote, because no
        // alignment exists yet at this point.
        if (overlap > 0.0 && relative_overlap(r, f) >= 2.0 / 3.0 && std::min(r.confidence, f.confidence) >= 0.75) {
            // The difference is kept as a semitone class: a recording 700 cents lower votes for 5.
            // The resulting 500 serves equally well, since note_distance ignores whole octaves in
            // d - x.
            const int c = modulo_12(detail::round_saturating<std::int32_t>((r.cents - f.cents) / 100.0));
            ++counts[static_cast<std::size_t>(c)];
            // One bit per reference pitch class seen with this difference, so the test below can
            // ask for variety.
            classes[static_cast<std::size_t>(c)] |=
                static_cast<std::uint16_t>(1u << modulo_12(detail::round_saturating<std::int32_t>(f.cents / 100.0)));
        }
        // Advance the note that ends first, or both when they end together, so no overlapping pair
        // is passed over.
        const bool advance_recording = r.end_rel <= f.end_rel;
        const bool advance_reference = r.end_rel >= f.end_rel;
        if (advance_recording) ++i;
        if (advance_reference) ++j;
        if (!advance_recording && !advance_reference) break;  // NaN positions
    }
    // Differences of 0, 1 and 11 semitones are not taken as a transposition; they stay as pitch
    // error. Three distinct reference pitch classes are required so that one repeated note cannot
    // decide it.
    for (std::size_t c = 2; c <= 10; ++c) {
        if (counts[c] >= need && std::popcount(classes[c]) >= 3) return 100.0 * static_cast<double>(c);
    }
    return 0.0;
}

std::expected<std::vector<AlignmentPair>, AlignmentError> align_lattice(std::span<const MelodyObservation> recording,
                                                                        std::span<const MelodyObservation> reference,
                                                                        const AlignmentConfig& config,
                                                                        std::uint64_t& cell_counter,
                                                                        const concurrency::CancelToken& token) {
    const std::size_t r_count = recording.size();
    const std::size_t a_count = reference.size();
    if (r_count == 0 || a_count == 0) return std::vector<AlignmentPair>{};

    const auto over_budget = [&] { return std::unexpected(AlignmentError{AlignmentError::Budget{config.max_cells}}); };
    if (cell_counter > config.max_cells) return over_budget();
    const std::uint64_t remaining = config.max_cells - cell_counter;
    // Any lattice has r_count + 1 rows of at least one cell, and its overlapping bands cover
    // a_count + 1 columns, so these sizes fail without walking the rows.
    if (r_count >= remaining || a_count >= remaining) return over_budget();

    const std::uint64_t half_width = detail::lattice_half_width(r_count, a_count, config.band_notes);
    const auto cells = Lattice::count_cells(r_count, a_count, half_width, config, remaining);
    if (!cells) return std::unexpected(cells.error());
    std::optional<Lattice> store;
    try {
        store.emplace(r_count, a_count, half_width, *cells);
    } catch (const std::bad_alloc&) {
        return std::unexpected(AlignmentError{AlignmentError::Allocation{}});
    }
    // The counter belongs to the caller and accumulates over calls. It is charged once the cells
    // exist, and stays charged if a later step fails or is cancelled.
    cell_counter += *cells;
    Lattice& lattice = *store;

    const std::vector<MelodyFeature> rec = melody_features(recording);
    const std::vector<MelodyFeature> ref = melody_features(reference);
    double x = 0.0;
    // With at most two notes a side the estimate would be 0 anyway, as it needs three pairs.
    if (std::max(r_count, a_count) > 2) {
        auto estimate = estimate_transposition(rec, ref, token);
        if (!estimate) return std::unexpected(estimate.error());
        x = *estimate;
    }

    for (std::size_t i = 0; i <= r_count; ++i) {
        if (token.is_cancelled()) return cancelled();
        forward_pass_row(lattice, i, rec, ref, x);
    }
    // The total cost must be finite before the margins below are formed from it.
    if (!lattice.in_band(r_count, a_count) || !std::isfinite(lattice.at(r_count, a_count).cost)) {
        return band_too_narrow();
    }
    const double best = lattice.at(r_count, a_count).cost;

    // Has to precede the backward pass, which skips this cell and derives all others from it.
    lattice.at(r_count, a_count).back = 0.0;
    for (std::size_t i = r_count + 1; i-- > 0;) {
        if (token.is_cancelled()) return cancelled();
        backward_pass_row(lattice, i, rec, ref, x);
    }

    std::vector<AlignmentPair> path;
    std::size_t i = r_count;
    std::uint64_t k = a_count;
    while (i > 0 || k > 0) {
        if (token.is_cancelled()) return cancelled();
        if (!lattice.in_band(i, k)) return band_too_narrow();
        switch (lattice.at(i, k).step) {
            case kSkipReference:
                --k;
                break;
            case kSkipRecording:
                --i;
                break;
            case kPair: {
                if (i == 0 || k == 0) return band_too_narrow();
                // Needs both passes complete. The difference to `best` is the margin: what it
                // would cost to give up this pair.
                const double alt = best_alternative(lattice, i, k, rec, ref, x);
                const auto r_index = i - 1;
                const auto f_index = static_cast<std::size_t>(k - 1);
                path.push_back({r_index, f_index, match_score(rec[r_index], ref[f_index], alt - best, x)});
                --i;
                --k;
                break;
            }
            default:
                return band_too_narrow();
        }
    }
    // Backtracking collected the pairs from the end; adjust_low_coverage expects them in rising
    // order.
    std::reverse(path.begin(), path.end());
    if (auto adjusted = adjust_low_coverage(rec, ref, path, config.minimum_confidence, token); !adjusted) {
        return std::unexpected(adjusted.error());
    }
    return path;
}

std::expected<void, AlignmentError> adjust_low_coverage(std::span<const MelodyFeature> rec,
                                                        std::span<const MelodyFeature> ref,
                                                        std::vector<AlignmentPair>& path, float minimum_confidence,
                                                        const concurrency::CancelToken& token) {
    const std::size_t p = path.size();
    // Reaches 1 when the pairs number a third of all notes on both sides. With 10 and 8 notes, 6
    // pairs give 1 and change nothing, while 4 pairs give 0.67.
    const double coverage = 3.0 * static_cast<double>(p) / static_cast<double>(rec.size() + ref.size());
    if (coverage >= 1.0) return {};

    const auto confident = [&](const AlignmentPair& pair) {
        // The test against 0 rejects worthless pairs even when minimum_confidence is 0.
        return pair.confidence > 0.0f && pair.confidence >= minimum_confidence;
    };
    // Three confident consecutive pairs from `at` whose intervals and rhythm agree.
    const auto protected_run = [&](std::size_t at) {
        // Reads path[at + 2], so the caller must check that it exists.
        const AlignmentPair& p0 = path[at];
        const AlignmentPair& p1 = path[at + 1];
        const AlignmentPair& p2 = path[at + 2];
        if (!confident(p0) || !confident(p1) || !confident(p2)) return false;
        const std::size_t r = p0.recording;
        const std::size_t f = p0.reference;
        if (p1.recording != r + 1 || p2.recording != r + 2 || p1.reference != f + 1 || p2.reference != f + 2) {
            return false;
        }
        const double i1 = rec[r + 1].cents - rec[r].cents;
        const double i2 = rec[r + 2].cents - rec[r + 1].cents;
        // Intervals are compared between neighbours, so a constant transposition cancels out, and
        // octave_residue forgives octave jumps.
        const double j1 = i1 - (ref[f + 1].cents - ref[f].cents);
        const double j2 = i2 - (ref[f + 2].cents - ref[f + 1].cents);
        // At least one interval must really change pitch class; otherwise any repeated note would
        // match any other.
        const bool moves = octave_residue(i1) > 75.0 || octave_residue(i2) > 75.0;
        // Where the middle onset falls between the outer two: onsets 0, 0.12 and 0.2 give 0.6.
        const auto place = [](std::span<const MelodyFeature> list, std::size_t q) {
            return (list[q + 1].start_rel - list[q].start_rel) / (list[q + 2].start_rel - list[q].start_rel);
        };
        return moves && octave_residue(j1) <= 100.0 && octave_residue(j2) <= 100.0 &&
               std::abs(place(rec, r) - place(ref, f)) <= 0.2;
    };

    std::size_t u = 0;
    for (std::size_t i = 0; i < p; ++i) {
        if (token.is_cancelled()) return cancelled();
        // Tested before path[i] is scaled, so the run is judged on unscaled confidences.
        // Overlapping runs extend the protection: runs at 2 and 3 move u to 5 and then 6, keeping
        // pairs 2 to 5.
        if (i + 2 < p && protected_run(i)) u = i + 3;
        if (i >= u) {
            const MelodyFeature& r = rec[path[i].recording];
            const MelodyFeature& f = ref[path[i].reference];
            const double overlap = std::max(0.0, relative_overlap(r, f));
            // The factor lies between 0 and 1, so confidence is not raised; pairs that coincide in
            // time lose little even at low coverage. An overlap of 0.4 with coverage 0.67 scales
            // by 0.67.
            path[i].confidence *= static_cast<float>(std::max(overlap, coverage));
        }
    }
    return {};
}

}  // namespace pitch
