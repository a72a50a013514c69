#pragma once
// A model session of the bound ONNX Runtime, its run options and its tensors.
// Every runtime failure is reported with the runtime's own message.

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace onnx {

namespace detail {
struct SessionHandles;
struct RunOptionsHandle;
struct ValueHandle;
}  // namespace detail

enum class ElementType : std::int32_t { Float = 1, Double = 11 };

// "float32", "float64" or "element type <n>".
std::string element_type_name(std::int32_t type);

struct SessionSettings {
    int intra_op_threads = 1;                                          // 1 or more
    std::vector<std::pair<std::string, std::string>> config_entries;  // session configuration, in order
};

struct SessionError {
    enum class Stage { Options, Configuration, Creation };

    Stage stage = Stage::Creation;  // Options: creating the options or setting the threads
    std::string message;            // the runtime's text
};

// Options of one run; `terminate` ends the run that uses them as soon as the runtime checks.
class RunOptions {
public:
    // [any-thread] Error: the runtime's text, or a fixed text when no runtime is bound.
    [[nodiscard]] static std::expected<std::shared_ptr<RunOptions>, std::string> create();

    // [any-thread] Asks the run using these options to stop; it then fails.
    void terminate() const noexcept;

    RunOptions(const RunOptions&) = delete;
    RunOptions& operator=(const RunOptions&) = delete;
    ~RunOptions();

private:
    friend class Session;
    explicit RunOptions(std::unique_ptr<detail::RunOptionsHandle> handle);
    std::unique_ptr<detail::RunOptionsHandle> handle_;
};

// One named float32 input borrowed for a run.
struct TensorInput {
    std::string_view name;
    std::span<const float> data;       // element count must equal the shape's product
    std::vector<std::int64_t> shape;   // empty for a scalar
};

// One output of a run, owned.
class Tensor {
public:
    const std::string& name() const { return name_; }
    std::int32_t element_type() const { return element_type_; }
    const std::vector<std::int64_t>& shape() const { return shape_; }
    std::uint64_t element_count() const { return element_count_; }

    // Copies of the elements. Error: "cannot read <name> of <type> as <wanted type>".
    [[nodiscard]] std::expected<std::vector<double>, std::string> copy_f64() const;
    [[nodiscard]] std::expected<std::vector<float>, std::string> copy_f32() const;

    Tensor(Tensor&&) noexcept;
    Tensor& operator=(Tensor&&) noexcept;
    ~Tensor();

private:
    friend class Session;
    Tensor() = default;
    template <class T>
    std::expected<std::vector<T>, std::string> copy_as(ElementType wanted) const;

    std::string name_;
    std::int32_t element_type_ = 0;
    std::vector<std::int64_t> shape_;
    std::uint64_t element_count_ = 0;
    std::unique_ptr<detail::ValueHandle> value_;
};

class Session {
public:
    // [any-thread] A session of the bound runtime over the model bytes in memory.
    // Errors: Options when options cannot be made (or no runtime is bound); Configuration for a
    // refused configuration entry; Creation when the runtime refuses the model.
    [[nodiscard]] static std::expected<Session, SessionError> create(std::span<const std::uint8_t> model,
                                                                    const SessionSettings& settings);

    // The model's input and output names in their order.
    const std::vector<std::string>& input_names() const { return input_names_; }
    const std::vector<std::string>& output_names() const { return output_names_; }

    // [any-thread] Runs the model with `inputs` and returns every output in the model's order.
    // Error: the runtime's text (a terminated run fails too).
    [[nodiscard]] std::expected<std::vector<Tensor>, std::string> run(const RunOptions& options,
                                                                     std::span<const TensorInput> inputs) const;

    Session(Session&&) noexcept;
    Session& operator=(Session&&) noexcept;
    ~Session();

private:
    explicit Session(std::unique_ptr<detail::SessionHandles> handles);

    std::unique_ptr<detail::SessionHandles> handles_;
    std::vector<std::string> input_names_;
    std::vector<std::string> output_names_;
};

}  // namespace onnx
