// Sections: checked requests (the scoped X error handler); pixel formats and
// frame upload (MIT-SHM or XPutImage); the ancestors' structure events
// (viewability); opening and closing; events; close requests.

#include "platform/x11_child_window.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

namespace platform::x11 {

// BadWindow is 3, so a plain put after the window's destruction reads "XPutImage: 3". A code of 0
// stands for a call that failed without an X error.
std::string ChildWindowFailure::message() const { return call + ": " + std::to_string(code); }

namespace {

// ---- checked requests ----
// Xlib's error handler is one per process and shared with the host, so it is
// installed only around a window's own requests: errors of that connection
// are recorded, any other connection's go to the handler found installed.
std::mutex g_checked_lock;
// The connection whose errors are being recorded, null outside `checked`. Atomic, as the handler
// may run on another thread that is using another connection.
std::atomic<Display*> g_checked_display{nullptr};
std::atomic<int> g_recorded_code{0};
std::atomic<XErrorHandler> g_previous_handler{nullptr};

int record_error(Display* display, XErrorEvent* error) {
    if (display == g_checked_display.load()) {
        int none = 0;
        // The exchange succeeds only while the code is still 0, so later errors do not replace the
        // first.
        g_recorded_code.compare_exchange_strong(none, error->error_code);
        return 0;
    }
    const XErrorHandler previous = g_previous_handler.load();
    return previous != nullptr ? previous(display, error) : 0;
}

// Runs `requests` and waits for the server's answer to them; the first X
// error code they caused, 0 when none.
template <class Requests>
int checked(Display* display, Requests&& requests) {
    // Held until the result has been read, since the globals serve one caller at a time. The mutex
    // is not recursive: `requests` must not call `checked` itself.
    const std::lock_guard lock(g_checked_lock);
    g_recorded_code.store(0);
    g_checked_display.store(display);
    g_previous_handler.store(XSetErrorHandler(&record_error));
    requests();
    // Xlib buffers requests and their errors come back later. This round trip brings them in while
    // the handler is still installed; False keeps the queued events for next_event.
    XSync(display, False);
    XSetErrorHandler(g_previous_handler.load());
    g_checked_display.store(nullptr);
    return g_recorded_code.load();
}

std::unexpected<ChildWindowFailure> failure(const char* call, int code) {
    return std::unexpected(ChildWindowFailure{ChildWindowFailure::Kind::CallFailed, call, code});
}

std::expected<void, ChildWindowFailure> outcome(const char* call, int code) {
    if (code != 0) return failure(call, code);
    return {};
}

}  // namespace

// ---- pixel formats ----
// Outside the anonymous namespace: ChildWindow::State holds three.
struct ChannelMask {
    std::uint32_t mask = 0;
    int shift = 0;  // of the mask's lowest bit
    int bits = 0;
};

namespace {

// 0xF800, for example, gives shift 11 and 5 bits. Counting the set bits gives the width because a
// channel's bits are adjacent.
ChannelMask channel(unsigned long mask) {
    const auto m = static_cast<std::uint32_t>(mask);
    // countr_zero(0) is 32, too far to shift a 32-bit value, so an empty mask gets shift 0.
    return {m, m == 0 ? 0 : std::countr_zero(m), std::popcount(m)};
}

// An 8-bit channel value placed into `c`.
std::uint32_t place(std::uint32_t value, const ChannelMask& c) {
    if (c.bits == 0) return 0;
    // A narrow channel keeps the top bits, a wide one is padded with zeros below: 0xFF becomes
    // 0x1F in 5 bits and 0x3FC in 10.
    const std::uint32_t scaled = c.bits >= 8 ? value << (c.bits - 8) : value >> (8 - c.bits);
    return (scaled << c.shift) & c.mask;
}

// Opaque alpha for windows of depth 32, used for black and for converted frames.
constexpr std::uint32_t kFrameAlphaFill = 0xFF000000u;

}  // namespace

// Everything behind one ChildWindow, with an X connection of its own. It lives on the heap and
// stays put when the ChildWindow moves, which matters because the shared image keeps the address
// of `shm`.
struct ChildWindow::State {
    Display* display = nullptr;
    Window window = 0;
    Visual* visual = nullptr;
    int depth = 24;
    GC gc = nullptr;
    XIM im = nullptr;
    XIC ic = nullptr;
    Atom close_atom = 0;
    // Set by our own destroy_window or by a DestroyNotify. Drawing, focus and resize then fail
    // with BadWindow without asking the server.
    bool destroyed = false;
    // The last answer given out, against which viewability_change compares the server's present
    // one.
    bool viewable = false;
    std::vector<Window> ancestors;  // parent first, up to the root's child
    // The window's size, at least 1 x 1, kept current by resize and ConfigureNotify. It may differ
    // from the size of the frames.
    std::uint32_t width = 1;
    std::uint32_t height = 1;
    // The size of the frame the window shows, all of it put; 0 x 0 when none.
    std::uint32_t shown_width = 0;
    std::uint32_t shown_height = 0;
    // Text of the last key press. One press can yield two events, and next_event returns one per
    // call, so the text waits here for the next call.
    std::optional<ChildText> pending_text;

