#pragma once
// The user's named correction presets in "custom-presets.tsv": the line
// "melvane-presets-v1", then one line per preset, its name and its eight knob
// values each after a tab, in fixed point with four decimals. The file keeps
// the values as saved; they are limited (clamp_knob_set) when applied.
//
// [UI thread]

#include <array>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace app {

// The seven correction knobs and the formant shift, in file order.
struct KnobValues {
    float center = 0.0f;             // 0..1
    float retune_ms = 0.0f;          // 0..250
    float drift = 0.0f;              // 0..1
    float flex_cents = 0.0f;         // 0..30
    float vibrato_keep = 0.0f;       // 0..2
    float humanize = 0.0f;           // 0..1
    float leveling = 0.0f;           // 0..1
    float formant_semitones = 0.0f;  // -12..12

    friend bool operator==(const KnobValues&, const KnobValues&) = default;
};

// One knob: where it lives and its range.
struct KnobField {
    float KnobValues::*member;
    float min;
    float max;
};

inline constexpr std::array<KnobField, 8> kKnobFields = {{
    {&KnobValues::center, 0.0f, 1.0f},
    {&KnobValues::retune_ms, 0.0f, 250.0f},
    {&KnobValues::drift, 0.0f, 1.0f},
    {&KnobValues::flex_cents, 0.0f, 30.0f},
    {&KnobValues::vibrato_keep, 0.0f, 2.0f},
    {&KnobValues::humanize, 0.0f, 1.0f},
    {&KnobValues::leveling, 0.0f, 1.0f},
    {&KnobValues::formant_semitones, -12.0f, 12.0f},
}};

// Every knob limited to its range; a value that is not a number takes the range's lower end.
KnobValues clamp_knob_set(const KnobValues& knobs);

struct CustomPreset {
    std::string name;  // not empty; no tab, CR or LF; no surrounding white space
    KnobValues knobs;

    friend bool operator==(const CustomPreset&, const CustomPreset&) = default;
};

inline constexpr std::string_view kCustomPresetsHeader = "melvane-presets-v1";
inline constexpr std::string_view kCustomPresetsFileName = "custom-presets.tsv";
// The largest presets file read; a larger one reads as no presets.
inline constexpr std::uint64_t kMaxCustomPresetsBytes = 1u << 20;

// The presets of a file's text: the first line is skipped whatever it holds;
// CR before LF is dropped; a line without a name, with fewer than eight
// values, or with a value that does not parse or is not finite is skipped;
// fields after the eighth are ignored; repeated names all stay.
std::vector<CustomPreset> parse_custom_presets(std::string_view text);
// A name as stored: tabs, CRs and LFs become spaces and the surrounding
// white space goes.
std::string clean_preset_name(std::string_view name);

// The file's text. Invalid UTF-8 in a name becomes U+FFFD, tabs, CRs and LFs
// become spaces and the name is trimmed; a preset whose name is then empty is
// left out.
std::string format_custom_presets(std::span<const CustomPreset> presets);

// "Quelor Software/Melvane/custom-presets.tsv" in the roaming data folder,
// else the local data folder, else the user's runtime folder; none when the
// user has none of them.
std::optional<std::filesystem::path> custom_presets_path();
// "Quelor Software/Melvane/Recordings" in the local data folder, else the
// user's runtime folder; none when neither is known. Not created here.
std::optional<std::filesystem::path> recordings_folder();

// The presets of the file at `path`; none when it is missing, unreadable, not
// a regular file, a symbolic link, over kMaxCustomPresetsBytes or not UTF-8.
std::vector<CustomPreset> load_custom_presets(const std::filesystem::path& path);
std::vector<CustomPreset> load_custom_presets();

// Writes the file: its folders are created, the text goes to a new unique
// file ending ".tsv.tmp" beside it, is flushed and renamed over it. Errors:
// the system's message of the failed step; the previous file is then
// untouched and the temporary file removed.
[[nodiscard]] std::expected<void, std::string> save_custom_presets(const std::filesystem::path& path,
                                                                   std::span<const CustomPreset> presets);
[[nodiscard]] std::expected<void, std::string> save_custom_presets(std::span<const CustomPreset> presets);

}  // namespace app
