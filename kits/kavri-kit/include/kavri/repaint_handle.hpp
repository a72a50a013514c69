#pragma once
// A repaint request that other threads may keep: it asks the context's shell
// for one more frame while the context lives and does nothing once it has
// ended. Workers hold this, never the context itself.

#include <memory>
#include <mutex>

namespace kavri {

class KitContext;

namespace detail {
// Shared by a context and its handles; the context cuts it when it ends.
struct RepaintLink {
    std::mutex lock;
    const KitContext* context = nullptr;
};
}  // namespace detail

class RepaintHandle {
public:
    // A handle that requests nothing.
    RepaintHandle() = default;
    // [UI thread] A handle on `context`.
    explicit RepaintHandle(const KitContext& context);

    // [any-thread] Asks for one more frame; nothing after the context ended.
    void request() const;

private:
    std::shared_ptr<detail::RepaintLink> link_;
};

}  // namespace kavri
