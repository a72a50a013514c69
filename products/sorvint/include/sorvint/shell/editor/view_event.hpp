#pragma once
// What the view tells its running editor.

#include <cstdint>
#include <variant>

namespace sorvint {

namespace view_event {
struct Resize {
    std::uint32_t width = 0;  // physical pixels
    std::uint32_t height = 0;
};
struct Scale {
    float factor = 1.0f;
};
struct Focus {
    bool focused = true;
};
struct Close {};
}  // namespace view_event

using ViewEvent = std::variant<view_event::Resize, view_event::Scale, view_event::Focus, view_event::Close>;

}  // namespace sorvint
