// The X11 half of the product: platform::x11::ChildWindow.

#include "shell/child_window/child_window_shared.hpp"

namespace kavri::detail {

namespace {

// Forwards each call unchanged to the X11 window it owns, so the shared window code depends only
// on ChildNative and the tests can put a recording one in its place.
class X11ChildNative final : public ChildNative {
public:
    // Takes the window over by move; from then on this object is its single holder here.
    explicit X11ChildNative(platform::x11::ChildWindow window) : window_(std::move(window)) {}

    std::uint64_t id() const override { return window_.id(); }
    void* display() const override { return window_.display(); }
    int connection_descriptor() const override { return window_.connection_descriptor(); }
    bool viewable() const override { return window_.viewable(); }
    std::optional<platform::x11::ChildEvent> next_event() override { return window_.next_event(); }
    NativeResult put_image(std::span<const std::uint32_t> pixels, std::uint32_t width, std::uint32_t height,
                           std::optional<std::span<const platform::x11::PixelRect>> changed) override {
        return window_.put_image(pixels, width, height, changed);
    }
    NativeResult fill_black() override { return window_.fill_black(); }
    NativeResult take_focus() override { return window_.take_focus(); }
    NativeResult resize(std::uint32_t width, std::uint32_t height) override { return window_.resize(width, height); }
    void destroy() override { window_.destroy(); }

private:
    platform::x11::ChildWindow window_;
};

}  // namespace

// Supplies the two functions the window code needs. Opening passes a failure on untouched, so the
// caller can still tell an unknown parent from other errors, and otherwise wraps the opened
// window. The close request needs no such object, only a window id, which lets other threads use
// it.
ChildNativeSystem x11_child_system() {
    return {
        [](const platform::x11::ChildOpenOptions& options)
            -> std::expected<std::unique_ptr<ChildNative>, NativeFailure> {
            auto window = platform::x11::ChildWindow::open(options);
            if (!window) return std::unexpected(window.error());
            return std::make_unique<X11ChildNative>(std::move(*window));
        },
        &platform::x11::ChildWindow::request_close,
    };
}

}  // namespace kavri::detail
