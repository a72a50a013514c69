/*
 * Runs a small real model through Session, RunOptions and Tensor with the real runtime. The suite
 * binds the runtime and reads the model once, and each test then opens its own session from those
 * shared bytes. The tests cover names, types and shapes, a terminated run, and errors that pass on
 * the runtime's text.
 */
#include "build_paths.hpp"
#include "onnx/session.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "onnx/ort_binding.hpp"
#include "platform/bounded_read.hpp"

namespace onnx {
namespace {

// The pitch model: "audio" (1 x m), "fmin", "fmax" in; "pitch" (float64) and
// "confidence" (float32), each 1 x max(1, m / 256), out.
class SessionTest : public ::testing::Test {
protected:
    // Binding has to come before Session::create and RunOptions::create, which fail without it.
    // The model bytes are only read after this, so the tests can share them.
    static void SetUpTestSuite() {
        auto identity = check_ort_library(build_paths::kTestRuntime);
        ASSERT_TRUE(identity.has_value()) << identity.error();
        auto bound = bind_verified_ort(*identity);
        ASSERT_TRUE(bound.has_value()) << bound.error();
        // The limit 1 << 20 is 1048576 bytes, so the test model has to stay within 1 MiB.
        auto bytes = platform::read_bounded_file(build_paths::kTestModel, 1 << 20);
        ASSERT_TRUE(bytes.has_value()) << bytes.error().io.message();
        model_ = std::move(*bytes);
    }

    static Session open() {
        // One thread inside an operator, and no busy waiting between pieces of work.
        auto session = Session::create(model_, {1, {{"session.intra_op.allow_spinning", "0"}}});
        EXPECT_TRUE(session.has_value()) << session.error().message;
        return std::move(*session);
    }

    static std::expected<std::vector<Tensor>, std::string> run(const Session& session, const RunOptions& options,
                                                              const std::vector<float>& audio) {
        const float fmin[] = {46.875f};
        const float fmax[] = {2093.75f};
        // The inputs borrow the audio and the two local arrays, which is enough because
        // session.run() finishes before they go out of scope. The audio shape is {1, sample
        // count}; an empty shape marks a scalar, which still has one element.
        const TensorInput inputs[] = {
            {"audio", audio, {1, static_cast<std::int64_t>(audio.size())}},
            {"fmin", fmin, {}},
            {"fmax", fmax, {}},
        };
        return session.run(options, inputs);
    }

    static inline std::vector<std::uint8_t> model_;
};

TEST_F(SessionTest, ReportsNamesAndRunsWithTypedShapedOutputs) {
    const Session session = open();
    EXPECT_EQ(session.input_names(), (std::vector<std::string>{"audio", "fmin", "fmax"}));
    EXPECT_EQ(session.output_names(), (std::vector<std::string>{"pitch", "confidence"}));

    auto options = RunOptions::create();
    ASSERT_TRUE(options.has_value()) << options.error();
    // 2600 / 256 is 10 in whole numbers, which gives the 1 x 10 shape and the 10 elements expected
    // below.
    const auto outputs = run(session, **options, std::vector<float>(2600, 0.0f));
    ASSERT_TRUE(outputs.has_value()) << outputs.error();
    ASSERT_EQ(outputs->size(), 2u);
    const Tensor& pitch = (*outputs)[0];
    const Tensor& confidence = (*outputs)[1];
    EXPECT_EQ(pitch.name(), "pitch");
    EXPECT_EQ(pitch.shape(), (std::vector<std::int64_t>{1, 10}));
    EXPECT_EQ(pitch.element_type(), static_cast<std::int32_t>(ElementType::Double));
    EXPECT_EQ(confidence.element_type(), static_cast<std::int32_t>(ElementType::Float));
    EXPECT_EQ(pitch.copy_f64()->size(), 10u);
    EXPECT_EQ(confidence.copy_f32()->size(), 10u);

    // The pitch is float64, so reading it as float must be refused, not converted.
    const auto wrong = pitch.copy_f32();
    ASSERT_FALSE(wrong.has_value());
    EXPECT_EQ(wrong.error(), "cannot read pitch of float64 as float32");
}

TEST_F(SessionTest, ATerminatedRunFailsAndFreshOptionsRunAgain) {
    const Session session = open();
    auto terminated = RunOptions::create();
    ASSERT_TRUE(terminated.has_value());
    (*terminated)->terminate();
    // The flag was set before the run began, so the failure does not depend on timing. The same
    // session must then work again with fresh options.
    EXPECT_FALSE(run(session, **terminated, std::vector<float>(16000, 0.0f)).has_value());

    auto fresh = RunOptions::create();
    ASSERT_TRUE(fresh.has_value());
    EXPECT_TRUE(run(session, **fresh, std::vector<float>(16000, 0.0f)).has_value());
}

TEST_F(SessionTest, RefusalsCarryTheRuntimesText) {
    const std::vector<std::uint8_t> garbage(64, 0x5a);
    // The settings are valid and there are no config entries, so the failure can only arise when
    // the 64 bytes are parsed as a model, which is the Creation stage.
    const auto bad_model = Session::create(garbage, {1, {}});
    ASSERT_FALSE(bad_model.has_value());
    EXPECT_EQ(bad_model.error().stage, SessionError::Stage::Creation);
    EXPECT_FALSE(bad_model.error().message.empty());


    const Session session = open();
    auto options = RunOptions::create();
    ASSERT_TRUE(options.has_value());
    const float audio[] = {0.0f};
    // The shape {1, 1} fits the single sample, so the tensor itself is valid and only its name is
    // wrong. The error is then expected from the run and must contain that name.
    const TensorInput wrong_input[] = {{"no-such-input", audio, {1, 1}}};
    const auto failed = session.run(**options, wrong_input);
    ASSERT_FALSE(failed.has_value());
    EXPECT_NE(failed.error().find("no-such-input"), std::string::npos) << failed.error();
}

}  // namespace
}  // namespace onnx
