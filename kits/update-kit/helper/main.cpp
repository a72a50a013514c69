// The installer helper: started by the application with the installer's path
// and SHA-256, it waits until the application has ended, reads the installer
// once through one descriptor, and runs that same descriptor when its digest
// matches. Exit codes: 1 when the digest differs, 2 when anything else fails;
// none when the installer runs.

#include <algorithm>
#include <cctype>
#include <charconv>
#include <string>

#include "installer_digest.hpp"
#include "platform/detached_process.hpp"
#include "platform/environment.hpp"
#include "platform/program_exec.hpp"
#include "platform/regular_file.hpp"
#include "update/handover.hpp"

namespace {

constexpr int kDigestDiffers = 1;
constexpr int kFailed = 2;

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

int main() {
    const auto parent = platform::environment_variable(update::kParentVariable);
    const auto installer = platform::environment_variable(update::kInstallerVariable);
    const auto sha = platform::environment_variable(update::kShaVariable);
    if (!parent || !installer || !sha) return kFailed;
    int parent_pid = 0;
    const auto [end, ec] = std::from_chars(parent->data(), parent->data() + parent->size(), parent_pid);
    if (ec != std::errc() || end != parent->data() + parent->size() || parent_pid <= 0) return kFailed;

    platform::wait_for_starter_exit(parent_pid);

    auto file = platform::RegularFile::open(*installer);
    if (!file) return kFailed;
    const auto digest = update::detail::sha256_of(*file);
    if (!digest) return kFailed;
    if (!equal_ignoring_case(*digest, *sha)) return kDigestDiffers;
    (void)platform::execute_open_file(*file, *installer);
    return kFailed;
}
