/*
 * Builds a rack effect by name from key/value settings and refuses settings that were malformed or
 * not used. build_render_processor finds the table entry, lets its build function pull values out
 * of a Settings, and only then asks error(), since a key counts as unknown until the builder has
 * asked for it.
 */
#include <array>
#include <charconv>
#include <cstdint>

#include "tools/render_processor.hpp"

namespace fx_render {

namespace {

constexpr std::array kProcessors = {
    ProcessorEntry{"compressor", build_compressor},
    ProcessorEntry{"delay", build_delay},
    ProcessorEntry{"plate", build_plate},
    ProcessorEntry{"chorus", build_chorus},
    ProcessorEntry{"ensemble", build_ensemble},
};

// Succeeds only if the whole text is consumed, so "12x" and "" fail; `out` is written on success
// alone, which leaves the default in place otherwise.
template <typename T>
bool parse(const std::string& text, T& out) {
    T value{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size()) return false;
    out = value;
    return true;
}

}  // namespace

const std::string* Settings::find(std::string_view key) {
    for (std::size_t i = 0; i < values_.size(); ++i) {
        if (values_[i].first == key) {
            // Marked by position, and only for the first match: a second entry with the same key
            // stays unused and error() reports it.
            used_[i] = true;
            return &values_[i].second;
        }
    }
    return nullptr;
}

void Settings::number(std::string_view key, float& target) {
    const std::string* text = find(key);
    // A later good value is still stored after an error; only the first message is kept.
    if (text && !parse(*text, target) && !error_) error_ = "malformed value for " + std::string(key) + ": " + *text;
}

void Settings::number(std::string_view key, double& target) {
    const std::string* text = find(key);
    if (text && !parse(*text, target) && !error_) error_ = "malformed value for " + std::string(key) + ": " + *text;
}

void Settings::count(std::string_view key, std::uint64_t& target) {
    const std::string* text = find(key);
    if (text && !parse(*text, target) && !error_) error_ = "malformed value for " + std::string(key) + ": " + *text;
}

void Settings::flag(std::string_view key, bool& target) {
    const std::string* text = find(key);
    if (!text) return;
    if (*text == "1" || *text == "true") {
        target = true;
    } else if (*text == "0" || *text == "false") {
        target = false;
    } else if (!error_) {
        error_ = "malformed value for " + std::string(key) + ": " + *text;
    }
}

// A malformed value takes precedence over an unknown key, and unknown keys are reported in the
// order given.
std::optional<std::string> Settings::error() const {
    if (error_) return error_;
    for (std::size_t i = 0; i < values_.size(); ++i) {
        if (!used_[i]) return "unknown key: " + values_[i].first;
    }
    return std::nullopt;
}

// The table has static storage, so the span stays valid for the whole run.
std::span<const ProcessorEntry> render_processors() { return kProcessors; }

Built build_render_processor(std::string_view name, double rate_hz, const KeyValues& values) {
    for (const ProcessorEntry& entry : kProcessors) {
        if (entry.name != name) continue;
        Settings settings(values);
        Built built = entry.build(rate_hz, settings);
        // Checked before `built` is returned, so a settings problem discards a finished processor
        // and also replaces an error from the builder itself.
        if (const auto problem = settings.error()) return std::unexpected(*problem);
        return built;
    }
    return std::unexpected("unknown processor: " + std::string(name));
}

}  // namespace fx_render
