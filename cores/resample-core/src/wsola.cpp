// WSOLA planning, binding and rendering.
//
// Sections:
//   lanes and reads      reading source frames of a PCM window, reflection at a piece's end
//   profile              wsola_profile_for_rate
//   planning             split_span_at_transients, wsola_support_range, plan_wsola_range
//   binding              bind_stretch_source, expect_ordered_output_selection
//   stretched pieces     wsola_block_offsets, wsola_similarity, wsola_grain_sample
//   rendering            render_wsola_range, stretch_render_range, plan_and_render_wsola
//   plan changes         changed_wsola_output

#include "resample/wsola.hpp"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <limits>
#include <new>
#include <stdexcept>
#include <utility>

#include "stretch_math.hpp"
#include "wsola_correlation.hpp"
#include "transient_detector.hpp"

namespace resample {

namespace {

using Kind = StretchError::Kind;
using detail::saturating_add;
using detail::saturating_sub;
using detail::scale_floor;

// Wraps a kind for return, so one helper serves functions whose expected value types differ.
std::unexpected<StretchError> fail(Kind kind) { return std::unexpected(StretchError::of(kind)); }

// Grain positions are recomputed from scratch for each block of 24 grains. Frame i therefore gets
// the same positions wherever a render starts, which lets a range be rendered in separate chunks.
// At 48000 Hz a block is 24 * 576 = 13824 render frames.
constexpr std::uint64_t kGrainsPerBlock = 24;
// Grains placed ahead of a block so that the similarity search has settled by the block's first
// audible grain. wsola_support_range and block_offsets both subtract this count and have to agree,
// or the support would miss frames that rendering reads.
constexpr std::uint64_t kWarmUpGrains = 3;
// Loop steps between two cancel polls in planning and in changed_wsola_output.
constexpr std::uint64_t kPollEvery = 32;
// Straight pieces poll at render positions divisible by this number, as a poll per copied frame
// would cost more than the copy.
constexpr std::uint64_t kStraightPollFrames = 4096;

// Rises from 0 to 1 with zero slope at both ends, and smoothstep(t) + smoothstep(1 - t) = 1. There
// is no clamping, so callers keep t in 0..1; they divide by a fade length only after finding an
// index below it, which also rules out a zero divisor.
double smoothstep(double t) { return t * t * (3.0 - 2.0 * t); }

// ---- lanes and reads -------------------------------------------------------

struct Frame {
    // Samples are held as doubles while they are blended and narrowed to float on writing. For
    // mono sources right stays 0.
    double left = 0.0;
    double right = 0.0;
};

// w is the weight of a: w = 1 gives a, w = 0 gives b. Callers pass the incoming signal as a, so
// swapping the arguments would reverse a fade.
Frame mix(double w, const Frame& a, const Frame& b) {
    return {w * a.left + (1.0 - w) * b.left, w * a.right + (1.0 - w) * b.right};
}

// Source frame x of the window lives at left[(x - offset) * stride] (and right[...]).
struct Lanes {
    // Borrowed pointers into the view's buffer, which has to outlive this object and keep its
    // samples in place.
    const float* left = nullptr;
    const float* right = nullptr;  // null for mono
    std::size_t stride = 1;
    std::uint64_t offset = 0;
    std::uint64_t frames = 0;

    // Expects a view that passed view_fits_plan: the buffer is dereferenced unchecked, and the
    // start of the planar right lane relies on view.frames being the buffer's true frame count.
    explicit Lanes(const StretchPcmView& view) : offset(view.offset), frames(view.frames) {
        const pcm::AudioBuffer& b = *view.buffer;
        left = b.samples.data();
        if (view.channels == 2) {
            if (b.planar) {
                right = left + view.frames;
            } else {
                // Interleaved stereo: the right lane starts one sample later and both lanes step
                // by two. With offset 1000, frame 1003 has index 3 * 2 = 6, so left is samples[6]
                // and right is samples[7].
                right = left + 1;
                stride = 2;
            }
        }
    }

