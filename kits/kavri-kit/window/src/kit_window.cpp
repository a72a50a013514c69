/*
 * Runs a desktop window on SDL and OpenGL for an ImGui-based kit, repainting only the areas that
 * changed. open builds an Impl step by step, and its destructor undoes whatever was reached. In
 * the caller's loop, collect_events passes input and close requests to the kit; draw_frame then
 * runs the UI, compares its draw lists with the last frame's, redraws the damaged boxes in an
 * offscreen texture and copies them to the window. Texture calls share changed_textures with
 * draw_frame, because equal draw lists do not reveal new pixels. The GL calls need the context
 * made current in open.
 */
#include "kavri/window/kit_window.hpp"

#include <SDL.h>
#include <GL/gl.h>
#include <GL/glext.h>
#include <imgui.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "frame_damage.hpp"
#include "kavri/window_requests.hpp"
#include "platform/desktop_theme.hpp"
#include "native_window_sdl.hpp"
#include "sub_buffer.hpp"
#include "png_image.hpp"
#include "sdl_events.hpp"
#include "window_hooks_sdl.hpp"

namespace kavri {

namespace detail {

// The frame kept between passes: a framebuffer object drawn into where the
// pass changed something and copied onto the window whole.
struct FrameTarget {
    // These entry points stay null until load() runs, so ensure() tests loaded() before it calls
    // through them.
    PFNGLGENFRAMEBUFFERSPROC gen_framebuffers = nullptr;
    PFNGLDELETEFRAMEBUFFERSPROC delete_framebuffers = nullptr;
    PFNGLBINDFRAMEBUFFERPROC bind_framebuffer = nullptr;
    PFNGLFRAMEBUFFERTEXTURE2DPROC framebuffer_texture = nullptr;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC check_framebuffer = nullptr;
    PFNGLBLITFRAMEBUFFERPROC blit_framebuffer = nullptr;
    GLuint framebuffer = 0;
    GLuint texture = 0;
    int width = 0;
    int height = 0;

