#pragma once

#include "api_operations.h"

#include <QString>

#include <optional>

namespace AppLauncher {

// The whole run, from process start to the window closing: the exit status.
int run(int argc, char **argv);

// Why the window toolkit cannot start here, or nothing when it can.
std::optional<QString> _toolkit_problem();

// The engine in use and what it offers, fixed once at start.
EngineCapabilities engine_capabilities();

} // namespace AppLauncher
