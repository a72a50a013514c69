// The detail sections: the disclosure that scrolls itself into view, the
// sections of each kind and the page.
//
// Sections: disclosure; sections by kind; page.

#include "sorvint/views/rack/module_detail.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "kavri/components/disclosure.hpp"
#include "kavri/i18n/language_choice.hpp"
#include "rack/domain/rack/contract_failure.hpp"
#include "sorvint/components/text/product_texts.hpp"
#include "sorvint/views/rack/card_callbacks.hpp"
#include "sorvint/views/rack/control_rows.hpp"
#include "views/body_layout.hpp"

namespace sorvint {

namespace {

using rack::ModuleKind;

constexpr float kScrollMargin = 5.0f;

// ---- disclosure ----

// Scrolls the current window so that `r` shows: its top at the top when it
// starts above the view or is taller than it, else its bottom at the bottom.
void bring_into_view(const ImRect& r) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const ImRect view = window->InnerRect;
    // Worked example with a view from 100 to 500: a rectangle from 450 to 620 moves by 120, so its
    // bottom meets 500. One from 450 to 900 is taller than the view and moves by 350, so its top
    // meets 100.
    float offset = 0.0f;
    if (r.Min.y < view.Min.y) {
        offset = r.Min.y - view.Min.y;
    } else if (r.Max.y > view.Max.y) {
        offset = r.GetHeight() > view.GetHeight() ? r.Min.y - view.Min.y : r.Max.y - view.Max.y;
    } else {
        return;
    }
    // The offset is a distance on screen, so it is added to the current scroll and not used as a
    // target.
    ImGui::SetScrollY(window, window->Scroll.y + offset);
}

// ---- sections by kind ----

std::size_t position(const rack::ModuleSpec& spec, std::string_view id) {
    const auto at = rack::spec_control_position(spec, id);
    // A spec that lacks a boundary control stops with an exception naming the id, rather than
    // producing sections cut at a wrong place.
    if (!at) throw rack::ContractFailure("module detail boundary control " + std::string(id));
    return *at;
}

// The ranges are half-open and share the boundary, so rms_mix belongs to the second section and no
// control appears twice.
std::vector<DetailSection> dynamic_eq_sections(std::size_t main, std::size_t rms_mix, std::size_t count) {
    return {{"Dynamic Response", {{main, rms_mix}}}, {"Sidechain", {{rms_mix, count}}}};
}

// Titles are paired with ranges by position, so the order must match the one room_ranges returns.
std::vector<DetailSection> room_sections(const std::array<DetailRange, 4>& r) {
    return {{"Reflections & Tail", {r[0]}}, {"Modulation", {r[1]}}, {"Decay by Band", {r[2]}}, {"Wet Return", {r[3]}}};
}

// Relies on the spec listing mod_rate, bass_ratio and lowcut in that order after the main
// controls. The grid draws nothing for a range whose end is not past its start.
std::array<DetailRange, 4> room_ranges(const rack::ModuleSpec& spec, std::size_t main) {
    const std::size_t mod_rate = position(spec, "mod_rate");
    const std::size_t bass = position(spec, "bass_ratio");
    const std::size_t lowcut = position(spec, "lowcut");
    return {{{main, mod_rate}, {mod_rate, bass}, {bass, lowcut}, {lowcut, spec.controls.size()}}};
}

// A value of 0.7 counts as on in the loose mode and as off in the exact one. A module that is off,
// or a missing value, counts as off.
bool monitor_on(const rack::ModuleState& module, std::optional<float> value, bool exact) {
    if (module.enabled == 0 || !value) return false;
    return exact ? *value == 1.0f : *value >= 0.5f;
}

std::optional<float> value_at(const rack::ModuleState& module, std::size_t at) {
    return at < module.values.size() ? std::optional<float>(module.values[at]) : std::nullopt;
}

// Draws the sections in list order, translating the titles on the way. Control ranges go to the
// grid callback, so this function needs no knowledge of the module.
void show_sections(kavri::KitContext& kit, kavri::KitId page, const ControlGridCallback& grid,
                   const std::vector<DetailSection>& sections) {
    const kavri::TextCatalog catalog = text_catalog_for(kavri::read_active_language(kit));
    for (std::size_t ordinal = 0; ordinal < sections.size(); ++ordinal) {
        const DetailSection& section = sections[ordinal];
        // The id comes from the page and the section's place, counted from 1, and not from the
        // title. A title that switches with a monitor state therefore leaves this salt unchanged,
        // but inserting a section shifts the salts of those after it.
        show_detail_disclosure(kit, page.with(std::uint64_t{ordinal + 1}).value(),
                               kavri::translate_text(catalog, section.title), [&] {
                                   show_card_body_in_sheet([&] {
                                       for (std::size_t k = 0; k < section.runs.size(); ++k) {
                                           // The gap goes between runs, not before the first, and
                                           // just for sections that set one.
                                           if (k > 0 && section.gap > 0.0f) detail::add_space(section.gap);
                                           grid(section.runs[k].from, section.runs[k].to);
                                       }
                                   });
                               });
    }
}

}  // namespace