    bool loaded() const {
        return gen_framebuffers && delete_framebuffers && bind_framebuffer && framebuffer_texture &&
               check_framebuffer && blit_framebuffer;
    }
    // Needs a current GL context, since the addresses are asked of the driver behind it. A name
    // that is not found leaves its pointer null, and loaded() then stays false.
    void load() {
        gen_framebuffers = reinterpret_cast<PFNGLGENFRAMEBUFFERSPROC>(SDL_GL_GetProcAddress("glGenFramebuffers"));
        delete_framebuffers =
            reinterpret_cast<PFNGLDELETEFRAMEBUFFERSPROC>(SDL_GL_GetProcAddress("glDeleteFramebuffers"));
        bind_framebuffer = reinterpret_cast<PFNGLBINDFRAMEBUFFERPROC>(SDL_GL_GetProcAddress("glBindFramebuffer"));
        framebuffer_texture =
            reinterpret_cast<PFNGLFRAMEBUFFERTEXTURE2DPROC>(SDL_GL_GetProcAddress("glFramebufferTexture2D"));
        check_framebuffer =
            reinterpret_cast<PFNGLCHECKFRAMEBUFFERSTATUSPROC>(SDL_GL_GetProcAddress("glCheckFramebufferStatus"));
        blit_framebuffer = reinterpret_cast<PFNGLBLITFRAMEBUFFERPROC>(SDL_GL_GetProcAddress("glBlitFramebuffer"));
    }
    // A framebuffer name is non-zero only after ensure() found the pointers loaded, so
    // delete_framebuffers is not null when called. With the names zeroed, a second call does
    // nothing.
    void release() {
        if (framebuffer != 0) delete_framebuffers(1, &framebuffer);
        if (texture != 0) glDeleteTextures(1, &texture);
        framebuffer = texture = 0;
        width = height = 0;
    }
    // A target of `w` x `h` pixels; false when none can be made (the pass
    // then draws straight onto the window). `made` tells of a new one.
    bool ensure(int w, int h, bool& made) {
        made = false;
        if (!loaded() || w <= 0 || h <= 0) return false;
        // The same size keeps the texture and its pixels, which drawing by parts relies on.
        // Another size, say 801x600 after 800x600, drops them and makes a new target.
        if (framebuffer != 0 && width == w && height == h) return true;
        release();
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        // The default minifying filter expects mipmaps, and this texture has only level 0.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        // No pixels are given, so the content is undefined until drawn; `made` tells the caller to
        // draw the whole frame first.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glBindTexture(GL_TEXTURE_2D, 0);
        gen_framebuffers(1, &framebuffer);
        bind_framebuffer(GL_FRAMEBUFFER, framebuffer);
        framebuffer_texture(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        const bool complete = check_framebuffer(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        bind_framebuffer(GL_FRAMEBUFFER, 0);
        // Released at once, so that no half-made target passes the size test above; the next pass
        // tries again.
        if (!complete) {
            release();
            return false;
        }
        width = w;
        height = h;
        made = true;
        return true;
    }
};

}  // namespace detail

namespace {

// None lets the caller leave a list out; TooMany makes it give up drawing by parts for this frame.
enum class Crossing : std::uint8_t { None, Some, TooMany };

// The triangles of `list` that reach into `part`, copied into `out` with
// their commands cut to it; TooMany when they need more vertices than
// 16-bit indices reach.
Crossing crossing_triangles(const ImDrawList& list, const Rect& part, ImDrawList& out) {
    // resize(0) keeps an ImVector's storage, so later parts and frames refill it without
    // allocating.
    out.CmdBuffer.resize(0);
    out.IdxBuffer.resize(0);
    out.VtxBuffer.resize(0);
    for (const ImDrawCmd& cmd : list.CmdBuffer) {
        const ImVec4 cut{std::max(cmd.ClipRect.x, part.left), std::max(cmd.ClipRect.y, part.top),
                         std::min(cmd.ClipRect.z, part.right), std::min(cmd.ClipRect.w, part.bottom)};
        // A clip that misses the part gives an inverted box: clip 0..50 against a part starting at
        // 60 cuts to 60..50 and is skipped.
        if (cmd.UserCallback != nullptr || !(cut.x < cut.z && cut.y < cut.w)) continue;
        ImDrawCmd kept = cmd;
        kept.ClipRect = cut;
        // The copied indices count from the start of out's own vertices, so the source's vertex
        // offset must not be added a second time by the backend.
        kept.VtxOffset = 0;
        kept.IdxOffset = static_cast<unsigned int>(out.IdxBuffer.Size);
        kept.ElemCount = 0;
        // Only full triangles are read: 6 indices give k = 0 and 3, and one or two left over at
        // the end are ignored.
        for (unsigned int k = 0; k + 2 < cmd.ElemCount; k += 3) {
            const ImDrawVert* v[3];
            for (int i = 0; i < 3; ++i) {
                const auto index = static_cast<int>(cmd.IdxOffset + k) + i;
                v[i] = &list.VtxBuffer[static_cast<int>(cmd.VtxOffset + list.IdxBuffer[index])];
            }
            const float left = std::min({v[0]->pos.x, v[1]->pos.x, v[2]->pos.x});
            const float right = std::max({v[0]->pos.x, v[1]->pos.x, v[2]->pos.x});
            const float top = std::min({v[0]->pos.y, v[1]->pos.y, v[2]->pos.y});
            const float bottom = std::max({v[0]->pos.y, v[1]->pos.y, v[2]->pos.y});
            // Tests the triangle's bounding box, not its exact shape. One kept needlessly costs
            // only a little work, as the clip rectangle still cuts its pixels.
            if (right < cut.x || left > cut.z || bottom < cut.y || top > cut.w) continue;
            // Vertices are not shared between the copied triangles, so each takes three. At 65532
            // vertices one more triangle fits (65535); the next would need 65538 and is refused.
            if (out.VtxBuffer.Size + 3 > 0xFFFF) return Crossing::TooMany;
            for (int i = 0; i < 3; ++i) {
                // The index is taken before the vertex is added, so it is the position the vertex
                // is about to get.
                out.IdxBuffer.push_back(static_cast<ImDrawIdx>(out.VtxBuffer.Size));
                out.VtxBuffer.push_back(*v[i]);
            }
            kept.ElemCount += 3;
        }
        // Commands left without triangles are dropped, which is why an empty command buffer means
        // that nothing of the list reaches the part.
        if (kept.ElemCount > 0) out.CmdBuffer.push_back(kept);
    }
    return out.CmdBuffer.empty() ? Crossing::None : Crossing::Some;
}

// `data` drawn only inside `part` (points, on whole pixels): its area
// cleared, then the triangles that reach into it, cut to it. `scratch`
// holds the copies, reused from part to part. False, with nothing drawn,
// when the copies would not fit 16-bit indices.
bool draw_part(const ImDrawData& data, const Rect& part, int framebuffer_height, Color clear,
               std::vector<std::unique_ptr<ImDrawList>>& scratch) {
    std::vector<ImDrawList*> lists;
    for (int l = 0; l < data.CmdListsCount; ++l) {
        // The slot is picked by the number of lists kept so far, so a list that does not cross the
        // part leaves its slot to the next one. The unique_ptrs keep earlier pointers in `lists`
        // valid while the vector grows.
        if (lists.size() == scratch.size()) scratch.push_back(std::make_unique<ImDrawList>(nullptr));
        ImDrawList& out = *scratch[lists.size()];
        const Crossing crossing = crossing_triangles(*data.CmdLists[l], part, out);
        // The copies for all lists are made before the first GL call; that order is what leaves
        // the framebuffer untouched on refusal.
        if (crossing == Crossing::TooMany) return false;
        if (crossing == Crossing::Some) lists.push_back(&out);
    }
    const ImVec2 scale = data.FramebufferScale;
    // The part lies on whole pixels, but dividing by the scale can leave 14.9999 where 15 is
    // meant; rounding restores it where a plain cast would give 14.
    const auto px = [&](float v, float origin, float s) { return static_cast<int>(std::lround((v - origin) * s)); };
    const int x0 = px(part.left, data.DisplayPos.x, scale.x);
    const int x1 = px(part.right, data.DisplayPos.x, scale.x);
    const int y0 = px(part.top, data.DisplayPos.y, scale.y);
    const int y1 = px(part.bottom, data.DisplayPos.y, scale.y);
    const Color c = unmultiplied(clear);
    glEnable(GL_SCISSOR_TEST);
    // GL counts rows from the bottom. With scale 2 and a height of 600, a part from 10 to 30
    // points has y0 = 20 and y1 = 60, so the box starts at row 540 and is 40 high.
    glScissor(x0, framebuffer_height - y1, x1 - x0, y1 - y0);
    glClearColor(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    // A shallow copy that keeps the display size and scale, so the backend projects as for the
    // full frame. It points into `lists`, which must live until the call returns.
    ImDrawData crossing = data;
    crossing.CmdLists = lists.data();
    crossing.CmdListsCount = static_cast<int>(lists.size());
    ImGui_ImplOpenGL3_RenderDrawData(&crossing);
    return true;
}

// `part` grown onto whole framebuffer pixels, in points.
Rect on_pixels(const Rect& part, const ImDrawData& data) {
    const ImVec2 s = data.FramebufferScale;
    const ImVec2 o = data.DisplayPos;
    // With scale 1.5 and origin 0, a left edge of 10.3 is 15.45 pixels, goes down to 15 and comes
    // back as 10.0; a right edge of 20.1 is 30.15, goes up to 31 and becomes about 20.67. The
    // result is then held inside the display. draw_frame uses the same rounding for drawing and
    // for copying, so both cover the same pixels.
    const auto down = [](float v, float origin, float k) { return std::floor((v - origin) * k) / k + origin; };
    const auto up = [](float v, float origin, float k) { return std::ceil((v - origin) * k) / k + origin; };
    return {std::max(down(part.left, o.x, s.x), o.x), std::max(down(part.top, o.y, s.y), o.y),
            std::min(up(part.right, o.x, s.x), o.x + data.DisplaySize.x),
            std::min(up(part.bottom, o.y, s.y), o.y + data.DisplaySize.y)};
}

}  // namespace

// Holds what the window owns. Null pointers and false flags mark steps not yet taken, so open can
// return at any point and the destructor releases just what exists.
struct KitWindow::Impl {
    // Not owned. The destructor calls into it, so the kit must outlive the window.
    KitContext* kit = nullptr;
    SDL_Window* window = nullptr;
    SDL_GLContext gl = nullptr;
    bool sdl_backend = false;
    bool gl_backend = false;
    Uint32 wake_event = 0;
    bool intercept_close = false;
    Uint64 start = 0;
    bool fonts_uploaded = false;
    // GL 3.3 samples a one-channel texture through a swizzle.
    bool one_channel_fonts = false;
    // Indexed by SDL_SystemCursor; an entry is null until that shape is first shown.
    std::array<SDL_Cursor*, SDL_NUM_SYSTEM_CURSORS> cursors{};
    // The last frame, to draw only what the next one changes.
    detail::FrameTarget target;
    detail::DrawnFrame last_frame;
    // Whether last_frame matches what the target holds. When false, the next pass draws everything
    // instead of comparing.
    bool last_frame_kept = false;
    std::vector<ImTextureID> changed_textures;  // uploaded, replaced or released since the last frame
    bool show_whole = true;                     // the window lost its pixels (exposed, resized)
    // Parts of the back buffer onto the window, where the context can: the
    // back buffer is then never swapped and keeps the last frame.
    std::optional<detail::SubBufferCopy> sub_buffer;
    // Set after the first copy through sub_buffer, which therefore shows the whole frame; later
    // ones may copy parts.
    bool back_holds_frame = false;
    std::vector<std::unique_ptr<ImDrawList>> scratch_lists;  // the triangles of one part
    std::uint64_t presented = 0;

