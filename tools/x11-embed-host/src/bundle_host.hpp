#pragma once
// x11-embed-host --bundle: a VST3 bundle's editor views, one per instance of
// its first audio class, each attached to a host window of its own with
// "X11EmbedWindowID", all served by one loop on one thread as a DAW's GUI
// thread serves them; driven by commands on standard input.

#include <cstdint>
#include <filesystem>
#include <optional>

namespace embed_host {

struct BundleOptions {
    std::filesystem::path bundle;
    std::uint32_t instances = 1;  // 1 to 8
    std::optional<double> seconds;
    // A take that every instance processes, looped, in real-time blocks of
    // 512 frames at the take's rate on a block thread of the host; none: no
    // audio is processed.
    std::optional<std::filesystem::path> audio;
};

// Hosts the instances, attaches their views and runs the windows' loop.
// Prints "x11-embed-host: window N ID" (N from 1, the host window's id in
// hex) for each instance, then "x11-embed-host: ready" once all are
// attached; in call order, "x11-embed-host: begin ID", "x11-embed-host: edit
// ID VALUE" and "x11-embed-host: end ID" for the component handlers'
// beginEdit, performEdit and endEdit calls. Standard input takes, each with
// an optional instance number N (default 1): "resize W H [N]" (onSize),
// "reattach [N]" (removed, then attached again), "close [N]" (removed: the
// editor is closed, the window stays), "open [N]" (attached again after a
// close), "hide [N]" and "show [N]" (the host window unmapped and mapped, as
// a window manager's close and a reopening hide and show it), and "quit".
// Each command is answered by a line ("resized", "reattached", "closed",
// "opened", "hidden", "shown" with N, or the result code). Ends after
// `seconds` when given, when every window is closed or on "quit"; the exit status.
int run_bundle_host(const BundleOptions& options);

}  // namespace embed_host
