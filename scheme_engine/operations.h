#pragma once

#include "common/log.h"
#include "common/op_result.h"

#include <QString>
#include <QVariant>

#include <optional>

namespace AppPublic {

// The optional, by-name parameters of the four install/uninstall operations.
struct OperationOptions {
    common::LogFn log;     // console when unset
    bool do_inject = true; // false: write the P-code file only
    std::optional<QString> ffdec_path;
    std::optional<QString> swf_path;
    std::optional<QString> class_name;
};

// RAVOZOV_VERBOSE == "1" when the engine was first used.
bool verbose_log();
// A debugging line on standard output, only while the verbose switch is on.
void _dbg(const QString &line);

common::OpResult install_scheme_and_inject(const QString &xml_text, const QString &scheme_name,
                                           const QVariant &pushbyte_num, const QString &base_dir,
                                           const OperationOptions &options = {});
common::OpResult install_team_scheme_and_inject(const QString &xml_text, const QString &scheme_name,
                                                const QString &team_slot, const QString &base_dir,
                                                const OperationOptions &options = {});
common::OpResult uninstall_scheme(const QString &scheme_name, const QString &base_dir,
                                  const OperationOptions &options = {});
common::OpResult uninstall_team_scheme(const QString &team_slot, const QString &base_dir,
                                       const OperationOptions &options = {});

// Restores the menu file from its backup and empties the stores (brief result).
common::OpResult reset_all_schemes(const QString &base_dir,
                                   const std::optional<QString> &ffdec_path = {},
                                   const std::optional<QString> &swf_path = {},
                                   const common::LogFn &log = {});

// Regenerates the P-code from the stores as they are and injects it again.
common::OpResult reinject_installed(const QString &base_dir, const common::LogFn &log = {},
                                    const std::optional<QString> &ffdec_path = {},
                                    const std::optional<QString> &swf_path = {},
                                    const std::optional<QString> &class_name = {});

// The batch pipeline's folders, all directly under one base folder.
struct EnginePaths {
    QString base, img, export_dir, import_dir, merged_pcode, pushbyte_map;
};
void configure_paths(const QString &base_dir);
EnginePaths engine_paths(); // before configure_paths: based on the program folder

} // namespace AppPublic
