/*
 * Implements the recording fakes for a hosted editor and its window hooks. Frames leave the queue
 * in the order they were added, while uploads are logged by size and not by content, under made-up
 * texture ids.
 */
#include "kavri/testing/recording_editor.hpp"

#include <algorithm>

namespace kavri::testing {

std::optional<EditorFrame> RecordingEditor::take_frame() {
    // Counted before the queue is checked, so calls that find no frame count too.
    ++frames_taken;
    if (frames_.empty()) {
        return std::nullopt;
    }
    EditorFrame frame = std::move(frames_.front());
    frames_.pop_front();
    return frame;
}

std::vector<EditorInputEvent> RecordingEditor::records_of(std::uint32_t type) const {
    std::vector<EditorInputEvent> out;
    std::copy_if(records.begin(), records.end(), std::back_inserter(out),
                 [type](const EditorInputEvent& r) { return r.type == type; });
    return out;
}

EditorFrame solid_frame(std::uint32_t width, std::uint32_t height, std::uint32_t rgba) {
    EditorFrame frame{width, height, {}};
    frame.rgba.reserve(std::size_t{width} * height * 4);
    for (std::size_t i = 0; i < std::size_t{width} * height; ++i) {
        // The highest byte goes first: 0x336699ff is stored as 33, 66, 99, ff.
        for (int shift = 24; shift >= 0; shift -= 8) {
            frame.rgba.push_back(static_cast<std::uint8_t>(rgba >> shift));
        }
    }
    return frame;
}

TextureId RecordingWindowHooks::create_texture(std::string_view name, const TextureImage& image) {
    // Ids start at 1, so none of them equals the null texture.
    const auto texture = reinterpret_cast<TextureId>(next_++);
    created.push_back({std::string(name), texture, image.width, image.height, image.rgba.size()});
    return texture;
}

bool RecordingWindowHooks::replace_texture(TextureId texture, const TextureImage& image) {
    replaced.push_back({{}, texture, image.width, image.height, image.rgba.size()});
    return true;
}

}  // namespace kavri::testing
