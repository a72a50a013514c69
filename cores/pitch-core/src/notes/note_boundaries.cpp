// Boundary evidence of one voiced run.
// Sections: small helpers, vibrato cycle test; vibrato windows; turning
// points; cycle marks; local vibrato period; per-frame scores.

#include "pitch/notes/note_boundaries.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pitch {

namespace {

// How far the contour must move back from an extreme before that extreme counts as a turning
// point; smaller wobbles are ignored.
constexpr float kTurnCents = 49.5f;
// Least peak-to-peak range a window needs before local_vibrato_period looks for a period in it.
constexpr float kVibratoRangeCents = 125.0f;

NoteAnalysisError cancelled() { return NoteAnalysisError::of(NoteAnalysisError::Kind::Cancelled); }

// f32 to a count: NaN and negatives give 0, overflow gives the largest count.
std::uint64_t saturating_count(float value) {
    // Written as a negation so that NaN is caught too. The bound on the next line is 2^64, from
    // where on the cast would be undefined.
    if (!(value > 0.0f)) return 0;
    if (value >= 18446744073709551616.0f) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(value);
}

// Unsigned subtraction would wrap to a huge index, so results below zero become 0.
std::uint64_t saturating_sub(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : 0; }

// Needs a non-empty span, since it divides by the size; range_of below needs one as well, because
// it dereferences the found extremes.
float mean_of(std::span<const float> v) {
    float sum = 0.0f;
    for (float x : v) sum += x;
    return sum / static_cast<float>(v.size());
}

float range_of(std::span<const float> v) {
    const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
    return *hi - *lo;
}

float largest_step(std::span<const float> v) {
    float largest = 0.0f;
    for (std::size_t k = 1; k < v.size(); ++k) largest = std::max(largest, std::fabs(v[k] - v[k - 1]));
    return largest;
}

// Normalised correlation of r with itself shifted by g.
float lag_correlation(std::span<const float> r, std::size_t g) {
    // Means are not removed here, so the caller passes a detrended signal. The 1e-9 floor makes a
    // flat signal, or a shift as long as the signal, give 0 instead of a division by zero.
    float cross = 0.0f, head = 0.0f, tail = 0.0f;
    for (std::size_t k = 0; k + g < r.size(); ++k) {
        cross += r[k] * r[k + g];
        head += r[k] * r[k];
        tail += r[k + g] * r[k + g];
    }
    return cross / std::max(std::sqrt(head * tail), 1e-9f);
}

// y minus its least-squares line.
std::vector<float> detrended(std::span<const float> y) {
    // Positions are taken relative to the centre so that they sum to zero, which reduces the slope
    // to num / den. At least two samples are needed, or den is 0. For {0, 2, 4} the slope is 4 / 2
    // = 2 and the remainder is {0, 0, 0}.
    const float m = mean_of(y);
    const float centre = static_cast<float>(y.size() - 1) / 2.0f;
    float num = 0.0f, den = 0.0f;
    for (std::size_t k = 0; k < y.size(); ++k) {
        const float t = static_cast<float>(k) - centre;
        num += (y[k] - m) * t;
        den += t * t;
    }
    const float slope = num / den;
    std::vector<float> r(y.size());
    for (std::size_t k = 0; k < y.size(); ++k) r[k] = (y[k] - m) - (static_cast<float>(k) - centre) * slope;
    return r;
}

// Judges four successive turning points, hence three swings, as one stretch of vibrato. The
// indices in e must ascend, because their differences are unsigned. T is seconds per frame and C
// the pitch change in cents that counts as a new note.
bool is_vibrato_cycle(std::span<const float> c, const std::size_t (&e)[4], float T, float C) {
    // Distances between turning points of the same kind, peak to peak and trough to trough, are
    // two measurements of one period, so they have to agree within a factor of 1.4.
    const float d1 = static_cast<float>(e[2] - e[0]);
    const float d2 = static_cast<float>(e[3] - e[1]);
    if (std::max(d1, d2) > 1.4f * std::min(d1, d2)) return false;
    // The limits are 1 / 8.5 and 1 / 3.5 seconds, the same 3.5 to 8.5 cycles per second that
    // vibrato_windows uses.
    auto period_ok = [&](float d) { return d * T >= 0.11764706f && d * T <= 0.2857143f; };
    if (!period_ok(d1) || !period_ok(d2)) return false;
    float h[3];
    float mids[3];
    for (int j = 0; j < 3; ++j) {
        if (static_cast<float>(e[j + 1] - e[j]) * T < 0.028f) return false;
    }
    for (int j = 0; j < 3; ++j) {
        h[j] = std::fabs(c[e[j + 1]] - c[e[j]]);
        if (h[j] < 110.0f) return false;
        // A swing has to be spread over several frames. With a 200 cent swing, one frame may carry
        // at most 0.55 * 200 + 8 = 118 cents; more looks like a jump between notes.
        if (largest_step(c.subspan(e[j], e[j + 1] - e[j] + 1)) > 0.55f * h[j] + 8.0f) return false;
        mids[j] = (c[e[j]] + c[e[j + 1]]) / 2.0f;
    }
    const auto [mid_lo, mid_hi] = std::minmax_element(std::begin(mids), std::end(mids));
    // The swings must keep one centre, since drifting midpoints point to a melody moving
    // underneath.
    if (*mid_hi - *mid_lo > std::min(0.85f * C, 64.0f)) return false;
    const auto [h_lo, h_hi] = std::minmax_element(std::begin(h), std::end(h));
    return *h_hi <= 2.25f * *h_lo;
}

}  // namespace

