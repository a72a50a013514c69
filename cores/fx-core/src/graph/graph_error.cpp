/*
 * Turns graph errors into readable text. A broken graph rule is translated to its sentence when
 * the error is built, while the other cases are worded only when message() visits the variant;
 * storage and resource errors forward to the error they wrap.
 */
#include "fx/graph/graph_error.hpp"

#include <type_traits>

namespace fx {
namespace {

const char* rule_text(GraphRule rule) {
    switch (rule) {
        case GraphRule::DuplicateIdentity:
            return "duplicate node identity";
        case GraphRule::EchoCapacity:
            return "echo capacity must be1..=5000ms";
        case GraphRule::PhaserStages:
            return "phaser stages must be 2..=12";
        case GraphRule::InputWithConnections:
            return "input node cannot receive connections";
        case GraphRule::ParameterOutsideDomain:
            return "physical parameter outside domain";
        case GraphRule::ForeignParameter:
            return "parameter does not belong to node";
        case GraphRule::SingleInput:
            return "graph requires exactly one stereo input";
        case GraphRule::UnknownOutput:
            return "unknown output identity";
        case GraphRule::ConnectionGain:
            return "connection gain outside-4..=4";
        case GraphRule::UnknownSource:
            return "unknown connection source";
        case GraphRule::Cycle:
            return "graph contains a cycle";
        case GraphRule::PhysicalRange:
            return "invalid physical parameter range";
        case GraphRule::NonFiniteParameter:
            return "non-finite physical effect parameter";
    }
    // Reached by a value that matches no case, such as an integer cast to the enum. With no
    // default label above, compilers can warn when a new rule lacks its text.
    return "invalid effect graph";
}

}  // namespace

// The text is a string literal, so it outlives any error that refers to it.
GraphError GraphError::invalid(GraphRule rule) { return {Invalid{rule_text(rule)}}; }

std::string GraphError::message() const {
    return std::visit(
        [](const auto& error) -> std::string {
            using Case = std::decay_t<decltype(error)>;
            // Only the chosen branch is compiled for each alternative, which lets a branch read
            // members that other alternatives lack.
            if constexpr (std::is_same_v<Case, Storage>) {
                // The qualified name is needed because the member message() hides the free
                // function here.
                return std::string(fx::message(error.error));
            } else if constexpr (std::is_same_v<Case, Resource>) {
                return error.error.message();
            } else if constexpr (std::is_same_v<Case, Invalid>) {
                return error.text;
            } else if constexpr (std::is_same_v<Case, TooLarge>) {
                return "effect graph exceeds a count or size limit";
            } else if constexpr (std::is_same_v<Case, UnsupportedVersion>) {
                return "effect graph schema version does not allow its content";
            } else if constexpr (std::is_same_v<Case, InvalidSampleRate>) {
                return "effect graph sample rate is invalid";
            } else {
                // Takes each alternative not named above, so a new one needs its own branch before
                // this.
                return "effect graph channels differ in length";
            }
        },
        value);
}

}  // namespace fx
