/*
 * Picks an icon id for a path by its ending, ignoring the case of ASCII letters: "Take.WAV" is
 * folded to "take.wav" and gives 57. Unmatched paths get kOtherFile.
 */
#include <array>
#include <string>

#include "kavri/icons.hpp"

namespace kavri {

namespace {

struct ExtensionGroup {
    std::array<std::string_view, 6> extensions;
    IconId icon;
};

// Tested in this order; the first match decides.
constexpr std::array<ExtensionGroup, 4> kGroups = {{
    {{".wav", ".mp3", ".flac", ".m4a", ".ogg", ".aiff"}, 57},
    {{".mid", ".midi", ".mxl", ".musicxml"}, 115},
    {{".pcap", ".pcapng", ".json"}, 56},
    {{".pdf", ".md", ".txt"}, 54},
}};

constexpr IconId kOtherFile = 197;

}  // namespace

IconId file_type_icon(std::string_view path) {
    std::string folded(path);
    for (char& c : folded) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    for (const ExtensionGroup& group : kGroups) {
        for (const std::string_view ext : group.extensions) {
            // Shorter groups are padded with empty views, and every string ends with an empty one.
            // Without this check, any path not matched by the first group would get 115.
            if (!ext.empty() && folded.ends_with(ext)) {
                return group.icon;
            }
        }
    }
    return kOtherFile;
}

}  // namespace kavri
