#pragma once
// x11-embed-host --bundle: a VST3 bundle's editor view attached to the host
// window with "X11EmbedWindowID", driven by commands on standard input.

#include <filesystem>
#include <optional>

namespace embed_host {

// Hosts the bundle's first audio class, attaches its view and runs the
// window's loop; prints "x11-embed-host: ready" once attached and, in call
// order, "x11-embed-host: begin ID", "x11-embed-host: edit ID VALUE" and
// "x11-embed-host: end ID" for the component handler's beginEdit,
// performEdit and endEdit calls. Standard input takes "resize W H" (onSize), "reattach" (removed,
// then attached again) and "quit". Ends after `seconds` when given, when the
// window closes or on "quit"; the exit status.
int run_bundle_host(const std::filesystem::path& bundle, std::optional<double> seconds);

}  // namespace embed_host
