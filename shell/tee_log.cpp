#include "tee_log.h"

#include "app_paths.h"

#include "common/log.h"

#include <QDateTime>
#include <QFile>

#include <mutex>

namespace AppLauncher {

bool append_update_log(const QString &msg, QString *error) {
    static std::mutex mutex; // whole lines only, even with bridge calls logging at once
    const QByteArray line =
        (QDateTime::currentDateTime().toString(QStringLiteral("[yyyy-MM-dd HH:mm:ss] ")) + msg +
         QLatin1Char('\n'))
            .toUtf8();
    std::lock_guard lock(mutex);
    QFile file(update_log_path());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append) || file.write(line) != line.size()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

void _tee_log(const QString &msg) {
    common::console_log(msg);
    try {
        append_update_log(msg);
    } catch (...) {
        // A log that cannot be written must never end the operation that logs.
    }
}

} // namespace AppLauncher
