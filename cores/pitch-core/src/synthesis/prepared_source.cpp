#include "pitch/synthesis/prepared_source.hpp"

#include "synthesis/frame_rounding.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <limits>
#include <new>

namespace pitch {

namespace {

using Kind = SynthesisError::Kind;

std::unexpected<SynthesisError> cancelled() { return std::unexpected(SynthesisError::of(Kind::Cancelled)); }

std::int64_t round_offset(double value) { return static_cast<std::int64_t>(std::round(value)); }

// Mono view of the PCM: the mean of both channels for stereo.
class MonoReader {
public:
    explicit MonoReader(const pcm::AudioBuffer& pcm)
        : samples_(pcm.samples), stereo_(pcm.layout.channel_count() == 2), planar_(pcm.planar),
          frames_(pcm.frame_count()) {}

    float operator()(std::uint64_t frame) const {
        if (!stereo_) return samples_[frame];
        const float left = planar_ ? samples_[frame] : samples_[2 * frame];
        const float right = planar_ ? samples_[frame + frames_] : samples_[2 * frame + 1];
        return (left + right) * 0.5f;
    }

private:
    const std::vector<float>& samples_;
    bool stereo_;
    bool planar_;
    std::uint64_t frames_;
};

constexpr int kShapePoints = 25;

// How much a candidate's distance from the expected epoch costs, per period.
// The expectation follows the detected curve, so a larger cost makes the
// chain's spacing drift towards the curve's period where the curve is a few
// cents off (measured on the demo take's E5, read 19 cents flat by the neural
// detector: 0.13 held a hard-tuned note 6 cents sharp, 0.03 within 2), and
// every overlap-added grain's pitch follows the chain's spacing.
constexpr double kDistancePenalty = 0.03;

// A chain that reaches its voiced run's edge is carried on, cycle by cycle,
// while the waveform keeps matching: the detector leaves a voice's soft
// onsets and decays unvoiced although they still sound its pitch. Within
// epoch_carry_window, with a stricter match than inside the run.
constexpr double kCarryCorrelation = 0.88;
constexpr double kChainCorrelation = 0.68;

struct Shape {
    std::array<double, kShapePoints> values;
    double energy;
};

class EpochTracker {
public:
    EpochTracker(const MonoReader& x, const PitchCurve& curve, FrameRange prepared,
                 const concurrency::CancelToken& token)
        : x_(x), curve_(curve), prepared_(prepared), token_(token), rate_(curve.rate) {}

    // Tracks the voiced run [rs, re); chains at its edges may be carried into
    // [ws, we), which holds it.
    std::expected<void, SynthesisError> track(std::uint64_t rs, std::uint64_t re, std::uint64_t ws, std::uint64_t we,
                                              std::vector<EpochRegion>& out) {
        if (rs >= prepared_.end || re <= prepared_.start) return {};
        ws_ = ws;
        we_ = we;
        run_start_ = rs;
        run_end_ = re;
        bound(rs, re);
        counter_ = 0;
        epochs_.clear();
        fractions_.clear();
        chain_floor_ = ws;
        smooth_run();
        std::uint64_t p = rs;
        for (;;) {
            if (re <= p + 1) {
                if (epochs_.size() >= 4) carry_on();
                flush(out);
                return {};
            }
            if (counter_++ % 32 == 0 && token_.is_cancelled()) return cancelled();
            const auto f = pitch_at(curve_, p);
            if (!f || *f < 25.0f || static_cast<double>(*f) > 0.2 * rate_) {
                flush(out);
                p += std::max<std::uint64_t>(rate_ / 500, 1);
                continue;
            }
            double period = rate_ / static_cast<double>(*f);
            if (epochs_.empty()) {
                p = first_epoch(p, period);
                append(static_cast<double>(p));
                continue;
            }
            if (epochs_.size() >= 2) {
                const std::size_t n = epochs_.size();
                period = 0.8 * period + 0.2 * (static_cast<double>(epochs_[n - 1] - epochs_[n - 2]) +
                                               static_cast<double>(fractions_[n - 1] - fractions_[n - 2]));
            }
            if (const auto next = next_epoch(p, period)) {
                append(static_cast<double>(next->frame) + next->fraction + fractions_.back());
                p = epochs_.back();
                continue;
            }
            // The next cycle reaches past the run's end.
            if (static_cast<double>(p) + 1.23 * period >= static_cast<double>(re)) {
                if (epochs_.size() >= 4) carry_on();
                flush(out);
                return {};
            }
            // A cycle or two that do not match (a creak, a burst of breath)
            // are bridged when the cycle after them matches the last epoch.
            if (bridge(p, period)) {
                p = epochs_.back();
                continue;
            }
            flush(out);
            p += std::max<std::uint64_t>(detail::round_frame(period), 1);
        }
    }

private:
    // The frames shapes and candidates are taken from.
    void bound(std::uint64_t lo, std::uint64_t hi) {
        rs_ = lo;
        re_ = hi;
    }

