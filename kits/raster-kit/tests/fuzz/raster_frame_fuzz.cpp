// Arbitrary bytes as a recorded frame file: no crash and no allocation beyond
// what the bytes hold; a frame that reads writes back to the same bytes, and
// a small one renders (a broken mesh throws ContractViolation).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "raster/contract.hpp"
#include "raster/frame_file.hpp"
#include "raster/raster_renderer.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(data), size);
    const auto frame = raster::read_frame(bytes);
    if (!frame) return 0;
    const std::vector<std::byte> again = raster::write_frame(*frame);
    if (again.size() != bytes.size() || !std::equal(again.begin(), again.end(), bytes.begin())) std::abort();
    if (frame->width == 0 || frame->height == 0 || frame->width > 256 || frame->height > 256) return 0;
    raster::RasterRenderer renderer(false, nullptr, raster::SimdLevel::scalar);
    std::vector<std::uint32_t> pixels(std::size_t{frame->width} * frame->height);
    try {
        renderer.render_frame(raster::surface_view(pixels, frame->width, frame->height), frame->primitives,
                              frame->delta, frame->pixels_per_point);
    } catch (const raster::ContractViolation&) {
    }
    return 0;
}
