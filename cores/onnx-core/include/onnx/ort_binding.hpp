#pragma once
// Binding exactly one ONNX Runtime library per process. Once a path has been
// offered for binding, or a library is bound, every other library is refused
// for the life of the process. [any-thread]; binding is serialised by one lock.

#include <expected>
#include <filesystem>
#include <string>

#include "onnx/ort_library.hpp"
#include "platform/regular_file.hpp"

namespace onnx {

// Opens the identity's file once and measures its length and digest through that descriptor.
// Returns the open file, which is what binding then loads. Errors: the system text of a failed
// open or read; "exact ONNX Runtime integrity failed at <path>: expected <length> bytes/<digest>,
// actual <length> bytes/<digest>" when the file is not the identity's any more.
[[nodiscard]] std::expected<platform::RegularFile, std::string> verify_ort_identity(
    const OrtLibraryIdentity& identity);

// Binds the library `file` holds open (verified as `identity`): succeeds at once when the same
// library is bound already. Errors: "ONNX Runtime is already bound to <path>; refusing different
// exact library <path>"; "ONNX Runtime library path is already latched to <path>; refusing
// different exact library <path>"; "ONNX Runtime failed to load exact library <path>: <loader
// text>"; "ONNX Runtime panicked while loading exact library <path>: <text>"; "ONNX Runtime was
// initialized outside the exact runtime boundary before <path>".
[[nodiscard]] std::expected<void, std::string> bind_onnx_runtime(const OrtLibraryIdentity& identity,
                                                                 const platform::RegularFile& file);

// verify_ort_identity, then bind_onnx_runtime on the verified file.
[[nodiscard]] std::expected<void, std::string> bind_verified_ort(const OrtLibraryIdentity& identity);

// Loads the library `file` holds open, requires version 1.x with x >= 22 and C API version 22,
// and creates the process's runtime environment. True when this call created it. Error: the
// loader's text. Called by bind_onnx_runtime under its lock.
[[nodiscard]] std::expected<bool, std::string> initialize_ort_from(const std::filesystem::path& path,
                                                                   const platform::RegularFile& file);

}  // namespace onnx