// Lags count steps, not frames, and a step spans at least about 8 ms to limit the work. With 5 ms
// frames the step is 2 frames or 10 ms, so the lags run from round(11.76) = 12 to round(28.57) =
// 29.
VibratoWindows vibrato_windows(float frame_seconds) {
    const float T = frame_seconds;
    VibratoWindows w;
    w.step = std::max<std::uint64_t>(1, saturating_count(std::ceil(0.008f / T)));
    const float wt = static_cast<float>(w.step) * T;
    w.min_lag = std::max<std::uint64_t>(saturating_count(std::round(1.0f / (8.5f * wt))), 3);
    w.max_lag = saturating_count(std::round(1.0f / (3.5f * wt)));
    return w;
}

// Returns maxima and minima alternately, in strictly ascending order, as is_vibrato_cycle needs.
// An extreme is reported once the contour has moved kTurnCents away from it, so the last one may
// stay unreported: {0, 60, 0} gives the indices 0 and 1.
std::expected<std::vector<std::size_t>, NoteAnalysisError> contour_turning_points(
    std::span<const float> c, const concurrency::CancelToken& cancel) {
    std::vector<std::size_t> points;
    int state = 0;  // 0 start, 1 rising (tracking the maximum), 2 falling (tracking the minimum)
    std::size_t imax = 0, imin = 0;
    for (std::size_t i = 0; i < c.size(); ++i) {
        if (i % 128 == 0 && cancel.is_cancelled()) return std::unexpected(cancelled());
        const float x = c[i];
        if (state == 2) {
            // On equal values the later frame wins, so a flat trough is placed at its last frame.
            if (x <= c[imin]) imin = i;
            if (x - c[imin] >= kTurnCents) {
                points.push_back(imin);
                state = 1;
                imax = i;
            }
            continue;
        }
        if (x >= c[imax]) imax = i;
        // The direction is still unknown at the start, so both extremes are tracked until one of
        // them is confirmed.
        if (state == 0 && x <= c[imin]) imin = i;
        if (c[imax] - x >= kTurnCents) {
            points.push_back(imax);
            state = 2;
            imin = i;
        } else if (state == 0 && x - c[imin] >= kTurnCents) {
            points.push_back(imin);
            state = 1;
            imax = i;
        }
    }
    return points;
}

