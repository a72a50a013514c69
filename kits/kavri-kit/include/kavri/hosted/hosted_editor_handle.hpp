#pragma once
// The kit's view of one hosted plug-in editor that draws into an off-screen
// frame surface. The application implements it over its hosting layer; the
// kit never sees the plug-in itself, so the same kit source builds into the
// plug-in.
//
// [UI thread]

#include <cstdint>
#include <optional>
#include <vector>

#include "kavri/hosted/editor_input.hpp"

namespace kavri {

// A logical editor size in points.
struct EditorSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    friend bool operator==(EditorSize, EditorSize) = default;
};

// A frame the editor submitted: straight-alpha RGBA, rows top to bottom. The
// handle passes what the editor gave; the kit checks the byte count.
struct EditorFrame {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;
};

class HostedEditorHandle {
public:
    virtual ~HostedEditorHandle() = default;
    // Whether the editor is still attached; a handle that is gone shows nothing.
    virtual bool alive() const = 0;
    // The size the editor prefers, for the window's first geometry.
    virtual EditorSize preferred_size() const = 0;
    // The newest frame when one arrived since the last call, else none. Called
    // every frame while the window is open: the editor's timers run inside it.
    virtual std::optional<EditorFrame> take_frame() = 0;
    // Asks the editor to take `size` at `scale` physical pixels per point.
    virtual void resize(EditorSize size, float scale) = 0;
    // Queues one record for the editor, in order.
    virtual void send_input(const EditorInputEvent& record) = 0;
    virtual void set_keyboard_focus(bool focused) = 0;
    // The cursor the editor asked for last (0 to 6; other values read as 0).
    virtual std::uint32_t requested_cursor() const = 0;
};

}  // namespace kavri
