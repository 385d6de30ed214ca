#pragma once

#include "common/log.h"

#include <QString>

#include <optional>

namespace AppCodeInstaller {

inline constexpr char CLASS_NAME[] = "a_BattlePassSplashArtButton";

struct InjectOptions {
    std::optional<QString> ffdec_path; // searched when unset or empty
    std::optional<QString> swf_path;   // the game's UI_MainMenu.swf when unset or empty
    std::optional<QString> class_name; // CLASS_NAME when unset or empty
    bool make_backup = true;
    common::LogFn log; // console when unset
};

// The method body index of the constructor of `class_name`. Throws common::InjectError.
int get_method_body_index(const QString &ffdec_path, const QString &swf_path,
                          const QString &class_name);

// Writes `swf_out`: `swf_in` with that method body replaced. Throws common::InjectError.
void replace_method_body(const QString &ffdec_path, const QString &swf_in, const QString &swf_out,
                         const QString &class_name, const QString &pcode_file,
                         int method_body_index);

// Replaces the constructor body of the target class of the menu file by the P-code file,
// after a one-time backup. Returns the patched menu file's path. Throws common::InjectError
// for every expected failure.
QString inject_multicolor_swap(const QString &pcode_path, const InjectOptions &options = {});
QString inject_team_color_swap(const QString &pcode_path, const InjectOptions &options = {});

} // namespace AppCodeInstaller
