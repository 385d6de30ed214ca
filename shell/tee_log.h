#pragma once

#include <QString>

namespace AppLauncher {

// Appends "[YYYY-MM-DD HH:MM:SS] msg" as one whole line to update.log in the data root.
// Returns false with `error` set when the file cannot be written. Safe from any thread.
bool append_update_log(const QString &msg, QString *error = nullptr);

// Writes the message on the console and into the update log; never fails. The packaged
// program has no visible console, so this is how its messages leave a trace.
void _tee_log(const QString &msg);

} // namespace AppLauncher
