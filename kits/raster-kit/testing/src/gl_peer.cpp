/*
 * Draws ImGui draw data with Mesa's off-screen OpenGL and hands the pixels back top row first.
 * start makes the context and then the backend inside it, recording each success in Context so
 * that the destructor undoes just what was reached, whichever step failed. draw relies on that
 * context still being current: it clears, draws, waits, reads the framebuffer and flips the rows.
 */
#include "raster/testing/gl_peer.hpp"

#define GL_GLEXT_PROTOTYPES
#include <GL/osmesa.h>
#include <backends/imgui_impl_opengl3.h>

#include <algorithm>

namespace raster::testing {

struct GlPeer::Context {
    OSMesaContext mesa = nullptr;
    // Mesa draws into this memory while the context is current, so it must not be resized after
    // start.
    std::vector<std::uint32_t> buffer;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool backend = false;
};

std::expected<std::unique_ptr<GlPeer>, std::string> GlPeer::start(std::uint32_t width, std::uint32_t height) {
    std::unique_ptr<GlPeer> peer(new GlPeer);
    peer->context_ = std::make_unique<Context>();
    Context& c = *peer->context_;
    const int attributes[] = {OSMESA_FORMAT, OSMESA_RGBA, OSMESA_DEPTH_BITS, 0, OSMESA_STENCIL_BITS, 0,
                              OSMESA_PROFILE, OSMESA_CORE_PROFILE, OSMESA_CONTEXT_MAJOR_VERSION, 3,
                              OSMESA_CONTEXT_MINOR_VERSION, 3, 0};
    c.mesa = OSMesaCreateContextAttribs(attributes, nullptr);
    if (c.mesa == nullptr) return std::unexpected("OSMesa refused an OpenGL 3.3 core context");
    c.width = width;
    c.height = height;
    c.buffer.assign(std::size_t{width} * height, 0);
    if (!OSMesaMakeCurrent(c.mesa, c.buffer.data(), GL_UNSIGNED_BYTE, static_cast<GLsizei>(width),
                           static_cast<GLsizei>(height))) {
        return std::unexpected("OSMesa could not make its context current");
    }
    if (!ImGui_ImplOpenGL3_Init("#version 330")) return std::unexpected("the OpenGL 3 backend did not start");
    // Set only once the backend has started, so the destructor never shuts down one that is not
    // running.
    c.backend = true;
    ImGui_ImplOpenGL3_NewFrame();  // uploads the font atlas
    return peer;
}

GlPeer::~GlPeer() {
    if (context_ == nullptr) return;
    // The backend deletes its GL objects here, so it must go before the context that holds them.
    if (context_->backend) ImGui_ImplOpenGL3_Shutdown();
    if (context_->mesa != nullptr) OSMesaDestroyContext(context_->mesa);
}

std::vector<std::uint32_t> GlPeer::draw(const ImDrawData& data, std::uint32_t background) {
    const Context& c = *context_;
    glViewport(0, 0, static_cast<GLsizei>(c.width), static_cast<GLsizei>(c.height));
    glClearColor(float(background & 0xFF) / 255.0f, float((background >> 8) & 0xFF) / 255.0f,
                 float((background >> 16) & 0xFF) / 255.0f, float(background >> 24) / 255.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(const_cast<ImDrawData*>(&data));
    glFinish();
    std::vector<std::uint32_t> pixels(std::size_t{c.width} * c.height);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, static_cast<GLsizei>(c.width), static_cast<GLsizei>(c.height), GL_RGBA, GL_UNSIGNED_BYTE,
                 pixels.data());
    // GL's first row is the bottom one.
    for (std::uint32_t y = 0; y < c.height / 2; ++y) {
        // With 5 rows, y takes 0 and 1: rows 0 and 4 change places, then 1 and 3, and the middle
        // row stays.
        std::swap_ranges(pixels.begin() + std::size_t{y} * c.width, pixels.begin() + std::size_t{y + 1} * c.width,
                         pixels.begin() + std::size_t{c.height - 1 - y} * c.width);
    }
    return pixels;
}

}  // namespace raster::testing
