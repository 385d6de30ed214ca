#pragma once

#include "common/log.h"
#include "common/op_result.h"

#include <QString>

#include <optional>

namespace AppLauncher {

// Empties the GameBanana build (isolated copy, stores, P-code) without running FFDec or
// touching the game's files; the copy's backup stays. Brief result.
common::OpResult reset_gamebanana_build();

// Opens the GameBanana folder in the system's file manager and returns its path.
QString open_gamebanana_build_folder();

// Refresh after a game update: new identifiers, then the isolated copy rebuilt from the
// game's untouched menu file and the profile's saved colours injected into it again.
common::OpResult
_update_color_values_gamebanana(const std::optional<QString> &brawlhalla_air_swf_path,
                                const std::optional<QString> &ffdec_path,
                                const std::optional<QString> &swf_path);

} // namespace AppLauncher