    // The kit's role, or ImGui's cursor under a Default role; SDL cursors are made once.
    void show_cursor(CursorRole role, int imgui_cursor) {
        const std::optional<SDL_SystemCursor> shape = detail::system_cursor_of(role, imgui_cursor);
        if (!shape) {
            SDL_ShowCursor(SDL_DISABLE);
            return;
        }
        // A reference into the array, so the cursor created below is remembered. If creation fails
        // the entry stays null, the cursor in use remains, and the next call tries again.
        SDL_Cursor*& cursor = cursors[static_cast<std::size_t>(*shape)];
        if (cursor == nullptr) {
            cursor = SDL_CreateSystemCursor(*shape);
        }
        if (cursor != nullptr && SDL_GetCursor() != cursor) {
            SDL_SetCursor(cursor);
        }
        SDL_ShowCursor(SDL_ENABLE);
    }

    // The backend uploads the atlas on its first frame; an atlas built again
    // since (its pixels back on the CPU) is uploaded anew. Once on the GPU,
    // the CPU copy of the pixels is released.
    void upload_fonts() {
        ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
        const bool pixels = atlas.TexPixelsAlpha8 != nullptr || atlas.TexPixelsRGBA32 != nullptr;
        // Pixels present after an upload mean the atlas was rebuilt, because ClearTexData below
        // drops them each time.
        if (fonts_uploaded && pixels) {
            ImGui_ImplOpenGL3_DestroyFontsTexture();
            ImGui_ImplOpenGL3_CreateFontsTexture();
            last_frame_kept = false;  // every glyph may have moved
        }
        ImGui_ImplOpenGL3_NewFrame();
        if (pixels) {
            // Must come after the backend has made its texture and before ClearTexData frees the
            // coverage bytes read here.
            narrow_font_texture(atlas);
            atlas.ClearTexData();
            fonts_uploaded = true;
        }
    }

