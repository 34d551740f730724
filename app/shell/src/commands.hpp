#pragma once
#include "app_state.hpp"
#include "ipc.hpp"

namespace kelvo::shell {

// Every command the page may call in this build, bound to the program's state.
ipc::CommandTable shell_commands(AppState& state);

}  // namespace kelvo::shell
