#include "gamebanana.h"

#include "messages.h"
#include "profiles.h"
#include "relinker_seam.h"
#include "tee_log.h"

#include "common/errors.h"
#include "common/file_io.h"
#include "common/log.h"
#include "scheme_engine/definitions.h"
#include "scheme_engine/operations.h"
#include "scheme_engine/stores.h"

#include <QDesktopServices>
#include <QDir>
#include <QProcess>
#include <QUrl>

namespace AppLauncher {

void gamebanana_log(const QString &line) {
    _tee_log(line);
}

common::OpResult reset_gamebanana_build() {
    const QDir dir(get_gamebanana_dir());
    const QString export_dir = QStringLiteral("export/");
    const QStringList doomed{
        QString::fromLatin1(MENU_FILE_NAME),
        QString::fromLatin1(AppPublic::NORMAL_STORE_FILE),
        QString::fromLatin1(AppPublic::TEAM_STORE_FILE),
        export_dir + QString::fromLatin1(AppPublic::PCODE_FILE_NAME),
        export_dir + QString::fromLatin1(AppPublic::TEAM_PCODE_FILE_NAME),
    };
    auto lock = AppPublic::lock_base_dir(dir.path());
    try {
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
    try {
#if defined(Q_OS_WIN)
        QDesktopServices::openUrl(QUrl::fromLocalFile(dir));
#elif defined(Q_OS_MACOS)
        QProcess::execute(QStringLiteral("open"), {dir});
#else
        QProcess::startDetached(QStringLiteral("xdg-open"), {dir});
#endif
    } catch (...) {
    }
    return dir;
}

common::OpResult _update_color_values_gamebanana(
    const std::optional<QString> &brawlhalla_air_swf_path, const std::optional<QString> &ffdec_path,
    const std::optional<QString> &swf_path, const IdentifierRefresh &refresh) {
    const common::LogFn log = gamebanana_log;
    const QString definitions = AppPublic::definitions_path();
    const QString base_dir = get_gamebanana_dir();
    auto lock = AppPublic::lock_base_dir(base_dir);

    log(QString::fromUtf8(msg::GAMEBANANA_REFRESH_HEADER));
    const std::optional<common::OpResult> failure =
        refresh ? refresh(brawlhalla_air_swf_path, definitions, log)
                : refresh_identifiers_for_gamebanana(brawlhalla_air_swf_path, definitions, log);
    // Whatever the refresh managed to write is what every later P-code must use.
    AppPublic::reload_definitions();
    if (failure)
        return *failure;

    log(QString::fromUtf8(msg::GAMEBANANA_REBUILD_HEADER));
    QString copy;
    try {
        const QDir dir(base_dir);
        common::remove_file_if_exists(dir.filePath(QString::fromLatin1(MENU_FILE_NAME)));
        common::remove_file_if_exists(
            dir.filePath(QString::fromLatin1(MENU_FILE_NAME) + QStringLiteral(".bak")));
        copy = _ensure_gamebanana_swf(swf_path);
    } catch (const std::exception &e) {
        return common::OpResult::brief(
            false, QString::fromUtf8(msg::GAMEBANANA_REBUILD_FAILED).arg(common::error_text(e)));
    }

    log(QString::fromUtf8(msg::GAMEBANANA_REINJECT_HEADER));
    common::OpResult result;
    try {
        result = AppPublic::reinject_installed(base_dir, log, ffdec_path, copy);
    } catch (const std::exception &e) {
        return common::OpResult::brief(
            false, QString::fromUtf8(msg::GAMEBANANA_REINJECT_RAISED).arg(common::error_text(e)));
    }
    if (result.success)
        result.message.prepend(QString::fromUtf8(msg::GAMEBANANA_REFRESH_PREFIX));
    return result;
}

} // namespace AppLauncher
