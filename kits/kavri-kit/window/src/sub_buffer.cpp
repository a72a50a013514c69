/*
 * Looks up the GLX call that copies part of the back buffer once, at construction, and makes it a
 * no-op where it is not offered.
 */
#include "sub_buffer.hpp"

#include <GL/glx.h>
#include <GL/glxext.h>

#include <cstring>

namespace kavri::detail {

SubBufferCopy::SubBufferCopy() {
    Display* display = glXGetCurrentDisplay();
    if (display == nullptr || glXGetCurrentDrawable() == 0) return;
    const char* extensions = glXQueryExtensionsString(display, DefaultScreen(display));
    // Needed beside the lookup: glXGetProcAddressARB may return a pointer even for functions the
    // display does not support.
    if (extensions == nullptr || std::strstr(extensions, "GLX_MESA_copy_sub_buffer") == nullptr) return;
    copy_ = reinterpret_cast<void*>(glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXCopySubBufferMESA")));
}

void SubBufferCopy::copy(int x, int y, int width, int height) const {
    if (copy_ == nullptr) return;
    const auto copy = reinterpret_cast<PFNGLXCOPYSUBBUFFERMESAPROC>(copy_);
    copy(glXGetCurrentDisplay(), glXGetCurrentDrawable(), x, y, width, height);
}

}  // namespace kavri::detail