    ChannelMask red, green, blue;
    bool direct = false;        // frames go to the server as they are
    unsigned long black = 0;    // the pixel value of black
    // Buffer reused by in_window_format: each conversion overwrites what the previous one
    // returned.
    std::vector<std::uint32_t> converted;

    bool shm_usable = false;
    XShmSegmentInfo shm{};
    XImage* shm_image = nullptr;

    ~State() {
        // open may give up at any step, so each resource is tested on its own. The connection is
        // closed last because releasing the others needs it.
        if (display == nullptr) return;
        free_shared_image();
        // The context goes before the input method it was made from and before the window it
        // names.
        if (ic != nullptr) XDestroyIC(ic);
        if (im != nullptr) XCloseIM(im);
        destroy_window();
        if (gc != nullptr) XFreeGC(display, gc);
        XCloseDisplay(display);
    }

    void destroy_window() {
        if (window == 0 || destroyed) return;
        // Set before the request, so a later call or the destructor does not send it again.
        destroyed = true;
        // The window may have gone with its parent already; that error is caught here and dropped.
        checked(display, [&] { XDestroyWindow(display, window); });
    }

    void free_shared_image() {
        if (shm_image == nullptr) return;
        // By the time `checked` returns, the server has handled the detach and the memory can be
        // unmapped.
        checked(display, [&] { XShmDetach(display, &shm); });
        // XDestroyImage frees the data pointer as heap memory, which a shared segment is not.
        shm_image->data = nullptr;  // the segment's, detached below
        XDestroyImage(shm_image);
        shmdt(shm.shmaddr);
        shm_image = nullptr;
        shm = {};
    }