    // The backend's font texture is RGBA: white with the coverage in alpha.
    // Held as the coverage alone, a quarter of the size, it samples the same
    // through the swizzle (1, 1, 1, coverage). Colour glyphs stay RGBA.
    void narrow_font_texture(const ImFontAtlas& atlas) const {
        // The swizzle forces red, green and blue to 1, so an atlas with coloured pixels would turn
        // white; it is left as it is.
        if (!one_channel_fonts || atlas.TexPixelsAlpha8 == nullptr || atlas.TexPixelsUseColors ||
            atlas.TexID == nullptr) {
            return;
        }
        GLint bound = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(reinterpret_cast<std::intptr_t>(atlas.TexID)));
        // Rows are packed at one byte a texel. Under GL's default alignment of 4, a 510-wide atlas
        // would be read as if its rows were 512 bytes apart, slanting the glyphs.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, atlas.TexWidth, atlas.TexHeight, 0, GL_RED, GL_UNSIGNED_BYTE,
                     atlas.TexPixelsAlpha8);
        // A failed upload leaves the RGBA image, which must keep its own channels.
        GLint format = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
        if (format == GL_R8) {
            const std::array<GLint, 4> swizzle{GL_ONE, GL_ONE, GL_ONE, GL_RED};
            glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle.data());
        }
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
    }

