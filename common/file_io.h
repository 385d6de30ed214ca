#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace common {

// Writes the whole file through a temporary name and an atomic rename, creating the
// folder first; a crash leaves the old file or the new one, never half. Throws FileError.
void write_file_atomic(const QString &path, const QByteArray &bytes);

// The whole file, or nothing when it is missing or unreadable.
std::optional<QByteArray> read_file(const QString &path);

// Copies `from` over `to` with its permission bits and modification time, through a
// temporary file beside `to` renamed into place only once complete, so a crash never
// leaves a truncated copy under the final name. Throws FileError.
void copy_file_atomic(const QString &from, const QString &to);

// Renames `from` to `to`, replacing `to` in one atomic step where the system allows.
// Throws FileError.
void rename_replace(const QString &from, const QString &to);

// Removes the file when it exists. Throws FileError when it exists and cannot go.
void remove_file_if_exists(const QString &path);

} // namespace common
