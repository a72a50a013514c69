#pragma once
// Where the updater connects, and how long it waits: settings, not logic.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace update {

struct UpdateEndpoints {
    std::string service_origin;  // "https://" and the update service's host
    std::string downloads_base;  // "https://", the download host and "/downloads"
    std::string repairs_base;    // "https://", the download host and "/repairs"
    // PEM file of the certificate authorities to trust instead of the system's store; none: the system's.
    std::optional<std::filesystem::path> ca_file;
    std::chrono::milliseconds connect_timeout{10'000};
    // A response whose data stops arriving for this long fails.
    std::chrono::milliseconds read_timeout{45'000};
    // The whole release-feed request; downloads have no overall limit.
    std::chrono::milliseconds request_timeout{20'000};
};

// The endpoints this build was configured with (CMake cache variables
// MELVANE_UPDATE_SERVICE_ORIGIN, MELVANE_UPDATE_DOWNLOAD_ORIGIN and
// MELVANE_UPDATE_CA_FILE) and the standard time-outs.
UpdateEndpoints default_update_endpoints();

}  // namespace update