    // Seconds since open. begin_frame gets this clock and collect_events measures the kit's
    // repaint deadline against it, so both must keep using it.
    double now() const {
        return static_cast<double>(SDL_GetPerformanceCounter() - start) / static_cast<double>(SDL_GetPerformanceFrequency());
    }

    // Goes roughly backwards through open. The kit is detached first, since its wake callback
    // holds a pointer to this window; GL objects and backends go while the context exists, then
    // the context, then the window.
    ~Impl() {
        if (kit != nullptr) {
            kit->set_wake({});
            install_window_hooks(*kit, nullptr);
        }
        // The ImGui backends keep their state in the current ImGui context, so the shutdowns below
        // must find the kit's one set.
        ImGui::SetCurrentContext(kit != nullptr ? kit->imgui() : nullptr);
        if (gl != nullptr) target.release();
        if (gl_backend) {
            ImGui_ImplOpenGL3_Shutdown();
        }
        if (sdl_backend) {
            ImGui_ImplSDL2_Shutdown();
        }
        for (SDL_Cursor* cursor : cursors) {
            if (cursor != nullptr) {
                SDL_FreeCursor(cursor);
            }
        }
        if (gl != nullptr) {
            SDL_GL_DeleteContext(gl);
        }
        if (window != nullptr) {
            SDL_DestroyWindow(window);
        }
        // Shuts down all of SDL for the process, including subsystems started elsewhere.
        SDL_Quit();
    }
};

KitWindow::KitWindow(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here, where Impl is a complete type, because unique_ptr needs that to delete it.
KitWindow::~KitWindow() = default;

namespace {

// An icon that cannot be decoded is not an error: the window just keeps the icon it has.
void set_window_icon(SDL_Window* window, std::span<const std::uint8_t> png) {
    auto image = detail::decode_png_rgba(png);
    if (!image) {
        return;
    }
    // The surface borrows the decoded pixels, so `image` must outlive it. SDL_SetWindowIcon takes
    // its own copy, and both can go afterwards.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(image->pixels.data(), image->width, image->height, 32,
                                                              image->width * 4, SDL_PIXELFORMAT_RGBA32);
    if (surface != nullptr) {
        SDL_SetWindowIcon(window, surface);
        SDL_FreeSurface(surface);
    }
}

}  // namespace

// Each early return destroys `impl`, which undoes the steps so far. The text of SDL_GetError is
// stored in the result before that destructor reaches SDL_Quit.
std::expected<std::unique_ptr<KitWindow>, WindowError> KitWindow::open(const WindowOptions& options, KitContext& kit) {
    // SDL reads the X11 class when it makes the window.
    if (!options.app_id.empty()) {
        // The last argument, 1, replaces a value already set in the environment.
        SDL_setenv("SDL_VIDEO_X11_WMCLASS", options.app_id.c_str(), 1);
        SDL_setenv("SDL_VIDEO_WAYLAND_WMCLASS", options.app_id.c_str(), 1);
    }
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        return std::unexpected(WindowError{WindowError::Kind::VideoUnavailable, SDL_GetError()});
    }
    auto impl = std::make_unique<Impl>();
    impl->start = SDL_GetPerformanceCounter();
    // SDL reads these attributes when it creates the window and context, so they must be set
    // before both.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    const Uint32 frame = options.borderless ? SDL_WINDOW_BORDERLESS : 0;
    impl->window = SDL_CreateWindow(options.title.c_str(), options.x, options.y, options.width, options.height,
                                    SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | frame);
    if (impl->window == nullptr) {
        return std::unexpected(WindowError{WindowError::Kind::WindowNotCreated, SDL_GetError()});
    }
    if (options.min_width > 0 || options.min_height > 0) {
        // SDL rejects a minimum of zero, so a side left unset becomes 1: 400 and 0 give 400x1.
        SDL_SetWindowMinimumSize(impl->window, std::max(options.min_width, 1), std::max(options.min_height, 1));
    }
    set_window_icon(impl->window, options.icon_png);
    impl->intercept_close = options.intercept_close;
    impl->gl = SDL_GL_CreateContext(impl->window);
    if (impl->gl == nullptr) {
        return std::unexpected(WindowError{WindowError::Kind::GlContextNotCreated, SDL_GetError()});
    }
    SDL_GL_MakeCurrent(impl->window, impl->gl);
    SDL_GL_SetSwapInterval(1);
    GLint major = 0;
    GLint minor = 0;
    // The driver may give a newer context than the one asked for, so the actual version decides
    // whether the font swizzle can be used.
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    impl->one_channel_fonts = major > 3 || (major == 3 && minor >= 3);
    impl->target.load();
    // Built here and not with Impl, so that its constructor runs with the GL context current.
    impl->sub_buffer.emplace();