    // A shared image of width x height, or null when MIT-SHM cannot serve
    // (it is then off for good).
    XImage* shared_image(std::uint32_t w, std::uint32_t h) {
        // Kept as long as the frame size stays the same. A new segment lacks the previous frame's
        // pixels, and put_image fills it completely because a frame of another size goes whole.
        if (shm_image != nullptr && static_cast<std::uint32_t>(shm_image->width) == w &&
            static_cast<std::uint32_t>(shm_image->height) == h) {
            return shm_image;
        }
        free_shared_image();
        XImage* image = XShmCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, nullptr, &shm, w, h);
        // put_image copies pixels in as little-endian 32-bit words, so an image laid out otherwise
        // cannot be filled that way.
        if (image == nullptr || image->bits_per_pixel != 32 || image->byte_order != LSBFirst) {
            if (image != nullptr) XDestroyImage(image);
            shm_usable = false;
            return nullptr;
        }
        // Sized by the image's own stride, which put_image also uses to find each row.
        shm.shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(image->bytes_per_line) * h, IPC_CREAT | 0600);
        if (shm.shmid < 0) {
            XDestroyImage(image);
            shm_usable = false;
            return nullptr;
        }
        shm.shmaddr = image->data = static_cast<char*>(shmat(shm.shmid, nullptr, 0));
        shm.readOnly = False;
        Bool attached = False;
        // shmat reports failure as address -1, not null. The code -1 is no X error; it just leads
        // to the clean-up below.
        const int code = shm.shmaddr == reinterpret_cast<char*>(-1)
                             ? -1
                             : checked(display, [&] { attached = XShmAttach(display, &shm); });
        // The segment goes away once both sides let go of it.
        shmctl(shm.shmid, IPC_RMID, nullptr);
        // A server on another machine cannot reach the segment and answers the attach with an X
        // error, so this is where such a connection falls back to XPutImage.
        if (code != 0 || !attached) {
            if (shm.shmaddr != reinterpret_cast<char*>(-1)) shmdt(shm.shmaddr);
            image->data = nullptr;
            XDestroyImage(image);
            shm = {};
            shm_usable = false;
            return nullptr;
        }
        // Stored only once attached, so free_shared_image does not meet a half-made image.
        shm_image = image;
        return image;
    }

    // The frame in the window's pixel format.
    std::span<const std::uint32_t> in_window_format(std::span<const std::uint32_t> pixels) {
        // No copy is made: the result is the caller's own memory.
        if (direct) return pixels;
        converted.resize(pixels.size());
        // The frame's top byte is ignored; a window of depth 32 gets opaque pixels instead.
        const std::uint32_t alpha = depth == 32 ? kFrameAlphaFill : 0;
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            const std::uint32_t p = pixels[i];
            // With 10-bit channels at shifts 20, 10 and 0, 0xFF8000 becomes 0x3FC00000 for red
            // plus 0x80000 for green: 0x3FC80000.
            converted[i] = place((p >> 16) & 0xFF, red) | place((p >> 8) & 0xFF, green) | place(p & 0xFF, blue) |
                           alpha;
        }
        return converted;
    }

    // ---- the ancestors' structure events ----
    // Selects the structure events of every ancestor below the root, so that
    // one's map, unmap or reparenting reaches this connection. Called again
    // after a reparenting; a window gone meanwhile is skipped.
    void watch_ancestors() {
        // Built apart from `ancestors`, so that the old list can still tell which windows are
        // selected already.
        std::vector<Window> chain;
        Window current = window;
        for (;;) {
            Window root = 0;
            Window parent = 0;
            Window* children = nullptr;
            unsigned int count = 0;
            Status known = 0;
            // `known` stays 0 when the window has vanished; the walk then ends with the ancestors
            // found so far.
            checked(display, [&] { known = XQueryTree(display, current, &root, &parent, &children, &count); });
            // Xlib allocates the child list even though only the parent is wanted here.
            if (children != nullptr) XFree(children);
            if (known == 0 || parent == 0 || parent == root) break;
            chain.push_back(parent);
            current = parent;
        }
        checked(display, [&] {
            for (const Window w : chain) {
                if (std::find(ancestors.begin(), ancestors.end(), w) == ancestors.end()) {
                    // Event selections are kept per client, so this leaves the masks chosen by the
                    // windows' owners alone.
                    XSelectInput(display, w, StructureNotifyMask);
                }
            }
        });
        // A window that is no longer an ancestor stays selected; its map and unmap events merely
        // cause one more viewability query.
        ancestors = std::move(chain);
    }

    // Whether the server says the window is viewable now.
    bool server_viewable() {
        XWindowAttributes attributes{};
        Status known = 0;
        checked(display, [&] { known = XGetWindowAttributes(display, window, &attributes); });
        // IsViewable requires the window and all its ancestors to be mapped. A mapped window below
        // an unmapped one counts as not viewable.
        return known != 0 && attributes.map_state == IsViewable;
    }

    // A ChildViewable when viewability changed since the last one.
    std::optional<ChildViewable> viewability_change() {
        const bool now = server_viewable();
        // Several events can end in the same state, such as the unmapping of a parent and then of
        // a grandparent; only the first of them is reported.
        if (now == viewable) return std::nullopt;
        viewable = now;
        return ChildViewable{now};
    }

    // Blackens what a w x h frame at the top left leaves open. The right strip has the full height
    // and the lower one stops at the frame's width, so they do not overlap: in a 100 x 80 window,
    // a 60 x 50 frame leaves 40 x 80 at x = 60 and 60 x 30 at y = 50. It sends bare requests, so
    // callers run it inside `checked`.
    void fill_uncovered(std::uint32_t w, std::uint32_t h) {
        XSetForeground(display, gc, black);
        if (width > w) XFillRectangle(display, window, gc, static_cast<int>(w), 0, width - w, height);
        if (height > h) XFillRectangle(display, window, gc, 0, static_cast<int>(h), std::min(w, width), height - h);
    }
};