std::expected<std::vector<std::uint64_t>, NoteAnalysisError> vibrato_cycle_marks(
    std::span<const float> c, std::span<const std::size_t> turning_points, float frame_seconds, float change_cents,
    const concurrency::CancelToken& cancel) {
    const std::uint64_t n = c.size();
    std::vector<std::uint64_t> marks(c.size(), 0);
    for (std::size_t w = 0; w + 3 < turning_points.size(); ++w) {
        if (w % 128 == 0 && cancel.is_cancelled()) return std::unexpected(cancelled());
        const std::size_t e[4] = {turning_points[w], turning_points[w + 1], turning_points[w + 2],
                                  turning_points[w + 3]};
        if (!is_vibrato_cycle(c, e, frame_seconds, change_cents)) continue;
        // Mean of the two period measurements, rounded half up. Points {10, 20, 31, 41} give (21 +
        // 21 + 1) / 2 = 21 and a pad of 3, so the middle swing is marked from 21 up to 33 if the
        // run is long enough.
        const std::uint64_t period = (e[2] - e[0] + e[3] - e[1] + 1) / 2;
        const std::uint64_t pad = saturating_count(std::round(0.15f * static_cast<float>(period)));
        // Clipping by a period at both ends leaves a full period on either side of a marked frame.
        // Where windows overlap, the later one overwrites the period.
        const std::uint64_t from = std::max(saturating_sub(e[1], pad), period);
        const std::uint64_t to = std::min(e[2] + pad, saturating_sub(n, period));
        for (std::uint64_t k = from; k < to; ++k) marks[k] = period;
    }
    return marks;
}

// Tests whether the contour around frame i repeats, by correlating it with shifted copies of
// itself. Returns the period in frames, or nothing if no lag passes.
std::optional<std::uint64_t> local_vibrato_period(const VibratoWindows& windows, std::span<const float> c,
                                                  std::size_t i, float C) {
    const std::uint64_t n = c.size();
    const std::uint64_t W = std::max<std::uint64_t>(windows.step, 1);
    if (i >= n) return std::nullopt;
    // Samples available before i, and on the next line those from i onward, counting i itself.
    // Limiting top by both guarantees one whole period on each side.
    const std::uint64_t a = i / W;
    const std::uint64_t b = (n - i + W - 1) / W;
    const std::uint64_t top = std::min({windows.max_lag, a, b});
    if (top < windows.min_lag) return std::nullopt;

    const std::uint64_t span = top + top / 4;
    const std::size_t before = std::min(a, span);
    const std::size_t after = std::min(b, span);
    std::vector<float> x(before + after);
    // Sample number before falls exactly on c[i], so the slices below split the window at the
    // boundary.
    for (std::size_t k = 0; k < x.size(); ++k) x[k] = c[i - before * W + k * W];
    if (range_of(x) < kVibratoRangeCents) return std::nullopt;

    const std::span<const float> xs(x);
    float best = 0.76f;
    std::optional<std::uint64_t> result;
    for (std::uint64_t lag = windows.min_lag; lag <= top; ++lag) {
        const std::size_t w = lag + lag / 4;
        const std::size_t lo = before > w ? before - w : 0;
        const std::size_t hi = std::min(before + w, x.size());
        const std::span<const float> y = xs.subspan(lo, hi - lo);
        const float range = range_of(y);
        if (range < kVibratoRangeCents) continue;
        if (largest_step(y) > 0.48f * range + 8.0f) continue;
        // Averaging over one whole period on each side cancels the vibrato, so what remains is a
        // shift of the centre. A large shift means a note change and rules this lag out.
        const float shift = std::fabs(mean_of(xs.subspan(before, lag)) - mean_of(xs.subspan(before - lag, lag)));
        if (shift > std::min(0.35f * range, 0.85f * C)) continue;
        const std::vector<float> r = detrended(y);
        const float corr = lag_correlation(r, lag);
        if (corr < best) continue;
        // Half a period away a true vibrato is in opposite phase. Without this test, a lag of two
        // periods would correlate just as well.
        if (lag_correlation(r, lag / 2) <= -0.58f) {
            result = lag * W;
            best = corr;
        }
    }
    return result;
}

