#pragma once

#include "common/log.h"
#include "common/op_result.h"

#include <QString>

#include <optional>

// The two places where "Update Color Values" reaches the identifier refresh. Until the
// relinker is part of the program both report that the feature is not available yet;
// they are replaced by calls into it.
namespace AppLauncher {

// Normal profile: relinks the method already injected into the menu file with the
// identifiers found in BrawlhallaAir.swf, rewriting the definitions file in use.
common::OpResult update_color_values_normal(const std::optional<QString> &brawlhalla_air_swf_path,
                                            const std::optional<QString> &main_menu_swf_path,
                                            const QString &definitions_path,
                                            const std::optional<QString> &ffdec_path,
                                            const QString &base_dir, const common::LogFn &log);

// GameBanana profile, first half: finds the new identifiers in BrawlhallaAir.swf and
// rewrites the definitions file in use. Nothing on success, else the failure to report.
std::optional<common::OpResult>
refresh_identifiers_for_gamebanana(const std::optional<QString> &brawlhalla_air_swf_path,
                                   const QString &definitions_path, const common::LogFn &log);

} // namespace AppLauncher
