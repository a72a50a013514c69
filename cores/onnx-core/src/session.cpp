/*
 * Wraps the runtime's C interface in owning C++ objects: a session is created from model bytes in
 * memory, run on float tensors, and its results come back as named, shaped tensors.
 * RunOptions::create and Session::create take the function table from detail::bound_runtime() and
 * fail with a fixed text while that is null, so a library has to be bound first. Each handle keeps
 * a pointer to that table beside the object it owns, because the release functions are entries of
 * the table. A failed runtime call yields a status, whose text becomes the error of the returned
 * std::expected.
 */
#include "onnx/session.hpp"

#include <fmt/format.h>

#include <cstring>

#include "ort_api.hpp"

namespace onnx {

namespace detail {

namespace {

constexpr const char* kNotBound = "ONNX Runtime is not bound";

// The runtime's message of a failed call; the status is released.
std::string take_message(const OrtApi& api, OrtStatus* status) {
    // The text belongs to the status, so it is copied into a string before the status is released.
    std::string message = api.GetErrorMessage(status);
    api.ReleaseStatus(status);
    return message;
}

}  // namespace

// Session::create fills this step by step, so it may be destroyed half filled. If session creation
// fails, both pointers are still null and nothing is released. The api pointer must be set before
// either of the others, since the destructor calls through it.
struct SessionHandles {
    SessionHandles() = default;
    SessionHandles(const SessionHandles&) = delete;
    SessionHandles& operator=(const SessionHandles&) = delete;

    const OrtApi* api = nullptr;
    OrtSession* session = nullptr;
    OrtMemoryInfo* cpu_memory = nullptr;

    ~SessionHandles() {
        if (cpu_memory != nullptr) api->ReleaseMemoryInfo(cpu_memory);
        if (session != nullptr) api->ReleaseSession(session);
    }
};

// Each handle owns one runtime object and releases it once.
struct RunOptionsHandle {
    RunOptionsHandle(const OrtApi* api, OrtRunOptions* options) : api(api), options(options) {}
    RunOptionsHandle(const RunOptionsHandle&) = delete;
    RunOptionsHandle& operator=(const RunOptionsHandle&) = delete;
    // There is no null test here: RunOptions::create builds the handle after CreateRunOptions has
    // succeeded.
    ~RunOptionsHandle() { api->ReleaseRunOptions(options); }

    const OrtApi* api;
    OrtRunOptions* options;
};

// Unlike the run options, the value may be null. Session::run creates input handles empty and lets
// the runtime fill them, and it also wraps output slots that a failed run left null.
struct ValueHandle {
    explicit ValueHandle(const OrtApi* api, OrtValue* value = nullptr) : api(api), value(value) {}
    ValueHandle(const ValueHandle&) = delete;
    ValueHandle& operator=(const ValueHandle&) = delete;
    ~ValueHandle() {
        if (value != nullptr) api->ReleaseValue(value);
    }

