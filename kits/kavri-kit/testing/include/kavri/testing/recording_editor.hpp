#pragma once
// Recording fakes of what a hosted window talks to: an editor handle that
// hands out queued frames and keeps every record, focus change and resize it
// was given, and window hooks that keep every request and make textures
// that are only numbers.

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "kavri/hosted/hosted_editor_handle.hpp"
#include "kavri/window_hooks.hpp"

namespace kavri::testing {

class RecordingEditor : public HostedEditorHandle {
public:
    bool alive() const override { return alive_; }
    EditorSize preferred_size() const override { return preferred_; }
    std::optional<EditorFrame> take_frame() override;
    void resize(EditorSize size, float scale) override { resizes.push_back({size, scale}); }
    void send_input(const EditorInputEvent& record) override { records.push_back(record); }
    void set_keyboard_focus(bool focused) override { focus_changes.push_back(focused); }
    std::uint32_t requested_cursor() const override { return cursor; }

    // The frame the next take_frame hands out (each is handed out once).
    void queue_frame(EditorFrame frame) { frames_.push_back(std::move(frame)); }
    void set_alive(bool alive) { alive_ = alive; }
    void set_preferred_size(EditorSize size) { preferred_ = size; }

    // The records of one type, in order.
    std::vector<EditorInputEvent> records_of(std::uint32_t type) const;

    struct Resize {
        EditorSize size;
        float scale = 0.0f;
    };
    std::vector<EditorInputEvent> records;
    std::vector<bool> focus_changes;
    std::vector<Resize> resizes;
    std::uint32_t cursor = 0;
    int frames_taken = 0;  // take_frame calls

private:
    bool alive_ = true;
    EditorSize preferred_{980, 620};
    std::deque<EditorFrame> frames_;
};

// A frame of `width` × `height` pixels of one colour (straight RGBA).
EditorFrame solid_frame(std::uint32_t width, std::uint32_t height, std::uint32_t rgba = 0x336699ffu);

class RecordingWindowHooks : public WindowHooks {
public:
    enum class Request : std::uint8_t { Maximize, Restore, Minimize, Close, Move };
    void maximize() override { requests.push_back(Request::Maximize); }
    void restore() override { requests.push_back(Request::Restore); }
    void minimize() override { requests.push_back(Request::Minimize); }
    void close() override { requests.push_back(Request::Close); }
    bool begin_move() override {
        requests.push_back(Request::Move);
        return true;
    }
    TextureId create_texture(std::string_view name, const TextureImage& image) override;
    bool replace_texture(TextureId texture, const TextureImage& image) override;
    void destroy_texture(TextureId texture) override { destroyed.push_back(texture); }
    void set_clipboard_text(std::string_view text) override { clipboard.emplace_back(text); }

    struct Upload {
        std::string name;  // empty for a replacement
        TextureId texture = nullptr;
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        std::size_t bytes = 0;
    };
    std::vector<Request> requests;
    std::vector<Upload> created;
    std::vector<Upload> replaced;
    std::vector<TextureId> destroyed;
    std::vector<std::string> clipboard;  // every text put on the clipboard, in order

private:
    std::uintptr_t next_ = 1;
};

}  // namespace kavri::testing
