/*
 * Takes a library file from a measured identity to a runtime the whole process can use.
 * bind_verified_ort opens and hashes the file, then passes that same open file through
 * OrtOwnership::bind to initialize_ort_from, which loads it, creates the environment and publishes
 * the result. The ownership lock covers latching, loading and recording, while readers take the
 * published pointer without it. A failed load leaves the path latched but nothing bound, so only
 * the same path can be tried again.
 */
#include "onnx/ort_binding.hpp"

#include <fmt/format.h>

#include <atomic>
#include <charconv>
#include <exception>
#include <optional>

#include "onnx/sha256.hpp"
#include "ort_api.hpp"
#include "ort_loader.hpp"
#include "ort_ownership.hpp"
#include "platform/dynamic_library.hpp"

namespace onnx {

namespace fs = std::filesystem;

namespace detail {

namespace {

// The loaded library and its runtime; written once under the ownership lock,
// then only read. The library stays loaded until the process exits.
struct ProcessRuntime {
    // Holds the library whose code and table `runtime` points into; dropping it would leave those
    // pointers dangling.
    std::optional<platform::DynamicLibrary> library;
    // g_bound_runtime publishes the address of this member, so the enclosing object must stay
    // where it is.
    BoundRuntime runtime;
};

ProcessRuntime& process_runtime() {
    static ProcessRuntime* runtime = new ProcessRuntime();  // never destroyed: sessions may outlive statics
    return *runtime;
}

std::atomic<const BoundRuntime*> g_bound_runtime{nullptr};

}  // namespace

// Compares the minor version as a number, not as text. "1.22.0" leaves "22.0", parsing stops at
// the dot and 22 passes; "1.9.1" gives 9 and fails. A missing or overflowing number sets the error
// and is refused too.
bool supported_ort_version(std::string_view version) {
    if (!version.starts_with("1.")) return false;
    version.remove_prefix(2);
    unsigned minor = 0;
    const auto [end, error] = std::from_chars(version.data(), version.data() + version.size(), minor);
    return error == std::errc() && end != version.data() && minor >= 22;
}

std::expected<LoadedOrt, std::string> load_ort_api(const platform::RegularFile& file) {
    auto library = platform::DynamicLibrary::load(file);
    if (!library) return std::unexpected(library.error());
    auto entry = library->symbol("OrtGetApiBase");
    if (!entry) return std::unexpected(entry.error());
    const OrtApiBase* base = reinterpret_cast<GetApiBaseFn>(*entry)();
    if (base == nullptr) return std::unexpected(std::string("OrtGetApiBase returned no API"));
    const char* version = base->GetVersionString();
    // A string_view must not be built from a null pointer; the empty text used instead fails the
    // version check below.
    const std::string_view version_text = version != nullptr ? version : "";
    if (!supported_ort_version(version_text)) {
        return std::unexpected(fmt::format("version {} is not 1.x with x at least 22", version_text));
    }
    // A separate check from the version text: the library itself decides whether it offers this
    // table.
    const OrtApi* api = base->GetApi(kOrtApiVersion);
    if (api == nullptr) {
        return std::unexpected(fmt::format("version {} does not offer C API version {}", version_text, kOrtApiVersion));
    }
    return LoadedOrt{std::move(*library), api};
}

// The acquire pairs with the release store in initialize_ort_from, so a reader that sees the
// pointer also sees the filled api and env.
const BoundRuntime* bound_runtime() noexcept { return g_bound_runtime.load(std::memory_order_acquire); }

std::expected<void, std::string> OrtOwnership::bind(const OrtLibraryIdentity& identity,
                                                    const Initializer& initialize) {
    std::lock_guard guard(lock_);
    if (bound_) {
        // Length and digest count as well as path, so a changed file at the bound path is refused
        // as a different library.
        if (bound_->same_library(identity)) return {};
        return std::unexpected(fmt::format("ONNX Runtime is already bound to {}; refusing different exact library {}",
                                           bound_->path.string(), identity.path.string()));
    }
    // If loading A failed earlier, A may be tried again, but B is refused here even though nothing
    // is bound.
    if (latched_path_ && *latched_path_ != identity.path) {
        return std::unexpected(
            fmt::format("ONNX Runtime library path is already latched to {}; refusing different exact library {}",
                        latched_path_->string(), identity.path.string()));
    }
    // Set before the load, so the latch holds even when initialize fails.
    latched_path_ = identity.path;
    // Runs with lock_ held; the mutex is not recursive, so an initializer must not call bind on
    // this object.
    auto created = initialize();
    if (!created) return std::unexpected(created.error());
    // False means an environment already existed although this record has nothing bound, as after
    // a direct call to initialize_ort_from.
    if (!*created) {
        return std::unexpected(fmt::format("ONNX Runtime was initialized outside the exact runtime boundary before {}",
                                           identity.path.string()));
    }
    bound_ = identity;
    return {};
}

OrtOwnership& process_ort_ownership() {
    static OrtOwnership* ownership = new OrtOwnership();
    return *ownership;
}

}  // namespace detail

std::expected<platform::RegularFile, std::string> verify_ort_identity(const OrtLibraryIdentity& identity) {
    auto file = platform::RegularFile::open(identity.path.string());
    if (!file) {
        if (file.error().kind == platform::RegularFile::OpenError::Kind::NotRegular) {
            return std::unexpected(fmt::format("exact ONNX Runtime library is not a file: {}", identity.path.string()));
        }
        return std::unexpected(file.error().io.message());
    }
    auto digest = sha256_hex(*file);
    if (!digest) return std::unexpected(digest.error());
    // Both values come from the open file, not from a fresh look at the path.
    if (file->size() != identity.length || *digest != identity.sha256) {
        return std::unexpected(fmt::format(
            "exact ONNX Runtime integrity failed at {}: expected {} bytes/{}, actual {} bytes/{}",
            identity.path.string(), identity.length, identity.sha256, file->size(), *digest));
    }
    // Passing on the open file ties the later load to the file that was just hashed, even if the
    // path is replaced meanwhile.
    return std::move(*file);
}

// Reads and writes the process state without a lock of its own, so it relies on the caller's.
// `path` serves only the error texts; the load goes through `file`.
std::expected<bool, std::string> initialize_ort_from(const fs::path& path, const platform::RegularFile& file) {
    using namespace detail;
    const auto failed = [&](std::string_view text) {
        return std::unexpected(fmt::format("ONNX Runtime failed to load exact library {}: {}", path.string(), text));
    };
    try {
        ProcessRuntime& state = process_runtime();
        if (state.runtime.api != nullptr) return false;

        auto loaded = load_ort_api(file);
        if (!loaded) return failed(loaded.error());
        const OrtApi* api = loaded->api;

        OrtEnv* env = nullptr;
        if (OrtStatus* status = api->CreateEnv(kOrtLoggingFatal, "melvane", &env)) {
            // Copied into a string because releasing the status ends the life of its text.
            const std::string message = api->GetErrorMessage(status);
            api->ReleaseStatus(status);
            return failed(message);
        }
        // Publishing comes last: once the pointer is stored, other threads may read the record
        // without a lock, so library, api and env must be in place.
        state.library = std::move(loaded->library);
        state.runtime = BoundRuntime{api, env};
        g_bound_runtime.store(&state.runtime, std::memory_order_release);
        return true;
    } catch (const std::exception& e) {
        // Turns exceptions into error texts. One thrown before the state is filled leaves api
        // null, so a retry of the same path starts afresh.
        return std::unexpected(
            fmt::format("ONNX Runtime panicked while loading exact library {}: {}", path.string(), e.what()));
    } catch (...) {
        return std::unexpected(fmt::format("ONNX Runtime panicked while loading exact library {}: non-string panic payload",
                                           path.string()));
    }
}

std::expected<void, std::string> bind_onnx_runtime(const OrtLibraryIdentity& identity,
                                                   const platform::RegularFile& file) {
    // Capturing by reference is sound because bind calls the initializer before it returns and
    // does not keep it.
    return detail::process_ort_ownership().bind(identity, [&] { return initialize_ort_from(identity.path, file); });
}

std::expected<void, std::string> bind_verified_ort(const OrtLibraryIdentity& identity) {
    auto file = verify_ort_identity(identity);
    if (!file) return std::unexpected(file.error());
    return bind_onnx_runtime(identity, *file);
}

}  // namespace onnx
