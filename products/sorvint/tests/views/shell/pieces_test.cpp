// The editor frame holds each piece where its view puts it: a table of the
// pieces, each found by what its drawing function leaves in the frame (its
// accessibility nodes, texts and layout).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "editor/click_points.hpp"
#include "rack/domain/rack/rack_chain.hpp"
#include "views/shell/shell_frames.hpp"

namespace sorvint::testing {
namespace {

using kavri::AccessRole;

struct Piece {
    const char* name;
    std::function<void(ShellFrames&)> setup;  // the state that shows it
    // Runs after the state from `setup` has been drawn; true when the piece is in the frame.
    std::function<bool(ShellFrames&)> found;
};

bool has(ShellFrames& f, AccessRole role, std::string_view label) { return f.node(role, label) != nullptr; }

TEST(EditorPieces, EachViewDrawsItsPiecesThroughTheirFunctions) {
    const std::vector<Piece> pieces = {
        {"the deck bar: picker, A/B and the IN and OUT meters", [](ShellFrames&) {},
         [](ShellFrames& f) {
             // The master panel has IN and OUT bars as well, so only bars ending at or above the
             // deck band's lower edge count. Exactly two must remain.
             int meters = 0;
             for (const kavri::AccessNode& n : f.nodes(AccessRole::ProgressBar)) {
                 meters += n.rect.bottom <= kDeckBand.bottom && (n.label == "IN" || n.label == "OUT") ? 1 : 0;
             }
             return has(f, AccessRole::Button, "Previous voice") && has(f, AccessRole::Button, "Next voice") &&
                    meters == 2;
         }},
        {"the chain overview heading the rack toolbar", [](ShellFrames&) {},
         [](ShellFrames& f) {
             // Built from the snapshot's own rack, so the expected count follows the default rack
             // instead of repeating its numbers here.
             const std::string count = std::to_string(rack::rack_active_module_count(f.snapshot.rack)) + " of " +
                                       std::to_string(rack::rack_chain_length(f.snapshot.rack)) + " active";
             return has(f, AccessRole::Label, "Vocal Chain") && has(f, AccessRole::Label, count);
         }},
        {"the console's screen header row with the scenes as chips", [](ShellFrames&) {},
         [](ShellFrames& f) {
             return has(f, AccessRole::Label, "Vocal Polish Console") && has(f, AccessRole::Button, "Lead") &&
                    has(f, AccessRole::Button, "Pop Gloss") && has(f, AccessRole::Button, "Velvet R&B") &&
                    has(f, AccessRole::Button, "Podcast");
         }},
        {"a card's header line: name, status and the drawer's icon in the title area", [](ShellFrames&) {},
         [](ShellFrames& f) {
             // The name must be drawn inside the collapse button's rectangle, which ties the
             // visible text to the area that takes the click.
             const kavri::AccessNode* title = f.node(AccessRole::Button, "Opto Comp collapse");
             const auto name = f.text_origin("Opto Comp", 13.0f);
             return title != nullptr && name && title->rect.contains(*name) &&
                    has(f, AccessRole::Button, "Reset Opto Comp");
         }},
        {"the master panel's OUT over IN, 3 points apart", [](ShellFrames&) {},
         [](ShellFrames& f) {
             std::vector<kavri::AccessNode> out;
             std::vector<kavri::AccessNode> in;
             for (const kavri::AccessNode& n : f.nodes(AccessRole::ProgressBar)) {
                 // Bars that start left of the rail, such as the deck bar's meters, are not the
                 // master panel's.
                 if (n.rect.left < kStudioRail.left) continue;
                 (n.label == "OUT" ? out : in).push_back(n);
             }
             // The counts come first so that neither [0] reads an empty vector. Y grows downwards:
             // IN's top less OUT's bottom is the gap between them.
             return out.size() == 1 && in.size() == 1 && in[0].rect.top - out[0].rect.bottom == 3.0f;
         }},
        {"the settings sheet's audio card: the host-managed engine row",
         [](ShellFrames& f) { f.view.open_panel = EditorPanel::Settings; },
         [](ShellFrames& f) {
             // The missing sample rate matters as much as the engine row: both together tell the
             // hosted form of the card.
             return f.text_origin("Audio engine", 13.0f).has_value() && !f.text_origin("Sample rate", 13.0f);
         }},
        {"the reset confirmation with its corner close", [](ShellFrames& f) { f.view.pending_confirm = ResetRack{}; },
         [](ShellFrames& f) {
             return has(f, AccessRole::Button, "Reset") && has(f, AccessRole::Button, "Keep it") &&
                    has(f, AccessRole::Button, "Close");
         }},
        {"the View menu through the menu bar's view entry", [](ShellFrames& f) { f.click(kViewMenuHeading); },
         [](ShellFrames& f) { return has(f, AccessRole::MenuItem, "Settings…"); }},
    };
    for (const Piece& piece : pieces) {
        SCOPED_TRACE(piece.name);
        // A new shell for each piece keeps a sheet, dialog or menu opened for one from showing in
        // the next.
        ShellFrames f;
        // Setup works on a shell that is already drawn, because the View menu's entry clicks a
        // fixed point where the heading must be. The settling after it draws the changed state
        // before `found` looks.
        f.settle(3);
        piece.setup(f);
        f.settle(12);
        EXPECT_TRUE(piece.found(f));
    }
}

}  // namespace
}  // namespace sorvint::testing
