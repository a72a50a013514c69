// frame-surface-viewer: shows a plug-in's embedded editor without the
// application's window. It hosts the first audio class of a bundle, attaches
// its editor to the frame surface, shows every frame taken with
// take_embedded_frame in a plain X11 window and forwards the window's pointer
// and key events as FrameSurfaceInputEvents.
// usage: frame-surface-viewer BUNDLE [SECONDS]   (until the window closes without SECONDS)

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "vst3host/bundle/module_file.hpp"
#include "vst3host/bundle/shared_module.hpp"
#include "vst3host/editor/embedded_editor.hpp"
#include "vst3host/model/factory_classes.hpp"

// Last: Xlib's macros (True, None, Bool) would clash with the declarations above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using namespace vst3host;

// Mod1 is usually Alt and Mod4 the Super key, which takes the command bit here. Lock keys and held
// pointer buttons are also part of the X state and are dropped.
std::uint32_t modifiers_of(unsigned int state) {
    std::uint32_t bits = 0;
    if (state & ShiftMask) bits |= VST3_SURFACE_SHIFT;
    if (state & ControlMask) bits |= VST3_SURFACE_CONTROL;
    if (state & Mod1Mask) bits |= VST3_SURFACE_ALT;
    if (state & Mod4Mask) bits |= VST3_SURFACE_COMMAND;
    return bits;
}

// The surface events of one X event (none for the others).
std::vector<FrameSurfaceInputEvent> surface_events(XEvent& event) {
    const auto at = [](std::uint32_t kind, std::uint32_t detail, unsigned int state, int x, int y) {
        return FrameSurfaceInputEvent{kind, detail, modifiers_of(state), 0, static_cast<float>(x),
                                      static_cast<float>(y)};
    };
    switch (event.type) {
        case MotionNotify:
            return {at(VST3_SURFACE_POINTER_MOVED, 0, event.xmotion.state, event.xmotion.x, event.xmotion.y)};
        case ButtonPress:
        case ButtonRelease: {
            const XButtonEvent& b = event.xbutton;
            // X reports the wheel as presses and releases of buttons 4 and 5. Ignoring the release
            // makes one notch one event, +1 for up and -1 for down.
            if (b.button == Button4 || b.button == Button5) {
                if (event.type == ButtonRelease) return {};
                return {FrameSurfaceInputEvent{VST3_SURFACE_WHEEL, 0, modifiers_of(b.state), 0, 0.0f,
                                               b.button == Button4 ? 1.0f : -1.0f}};
            }
            // Higher buttons, such as those of horizontal scrolling, have no surface event here.
            if (b.button > Button3) return {};
            const std::uint32_t kind =
                event.type == ButtonPress ? VST3_SURFACE_BUTTON_PRESSED : VST3_SURFACE_BUTTON_RELEASED;
            // X numbers the buttons from 1, the surface from 0: left, middle and right become 0, 1
            // and 2.
            return {at(kind, b.button - Button1, b.state, b.x, b.y)};
        }
        case LeaveNotify: return {FrameSurfaceInputEvent{VST3_SURFACE_POINTER_LEFT, 0, 0, 0, 0.0f, 0.0f}};
        case KeyPress:
        case KeyRelease: {
            // The hosted window maps its kit's keys; here every key code folds onto 1..35.
            const std::uint32_t code = event.xkey.keycode % 35 + 1;
            const std::uint32_t kind = event.type == KeyPress ? VST3_SURFACE_KEY_PRESSED : VST3_SURFACE_KEY_RELEASED;
            // Key codes 38 and 73 both fold to 4, so the code does not identify a key by itself.
            // The key event always comes first and the typed character, if there is one, follows
            // as a separate text event.
            std::vector<FrameSurfaceInputEvent> out{
                FrameSurfaceInputEvent{kind, 0, modifiers_of(event.xkey.state), code, 0.0f, 0.0f}};
            char text[8];
            KeySym sym = 0;
            // Text is sent on press only, and only for a single printable ASCII character. Return,
            // Backspace and other control characters stay plain key events.
            if (event.type == KeyPress && XLookupString(&event.xkey, text, sizeof text, &sym, nullptr) == 1 &&
                static_cast<unsigned char>(text[0]) >= 0x20 && static_cast<unsigned char>(text[0]) < 0x7F) {
                out.push_back(FrameSurfaceInputEvent{VST3_SURFACE_TEXT, 0, 0, static_cast<std::uint32_t>(text[0]),
                                                     0.0f, 0.0f});
            }
            return out;
        }
        default: return {};
    }
}

