/*
 * Fills in the updater's endpoints from origins fixed at compile time; an empty CA path leaves
 * `ca_file` unset, which selects the system's store.
 */
#include "update/endpoints.hpp"

namespace update {

UpdateEndpoints default_update_endpoints() {
    UpdateEndpoints out;
    out.service_origin = MELVANE_UPDATE_SERVICE_ORIGIN;
    out.downloads_base = std::string(MELVANE_UPDATE_DOWNLOAD_ORIGIN) + "/downloads";
    out.repairs_base = std::string(MELVANE_UPDATE_DOWNLOAD_ORIGIN) + "/repairs";
    if (const std::string ca = MELVANE_UPDATE_CA_FILE; !ca.empty()) out.ca_file = ca;
    return out;
}

}  // namespace update