// Draws the section and, when it has just been opened, scrolls it into view. The frame in which it
// opened is kept as UI state under an id derived from the header.
void show_detail_disclosure(kavri::KitContext& kit, std::uint64_t id_salt, std::string_view title,
                            const std::function<void()>& body) {
    kavri::DisclosureHeader header = kavri::disclosure_header(id_salt, title);
    header.framed = false;
    const kavri::KitId opened = kavri::disclosure_id(header).with("opened-frame");
    const kavri::DisclosureResult result = kavri::show_disclosure(kit, header, disclosure_section_row(), body);
    // No body means the section is closed. Forgetting the frame makes the next opening count as
    // new and scroll again.
    if (!result.body) {
        kavri::clear_ui_state<int>(kit, opened);
        return;
    }
    const int now = ImGui::GetFrameCount();
    // On the first open frame nothing is stored yet, so the current frame is taken and then
    // written back for the frames after.
    const int first = kavri::read_ui_state<int>(kit, opened).value_or(now);
    kavri::write_ui_state(kit, opened, first);
    // Opened in frame 100, the section is scrolled to in frames 100 and 101 and left alone from
    // 102. Without this limit the page would pull back whenever the user scrolls away from an open
    // section.
    if (std::abs(now - first) >= 2) return;
    const kavri::Rect& h = result.header.rect;
    const kavri::Rect& b = *result.body;
    // Spans header and body, so the title is considered along with the content.
    ImRect r({std::min(h.left, b.left), std::min(h.top, b.top)},
             {std::max(h.right, b.right), std::max(h.bottom, b.bottom)});
    // The margin is added on all four sides, so a section counts as taller than the view once it
    // exceeds the view's height less 10.
    r.Expand(kScrollMargin);
    bring_into_view(r);
}

// The number of leading controls that stay outside the detail sections; with 7, indexes 0 to 6 are
// main and the details start at 7. These counts rest on the order of the spec's controls. An
// unlisted kind counts all its controls as main and so gets no detail sections.
std::size_t module_main_control_count(const rack::ModuleSpec& spec) {
    switch (spec.kind) {
        case ModuleKind::Comp:
        case ModuleKind::Reverb:
            return 7;
        case ModuleKind::Chorus:
        case ModuleKind::Delay:
            return 6;
        case ModuleKind::DynamicEq:
        case ModuleKind::Expander:
        case ModuleKind::AcousticRoom:
        case ModuleKind::ResonanceSuppressor:
        case ModuleKind::StereoDetune:
            return 4;
        default:
            return spec.controls.size();
    }
}

// Keyed by the kind alone, so two pages for the same kind share one id.
kavri::KitId module_detail_id(ModuleKind kind) {
    return kavri::KitId::of("module-detail").with(std::uint64_t{rack::kind_index(kind)});
}

