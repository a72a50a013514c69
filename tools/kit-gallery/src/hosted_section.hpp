#pragma once
// The gallery's section "hosted": a borderless title bar with its window
// controls, and a hosted editor window fed by a test-pattern editor that
// counts the input records it receives and prints each one.

#include <cstdint>
#include <optional>

#include "kavri/hosted/hosted_editor_handle.hpp"
#include "kavri/painter.hpp"
#include "kavri/shapes.hpp"
#include "kavri/theme_palette.hpp"

namespace gallery {

// A stand-in for a plug-in editor: each frame taken is a test pattern (colour
// bars, a square that moves with the frame count, a black cross at the last
// pointer position) at the size last asked for.
class PatternEditor : public kavri::HostedEditorHandle {
public:
    bool alive() const override { return true; }
    kavri::EditorSize preferred_size() const override { return {560, 340}; }
    std::optional<kavri::EditorFrame> take_frame() override;
    void resize(kavri::EditorSize size, float scale) override;
    // Counts the record and prints it as "kit-gallery: hosted record type=T a=A mods=M b=B x=X y=Y".
    void send_input(const kavri::EditorInputEvent& record) override;
    void set_keyboard_focus(bool focused) override;
    std::uint32_t requested_cursor() const override { return 1; }  // a pointing hand

    std::uint64_t records() const { return records_; }

private:
    std::uint32_t width_ = 560;  // pixels
    std::uint32_t height_ = 340;
    float scale_ = 1.0f;
    std::uint64_t frame_ = 0;
    std::uint64_t records_ = 0;
    std::optional<kavri::Point> pointer_;  // points in the editor
};

float draw_hosted_section(const kavri::Painter& painter, const kavri::ThemePalette& palette, kavri::Point origin);

}  // namespace gallery
