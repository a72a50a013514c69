#pragma once
// ImGui's OpenGL 3 backend on an offscreen Mesa context: draws an ImDrawData
// over an opaque background and reads the pixels back, as a plug-in that
// renders on the GPU would need them.

#include <imgui.h>

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <vector>

namespace raster::testing {

class GlPeer {
public:
    // [one thread] an OpenGL 3.3 core context of width x height pixels, made
    // current, with the backend set up for ImGui's current context (it
    // uploads the font atlas and sets the atlas's TexID).
    [[nodiscard]] static std::expected<std::unique_ptr<GlPeer>, std::string> start(std::uint32_t width,
                                                                                    std::uint32_t height);
    ~GlPeer();
    GlPeer(const GlPeer&) = delete;
    GlPeer& operator=(const GlPeer&) = delete;

    // [the context's thread, the same ImGui context current] clears to
    // `background` (R, G, B, A bytes), draws, waits for the GPU and reads the
    // pixels back: R, G, B, A, rows top to bottom.
    [[nodiscard]] std::vector<std::uint32_t> draw(const ImDrawData& data, std::uint32_t background);

private:
    GlPeer() = default;
    struct Context;
    std::unique_ptr<Context> context_;
};

}  // namespace raster::testing
