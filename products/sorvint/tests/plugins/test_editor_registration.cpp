// The test bundle's editor: the counting test application, registered when
// the module is loaded.

#include "editor/support/counting_app.hpp"
#include "sorvint/plugin/abi/plugin_startup.hpp"

namespace {

[[maybe_unused]] const bool registered = sorvint::register_editor_state(sorvint::testing::make_counting_app);

}  // namespace
