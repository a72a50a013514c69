/*
 * Keeps window requests in the context's UI state: a close flag, the dropped files and a hover
 * flag. A flag without a stored value reads as false. Reading the close flag leaves it set until
 * it is cancelled, while dropped files gather in order until one call takes them all.
 */
#include "kavri/window_requests.hpp"

#include "kavri/kit_context.hpp"

namespace kavri {

namespace {

KitId close_id() { return KitId::of("kavri-close-request"); }
KitId dropped_id() { return KitId::of("kavri-dropped-files"); }
KitId hover_id() { return KitId::of("kavri-files-hovered"); }

}  // namespace

void record_close_request(KitContext& context) { write_ui_state(context, close_id(), true); }

bool is_close_requested(const KitContext& context) { return read_ui_state<bool>(context, close_id()).value_or(false); }

void cancel_close_request(KitContext& context) { clear_ui_state<bool>(context, close_id()); }

void record_dropped_file(KitContext& context, DroppedFile file) {
    update_ui_state(context, dropped_id(), std::vector<DroppedFile>{},
                    [&](std::vector<DroppedFile>& files) { files.push_back(std::move(file)); });
}

// Taking empties the store, so a second call before the next drop returns an empty list.
std::vector<DroppedFile> take_dropped_files(KitContext& context) {
    return take_ui_state<std::vector<DroppedFile>>(context, dropped_id()).value_or(std::vector<DroppedFile>{});
}

void set_files_hovered(KitContext& context, bool hovered) { write_ui_state(context, hover_id(), hovered); }

bool files_hovered(const KitContext& context) { return read_ui_state<bool>(context, hover_id()).value_or(false); }

}  // namespace kavri
