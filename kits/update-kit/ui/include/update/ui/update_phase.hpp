#pragma once
// Where the update process stands, the requests the dialog's view collects
// in one frame, and what a worker hands back.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "update/release/feed.hpp"

namespace update {

namespace phase {
struct Idle {
    friend bool operator==(const Idle&, const Idle&) = default;
};
struct Checking {
    friend bool operator==(const Checking&, const Checking&) = default;
};
struct UpToDate {
    friend bool operator==(const UpToDate&, const UpToDate&) = default;
};
struct Available {
    Download release;
    friend bool operator==(const Available&, const Available&) = default;
};
struct Downloading {
    std::uint64_t received = 0;  // bytes
    std::uint64_t total = 0;     // bytes, the release's size
    friend bool operator==(const Downloading&, const Downloading&) = default;
};
struct Ready {
    Download release;
    std::filesystem::path installer;
    std::optional<std::string> error;  // of a failed install or reveal
    friend bool operator==(const Ready&, const Ready&) = default;
};
struct Preparing {
    friend bool operator==(const Preparing&, const Preparing&) = default;
};
struct Launched {
    friend bool operator==(const Launched&, const Launched&) = default;
};
struct Failed {
    std::string message;
    friend bool operator==(const Failed&, const Failed&) = default;
};
struct Incomplete {
    friend bool operator==(const Incomplete&, const Incomplete&) = default;
};
}  // namespace phase

// The ten phases, numbered 0 to 9 in this order.
using UpdatePhase = std::variant<phase::Idle, phase::Checking, phase::UpToDate, phase::Available, phase::Downloading,
                                 phase::Ready, phase::Preparing, phase::Launched, phase::Failed, phase::Incomplete>;

// A worker's result: a phase, or an error text that becomes Failed.
using WorkerOutcome = std::expected<UpdatePhase, std::string>;

namespace action {
struct SetAutomatic {
    bool enabled = false;
    friend bool operator==(const SetAutomatic&, const SetAutomatic&) = default;
};
struct Check {
    friend bool operator==(const Check&, const Check&) = default;
};
struct StartDownload {
    Download release;
    friend bool operator==(const StartDownload&, const StartDownload&) = default;
};
struct StartInstall {
    Download release;
    std::filesystem::path installer;
    friend bool operator==(const StartInstall&, const StartInstall&) = default;
};
struct RevealInstaller {
    std::filesystem::path installer;
    friend bool operator==(const RevealInstaller&, const RevealInstaller&) = default;
};
}  // namespace action

using DialogAction = std::variant<action::SetAutomatic, action::Check, action::StartDownload, action::StartInstall,
                                  action::RevealInstaller>;

// What the view produced in one frame: the actions in order, and whether the
// dialog was closed.
struct DialogFrame {
    std::vector<DialogAction> actions;
    bool closed = false;
};

}  // namespace update
