/*
 * Validates, slices, joins, overwrites, scales and downmixes PCM sample buffers that are either
 * interleaved or planar. The editing functions check format and range before they touch samples,
 * and report refusals as error values in std::expected. Both joins run through one template, which
 * differs only in whether it may take over the first piece's storage. Apart from the overwrite,
 * which changes its target in place, results are built as new buffers. No mutable state is shared
 * between calls.
 */
#include "pcm/audio_buffer.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <new>
#include <stdexcept>

namespace pcm {

namespace {

// Indexed by the numeric value of PcmError, so the order here must follow the enumerators, and a
// new enumerator needs its text at the matching position.
constexpr std::string_view kPcmErrorTexts[] = {
    "PCM needs a sample rate and complete mono or stereo frames",
    "PCM contains a nonfinite sample",
    "range is outside the PCM buffer",
    "PCM formats must share a sample rate and channel layout",
    "gain is nonfinite or would overflow the PCM sample",
    "edited PCM does not fit in memory",
};

// Rate set, and mono or stereo with an even sample count.
bool has_complete_frames(const AudioBuffer& buffer) {
    // An empty buffer with a rate passes: zero samples are zero complete frames.
    if (buffer.sample_rate == 0) return false;
    switch (buffer.layout.kind) {
    case ChannelLayout::Kind::Mono: return true;
    case ChannelLayout::Kind::Stereo: return buffer.samples.size() % 2 == 0;
    // The general multichannel kind is refused whatever its count, so code behind this check deals
    // with one or two channels only.
    case ChannelLayout::Kind::Channels: return false;
    }
    // Reached only when kind holds a value outside the cases above.
    return false;
}

// Stops at the first infinity or NaN; an empty span passes.
bool all_finite(std::span<const float> samples) {
    for (float s : samples) {
        if (!std::isfinite(s)) return false;
    }
    return true;
}

// Gives both forms of a piece, held by value or by reference, the same view without copying
// samples. The result is valid only as long as the piece, or the buffer it refers to, lives.
const AudioBuffer& resolve(const BufferPiece& piece) {
    if (const auto* owned = std::get_if<AudioBuffer>(&piece)) return *owned;
    return std::get<std::reference_wrapper<const AudioBuffer>>(piece).get();
}

// Shared body of both join entry points. `owned` allows moving the storage of
// owned pieces instead of copying them.
template <class Pieces>
std::expected<AudioBuffer, PcmError> concat_pieces(Pieces&& pieces, bool owned) {
    // Without a first piece there is no format to give the result, and front() below would be
    // undefined.
    if (pieces.empty()) return std::unexpected(PcmError::InvalidFormat);
    const AudioBuffer& reference = resolve(pieces.front());
    std::uint64_t total = 0;
    for (const BufferPiece& piece : pieces) {
        const AudioBuffer& buffer = resolve(piece);
        if (!has_complete_frames(buffer)) return std::unexpected(PcmError::InvalidFormat);
        // Comparing kinds is enough here, since only mono and stereo get past the previous check.
        // The planar flag must match even for mono pieces.
        if (buffer.layout.kind != reference.layout.kind || buffer.sample_rate != reference.sample_rate ||
            buffer.planar != reference.planar) {
            return std::unexpected(PcmError::FormatMismatch);
        }
        // Tests the room left before adding, because the unsigned sum would wrap silently.
        if (total > std::numeric_limits<std::uint64_t>::max() - buffer.samples.size()) {
            return std::unexpected(PcmError::Capacity);
        }
        total += buffer.samples.size();
    }

    AudioBuffer result{reference.layout, {}, reference.sample_rate, reference.planar};
    // Planar stereo keeps all left samples before all right ones, so whole pieces cannot simply be
    // put end to end. Planar mono can, and takes the simple path.
    const bool planar_stereo = reference.planar && reference.layout.kind == ChannelLayout::Kind::Stereo;
    std::size_t first = 0;
    if (owned && !planar_stereo) {
        // The first owned piece lends its storage to the result.
        if (auto* head = std::get_if<AudioBuffer>(&pieces.front())) {
            // Moves only the samples, so `reference`, which may refer to this same piece, keeps
            // its layout and rate. Starting the copy loop at 1 then skips the emptied head. A
            // first piece held by reference is copied instead, which leaves the caller's buffer
            // intact.
            result.samples = std::move(head->samples);
            first = 1;
        }
    }
    try {
        // Checked while total is still 64 bits wide, before the cast to size_t could cut it. The
        // single reservation also means the inserts below never reallocate.
        if (total > result.samples.max_size()) return std::unexpected(PcmError::Capacity);
        result.samples.reserve(static_cast<std::size_t>(total));
    } catch (const std::bad_alloc&) {
        return std::unexpected(PcmError::Capacity);
    } catch (const std::length_error&) {
        return std::unexpected(PcmError::Capacity);
    }

    if (planar_stereo) {
        // Channel is the outer loop so that each channel comes out in one run: pieces L1 L2 R1 R2
        // and L3 R3 give L1 L2 L3 R1 R2 R3.
        for (std::size_t channel = 0; channel < 2; ++channel) {
            for (const BufferPiece& piece : pieces) {
                const auto& samples = resolve(piece).samples;
                const std::size_t frames = samples.size() / 2;
                const auto run = samples.begin() + static_cast<std::ptrdiff_t>(channel * frames);
                result.samples.insert(result.samples.end(), run, run + static_cast<std::ptrdiff_t>(frames));
            }
        }
    } else {
        for (std::size_t i = first; i < pieces.size(); ++i) {
            const auto& samples = resolve(pieces[i]).samples;
            result.samples.insert(result.samples.end(), samples.begin(), samples.end());
        }
    }
    return result;
}

}  // namespace

std::uint64_t AudioBuffer::frame_count() const {
    const std::uint64_t channels = layout.channel_count();
    // The division drops a trailing partial frame, and a layout of zero channels yields 0 instead
    // of dividing by zero.
    return channels == 0 ? 0 : samples.size() / channels;
}

std::string_view message(PcmError error) { return kPcmErrorTexts[static_cast<std::size_t>(error)]; }

std::string_view message(SilentBufferError) { return "formant result exceeds memory or integer position limits"; }

// The format is tested first, so a buffer with both faults reports InvalidFormat.
std::expected<void, PcmError> validate_pcm(const AudioBuffer& buffer) {
    if (!has_complete_frames(buffer)) return std::unexpected(PcmError::InvalidFormat);
    if (!all_finite(buffer.samples)) return std::unexpected(PcmError::NonfiniteSample);
    return {};
}

// Averages the channels of each frame: stereo 0.5 and -0.25 become 0.125. Nothing is validated; a
// trailing partial frame is dropped and zero channels give an empty result.
AudioBuffer downmix_to_mono(const AudioBuffer& buffer) {
    if (buffer.layout.kind == ChannelLayout::Kind::Mono) {
        return AudioBuffer{ChannelLayout::mono(), buffer.samples, buffer.sample_rate, buffer.planar};
    }
    AudioBuffer result{ChannelLayout::mono(), {}, buffer.sample_rate, false};
    const std::uint64_t channels = buffer.layout.channel_count();
    if (channels == 0) return result;
    const std::uint64_t frames = buffer.samples.size() / channels;
    const float divisor = static_cast<float>(channels);
    result.samples.resize(static_cast<std::size_t>(frames));
    for (std::uint64_t i = 0; i < frames; ++i) {
        float sum = 0.0f;
        for (std::uint64_t c = 0; c < channels; ++c) {
            // Planar channel c starts at c * frames; interleaved samples of one frame lie side by
            // side.
            sum += buffer.planar ? buffer.samples[i + c * frames] : buffer.samples[i * channels + c];
        }
        result.samples[i] = sum / divisor;
    }
    return result;
}

std::expected<AudioBuffer, PcmError> slice_buffer_frames(const AudioBuffer& buffer, std::uint64_t start_frame,
                                                         std::uint64_t end_frame) {
    if (!has_complete_frames(buffer)) return std::unexpected(PcmError::InvalidFormat);
    const std::uint64_t channels = buffer.layout.channel_count();
    const std::uint64_t frames = buffer.samples.size() / channels;
    // An empty range is allowed, even at the very end, and gives a buffer without samples.
    if (end_frame > frames || start_frame > end_frame) return std::unexpected(PcmError::OutOfRange);

    AudioBuffer result{buffer.layout, {}, buffer.sample_rate, buffer.planar};
    const auto begin = buffer.samples.begin();
    if (buffer.planar && channels == 2) {
        result.samples.reserve(static_cast<std::size_t>((end_frame - start_frame) * 2));
        // Cuts the same range from each channel's half: with 8 frames, [3, 5) takes samples 3 and
        // 4, then 11 and 12.
        for (std::uint64_t c = 0; c < 2; ++c) {
            result.samples.insert(result.samples.end(), begin + static_cast<std::ptrdiff_t>(c * frames + start_frame),
                                  begin + static_cast<std::ptrdiff_t>(c * frames + end_frame));
        }
    } else {
        // Interleaved stereo turns frames [3, 5) into samples 6 to 9.
        result.samples.assign(begin + static_cast<std::ptrdiff_t>(start_frame * channels),
                              begin + static_cast<std::ptrdiff_t>(end_frame * channels));
    }
    return result;
}

std::expected<AudioBuffer, SilentBufferError> silent_buffer_like(const AudioBuffer& shape, std::uint64_t frames) {
    const std::uint64_t channels = shape.layout.channel_count();
    // Dividing the limit finds an overflowing product without computing it; the zero test guards
    // the division.
    if (channels != 0 && frames > std::numeric_limits<std::uint64_t>::max() / channels) {
        return std::unexpected(SilentBufferError::Capacity);
    }
    AudioBuffer result{shape.layout, {}, shape.sample_rate, shape.planar};
    try {
        const std::uint64_t count = frames * channels;
        if (count > result.samples.max_size()) return std::unexpected(SilentBufferError::Capacity);
        result.samples.assign(static_cast<std::size_t>(count), 0.0f);
    } catch (const std::bad_alloc&) {
        return std::unexpected(SilentBufferError::Capacity);
    } catch (const std::length_error&) {
        return std::unexpected(SilentBufferError::Capacity);
    }
    return result;
}

// Owning the vector is what permits moving the first piece's storage.
std::expected<AudioBuffer, PcmError> concat_buffers(std::vector<BufferPiece> pieces) {
    return concat_pieces(pieces, true);
}

// The caller keeps these pieces, so samples are copied even from owned ones.
std::expected<AudioBuffer, PcmError> concat_buffer_slices(std::span<const BufferPiece> pieces) {
    return concat_pieces(pieces, false);
}

// All checks come before the first write, so an error leaves the target unchanged. Sample values
// are not checked.
std::expected<void, PcmError> overwrite_buffer_frames(AudioBuffer& target, std::uint64_t at,
                                                     const AudioBuffer& piece) {
    if (!has_complete_frames(target) || !has_complete_frames(piece)) return std::unexpected(PcmError::InvalidFormat);
    if (target.layout != piece.layout || target.sample_rate != piece.sample_rate || target.planar != piece.planar) {
        return std::unexpected(PcmError::FormatMismatch);
    }
    const std::uint64_t frames = target.frame_count();
    const std::uint64_t length = piece.frame_count();
    // The first test keeps frames - at from wrapping, and the subtraction avoids an overflow that
    // at + length could have. With 10 frames and at 8, a piece of 2 fits and one of 3 does not.
    if (at > frames || length > frames - at) return std::unexpected(PcmError::OutOfRange);
    const std::uint64_t channels = target.layout.channel_count();
    if (!target.planar || channels == 1) {
        std::copy(piece.samples.begin(), piece.samples.end(),
                  target.samples.begin() + static_cast<std::ptrdiff_t>(at * channels));
        return {};
    }
    for (std::uint64_t c = 0; c < channels; ++c) {
        // The two offsets use different strides: the piece's channels are `length` apart, the
        // target's `frames` apart.
        const auto from = piece.samples.begin() + static_cast<std::ptrdiff_t>(c * length);
        std::copy(from, from + static_cast<std::ptrdiff_t>(length),
                  target.samples.begin() + static_cast<std::ptrdiff_t>(c * frames + at));
    }
    return {};
}

std::expected<AudioBuffer, PcmError> apply_buffer_gain(const AudioBuffer& buffer, float gain) {
    if (!has_complete_frames(buffer)) return std::unexpected(PcmError::InvalidFormat);
    // Checked before scaling, so that a nonfinite product below can be blamed on the gain.
    if (!all_finite(buffer.samples)) return std::unexpected(PcmError::NonfiniteSample);
    if (!std::isfinite(gain)) return std::unexpected(PcmError::GainOverflow);
    AudioBuffer result{buffer.layout, buffer.samples, buffer.sample_rate, buffer.planar};
    for (float& sample : result.samples) {
        sample *= gain;
        // A finite gain can still leave the float range: 3e38 times 2 becomes infinite. The
        // scaling runs on a copy, so the input stays intact when this fails midway.
        if (!std::isfinite(sample)) return std::unexpected(PcmError::GainOverflow);
    }
    return result;
}

}  // namespace pcm
