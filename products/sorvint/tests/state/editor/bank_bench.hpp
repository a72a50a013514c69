#pragma once
// An editor bench (notifications delivered at once) over a private data
// home, built once the home is in place.

#include <optional>
#include <string>

#include "state/data_home.hpp"
#include "state/editor/editor_bench.hpp"

namespace sorvint::testing {

class BankBenchTest : public DataHomeTest {
protected:
    void SetUp() override {
        DataHomeTest::SetUp();
        bench_.emplace(true);
    }
    void TearDown() override {
        bench_.reset();
        DataHomeTest::TearDown();
    }

    EditorBench& bench() { return *bench_; }
    EditorState& state() { return bench_->state; }
    fs::path voice_file(const std::string& stem) { return bank_ / (stem + ".zqpreset.json"); }

private:
    std::optional<EditorBench> bench_;
};

}  // namespace sorvint::testing
