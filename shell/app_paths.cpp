#include "app_paths.h"

#include "common/paths.h"

#include <QDir>

namespace AppLauncher {

QString get_storage_path() {
    return common::data_subdir(QStringLiteral("webview_data"));
}

QString get_dump_path() {
    return QDir(common::executable_dir()).filePath(QStringLiteral("dumb.txt"));
}

QString resource_path(const QString &relative_path) {
    // An applied web front end in the data root (kept up to date by the content module)
    // will take precedence here for the four front-end files once that updater exists.
    return QDir(common::program_dir()).filePath(relative_path);
}

QString update_log_path() {
    return QDir(common::get_data_dir()).filePath(QStringLiteral("update.log"));
}

QString launcher_error_log_path() {
    return QDir(common::executable_dir()).filePath(QStringLiteral("launcher_error.log"));
}

} // namespace AppLauncher
