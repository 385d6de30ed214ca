#pragma once

#include <QString>

namespace AppLauncher {

// `<data root>/webview_data`, created: the page's persistent storage.
QString get_storage_path();

// `<executable folder>/dumb.txt`, whether or not it exists.
QString get_dump_path();

// Where a front-end or seed resource is read from: the applied web front end for one of
// its four files while a complete set is in force, else the program folder joined with
// `relative_path`. Existence is not tested.
QString resource_path(const QString &relative_path);

// The update log's path (`<data root>/update.log`, fixed at first use).
QString update_log_path();

// `<executable folder>/launcher_error.log`.
QString launcher_error_log_path();

} // namespace AppLauncher
