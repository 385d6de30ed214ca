#include "tee_log.h"

#include "common/log.h"
#include "identifier_refresh/update_log.h"

namespace AppLauncher {

void _tee_log(const QString &msg) {
    common::console_log(msg);
    try {
        AppUpdater::log(msg);
    } catch (...) {
        // A log that cannot be written must never end the operation that logs.
    }
}

} // namespace AppLauncher