// RGBA with straight alpha over black, as the server's 32-bit BGRX pixels.
void show_frame(Display* display, Window window, GC gc, const SurfaceFrame& frame) {
    // The frame is const and in another byte order, so the conversion needs its own buffer of the
    // same size.
    std::vector<char> pixels(frame.pixels.size());
    for (std::size_t i = 0; i < frame.pixels.size(); i += 4) {
        const unsigned alpha = frame.pixels[i + 3];
        // The index 2 - c swaps red and blue: red goes to byte 2, green stays at 1, blue goes to
        // 0. Blending over black is just a scale by alpha, so a value of 200 at alpha 128 becomes
        // 200 * 128 / 255 = 100.
        for (int c = 0; c < 3; ++c) pixels[i + 2 - c] = static_cast<char>(frame.pixels[i + c] * alpha / 255);
        pixels[i + 3] = 0;
    }
    // XCreateImage keeps the pointer without copying, so the buffer must live until XPutImage has
    // run. XDestroyImage would free that memory as well, although it belongs to the vector, hence
    // the pointer is cleared first. Rows are width * 4 bytes, without padding.
    XImage* image = XCreateImage(display, DefaultVisual(display, DefaultScreen(display)), 24, ZPixmap, 0,
                                 pixels.data(), frame.width, frame.height, 32, static_cast<int>(frame.width * 4));
    if (image == nullptr) return;
    XPutImage(display, window, gc, image, 0, 0, 0, 0, frame.width, frame.height);
    image->data = nullptr;  // the pixels stay ours
    XDestroyImage(image);
    // Sends the request now instead of leaving it in Xlib's buffer while the caller sleeps.
    XFlush(display);
}

// Resolves the bundle to its module file, loads it, lists its audio classes and hosts the first.
// Each step needs the one before, and the first error is returned unchanged; a module without
// audio classes becomes a class-not-found error.
std::expected<SharedHostedProcessor, Vst3HostError> host_first_class(const std::filesystem::path& bundle) {
    auto module_file = resolve_module_file(bundle);
    if (!module_file) return std::unexpected(module_file.error());
    auto module = load_shared_module(*module_file);
    if (!module) return std::unexpected(module.error());
    auto classes = list_audio_classes((*module)->factory(), bundle, *module_file, std::nullopt);
    if (!classes) return std::unexpected(classes.error());
    if (classes->empty()) return std::unexpected(Vst3HostError::class_not_found("(first audio class)"));
    auto processor = create_hosted_processor(*module, classes->front(), "Melvane", 48000.0, 4096);
    if (!processor) return std::unexpected(processor.error());
    // attach_embedded_editor takes the processor in this shared, locked form.
    return std::make_shared<PoisonableMutex<HostedProcessor>>(std::move(*processor));
}

}  // namespace

// Hosts the plug-in and attaches its editor before opening a window, so a bundle that cannot be
// shown fails without one. The exit status is 2 for missing arguments and 1 when hosting,
// attaching or opening the display fails.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: frame-surface-viewer BUNDLE [SECONDS]\n");
        return 2;
    }
    const auto limit = argc > 2 ? std::chrono::seconds(std::atoi(argv[2])) : std::chrono::seconds::max();
    auto processor = host_first_class(argv[1]);
    if (!processor) {
        std::fprintf(stderr, "frame-surface-viewer: %s\n", processor.error().message().c_str());
        return 1;
    }
    auto editor = attach_embedded_editor(*processor, 1.0f, nullptr);
    if (!editor) {
        std::fprintf(stderr, "frame-surface-viewer: %s\n", editor.error().message().c_str());
        return 1;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "frame-surface-viewer: could not open the X display\n");
        return 1;
    }
    const LogicalSize size = preferred_editor_size(**editor);
    // A dark grey background shows the window's bounds around smaller frames.
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, size.width, size.height, 0,
                                              0, 0x303030);
    XStoreName(display, window, "frame-surface-viewer");
    XSelectInput(display, window,
                 PointerMotionMask | ButtonPressMask | ButtonReleaseMask | LeaveWindowMask | KeyPressMask |
                     KeyReleaseMask | ExposureMask);
    // Registering this protocol makes the close button arrive as a ClientMessage. Otherwise the
    // window manager would usually cut the connection, and the editor would not be closed in
    // order.
    Atom delete_window = XInternAtom(display, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(display, window, &delete_window, 1);
    XMapWindow(display, window);
    GC gc = XCreateGC(display, window, 0, nullptr);
    std::printf("frame-surface-viewer: showing the editor of %s\n", argv[1]);
    // Stdout is fully buffered when piped, so without the flush a waiting script would see this
    // line only at exit.
    std::fflush(stdout);

    const auto end = std::chrono::steady_clock::now() + std::min<std::chrono::steady_clock::duration>(
                                                            limit, std::chrono::hours(24 * 365));
    std::uint64_t serial = 0;
    // The last frame is kept because the X server need not preserve a covered window's content;
    // Expose repaints from this copy. Until a first frame arrives there is nothing to repaint and
    // the background shows.
    std::optional<SurfaceFrame> shown;
    for (bool open = true; open && std::chrono::steady_clock::now() < end;) {
        // XNextEvent blocks on an empty queue, so it is called only while events are pending;
        // otherwise frames would stop whenever the user is idle.
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            // Closing takes effect at the loop's next test, so the remaining events are still
            // handled and one more frame may be shown.
            if (event.type == ClientMessage && static_cast<Atom>(event.xclient.data.l[0]) == delete_window) open = false;
            if (event.type == Expose && shown) show_frame(display, window, gc, *shown);
            for (const auto& input : surface_events(event)) send_embedded_input(**editor, input);
        }
        if (auto frame = take_embedded_frame(**editor, serial)) {
            shown = std::move(frame);
            show_frame(display, window, gc, *shown);
        }
        // About 60 rounds a second at most; input waits no longer than one pause plus the work of
        // a round.
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
    // The editor goes first, while the window and display still exist. The graphics context and
    // window are released before the display connection they depend on.
    close_embedded_editor(**editor);
    XFreeGC(display, gc);
    XDestroyWindow(display, window);
    XCloseDisplay(display);
    return 0;
}
