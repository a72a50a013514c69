/*
 * Checks decoded FLAC audio against the MD5 stored in its stream header. The stored digest and bit
 * depth are taken first; each decoded block is then packed back into the byte layout the digest
 * covers, and gathered bytes go to the hasher in large runs. Finishing sends the remainder and
 * compares. A sample format that cannot be packed turns checking off for the rest of the stream.
 */
#include "flac_md5.hpp"

#include <algorithm>
#include <cstring>

namespace codec::detail {

namespace {

// Frames [0, frames) of `view` as little-endian stored values of `width`
// bytes, appended to `out`.
template <class Container>
void pack(const SampleView& view, unsigned shift, unsigned width, std::vector<std::uint8_t>& out) {
    const std::size_t count = view.frames * view.channels;
    if (count == 0) return;
    const std::size_t at = out.size();
    out.resize(at + count * width);
    std::uint8_t* o = out.data() + at;
    // Interleaved samples that fill their container already have the stored layout on a
    // little-endian host, so they are copied whole.
    if (!view.planar && shift == 0 && width == sizeof(Container)) {
        std::memcpy(o, view.planes[0], count * width);
        return;
    }
    for (std::size_t c = 0; c < view.channels; ++c) {
        const std::uint8_t* plane = view.planes[view.planar ? c : 0];
        const std::size_t first = view.planar ? 0 : c;
        const std::size_t stride = view.planar ? 1 : view.channels;
        // The output is interleaved even when the input is planar. For 24-bit stereo, channel 1
        // starts at byte 3 and moves on 6 bytes per frame.
        std::uint8_t* d = o + c * width;
        const std::size_t step = view.channels * width;
        for (std::size_t f = 0; f < view.frames; ++f, d += step) {
            Container v;
            std::memcpy(&v, plane + (first + f * stride) * sizeof(Container), sizeof v);
            // Arithmetic: the stored value keeps its sign.
            const auto bits = static_cast<std::uint32_t>(static_cast<std::int32_t>(v) >> shift);
            for (unsigned b = 0; b < width; ++b) d[b] = static_cast<std::uint8_t>(bits >> (8 * b));
        }
    }
}

}  // namespace

std::optional<FlacMd5> FlacMd5::from_stream_info(std::span<const std::uint8_t> extradata) {
    constexpr std::size_t kStreamInfoSize = 34;
    if (extradata.size() >= 8 + kStreamInfoSize && std::memcmp(extradata.data(), "fLaC", 4) == 0) {
        extradata = extradata.subspan(8);
    }
    if (extradata.size() < kStreamInfoSize) return std::nullopt;
    // The digest is the last 16 of the 34 bytes, at offsets 18 to 33.
    const std::span<const std::uint8_t> md5 = extradata.subspan(18, 16);
    if (std::all_of(md5.begin(), md5.end(), [](std::uint8_t b) { return b == 0; })) return std::nullopt;

    FlacMd5 check;
    std::copy(md5.begin(), md5.end(), check.stored_.begin());
    // Bits 4..8 of the sample-rate/channels/bits field hold bits per sample - 1.
    check.bits_per_sample_ = (((extradata[12] & 0x01u) << 4) | (extradata[13] >> 4)) + 1;
    if (!check.hasher_.ok()) return std::nullopt;
    check.bytes_.reserve(kMd5RunBytes);
    return check;
}

void FlacMd5::add(const SampleView& view) {
    if (!checkable_) return;
    unsigned container_bits = 0;
    if (view.format == SampleFormat::S16) container_bits = 16;
    else if (view.format == SampleFormat::S32) container_bits = 32;
    if (container_bits == 0 || bits_per_sample_ > container_bits) {
        checkable_ = false;
        return;
    }
    // A 20-bit stream in S32 gives a shift of 12 and a width of 3 bytes; a 16-bit stream in S16
    // gives 0 and 2.
    const unsigned shift = container_bits - bits_per_sample_;
    const unsigned width = (bits_per_sample_ + 7) / 8;
    if (container_bits == 16) {
        pack<std::int16_t>(view, shift, width, bytes_);
    } else {
        pack<std::int32_t>(view, shift, width, bytes_);
    }
    if (bytes_.size() >= kMd5RunBytes) hand_over();
}

void FlacMd5::hand_over() { hasher_.take(bytes_); }

IntegrityVerdict FlacMd5::finish() {
    if (!checkable_) return IntegrityVerdict::NotChecked;
    // The digest can be taken only once, so a second call answers NotChecked.
    checkable_ = false;
    // The tail shorter than a full run is still in bytes_ and must be hashed before the digest is
    // taken.
    hand_over();
    const auto digest = hasher_.digest();
    if (!digest) return IntegrityVerdict::NotChecked;
    return *digest == stored_ ? IntegrityVerdict::Passed : IntegrityVerdict::Failed;
}

}  // namespace codec::detail
