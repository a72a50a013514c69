#pragma once
// What the window system asked of the window this pass, as the shell records
// it for the application: a close request (which the application may
// cancel) and files dropped on the window, with the hover state of a drag in
// progress. Headless contexts record nothing unless a test does.
//
// [UI thread]

#include <filesystem>
#include <optional>
#include <vector>

namespace kavri {

class KitContext;

// One dropped item; a drop without a local file path has none.
struct DroppedFile {
    std::optional<std::filesystem::path> path;
};

// [shell] Records a close request (the system's close button, a quit signal).
void record_close_request(KitContext& context);
// Whether a close request is pending: the shell closes the window after the
// pass unless it was cancelled in it.
bool is_close_requested(const KitContext& context);
// The companion command: drops the pending close request.
void cancel_close_request(KitContext& context);

// [shell] Appends a dropped file for the next pass.
void record_dropped_file(KitContext& context, DroppedFile file);
// The files dropped since the last call, in drop order; the list is emptied.
std::vector<DroppedFile> take_dropped_files(KitContext& context);

// [shell] Whether files are being dragged over the window.
void set_files_hovered(KitContext& context, bool hovered);
bool files_hovered(const KitContext& context);

}  // namespace kavri
