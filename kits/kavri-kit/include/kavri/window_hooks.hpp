#pragma once
// What the window shell does for kit widgets that the kit cannot do itself:
// the window's own commands (maximise, restore, minimise, close, a native
// move) and textures kept by name. The shell installs its hooks into the
// context; without hooks every request does nothing, so the same kit source
// runs headless and inside the plug-in.
//
// [UI thread]

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "kavri/kit_id.hpp"

namespace kavri {

class KitContext;

// A texture as the drawing backend knows it (ImGui's texture id).
using TextureId = void*;

// Straight-alpha RGBA pixels, rows top to bottom, width × height × 4 bytes.
struct TextureImage {
    std::span<const std::uint8_t> rgba;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

class WindowHooks {
public:
    virtual ~WindowHooks() = default;
    virtual void maximize() = 0;
    virtual void restore() = 0;
    virtual void minimize() = 0;
    // Asks the window to close, as the system's close button does.
    virtual void close() = 0;
    // Hands the primary button's drag to the window manager; true when the
    // request went out (the press's release then never reaches the window).
    virtual bool begin_move() = 0;
    // Textures with linear filtering, clamped edges and no mipmaps. `name`
    // labels the texture; null when it cannot be made.
    virtual TextureId create_texture(std::string_view name, const TextureImage& image) = 0;
    // A new image (of any size) for a texture this shell made; false when it failed.
    virtual bool replace_texture(TextureId texture, const TextureImage& image) = 0;
    virtual void destroy_texture(TextureId texture) = 0;
    // Puts a UTF-8 text on the system clipboard; a shell without one ignores it.
    virtual void set_clipboard_text(std::string_view text) { (void)text; }
};

// Installs `hooks` into the context (null removes them).
void install_window_hooks(KitContext& context, std::shared_ptr<WindowHooks> hooks);
// The installed hooks; null when none are.
std::shared_ptr<WindowHooks> window_hooks(const KitContext& context);

// Asks the window to maximise (true) or restore (false).
void request_window_maximize(KitContext& context, bool maximize);
void request_window_minimize(KitContext& context);
void request_window_close(KitContext& context);
// Asks the window manager to move the window with the primary button's drag
// (through the hooks, or without hooks straight through the context's native
// window); the buttons held are then forgotten, since their release goes to
// the manager.
void begin_window_drag(KitContext& context);
// The editor shell's name of the same hand-over.
inline void start_title_bar_drag(KitContext& context) { begin_window_drag(context); }

// The key of a named texture: `name` ("kavri-hosted-" + title) under the
// owner's id, so two owners with the same name keep their own textures.
KitId named_texture_key(std::string_view name, KitId owner);

// Makes the texture `name` of `owner` show `image`: the first call creates it,
// later ones replace its image. Its id; none without hooks, for an empty or
// short image, or when the shell failed.
std::optional<TextureId> upload_named_texture(KitContext& context, std::string_view name, KitId owner,
                                              const TextureImage& image);
// The texture made under that name; none before the first upload.
std::optional<TextureId> find_named_texture(const KitContext& context, std::string_view name, KitId owner);
// Destroys the texture, when there is one.
void destroy_named_texture(KitContext& context, std::string_view name, KitId owner);

}  // namespace kavri