    Frame read(std::uint64_t x) const {
        // Checked in debug builds only. In release builds the bound rests on the plan's support
        // having been computed for the same reads and on view_fits_plan having compared it with
        // the window.
        assert(x >= offset && x - offset < frames && "read inside the bound window");
        const std::size_t i = static_cast<std::size_t>(x - offset) * stride;
        return {left[i], right != nullptr ? right[i] : 0.0};
    }
};

// Reads past a piece's source end mirror back into the piece.
std::uint64_t reflect(const WsolaSpan& span, std::uint64_t x) {
    // The mirrored signal repeats after 2 * length frames. For a piece [100, 110), x = 110 gives o
    // = 10, r = 0 and an odd quotient, hence frame 109; x = 112 gives 107, and x = 120 starts
    // forward again at 100. Needs x >= source_start and a piece that is not empty in the source.
    const std::uint64_t length = span.source_end - span.source_start;
    const std::uint64_t o = x - span.source_start;
    if (o < length) return x;
    const std::uint64_t r = o % length;
    return (o / length) % 2 == 0 ? span.source_start + r : span.source_start + length - 1 - r;
}

// The PCM view is usable with the plan: consistent with its buffer, at the
// plan's rate, and covering the plan's support.
bool view_fits_plan(const WsolaProfile& profile, const WsolaPlan& plan, const StretchPcmView& view) {
    // Has to come first, since the next line dereferences the pointer.
    if (view.buffer == nullptr) return false;
    const pcm::AudioBuffer& b = *view.buffer;
    const std::uint64_t channels = b.layout.channel_count();
    // Lanes handles one or two channels. The frame count is compared with the buffer as well,
    // because it sets both the read bound and the offset of a planar right lane.
    if ((channels != 1 && channels != 2) || view.channels != channels || view.frames != b.frame_count()) return false;
    if (profile.rate != plan.rate || b.sample_rate != plan.rate) return false;
    // Rejects a window whose end would wrap around, so that offset + frames in the support check
    // below is exact.
    if (view.frames > std::numeric_limits<std::uint64_t>::max() - view.offset) return false;
    if (plan.support) {
        const FrameRange s = *plan.support;
        // An empty support needs no frames and fits any window; otherwise the window has to
        // contain the support completely.
        if (s.start < s.end && (s.start < view.offset || s.end > view.offset + view.frames)) return false;
    }
    return true;
}

// ---- planning --------------------------------------------------------------

std::uint64_t edge_fade_of(const WsolaProfile& profile, const WsolaSpan& span) {
    // Taking at most half of the render and source lengths keeps the fades at the two ends from
    // overlapping. At 48000 Hz the profile's limit is 240 frames, but a piece of 300 render and
    // 1000 source frames gets 150. A piece one frame long on either side gets 0, which disables
    // fading.
    const std::uint64_t source_frames = span.source_end - span.source_start;
    const std::uint64_t render_frames = span.render_end - span.render_start;
    return std::min(render_frames / 2, std::min(source_frames / 2, profile.edge_fade));
}

// Equal lengths mean a 1:1 copy without grains. Planning, rendering and change tracking all branch
// on this test, so they agree on which source frames a piece depends on.
bool straight(const WsolaSpan& span) {
    return span.source_end - span.source_start == span.render_end - span.render_start;
}

// Pieces in render order, plus how far into the source the transient list had a say in the cuts.
// extent stays 0 for a piece that is not cut because it is straight or has no source frames.
struct SplitResult {
    std::vector<WsolaSpan> parts;
    std::uint64_t extent = 0;
};

// Cuts a stretched piece around transients so that each attack plays 1:1 from
// `pre` frames before it to `post` frames after it; stops once a protected
// region reaches `limit` (render).
std::expected<SplitResult, StretchError> split_span_at_transients(const WsolaSpan& piece, std::uint64_t limit,
                                                                  std::uint64_t pre, std::uint64_t post,
                                                                  const std::vector<std::uint64_t>& transients,
                                                                  const StretchCancel& cancel) {
    SplitResult result;
    if (piece.source_start == piece.source_end || straight(piece)) {
        result.parts.push_back(piece);
        return result;
    }
    // Here e, f are the source bounds and g, h the render bounds of the whole piece. v and u mark
    // where the part not yet emitted begins in source and render.
    const std::uint64_t e = piece.source_start, f = piece.source_end;
    const std::uint64_t g = piece.render_start, h = piece.render_end;
    std::uint64_t v = e, u = g;
    // The binary search needs transients in ascending order. One lying exactly on e is visited but
    // rejected below, since b - pre > v cannot hold for it.
    auto it = std::lower_bound(transients.begin(), transients.end(), e);
    for (std::uint64_t visited = 0; it != transients.end() && *it < f; ++it, ++visited) {
        if (visited % kPollEvery == 0 && cancel()) return fail(Kind::Cancelled);
        const std::uint64_t b = *it;
        // The attack's place on the piece's original straight line, not measured from v and u, so
        // earlier cuts do not make later attacks drift. With source [0, 48000) and render [0,
        // 96000), a transient at 12000 lands at 24000.
        const std::uint64_t d = g + scale_floor(b - e, h - g, f - e);
        // Keeps the unsigned subtractions of pre below from wrapping.
        if (b < pre || d < pre) continue;
        const std::uint64_t b_end = saturating_add(b, post), d_end = saturating_add(d, post);
        // The strict comparisons leave a part with frames on both sides of the protected region. A
        // transient too near the previous region or the end of the piece is skipped and gets
        // stretched with its surroundings. Saturated ends fail here too.
        if (!(b - pre > v && b_end < f && d - pre > u && d_end < h)) continue;
        // Playing the attack 1:1 pushes its share of the stretch onto the neighbours, so the part
        // before it and the whole remainder after it are both tested against the ratio limit. A
        // cut that breaks it is dropped.
        if (!detail::within_stretch_limit(b - pre - v, d - pre - u) ||
            !detail::within_stretch_limit(f - b_end, h - d_end)) {
            continue;
        }
        // With the example above and pre = 48, post = 480, this part is source [0, 11952) to
        // render [0, 23952), and the protected one is [11952, 12480) to [23952, 24480). Cuts
        // inside a piece are continuous in the source, so they get no fade to silence; the first
        // part inherits fade_in.
        result.parts.push_back({v, b - pre, u, d - pre, result.parts.empty() && piece.fade_in, false});
        result.parts.push_back({b - pre, b_end, d - pre, d_end, false, false});
        v = b_end;
        u = d_end;
        // Later transients could only cut render frames from u on, which lie past the limit, so
        // the remaining tail is left out. The cuts depend on transients up to and including b,
        // hence an extent of b + 1.
        if (d_end >= limit) {
            result.extent = b + 1;
            return result;
        }
    }
    // The remainder after the last cut, or the whole piece if nothing was cut; in that case it
    // also keeps fade_in.
    result.parts.push_back({v, f, u, h, result.parts.empty() && piece.fade_in, piece.fade_out});
    result.extent = f;
    return result;
}

// Source frames that rendering relative frames [m, l) of a stretched piece of
// N render frames reads through its grains.
FrameRange wsola_support_range(const WsolaProfile& profile, const WsolaSpan& piece, std::uint64_t n,
                               std::uint64_t m, std::uint64_t l) {
    // Expects m < l <= n. The result may be wider than the frames really read but must not be
    // narrower, as the PCM window is checked against it.
    const std::uint64_t k = profile.grain_frames, r = profile.search_radius;
    const std::uint64_t block_frames = kGrainsPerBlock * k;
    const std::uint64_t e = piece.source_start, f = piece.source_end, length = f - e;
    // A block also places the first grain of the next block, needed for the crossfade between
    // blocks; this is the same bound as in block_offsets. With k = 576, n = 30000 and l = 20000
    // the last frame is in block 1, so the bound is min(52, 48) = 48.
    const std::uint64_t last_grain = std::min((n - 1) / k, kGrainsPerBlock * ((l - 1) / block_frames) + kGrainsPerBlock);
    std::uint64_t block = m / block_frames;
    // A range starting within the first grain of a block is crossfaded from the previous block, so
    // that block's grains count too.
    if (block > 0 && m < block_frames * block + k) --block;
    const std::uint64_t first_grain = block == 0 ? 0 : kGrainsPerBlock * block - kWarmUpGrains;
    const std::uint64_t p0 = scale_floor(first_grain * k, length, n);
    const std::uint64_t p1 = scale_floor(last_grain * k, length, n);
    // A grain sits at most r past its expected position. The natural continuation used as search
    // reference and for blending starts k frames after the grain and runs for k more, hence 2 * k.
    const std::uint64_t reach = saturating_add(saturating_add(e, p1), r + 2 * k);
    FrameRange support{std::max(saturating_sub(e + p0, r), e), std::min(f, reach)};
    // Reads past f are mirrored, so they reach back as far as they overshoot. With f = 10000 and
    // reach = 10300 the lowest mirrored frame is 9700. The clamp to e covers overshoots longer
    // than the piece.
    if (reach > f) {
        const std::uint64_t over = reach - f;
        const std::uint64_t mirrored = std::max(over < f ? f - over : 0, e);
        support.start = std::min(support.start, mirrored);
    }
    return support;
}

// Support of one planned piece for its relative render range [m, l).
FrameRange piece_support(const WsolaProfile& profile, const WsolaSpan& piece, std::uint64_t m, std::uint64_t l) {
    // A copy reads exactly the source frames that match its render frames.
    if (straight(piece)) return {piece.source_start + m, piece.source_start + l};
    const std::uint64_t n = piece.render_end - piece.render_start;
    const FrameRange grains = wsola_support_range(profile, piece, n, m, l);
    const std::uint64_t fade = edge_fade_of(profile, piece);
    // Within the edge fades a stretched piece also blends in source frames counted from its very
    // start or end, which the grain range need not include. A range touching the opening fade
    // therefore starts at source_start.
    FrameRange support{m < fade ? piece.source_start : grains.start, grains.end};
    if (l > n - fade) {
        // Touching the closing fade requires the last `fade` source frames, whatever the grains
        // read.
        support.end = piece.source_end;
        support.start = std::min(support.start, piece.source_end - fade);
    } else if (m < fade && support.end < piece.source_start + fade) {
        // Short ranges may have grains that end before the opening fade's direct reads do. The
        // branch above needs no such step, as it already extends the support to source_end.
        support.end = piece.source_start + fade;
    }
    return support;
}

// Adds `piece` to `plan` when it reaches into the plan's selection, with the
// source frames it reads there.
void take_piece(WsolaPlan& plan, const WsolaProfile& profile, const WsolaSpan& piece) {
    // Expects calls in ascending render order, because later lookups binary-search plan.pieces.
    const std::uint64_t lo = std::max(plan.selection.start, piece.render_start);
    const std::uint64_t hi = std::min(piece.render_end, plan.selection.end);
    if (lo >= hi) return;
    const FrameRange need = piece_support(profile, piece, lo - piece.render_start, hi - piece.render_start);
    assert(need.start <= need.end && "ordered WSOLA support");
    // The support is one range spanning the needs of the pieces, gaps included, so a single
    // contiguous PCM window can serve the plan.
    plan.support = plan.support ? FrameRange{std::min(plan.support->start, need.start),
                                             std::max(plan.support->end, need.end)}
                                : need;
    // The piece is stored whole, not clipped to the selection: grain positions and fades are
    // derived from its full bounds, and clipping would change the sound.
    plan.pieces.push_back(piece);
}

}  // namespace

// ---- profile ---------------------------------------------------------------

std::expected<WsolaProfile, StretchError> wsola_profile_for_rate(std::uint32_t rate) {
    // The lower bound also keeps the values derived below usable: at 8000 Hz a grain still has 96
    // frames and the search radius is 72.
    if (rate < 8000 || rate > 192000) return fail(Kind::SampleRate);
    WsolaProfile profile;
    profile.rate = rate;
    // Integer division rounds down. 48000 Hz gives 576 grain frames, radius 432, coarse step 4 and
    // edge fade 240; 44100 Hz gives 529, 396, 3 and 220.
    profile.grain_frames = std::uint64_t{rate} * 12 / 1000;
    profile.search_radius = std::uint64_t{rate} * 9 / 1000;
    // Rates below 12000 Hz would give a step of 0, so it is raised to 1; search then skips its
    // refinement pass.
    profile.coarse_step = std::max<std::uint64_t>(rate / 12000, 1);
    profile.edge_fade = rate / 200;
    profile.crossfade.resize(static_cast<std::size_t>(profile.grain_frames));
    // Dividing by the last index makes the ramp run from exactly 0 to exactly 1 over one grain.
    const double last = static_cast<double>(profile.grain_frames - 1);
    for (std::size_t i = 0; i < profile.crossfade.size(); ++i) {
        profile.crossfade[i] = static_cast<float>(smoothstep(static_cast<double>(i) / last));
    }
    return profile;
}

// Validates source, map and profile against each other, then turns each map segment that meets [a,
// q) into pieces and collects the source range they read. No PCM is touched, so a caller can learn
// from the plan's support what to load. If a >= q, the segments are skipped and the plan has no
// pieces.
std::expected<WsolaPlan, StretchError> plan_wsola_range(const StretchSource& source, const TimeMap& map,
                                                        std::uint64_t a, std::uint64_t q,
                                                        const WsolaProfile& profile, StretchCancel cancel) {
    if (source.rate != profile.rate) return fail(Kind::SourceFormat);
    if (cancel()) return fail(Kind::Cancelled);
    const auto& markers = map.markers();
    // A map without markers describes nothing, so it goes only with an empty source and a
    // selection ending at 0.
    if (markers.empty()) {
        if (source.source_frames != 0) return fail(Kind::SourceFormat);
        if (q != 0) return fail(Kind::RenderRange);
    } else {
        // The last marker has to lie at the end of the source, and its render position is the end
        // of the output.
        if (markers.back().source != source.source_frames) return fail(Kind::SourceFormat);
        if (q > markers.back().render) return fail(Kind::RenderRange);
    }
    if (auto limits = check_stretch_ratio_limits(map); !limits) return std::unexpected(limits.error());

    WsolaPlan plan;
    plan.source_frames = source.source_frames;
    plan.selection = {a, q};
    plan.rate = profile.rate;
    // At 48000 Hz this protects 48 frames before an attack and 480 after it.
    const std::uint64_t pre = profile.edge_fade / 5, post = 2 * profile.edge_fade;
    std::uint64_t extent = 0;
    // Written as k + 1 < size so that an empty marker list does not wrap around.
    for (std::size_t k = 0; k + 1 < markers.size(); ++k) {
        if (k % kPollEvery == 0 && cancel()) return fail(Kind::Cancelled);
        const WarpMarker& p = markers[k];
        const WarpMarker& next = markers[k + 1];
        // A segment without source frames yields no piece. The renderer's buffer starts out
        // zeroed, so its render range stays silent.
        if (p.source >= next.source) continue;
        if (std::max(a, p.render) >= std::min(next.render, q)) continue;
        // A fade is needed where the neighbouring segment is a jump: equal source positions mean
        // silence, equal render positions mean skipped source. With (source, render) markers (0,
        // 0), (100, 200), (100, 300), (400, 600) the first segment gets fade_out and the last one
        // fade_in. The outer ends of the map get no fade.
        const bool fade_in = k > 0 && (markers[k - 1].source == p.source || markers[k - 1].render == p.render);
        const bool fade_out = k + 2 < markers.size() &&
                              (markers[k + 2].source == next.source || markers[k + 2].render == next.render);
        const WsolaSpan segment{p.source, next.source, p.render, next.render, fade_in, fade_out};
        // Cutting may stop at the end of the selection, as transients beyond it cannot change the
        // selected output.
        auto split = split_span_at_transients(segment, std::min(next.render, q), pre, post, source.transients,
                                              cancel);
        if (!split) return std::unexpected(split.error());
        extent = std::max(extent, split->extent);
        for (const WsolaSpan& piece : split->parts) take_piece(plan, profile, piece);
    }
    const std::uint64_t unit = detail::unit_frames_for_rate(profile.rate);
    // Rounds up to a full unit, then clips to the source length. With a unit of 480, an extent of
    // 1000 leaves a remainder of 40 and becomes 1440.
    const std::uint64_t rounded = extent % unit == 0 ? extent : saturating_add(extent, unit - extent % unit);
    plan.transient_extent = std::min(rounded, source.source_frames);
    return plan;
}

// Narrows a plan without looking at the map or the transients again. Pieces keep their bounds, so
// the frames rendered from the part equal those of the full plan, while the support shrinks to
// what the smaller selection reads.
std::expected<WsolaPlan, StretchError> restrict_wsola_plan(const WsolaProfile& profile, const WsolaPlan& plan,
                                                           std::uint64_t a, std::uint64_t q) {
    // A plan holds just the pieces and support of its own selection, so it can be narrowed but not
    // widened.
    if (a > q || a < plan.selection.start || q > plan.selection.end) return fail(Kind::RenderRange);
    WsolaPlan part;
    part.source_frames = plan.source_frames;
    part.selection = {a, q};
    // Kept unchanged, since the cuts taken over were made from that much of the transient list.
    part.transient_extent = plan.transient_extent;
    part.rate = plan.rate;
    for (const WsolaSpan& piece : plan.pieces) take_piece(part, profile, piece);
    return part;
}

// ---- binding ---------------------------------------------------------------

std::expected<StretchSourceView, StretchError> bind_stretch_source(const WsolaProfile& profile,
                                                                   const WsolaPlan& plan,
                                                                   const pcm::AudioBuffer& buffer,
                                                                   std::uint64_t offset) {
    const std::uint64_t channels = buffer.layout.channel_count();
    // Avoids a division by zero for a layout without channels.
    const std::uint64_t frames = channels == 0 ? 0 : buffer.samples.size() / channels;
    // Done before the offset is added to a frame count, so an end position that does not fit 64
    // bits is reported as Capacity.
    if (frames > std::numeric_limits<std::uint64_t>::max() - offset) return fail(Kind::Capacity);
    auto view = stretch_pcm_view(buffer, plan.rate, offset);
    if (!view) return std::unexpected(view.error());
    // The window may not reach past the planned source and has to cover the plan's support at the
    // plan's rate.
    if (profile.rate != plan.rate || offset + view->frames > plan.source_frames ||
        !view_fits_plan(profile, plan, *view)) {
        return fail(Kind::SourceFormat);
    }
    // The result points at the caller's profile and plan and carries a view that refers to a
    // buffer; these have to outlive it.
    return StretchSourceView{&profile, &plan, *view};
}

// An inverted selection counts as a programming error, not as a reportable failure, so it is
// asserted and otherwise returned as stored.
FrameRange expect_ordered_output_selection(const WsolaPlan& plan) {
    assert(plan.selection.start <= plan.selection.end && "stored output selection is ordered");
    return plan.selection;
}

// ---- stretched pieces ------------------------------------------------------

namespace {

// Output buffer being filled: frame index -> samples of each lane.
struct Output {
    // frames is stored beside the buffer because a planar right lane begins that many samples in.
    // write does no bounds check; the caller sizes samples to frames * channels first.
    pcm::AudioBuffer buffer;
    std::uint64_t frames = 0;
    std::uint32_t channels = 1;

