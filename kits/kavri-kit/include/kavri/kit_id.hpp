#pragma once
// 64-bit widget ids: a parent id combined with a text salt or a number. The
// hash is FNV-1a 64 with its standard offset basis, so ids are the same on
// every run and platform.

#include <cstdint>
#include <string_view>

namespace kavri {

class KitId {
public:
    constexpr KitId() = default;
    constexpr explicit KitId(std::uint64_t value) : value_(value) {}

    // The root of every id tree (a context-wide id is root().with("kavri-theme")).
    static constexpr KitId root() { return KitId{kOffsetBasis}; }
    // Shorthand for root().with(salt).
    static constexpr KitId of(std::string_view salt) { return root().with(salt); }

    // This id combined with a text.
    constexpr KitId with(std::string_view salt) const {
        std::uint64_t h = mix_number(value_, 0x5a);  // a tag byte keeps text and number salts apart
        for (char c : salt) {
            h = (h ^ static_cast<unsigned char>(c)) * kPrime;
        }
        return KitId{h};
    }
    // This id combined with a number.
    constexpr KitId with(std::uint64_t number) const { return KitId{mix_number(mix_number(value_, 0x4e), number)}; }

    constexpr std::uint64_t value() const { return value_; }
    // The id at the ImGui boundary: both halves folded into ImGui's 32 bits.
    constexpr std::uint32_t imgui_id() const {
        const auto folded = static_cast<std::uint32_t>(value_ ^ (value_ >> 32));
        return folded == 0 ? 1u : folded;  // ImGui reserves 0 for "no id"
    }

    friend constexpr bool operator==(KitId, KitId) = default;

private:
    static constexpr std::uint64_t kOffsetBasis = 0xcbf29ce484222325ull;
    static constexpr std::uint64_t kPrime = 0x100000001b3ull;

    // FNV-1a over the eight little-endian bytes of `number`, continuing from `h`.
    static constexpr std::uint64_t mix_number(std::uint64_t h, std::uint64_t number) {
        for (int i = 0; i < 8; ++i) {
            h = (h ^ ((number >> (8 * i)) & 0xff)) * kPrime;
        }
        return h;
    }

    std::uint64_t value_ = 0;
};

struct KitIdHash {
    std::size_t operator()(KitId id) const { return static_cast<std::size_t>(id.value()); }
};

}  // namespace kavri
