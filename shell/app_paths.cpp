#include "app_paths.h"

#include "common/paths.h"
#include "content/web_sync.h"
#include "identifier_refresh/update_log.h"

#include <QDir>

namespace AppLauncher {

QString get_storage_path() {
    return common::data_subdir(QStringLiteral("webview_data"));
}

QString get_dump_path() {
    return QDir(common::executable_dir()).filePath(QStringLiteral("dumb.txt"));
}

QString resource_path(const QString &relative_path) {
    // A front end applied by the web updater replaces the delivered one while it is
    // complete; seed folders and everything else always come from the program folder.
    if (const auto applied = AppWebSync::web_path(relative_path))
        return *applied;
    return QDir(common::program_dir()).filePath(relative_path);
}

QString update_log_path() {
    return AppUpdater::LOGFILE();
}

QString launcher_error_log_path() {
    return QDir(common::executable_dir()).filePath(QStringLiteral("launcher_error.log"));
}

} // namespace AppLauncher
