#pragma once
// The MD5 of a FLAC stream's samples, compared with the one its STREAMINFO
// block stores. The samples are packed on the decoding thread and hashed in
// large runs beside decoding.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "codec/probed_stream.hpp"
#include "md5_runs.hpp"
#include "sample_conversion.hpp"

namespace codec::detail {

class FlacMd5 {
public:
    // From the decoder's STREAMINFO (34 bytes, or 42 behind "fLaC" and the
    // block header). std::nullopt when the block is malformed or its MD5 is all
    // zeros (not stored).
    static std::optional<FlacMd5> from_stream_info(std::span<const std::uint8_t> extradata);

    // Adds decoded samples: S16 or S32, holding the stored value shifted to the
    // top bits. Any other format makes the stream uncheckable.
    void add(const SampleView& view);

    // Once, after the last samples: Passed or Failed, or NotChecked when a
    // sample format could not be checked.
    IntegrityVerdict finish();

private:
    FlacMd5() = default;

    // Hands the packed bytes to the hasher.
    void hand_over();

    Md5Runs hasher_;
    std::array<std::uint8_t, 16> stored_{};
    unsigned bits_per_sample_ = 0;
    bool checkable_ = true;
    std::vector<std::uint8_t> bytes_;
};

}  // namespace codec::detail