// Cuts the controls after the main ones into titled half-open ranges. Boundaries are mostly looked
// up by id, and a missing one throws. The titles are returned untranslated.
std::vector<DetailSection> module_detail_sections(const rack::ModuleSpec& spec, const rack::ModuleState& module) {
    const std::size_t m = module_main_control_count(spec);
    const std::size_t n = spec.controls.size();
    const auto at = [&](std::string_view id) { return position(spec, id); };
    switch (spec.kind) {
        case ModuleKind::Comp:
            // The split is a fixed five controls after the main ones, not an id: with 7 main
            // controls the sections cover 7 to 11 and 12 to the end. Adding a sidechain control
            // means changing the 5.
            return {{"Sidechain", {{m, m + 5}}}, {"Envelope & Stereo", {{m + 5, n}}}};
        case ModuleKind::Chorus: {
            const std::size_t engine = at("engine");
            // The engine's position is looked up before this test, so a spec without that control
            // throws instead of returning an empty list.
            if (!chorus_studio_engine(spec, module)) return {};
            // Starts after the engine selector, which module_detail_show draws on its own above
            // the sections.
            return {{"Voice Timing", {{engine + 1, at("phase")}}},
                    {"Modulation", {{at("phase"), at("lowcut")}}},
                    {"Wet Return", {{at("lowcut"), n}}}};
        }
        case ModuleKind::Delay:
            return {{"Echo Shaping", {{m, n}}}};
        case ModuleKind::Reverb:
            return {{"Tail Shaping", {{m, n}}}};
        case ModuleKind::DynamicEq:
            return dynamic_eq_sections(m, at("rms_mix"), n);
        case ModuleKind::Expander: {
            const bool listening = monitor_on(module, value_at(module, at("listen")), false);
            // The second section has two runs because each is laid out separately:
            // control_cell_width picks the cell width from a run's first id, and both peak_decay
            // and key_hp have a rule there. The title tells the user that the monitor is on.
            return {{"Timing", {{m, at("peak_decay")}}},
                    {listening ? "Sidechain monitor on" : "Sidechain",
                     {{at("peak_decay"), at("key_hp")}, {at("key_hp"), at("mix")}},
                     4.0f},
                    {"Parallel Mix", {{at("mix"), n}}}};
        }
        case ModuleKind::AcousticRoom:
            return room_sections(room_ranges(spec, m));
        case ModuleKind::ResonanceSuppressor: {
            // Uses the exact mode, unlike the expander's listen: the value must be 1 for the title
            // to change.
            const bool difference = monitor_on(module, value_at(module, at("difference")), true);
            return {{"Peak Tracking", {{m, at("attack")}}},
                    {"Timing", {{at("attack"), at("mix")}}},
                    {difference ? "Difference monitoring on" : "Blend & Listen", {{at("mix"), n}}}};
        }
        case ModuleKind::StereoDetune:
            // The display order differs from the spec's order. The wet tone section joins low_cut
            // up to drift with the controls from voice_input on, and the range between them is
            // shown last.
            return {{"Voice A", {{m, at("delay_b")}}},
                    {"Voice B", {{at("delay_b"), at("low_cut")}}},
                    {"Wet Tone", {{at("low_cut"), at("drift")}, {at("voice_input"), n}}},
                    {"Motion & Onsets", {{at("drift"), at("voice_input")}}}};
        default:
            return {};
    }
}

void dynamic_eq_detail_sections(kavri::KitContext& kit, kavri::KitId page, const ControlGridCallback& grid,
                                std::size_t main, std::size_t rms_mix, std::size_t count) {
    show_sections(kit, page, grid, dynamic_eq_sections(main, rms_mix, count));
}

void room_detail_sections(kavri::KitContext& kit, kavri::KitId page, const ControlGridCallback& grid,
                          const std::array<DetailRange, 4>& ranges) {
    show_sections(kit, page, grid, room_sections(ranges));
}

void module_detail_show(kavri::KitContext& kit, const ControlGridContext& grid) {
    const rack::ModuleSpec& spec = grid.spec;
    const std::size_t m = module_main_control_count(spec);
    // Returns before adding space, so a module without detail controls leaves no empty strip.
    if (m >= spec.controls.size()) return;
    detail::add_space(4.0f);
    const kavri::KitId page = module_detail_id(spec.kind);
    // Holds references to the kit and the grid, and is used just within this call.
    const ControlGridCallback cells = control_grid_callback(kit, grid);
    switch (spec.kind) {
        case ModuleKind::DynamicEq:
            // Passes its boundaries directly; the sections are the same as those
            // module_detail_sections builds for this kind.
            dynamic_eq_detail_sections(kit, page, cells, m, position(spec, "rms_mix"), spec.controls.size());
            return;
        case ModuleKind::AcousticRoom:
            room_detail_sections(kit, page, cells, room_ranges(spec, m));
            return;
        case ModuleKind::Chorus: {
            const std::size_t engine = position(spec, "engine");
            // The engine selector is drawn outside the sections because they are absent unless the
            // studio engine is chosen; inside one of them it could not be reached to switch over.
            // The break then goes on to the sections.
            cells(engine, engine + 1);
            break;
        }
        default:
            break;
    }
    show_sections(kit, page, cells, module_detail_sections(spec, grid.module));
}

}  // namespace sorvint