    impl->kit = &kit;
    ImGui::SetCurrentContext(kit.imgui());
    impl->sdl_backend = ImGui_ImplSDL2_InitForOpenGL(impl->window, impl->gl);
    // The OpenGL backend is tried only once the SDL one has started, and each flag is kept apart
    // so the destructor shuts down just what runs.
    impl->gl_backend = impl->sdl_backend && ImGui_ImplOpenGL3_Init("#version 150");
    if (!impl->gl_backend) {
        return std::unexpected(WindowError{WindowError::Kind::BackendNotStarted, {}});
    }
    // The shell sets the cursor itself, from the kit's role or ImGui's cursor.
    ImGui::GetIO().ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;
    impl->wake_event = SDL_RegisterEvents(1);
    kit.set_system_dark(platform::desktop_prefers_dark());
    kit.set_native_window(detail::native_window_of(impl->window));
    auto window = std::unique_ptr<KitWindow>(new KitWindow(std::move(impl)));
    // The callback holds the window's raw address. Moving the returned unique_ptr does not move
    // the window, and the destructor clears the callback.
    kit.set_wake([w = window.get()] { w->wake(); });
    install_window_hooks(kit, detail::sdl_window_hooks(*window, window->impl_->window, kit));
    // SDL sends typed text as SDL_TEXTINPUT events only while text input is started.
    SDL_StartTextInput();
    return window;
}

// Blocks for at most one event, and only if `wait` is set, then takes all that are queued. Returns
// false once the window is asked to close, unless intercept_close turns that into a request
// recorded in the kit.
bool KitWindow::collect_events(bool wait) {
    Impl& m = *impl_;
    bool open = true;
    const auto record = [&](const SDL_Event& e) {
        if (e.type == SDL_QUIT ||
            (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE)) {
            if (m.intercept_close) {
                record_close_request(*m.kit);
            } else {
                open = false;
            }
        }
        if (e.type == SDL_WINDOWEVENT &&
            (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)) {
            // Makes the next draw_frame present the frame even if the UI is unchanged.
            m.show_whole = true;
        }
        if (e.type == SDL_DROPBEGIN) {
            set_files_hovered(*m.kit, true);
        } else if (e.type == SDL_DROPCOMPLETE) {
            set_files_hovered(*m.kit, false);
        } else if (e.type == SDL_DROPFILE || e.type == SDL_DROPTEXT) {
            DroppedFile file;
            if (e.type == SDL_DROPFILE && e.drop.file != nullptr) {
                file.path = std::filesystem::path(e.drop.file);
            }
            // SDL leaves the dropped string to the receiver; it is freed after the path has copied
            // it.
            SDL_free(e.drop.file);
            record_dropped_file(*m.kit, std::move(file));
        }
        // Runs for events handled above as well, so the kit may also see those as input.
        if (auto event = detail::input_event_of(e)) {
            m.kit->events().push(std::move(*event));
        }
    };
    SDL_Event e;
    if (wait) {
        // Without a deadline the wait lasts until any event comes, which is what wake() ends from
        // outside.
        const auto deadline = m.kit->repaint_deadline();
        bool got = false;
        if (!deadline) {
            got = SDL_WaitEvent(&e) == 1;
        } else {
            const double seconds = *deadline - m.now();
            // Rounded up: 16.2 ms left waits 17, as 16 would wake too early and loop once more for
            // nothing. A deadline already past gives 0 and only polls. The cap of 1e6 ms keeps the
            // cast within int; a longer wait just ends early.
            const int ms = seconds <= 0.0 ? 0 : static_cast<int>(std::min(std::ceil(seconds * 1000.0), 1e6));
            got = ms > 0 ? SDL_WaitEventTimeout(&e, ms) == 1 : SDL_PollEvent(&e) == 1;
        }
        if (got) {
            record(e);
        }
    }
    while (SDL_PollEvent(&e) == 1) {
        record(e);
    }
    return open;
}

