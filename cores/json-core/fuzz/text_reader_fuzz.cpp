// Reads arbitrary bytes on both paths through a small set of declared records
// that use every reader kind and presence rule; whatever reads must write and
// read back to the same value.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "json/json.hpp"

namespace {

struct Print {
    std::uint64_t bytes = 0;
    std::string sha256;
    bool operator==(const Print&) const = default;
};

enum class Mode { Final, Preview };
constexpr std::array<json::EnumName<Mode>, 2> kModes{{{"final", Mode::Final}, {"preview", Mode::Preview}}};

struct Item {
    json::Uuid id;
    Mode mode = Mode::Final;
    json::SampleSpan range;
    float hz = 1.0f;
    std::optional<double> raw;
    std::int16_t offset = 0;
    std::uint8_t note = 60;
    std::vector<Print> prints;
    bool operator==(const Item&) const = default;
};

constexpr auto kPrint = json::record<Print>(
    "Print", json::Extra::Refuse,
    json::required("encodedBytes", &Print::bytes),
    json::required("sha256", &Print::sha256));

constexpr auto kItem = json::record<Item>(
    "Item", json::Extra::Skip,
    json::required("id", &Item::id),
    json::required("mode", &Item::mode, json::enum_names(kModes)),
    json::required("range", &Item::range),
    json::required("hz", &Item::hz, json::checked(json::read_pitch_hz)),
    json::nullable("raw", &Item::raw),
    json::defaulted("offset", &Item::offset),
    json::defaulted("note", &Item::note, json::checked(json::read_midi_note)),
    json::defaulted("prints", &Item::prints, json::list(kPrint)));

constexpr auto kItems = json::list(kItem);

std::expected<std::vector<Item>, json::Error> read_items(json::Value v) { return kItems.read(v); }

void check_round_trip(const std::vector<Item>& items, json::Style style) {
    // Non-finite raw values are written as null and read back as none.
    std::vector<Item> expected = items;
    for (Item& item : expected) {
        if (item.raw && !std::isfinite(*item.raw)) item.raw.reset();
    }
    auto text = json::write_string(style, [&](json::Writer& w) { kItems.write(w, items); });
    if (!text) std::abort();
    auto back = json::read_text(*text, read_items);
    if (!back || *back != expected) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto from_text = json::read_text(text, read_items);
    if (from_text) {
        check_round_trip(*from_text, json::Style::Compact);
        check_round_trip(*from_text, json::Style::Pretty);
    } else {
        (void)from_text.error().message();
    }
    auto tree = json::parse_value_tree(text);
    if (tree) {
        auto from_tree = read_items(tree->root());
        // The text path is stricter only about repeated keys.
        if (from_text && (!from_tree || *from_tree != *from_text)) std::abort();
        if (from_tree) check_round_trip(*from_tree, json::Style::Compact);
    }
    return 0;
}