ChildWindow::ChildWindow(std::unique_ptr<State> state) : state_(std::move(state)) {}
ChildWindow::ChildWindow(ChildWindow&&) noexcept = default;
ChildWindow& ChildWindow::operator=(ChildWindow&&) noexcept = default;
// Defaulted here, where State is complete, since unique_ptr must be able to delete it.
ChildWindow::~ChildWindow() = default;

// ---- opening and closing ----
std::expected<ChildWindow, ChildWindowFailure> ChildWindow::open(const ChildOpenOptions& options) {
    // Every early return below destroys this state, which releases whatever had been made by then.
    auto state = std::make_unique<State>();
    state->display = XOpenDisplay(nullptr);
    if (state->display == nullptr) return failure("XOpenDisplay", 0);
    Display* display = state->display;
    const auto unknown_parent = std::unexpected(ChildWindowFailure{ChildWindowFailure::Kind::UnknownParent,
                                                                   "XGetWindowAttributes", 0});
    if (options.parent == 0) return unknown_parent;
    XWindowAttributes parent{};
    Status known = 0;
    // Asked before anything is created, so that a bad parent id is reported as UnknownParent and
    // not as a failed XCreateWindow.
    const int parent_code =
        checked(display, [&] { known = XGetWindowAttributes(display, static_cast<Window>(options.parent), &parent); });
    if (parent_code != 0 || known == 0) {
        ChildWindowFailure unknown = unknown_parent.error();
        unknown.code = parent_code;
        return std::unexpected(unknown);
    }
    // The window is created with CopyFromParent, so the parent's visual and depth describe its
    // pixels too.
    state->visual = parent.visual;
    state->depth = parent.depth;
    // X refuses windows with a zero side.
    state->width = std::max<std::uint32_t>(options.width, 1);
    state->height = std::max<std::uint32_t>(options.height, 1);
    state->red = channel(parent.visual->red_mask);
    state->green = channel(parent.visual->green_mask);
    state->blue = channel(parent.visual->blue_mask);
    // These masks match the layout of the frames, 0xRRGGBB, so no pixel needs converting.
    state->direct = parent.depth == 24 && state->red.mask == 0xFF0000u && state->green.mask == 0xFF00u &&
                    state->blue.mask == 0xFFu;
    // Zero alpha would make black transparent under a compositor.
    state->black = parent.depth == 32 ? kFrameAlphaFill : BlackPixel(display, DefaultScreen(display));

    XSetWindowAttributes attributes{};
    // Without a background the server does not paint exposed areas itself, which would flicker
    // before the next frame.
    attributes.background_pixmap = None;
    attributes.border_pixel = 0;
    // Keeps the present contents at the top left when the size changes; by default the server may
    // discard them.
    attributes.bit_gravity = NorthWestGravity;
    const int create_code = checked(display, [&] {
        state->window = XCreateWindow(display, static_cast<Window>(options.parent), 0, 0, state->width,
                                      state->height, 0, CopyFromParent, InputOutput, CopyFromParent,
                                      CWBackPixmap | CWBorderPixel | CWBitGravity, &attributes);
    });
    if (create_code != 0 || state->window == 0) {
        // XCreateWindow hands out an id before the server has answered. After an error it names no
        // window, so the destructor must not try to destroy it.
        state->window = 0;
        return failure("XCreateWindow", create_code);
    }
    Window window = state->window;

    // Both the input method and the context may be missing; next_event then reads text with
    // XLookupString.
    state->im = XOpenIM(display, nullptr, nullptr, nullptr);
    if (state->im != nullptr) {
        state->ic = XCreateIC(state->im, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow, window,
                              XNFocusWindow, window, nullptr);
    }
    long im_events = 0;
    // The input method tells which events it needs to see in XFilterEvent; they are added to the
    // window's selection below.
    if (state->ic != nullptr) XGetICValues(state->ic, XNFilterEvents, &im_events, nullptr);

    std::string instance = options.instance_name;
    std::string class_name = "QuelorChild";
    state->watch_ancestors();
    const int setup_code = checked(display, [&] {
        XSelectInput(display, window,
                     KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                         EnterWindowMask | LeaveWindowMask | FocusChangeMask | StructureNotifyMask | ExposureMask |
                         im_events);
        XClassHint hint{instance.data(), class_name.data()};
        XSetClassHint(display, window, &hint);
        XGCValues values{};
        values.graphics_exposures = False;
        state->gc = XCreateGC(display, window, GCGraphicsExposures, &values);
        XMapWindow(display, window);
    });
    // The name stands for the whole group: the code may come from any of the requests above.
    if (setup_code != 0) return failure("XMapWindow", setup_code);
    state->close_atom = XInternAtom(display, "QUELOR_CHILD_CLOSE", False);
    // Read after the window and its ancestors were selected, so a later change leaves an event
    // that makes next_event ask again.
    state->viewable = state->server_viewable();

    int major = 0, minor = 0;
    Bool pixmaps = False;
    // This shows only that the extension is there. Whether the server can attach a segment turns
    // out at the first frame, and shared_image clears the flag if it cannot.
    state->shm_usable = options.shared_memory && XShmQueryExtension(display) &&
                        XShmQueryVersion(display, &major, &minor, &pixmaps);
    return ChildWindow(std::move(state));
}

