#pragma once
// The error of the effect-graph library: compilation, preparation and
// runtime construction. It names the rule that failed, never the node.

#include <cstdint>
#include <string>
#include <variant>

#include "fx/history/storage.hpp"

namespace fx {

// The rules whose failure is `GraphError::Invalid`, each with one fixed text.
enum class GraphRule : std::uint8_t {
    DuplicateIdentity,
    EchoCapacity,
    PhaserStages,
    InputWithConnections,
    ParameterOutsideDomain,
    ForeignParameter,
    SingleInput,
    UnknownOutput,
    ConnectionGain,
    UnknownSource,
    Cycle,
    PhysicalRange,  // a rate-adjusted domain that is empty or not finite
    NonFiniteParameter,
};

struct GraphError {
    struct Storage {
        StorageLayoutError error;
        friend bool operator==(const Storage&, const Storage&) = default;
    };
    struct Resource {
        StorageError error;
        friend bool operator==(const Resource&, const Resource&) = default;
    };
    struct Invalid {
        std::string text;  // the rule's fixed text
        friend bool operator==(const Invalid&, const Invalid&) = default;
    };
    // A node count outside 1..64, more than 256 connections, or histories
    // beyond the 64 MiB budget.
    struct TooLarge {
        friend bool operator==(const TooLarge&, const TooLarge&) = default;
    };
    // The schema version, or a node that needs a newer one.
    struct UnsupportedVersion {
        friend bool operator==(const UnsupportedVersion&, const UnsupportedVersion&) = default;
    };
    struct InvalidSampleRate {
        friend bool operator==(const InvalidSampleRate&, const InvalidSampleRate&) = default;
    };
    struct UnequalChannels {
        friend bool operator==(const UnequalChannels&, const UnequalChannels&) = default;
    };

    std::variant<Storage, Resource, Invalid, TooLarge, UnsupportedVersion, InvalidSampleRate, UnequalChannels> value;

    // The case's fixed English text; `Storage` and `Resource` print the
    // wrapped error's text unchanged.
    std::string message() const;

    static GraphError invalid(GraphRule rule);
    static GraphError too_large() { return {TooLarge{}}; }
    static GraphError unsupported_version() { return {UnsupportedVersion{}}; }

    friend bool operator==(const GraphError&, const GraphError&) = default;
};

}  // namespace fx
