/*
 * Carries out the kit's window requests on an SDL window. Size changes and the clipboard go
 * straight to SDL, textures go through the KitWindow, and a move is handed to the platform layer
 * with the kit's native window handle.
 */
#include "window_hooks_sdl.hpp"

#include <string>

#include "kavri/window/kit_window.hpp"
#include "platform/native_window.hpp"

namespace kavri::detail {

namespace {

class SdlWindowHooks : public WindowHooks {
public:
    SdlWindowHooks(KitWindow& shell, SDL_Window* window, KitContext& kit) : shell_(shell), window_(window), kit_(kit) {}

    void maximize() override { SDL_MaximizeWindow(window_); }
    void restore() override { SDL_RestoreWindow(window_); }
    void minimize() override { SDL_MinimizeWindow(window_); }
    // Queues the same event SDL sends for the window's close button, so nothing is destroyed
    // during this call and the event loop decides what closing means.
    void close() override {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = SDL_WINDOWEVENT_CLOSE;
        e.window.windowID = SDL_GetWindowID(window_);
        SDL_PushEvent(&e);
    }
    bool begin_move() override { return platform::begin_window_move(kit_.native_window()); }

    TextureId create_texture(std::string_view, const TextureImage& image) override {
        return shell_.upload_texture(image.rgba, static_cast<int>(image.width), static_cast<int>(image.height));
    }
    bool replace_texture(TextureId texture, const TextureImage& image) override {
        return shell_.replace_texture(texture, image.rgba, static_cast<int>(image.width), static_cast<int>(image.height));
    }
    void destroy_texture(TextureId texture) override { shell_.release_texture(texture); }
    void set_clipboard_text(std::string_view text) override {
        // SDL needs a terminating zero, which a string_view does not promise; the copy supplies
        // it.
        const std::string owned(text);
        SDL_SetClipboardText(owned.c_str());
    }

private:
    // Borrowed, not owned, like the two members below.
    KitWindow& shell_;
    SDL_Window* window_;
    KitContext& kit_;
};

}  // namespace

std::shared_ptr<WindowHooks> sdl_window_hooks(KitWindow& shell, SDL_Window* window, KitContext& kit) {
    return std::make_shared<SdlWindowHooks>(shell, window, kit);
}

}  // namespace kavri::detail
