/*
 * Keeps the user's presets in a text file of one header line and then one line for each preset,
 * with a name and the knob values separated by tabs. Loading reads a size-limited file, checks
 * that it is UTF-8 and skips lines that do not parse. Saving formats all presets and replaces the
 * file through a temporary one, so a failed write leaves the old file in place. The folder lookups
 * at the end choose where presets and recordings go.
 */
#include "app/state/custom_presets/custom_presets.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <initializer_list>

#include <fmt/format.h>

#include "platform/atomic_file.hpp"
#include "platform/bounded_read.hpp"
#include "platform/environment.hpp"
#include "platform/folder.hpp"
#include "platform/known_folders.hpp"
#include "platform/local_data_folder.hpp"
#include "platform/process.hpp"
#include "platform/system_random.hpp"

namespace app {

namespace {

// Tries before write_replacing gives up on finding a free temporary name.
constexpr int kTemporaryNameAttempts = 8;

// The range covers tab, newline, vertical tab, form feed and carriage return, whatever the locale
// is.
bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The result views the same memory as the argument, so the text behind it must stay alive.
std::string_view trim(std::string_view text) {
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
    return text;
}

// The whole field as a finite float; none otherwise.
std::optional<float> parse_value(std::string_view field) {
    float value = 0.0f;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    // Trailing characters fail the end check, so "1.5x" is refused. The finite check is needed
    // because from_chars also accepts "inf" and "nan".
    if (error != std::errc{} || end != field.data() + field.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

// A line needs a name and one value for each knob. Fields beyond those are ignored, while an empty
// name or one bad value drops the whole line.
std::optional<CustomPreset> parse_line(std::string_view line) {
    std::vector<std::string_view> fields;
    for (std::size_t start = 0;;) {
        const std::size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
        if (tab == std::string_view::npos) break;
        start = tab + 1;
    }
    CustomPreset preset;
    preset.name = std::string(trim(fields.front()));
    if (preset.name.empty() || fields.size() < 1 + kKnobFields.size()) return std::nullopt;
    // Values are matched by position in kKnobFields, so reordering that table changes what
    // existing files mean.
    for (std::size_t i = 0; i < kKnobFields.size(); ++i) {
        const auto value = parse_value(fields[1 + i]);
        if (!value) return std::nullopt;
        preset.knobs.*kKnobFields[i].member = *value;
    }
    return preset;
}

void append_value(std::string& out, float value) {
    // The largest float has 39 digits; with a sign, the point and four decimals that makes 45
    // characters.
    std::array<char, 64> buffer{};
    const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                            std::chars_format::fixed, 4);
    // 64 characters hold every finite float at four decimals.
    out.append(buffer.data(), error == std::errc{} ? end : buffer.data());
}

// The first of the user's folders that is known, with the application's folder in it.
std::optional<std::filesystem::path> first_known(std::initializer_list<std::optional<std::filesystem::path>> folders) {
    // The order of the list is the order of preference.
    for (const auto& folder : folders) {
        if (folder) return *folder / "Quelor Software" / "Melvane";
    }
    return std::nullopt;
}

// The user's private runtime folder ($XDG_RUNTIME_DIR, an absolute path).
std::optional<std::filesystem::path> runtime_folder() {
    const auto value = platform::environment_variable("XDG_RUNTIME_DIR");
    // A relative path would depend on the working directory, so it is treated like an unset
    // variable.
    if (!value || value->empty() || value->front() != '/') return std::nullopt;
    return std::filesystem::path(*value);
}

// The text goes to a new file in the same folder, which is synced and then renamed over the
// target. Readers therefore find the old content or the new one, not a half-written file.
std::expected<void, platform::IoError> write_replacing(const std::filesystem::path& path, std::string_view text) {
    std::filesystem::path temporary;
    std::optional<platform::ExclusiveFile> file;
    // Only a name that is already taken leads to another try with a new random number; any other
    // error ends the save at once.
    for (int attempt = 0; attempt < kTemporaryNameAttempts && !file; ++attempt) {
        temporary = path.parent_path() /
                    fmt::format("{}-{:016x}.tsv.tmp", path.stem().string(), platform::system_random_u64());
        auto created = platform::ExclusiveFile::create(temporary);
        if (created) {
            file.emplace(std::move(*created));
        } else if (created.error().kind != platform::ExclusiveFile::CreateError::Kind::NameTaken) {
            return std::unexpected(created.error().io);
        }
    }
    if (!file) return std::unexpected(platform::IoError::from_errno(EEXIST, "creating a temporary presets file"));
    auto written = file->write_at(0, std::as_bytes(std::span(text.data(), text.size())));
    if (written) written = file->sync();
    // Closed before the rename, because Windows can refuse to move a file that is still open.
    file->close();
    if (written) written = platform::rename_file(temporary, path, platform::ReplaceExisting::Yes);
    if (!written) {
        (void)platform::remove_file(temporary);
        return std::unexpected(written.error());
    }
    (void)platform::sync_directory(path.parent_path());
    return {};
}

}  // namespace

// NaN becomes the field's minimum, since std::clamp would let it through.
KnobValues clamp_knob_set(const KnobValues& knobs) {
    KnobValues limited = knobs;
    for (const KnobField& field : kKnobFields) {
        float& value = limited.*field.member;
        value = std::isnan(value) ? field.min : std::clamp(value, field.min, field.max);
    }
    return limited;
}

// The first line is skipped as the header without being compared, so text with no newline holds no
// presets. The last preset line may lack its newline.
std::vector<CustomPreset> parse_custom_presets(std::string_view text) {
    std::vector<CustomPreset> presets;
    const std::size_t first_end = text.find('\n');
    if (first_end == std::string_view::npos) return presets;
    text.remove_prefix(first_end + 1);
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        if (auto preset = parse_line(line)) presets.push_back(std::move(*preset));
    }
    return presets;
}

// Tabs and line breaks separate fields and presets in the file, so they become spaces inside a
// name.
std::string clean_preset_name(std::string_view name) {
    std::string cleaned(name);
    std::ranges::replace_if(cleaned, [](char c) { return c == '\t' || c == '\r' || c == '\n'; }, ' ');
    return std::string(trim(cleaned));
}

std::string format_custom_presets(std::span<const CustomPreset> presets) {
    std::string out(kCustomPresetsHeader);
    out += '\n';
    for (const CustomPreset& preset : presets) {
        // The file is read back only when it is UTF-8 throughout.
        const std::string name = clean_preset_name(platform::utf8_lossy(preset.name));
        // parse_line refuses an empty name, so such a preset could not be read back.
        if (name.empty()) continue;
        out += name;
        for (const KnobField& field : kKnobFields) {
            out += '\t';
            append_value(out, preset.knobs.*field.member);
        }
        out += '\n';
    }
    return out;
}

std::optional<std::filesystem::path> custom_presets_path() {
    const auto folder =
        first_known({platform::roaming_data_folder(), platform::local_data_folder(), runtime_folder()});
    if (!folder) return std::nullopt;
    return *folder / kCustomPresetsFileName;
}

// The roaming folder is not among the choices here, unlike for presets.
std::optional<std::filesystem::path> recordings_folder() {
    const auto folder = first_known({platform::local_data_folder(), runtime_folder()});
    if (!folder) return std::nullopt;
    return *folder / "Recordings";
}

// A file that cannot be read, is over the size limit or is not UTF-8 gives an empty list, the same
// result as a file without presets.
std::vector<CustomPreset> load_custom_presets(const std::filesystem::path& path) {
    const auto bytes = platform::read_bounded_file(path, kMaxCustomPresetsBytes);
    if (!bytes) return {};
    const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    // utf8_lossy changes text only where it is not valid UTF-8, so any difference means the file
    // is refused.
    if (platform::utf8_lossy(text) != text) return {};
    return parse_custom_presets(text);
}

std::vector<CustomPreset> load_custom_presets() {
    const auto path = custom_presets_path();
    return path ? load_custom_presets(*path) : std::vector<CustomPreset>{};
}

std::expected<void, std::string> save_custom_presets(const std::filesystem::path& path,
                                                     std::span<const CustomPreset> presets) {
    // A folder that cannot be made shows as the failure to create the file in it.
    (void)platform::create_folders(path.parent_path());
    if (auto written = write_replacing(path, format_custom_presets(presets)); !written) {
        return std::unexpected(written.error().system_text());
    }
    return {};
}

std::expected<void, std::string> save_custom_presets(std::span<const CustomPreset> presets) {
    const auto path = custom_presets_path();
    if (!path) return std::unexpected(std::string("no folder for custom presets: the user has no home folder"));
    return save_custom_presets(*path, presets);
}

}  // namespace app
