#pragma once

#include <QString>

namespace AppLauncher {

// The last-resort report of an error that ends the program: appends the message to
// launcher_error.log in the executable folder, then shows it with the first means that
// works (system message box on Windows; kdialog, zenity, a Qt message box, the console
// elsewhere). Never fails; the caller exits with status 1 right after.
void _show_fatal_error(const QString &title, const QString &message);

// The error log step alone: the log's path, or empty when it could not be written.
QString _append_launcher_error_log(const QString &message);

} // namespace AppLauncher
