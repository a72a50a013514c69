#include "flac_md5.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <cstring>

namespace codec::detail {

void FlacMd5::ContextDeleter::operator()(evp_md_ctx_st* context) const { EVP_MD_CTX_free(context); }

std::optional<FlacMd5> FlacMd5::from_stream_info(std::span<const std::uint8_t> extradata) {
    constexpr std::size_t kStreamInfoSize = 34;
    if (extradata.size() >= 8 + kStreamInfoSize && std::memcmp(extradata.data(), "fLaC", 4) == 0) {
        extradata = extradata.subspan(8);
    }
    if (extradata.size() < kStreamInfoSize) return std::nullopt;
    const std::span<const std::uint8_t> md5 = extradata.subspan(18, 16);
    if (std::all_of(md5.begin(), md5.end(), [](std::uint8_t b) { return b == 0; })) return std::nullopt;

    FlacMd5 check;
    std::copy(md5.begin(), md5.end(), check.stored_.begin());
    // Bits 4..8 of the sample-rate/channels/bits field hold bits per sample - 1.
    check.bits_per_sample_ = (((extradata[12] & 0x01u) << 4) | (extradata[13] >> 4)) + 1;
    check.context_.reset(EVP_MD_CTX_new());
    if (!check.context_ || EVP_DigestInit_ex(check.context_.get(), EVP_md5(), nullptr) != 1) return std::nullopt;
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
    const unsigned shift = container_bits - bits_per_sample_;
    const unsigned width = (bits_per_sample_ + 7) / 8;
    bytes_.resize(view.frames * view.channels * width);
    std::uint8_t* out = bytes_.data();
    for (std::size_t f = 0; f < view.frames; ++f) {
        for (std::size_t c = 0; c < view.channels; ++c) {
            const std::size_t index = view.planar ? f : f * view.channels + c;
            const std::uint8_t* plane = view.planes[view.planar ? c : 0];
            std::int32_t value = 0;
            if (container_bits == 16) {
                std::int16_t v;
                std::memcpy(&v, plane + index * 2, 2);
                value = v;
            } else {
                std::memcpy(&value, plane + index * 4, 4);
            }
            value >>= shift;  // arithmetic: the stored value keeps its sign
            const auto bits = static_cast<std::uint32_t>(value);
            for (unsigned b = 0; b < width; ++b) *out++ = static_cast<std::uint8_t>(bits >> (8 * b));
        }
    }
    EVP_DigestUpdate(context_.get(), bytes_.data(), bytes_.size());
}

IntegrityVerdict FlacMd5::finish() {
    if (!checkable_) return IntegrityVerdict::NotChecked;
    checkable_ = false;
    std::array<std::uint8_t, 16> digest{};
    unsigned length = 0;
    if (EVP_DigestFinal_ex(context_.get(), digest.data(), &length) != 1 || length != digest.size()) {
        return IntegrityVerdict::NotChecked;
    }
    return digest == stored_ ? IntegrityVerdict::Passed : IntegrityVerdict::Failed;
}

}  // namespace codec::detail
