/*
 * Maps a profile name to the folder that holds its stores and to the menu file its operations
 * patch. For GAMEBANANA_PROFILE, that file is a private copy in the data root's build folder. The
 * copy is made once, from the game file's ".bak" when one exists, else from the game file itself.
 * Every later call returns the existing copy untouched, and other profiles keep the data folder
 * and the given path as they are.
 */
#include "profiles.h"

#include "messages.h"

#include "common/errors.h"
#include "common/file_io.h"
#include "common/paths.h"
#include "swf_patch/app_config.h"

#include <QDir>
#include <QFileInfo>

namespace AppLauncher {

QString get_gamebanana_dir() {
    return common::data_subdir(QStringLiteral("GameBananaBuild"));
}

QString get_gamebanana_swf_path() {
    return QDir(get_gamebanana_dir()).filePath(QString::fromLatin1(MENU_FILE_NAME));
}

// An unset profile, or any other name, gives false; the comparison is case-sensitive.
bool is_gamebanana(const std::optional<QString> &profile) {
    return profile && *profile == QLatin1String(GAMEBANANA_PROFILE);
}

QString _ensure_gamebanana_swf(const std::optional<QString> &swf_path_override) {
    const QString copy = get_gamebanana_swf_path();
    // Once the copy exists, the override is ignored, and so is any change to the game's file.
    if (QFileInfo::exists(copy))
        return copy;

    std::optional<QString> menu_file;
    // An empty override counts as none, so the search for the game's own file runs instead.
    if (swf_path_override && !swf_path_override->isEmpty())
        menu_file = swf_path_override;
    else
        menu_file = AppConfig::find_brawlhalla_swf();
    if (!menu_file)
        throw common::AppError(QString::fromUtf8(msg::GAMEBANANA_NO_MENU_FILE));

    // The backup is the game's menu as it was before our first injection, so the
    // published build never carries the colours installed in the player's own game.
    const QString backup = *menu_file + QStringLiteral(".bak");
    // Example: for ".../UI_MainMenu.swf", ".../UI_MainMenu.swf.bak" is copied when present.
    const QString source = QFileInfo::exists(backup) ? backup : *menu_file;
    common::copy_file_atomic(source, copy);
    return copy;
}

ResolvedProfile _resolve_profile(const std::optional<QString> &profile,
                                 const std::optional<QString> &swf_path) {
    if (is_gamebanana(profile)) {
        const QString copy = _ensure_gamebanana_swf(swf_path);
        return {get_gamebanana_dir(), copy};
    }
    return {common::get_data_dir(), swf_path};
}

} // namespace AppLauncher
