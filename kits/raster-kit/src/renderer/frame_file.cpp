// The recorded frame's binary: a writer appending little-endian fields and a
// reader that checks every field against the bytes left.

#include "raster/frame_file.hpp"

#include <array>
#include <bit>
#include <cstring>
#include <optional>

namespace raster {

std::string_view message(FrameFileError error) noexcept {
    switch (error) {
    case FrameFileError::not_a_frame_file: return "not a recorded frame file";
    case FrameFileError::unsupported_version: return "unsupported recorded frame version";
    case FrameFileError::truncated: return "recorded frame file is truncated";
    case FrameFileError::bad_value: return "recorded frame file holds an invalid value";
    case FrameFileError::trailing_bytes: return "recorded frame file has bytes after the frame";
    }
    // Reached only by a value outside the cases above; with no default label, a compiler can still
    // warn about an enumerator left out.
    return "unknown recorded frame error";
}

namespace {

constexpr std::array<char, 4> kMagic{'R', 'F', 'R', 'M'};
// Four floats and one packed colour, 4 x 4 + 4. read_mesh bounds its vertex count with this, so it
// must change together with the fields write_mesh emits.
constexpr std::size_t kVertexBytes = 20;
// One kind byte and the eight bytes of the number.
constexpr std::size_t kTextureIdBytes = 9;

class Writer {
public:
    void u8(std::uint8_t v) { bytes_.push_back(std::byte{v}); }
    void u32(std::uint32_t v) {
        // Least significant byte first whatever the host's order: 0x01020304 goes out as 04 03 02
        // 01.
        for (int k = 0; k < 4; ++k) u8(static_cast<std::uint8_t>(v >> (8 * k)));
    }
    void u64(std::uint64_t v) {
        u32(static_cast<std::uint32_t>(v));
        u32(static_cast<std::uint32_t>(v >> 32));
    }
    // The bit pattern is stored, not a converted number, so fractions and -0.0 come back
    // unchanged.
    void f32(float v) { u32(std::bit_cast<std::uint32_t>(v)); }
    void count(std::size_t n) { u32(static_cast<std::uint32_t>(n)); }
    void texture(TextureId id) {
        u8(id.kind == TextureKind::user ? 1 : 0);
        u64(id.number);
    }
    // Moves the buffer out, so this is the last call to make on a writer.
    std::vector<std::byte> take() { return std::move(bytes_); }

private:
    std::vector<std::byte> bytes_;
};

// Failure is sticky: once a read runs short, ok_ stays false and every later read returns 0
// without advancing, so callers can read a run of fields and test ok() once. bad_ is a separate
// flag for bytes that are present but invalid; it does not stop reads, so loops have to test it as
// well. The bytes are only viewed and must outlive the reader.
class Reader {
public:
    explicit Reader(std::span<const std::byte> bytes) : bytes_(bytes) {}

    [[nodiscard]] bool ok() const { return ok_; }
    [[nodiscard]] bool at_end() const { return at_ == bytes_.size(); }
    [[nodiscard]] std::size_t left() const { return bytes_.size() - at_; }

    std::uint8_t u8() {
        // at_ advances only when a byte is left, so it never passes the end and left() cannot
        // wrap.
        if (!ok_ || left() < 1) return fail();
        return static_cast<std::uint8_t>(bytes_[at_++]);
    }
    std::uint32_t u32() {
        std::uint32_t v = 0;
        // When the bytes run out midway, the bytes already read stay in the low part and the rest
        // are 0, so the value means nothing until ok() is checked.
        for (int k = 0; k < 4; ++k) v |= std::uint32_t{u8()} << (8 * k);
        return v;
    }
    std::uint64_t u64() {
        // Read in its own statement because the operands of | have no fixed order, and the low
        // half must be consumed first.
        const std::uint64_t low = u32();
        return low | (std::uint64_t{u32()} << 32);
    }
    float f32() { return std::bit_cast<float>(u32()); }
    // A count of items of `item_bytes` each that must fit in the bytes left.
    std::uint32_t count(std::size_t item_bytes) {
        const std::uint32_t n = u32();
        if (!ok_) return 0;  // the count itself was cut short: its low bytes alone are no count
        // The check comes before any caller sizes a vector, so a huge count in a short file costs
        // no allocation. A count of 5 vertices needs 100 bytes left; with 99 it yields 0 and the
        // reader is marked truncated.
        if (std::uint64_t{n} * item_bytes > left()) {
            mark_truncated();
            return 0;
        }
        return n;
    }
    std::optional<TextureId> texture() {
        const std::uint8_t kind = u8();
        const std::uint64_t number = u64();
        // Tested before the kind, so an id cut short counts as truncation and not as a bad value.
        if (!ok_) return std::nullopt;
        if (kind > 1) {
            bad_ = true;
            return std::nullopt;
        }
        return TextureId{kind == 1 ? TextureKind::user : TextureKind::managed, number};
    }
    void mark_bad() { bad_ = true; }
    void mark_truncated() { ok_ = false; }
    [[nodiscard]] bool bad() const { return bad_; }

private:
    std::uint8_t fail() {
        ok_ = false;
        return 0;
    }