std::uint64_t ChildWindow::id() const { return state_->window; }
void* ChildWindow::display() const { return state_->display; }
// An XSync in `checked` may already have moved events from the socket into Xlib's queue, so drain
// next_event before waiting on this descriptor.
int ChildWindow::connection_descriptor() const { return ConnectionNumber(state_->display); }
bool ChildWindow::uses_shared_memory() const { return state_->shm_usable; }
bool ChildWindow::viewable() const { return state_->viewable; }

void ChildWindow::destroy() { state_->destroy_window(); }

// ---- frames ----
std::expected<void, ChildWindowFailure> ChildWindow::put_image(std::span<const std::uint32_t> pixels,
                                                               std::uint32_t width, std::uint32_t height,
                                                               std::optional<std::span<const PixelRect>> changed) {
    State& s = *state_;
    const char* call = s.shm_usable ? "XShmPutImage" : "XPutImage";
    if (s.destroyed) return failure(call, BadWindow);
    const std::size_t count = static_cast<std::size_t>(width) * height;
    // A span shorter than width x height would be read past its end, so it gets black, as an empty
    // frame does.
    if (count == 0 || pixels.size() < count) return fill_black();
    // Only the changed parts go while the window shows the last frame of this size.
    std::vector<PixelRect> parts;
    if (changed && s.shown_width == width && s.shown_height == height) {
        for (PixelRect r : *changed) {
            // The position is clamped first so that the subtractions cannot wrap: in a frame 80
            // wide, x = 90 with width 20 becomes x = 80 with width 0 and is dropped.
            r.x = std::min(r.x, width);
            r.y = std::min(r.y, height);
            r.width = std::min(r.width, width - r.x);
            r.height = std::min(r.height, height - r.y);
            if (r.width > 0 && r.height > 0) parts.push_back(r);
        }
        if (parts.empty()) return {};
    } else {
        parts.push_back({0, 0, width, height});
    }
    // Cleared until the server has accepted the put. After an error the window's contents are
    // uncertain, and the next frame goes whole.
    s.shown_width = 0;
    s.shown_height = 0;
    const auto shown = [&](int code) {
        if (code == 0) {
            s.shown_width = width;
            s.shown_height = height;
        }
        return code;
    };
    const std::span<const std::uint32_t> frame = pixels.first(count);
    if (s.shm_usable) {
        if (XImage* image = s.shared_image(width, height)) {
            for (const PixelRect& r : parts) {
                for (std::uint32_t row = r.y; row < r.y + r.height; ++row) {
                    // Row 2 and x = 5 in a frame 100 wide is pixel 205.
                    const std::size_t at = std::size_t{row} * width + r.x;
                    // One row at a time, as the rows of a part are not adjacent in the frame and
                    // the image has a stride of its own.
                    const std::span<const std::uint32_t> source = s.in_window_format(frame.subspan(at, r.width));
                    std::memcpy(image->data + std::size_t{row} * image->bytes_per_line + std::size_t{r.x} * 4,
                                source.data(), std::size_t{r.width} * 4);
                }
            }
            // The server reads the segment while it carries out the put. `checked` waits for that,
            // so the next frame may overwrite the memory and no completion event is asked for.
            return outcome("XShmPutImage", shown(checked(s.display, [&] {
                               for (const PixelRect& r : parts) {
                                   const int x = static_cast<int>(r.x);
                                   const int y = static_cast<int>(r.y);
                                   XShmPutImage(s.display, s.window, s.gc, image, x, y, x, y, r.width, r.height,
                                                False);
                               }
                               s.fill_uncovered(width, height);
                           })));
        }
    }
    // Also reached when shared_image has just failed, so that frame is still shown.
    const std::span<const std::uint32_t> source = s.in_window_format(frame);
    // Lives on the stack and borrows the pixels, so it is not passed to XDestroyImage.
    XImage image{};
    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    image.format = ZPixmap;
    image.data = const_cast<char*>(reinterpret_cast<const char*>(source.data()));
    // Describes the memory here, not the server's order; Xlib converts when the two differ.
    image.byte_order = LSBFirst;
    image.bitmap_unit = 32;
    image.bitmap_bit_order = LSBFirst;
    image.bitmap_pad = 32;
    image.depth = s.depth;
    image.bytes_per_line = static_cast<int>(width * 4);
    image.bits_per_pixel = 32;
    image.red_mask = s.red.mask;
    image.green_mask = s.green.mask;
    image.blue_mask = s.blue.mask;
    if (XInitImage(&image) == 0) return failure("XInitImage", 0);
    return outcome("XPutImage", shown(checked(s.display, [&] {
                       for (const PixelRect& r : parts) {
                           const int x = static_cast<int>(r.x);
                           const int y = static_cast<int>(r.y);
                           XPutImage(s.display, s.window, s.gc, &image, x, y, x, y, r.width, r.height);
                       }
                       s.fill_uncovered(width, height);
                   })));
}

