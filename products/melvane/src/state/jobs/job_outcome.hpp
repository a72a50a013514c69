#pragma once
// A job step's outcome as a result message holds it: the value boxed, the
// error as its English text.

#include "app/state/jobs/job_message.hpp"

#include "engine/model/session_error.hpp"
#include "engine/service/engine_fault.hpp"

#include <expected>
#include <memory>
#include <string>
#include <utility>

namespace app::detail {

inline std::string error_text(std::string text) { return text; }
inline std::string error_text(const engine::EngineFault& fault) { return fault.message(); }
inline std::string error_text(const engine::SessionError& error) { return error.message(); }

template <class T, class E>
JobOutcome<std::shared_ptr<T>> boxed(std::expected<T, E> outcome) {
    if (!outcome) return std::unexpected(error_text(std::move(outcome.error())));
    return std::make_shared<T>(*std::move(outcome));
}

}  // namespace app::detail
