/*
 * Supplies the layout pieces from which modals and other framed surfaces are built: the backdrop
 * window, frames with margins, groups placed by their last size, and the footer and divider
 * strips. A frame runs its contents first, on an upper draw channel, and then paints the fill
 * beneath them once the height is known. Modal windows are recognised by a shared name prefix, on
 * which both the hover test and the topmost test rely. Callbacks run during the call, inside the
 * current ImGui window.
 */
#include "surface_frame.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <string_view>

#include "kavri/components/modal.hpp"
#include "kavri/painter.hpp"
#include "kavri/widget_interaction.hpp"
#include "primitives/buttons/button_widget.hpp"

namespace kavri::detail {

namespace {
constexpr std::string_view kWindowPrefix = "##kavri-modal-";
}  // namespace

std::string modal_window_name(KitId id) {
    // One char more than to_chars may write: it adds no terminator, so the zero fill ends the
    // string. An id value of 255 gives the suffix ff.
    char hex[17] = {};
    std::to_chars(hex, hex + 16, id.value(), 16);
    return std::string(kWindowPrefix) + hex;
}

// Leaves the window open, so the caller must end it with ImGui::End.
void begin_modal_window(KitId id, const Rect& screen, bool appearing) {
    ImGui::SetNextWindowPos({screen.left, screen.top});
    ImGui::SetNextWindowSize({std::max(screen.width(), 1.0f), std::max(screen.height(), 1.0f)});
    // Focus brings the window to the front. Asking for it in each pass would take it away from a
    // modal opened on top.
    if (appearing) {
        ImGui::SetNextWindowFocus();
    }
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0.0f, 0.0f});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    const std::string name = modal_window_name(id);
    ImGui::Begin(name.c_str(), nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBackground |
                     ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoNav);
    // ImGui reads both styles in Begin, so they are popped at once and the contents don't inherit
    // them.
    ImGui::PopStyleVar(2);
}

}  // namespace kavri::detail

namespace kavri {

bool modal_surface_hovered() {
    const ImGuiWindow* hovered = GImGui->HoveredWindow;
    // The root window's name is tested, so the modal's scrolling body counts as part of it.
    return hovered != nullptr && std::string_view(hovered->RootWindow->Name).starts_with(detail::kWindowPrefix);
}

}  // namespace kavri

namespace kavri::detail {

bool is_top_modal_window() {
    const ImGuiContext& g = *GImGui;
    const ImGuiWindow* window = g.CurrentWindow;
    // ImGui keeps its windows from back to front, so the search starts at the end and the first
    // open modal found is the topmost one. WasActive also counts a modal that was open in the last
    // frame but has not begun yet in this one.
    for (int i = g.Windows.Size - 1; i >= 0; --i) {
        const ImGuiWindow* w = g.Windows[i];
        const bool root = (w->Flags & ImGuiWindowFlags_ChildWindow) == 0;
        if (root && (w->Active || w->WasActive) && std::string_view(w->Name).starts_with(kWindowPrefix)) {
            return w == window;
        }
    }
    return false;
}

// Moves the right limit for the contents until the object is destroyed. The same window must be
// current at both ends, or the saved limits would be written to another window.
ContentRightEdge::ContentRightEdge(float right) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    content_max_ = window->ContentRegionRect.Max.x;
    work_max_ = window->WorkRect.Max.x;
    window->ContentRegionRect.Max.x = right;
    window->WorkRect.Max.x = right;
}

ContentRightEdge::~ContentRightEdge() {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    window->ContentRegionRect.Max.x = content_max_;
    window->WorkRect.Max.x = work_max_;
}