std::expected<void, ChildWindowFailure> ChildWindow::fill_black() {
    State& s = *state_;
    if (s.destroyed) return failure("XFillRectangle", BadWindow);
    // A frame of 0 x 0 covers nothing, so the whole window is filled.
    return outcome("XFillRectangle", checked(s.display, [&] { s.fill_uncovered(0, 0); }));
}

std::expected<void, ChildWindowFailure> ChildWindow::take_focus() {
    State& s = *state_;
    if (s.destroyed) return failure("XSetInputFocus", BadWindow);
    // The server answers BadMatch while the window is not viewable, so this fails under an
    // unmapped ancestor. If the window is hidden later, the focus goes to its parent.
    return outcome("XSetInputFocus",
                   checked(s.display, [&] { XSetInputFocus(s.display, s.window, RevertToParent, CurrentTime); }));
}

std::expected<void, ChildWindowFailure> ChildWindow::resize(std::uint32_t width, std::uint32_t height) {
    State& s = *state_;
    if (s.destroyed) return failure("XResizeWindow", BadWindow);
    const std::uint32_t w = std::max<std::uint32_t>(width, 1);
    const std::uint32_t h = std::max<std::uint32_t>(height, 1);
    const int code = checked(s.display, [&] { XResizeWindow(s.display, s.window, w, h); });
    if (code != 0) return failure("XResizeWindow", code);
    // Recorded without waiting for the ConfigureNotify, so a frame put right away fills the
    // borders for the new size.
    s.width = w;
    s.height = h;
    s.shown_width = 0;  // the next frame goes whole
    s.shown_height = 0;
    return {};
}