    void write(std::uint64_t index, float left, float right) {
        auto& s = buffer.samples;
        const std::size_t i = static_cast<std::size_t>(index);
        if (channels == 1) {
            // Mono output takes the left value and drops the right.
            s[i] = left;
        } else if (buffer.planar) {
            s[i] = left;
            s[static_cast<std::size_t>(frames) + i] = right;
        } else {
            s[2 * i] = left;
            s[2 * i + 1] = right;
        }
    }
    void write(std::uint64_t index, const Frame& f) {
        write(index, static_cast<float>(f.left), static_cast<float>(f.right));
    }
};

// Grain positions of one 24-grain block: grains first .. first + offsets.size() - 1.
struct BlockOffsets {
    // offsets[i] is the source position of grain first + i. first includes the warm-up grains, so
    // block 2 starts at grain 45 and its first audible grain, 48, has index 3.
    std::uint64_t first = 0;
    std::vector<std::uint64_t> offsets;
};

// Renders one piece whose length changes. Output grain n fills relative frames [n * K, (n + 1) *
// K) and is read from a source position close to the linear mapping, shifted to where the waveform
// best continues the previous grain; a crossfade over the whole grain hides the joint.
// block_offsets picks the positions through search and scan, and render mixes the samples. The
// scratch vectors are members, so one object cannot render on two threads at once.
class StretchedPiece {
public:
    // Keeps references to its arguments, which have to outlive the object.
    StretchedPiece(const WsolaProfile& profile, const WsolaSpan& span, const Lanes& lanes,
                   const StretchCancel& cancel)
        : profile_(profile), span_(span), lanes_(lanes), cancel_(cancel), k_(profile.grain_frames),
          r_(profile.search_radius), length_(span.source_end - span.source_start),
          n_(span.render_end - span.render_start), reference_(static_cast<std::size_t>(k_)) {}