    // The chain carried past the run's end, each cycle matching the one
    // before it.
    void carry_on() {
        bound(ws_, we_);
        const std::size_t n = epochs_.size();
        double period = position(n - 1) - position(n - 2);
        for (;;) {
            const std::uint64_t p = epochs_.back();
            if (static_cast<double>(p) + 1.23 * period >= static_cast<double>(re_)) break;
            const auto next = next_epoch(p, period, 1, kCarryCorrelation);
            if (!next) break;
            const double at = static_cast<double>(next->frame) + next->fraction + fractions_.back();
            if (detail::round_frame(at) <= p) break;
            period = 0.8 * period + 0.2 * (at - position(epochs_.size() - 1));
            append(at);
        }
        bound(run_start_, run_end_);
    }

    // The chain carried back, each cycle matching the one after it, as far as
    // the window's start or the run's last chain (a chain that begins after
    // a lost one takes back the cycles it can hold).
    void carry_back() {
        bound(chain_floor_, we_);
        std::vector<std::uint64_t> frames;
        std::vector<float> parts;
        std::uint64_t p = epochs_.front();
        double at_p = position(0);
        double period = position(1) - position(0);
        for (;;) {
            if (static_cast<double>(p) < static_cast<double>(rs_) + 1.23 * period) break;
            const auto found = next_epoch(p, period, -1, kCarryCorrelation);
            if (!found) break;
            const double at = static_cast<double>(found->frame) + found->fraction + (at_p - static_cast<double>(p));
            const std::uint64_t frame = std::clamp(detail::round_frame(std::max(at, 0.0)), rs_, re_ - 1);
            if (frame >= p) break;
            period = 0.8 * period + 0.2 * (at_p - at);
            frames.push_back(frame);
            parts.push_back(static_cast<float>(std::clamp(at - static_cast<double>(frame), -0.99, 0.99)));
            p = frame;
            at_p = at;
        }
        epochs_.insert(epochs_.begin(), frames.rbegin(), frames.rend());
        fractions_.insert(fractions_.begin(), parts.rbegin(), parts.rend());
        bound(run_start_, run_end_);
    }

    double position(std::size_t j) const { return static_cast<double>(epochs_[j]) + fractions_[j]; }

    // The run read through two centred moving averages of 5 frames at 44.1
    // and 48 kHz (none at 16 kHz): breath and noise above the voice's
    // harmonics would otherwise decide the waveform comparison (measured on
    // a breathy high voice: a period's correlation 0.4 to 0.6 against 0.82
    // to 0.97 read smoothed).
    void smooth_run() {
        const std::int64_t half = static_cast<std::int64_t>(rate_ / 17640);
        const std::int64_t n = static_cast<std::int64_t>(we_ - ws_);
        std::vector<float>& a = smooth_;
        std::vector<float>& b = scratch_;
        a.resize(static_cast<std::size_t>(n));
        for (std::int64_t i = 0; i < n; ++i) {
            a[static_cast<std::size_t>(i)] = x_(ws_ + static_cast<std::uint64_t>(i));
        }
        if (half == 0) return;
        b.resize(a.size());
        auto value = [&](std::int64_t i) {
            return static_cast<double>(a[static_cast<std::size_t>(std::clamp<std::int64_t>(i, 0, n - 1))]);
        };
        for (int pass = 0; pass < 2; ++pass) {
            // A running sum over the window, the run's end frames repeated outside it.
            double sum = 0.0;
            for (std::int64_t k = -half; k <= half; ++k) sum += value(k);
            for (std::int64_t i = 0; i < n; ++i) {
                b[static_cast<std::size_t>(i)] = static_cast<float>(sum / static_cast<double>(2 * half + 1));
                sum += value(i + half + 1) - value(i - half);
            }
            a.swap(b);
        }
    }

