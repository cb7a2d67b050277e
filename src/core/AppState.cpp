/*
 * Builds the shared state on first use; reset() assigns over it, so references stay valid.
 */
#include "core/AppState.h"

namespace joyra {

AppState& AppState::instance()
{
    static AppState state;
    return state;
}

void AppState::reset()
{
    instance() = AppState{};
}

} // namespace joyra
