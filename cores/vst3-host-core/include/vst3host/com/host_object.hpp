#pragma once
// The common shape of every object the host hands to a plug-in: interface
// faces laid out as the VST3 ABI requires, one 64-bit reference count
// starting at 1, a content lock, and entry points that are noexcept (a fault
// escaping one ends the process instead of unwinding into plug-in code).

#include <atomic>
#include <cstdint>
#include <exception>
#include <mutex>
#include <utility>

#include "vst3/base.h"

namespace vst3host {

class HostObject;

// One interface as the plug-in sees it: the table pointer first, as the ABI
// requires, then the object it belongs to.
struct InterfaceFace {
    const void* vtbl;
    HostObject* owner;
};

class HostObject {
public:
    HostObject(const HostObject&) = delete;
    HostObject& operator=(const HostObject&) = delete;

    // FUnknown, shared by every face of the object.
    vst3_tresult query_interface(const void* iid, void** out) noexcept;
    std::uint32_t add_ref() noexcept;
    std::uint32_t release() noexcept;

    // The face answering `iid` (FUnknown excluded), or null; a null `iid`
    // asks for the first face, which also answers FUnknown.
    virtual InterfaceFace* face_for(const void* iid) noexcept = 0;

protected:
    HostObject() = default;
    virtual ~HostObject() = default;

private:
    std::atomic<std::uint64_t> count_{1};
};

// The object behind a face pointer handed to the plug-in.
template <class Object>
Object& owner_of(void* self) noexcept {
    return static_cast<Object&>(*static_cast<InterfaceFace*>(self)->owner);
}

// For face_for: `face` when `iid` is null (the first face) or `id`.
inline InterfaceFace* face_if(const void* iid, const vst3::Tuid& id, InterfaceFace& face) noexcept {
    return iid == nullptr || vst3::iid_equal(iid, id) ? &face : nullptr;
}

// Table entries: the FUnknown slots, and one trampoline per method.
vst3_tresult VST3_API face_query_interface(void* self, const vst3_tuid iid, void** out) noexcept;
std::uint32_t VST3_API face_add_ref(void* self) noexcept;
std::uint32_t VST3_API face_release(void* self) noexcept;

template <auto Method>
struct Entry;
template <class Object, class R, class... Args, R (Object::*Method)(Args...) noexcept>
struct Entry<Method> {
    static R VST3_API call(void* self, Args... args) noexcept { return (owner_of<Object>(self).*Method)(args...); }
};

// Runs `body`; a fault inside it gives `fallback` (the contained entries:
// stream methods and resizeView answer kInternalError).
template <class R, class Body>
R contain(R fallback, Body&& body) noexcept {
    try {
        return std::forward<Body>(body)();
    } catch (...) {
        return fallback;
    }
}

// The contents of an object under its mutex. Plug-in code is never called
// while it is held, and nothing inside throws, so it is never left poisoned.
template <class Contents>
class ContentLock {
public:
    template <class... Args>
    explicit ContentLock(Args&&... args) : contents_(std::forward<Args>(args)...) {}

    template <class Body>
    decltype(auto) with(Body&& body) {
        std::lock_guard lock(mutex_);
        return std::forward<Body>(body)(contents_);
    }
    // The contents without the mutex: only for the host's own writes and
    // reads between process calls, when no plug-in call can reach them.
    Contents& unguarded() { return contents_; }
    // Runs `body` only when the lock is free; false when it is held elsewhere.
    template <class Body>
    bool try_with(Body&& body) {
        std::unique_lock lock(mutex_, std::try_to_lock);
        if (!lock.owns_lock()) return false;
        std::forward<Body>(body)(contents_);
        return true;
    }

private:
    std::mutex mutex_;
    Contents contents_;
};

// One owned reference to a host object, released on destruction.
template <class Object>
class HostRef {
public:
    HostRef() = default;
    explicit HostRef(Object* adopted) : object_(adopted) {}
    HostRef(const HostRef& other) : object_(other.object_) {
        if (object_ != nullptr) object_->add_ref();
    }
    HostRef(HostRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    HostRef& operator=(HostRef other) noexcept {
        std::swap(object_, other.object_);
        return *this;
    }
    ~HostRef() {
        if (object_ != nullptr) object_->release();
    }

    Object* get() const { return object_; }
    Object* operator->() const { return object_; }
    Object& operator*() const { return *object_; }
    explicit operator bool() const { return object_ != nullptr; }

private:
    Object* object_ = nullptr;
};

// A new object with one reference, or an empty ref when memory runs out.
template <class Object, class... Args>
HostRef<Object> make_host_object(Args&&... args) {
    try {
        return HostRef<Object>(new Object(std::forward<Args>(args)...));
    } catch (const std::bad_alloc&) {
        return {};
    }
}

}  // namespace vst3host