    float at(std::uint64_t frame) const { return smooth_[static_cast<std::size_t>(frame - ws_)]; }

    std::uint64_t clamp_frame(std::int64_t q) const {
        return static_cast<std::uint64_t>(
            std::clamp<std::int64_t>(q, static_cast<std::int64_t>(rs_), static_cast<std::int64_t>(re_ - 1)));
    }

    std::uint64_t first_epoch(std::uint64_t p, double period) const {
        const std::uint64_t hw = std::max<std::uint64_t>(detail::round_frame(0.04 * period), 1);
        const std::uint64_t hi = std::min(p + detail::round_frame(period), re_ - 1);
        std::uint64_t best = p;
        float best_v = -1.0f;
        for (std::uint64_t c = p; c <= hi; ++c) {
            const float ahead = at(std::min(c + hw, re_ - 1));
            const float behind = at(c >= rs_ + hw ? c - hw : rs_);
            const float v = std::abs(ahead - behind);
            if (v > best_v) {
                best_v = v;
                best = c;
            }
        }
        return best;
    }

    Shape shape_at(std::uint64_t q, const std::array<std::int64_t, kShapePoints>& offsets) const {
        Shape s{};
        double mean = 0.0;
        for (int k = 0; k < kShapePoints; ++k) {
            s.values[k] = at(clamp_frame(static_cast<std::int64_t>(q) + offsets[k]));
            mean += s.values[k];
        }
        mean /= kShapePoints;
        s.energy = 0.0;
        for (double& v : s.values) {
            v -= mean;
            s.energy += v * v;
        }
        return s;
    }

    // The epoch two or three periods after p that matches p, and those evenly
    // between them, appended. False when neither matches.
    bool bridge(std::uint64_t p, double period) {
        for (int cycles = 2; cycles <= 3; ++cycles) {
            const auto found = next_epoch(p, period, cycles);
            if (!found) continue;
            const double from = static_cast<double>(p) + fractions_.back();
            const double to = static_cast<double>(found->frame) + found->fraction + fractions_.back();
            for (int k = 1; k <= cycles; ++k) append(from + (to - from) * k / cycles);
            return true;
        }
        return false;
    }

    // An epoch at `position`: its nearest frame within the run and the rest.
    void append(double position) {
        const std::uint64_t frame = std::clamp(detail::round_frame(position), rs_, re_ - 1);
        epochs_.push_back(frame);
        fractions_.push_back(static_cast<float>(std::clamp(position - static_cast<double>(frame), -0.99, 0.99)));
    }

    // A candidate epoch: its whole frame and how far from it, to a fraction
    // of a frame, its cycle matches the template best.
    struct Candidate {
        std::uint64_t frame;
        double fraction;
    };

    // `cycles` below 0 looks back.
    std::optional<Candidate> next_epoch(std::uint64_t p, double period, int cycles = 1,
                                        double min_correlation = kChainCorrelation) const {
        const double expected = static_cast<double>(p) + cycles * period;
        const double lo_d = std::ceil(expected - 0.23 * period);
        const std::uint64_t lo = std::max(lo_d > 0.0 ? static_cast<std::uint64_t>(lo_d) : 0, rs_);
        const double hi_d = std::floor(expected + 0.23 * period);
        const std::uint64_t hi = std::min(hi_d > 0.0 ? static_cast<std::uint64_t>(hi_d) : 0, re_ - 1);
        if (lo > hi) return std::nullopt;

        std::array<std::int64_t, kShapePoints> offsets{};
        for (int k = 0; k < kShapePoints; ++k) offsets[k] = round_offset(0.86 * period * (k - 12) / 24.0);
        const Shape tmpl = shape_at(p, offsets);
        if (tmpl.energy < 1e-11) return std::nullopt;

        std::uint64_t best = lo;
        double best_corr = 0.0;
        double best_score = -std::numeric_limits<double>::infinity();
        auto correlation = [&](std::uint64_t c) -> std::optional<double> {
            const Shape s = shape_at(c, offsets);
            const double ratio = s.energy / tmpl.energy;
            if (!(ratio >= 0.12 && ratio <= 8.0)) return std::nullopt;
            double dot = 0.0;
            for (int k = 0; k < kShapePoints; ++k) dot += tmpl.values[k] * s.values[k];
            return dot / std::sqrt(s.energy * tmpl.energy);
        };
        auto consider = [&](std::uint64_t c) {
            const auto found = correlation(c);
            if (!found) return;
            const double corr = *found;
            const double score = corr - kDistancePenalty * std::abs(static_cast<double>(c) - expected) / period;
            if (score > best_score) {
                best_score = score;
                best_corr = corr;
                best = c;
            }
        };
        const std::uint64_t step = std::max<std::uint64_t>((hi - lo) / 18, 1);
        for (std::uint64_t c = lo; c <= hi; c += step) consider(c);
        if (hi - lo > 35) {
            const std::uint64_t from = std::max(best >= step ? best - step : 0, lo);
            const std::uint64_t to = std::min(best + step, hi);
            for (std::uint64_t c = from; c <= to; ++c) consider(c);
        }
        if (!(best_corr >= min_correlation)) return std::nullopt;
        // The correlation's peak between the best frame and its neighbours.
        double fraction = 0.0;
        if (best > rs_ && best + 1 < re_) {
            const auto before = correlation(best - 1);
            const auto after = correlation(best + 1);
            const double curve = before && after ? *before - 2.0 * best_corr + *after : 0.0;
            if (curve < 0.0) fraction = std::clamp(0.5 * (*before - *after) / curve, -0.5, 0.5);
        }
        return Candidate{best, fraction};
    }

