#pragma once
// One take on the engine's public road, as the application drives it: a
// session, the take imported and analysed (analyze_asset), a vocal track
// with its clip, then corrections applied as edit batches and the lead
// rendered with render_project.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "codec/export_settings.hpp"
#include "engine/model/project.hpp"
#include "engine/service/engine_service.hpp"
#include "engine/session/editing_session.hpp"
#include "pitch/correction/correction.hpp"

namespace render_quality {

class EngineRoad {
public:
    // The take at `path` (whose mono samples are `take`) imported into a new
    // session and analysed. Error: the failing step's message.
    [[nodiscard]] static std::expected<EngineRoad, std::string> open(
        std::shared_ptr<const engine::EngineService> engine, const std::filesystem::path& path,
        std::span<const float> take);

    const engine::AnalysisResult& analysis() const { return *analysis_; }
    std::uint32_t rate() const { return rate_; }
    std::string_view detector() const { return detector_; }

    // The lead rendered with `method`, the project-wide `correction` and, in
    // place of any earlier ones, `note_edits`; mono, at the take's own level
    // (the pan law and the mix's ceiling gain taken out). Error: the failing
    // step's message.
    [[nodiscard]] std::expected<std::vector<float>, std::string> render(codec::RenderEngine method,
                                                                        const pitch::CorrectionParams& correction,
                                                                        const std::vector<pitch::NoteEdit>& note_edits);

private:
    EngineRoad(std::shared_ptr<const engine::EngineService> engine, engine::EditingSession session);

    [[nodiscard]] std::expected<void, std::string> commit(std::vector<engine::EditOp> edits);
    [[nodiscard]] std::expected<std::vector<float>, std::string> render_mono(bool corrected);

    std::shared_ptr<const engine::EngineService> engine_;
    engine::EditingSession session_;
    engine::ClipId clip_;
    std::shared_ptr<const engine::AnalysisResult> analysis_;
    std::uint32_t rate_ = 0;
    std::string detector_;
    double pan_gain_ = 1.0;  // the uncorrected mix's level over the take's
    std::vector<pitch::NoteId> edited_;
};

}  // namespace render_quality