    // Renders relative frames [lo, hi) to output frames starting at `out_first`.
    std::expected<void, StretchError> render(std::uint64_t lo, std::uint64_t hi, Output& out,
                                             std::uint64_t out_first) {
        // Needs lo < hi, as hi - 1 selects the last block.
        const std::uint64_t block_frames = kGrainsPerBlock * k_;
        const std::uint64_t fade = edge_fade_of(profile_, span_);
        BlockOffsets current, previous;
        bool have_previous = false;
        for (std::uint64_t b = lo / block_frames; b <= (hi - 1) / block_frames; ++b) {
            if (auto r = block_offsets(b, current); !r) return r;
            // If the range begins inside the first grain of a block, the previous block's
            // positions are needed for the crossfade and have to be computed here. A range
            // starting later in the block does not use them, and following blocks get them from
            // the swap below.
            if (!have_previous && b > 0 && b == lo / block_frames && lo - block_frames * b < k_) {
                if (auto r = block_offsets(b - 1, previous); !r) return r;
                have_previous = true;
            }
            const std::uint64_t end = std::min(hi, block_frames * (b + 1));
            // Grain by grain: n = i / K and j = i % K without a division per frame.
            for (std::uint64_t i = std::max(lo, block_frames * b); i < end;) {
                const std::uint64_t n = i / k_;
                const std::uint64_t grain_end = std::min(end, (n + 1) * k_);
                // The first grain of a block has a position in both blocks, and they may differ
                // because each block searches on its own. Crossfading between the two versions
                // avoids a step at the boundary.
                const bool from_previous = have_previous && n % kGrainsPerBlock == 0;
                // The quick path does plain grain blending, so it is limited to grains outside
                // both edge fades and without a block crossfade. It may still decline, and then
                // the loop below renders the same frames.
                if (!from_previous && i >= fade && grain_end <= n_ - fade &&
                    direct_grain(current, n, i - n * k_, grain_end - i, out, out_first + (i - lo))) {
                    i = grain_end;
                    continue;
                }
                for (std::uint64_t j = i - n * k_; i < grain_end; ++i, ++j) {
                    Frame x = grain_sample(current, n, j);
                    if (from_previous) {
                        // The weight of the current block rises from 0 to 1 across the grain, so
                        // the output starts on the previous block's version.
                        x = mix(profile_.crossfade[static_cast<std::size_t>(j)], x, grain_sample(previous, n, j));
                    }
                    const std::uint64_t t = n_ - 1 - i;
                    if (i < fade) {
                        // At i = 0 the weight is 0 and the output is exactly the piece's first
                        // source frame, which joins up with a 1:1 part before it. With fade = 240,
                        // frame 120 is half grain, half direct source.
                        const double g = smoothstep(static_cast<double>(i) / static_cast<double>(fade));
                        x = mix(g, x, lanes_.read(span_.source_start + i));
                        // Next to a jump the blended frame is also scaled by the same weight, so
                        // the piece starts from silence.
                        if (span_.fade_in) x = {x.left * g, x.right * g};
                    } else if (t < fade) {
                        const double g = smoothstep(static_cast<double>(t) / static_cast<double>(fade));
                        // Mirror image of the opening: t counts down to 0 at the last frame, which
                        // becomes frame source_end - 1 of the source.
                        x = mix(g, x, lanes_.read(span_.source_end - 1 - t));
                        if (span_.fade_out) x = {x.left * g, x.right * g};
                    }
                    out.write(out_first + (i - lo), x);
                }
            }
            // Hands this block's positions to the next one for the boundary crossfade and recycles
            // the older vector's storage.
            std::swap(previous, current);
            have_previous = true;
        }
        return {};
    }

private:
    Frame read(std::uint64_t x) const { return lanes_.read(reflect(span_, x)); }