    std::span<const std::byte> bytes_;
    std::size_t at_ = 0;
    bool ok_ = true;
    bool bad_ = false;
};

void write_mesh(Writer& w, const Mesh& mesh) {
    w.texture(mesh.texture);
    w.count(mesh.indices.size());
    for (std::uint32_t i : mesh.indices) w.u32(i);
    w.count(mesh.vertices.size());
    for (const RasterVertex& v : mesh.vertices) {
        w.f32(v.x);
        w.f32(v.y);
        w.f32(v.u);
        w.f32(v.v);
        w.u32(v.rgba);
    }
}

std::optional<Mesh> read_mesh(Reader& r) {
    Mesh mesh;
    const auto texture = r.texture();
    if (!texture) return std::nullopt;
    mesh.texture = *texture;
    mesh.indices.resize(r.count(4));
    for (std::uint32_t& i : mesh.indices) i = r.u32();
    mesh.vertices.resize(r.count(kVertexBytes));
    for (RasterVertex& v : mesh.vertices) {
        v.x = r.f32();
        v.y = r.f32();
        v.u = r.f32();
        v.v = r.f32();
        v.rgba = r.u32();
    }
    // One test covers both arrays: a failed count leaves its vector empty, and a short read
    // anywhere above has cleared ok_.
    if (!r.ok()) return std::nullopt;
    return mesh;
}

std::optional<TextureSet> read_set(Reader& r) {
    const auto id = r.texture();
    const std::uint32_t width = r.u32();
    const std::uint32_t height = r.u32();
    const std::uint8_t has_position = r.u8();
    const std::uint32_t x = r.u32();
    const std::uint32_t y = r.u32();
    std::array<std::uint8_t, 4> options{};
    // The fields up to here take 9 + 4 + 4 + 1 + 4 + 4 + 4 = 30 bytes, the minimum size read_frame
    // uses to bound the number of sets.
    for (std::uint8_t& o : options) o = r.u8();
    if (!id || !r.ok()) return std::nullopt;
    // Without the flag the writer puts zeros there; anything else is not a
    // frame it wrote and would not write back to the same bytes.
    if (has_position > 1 || (has_position == 0 && (x != 0 || y != 0))) {
        r.mark_bad();
        return std::nullopt;
    }
    // Compared without multiplying by 4: 2^31 x 2^31 pixels would wrap to 0.
    const std::uint64_t pixel_count = std::uint64_t{width} * height;
    // Must come before the pixel vector is allocated. Rounding down loses nothing: a 4 x 4 image
    // needs 64 bytes, and 63 left gives 15, which is below 16.
    if (pixel_count > r.left() / 4) {
        r.mark_truncated();
        return std::nullopt;
    }
    ImageDelta image{std::vector<std::uint32_t>(pixel_count), width, height, std::nullopt, options};
    if (has_position == 1) image.position = std::array<std::uint32_t, 2>{x, y};
    for (std::uint32_t& p : image.pixels) p = r.u32();
    return TextureSet{*id, std::move(image)};
}

}  // namespace

// The order and width of the fields here are the format; read_frame mirrors them step by step, so
// both must change together.
std::vector<std::byte> write_frame(const RecordedFrame& frame) {
    Writer w;
    for (char c : kMagic) w.u8(static_cast<std::uint8_t>(c));
    w.u32(kFrameFileVersion);
    w.u32(frame.width);
    w.u32(frame.height);
    w.f32(frame.pixels_per_point);
    w.count(frame.primitives.size());
    for (const ClippedPrimitive& p : frame.primitives) {
        for (float f : {p.clip_rect.min_x, p.clip_rect.min_y, p.clip_rect.max_x, p.clip_rect.max_y}) w.f32(f);
        if (const Mesh* mesh = std::get_if<Mesh>(&p.primitive)) {
            w.u8(0);
            write_mesh(w, *mesh);
        } else {
            // Only the kind is kept for anything that is not a mesh; read_frame puts back a
            // default PaintCallback.
            w.u8(1);
        }
    }
    w.count(frame.delta.set.size());
    for (const TextureSet& s : frame.delta.set) {
        w.texture(s.id);
        w.u32(s.image.width);
        w.u32(s.image.height);
        w.u8(s.image.position ? 1 : 0);
        w.u32(s.image.position ? (*s.image.position)[0] : 0);
        w.u32(s.image.position ? (*s.image.position)[1] : 0);
        for (std::uint8_t o : s.image.options) w.u8(o);
        // No pixel count is written. read_set takes it as width x height, so the image must hold
        // exactly that many pixels or every later field shifts.
        for (std::uint32_t p : s.image.pixels) w.u32(p);
    }
    w.count(frame.delta.free.size());
    for (const TextureId& id : frame.delta.free) w.texture(id);
    return w.take();
}

std::expected<RecordedFrame, FrameFileError> read_frame(std::span<const std::byte> bytes) {
    // The size test runs first so that memcmp stays inside the input; empty or very short input is
    // reported as not a frame file.
    if (bytes.size() < kMagic.size() || std::memcmp(bytes.data(), kMagic.data(), kMagic.size()) != 0) {
        return std::unexpected(FrameFileError::not_a_frame_file);
    }
    Reader r(bytes.subspan(kMagic.size()));
    const std::uint32_t version = r.u32();
    if (!r.ok()) return std::unexpected(FrameFileError::truncated);
    if (version != kFrameFileVersion) return std::unexpected(FrameFileError::unsupported_version);

    RecordedFrame frame;
    frame.width = r.u32();
    frame.height = r.u32();
    frame.pixels_per_point = r.f32();
    // The smallest primitive is a paint callback: its clip and its kind.
    const std::uint32_t primitives = r.count(17);
    for (std::uint32_t i = 0; i < primitives && r.ok() && !r.bad(); ++i) {
        // Braced initialisation evaluates left to right, which keeps the four reads in file order;
        // a parenthesised call would not promise that.
        const RectF clip{r.f32(), r.f32(), r.f32(), r.f32()};
        // If the kind byte is missing this gives 0, and read_mesh then fails at once, so no
        // primitive is added.
        const std::uint8_t kind = r.u8();
        if (kind == 1) {
            frame.primitives.push_back({clip, PaintCallback{}});
        } else if (kind == 0) {
            if (auto mesh = read_mesh(r)) frame.primitives.push_back({clip, std::move(*mesh)});
        } else {
            r.mark_bad();
        }
    }
    const std::uint32_t sets = r.count(kTextureIdBytes + 21);
    for (std::uint32_t i = 0; i < sets && r.ok() && !r.bad(); ++i) {
        if (auto set = read_set(r)) frame.delta.set.push_back(std::move(*set));
    }
    const std::uint32_t frees = r.count(kTextureIdBytes);
    for (std::uint32_t i = 0; i < frees && r.ok() && !r.bad(); ++i) {
        if (auto id = r.texture()) frame.delta.free.push_back(*id);
    }
    // Tested before ok(): after a bad value the counts of later sections are still read, from the
    // wrong position, and may mark the reader truncated. The bad value came first and is the one
    // to report.
    if (r.bad()) return std::unexpected(FrameFileError::bad_value);
    if (!r.ok()) return std::unexpected(FrameFileError::truncated);
    if (!r.at_end()) return std::unexpected(FrameFileError::trailing_bytes);
    return frame;
}

}  // namespace raster