    const OrtApi* api;
    OrtValue* value;
};

namespace {

// Session::create needs the options until the session exists; this guard releases them on each of
// its return paths.
struct OptionsGuard {
    const OrtApi* api;
    OrtSessionOptions* options = nullptr;
    ~OptionsGuard() {
        if (options != nullptr) api->ReleaseSessionOptions(options);
    }
};

// The names of the session's inputs or outputs, copied out of the runtime's allocator.
std::expected<std::vector<std::string>, std::string> session_names(const OrtApi& api, const OrtSession* session,
                                                                    bool inputs) {
    // This is the runtime's shared default allocator, so it is used here but not released.
    OrtAllocator* allocator = nullptr;
    if (OrtStatus* s = api.GetAllocatorWithDefaultOptions(&allocator)) return std::unexpected(take_message(api, s));
    std::size_t count = 0;
    OrtStatus* s = inputs ? api.SessionGetInputCount(session, &count) : api.SessionGetOutputCount(session, &count);
    if (s != nullptr) return std::unexpected(take_message(api, s));
    std::vector<std::string> names;
    for (std::size_t i = 0; i < count; ++i) {
        char* name = nullptr;
        s = inputs ? api.SessionGetInputName(session, i, allocator, &name)
                   : api.SessionGetOutputName(session, i, allocator, &name);
        if (s != nullptr) return std::unexpected(take_message(api, s));
        // The runtime allocated the name with this allocator, which must also free it. The copy
        // has to come first.
        names.emplace_back(name);
        if (OrtStatus* f = api.AllocatorFree(allocator, name)) return std::unexpected(take_message(api, f));
    }
    return names;
}

}  // namespace

}  // namespace detail

using detail::take_message;

// Gives the type names used in the error text of Tensor::copy_as. A type without a case keeps its
// number, so 7 becomes "element type 7".
std::string element_type_name(std::int32_t type) {
    switch (type) {
    case static_cast<std::int32_t>(ElementType::Float): return "float32";
    case static_cast<std::int32_t>(ElementType::Double): return "float64";
    default: return fmt::format("element type {}", type);
    }
}

// ---- RunOptions

RunOptions::RunOptions(std::unique_ptr<detail::RunOptionsHandle> handle) : handle_(std::move(handle)) {}
// Defaulted here, where RunOptionsHandle is a complete type, as unique_ptr needs to delete it. The
// same holds for the defaulted members of Tensor and Session below.
RunOptions::~RunOptions() = default;

std::expected<std::shared_ptr<RunOptions>, std::string> RunOptions::create() {
    const detail::BoundRuntime* runtime = detail::bound_runtime();
    if (runtime == nullptr) return std::unexpected(std::string(detail::kNotBound));
    const detail::OrtApi& api = *runtime->api;
    detail::OrtRunOptions* options = nullptr;
    if (detail::OrtStatus* s = api.CreateRunOptions(&options)) return std::unexpected(take_message(api, s));
    auto handle = std::make_unique<detail::RunOptionsHandle>(&api, options);
    return std::shared_ptr<RunOptions>(new RunOptions(std::move(handle)));
}

// Sets a flag inside the runtime's options object, which makes a run using these options fail. The
// flag stays set, so a later run needs fresh options. A failure cannot be reported from here, but
// its status must still be released.
void RunOptions::terminate() const noexcept {
    const detail::OrtApi& api = *handle_->api;
    if (detail::OrtStatus* s = api.RunOptionsSetTerminate(handle_->options)) api.ReleaseStatus(s);
}

// ---- Tensor

Tensor::Tensor(Tensor&&) noexcept = default;
Tensor& Tensor::operator=(Tensor&&) noexcept = default;
Tensor::~Tensor() = default;

// Copies the elements out, so the result outlives the tensor. The stored type must be exactly the
// wanted one; nothing is converted. Reading a float64 output "pitch" as float gives "cannot read
// pitch of float64 as float32".
template <class T>
std::expected<std::vector<T>, std::string> Tensor::copy_as(ElementType wanted) const {
    if (element_type_ != static_cast<std::int32_t>(wanted)) {
        return std::unexpected(fmt::format("cannot read {} of {} as {}", name_, element_type_name(element_type_),
                                           element_type_name(static_cast<std::int32_t>(wanted))));
    }
    const detail::OrtApi& api = *value_->api;
    void* data = nullptr;
    if (detail::OrtStatus* s = api.GetTensorMutableData(value_->value, &data)) {
        return std::unexpected(take_message(api, s));
    }
    std::vector<T> copy(element_count_);
    // The count is in elements and memcpy takes bytes: 10 doubles are 80 bytes. An empty tensor
    // skips the call, because memcpy must not be given null pointers even for zero bytes.
    if (!copy.empty()) std::memcpy(copy.data(), data, copy.size() * sizeof(T));
    return copy;
}

std::expected<std::vector<double>, std::string> Tensor::copy_f64() const { return copy_as<double>(ElementType::Double); }
std::expected<std::vector<float>, std::string> Tensor::copy_f32() const { return copy_as<float>(ElementType::Float); }

// ---- Session

Session::Session(std::unique_ptr<detail::SessionHandles> handles) : handles_(std::move(handles)) {}
Session::Session(Session&&) noexcept = default;
Session& Session::operator=(Session&&) noexcept = default;
Session::~Session() = default;

// The stage in the error tells which step failed: Options for a missing binding, the options
// object, the thread count or the arena setting; Configuration for a config entry; Creation for
// the session, the memory description and the names.
std::expected<Session, SessionError> Session::create(std::span<const std::uint8_t> model,
                                                     const SessionSettings& settings) {
    using Stage = SessionError::Stage;
    const detail::BoundRuntime* runtime = detail::bound_runtime();
    if (runtime == nullptr) return std::unexpected(SessionError{Stage::Options, detail::kNotBound});
    const detail::OrtApi& api = *runtime->api;
    // Uses up the status: take_message releases it, so it must not be touched afterwards.
    const auto fail = [&](Stage stage, detail::OrtStatus* s) {
        return std::unexpected(SessionError{stage, take_message(api, s)});
    };

    detail::OptionsGuard options{&api};
    if (detail::OrtStatus* s = api.CreateSessionOptions(&options.options)) return fail(Stage::Options, s);
    if (detail::OrtStatus* s = api.SetIntraOpNumThreads(options.options, settings.intra_op_threads)) {
        return fail(Stage::Options, s);
    }
    // An arena keeps its largest size for the session's life; without it a
    // run's working memory is freed when the run ends.
    if (detail::OrtStatus* s = api.DisableCpuMemArena(options.options)) return fail(Stage::Options, s);
    for (const auto& [key, value] : settings.config_entries) {
        if (detail::OrtStatus* s = api.AddSessionConfigEntry(options.options, key.c_str(), value.c_str())) {
            return fail(Stage::Configuration, s);
        }
    }

    auto handles = std::make_unique<detail::SessionHandles>();
    // Set before the session is created, because the destructor of the handles releases through it
    // on the early returns below.
    handles->api = &api;
    if (detail::OrtStatus* s =
            api.CreateSessionFromArray(runtime->env, model.data(), model.size(), options.options, &handles->session)) {
        return fail(Stage::Creation, s);
    }
    // Describes plain CPU memory. It is made once and kept with the session, since run() needs it
    // for each input tensor.
    if (detail::OrtStatus* s =
            api.CreateCpuMemoryInfo(detail::kOrtArenaAllocator, detail::kOrtMemTypeDefault, &handles->cpu_memory)) {
        return fail(Stage::Creation, s);
    }
    auto inputs = detail::session_names(api, handles->session, true);
    if (!inputs) return std::unexpected(SessionError{Stage::Creation, inputs.error()});
    auto outputs = detail::session_names(api, handles->session, false);
    if (!outputs) return std::unexpected(SessionError{Stage::Creation, outputs.error()});

    Session session(std::move(handles));
    // The names are kept so that run() need not ask again. The order of output_names_ is also the
    // order of the tensors that run() returns.
    session.input_names_ = std::move(*inputs);
    session.output_names_ = std::move(*outputs);
    return session;
}

// Wraps the inputs, runs the model for all of its outputs, then reads type and shape of each
// result. The input data is not copied, so the caller's buffers must stay alive and unchanged
// until this returns.
std::expected<std::vector<Tensor>, std::string> Session::run(const RunOptions& options,
                                                             std::span<const TensorInput> inputs) const {
    const detail::OrtApi& api = *handles_->api;

    // These handles own the input values until the function returns; input_pointers holds the same
    // values as the plain array that Run expects.
    std::vector<std::unique_ptr<detail::ValueHandle>> input_values;
    std::vector<const detail::OrtValue*> input_pointers;
    std::vector<std::string> input_name_storage;
    std::vector<const char*> input_name_pointers;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const TensorInput& input = inputs[i];
        detail::ValueHandle& value = *input_values.emplace_back(std::make_unique<detail::ValueHandle>(&api));
        // The runtime does not write to inputs; the pointer is non-const only in its signature.
        void* data = const_cast<float*>(input.data.data());
        if (detail::OrtStatus* s = api.CreateTensorWithDataAsOrtValue(
                handles_->cpu_memory, data, input.data.size_bytes(), input.shape.data(), input.shape.size(),
                detail::kOrtElementFloat, &value.value)) {
            return std::unexpected(take_message(api, s));
        }
        input_pointers.push_back(value.value);
        input_name_storage.emplace_back(input.name);
    }
    // Taken only once the storage is complete. While the vector grows its strings move, and a
    // short string keeps its characters inside itself, so earlier pointers would dangle.
    for (const std::string& name : input_name_storage) input_name_pointers.push_back(name.c_str());
    std::vector<const char*> output_name_pointers;
    for (const std::string& name : output_names_) output_name_pointers.push_back(name.c_str());