    // Grains 24b - 3 (0 for b = 0) through min((N - 1) / K, 24b + 24); the
    // warm-up grains make the block independent of earlier blocks.
    std::expected<void, StretchError> block_offsets(std::uint64_t b, BlockOffsets& out) {
        out.first = b == 0 ? 0 : kGrainsPerBlock * b - kWarmUpGrains;
        // Must stay in step with last_grain in wsola_support_range, otherwise grains could read
        // outside the bound window.
        const std::uint64_t last = std::min((n_ - 1) / k_, kGrainsPerBlock * b + kGrainsPerBlock);
        out.offsets.clear();
        for (std::uint64_t grain = out.first; grain <= last; ++grain) {
            if (cancel_()) return fail(Kind::Cancelled);
            // Expected position on the linear map. For 48000 source and 96000 render frames with K
            // = 576, grain 10 starts at render frame 5760 and is expected at source offset 2880.
            const std::uint64_t p = span_.source_start + scale_floor(grain * k_, length_, n_);
            // The first grain takes its expected position without a search, as nothing precedes it
            // inside the block. Later grains are matched against the frames that would naturally
            // follow the grain just placed.
            out.offsets.push_back(grain == out.first ? p : search(out.offsets.back() + k_, p));
        }
        return {};
    }

    // Best grain position near the expected position p for continuing the
    // reference at c: coarse search, then refinement around the winner.
    std::uint64_t search(std::uint64_t c, std::uint64_t p) {
        // Loads the reference before any scoring. c + j can run past the piece's end, so this goes
        // through the reflecting read.
        for (std::uint64_t j = 0; j < k_; ++j) reference_[static_cast<std::size_t>(j)] = read(c + j);
        // Candidates stay inside the piece. p is always among them, because grain * K is below N
        // and so maps to less than the source length.
        const std::uint64_t lo = std::max(saturating_sub(p, r_), span_.source_start);
        const std::uint64_t hi = std::min(saturating_add(p, r_), span_.source_end - 1);
        const std::uint64_t w = profile_.coarse_step;

        const auto [coarse_energy, fine_energy] = reference_energies(w);
        std::uint64_t best = p;
        double best_score = 0.0;
        scan(lo, hi, w, p, coarse_energy, best, best_score);
        // Below this score nothing resembles the reference, so the grain keeps its expected place.
        // Silence ends up here too, since p scores 0.
        if (best_score < 0.2) return p;
        // The refinement looks at single frames within one coarse step of the winner. At 48000 Hz
        // that is at most 217 coarse and 9 fine candidates instead of 865. It uses fine_energy
        // because its sums run over every reference frame.
        if (w > 1) {
            const std::uint64_t center = best;
            scan(std::max(saturating_sub(center, w), lo), std::min(saturating_add(center, w), hi), 1, p, fine_energy,
                 best, best_score);
        }
        return best;
    }

