#pragma once
// What an open editor drives each frame, and how one is built for a view.

#include <memory>

#include "sorvint/plugin/state/editor_host.hpp"

namespace kavri {
class KitContext;
}

namespace sorvint {

// [editor-thread] Every call comes from the thread that runs the editor's
// frames: the host's UI thread with a child window, the editor thread on a
// frame surface.
class EditorApp {
public:
    virtual ~EditorApp() = default;
    // Before each drawn frame, outside the kit's pass.
    virtual void before_frame(kavri::KitContext& kit) = 0;
    // The body of the pass, inside the editor's full-size window.
    virtual void update(kavri::KitContext& kit) = 0;
    // Once, when the editor closes (an unfinished gesture ends here).
    virtual void on_close() = 0;
    // Whether the host side changed so that a frame is due without input.
    virtual bool needs_redraw() = 0;
};

// Builds the editor of one attach. `host` outlives the editor; may throw.
using EditorAppConstructor = std::unique_ptr<EditorApp> (*)(EditorHost& host, const EditorHostTable& table);

}  // namespace sorvint