// Scores a glide that crosses its midpoint between frames i - 1 and i, which a single-frame step
// test can miss. Frames i - 2 to i + 1 are left out of both averages because they hold the
// transition.
ContourRamp contour_ramp(std::span<const float> c, std::size_t i, float C) {
    const std::size_t n = c.size();
    if (i < 6 || n < i + 7) return {};
    const std::span<const float> low = c.subspan(i - 6, 4);
    const std::span<const float> high = c.subspan(i + 2, 4);
    const std::size_t f = std::min(i + 11, n);
    const float far = (c[f - 3] + c[f - 2] + c[f - 1]) / 3.0f;
    const float l4 = mean_of(low);
    const float r4 = mean_of(high);
    const float d = r4 - l4;
    // Multiplying by the direction lets falling glides go through the same comparisons as rising
    // ones.
    const float sigma = d >= 0.0f ? 1.0f : -1.0f;
    const float size = std::fabs(d);
    const float mid = (l4 + r4) / 2.0f;
    const float spread4 = std::max(range_of(low), range_of(high));
    const float slope = (c[i + 1] - c[i - 2]) * sigma;
    // Besides size and steepness, both sides must be fairly level, and the pitch further on must
    // keep at least 0.6 of C, so a brief excursion that returns does not count.
    const bool applies = (c[i] - mid) * sigma >= 0.0f && (c[i - 1] - mid) * sigma <= 0.0f && size >= C &&
                         spread4 < std::min(0.38f * size, 0.65f * C) &&
                         slope >= std::max(0.35f * size, 1.5f * spread4) && (far - l4) * sigma >= 0.6f * C;
    if (!applies) return {};
    return {std::min((size - C) / C, 1.2f) + 0.3f * slope / size + 0.25f, mid};
}

