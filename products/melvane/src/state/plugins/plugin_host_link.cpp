#include "app/state/plugins/plugin_host_link.hpp"

#include <utility>

namespace app {

namespace {

class TrackFxHostLink final : public PluginHostLink {
public:
    explicit TrackFxHostLink(engine::TrackFxHost host) : host_(std::move(host)) {}
    void sync_track_inserts(const engine::Project& project) override { engine::reset_track_inserts(host_, project); }
    engine::TrackFxOutcome run_track_fx(engine::EditingSession& session, const engine::TrackFxCommand& command,
                                        float content_scale) override {
        return engine::run_track_fx_command(host_, session, command, content_scale);
    }

private:
    engine::TrackFxHost host_;
};

}  // namespace

std::unique_ptr<PluginHostLink> track_fx_host_link(engine::TrackFxHost host) {
    return std::make_unique<TrackFxHostLink>(std::move(host));
}

}  // namespace app