    // Starts from candidate `best` with its own score, then scores candidates
    // first, first + step, ... <= last at `step`; a strictly greater score
    // replaces the best, so earlier candidates win ties. The frames the
    // candidates read are gathered once, decimated by `step`, so that the sums
    // of neighbouring candidates run on shared vectors; the starting
    // candidate's score comes from there when it is one of them.
    void scan(std::uint64_t first, std::uint64_t last, std::uint64_t step, std::uint64_t p, double energy,
              std::uint64_t& best, double& best_score) {
        // Tells whether the starting candidate lies on the scanned grid. It can miss it when first
        // was clamped to the piece's start: with first = 0, step = 4 and best = 10 the remainder
        // is 2, so it is scored separately.
        const bool seed_scanned = first <= best && best <= last && (best - first) % step == 0;
        if (!seed_scanned) best_score = similarity(best, p, step, energy);
        if (first > last) return;
        const auto count = static_cast<std::size_t>((last - first) / step + 1);
        // Rounded up, so a grain not divisible by the step keeps its last partial stride: 529
        // frames at step 3 give 177 terms.
        const auto terms = static_cast<std::size_t>((k_ + step - 1) / step);
        const std::size_t padded = detail::padded_candidates(count);
        // Term t of candidate c is samples[c + t], so neighbours share all but one frame. 217
        // candidates of 144 terms need 360 samples instead of 31248.
        const std::size_t used = count + terms - 1;
        const std::size_t lanes = lanes_.right != nullptr ? 2 : 1;
        detail::CorrelationRun run;
        run.lanes = lanes;
        run.terms = terms;
        run.count = count;
        for (std::size_t l = 0; l < lanes; ++l) {
            std::vector<double>& samples = samples_[l];
            std::vector<double>& reference = terms_[l];
            // Frames past the last candidate's reach only pad the last vector.
            samples.resize(padded + terms - 1);
            // The vectors are reused between scans, so the padding could otherwise hold values
            // from an earlier one.
            std::fill(samples.begin() + static_cast<std::ptrdiff_t>(used), samples.end(), 0.0);
            reference.resize(terms);
            const std::uint64_t reach = first + (used - 1) * step;
            // reach is the last source frame gathered. If it lies inside the piece, the lane can
            // be walked with a plain stride; otherwise each frame goes through the reflecting
            // read.
            if (reach < span_.source_end) {
                const float* lane = l == 0 ? lanes_.left : lanes_.right;
                const float* q = lane + static_cast<std::size_t>(first - lanes_.offset) * lanes_.stride;
                const std::size_t stride = lanes_.stride * static_cast<std::size_t>(step);
                for (std::size_t m = 0; m < used; ++m) samples[m] = q[m * stride];
            } else {
                for (std::size_t m = 0; m < used; ++m) {
                    const Frame f = read(first + m * step);
                    samples[m] = l == 0 ? f.left : f.right;
                }
            }
            for (std::size_t t = 0; t < terms; ++t) {
                const Frame& r = reference_[t * static_cast<std::size_t>(step)];
                reference[t] = l == 0 ? r.left : r.right;
            }
            // Set after both vectors have their final size, since a resize may move their storage.
            run.reference[l] = reference.data();
            run.samples[l] = samples.data();
        }
        // Room for the padded candidates too; just the first `count` results are looked at below.
        cross_.resize(padded);
        energy_.resize(padded);
        detail::correlate_candidates(run, cross_.data(), energy_.data());
        if (seed_scanned) {
            const auto c = static_cast<std::size_t>((best - first) / step);
            best_score = score(cross_[c], energy_[c], best, p, energy);
        }
        for (std::size_t c = 0; c < count; ++c) {
            const std::uint64_t x = first + c * step;
            const double value = score(cross_[c], energy_[c], x, p, energy);
            if (value > best_score) {
                best = x;
                best_score = value;
            }
        }
    }

    // Identical signals score 1, and a difference in level lowers the score as well: a candidate
    // twice as loud as the reference gets 2 * 2 / (1 + 4) = 0.8. The threshold keeps near-silence
    // from dividing by almost zero.
    double score(double cross, double energy, std::uint64_t x, std::uint64_t p, double reference_energy) const {
        const double total = reference_energy + energy;
        const double value = total > 1e-12 ? 2.0 * cross / total : 0.0;
        // The penalty grows with the square of the distance and favours positions near p among
        // similar matches. At the full radius it is 0.035, at half of it 0.00875.
        const double distance = static_cast<double>(x > p ? x - p : p - x) / static_cast<double>(r_);
        return value - 0.035 * distance * distance;
    }

    // Sums of squares of the reference at every step-th frame and at every
    // frame, as two independent chains in one pass.
    std::pair<double, double> reference_energies(std::uint64_t step) const {
        // The reference is the same for all candidates of a search, so its energy is summed once
        // here. The coarse sum takes frames 0, step, 2 * step and so on, the same ones scan uses
        // as terms.
        double coarse = 0.0, fine = 0.0;
        const bool stereo = lanes_.right != nullptr;
        for (std::uint64_t j = 0, next = 0; j < k_; ++j) {
            const Frame& r = reference_[static_cast<std::size_t>(j)];
            const double left = r.left * r.left;
            const double right = r.right * r.right;
            fine += left;
            if (stereo) fine += right;
            if (j == next) {
                coarse += left;
                if (stereo) coarse += right;
                next += step;
            }
        }
        return {coarse, fine};
    }

    // 2 sum(r q) / (sum r^2 + sum q^2) over every step-th frame, minus a
    // penalty for the distance from p.
    double similarity(std::uint64_t x, std::uint64_t p, std::uint64_t step, double reference_energy) const {
        // Scores a single candidate that is not on scan's grid. It has to sum the same terms as
        // the correlation there, as the two scores are compared with each other.
        double cross = 0.0, energy = 0.0;
        // When the grain fits before the piece's end no read needs reflecting, and mono can then
        // walk the lane directly.
        const bool direct = x + k_ <= span_.source_end;
        const bool stereo = lanes_.right != nullptr;
        if (direct && !stereo) {
            const float* q = lanes_.left + static_cast<std::size_t>(x - lanes_.offset) * lanes_.stride;
            const std::size_t stride = lanes_.stride * static_cast<std::size_t>(step);
            for (std::uint64_t j = 0; j < k_; j += step, q += stride) {
                const double v = *q;
                cross += reference_[static_cast<std::size_t>(j)].left * v;
                energy += v * v;
            }
        } else {
            for (std::uint64_t j = 0; j < k_; j += step) {
                const Frame& r = reference_[static_cast<std::size_t>(j)];
                const Frame v = direct ? lanes_.read(x + j) : read(x + j);
                cross += r.left * v.left;
                energy += v.left * v.left;
                if (stereo) {
                    cross += r.right * v.right;
                    energy += v.right * v.right;
                }
            }
        }
        return score(cross, energy, x, p, reference_energy);
    }