    void flush(std::vector<EpochRegion>& out) {
        if (epochs_.size() >= 4) {
            carry_back();
            std::uint64_t spacing = 0;
            for (std::size_t i = 1; i < epochs_.size(); ++i) spacing = std::max(spacing, epochs_[i] - epochs_[i - 1]);
            const auto before = static_cast<std::size_t>(
                std::ranges::count_if(epochs_, [&](std::uint64_t e) { return e < run_start_; }));
            const auto after = static_cast<std::size_t>(
                std::ranges::count_if(epochs_, [&](std::uint64_t e) { return e >= run_end_; }));
            const bool carried = before > 0 || after > 0;
            out.push_back({epochs_, epochs_.front(), epochs_.back(), carried ? ws_ : run_start_,
                           carried ? we_ : run_end_, spacing, fractions_, before, after});
            chain_floor_ = epochs_.back() + 1;
        }
        epochs_.clear();
        fractions_.clear();
    }

    const MonoReader& x_;
    const PitchCurve& curve_;
    FrameRange prepared_;
    const concurrency::CancelToken& token_;
    std::uint32_t rate_;
    std::uint64_t counter_ = 0;
    std::uint64_t rs_ = 0;
    std::uint64_t re_ = 0;
    std::uint64_t ws_ = 0;
    std::uint64_t we_ = 0;
    std::uint64_t run_start_ = 0;
    std::uint64_t run_end_ = 0;
    std::uint64_t chain_floor_ = 0;  // where a chain may be carried back to
    std::vector<std::uint64_t> epochs_;
    std::vector<float> fractions_;
    std::vector<float> smooth_, scratch_;
};

}  // namespace

SynthesisSource borrow_synthesis_source(const pcm::AudioBuffer& pcm, const PitchCurve& curve) {
    // Aliasing constructors over an empty owner: shared handles that own nothing.
    return {std::shared_ptr<const pcm::AudioBuffer>(std::shared_ptr<void>(), &pcm),
            std::shared_ptr<const PitchCurve>(std::shared_ptr<void>(), &curve)};
}

std::expected<PreparedSource, SynthesisError> prepare_synthesis_source(SynthesisSource source,
                                                                       std::optional<FrameRange> range,
                                                                       const concurrency::CancelToken& token,
                                                                       concurrency::WorkerPool* pool) {
    if (token.is_cancelled()) return cancelled();
    const pcm::AudioBuffer& pcm = *source.pcm;
    const PitchCurve& curve = *source.curve;
    if (pcm.sample_rate < 8000 || pcm.sample_rate > 192000) {
        return std::unexpected(SynthesisError::invalid_input("sample rate must be 8000 to 192000 Hz"));
    }
    const std::uint64_t frames = pcm.frame_count();
    if (pcm.sample_rate != curve.rate || frames != curve.frames) {
        return std::unexpected(SynthesisError::invalid_input("pitch curve does not match the PCM time base"));
    }
    const FrameRange prepared = range.value_or(FrameRange{0, frames});
    if (prepared.end > frames) {
        return std::unexpected(SynthesisError::invalid_input("preparation region is outside the source"));
    }
    if (auto valid = pcm::validate_pcm(pcm); !valid) return std::unexpected(SynthesisError::from(valid.error()));

    std::vector<EpochRegion> regions;
    if (prepared.start < prepared.end) {
        // The voiced runs of the curve, in order.
        std::vector<FrameRange> runs;
        bool in_run = false;
        std::uint64_t run_start = 0;
        for (std::size_t i = 0; i < curve.points.size(); ++i) {
            if (i % 1024 == 0 && token.is_cancelled()) return cancelled();
            const PitchPoint& point = curve.points[i];
            if (point.pitch && !in_run) {
                in_run = true;
                run_start = point.position;
            } else if (!point.pitch && in_run) {
                runs.push_back({run_start, point.position});
                in_run = false;
            }
        }
        if (in_run) runs.push_back({run_start, frames});

        const MonoReader reader(pcm);
        const auto track_runs = [&](std::size_t first, std::size_t last,
                                    std::vector<EpochRegion>& out) -> std::expected<void, SynthesisError> {
            EpochTracker tracker(reader, curve, prepared, token);
            for (std::size_t r = first; r < last; ++r) {
                const FrameRange run = runs[r];
                const FrameRange window =
                    epoch_carry_window(run, r > 0 ? runs[r - 1].end : 0,
                                       r + 1 < runs.size() ? runs[r + 1].start : frames, pcm.sample_rate);
                if (auto tracked = tracker.track(run.start, run.end, window.start, window.end, out); !tracked) {
                    return tracked;
                }
            }
            return {};
        };
        const std::size_t batches =
            pool != nullptr && pool->thread_count() > 1 ? std::min(runs.size(), 4 * pool->thread_count()) : 1;
        if (batches <= 1) {
            if (auto tracked = track_runs(0, runs.size(), regions); !tracked) return std::unexpected(tracked.error());
        } else {
            std::vector<std::vector<EpochRegion>> parts(batches);
            std::vector<std::expected<void, SynthesisError>> results(batches);
            pool->run_batch(batches, [&](std::size_t b) {
                try {
                    results[b] = track_runs(runs.size() * b / batches, runs.size() * (b + 1) / batches, parts[b]);
                } catch (const std::bad_alloc&) {
                    results[b] = std::unexpected(SynthesisError::of(SynthesisError::Kind::Capacity));
                }
            });
            for (std::size_t b = 0; b < batches; ++b) {
                if (!results[b]) return std::unexpected(results[b].error());
                regions.insert(regions.end(), std::make_move_iterator(parts[b].begin()),
                               std::make_move_iterator(parts[b].end()));
            }
        }
    }
    if (token.is_cancelled()) return cancelled();
    return PreparedSource{std::move(source), std::move(regions), prepared.start, prepared.end};
}

std::expected<PreparedSource, SynthesisError> prepare_synthesis_source_whole(
    std::shared_ptr<const pcm::AudioBuffer> pcm, std::shared_ptr<const PitchCurve> curve,
    const concurrency::CancelToken& token, concurrency::WorkerPool* pool) {
    return prepare_synthesis_source({std::move(pcm), std::move(curve)}, std::nullopt, token, pool);
}

std::expected<PreparedSource, SynthesisError> prepare_synthesis_source_range(
    std::shared_ptr<const pcm::AudioBuffer> pcm, std::shared_ptr<const PitchCurve> curve, std::uint64_t start,
    std::uint64_t end, const concurrency::CancelToken& token) {
    return prepare_synthesis_source({std::move(pcm), std::move(curve)}, FrameRange{start, end}, token);
}

std::expected<PitchChangeIntervals, SynthesisError> merge_clip_pitch_changes(const PreparedSource& prepared,
                                                                            const PitchCurve& old_target,
                                                                            const PitchCurve& new_target) {
    const PitchCurve& clock = *prepared.source.curve;
    if (prepared.prepared_start == 0 && prepared.prepared_end >= clock.frames) {
        std::vector<FrameRange> windows;
        windows.reserve(prepared.regions.size());
        for (const EpochRegion& region : prepared.regions) windows.push_back({region.first_epoch, region.last_epoch});
        return merge_pitch_changes_with_regions(clock, old_target, new_target, windows);
    }
    return merge_pitch_changes(clock, old_target, new_target);
}

}  // namespace pitch
