#pragma once
// Cancellation as the stretch code polls it: a non-owning callable that
// answers whether the job's token is set.

#include <concepts>
#include <memory>
#include <type_traits>

#include "sync/cancel_token.hpp"

namespace resample {

// Refers to a token or a callable owned by the caller, which must outlive every
// use. A default-constructed check never cancels. Polled from any thread that
// runs the operation; the referred callable must allow that.
class StretchCancel {
public:
    StretchCancel() = default;

    StretchCancel(const concurrency::CancelToken& token)
        : object_(std::addressof(token)), call_([](const void* t) {
              return static_cast<const concurrency::CancelToken*>(t)->is_cancelled();
          }) {}
    StretchCancel(const concurrency::CancelToken&&) = delete;

    template <class F>
        requires(!std::same_as<std::remove_cvref_t<F>, StretchCancel> &&
                 !std::same_as<std::remove_cvref_t<F>, concurrency::CancelToken> &&
                 std::is_invocable_r_v<bool, const F&>)
    StretchCancel(const F& callable)
        : object_(std::addressof(callable)), call_([](const void* f) { return (*static_cast<const F*>(f))(); }) {}

    bool operator()() const { return call_ != nullptr && call_(object_); }

private:
    const void* object_ = nullptr;
    bool (*call_)(const void*) = nullptr;
};

}  // namespace resample