    // Frames j ... j + count - 1 of grain n as grain_sample gives them, written
    // from output frame `index` on, when no read needs reflecting; false
    // (nothing written) otherwise.
    bool direct_grain(const BlockOffsets& block, std::uint64_t n, std::uint64_t j, std::uint64_t count, Output& out,
                      std::uint64_t index) const {
        const std::size_t at = static_cast<std::size_t>(n - block.first);
        const std::uint64_t a = block.offsets[at] + j;
        const bool blend = n != block.first;
        // Start of the previous grain's continuation. Without a blend it is set to a, so the range
        // check and pointers below remain valid.
        const std::uint64_t b = blend ? block.offsets[at - 1] + k_ + j : a;
        // Both runs of reads have to end inside the piece. The test precedes any write, so the
        // caller can fall back to the frame loop.
        if (a + count > span_.source_end || b + count > span_.source_end) return false;
        const std::size_t stride = lanes_.stride;
        const auto lane_index = [&](std::uint64_t x) { return static_cast<std::size_t>(x - lanes_.offset) * stride; };
        // Starts at j because a render range may begin in the middle of a grain.
        const float* crossfade = profile_.crossfade.data() + j;
        const float* a_left = lanes_.left + lane_index(a);
        const float* b_left = lanes_.left + lane_index(b);
        const auto frames = static_cast<std::size_t>(count);
        // The mono loop writes samples straight to the buffer, with the same blending formula as
        // mix.
        if (lanes_.right == nullptr && out.channels == 1) {
            float* o = out.buffer.samples.data() + index;
            for (std::size_t m = 0; m < frames; ++m) {
                const double grain = a_left[m * stride];
                if (blend) {
                    const double w = crossfade[m];
                    o[m] = static_cast<float>(w * grain + (1.0 - w) * static_cast<double>(b_left[m * stride]));
                } else {
                    o[m] = static_cast<float>(grain);
                }
            }
            return true;
        }
        const float* a_right = lanes_.right != nullptr ? lanes_.right + lane_index(a) : nullptr;
        const float* b_right = lanes_.right != nullptr ? lanes_.right + lane_index(b) : nullptr;
        for (std::size_t m = 0; m < frames; ++m) {
            const Frame grain{a_left[m * stride], a_right != nullptr ? a_right[m * stride] : 0.0};
            if (blend) {
                const Frame previous{b_left[m * stride], b_right != nullptr ? b_right[m * stride] : 0.0};
                out.write(index + m, mix(crossfade[m], grain, previous));
            } else {
                out.write(index + m, grain);
            }
        }
        return true;
    }

    // Frame j of grain n at its offset, crossfaded from the previous grain's
    // natural continuation unless n is the block's first grain.
    Frame grain_sample(const BlockOffsets& block, std::uint64_t n, std::uint64_t j) const {
        // Needs n to be a grain of this block.
        const std::size_t index = static_cast<std::size_t>(n - block.first);
        const Frame grain = read(block.offsets[index] + j);
        if (n == block.first) return grain;
        // The ramp is 0 at j = 0, so a grain opens on the frame that follows the previous grain's
        // last one, where that grain had reached full weight. This is what makes the joint
        // continuous.
        return mix(profile_.crossfade[static_cast<std::size_t>(j)], grain, read(block.offsets[index - 1] + k_ + j));
    }

