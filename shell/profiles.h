#pragma once

#include <QString>

#include <optional>

namespace AppLauncher {

inline constexpr char GAMEBANANA_PROFILE[] = "gamebanana";
inline constexpr char MENU_FILE_NAME[] = "UI_MainMenu.swf";

// `<data root>/GameBananaBuild`, created on every call.
QString get_gamebanana_dir();
// `<data root>/GameBananaBuild/UI_MainMenu.swf`, whether or not it exists.
QString get_gamebanana_swf_path();

bool is_gamebanana(const std::optional<QString> &profile);

// Where a profile keeps its stores and which menu file its operations patch.
struct ResolvedProfile {
    QString base_dir;
    std::optional<QString> swf_path; // unset: the injector finds the game's own file
};

// The GameBanana profile works on its isolated copy (made first when missing) inside
// GameBananaBuild; every other profile works in the data root on `swf_path` unchanged.
// Throws common::AppError when the isolated copy cannot be made.
ResolvedProfile _resolve_profile(const std::optional<QString> &profile,
                                 const std::optional<QString> &swf_path);

// The isolated copy's path, made first from the game's untouched menu file (its ".bak"
// when present) if missing. Throws common::AppError.
QString _ensure_gamebanana_swf(const std::optional<QString> &swf_path_override);

} // namespace AppLauncher