// ---- events ----
namespace {

CrossingMode crossing_mode(int mode) {
    if (mode == NotifyGrab) return CrossingMode::Grab;
    if (mode == NotifyUngrab) return CrossingMode::Ungrab;
    return CrossingMode::Normal;
}

// The key's keysym as the key table reads it: shift does not change it,
// Num Lock turns the keypad into digits.
std::uint32_t table_keysym(XKeyEvent& key) {
    // Index 1 is the shifted keysym, which on the keypad is the digit: the key with KP_Home and
    // KP_7 gives KP_7 while Num Lock, usually Mod2, is on.
    const KeySym shifted = XLookupKeysym(&key, 1);
    if (IsKeypadKey(shifted) && (key.state & Mod2Mask) != 0) return static_cast<std::uint32_t>(shifted);
    return static_cast<std::uint32_t>(XLookupKeysym(&key, 0));
}

std::string latin1_to_utf8(const char* bytes, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80) {
            text += static_cast<char>(c);
        } else {
            // Latin-1 ends at 0xFF, so two bytes suffice: 0xE9 becomes 0xC3 0xA9.
            text += static_cast<char>(0xC0 | (c >> 6));
            text += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return text;
}

}  // namespace

std::optional<ChildEvent> ChildWindow::next_event() {
    State& s = *state_;
    // Comes before any newer event, so the text directly follows its key.
    if (s.pending_text) return std::exchange(s.pending_text, std::nullopt);
    Display* display = s.display;
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        // Events the input method takes for itself, such as the keys of a composed character, go
        // no further.
        if (XFilterEvent(&event, None)) continue;
        switch (event.type) {
            case KeyPress:
            case KeyRelease: {
                XKeyEvent& key = event.xkey;
                bool repeat = false;
                if (event.type == KeyRelease) {
                    // An auto-repeat is a release and a press at the same server time.
                    if (XEventsQueued(display, QueuedAfterReading) == 0) {
                        // With nothing else queued, the release is reported as real at once,
                        // without waiting for a press that might follow.
                        return ChildKey{table_keysym(key), false, false, key.state};
                    }
                    XEvent next;
                    XPeekEvent(display, &next);
                    if (next.type != KeyPress || next.xkey.keycode != key.keycode || next.xkey.time != key.time) {
                        return ChildKey{table_keysym(key), false, false, key.state};
                    }
                    // Overwrites the release in `event`, to which `key` refers, so the code below
                    // works on the press.
                    XNextEvent(display, &event);
                    repeat = true;
                }
                char buffer[64];
                std::string text;
                KeySym typed = NoSymbol;
                if (s.ic != nullptr) {
                    Status status = 0;
                    int count = Xutf8LookupString(s.ic, &key, buffer, sizeof buffer, &typed, &status);
                    if (status == XBufferOverflow) {
                        // On overflow the first call returned the size needed and no text, so the
                        // lookup is repeated with enough room.
                        std::vector<char> larger(static_cast<std::size_t>(count) + 1);
                        count = Xutf8LookupString(s.ic, &key, larger.data(), count + 1, &typed, &status);
                        text.assign(larger.data(), static_cast<std::size_t>(std::max(count, 0)));
                    } else if (status == XLookupChars || status == XLookupBoth) {
                        text.assign(buffer, static_cast<std::size_t>(std::max(count, 0)));
                    }
                } else {
                    const int count = XLookupString(&key, buffer, sizeof buffer, &typed, nullptr);
                    text = latin1_to_utf8(buffer, count);
                }
                if (!text.empty()) s.pending_text = ChildText{std::move(text)};
                return ChildKey{table_keysym(key), true, repeat, key.state};
            }
            case ButtonPress:
            case ButtonRelease: {
                const XButtonEvent& b = event.xbutton;
                return ChildButton{b.button, event.type == ButtonPress, b.x, b.y, b.state,
                                   static_cast<std::uint64_t>(b.time)};
            }
            case MotionNotify:
                return ChildMotion{event.xmotion.x, event.xmotion.y, event.xmotion.state};
            case EnterNotify:
                return ChildEnter{event.xcrossing.x, event.xcrossing.y, event.xcrossing.state,
                                  crossing_mode(event.xcrossing.mode)};
            case LeaveNotify:
                return ChildLeave{crossing_mode(event.xcrossing.mode)};
            case FocusIn:
            case FocusOut: {
                const XFocusChangeEvent& f = event.xfocus;
                // Keyboard grabs and the pointer's window do not move the focus.
                if (f.mode == NotifyGrab || f.mode == NotifyUngrab || f.detail == NotifyPointer) continue;
                // Tells the input method whether this window is the one being typed into.
                if (s.ic != nullptr) (event.type == FocusIn ? XSetICFocus : XUnsetICFocus)(s.ic);
                return ChildFocus{event.type == FocusIn};
            }
            case ConfigureNotify:
                // Selecting the ancestors' structure events brings in their size changes too;
                // those are not this window's.
                if (event.xconfigure.window != s.window) continue;
                s.width = static_cast<std::uint32_t>(std::max(event.xconfigure.width, 1));
                s.height = static_cast<std::uint32_t>(std::max(event.xconfigure.height, 1));
                return ChildConfigure{static_cast<std::uint32_t>(event.xconfigure.width),
                                      static_cast<std::uint32_t>(event.xconfigure.height)};
            case Expose:
                // The count tells how many Expose events of the same batch follow, so only the
                // last one is reported.
                if (event.xexpose.count != 0) continue;
                return ChildExpose{};
            case DestroyNotify:
                if (event.xdestroywindow.window != s.window) continue;
                // Keeps destroy and the destructor from sending a request for a window that is
                // gone.
                s.destroyed = true;
                return ChildDestroyed{};
            case MapNotify:
            case UnmapNotify:
            case ReparentNotify:
                // The window's or an ancestor's: the server answers whether it shows.
                if (s.destroyed) continue;
                // The new chain is watched before the server is asked, so a change after the
                // answer still brings an event.
                if (event.type == ReparentNotify) s.watch_ancestors();
                if (const std::optional<ChildViewable> change = s.viewability_change()) return *change;
                continue;
            case ClientMessage:
                if (static_cast<Atom>(event.xclient.message_type) != s.close_atom) continue;
                return ChildCloseRequest{};
            case MappingNotify:
                // Xlib caches the keyboard layout; without this, XLookupKeysym would go on using
                // the old one.
                XRefreshKeyboardMapping(&event.xmapping);
                continue;
            default: continue;
        }
    }
    return std::nullopt;
}

// ---- close requests ----
bool ChildWindow::request_close(std::uint64_t window) {
    // A short-lived connection of its own, so a window id is all that is needed.
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    XEvent message{};
    message.xclient.type = ClientMessage;
    message.xclient.window = static_cast<Window>(window);
    // Atoms are the same for every client of a server, so this one equals the close_atom that the
    // window's own connection looked up.
    message.xclient.message_type = XInternAtom(display, "QUELOR_CHILD_CLOSE", False);
    message.xclient.format = 32;
    Status sent = 0;
    const int code = checked(display, [&] {
        // With an empty mask the server delivers the event to the client that created the window,
        // whatever that client has selected.
        sent = XSendEvent(display, static_cast<Window>(window), False, NoEventMask, &message);
    });
    XCloseDisplay(display);
    // True means the server accepted the message, not that the window has closed. An id that names
    // no window gives an X error and so false.
    return code == 0 && sent != 0;
}

}  // namespace platform::x11
