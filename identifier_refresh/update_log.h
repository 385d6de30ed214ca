#pragma once

#include "common/errors.h"

#include <QString>

// The program-wide diagnostic log update.log and the stop with which a refresh ends early.
namespace AppUpdater {

// The path of update.log, fixed at first use: the data root, or the system's temporary
// folder when the data root cannot be created.
QString LOGFILE();

// Forgets the fixed path so the next use fixes it again (tests that switch data roots).
void _reset_logfile();

// "[YYYY-MM-DD HH:MM:SS] msg" on the console and appended to update.log. A log file that
// cannot be written is ignored; the console line is written in any case.
void log(const QString &msg);

// Logs "{prefix}:", a line break and a description of the failure being handled. Call it
// only from inside a catch block.
void log_exc(const QString &prefix = QStringLiteral("EXCEPCION"));

// Logs "ERROR: {msg}" and raises the stop with `code`.
[[noreturn]] void fail(const QString &msg, int code = 1);

// The update log as a log callback.
void log_line(const QString &msg);

} // namespace AppUpdater
