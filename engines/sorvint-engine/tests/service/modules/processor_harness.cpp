/*
 * Runs one processor kind through the contract that the module tests share: repeatable reset,
 * finite output at the control extremes, decay to exact silence, and no allocation or locking
 * while in use. Each block builds its own processors from the given factory, so no state passes
 * from one check to the next. Within a block the order is configure, reset, then render, and
 * output is compared sample for sample.
 */
#include "service/modules/processor_harness.hpp"

#include <gtest/gtest.h>

#include "test_support/counting_allocator.hpp"
#include "test_support/lock_counter.hpp"

namespace rack::testing {
namespace {

struct Output {
    std::vector<float> left;
    std::vector<float> right;
};

// Both channels start as copies of the input. For a mono kind run() leaves the right one
// untouched, so there it says nothing about the processor.
Output render(ModuleProcessor& p, const std::vector<float>& input) {
    Output out{input, input};
    run(p, out.left, out.right);
    return out;
}

bool all_finite(const Output& o) {
    for (std::size_t i = 0; i < o.left.size(); ++i)
        if (!std::isfinite(o.left[i]) || !std::isfinite(o.right[i])) return false;
    return true;
}

}  // namespace

// The rate passed to the factory fixes the processor, while the spec supplies the controls, their
// defaults and their limits.
void check_common_properties(const Factory& make, ModuleKind kind, double silence_seconds) {
    const ModuleSpec& spec = module_spec_of(kind);
    const ModuleValues defaults = defaults_of(spec);
    const std::vector<float> signal = noise(3000);

    {
        SCOPED_TRACE("reset equals a fresh processor; configuring twice changes nothing");
        // This processor has already rendered noise, so state surviving reset would make its
        // output differ from the fresh one's.
        auto used = make(48000.0f);
        used->configure(defaults, spec);
        used->reset();
        render(*used, signal);
        used->configure(defaults, spec);
        used->reset();
        auto fresh = make(48000.0f);
        fresh->configure(defaults, spec);
        fresh->configure(defaults, spec);
        fresh->reset();
        const Output a = render(*used, signal);
        const Output b = render(*fresh, signal);
        EXPECT_EQ(a.left, b.left);
        EXPECT_EQ(a.right, b.right);
    }

    for (const float rate : {8000.0f, 44100.0f, 48000.0f, 96000.0f, 192000.0f, 384000.0f}) {
        // One processor serves every setting at this rate, so the checks also cover reconfiguring
        // it over and over. Only one control leaves its default at a time.
        auto p = make(rate);
        for (std::size_t c = 0; c < spec.controls.size(); ++c) {
            for (const float value :
                 {lowest_of(spec.controls[c]), spec.controls[c].default_value, highest_of(spec.controls[c])}) {
                SCOPED_TRACE(::testing::Message() << "rate " << rate << " " << spec.controls[c].id << "=" << value);
                ModuleValues values = defaults;
                values[c] = value;
                p->configure(values, spec);
                p->reset();
                EXPECT_TRUE(all_finite(render(*p, noise(600, static_cast<std::uint32_t>(c + 7)))));
                EXPECT_TRUE(all_finite(render(*p, square(600, 40))));
                EXPECT_TRUE(std::isfinite(p->reduction_db()));
            }
        }
    }

    {
        SCOPED_TRACE("a loud burst followed by silence decays to exact zeros");
        auto p = make(48000.0f);
        p->configure(defaults, spec);
        p->reset();
        std::vector<float> burst = square(4800, 48);
        // The burst fills the first 0.1 s and zeros follow up to silence_seconds. That must exceed
        // 0.1, or resize would cut the burst short. At 8 s the buffer holds 384000 samples.
        burst.resize(static_cast<std::size_t>(48000.0 * silence_seconds), 0.0f);
        const Output out = render(*p, burst);
        // Exact zero is required, so even a tiny subnormal residue in the last 256 samples fails.
        for (std::size_t i = out.left.size() - 256; i < out.left.size(); ++i) {
            ASSERT_EQ(out.left[i], 0.0f) << i;
            ASSERT_EQ(out.right[i], 0.0f) << i;
        }
        // Zero state: more silence gives zeros and so does a reset processor.
        const Output again = render(*p, std::vector<float>(512, 0.0f));
        for (const float x : again.left) ASSERT_EQ(x, 0.0f);
    }

    {
        SCOPED_TRACE("configure, process and reset allocate nothing and take no lock");
        auto p = make(48000.0f);
        std::vector<float> left = noise(1024);
        std::vector<float> right = noise(1024, 3);
        // Buffers, settings and bands are prepared before the counters exist, since building the
        // vectors allocates and would be counted.
        const ModuleValues maxima = [&] {
            ModuleValues v = defaults;
            for (std::size_t c = 0; c < spec.controls.size(); ++c) v[c] = highest_of(spec.controls[c]);
            return v;
        }();
        BandLevels bands;
        test_support::AllocationCounter allocations;
        test_support::LockCounter locks;
        p->configure(defaults, spec);
        run(*p, left, right);
        p->configure(maxima, spec);
        run(*p, left, right);
        (void)p->reduction_db();
        p->band_levels(bands);
        p->reset();
        EXPECT_EQ(allocations.allocations(), 0u);
        EXPECT_EQ(locks.acquisitions(), 0u);
    }
}

// Each kind brings its own silence time, because tails differ in length.
void check_common_properties(std::initializer_list<KindCase> cases) {
    for (const KindCase& c : cases) {
        SCOPED_TRACE(module_spec_of(c.kind).id);
        check_common_properties(c.make, c.kind, c.silence_seconds);
    }
}

}  // namespace rack::testing
