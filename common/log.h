#pragma once

#include <QString>

#include <functional>

namespace common {

// A function that takes one line of progress text.
using LogFn = std::function<void(const QString &)>;

// Writes the line on standard output; the default log of every operation.
void console_log(const QString &line);

// Drops every line; what operations use while the verbose switch is off.
void silent_log(const QString &line);

// `log` when it is set, else the console.
LogFn log_or_console(const LogFn &log);

} // namespace common
