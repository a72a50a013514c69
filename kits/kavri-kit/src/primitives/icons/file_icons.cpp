// File icons, ids 50..73: files and folders, transfer, save, clipboard, links.

#include <cmath>

#include "icon_shapes.hpp"

namespace kavri {

namespace {

using namespace detail;

constexpr Point kFolder[] = {{2.5f, 4.5f}, {8.0f, 4.5f}, {9.8f, 6.5f}, {17.5f, 6.5f}, {17.5f, 15.5f}, {2.5f, 15.5f}};
// The rear panel starts at the front panel's lower left corner and ends at (15.5, 8.5), on the
// front's top edge, so nothing is drawn through the front.
constexpr Point kFolderBack[] = {{2.5f, 15.5f}, {2.5f, 4.5f}, {8.0f, 4.5f}, {9.8f, 6.5f}, {15.5f, 6.5f}, {15.5f, 8.5f}};
constexpr Point kFolderFront[] = {{2.5f, 15.5f}, {5.0f, 8.5f}, {17.8f, 8.5f}, {15.3f, 15.5f}};
constexpr Point kDocument[] = {{4.5f, 2.5f}, {11.5f, 2.5f}, {15.5f, 6.5f}, {15.5f, 17.5f}, {4.5f, 17.5f}};
// Its ends are the two corners of the page's slanted cut in kDocument; move them together.
constexpr Point kDocumentFold[] = {{11.5f, 2.5f}, {11.5f, 6.5f}, {15.5f, 6.5f}};
constexpr Point kCodeLeft[] = {{8.5f, 9.5f}, {6.8f, 11.8f}, {8.5f, 14.1f}};
constexpr Point kCodeRight[] = {{11.5f, 9.5f}, {13.2f, 11.8f}, {11.5f, 14.1f}};
constexpr Point kPictureHills[] = {{6.8f, 15.0f}, {9.2f, 11.8f}, {11.0f, 13.8f}, {12.2f, 12.6f}, {13.4f, 14.2f}};
constexpr Point kDocumentCheck[] = {{7.0f, 12.2f}, {9.2f, 14.4f}, {13.0f, 10.4f}};
constexpr Point kTray[] = {{3.0f, 11.5f}, {3.0f, 16.0f}, {17.0f, 16.0f}, {17.0f, 11.5f}};
constexpr Point kHeadDown[] = {{6.5f, 8.8f}, {10.0f, 12.3f}, {13.5f, 8.8f}};
constexpr Point kHeadUp[] = {{6.5f, 7.0f}, {10.0f, 3.5f}, {13.5f, 7.0f}};
// The left side is left open between y = 6 and y = 14, so that the arrow at y = 10 can enter
// without crossing an outline. kExportSheet has the same opening on its right side.
constexpr Point kImportSheet[] = {{7.0f, 6.0f}, {7.0f, 2.5f}, {14.0f, 2.5f}, {17.0f, 5.5f}, {17.0f, 17.5f}, {7.0f, 17.5f}, {7.0f, 14.0f}};
constexpr Point kExportSheet[] = {{13.0f, 6.0f}, {13.0f, 2.5f}, {3.0f, 2.5f}, {3.0f, 17.5f}, {13.0f, 17.5f}, {13.0f, 14.0f}};
constexpr Point kHeadIntoSheet[] = {{8.5f, 7.0f}, {11.5f, 10.0f}, {8.5f, 13.0f}};
constexpr Point kHeadOutOfSheet[] = {{14.0f, 7.0f}, {17.0f, 10.0f}, {14.0f, 13.0f}};
constexpr Point kFloppy[] = {{3.0f, 3.0f}, {14.0f, 3.0f}, {17.0f, 6.0f}, {17.0f, 17.0f}, {3.0f, 17.0f}};
// Starts and ends on the disk's top edge, y = 3. The label below does the same on the bottom edge,
// y = 17, so neither needs a closing line.
constexpr Point kFloppyShutter[] = {{6.5f, 3.0f}, {6.5f, 7.0f}, {12.5f, 7.0f}, {12.5f, 3.0f}};
constexpr Point kFloppyLabel[] = {{6.0f, 17.0f}, {6.0f, 11.5f}, {14.0f, 11.5f}, {14.0f, 17.0f}};
constexpr Point kArchiveBody[] = {{4.0f, 7.5f}, {4.0f, 16.5f}, {16.0f, 16.5f}, {16.0f, 7.5f}};
constexpr Point kInbox[] = {{2.5f, 11.0f}, {5.0f, 4.0f}, {15.0f, 4.0f}, {17.5f, 11.0f}, {17.5f, 16.0f}, {2.5f, 16.0f}};
// The ends meet the tray's side corners at y = 11 in kInbox, and the dip between them forms the
// slot.
constexpr Point kInboxSlot[] = {{2.5f, 11.0f}, {6.5f, 11.0f}, {7.8f, 13.0f}, {12.2f, 13.0f}, {13.5f, 11.0f}, {17.5f, 11.0f}};
constexpr Point kClipboardCheck[] = {{7.3f, 11.3f}, {9.3f, 13.3f}, {12.8f, 9.5f}};
constexpr Point kBookmark[] = {{5.0f, 2.5f}, {15.0f, 2.5f}, {15.0f, 17.5f}, {10.0f, 13.5f}, {5.0f, 17.5f}};

void folder(const IconCanvas& c) { icon_closed_polyline(c, kFolder, 0.9f); }

void document(const IconCanvas& c) {
    icon_closed_polyline(c, kDocument, 0.8f);
    icon_open_polyline(c, kDocumentFold, kIconCorner);
}

void clipboard(const IconCanvas& c) {
    icon_rect_centered(c, 4.5f, 4.0f, 15.5f, 17.5f, 1.6f);
    // The clip straddles the board's top edge: y = 4.0 is the middle of 2.5 and 5.5.
    icon_rect_centered(c, 7.5f, 2.5f, 12.5f, 5.5f, 1.0f);
}

// A link of the chain: a half circle with two straight arms toward the middle.
void chain_link(const IconCanvas& c, float cx, bool arc_on_left, float arm_end) {
    // A half turn from π/2 passes through π, the left side; one from -π/2 passes through 0, the
    // right side. With radius 3 around y = 10, either arc ends at y = 7 and y = 13, where the arms
    // begin.
    const float start = arc_on_left ? kIconPi / 2.0f : -kIconPi / 2.0f;
    icon_arc(c, cx, 10.0f, 3.0f, start, start + kIconPi, 10);
    icon_round_line(c, cx, 7.0f, arm_end, 7.0f);
    icon_round_line(c, cx, 13.0f, arm_end, 13.0f);
}

// The paper clip: three straight runs joined by half circles.
void paper_clip(const IconCanvas& c) {
    // One unbroken line, traced from its inner end. Each arc begins at the x where the line
    // already is, so the connecting runs are vertical: down at 11.25, around to 8.75, up and over
    // to 12.75, down and around to 7.25, then up to y = 7. A changed radius or centre tilts a run
    // unless the neighbouring arc or end point moves with it.
    std::vector<Point> points{{11.25f, 8.0f}};
    append_arc_points(points, 10.0f, 12.5f, 1.25f, 0.0f, kIconPi, 6);
    append_arc_points(points, 10.75f, 5.0f, 2.0f, kIconPi, 2.0f * kIconPi, 8);
    append_arc_points(points, 10.0f, 13.5f, 2.75f, 0.0f, kIconPi, 10);
    points.push_back({7.25f, 7.0f});
    icon_open_polyline(c, points, 0.3f);
}

}  // namespace

// Takes ids 50 to 73 and returns false for others, so that draw_icon can try the next family. The
// default case means 73 only because the range is checked first.
bool draw_file_icons(IconId id, const IconCanvas& c) {
    if (id < 50 || id > 73) {
        return false;
    }
    switch (id) {
        case 50:  // folder
            folder(c);
            break;
        case 51:  // open folder
            icon_open_polyline(c, kFolderBack, 0.7f);
            icon_closed_polyline(c, kFolderFront, 0.6f);
            break;
        case 52:  // new folder
            folder(c);
            // The plus is centred at (10, 11), the middle of the folder's face between y = 6.5 and
            // 15.5, not counting the tab.
            icon_round_line(c, 10.0f, 8.8f, 10.0f, 13.2f);
            icon_round_line(c, 7.8f, 11.0f, 12.2f, 11.0f);
            break;
        case 53:  // document
            document(c);
            break;
        case 54:  // document with text
            document(c);
            icon_round_line(c, 7.0f, 9.5f, 13.0f, 9.5f);
            icon_round_line(c, 7.0f, 12.0f, 13.0f, 12.0f);
            icon_round_line(c, 7.0f, 14.5f, 11.0f, 14.5f);
            break;
        case 55:  // new document
            document(c);
            icon_round_line(c, 10.0f, 9.0f, 10.0f, 15.0f);
            icon_round_line(c, 7.0f, 12.0f, 13.0f, 12.0f);
            break;
        case 56:  // code file
            document(c);
            icon_open_polyline(c, kCodeLeft, kIconCorner);
            icon_open_polyline(c, kCodeRight, kIconCorner);
            break;
        case 57:  // audio file
            document(c);
            icon_dot(c, 8.3f, 14.0f, 1.4f);
            // The stem at x = 9.6 touches the right side of the note's head, which reaches 8.3 +
            // 1.4 = 9.7.
            icon_round_line(c, 9.6f, 14.0f, 9.6f, 9.0f);
            icon_round_line(c, 9.6f, 9.0f, 12.5f, 10.2f);
            break;
        case 58:  // picture file
            document(c);
            icon_open_polyline(c, kPictureHills, 0.3f);
            icon_dot(c, 8.3f, 9.0f, 0.9f);
            break;
        case 59:  // archive file
            document(c);
            // The teeth of the zip alternate left and right of x = 10 in steps of 2, and the pull
            // below is centred on the same line.
            icon_round_line(c, 8.8f, 5.0f, 10.0f, 5.0f);
            icon_round_line(c, 10.0f, 7.0f, 11.2f, 7.0f);
            icon_round_line(c, 8.8f, 9.0f, 10.0f, 9.0f);
            icon_round_line(c, 10.0f, 11.0f, 11.2f, 11.0f);
            icon_rect_centered(c, 8.8f, 12.8f, 11.2f, 15.5f, 0.6f);
            break;
        case 60:  // checked document
            document(c);
            icon_open_polyline(c, kDocumentCheck, kIconCorner);
            break;
        case 61:  // download
            icon_open_polyline(c, kTray, 0.9f);
            // The shaft stops at 12.0, just short of the head's tip at 12.3, and stays above the
            // tray's floor at 16.
            icon_round_line(c, 10.0f, 3.0f, 10.0f, 12.0f);
            icon_open_polyline(c, kHeadDown, kIconCorner);
            break;
        case 62:  // upload
            icon_open_polyline(c, kTray, 0.9f);
            // Here the shaft ends exactly at the tip of kHeadUp, (10, 3.5).
            icon_round_line(c, 10.0f, 12.5f, 10.0f, 3.5f);
            icon_open_polyline(c, kHeadUp, kIconCorner);
            break;
        case 63:  // import
            icon_open_polyline(c, kImportSheet, 0.7f);
            // Passes through the opening in the sheet's left side and ends at the tip of
            // kHeadIntoSheet.
            icon_round_line(c, 2.5f, 10.0f, 11.5f, 10.0f);
            icon_open_polyline(c, kHeadIntoSheet, kIconCorner);
            break;
        case 64:  // export
            icon_open_polyline(c, kExportSheet, 0.7f);
            icon_round_line(c, 8.0f, 10.0f, 17.0f, 10.0f);
            icon_open_polyline(c, kHeadOutOfSheet, kIconCorner);
            break;
        case 65:  // save
            icon_closed_polyline(c, kFloppy, 1.0f);
            icon_open_polyline(c, kFloppyShutter, 0.5f);
            icon_open_polyline(c, kFloppyLabel, 0.5f);
            break;
        case 66:  // archive box
            icon_rect_centered(c, 2.5f, 3.5f, 17.5f, 7.5f, 1.0f);
            icon_open_polyline(c, kArchiveBody, 0.8f);
            icon_round_line(c, 8.0f, 10.5f, 12.0f, 10.5f);
            break;
        case 67:  // inbox
            icon_closed_polyline(c, kInbox, 0.8f);
            icon_open_polyline(c, kInboxSlot, 0.5f);
            break;
        case 68:  // clipboard
            clipboard(c);
            break;
        case 69:  // clipboard with a check
            clipboard(c);
            icon_open_polyline(c, kClipboardCheck, kIconCorner);
            break;
        case 70:  // paper clip
            paper_clip(c);
            break;
        case 71:  // link
            // The arms leave a gap from x = 9 to 11, which the bar at y = 10 bridges.
            chain_link(c, 5.5f, true, 9.0f);
            chain_link(c, 14.5f, false, 11.0f);
            icon_round_line(c, 7.5f, 10.0f, 12.5f, 10.0f);
            break;
        case 72:  // broken link
            // Shorter arms widen the gap from 2 to 4.4, and there is no bar across it. The two
            // short strokes above and below stand at x = 10, the middle of the break.
            chain_link(c, 5.5f, true, 7.8f);
            chain_link(c, 14.5f, false, 12.2f);
            icon_round_line(c, 10.0f, 3.5f, 10.0f, 5.0f);
            icon_round_line(c, 10.0f, 15.0f, 10.0f, 16.5f);
            break;
        default:  // 73: bookmark
            icon_closed_polyline(c, kBookmark, 0.8f);
            break;
    }
    return true;
}

}  // namespace kavri
