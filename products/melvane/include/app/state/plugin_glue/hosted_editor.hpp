#pragma once
// The application's side of a hosted editor window: the kit's editor handle
// over one embedded editor of the plug-in host, and the waker its frame
// surface calls when a new frame is ready.

#include <memory>

#include "engine/plugins/track_fx_host.hpp"
#include "kavri/hosted/hosted_editor_handle.hpp"
#include "vst3host/editor/frame_surface.hpp"

namespace app {

class RepaintRelay;

// [UI thread] The handle over `editor`: input records pass on as they come,
// resizes with logical size and content scale, every frame call takes the
// newest frame (running the editor's timers), and preferred size, attachment,
// cursor and focus read or go to the editor. A closed editor answers "not
// attached" and draws nothing. Null for a null editor.
std::unique_ptr<kavri::HostedEditorHandle> hosted_editor_window(engine::EmbeddedEditorHandle editor);

// [any-thread] Asks the window for one more frame through `relay`, which the
// shell turns into a wake-up event of its loop; nothing else.
vst3host::RedrawWaker embedded_redraw_waker(std::shared_ptr<RepaintRelay> relay);

}  // namespace app
