#pragma once
// Which library the process has latched and bound; one per process.

#include <expected>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "onnx/ort_library.hpp"

namespace onnx::detail {

class OrtOwnership {
public:
    // Loads the latched library; true when it created the runtime environment.
    using Initializer = std::function<std::expected<bool, std::string>()>;

    // [any-thread] The binding steps under this object's lock; `initialize` runs only when
    // nothing is bound and the path is (now) latched. Errors: the texts of bind_onnx_runtime.
    [[nodiscard]] std::expected<void, std::string> bind(const OrtLibraryIdentity& identity,
                                                        const Initializer& initialize);

private:
    std::mutex lock_;
    std::optional<std::filesystem::path> latched_path_;
    std::optional<OrtLibraryIdentity> bound_;
};

// The process's one ownership record, created on first use.
OrtOwnership& process_ort_ownership();

}  // namespace onnx::detail
