#pragma once
// Copying parts of the back buffer onto the window (GLX_MESA_copy_sub_buffer),
// where the current OpenGL context offers it: a frame that changed a few
// parts then sends only those, and the back buffer keeps the whole frame
// because it is never swapped.
//
// [UI thread, with the window's context current]

namespace kavri::detail {

class SubBufferCopy {
public:
    // Looks the extension up for the current context's display and drawable.
    SubBufferCopy();
    bool available() const { return copy_ != nullptr; }
    // The part of `width` x `height` pixels whose lower-left corner is (x, y).
    void copy(int x, int y, int width, int height) const;

private:
    void* copy_ = nullptr;  // glXCopySubBufferMESA
};

}  // namespace kavri::detail