    const WsolaProfile& profile_;
    const WsolaSpan& span_;
    const Lanes& lanes_;
    const StretchCancel& cancel_;
    // Declared before reference_ on purpose: members are initialised in declaration order, and
    // reference_ takes its size from k_.
    std::uint64_t k_, r_, length_, n_;
    // The K frames that would follow the last placed grain; search refills them before each scan
    // sequence.
    std::vector<Frame> reference_;
    // Scan workspace, per lane: decimated candidate frames and the reference
    // terms; then the sums per candidate.
    std::array<std::vector<double>, 2> samples_, terms_;
    std::vector<double> cross_, energy_;
};

// Straight piece: a copy with smoothstep edge fades where flagged.
std::expected<void, StretchError> render_straight(const WsolaProfile& profile, const WsolaSpan& span,
                                                  const Lanes& lanes, std::uint64_t lo, std::uint64_t hi,
                                                  Output& out, std::uint64_t out_first,
                                                  const StretchCancel& cancel) {
    const std::uint64_t n = span.render_end - span.render_start;
    const std::uint64_t fade = edge_fade_of(profile, span);
    for (std::uint64_t k = lo; k < hi; ++k) {
        // Uses the absolute render position, so the polling points do not shift with the start of
        // the range. A range without a multiple of 4096 does not poll here.
        if ((span.render_start + k) % kStraightPollFrames == 0 && cancel()) return fail(Kind::Cancelled);
        const Frame x = lanes.read(span.source_start + k);
        double g = 1.0;
        // Unlike stretched pieces, a copy needs no blend at unflagged edges, since its frames
        // already are the source's.
        if (k < fade && span.fade_in) {
            g = smoothstep(static_cast<double>(k) / static_cast<double>(fade));
        } else if (n - 1 - k < fade && span.fade_out) {
            g = smoothstep(static_cast<double>(n - 1 - k) / static_cast<double>(fade));
        }
        const std::uint64_t index = out_first + (k - lo);
        // At full gain the float value passes through double and back unchanged, so the copy is
        // exact.
        if (g == 1.0) {
            out.write(index, static_cast<float>(x.left), static_cast<float>(x.right));
        } else if (g == 0.0) {
            // Writes a plain zero, because multiplying by 0 could leave a negative zero, or NaN
            // for an infinite sample.
            out.write(index, 0.0f, 0.0f);
        } else {
            out.write(index, {x.left * g, x.right * g});
        }
    }
    return {};
}

}  // namespace

// ---- rendering -------------------------------------------------------------

std::expected<pcm::AudioBuffer, StretchError> render_wsola_range(const WsolaProfile& profile,
                                                                 const WsolaPlan& plan, std::uint64_t d,
                                                                 std::uint64_t e, const StretchPcmView& pcm,
                                                                 StretchCancel cancel) {
    // Renders frames [d, e) of a plan into a new buffer with the layout, rate and planarity of the
    // source. The range is expected to lie within the plan's selection, as pieces and support were
    // collected for that alone.
    if (cancel()) return fail(Kind::Cancelled);
    if (!view_fits_plan(profile, plan, pcm)) return fail(Kind::SourceFormat);
    Output out;
    // An inverted range counts as empty and yields a buffer without samples.
    out.frames = e > d ? e - d : 0;
    out.channels = pcm.channels;
    out.buffer.layout = pcm.buffer->layout;
    out.buffer.sample_rate = pcm.buffer->sample_rate;
    out.buffer.planar = pcm.buffer->planar;
    // Protects the product below from overflow. The channel count is 1 or 2 at this point, so the
    // division is valid.
    if (out.frames > std::numeric_limits<std::size_t>::max() / pcm.channels) return fail(Kind::Capacity);
    try {
        // The zeros are the silence heard in render ranges that no piece covers.
        out.buffer.samples.assign(static_cast<std::size_t>(out.frames * pcm.channels), 0.0f);
    } catch (const std::bad_alloc&) {
        return fail(Kind::Capacity);
    } catch (const std::length_error&) {
        return fail(Kind::Capacity);
    }
    // out.buffer is a member of a local, so without std::move it would be copied into the result.
    if (out.frames == 0) return std::move(out.buffer);

    const Lanes lanes(pcm);
    // Finds the first piece ending after d, which requires the pieces to be in ascending render
    // order.
    auto it = std::upper_bound(plan.pieces.begin(), plan.pieces.end(), d,
                               [](std::uint64_t x, const WsolaSpan& s) { return x < s.render_end; });
    for (; it != plan.pieces.end() && it->render_start < e; ++it) {
        const WsolaSpan& span = *it;
        const std::uint64_t lo = std::max(d, span.render_start), hi = std::min(e, span.render_end);
        if (lo >= hi) continue;
        // Piece renderers count from the piece's own start, while lo - d is the place in the
        // output buffer.
        const std::uint64_t rel_lo = lo - span.render_start, rel_hi = hi - span.render_start;
        std::expected<void, StretchError> done;
        if (straight(span)) {
            done = render_straight(profile, span, lanes, rel_lo, rel_hi, out, lo - d, cancel);
        } else {
            StretchedPiece piece(profile, span, lanes, cancel);
            done = piece.render(rel_lo, rel_hi, out, lo - d);
        }
        if (!done) return std::unexpected(done.error());
    }
    return std::move(out.buffer);
}

std::expected<pcm::AudioBuffer, StretchError> stretch_render_range(const StretchSourceView& view,
                                                                   std::uint64_t render_start,
                                                                   std::uint64_t render_end,
                                                                   StretchCancel cancel) {
    const FrameRange selection = expect_ordered_output_selection(*view.plan);
    // The bound support covers the plan's selection, so a request outside it is refused before any
    // frame is read.
    if (render_start > render_end || render_start < selection.start || render_end > selection.end) {
        return fail(Kind::RenderRange);
    }
    return render_wsola_range(*view.profile, *view.plan, render_start, render_end, view.pcm, cancel);
}

std::expected<pcm::AudioBuffer, StretchError> plan_and_render_wsola(const StretchSource& source,
                                                                    const WsolaProfile& profile,
                                                                    const StretchPcmView& pcm, const TimeMap& map,
                                                                    FrameRange render_range,
                                                                    StretchCancel cancel) {
    // The plan is made for exactly the rendered range. The PCM still has to cover the resulting
    // support, or rendering returns SourceFormat.
    auto plan = plan_wsola_range(source, map, render_range.start, render_range.end, profile, cancel);
    if (!plan) return std::unexpected(plan.error());
    return render_wsola_range(profile, *plan, render_range.start, render_range.end, pcm, cancel);
}

// ---- plan changes ----------------------------------------------------------

std::expected<std::vector<FrameRange>, StretchError> changed_wsola_output(const WsolaPlan& old_plan,
                                                                          const WsolaPlan& new_plan,
                                                                          std::vector<FrameRange> changed,
                                                                          StretchCancel cancel) {
    // Returns the render ranges whose output may differ between two plans, given the source ranges
    // that changed. A piece found in both plans reads source frames inside its own bounds only,
    // mirrored reads and edge fades included, so changes elsewhere cannot affect it.
    if (cancel()) return fail(Kind::Cancelled);
    // Ranges are comparable only if both plans cover the same source length, rate and selection.
    if (old_plan.rate != new_plan.rate || old_plan.source_frames != new_plan.source_frames ||
        old_plan.selection != new_plan.selection) {
        return fail(Kind::SourceFormat);
    }
    for (const FrameRange& r : changed) {
        if (r.end > old_plan.source_frames) return fail(Kind::SourceFormat);
    }
    // Merged up front because the search by range end below relies on ordered ranges.
    const std::vector<FrameRange> sources = pcm::merge_frame_ranges(std::move(changed));
    const FrameRange selection = old_plan.selection;
    auto has_equal = [](const WsolaPlan& plan, const WsolaSpan& span) {
        // Looks a piece up by its render start, relying on ascending order, and then compares the
        // whole span.
        auto it = std::lower_bound(plan.pieces.begin(), plan.pieces.end(), span.render_start,
                                   [](const WsolaSpan& s, std::uint64_t x) { return s.render_start < x; });
        return it != plan.pieces.end() && *it == span;
    };

    std::vector<FrameRange> result;
    for (std::size_t k = 0; k < old_plan.pieces.size(); ++k) {
        if (k % kPollEvery == 0 && cancel()) return fail(Kind::Cancelled);
        const WsolaSpan& span = old_plan.pieces[k];
        const FrameRange render{span.render_start, span.render_end};
        // The piece was moved, cut differently or removed, so its whole render range counts as
        // changed.
        if (!has_equal(new_plan, span)) {
            result.push_back(detail::intersect_ranges(render, selection));
            continue;
        }
        // First changed range that ends after the piece begins; the loop stops at the first one
        // starting at or past its end.
        auto it = std::upper_bound(sources.begin(), sources.end(), span.source_start,
                                   [](std::uint64_t x, const FrameRange& r) { return x < r.end; });
        for (; it != sources.end() && it->start < span.source_end; ++it) {
            // In a stretched piece one altered frame can shift the choice of grain positions, so
            // the whole piece is reported, and once is enough.
            if (!straight(span)) {
                result.push_back(detail::intersect_ranges(render, selection));
                break;
            }
            // A copy maps frame by frame. For source [1000, 2000) at render [5000, 6000) a change
            // of [1500, 2500) gives lo = 500 and hi = 1000, so [5500, 6000) is reported.
            const std::uint64_t lo = std::max(it->start, span.source_start) - span.source_start;
            const std::uint64_t hi = std::min(it->end, span.source_end) - span.source_start;
            result.push_back(
                detail::intersect_ranges({span.render_start + lo, span.render_start + hi}, selection));
        }
    }
    // Second pass for pieces found just in the new plan. Pieces present in both were dealt with in
    // the first pass.
    for (std::size_t k = 0; k < new_plan.pieces.size(); ++k) {
        if (k % kPollEvery == 0 && cancel()) return fail(Kind::Cancelled);
        const WsolaSpan& span = new_plan.pieces[k];
        if (!has_equal(old_plan, span)) {
            result.push_back(detail::intersect_ranges({span.render_start, span.render_end}, selection));
        }
    }
    // The two passes can report the same frames, for instance when a piece was cut differently, so
    // the ranges are merged before they are returned.
    result = pcm::merge_frame_ranges(std::move(result));
    // The attribute avoids an unused-variable warning when NDEBUG removes the assert.
    for ([[maybe_unused]] const FrameRange& r : result) assert(r.start <= r.end && "ordered changed WSOLA output");
    return result;
}

}  // namespace resample
