#pragma once
// The processors that fx-render runs, each built at a rate from KEY=VALUE
// settings and then fed stereo blocks. A processor is added by writing its
// builder and giving it one line in the table of render_registry.cpp.

#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fx_render {

using KeyValues = std::vector<std::pair<std::string, std::string>>;

class RenderProcessor {
public:
    virtual ~RenderProcessor() = default;
    // One block in place; both spans have the same length.
    virtual void process(std::span<float> left, std::span<float> right) = 0;
    // Back to the state it was built in.
    virtual void reset() = 0;
    // The line --report prints after the run, when the processor has one.
    virtual std::optional<std::string> report() const { return std::nullopt; }
};

using Built = std::expected<std::unique_ptr<RenderProcessor>, std::string>;

// Reads the values a builder asks for; keys left out keep what the target
// holds. Every key must be asked for exactly by name, and every value must
// read whole.
class Settings {
public:
    explicit Settings(const KeyValues& values) : values_(values), used_(values.size(), false) {}

    void number(std::string_view key, float& target);
    void number(std::string_view key, double& target);
    void count(std::string_view key, std::uint64_t& target);
    void flag(std::string_view key, bool& target);  // 0, 1, false or true

    // The first problem: a malformed value, or a key that no one asked for.
    std::optional<std::string> error() const;

private:
    const std::string* find(std::string_view key);

    const KeyValues& values_;
    std::vector<bool> used_;
    std::optional<std::string> error_;
};

struct ProcessorEntry {
    std::string_view name;
    Built (*build)(double rate_hz, Settings& settings);
};

// Every processor, in the table's order.
std::span<const ProcessorEntry> render_processors();

// The named processor at `rate_hz`, or the reason it cannot be built.
Built build_render_processor(std::string_view name, double rate_hz, const KeyValues& values);

// The rack effects.
Built build_compressor(double rate_hz, Settings& settings);
Built build_delay(double rate_hz, Settings& settings);
Built build_plate(double rate_hz, Settings& settings);
Built build_chorus(double rate_hz, Settings& settings);
Built build_ensemble(double rate_hz, Settings& settings);

}  // namespace fx_render
