/*
 * Supplies the reference count and interface lookup behind the host objects that plug-ins hold.
 * The three face functions fill the first entries of the vtables; each goes from the face pointer
 * to its owning HostObject, so the faces of one object share one count. A derived class supplies
 * face_for, which query_interface uses to find the face for an id.
 */
#include "vst3host/com/host_object.hpp"

#include <limits>

namespace vst3host {

vst3_tresult HostObject::query_interface(const void* iid, void** out) noexcept {
    if (out != nullptr) *out = nullptr;
    if (out == nullptr || iid == nullptr) return VST3_INVALID_ARGUMENT;
    InterfaceFace* face = face_for(iid);
    // A class need not list the base interface itself: a null id asks face_for for the face that
    // stands for it.
    if (face == nullptr && vst3::iid_equal(iid, vst3::kIidFUnknown)) face = face_for(nullptr);
    if (face == nullptr) return VST3_NO_INTERFACE;
    // This reference belongs to the caller, who has to release it.
    add_ref();
    *out = face;
    return VST3_RESULT_OK;
}

std::uint32_t HostObject::add_ref() noexcept {
    // Relaxed order is enough, since whoever adds a reference already relies on one that keeps the
    // object alive.
    const std::uint64_t count = count_.fetch_add(1, std::memory_order_relaxed) + 1;
    // A count past the signed 64-bit range is a broken host invariant.
    if (count > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) std::terminate();
    return count > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                              : static_cast<std::uint32_t>(count);
}

std::uint32_t HostObject::release() noexcept {
    // The ordering makes writes by the other holders visible to the one that deletes the object.
    const std::uint64_t count = count_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (count == 0) {
        delete this;
        return 0;
    }
    return count > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                              : static_cast<std::uint32_t>(count);
}

vst3_tresult VST3_API face_query_interface(void* self, const vst3_tuid iid, void** out) noexcept {
    return owner_of<HostObject>(self).query_interface(iid, out);
}

std::uint32_t VST3_API face_add_ref(void* self) noexcept { return owner_of<HostObject>(self).add_ref(); }

std::uint32_t VST3_API face_release(void* self) noexcept { return owner_of<HostObject>(self).release(); }

}  // namespace vst3host
