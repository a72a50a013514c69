#pragma once
// One processor of fx-render: built at a rate from its KEY=VALUE settings,
// then run over stereo blocks in place.

#include <cstdio>
#include <memory>
#include <span>
#include <string_view>

#include "tools/render_options.hpp"

namespace fx::render {

class RenderProcessor {
public:
    virtual ~RenderProcessor() = default;
    virtual void process(std::span<float> left, std::span<float> right) = 0;
    // The --report line, when the processor has one; printed after the run.
    virtual void report(std::FILE*) const {}
};

struct ProcessorEntry {
    std::string_view name;
    std::unique_ptr<RenderProcessor> (*make)(float rate, RenderOptions& options);
};

// The processors of the output stage: "output-dynamics", "limiter", "master".
std::span<const ProcessorEntry> output_stage_processors();

// The rack effects: "compressor", "delay", "plate", "chorus", "ensemble".
std::span<const ProcessorEntry> rack_effect_processors();

}  // namespace fx::render
