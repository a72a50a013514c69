/*
 * Applies an action by visiting it with Dispatch: file commands, appearance, accent, language and
 * notice dismissal take effect, and any other action falls to an empty template and changes
 * nothing.
 */
#include "app/actions/app_action.hpp"

#include "app/state/app_state.hpp"
#include "app/state/files/file_commands.hpp"
#include "kavri/i18n/language_choice.hpp"

namespace app {

namespace {

struct Dispatch {
    AppState& state;
    kavri::KitContext& context;

    void operator()(action::RunFileCommand& a) const { request_file_command(state, context, std::move(a.command)); }
    void operator()(const action::SetAppearance& a) const { state.ui.appearance = a.appearance; }
    void operator()(const action::SetAccent& a) const { state.ui.accent = a.accent; }
    void operator()(const action::SetLanguage& a) const {
        state.ui.ui_language = a.language;
        kavri::set_active_language(context, a.language);
    }
    void operator()(const action::DismissNotice&) const { clear_notice(state.notice); }
    // The handler's other cases.
    template <class Other>
    void operator()(const Other&) const {}
};

}  // namespace

void apply_app_action(AppState& state, kavri::KitContext& context, AppAction action) {
    // An operator naming the exact type wins over the template, so an action has an effect only if
    // it has its own operator.
    std::visit(Dispatch{state, context}, action);
}

}  // namespace app