    // A null slot asks the runtime to allocate that output itself.
    std::vector<detail::OrtValue*> raw_outputs(output_names_.size(), nullptr);
    detail::OrtStatus* status =
        api.Run(handles_->session, options.handle_->options, input_name_pointers.data(), input_pointers.data(),
                input_pointers.size(), output_name_pointers.data(), output_name_pointers.size(), raw_outputs.data());

    // Outputs are owned at once, so that every exit below releases them.
    std::vector<Tensor> outputs;
    outputs.reserve(output_names_.size());
    for (std::size_t i = 0; i < output_names_.size(); ++i) {
        Tensor& output = outputs.emplace_back(Tensor());
        output.name_ = output_names_[i];
        output.value_ = std::make_unique<detail::ValueHandle>(&api, raw_outputs[i]);
    }
    if (status != nullptr) return std::unexpected(take_message(api, status));

    for (Tensor& output : outputs) {
        detail::OrtTensorTypeAndShapeInfo* info = nullptr;
        if (detail::OrtStatus* s = api.GetTensorTypeAndShape(output.value_->value, &info)) {
            return std::unexpected(take_message(api, s));
        }
        // The type and shape description is a separate runtime object. The guard releases it at
        // the end of each loop pass and on the error return.
        struct InfoGuard {
            const detail::OrtApi& api;
            detail::OrtTensorTypeAndShapeInfo* info;
            ~InfoGuard() { api.ReleaseTensorTypeAndShapeInfo(info); }
        } guard{api, info};
        detail::OrtElementType type{};
        std::size_t rank = 0;
        std::size_t count = 0;
        // Each query runs only if the ones before it succeeded, so one check at the end covers all
        // four. The rank must come before the dimensions, because it sizes the array they are
        // written to. A 1 x 10 output gives rank 2, shape {1, 10} and count 10; a scalar gives
        // rank 0 and count 1.
        detail::OrtStatus* s = api.GetTensorElementType(info, &type);
        if (s == nullptr) s = api.GetDimensionsCount(info, &rank);
        if (s == nullptr) {
            output.shape_.resize(rank);
            s = api.GetDimensions(info, output.shape_.data(), rank);
        }
        if (s == nullptr) s = api.GetTensorShapeElementCount(info, &count);
        if (s != nullptr) return std::unexpected(take_message(api, s));
        output.element_type_ = type;
        output.element_count_ = count;
    }
    return outputs;
}

}  // namespace onnx