void KitWindow::draw_frame(const std::function<void()>& draw, Color clear) {
    Impl& m = *impl_;
    ImGui::SetCurrentContext(m.kit->imgui());
    m.upload_fonts();
    ImGui_ImplSDL2_NewFrame();
    const Uint32 flags = SDL_GetWindowFlags(m.window);
    m.kit->set_window_state({(flags & SDL_WINDOW_MAXIMIZED) != 0, (flags & SDL_WINDOW_FULLSCREEN) != 0});
    m.kit->begin_frame(m.now());
    if (draw) {
        draw();
    }
    m.kit->end_frame();
    // The caller's drawing may have made another ImGui context current, and the cursor and draw
    // data below are read from the current one.
    ImGui::SetCurrentContext(m.kit->imgui());
    m.show_cursor(m.kit->cursor_role(), ImGui::GetMouseCursor());
    const ImGuiIO& io = ImGui::GetIO();
    const int width = static_cast<int>(io.DisplaySize.x * io.DisplayFramebufferScale.x);
    const int height = static_cast<int>(io.DisplaySize.y * io.DisplayFramebufferScale.y);
    ImDrawData& data = *ImGui::GetDrawData();
    bool made = false;
    const bool kept = m.target.ensure(width, height, made);
    std::optional<std::vector<Rect>> damage;
    // Comparing makes sense only if the target still holds the last frame's pixels. A new target
    // does not, and a rebuilt font atlas moves glyphs under unchanged lists. No value in `damage`
    // means draw everything; an empty list means nothing changed.
    if (kept && !made && m.last_frame_kept) damage = detail::frame_damage(m.last_frame, data, m.changed_textures);
    // Cleared even when no comparison was made, since that pass redraws everything and so shows
    // the new textures anyway.
    m.changed_textures.clear();
    if (kept && damage && damage->empty() && !m.show_whole) return;  // nothing to show: nothing presented

    glViewport(0, 0, width, height);
    // The backend draws into whichever framebuffer is bound; without a target that is the window's
    // own.
    if (kept) m.target.bind_framebuffer(GL_FRAMEBUFFER, m.target.framebuffer);
    if (damage) {
        for (const Rect& part : *damage) {
            if (!draw_part(data, on_pixels(part, data), height, clear, m.scratch_lists)) {
                // Parts already drawn are painted over by the full redraw. The empty `damage` also
                // turns off by_parts below, so the whole frame is copied.
                damage.reset();  // drawn whole below
                break;
            }
        }
    }
    if (!damage) {
        const Color c = unmultiplied(clear);
        glClearColor(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_RenderDrawData(&data);
    }
    m.last_frame_kept = kept;
    if (!kept) {
        SDL_GL_SwapWindow(m.window);
    } else {
        // ImGui reuses its draw lists in the next frame, so they are copied while they still
        // describe this one.
        detail::keep_frame(m.last_frame, data);
        // The parts to show, in framebuffer pixels from the lower-left corner.
        struct Part {
            int x, y, width, height;
        };
        std::vector<Part> parts;
        // Copying parts is enough only if the back buffer already holds the last frame and the
        // window has not lost its pixels.
        const bool by_parts = m.sub_buffer->available() && m.back_holds_frame && damage && !m.show_whole;
        if (by_parts) {
            for (const Rect& r : *damage) {
                const Rect p = on_pixels(r, data);
                const ImVec2 s = data.FramebufferScale;
                const int x0 = static_cast<int>(std::lround((p.left - data.DisplayPos.x) * s.x));
                const int x1 = static_cast<int>(std::lround((p.right - data.DisplayPos.x) * s.x));
                const int y0 = static_cast<int>(std::lround((p.top - data.DisplayPos.y) * s.y));
                const int y1 = static_cast<int>(std::lround((p.bottom - data.DisplayPos.y) * s.y));
                parts.push_back({x0, height - y1, x1 - x0, y1 - y0});
            }
        } else {
            // Also the path when the buffers are swapped: a swap leaves the back buffer undefined,
            // so it must be filled completely each time.
            parts.push_back({0, 0, width, height});
        }
        m.target.bind_framebuffer(GL_READ_FRAMEBUFFER, m.target.framebuffer);
        m.target.bind_framebuffer(GL_DRAW_FRAMEBUFFER, 0);
        for (const Part& p : parts) {
            m.target.blit_framebuffer(p.x, p.y, p.x + p.width, p.y + p.height, p.x, p.y, p.x + p.width, p.y + p.height,
                                      GL_COLOR_BUFFER_BIT, GL_NEAREST);
        }
        m.target.bind_framebuffer(GL_FRAMEBUFFER, 0);
        if (m.sub_buffer->available()) {
            for (const Part& p : parts) m.sub_buffer->copy(p.x, p.y, p.width, p.height);
            m.back_holds_frame = true;
        } else {
            SDL_GL_SwapWindow(m.window);
        }
    }
    // The early return above requires show_whole to be false, so a pending request is not lost
    // before a pass has presented.
    m.show_whole = false;
    ++m.presented;
}

// Passes that found nothing to show are not counted.
std::uint64_t KitWindow::frames_presented() const { return impl_->presented; }

// False whenever intercept_close is off; the result of collect_events then reports the closing.
bool KitWindow::close_requested() const { return impl_->intercept_close && is_close_requested(*impl_->kit); }

// Queues an event with no content, just to end a blocked wait in collect_events. SDL allows
// pushing events from other threads.
void KitWindow::wake() {
    SDL_Event e{};
    e.type = impl_->wake_event;
    SDL_PushEvent(&e);
}

namespace {

bool sizes_match(std::span<const std::uint8_t> rgba, int width, int height) {
    // Widened before multiplying: 40000 x 40000 x 4 is 6.4 billion, which would overflow an int.
    return width > 0 && height > 0 && rgba.size() == static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
}

// A handle is the GL texture name stored as a pointer value, not an address to read. GL never
// gives out name 0, so nullptr can mean no texture.
GLuint texture_name(TextureHandle texture) { return static_cast<GLuint>(reinterpret_cast<std::uintptr_t>(texture)); }

}  // namespace

// Returns nullptr if the byte count does not fit the size or GL gives no name. The caller owns the
// texture and ends it with release_texture.
TextureHandle KitWindow::upload_texture(std::span<const std::uint8_t> rgba, int width, int height) {
    if (!sizes_match(rgba, width, height)) {
        return nullptr;
    }
    GLuint name = 0;
    glGenTextures(1, &name);
    if (name == 0) {
        return nullptr;
    }
    glBindTexture(GL_TEXTURE_2D, name);
    // Linear filtering without mipmaps, as only level 0 is uploaded. Clamping keeps it from
    // blending in pixels of the opposite edge at the borders.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    return reinterpret_cast<TextureHandle>(static_cast<std::uintptr_t>(name));
}

bool KitWindow::replace_texture(TextureHandle texture, std::span<const std::uint8_t> rgba, int width, int height) {
    if (texture == nullptr || !sizes_match(rgba, width, height)) {
        return false;
    }
    glBindTexture(GL_TEXTURE_2D, texture_name(texture));
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // The image is replaced under the same name, so handles held by the caller stay valid, even if
    // the size differs.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    // The draw lists look the same with the new pixels, so without this entry frame_damage would
    // leave the old image on screen.
    impl_->changed_textures.push_back(texture);
    return glGetError() == GL_NO_ERROR;
}

void KitWindow::release_texture(TextureHandle texture) {
    if (texture != nullptr) {
        const GLuint name = texture_name(texture);
        glDeleteTextures(1, &name);
        // GL may give the freed name to the next upload. A command with the same handle would then
        // compare as unchanged, so the handle is noted as changed.
        impl_->changed_textures.push_back(texture);
    }
}

}  // namespace kavri
