/*
 * console_log writes one UTF-8 line to standard output under a process-wide mutex and flushes it,
 * silent_log drops lines, and log_or_console picks the caller's log or the console.
 */
#include "log.h"

#include <cstdio>
#include <mutex>

namespace common {

void console_log(const QString &line)
{
    static std::mutex mutex; // lines from worker threads must not interleave
    const QByteArray bytes = line.toUtf8();
    std::lock_guard lock(mutex);
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void silent_log(const QString &) {}

LogFn log_or_console(const LogFn &log)
{
    return log ? log : LogFn(console_log);
}

} // namespace common