// Draws the contents inside margins and returns the outer rectangle. A given width fixes the right
// edge whatever the contents need; without one the frame wraps them.
Rect show_margin_frame(std::optional<float> width, const FrameMargins& margins, Color fill, CornerRadius radius,
                       const std::function<void()>& contents) {
    ImDrawList* list = ImGui::GetWindowDrawList();
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    // Its own splitter, so that frames nest: the fill goes to channel 0 once the contents' height is known.
    ImDrawListSplitter layers;
    layers.Split(list, 2);
    layers.SetCurrentChannel(list, 1);
    ImGui::BeginGroup();
    ImGui::SetCursorScreenPos({origin.x + margins.left, origin.y + margins.top});
    ImGui::BeginGroup();
    contents();
    ImGui::EndGroup();
    const ImVec2 inner = ImGui::GetItemRectMax();
    // From x = 100, a width of 480 ends at 580. Without a width, contents ending at 300 with a
    // right margin of 20 end at 320. The max calls keep an empty frame at least as large as its
    // margins.
    const float right =
        width ? origin.x + std::max(*width, 0.0f) : std::max(inner.x, origin.x + margins.left) + margins.right;
    const Rect frame{origin.x, origin.y, right, std::max(inner.y, origin.y + margins.top) + margins.bottom};
    ImGui::SetCursorScreenPos(origin);
    // Reserves the whole frame, margins included, so the next item starts below it and not just
    // below the contents.
    ImGui::Dummy({frame.width(), frame.height()});
    ImGui::EndGroup();
    layers.SetCurrentChannel(list, 0);
    if (fill.a != 0) {
        Painter::for_current_window().fill_rect(frame, radius, faded(fill));
    }
    layers.Merge(list);
    return frame;
}

namespace {

// A group's size in the last pass.
struct GroupSize {
    float width = 0.0f;
    float height = 0.0f;
    friend bool operator==(const GroupSize&, const GroupSize&) = default;
};

}  // namespace

// Places a group by the size it had in the last pass, centred vertically and at the left or right
// of the area. At first the size is 0, so a right-hand group starts at the right edge and moves in
// one pass later: with the edge at 500 and a width of 80 it goes to 420. A group wider than the
// area stays at its left edge.
Rect show_placed_group(KitContext& context, KitId key, const Rect& area, bool right,
                       const std::function<void()>& contents) {
    const std::optional<GroupSize> last = read_ui_state<GroupSize>(context, key);
    const GroupSize size = last.value_or(GroupSize{});
    // On whole points: ImGui floors the lines inside, so a group measured at
    // a fractional place changes its height with the place, and the place
    // follows the height: it would never settle.
    const float left = std::round(right ? std::max(area.right - size.width, area.left) : area.left);
    const float top = std::round(area.top + std::max((area.height() - size.height) / 2.0f, 0.0f));
    {
        const ContentRightEdge edge(left + area.width());
        ImGui::SetCursorScreenPos({left, top});
        ImGui::BeginGroup();
        contents();
        ImGui::EndGroup();
    }
    const ImVec2 lo = ImGui::GetItemRectMin();
    const ImVec2 hi = ImGui::GetItemRectMax();
    const GroupSize now{hi.x - lo.x, hi.y - lo.y};
    // Compared exactly, without a tolerance, which relies on the whole-point placement above to
    // give the same size again.
    if (!last || *last != now) {
        write_ui_state(context, key, now);
        context.request_repaint();
    }
    return {lo.x, lo.y, hi.x, hi.y};
}

Rect show_outlined_frame(const FrameMargins& margins, Color fill, Color stroke, CornerRadius radius,
                         const std::function<void()>& contents) {
    const float width = ImGui::GetContentRegionAvail().x;
    // Worked out before the frame moves the cursor. The margin frame only shifts the contents from
    // the left, so the right margin has to be enforced through the content edge.
    const float right = ImGui::GetCursorScreenPos().x + width - margins.right;
    const Rect frame = show_margin_frame(width, margins, fill, radius, [&] {
        const ContentRightEdge edge(right);
        contents();
    });
    // Stroked after the frame has merged its channels, so the outline lies over the contents.
    Painter::for_current_window().stroke_rect(frame, radius, {1.0f, faded(stroke)}, StrokeSide::Inside);
    return frame;
}

void show_footer_row(const std::function<void()>& contents, ImVec2 spacing, ImVec2 size) {
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, spacing);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::BeginGroup();
    contents();
    ImGui::EndGroup();
    ImGui::SetCursorScreenPos(at);
    // Going back to the start and reserving the size gives the row at least that much room, even
    // when the contents are small or empty.
    ImGui::Dummy(size);
    ImGui::PopStyleVar();
}

void show_divider_strip(float width, Color color) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // Takes up exactly 1 point of height, which the modal adds to its stored footer height.
    ImGui::Dummy({std::max(width, 1.0f), 1.0f});
    // The strip itself, filled: a 1-point line through its middle without ImGui's half-pixel shift.
    Painter::for_current_window().fill_rect({at.x, at.y, at.x + width, at.y + 1.0f}, {}, faded(color));
}

}  // namespace kavri::detail
