/*
 * Generates AppAction's default constructor, copies, moves and destructor in this one translation
 * unit; both moves are noexcept.
 */
#include "app/state/app_action.hpp"

namespace app {

AppAction::AppAction() = default;
AppAction::AppAction(const AppAction&) = default;
AppAction::AppAction(AppAction&&) noexcept = default;
AppAction& AppAction::operator=(const AppAction&) = default;
AppAction& AppAction::operator=(AppAction&&) noexcept = default;
AppAction::~AppAction() = default;

}  // namespace app