// Scores every place where the run could be split, with frame i starting the new note. Pitch and
// level are scored separately, then vibrato is allowed to cancel them.
std::expected<BoundaryEvidence, NoteAnalysisError> boundary_evidence(std::span<const PitchFrame> frames,
                                                                    std::span<const float> flux, float frame_seconds,
                                                                    const NoteSegmentation& settings,
                                                                    const concurrency::CancelToken& cancel) {
    const std::size_t n = frames.size();
    const std::size_t N = settings.min_note_frames;
    const float C = settings.change_cents;
    const float R = settings.reattack_db;
    const float T = frame_seconds;

    BoundaryEvidence evidence;
    evidence.cents.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        evidence.cents[i] = frames[i].pitch ? 1200.0f * std::log2(*frames[i].pitch) : 0.0f;
    }
    // A split needs N frames on each side, so shorter runs return the cents without scores. N of
    // at least 2 also keeps the left level window below non-empty.
    if (N < 2 || n < 2 * N) return evidence;
    const std::span<const float> c(evidence.cents);

    auto turning = contour_turning_points(c, cancel);
    if (!turning) return std::unexpected(std::move(turning.error()));
    auto marks = vibrato_cycle_marks(c, *turning, T, C, cancel);
    if (!marks) return std::unexpected(std::move(marks.error()));
    const VibratoWindows windows = vibrato_windows(T);

    auto flux_at = [&](std::size_t k) { return k < flux.size() ? flux[k] : 0.0f; };
    auto level_max = [&](std::size_t lo, std::size_t hi) {  // frames [lo, hi)
        float m = -std::numeric_limits<float>::infinity();
        for (std::size_t k = lo; k < hi; ++k) m = std::max(m, frames[k].level_dbfs);
        return m;
    };
    auto flux_max = [&](std::size_t from, std::size_t to_inclusive, float m) {
        for (std::size_t k = from; k <= to_inclusive; ++k) m = std::max(m, flux_at(k));
        return m;
    };

    evidence.scores.reserve(n - 2 * N + 1);
    // Entry k of scores belongs to frame N + k, so an entry is pushed even when both scores are 0.
    // With n = 20 and N = 5, frames 5 to 15 give 11 entries.
    for (std::size_t i = N; i <= n - N; ++i) {
        if (i % 128 == 0 && cancel.is_cancelled()) return std::unexpected(cancelled());
        const std::size_t lw = i >= 4 ? i - 4 : 0;
        const std::size_t rw = std::min(i + 4, n);
        const std::size_t f = std::min(i + 11, n);
        const std::span<const float> left = c.subspan(lw, i - lw);
        const std::span<const float> right = c.subspan(i, rw - i);
        const float far = (c[f - 3] + c[f - 2] + c[f - 1]) / 3.0f;
        const float left_mean = mean_of(left);
        const float jump = std::fabs(mean_of(right) - left_mean);
        const float step = std::fabs(c[i] - c[i - 1]);
        const float spread = std::max(range_of(left), range_of(right));

        float step_score = 0.0f;
        // Near the end of the run the far average is not consulted, and the frame step or a small
        // spread has to support the jump instead.
        const bool step_applies =
            i + 5 < n ? jump >= C && (step >= 0.7f * C || std::fabs(far - left_mean) >= 0.6f * C) &&
                            (spread <= 0.6f * C || step >= 0.55f * C)
                      : jump >= C && (step >= 0.55f * C || spread <= 0.6f * C);
        // With C = 80, a jump of 100, a step of 90 and a spread of 20 give 1.25 + 0.956 - 0.125 -
        // 1, about 1.08.
        if (step_applies) step_score = std::max(0.0f, jump / C + 0.85f * step / C - 0.5f * spread / C - 1.0f);

        float ramp_score = contour_ramp(c, i, C).score;
        if (ramp_score > 0.0f && std::any_of(marks->begin() + i, marks->begin() + f, [](auto m) { return m != 0; })) {
            for (std::size_t k = i + 2; k + 2 <= f; ++k) {
                if (!(std::fabs(c[k + 1] - c[k]) < 1.5f * C)) ramp_score = 0.0f;
            }
        }
        float pitch_score = std::max(step_score, ramp_score);

        // Stops at frame i - 2, because frame i - 1 may already lie in the dip.
        const float max_left = level_max(i >= 6 ? i - 6 : 0, i - 1);
        const float max_right = level_max(i, std::min(i + 4, n));
        // Depth of the dip below the quieter side: peaks of -20 and -18 around a low of -32 give
        // 12 dB.
        const float dip =
            std::min(max_left, max_right) - std::min(frames[i - 1].level_dbfs, frames[i].level_dbfs);
        const float fx = std::max(flux_at(i), flux_at(i + 1));
        float level_score = 0.0f;
        if (dip >= R || (dip >= 0.55f * R && fx >= 0.3f)) level_score = 2.0f * fx + dip / R - 0.68f;
        // A weaker dip is enough when the pitch hardly moves and the flux stands out from its
        // surroundings. The two index conditions keep i - 6 and i + 6 inside the run.
        if (n - i > 6 && i > 5 && jump <= 0.85f * C && dip >= 0.3f * R) {
            float ctx = 0.0f;
            for (std::size_t k : {i - 6, i - 5, i - 4, i - 3, i + 3, i + 4, i + 5, i + 6}) ctx += flux_at(k);
            ctx /= 8.0f;
            if (fx >= std::max(2.1f * ctx, 0.32f)) level_score = std::max(level_score, dip / R + 0.33f + fx - ctx);
        }

        if (pitch_score > 0.0f || level_score > 0.0f) {
            const std::uint64_t period = local_vibrato_period(windows, c, i, C).value_or((*marks)[i]);
            if (period != 0) {
                // Vibrato swings look like pitch steps, so pitch evidence is dropped here; a level
                // dip of 2.25 R or more stands by itself.
                pitch_score = 0.0f;
                if (level_score > 0.0f && dip < 2.25f * R) {
                    const std::size_t a = std::min<std::uint64_t>(saturating_sub(i, period), n);
                    const std::size_t b = std::min<std::uint64_t>(i + period, n);
                    // Flux around one period earlier and later shows whether the peak recurs with
                    // the vibrato. For i = 100 and a period of 20, frames 79 to 82 and 119 to 122
                    // are compared, and a reattack must exceed them by 0.12.
                    float mx = flux_max(std::max<std::size_t>(a, 1) - 1, std::min(a + 3, n) - 1, 0.0f);
                    mx = flux_max(std::max<std::size_t>(b, 1) - 1, std::min(b + 3, n) - 1, mx);
                    if (!(dip >= R && fx >= mx + 0.12f)) level_score = 0.0f;
                }
            }
        }
        evidence.scores.push_back({pitch_score, level_score});
    }
    return evidence;
}

}  // namespace pitch
