/*
 * Manages the GameBanana build folder: empties its generated files, opens it in the file manager
 * and rebuilds it after a game update. Reset and refresh both hold the lock from lock_base_dir
 * over their file work. After the refresh, the shared definitions are reloaded so later P-code
 * uses whatever it wrote.
 */
#include "gamebanana.h"

#include "messages.h"
#include "profiles.h"

#include "common/errors.h"
#include "common/file_io.h"
#include "common/log.h"
#include "identifier_refresh/relink.h"
#include "scheme_engine/definitions.h"
#include "scheme_engine/operations.h"
#include "scheme_engine/stores.h"

#include <QDesktopServices>
#include <QDir>
#include <QProcess>
#include <QUrl>

namespace AppLauncher {

common::OpResult reset_gamebanana_build() {
    const QDir dir(get_gamebanana_dir());
    const QString export_dir = QStringLiteral("export/");
    // Only these five generated files go; the copy's backup and anything else in the folder stay.
    const QStringList doomed{
        QString::fromLatin1(MENU_FILE_NAME),
        QString::fromLatin1(AppPublic::NORMAL_STORE_FILE),
        QString::fromLatin1(AppPublic::TEAM_STORE_FILE),
        export_dir + QString::fromLatin1(AppPublic::PCODE_FILE_NAME),
        export_dir + QString::fromLatin1(AppPublic::TEAM_PCODE_FILE_NAME),
    };
    // Held until the function returns, covering every removal.
    auto lock = AppPublic::lock_base_dir(dir.path());
    try {
        // Stops at the first removal that throws, leaving later files in place, and reports the
        // error text as a brief failure.
        for (const QString &name : doomed)
            common::remove_file_if_exists(dir.filePath(name));
    } catch (const std::exception &e) {
        return common::OpResult::brief(
            false, QString::fromUtf8(msg::GAMEBANANA_RESET_FAILED).arg(common::error_text(e)));
    }
    return common::OpResult::brief(true, QString::fromUtf8(msg::GAMEBANANA_RESET_DONE));
}

QString open_gamebanana_build_folder() {
    const QString dir = get_gamebanana_dir();
    // Best effort: any failure is swallowed and the path is returned anyway, so the caller can
    // still show it.
    try {
#if defined(Q_OS_WIN)
        QDesktopServices::openUrl(QUrl::fromLocalFile(dir));
#elif defined(Q_OS_MACOS)
        // On macOS the call waits for open to exit; elsewhere xdg-open runs detached.
        QProcess::execute(QStringLiteral("open"), {dir});
#else
        QProcess::startDetached(QStringLiteral("xdg-open"), {dir});
#endif
    } catch (...) {
    }
    return dir;
}

common::OpResult
_update_color_values_gamebanana(const std::optional<QString> &brawlhalla_air_swf_path,
                                const std::optional<QString> &ffdec_path,
                                const std::optional<QString> &swf_path) {
    AppRelinker::GameBananaRefreshOptions options;
    options.build_dir = get_gamebanana_dir();
    options.build_swf = get_gamebanana_swf_path();
    options.brawlhalla_air_swf_path = brawlhalla_air_swf_path;
    options.ffdec_path = ffdec_path;
    options.swf_path = swf_path;
    // The refresh works on the definitions file currently loaded.
    options.allinone_path = AppPublic::definitions_path();
    common::OpResult result;
    {
        // Nothing else may use the build while its copy is thrown away and rebuilt.
        const auto guard = AppPublic::lock_base_dir(options.build_dir);
        // The enclosing block releases the lock before the reload below, so reloading never runs
        // under the build lock.
        result = AppRelinker::update_color_values_gamebanana(options);
    }
    // Both profiles share the definitions file: whatever the refresh wrote is what every
    // later P-code must use, also after a failure.
    AppPublic::reload_definitions();
    return result;
}

} // namespace AppLauncher
