#pragma once
// fx-render's rack effects, also built in process by the tests, which reset
// them too.

#include <memory>
#include <string_view>

#include "tools/render_processor.hpp"

namespace fx::render {

class RackEffect : public RenderProcessor {
public:
    // Back to the state it was built in.
    virtual void reset() = 0;
};

// The named rack effect at `rate` from `options`; nothing for another name.
std::unique_ptr<RackEffect> make_rack_effect(std::string_view name, float rate, RenderOptions& options);

}  // namespace fx::render
