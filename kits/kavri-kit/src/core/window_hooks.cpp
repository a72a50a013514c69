/*
 * Passes window commands and named texture work from kit code to the shell hooks installed in the
 * context. The hooks pointer and the texture records both live in the context's UI state.
 * Maximize, minimize and close do nothing without hooks, while a drag falls back to the platform
 * call. Textures are uploaded, found and destroyed under a key built from owner and name.
 */
#include "kavri/window_hooks.hpp"

#include "kavri/kit_context.hpp"

namespace kavri {

namespace {

KitId hooks_id() { return KitId::of("kavri-window-hooks"); }

// What the shell made under a texture key.
struct NamedTexture {
    TextureId texture = nullptr;
};

// The product is taken in 64 bits: 32768 x 32768 x 4 is 2^32, which would wrap to 0 in 32 bits and
// let an empty buffer pass.
bool image_complete(const TextureImage& image) {
    const std::uint64_t bytes = std::uint64_t{image.width} * image.height * 4;
    return image.width > 0 && image.height > 0 && image.rgba.size() >= bytes;
}

}  // namespace

void install_window_hooks(KitContext& context, std::shared_ptr<WindowHooks> hooks) {
    if (hooks) {
        write_ui_state(context, hooks_id(), std::move(hooks));
    } else {
        clear_ui_state<std::shared_ptr<WindowHooks>>(context, hooks_id());
    }
}

std::shared_ptr<WindowHooks> window_hooks(const KitContext& context) {
    return read_ui_state<std::shared_ptr<WindowHooks>>(context, hooks_id()).value_or(nullptr);
}

void request_window_maximize(KitContext& context, bool maximize) {
    // The local shared_ptr keeps the hooks alive through the call, even if that call replaces the
    // installed ones.
    if (const auto hooks = window_hooks(context)) {
        maximize ? hooks->maximize() : hooks->restore();
    }
}

void request_window_minimize(KitContext& context) {
    if (const auto hooks = window_hooks(context)) {
        hooks->minimize();
    }
}

void request_window_close(KitContext& context) {
    if (const auto hooks = window_hooks(context)) {
        hooks->close();
    }
}

void begin_window_drag(KitContext& context) {
    const auto hooks = window_hooks(context);
    // An embedded editor's child window installs no hooks.
    const bool sent = hooks ? hooks->begin_move() : platform::begin_window_move(context.native_window());
    // The buttons are let go only when the move was accepted; a refused drag leaves the pointer
    // state as it was.
    if (sent) {
        context.release_pointer_buttons();
    }
}

KitId named_texture_key(std::string_view name, KitId owner) { return owner.with("kavri-texture").with(name); }

std::optional<TextureId> upload_named_texture(KitContext& context, std::string_view name, KitId owner,
                                              const TextureImage& image) {
    const auto hooks = window_hooks(context);
    if (!hooks || !image_complete(image)) {
        return std::nullopt;
    }
    // Surplus bytes are cut off: a 2 x 2 image with 20 bytes goes on as 16.
    const TextureImage exact{image.rgba.first(std::size_t{image.width} * image.height * 4), image.width, image.height};
    const KitId key = named_texture_key(name, owner);
    // A known name keeps its texture id, so ids handed out earlier still match. If replacing
    // fails, the old record stays.
    if (const auto known = read_ui_state<NamedTexture>(context, key)) {
        if (!hooks->replace_texture(known->texture, exact)) {
            return std::nullopt;
        }
        return known->texture;
    }
    const TextureId made = hooks->create_texture(name, exact);
    // A failed creation is not recorded, so the next upload tries to create again.
    if (made == nullptr) {
        return std::nullopt;
    }
    write_ui_state(context, key, NamedTexture{made});
    return made;
}

std::optional<TextureId> find_named_texture(const KitContext& context, std::string_view name, KitId owner) {
    if (const auto known = read_ui_state<NamedTexture>(context, named_texture_key(name, owner))) {
        return known->texture;
    }
    return std::nullopt;
}

void destroy_named_texture(KitContext& context, std::string_view name, KitId owner) {
    // Taking the record out makes a second destroy a no-op.
    const auto known = take_ui_state<NamedTexture>(context, named_texture_key(name, owner));
    if (!known) {
        return;
    }
    if (const auto hooks = window_hooks(context)) {
        hooks->destroy_texture(known->texture);
    }
}

}  // namespace kavri
