#pragma once
// The source positions of a conversion's output frames without walking them:
// x(0) = -128 and x(n + 1) = x(n) + step, one f64 addition at a time, found in
// closed form. Inside one binade every sum rounds to the same grid, so after
// at most one step whose rounding breaks a tie the increment stays fixed: the
// sequence is a few dozen runs x(first + j) = base + j x increment, each
// evaluated exactly (every term is a multiple of the grid below 2^53 of it).
// The steps between runs are taken one addition at a time, so every value is
// the repeated sum's bit for bit.

#include <cstdint>
#include <vector>

namespace resample::detail {

class OutputPositions {
public:
    // `step` positive and finite (source frames per output frame).
    explicit OutputPositions(double step);

    // x(n): the position after n additions (x(0) = -128); p(k) = x(k + 1).
    // Cost: the runs up to n once, then a binary search.
    double after(std::uint64_t additions);

    // The smallest k in [0, count) with floor(p(k)) >= bound, `count` when none.
    std::uint64_t first_reaching(__int128 bound, std::uint64_t count);

private:
    struct Run {
        std::uint64_t first = 0;  // index n of `base`
        std::uint64_t count = 0;  // values x(first) ... x(first + count - 1)
        double base = 0.0;
        double increment = 0.0;
    };

    void extend_past(std::uint64_t n);
    const Run& run_of(std::uint64_t n) const;

    double step_;
    std::vector<Run> runs_;
    std::uint64_t next_ = 0;  // index of `value_`, the first value no run holds
    double value_;
};

}  // namespace resample::detail
