#pragma once

// Steps shared by the install, uninstall and re-inject operations; not part of the engine's
// interface.

#include "common/log.h"

#include <QString>

#include <optional>

namespace AppPublic::internal {

// The given log while the verbose switch is on, else one that drops every line.
common::LogFn operation_log(const common::LogFn &given);

// Logs the identifiers line and `building_line`, writes the combined P-code of the base
// folder and logs where ("generado" or, when `updated`, "actualizado"). Returns the path.
QString write_pcode(const QString &base_dir, const common::LogFn &log, const QString &building_line,
                    bool updated);

// Injects the P-code file, passing on only the non-empty optional values.
QString inject(const QString &pcode_path, const common::LogFn &log,
               const std::optional<QString> &ffdec_path, const std::optional<QString> &swf_path,
               const std::optional<QString> &class_name);

} // namespace AppPublic::internal
