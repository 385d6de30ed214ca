#pragma once

#include <QString>

namespace AppLauncher {

// Writes the message on the console and into the update log (which stamps it and echoes
// it too); never fails. The packaged program has no visible console, so this is how its
// messages leave a trace.
void _tee_log(const QString &msg);

} // namespace AppLauncher
